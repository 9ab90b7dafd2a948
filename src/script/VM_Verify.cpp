// Load-time check of byte code and the stack layout at an instruction.
//
// Both walk the code the same way: every instruction reachable from offset 0
// is visited once, with the list of items (their types) that the value stack
// holds when it starts. Each instruction names the types it takes and
// pushes, so the list follows from the instruction alone; with-blocks keep
// their state off the value stack.
#include "script/VM_Verify.h"

#include "script/VM_Break.h"

#include "script/Code_Bytecode.h"
#include "script/Code_Function.h"
#include "script/Code_Variable.h"
#include "script/Script_Table.h"
#include "script/Script_State.h"
#include "script/VMBuffer.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

struct SAnalysis {
    const uint8_t* code;
    int32_t length;
    bool check;                   // full verification (ids, types) or layout only
    char* message;
    size_t messageSize;
    std::vector<int32_t> slotOf;  // per word: index into layouts, -1 unvisited, -2 inside an operand
    std::vector<std::vector<uint8_t>> layouts;
    std::vector<uint8_t> endLayout;
    bool endSeen = false;
    bool endMismatch = false;

    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (message && messageSize) {
            va_list args;
            va_start(args, format);
            vsnprintf(message, messageSize, format, args);
            va_end(args);
        }
        return false;
    }
};

int64_t Bytes(const std::vector<uint8_t>& items)
{
    int64_t n = 0;
    for (uint8_t t : items) n += VM_StackSize(t);
    return n;
}

// Removes the top item where the instruction reads a plain integer from the
// stack (an array index, an instance, a condition): an item that owns its
// contents (a string, a variable value) there would be read as a number and
// never released, or released from bytes the instruction has replaced.
bool PopRaw(std::vector<uint8_t>& items)
{
    if (items.empty()) return false;
    uint8_t t = items.back();
    if (VM_StackSize(t) != 8 || t == VT_STRING || t == VT_WATCH) return false;
    items.pop_back();
    return true;
}

// What an item of a type holds: a variable value, a text, or plain bits.
int Holds(uint32_t type)
{
    if ((type & VM_TYPE_MASK) == VT_VAR) return 2;
    if ((type & VM_TYPE_MASK) == VT_STRING || (type & VM_TYPE_MASK) == VT_WATCH) return 1;
    return 0;
}

// True when the top item can be taken as an item of `type`: the instruction
// releases, copies or reads it by that type, so a text must be a text, a
// value a value, and plain bits must not be either.
bool TopIs(const std::vector<uint8_t>& items, uint32_t type)
{
    return !items.empty() && Holds(items.back()) == Holds(type) && VM_StackSize(items.back()) == VM_StackSize(type);
}

bool PopItem(std::vector<uint8_t>& items, uint32_t type)
{
    if (VM_StackSize(type) == 0) return true;
    if (!TopIs(items, type)) return false;
    items.pop_back();
    return true;
}

void Push(std::vector<uint8_t>& items, uint32_t type)
{
    if (VM_StackSize(type) > 0) items.push_back((uint8_t)type);
}

bool TopByteValid(uint32_t word)
{
    uint32_t top = VM_TopOf(word);
    // Every word with top byte 0xFF has its meaning in the break handler.
    if (top == 0xFF) return true;
    uint32_t expected = VM_TopByte[VM_Op(word)];
    return (top & 0x7F) == (expected & 0x7F);
}

bool RawType(uint32_t t) { return t <= VT_STRING || t == VT_ERROR; }

bool VariableInRange(int32_t slot)
{
    if (slot < BUILTIN_SLOT_LIMIT) return slot >= 0 && slot < g_BuiltinVariableCount;
    return slot >= USER_SLOT_BASE && slot - USER_SLOT_BASE < g_UserVariableCount;
}

// The instruction word at byte o: a breakpoint armed over an instruction
// stands for the word it covers, so the stack layout of code under the
// debugger is the layout of the code itself.
uint32_t WordAt(const SAnalysis& a, int32_t o)
{
    uint32_t word = VM_ReadWord(a.code + o);
    if (word != VM_WORD_BREAKPOINT) return word;
    const uint8_t* at = a.code + o;
    for (const SBreakpoint& b : g_Breakpoints)
        if (b.address == at) return b.savedWord;
    return word;
}

bool Analyse(SAnalysis& a)
{
    const int32_t len = a.length;
    if (len < 0 || (len & 3) != 0) return a.Fail("code length %d is not a whole number of words", len);
    int32_t words = len / 4;
    a.slotOf.assign((size_t)words, -1);

    // First pass: instruction boundaries, opcodes, operand sizes.
    std::vector<uint8_t> isStart((size_t)words + 1, 0);
    for (int32_t o = 0; o < len;) {
        uint32_t word = WordAt(a, o);
        if (a.check && !TopByteValid(word)) return a.Fail("invalid instruction %08x at %08x", word, (unsigned)o);
        int32_t size = VM_HasOperand(word) ? VM_InterpOperandSize(VM_Type1(word)) : 0;
        if (o + 4 + size > len) return a.Fail("operand of the instruction at %08x runs past the end of the code", (unsigned)o);
        isStart[(size_t)o / 4] = 1;
        o += 4 + size;
    }
    isStart[(size_t)words] = 1; // the end of the code is a valid target

    auto target = [&](int32_t o, uint32_t word, int32_t* out) {
        int64_t t = (int64_t)o + 4 * (int64_t)VM_BranchWords(word);
        if (t < 0 || t > len || !isStart[(size_t)t / 4])
            return a.Fail("branch at %08x goes to byte %lld, which is not an instruction of the code", (unsigned)o, (long long)t);
        *out = (int32_t)t;
        return true;
    };

    std::vector<int32_t> work;
    auto flowTo = [&](int32_t o, const std::vector<uint8_t>& items, int32_t from) {
        if (o == len) {
            if (!a.endSeen) { a.endLayout = items; a.endSeen = true; }
            else if (Bytes(a.endLayout) != Bytes(items)) a.endMismatch = true;
            return true;
        }
        int32_t& slot = a.slotOf[(size_t)o / 4];
        if (slot < 0) {
            slot = (int32_t)a.layouts.size();
            a.layouts.push_back(items);
            work.push_back(o);
            return true;
        }
        if (Bytes(a.layouts[(size_t)slot]) != Bytes(items))
            return a.Fail("the value stack differs between the paths that reach %08x (from %08x)", (unsigned)o, (unsigned)from);
        return true;
    };

    if (len == 0) { a.endSeen = true; return true; }
    if (!flowTo(0, {}, 0)) return false;

    while (!work.empty()) {
        int32_t o = work.back();
        work.pop_back();
        std::vector<uint8_t> items = a.layouts[(size_t)a.slotOf[(size_t)o / 4]];
        uint32_t word = WordAt(a, o);
        uint32_t op = VM_Op(word), t1 = VM_Type1(word), t2 = VM_Type2(word);
        int32_t size = VM_HasOperand(word) ? VM_InterpOperandSize(t1) : 0;
        const uint8_t* operand = a.code + o + 4;
        int32_t next = o + 4 + size;
        bool falls = true;
        auto underflow = [&]() { return a.Fail("the instruction at %08x takes more from the value stack than it holds", (unsigned)o); };
        // An item taken by type that is missing or of another kind.
        auto mismatch = [&](uint32_t type) {
            if (items.empty()) return underflow();
            return a.Fail("the instruction at %08x takes an item of type %u where the value stack holds one of type %u",
                          (unsigned)o, type, (unsigned)items.back());
        };
        auto notRaw = [&]() {
            if (items.empty()) return underflow();
            return a.Fail("the instruction at %08x takes a number from the value stack where it holds an item of type %u",
                          (unsigned)o, (unsigned)items.back());
        };

        if (VM_TopOf(word) == 0xFF) {
            // A low half of 0xFFFF checks the number on top, which stays.
            const bool check = (word & 0xFFFFu) == 0xFFFFu;
            if (check && (items.empty() || VM_StackSize(items.back()) != 8)) return underflow();
            if (check && (items.back() == VT_STRING || items.back() == VT_WATCH)) return notRaw();
            if (!flowTo(next, items, o)) return false;
            continue;
        }

        switch (op) {
        case OP_PUSH:
            // A text of the debugger's watch table exists only while a watch
            // runs: anywhere else the table is empty and the push is refused.
            if (t1 == VT_WATCH && a.check) {
                int32_t id = VM_ReadInt32(operand);
                if (id < 0 || id >= g_VMWatchStringCount)
                    return a.Fail("watch string %d at %08x is not in the watch table", id, (unsigned)o);
            } else if (a.check && !RawType(t1)) {
                return a.Fail("push of type %u at %08x", t1, (unsigned)o);
            }
            if (t1 == VT_VAR) {
                uint32_t ref = VM_ReadWord(operand);
                if (a.check && !VariableInRange((int32_t)(ref & VAR_SLOT_MASK)))
                    return a.Fail("variable %d at %08x is not known", (int32_t)(ref & VAR_SLOT_MASK), (unsigned)o);
                if (!(ref & VAR_NO_INDEX) && !PopRaw(items)) return notRaw();
                if (!(ref & VAR_INSTANCE_IMM) && !PopRaw(items)) return notRaw();
            } else if (t1 == VT_STRING && a.check) {
                int32_t id = VM_ReadInt32(operand);
                if (id < 0 || id >= g_VMStringCount) return a.Fail("string %d at %08x is not in the string table", id, (unsigned)o);
            }
            Push(items, t1);
            break;
        case OP_POP:
            if (t1 == VT_ERROR) {
                if (t2 > VT_STRING) return a.Fail("slot move of type %u at %08x", t2, (unsigned)o);
                int32_t s = VM_StackSize(t2);
                int32_t d = 4 * (int8_t)(word & 0xFF);
                int32_t adjust = 4 * (int8_t)((word >> 8) & 0xFF);
                if (d < 0 || Bytes(items) < s + d) return underflow();
                if (!TopIs(items, t2)) return mismatch(t2);
                // The moved item sinks beneath d bytes of items.
                std::vector<uint8_t> moved;
                int64_t need = s;
                while (need > 0) { need -= VM_StackSize(items.back()); moved.push_back(items.back()); items.pop_back(); }
                std::vector<uint8_t> below;
                need = d;
                while (need > 0 && !items.empty()) { need -= VM_StackSize(items.back()); below.push_back(items.back()); items.pop_back(); }
                if (need != 0) return a.Fail("slot move at %08x cuts through an item", (unsigned)o);
                for (auto it = moved.rbegin(); it != moved.rend(); ++it) items.push_back(*it);
                for (auto it = below.rbegin(); it != below.rend(); ++it) items.push_back(*it);
                // The adjustment drops items without releasing them: only
                // plain numbers may go that way.
                for (int64_t left = adjust; left > 0;) {
                    if (items.empty()) return underflow();
                    if (Holds(items.back()) != 0)
                        return a.Fail("slot move at %08x drops an item of type %u", (unsigned)o, (unsigned)items.back());
                    left -= VM_StackSize(items.back());
                    items.pop_back();
                    if (left < 0) return a.Fail("slot move at %08x cuts through an item", (unsigned)o);
                }
                if (adjust < 0) return a.Fail("slot move at %08x grows the stack", (unsigned)o);
                break;
            }
            if (a.check && ((t1 != VT_VAR && t1 != VT_INT) || t2 > VT_STRING || t2 == VT_FLOAT))
                return a.Fail("pop of types %u, %u at %08x", t1, t2, (unsigned)o);
            {
                uint32_t ref = VM_ReadWord(operand);
                if (a.check && !VariableInRange((int32_t)(ref & VAR_SLOT_MASK)))
                    return a.Fail("variable %d at %08x is not known", (int32_t)(ref & VAR_SLOT_MASK), (unsigned)o);
                if (t1 == VT_INT && !PopItem(items, t2)) return mismatch(t2);
                if (!(ref & VAR_NO_INDEX) && !PopRaw(items)) return notRaw();
                if (!(ref & VAR_INSTANCE_IMM) && !PopRaw(items)) return notRaw();
                if (t1 == VT_VAR && !PopItem(items, t2)) return mismatch(t2);
            }
            break;
        case OP_DUP: {
            uint32_t type = VM_Byte2(word);
            if (type > VT_STRING) break;
            int32_t n = (int32_t)VM_Count16(word) + 1;
            if (type == VT_VAR || type == VT_STRING) {
                // The copies are made from the top item as a value of that
                // type (a new text, a new reference): it must be one.
                if (items.empty()) return underflow();
                uint8_t top = items.back();
                bool same = type == VT_VAR ? top == VT_VAR : (top == VT_STRING || top == VT_WATCH);
                if (!same)
                    return a.Fail("dup of type %u at %08x copies an item of type %u", type, (unsigned)o, (unsigned)top);
                for (int32_t i = 0; i < n; i++) items.push_back((uint8_t)type);
            } else {
                // n 8-byte items pushed again as a block of bits: a text in
                // it would get two owners.
                if ((int64_t)items.size() < n) return underflow();
                std::vector<uint8_t> block(items.end() - n, items.end());
                for (uint8_t t : block) {
                    if (VM_StackSize(t) != 8) return a.Fail("dup at %08x copies part of a value", (unsigned)o);
                    if (t == VT_STRING || t == VT_WATCH) return a.Fail("dup at %08x copies a text as bits", (unsigned)o);
                }
                items.insert(items.end(), block.begin(), block.end());
            }
            break;
        }
        case OP_CONV:
            if (a.check && (t1 > VT_STRING || t2 > VT_STRING)) return a.Fail("conversion of types %u, %u at %08x", t1, t2, (unsigned)o);
            if (!PopItem(items, t1)) return mismatch(t1);
            Push(items, t2);
            break;
        case OP_MUL: case OP_DIV: case OP_REM: case OP_MOD: case OP_ADD: case OP_SUB:
        case OP_AND: case OP_OR: case OP_XOR: case OP_SHL: case OP_SHR:
        case OP_SLT: case OP_SLE: case OP_SEQ: case OP_SNE: case OP_SGE: case OP_SGT:
            if (a.check && (!RawType(t1) || !RawType(t2))) return a.Fail("operator types %u, %u at %08x", t1, t2, (unsigned)o);
            if (!PopItem(items, t1)) return mismatch(t1);
            if (!PopItem(items, t2)) return mismatch(t2);
            if (op >= OP_SLT) Push(items, VT_BOOL);
            else if (t1 == VT_VAR || t2 == VT_VAR) Push(items, VT_VAR);
            // A text results from joining two texts, or from repeating the
            // text on top a number of times; any other mix with a text fails
            // when it runs.
            else if (op == OP_ADD && t1 == VT_STRING && t2 == VT_STRING) Push(items, VT_STRING);
            else if (op == OP_MUL && t1 == VT_STRING &&
                     (t2 == VT_DOUBLE || t2 == VT_FLOAT || t2 == VT_INT || t2 == VT_ERROR))
                Push(items, VT_STRING);
            else Push(items, VT_DOUBLE); // a raw 8-byte result; its exact type does not matter here
            break;
        case OP_NEG: case OP_NOT:
            if (VM_StackSize(t1) > 0 && !TopIs(items, t1)) return mismatch(t1);
            break;
        case OP_B: {
            int32_t t = 0;
            if (!target(o, word, &t) || !flowTo(t, items, o)) return false;
            falls = false;
            break;
        }
        case OP_BT: case OP_BF: {
            int32_t t = 0;
            if (!PopRaw(items)) return notRaw();
            if (!target(o, word, &t) || !flowTo(t, items, o)) return false;
            break;
        }
        case OP_CALL: {
            if (a.check && (t1 != VT_INT || !VM_HasOperand(word))) return a.Fail("call at %08x has no function id", (unsigned)o);
            int32_t id = VM_ReadInt32(operand);
            int32_t argc = (int32_t)VM_Count16(word);
            if (a.check) {
                if (id < 0) return a.Fail("function %d at %08x is not known", id, (unsigned)o);
                if (id < FUNCTION_ID_SCRIPT) {
                    if (id >= g_BuiltinFunctions.count) return a.Fail("function %d at %08x is not known", id, (unsigned)o);
                    // A built-in reads as many arguments as it declares; one
                    // declared with any number (-1) checks the count itself.
                    int32_t declared = g_BuiltinFunctions.records[id].argc;
                    if (declared >= 0 && argc != declared)
                        return a.Fail("call of %s at %08x passes %d arguments, it takes %d",
                                      g_BuiltinFunctions.records[id].name, (unsigned)o, argc, declared);
                } else if (id == FUNCTION_ID_SCRIPT_EXECUTE) {
                    if (argc < 1 || argc > VM_ARGUMENT_SLOTS + 1) return a.Fail("call at %08x passes %d arguments", (unsigned)o, argc);
                } else if (id < FUNCTION_ID_EXTENSION) {
                    if (id - FUNCTION_ID_SCRIPT >= g_Scripts.count) return a.Fail("script %d at %08x is not known", id - FUNCTION_ID_SCRIPT, (unsigned)o);
                    if (argc > VM_ARGUMENT_SLOTS) return a.Fail("call at %08x passes %d arguments", (unsigned)o, argc);
                } else {
                    int32_t declared = Code_Function_ArgCount(id);
                    if (declared == FUNCTION_ARGC_UNKNOWN)
                        return a.Fail("extension function %d at %08x is not known", id - FUNCTION_ID_EXTENSION, (unsigned)o);
                    if (argc > VM_ARGUMENT_SLOTS || (declared >= 0 && argc != declared))
                        return a.Fail("call at %08x passes %d arguments", (unsigned)o, argc);
                }
            }
            for (int32_t i = 0; i < argc; i++)
                if (!PopItem(items, VT_VAR)) return mismatch(VT_VAR);
            items.push_back(VT_VAR);
            break;
        }
        case OP_PUSHENV: {
            int32_t t = 0;
            if (!PopRaw(items)) return notRaw();
            if (!target(o, word, &t)) return false;
            if (t < len && VM_Op(WordAt(a, t)) != OP_POPENV)
                return a.Fail("with-block at %08x does not end in a popenv", (unsigned)o);
            if (!flowTo(t, items, o)) return false;
            break;
        }
        case OP_POPENV: {
            if (VM_Byte2(word) == VM_POPENV_LEAVE) break; // leaves early: no branch
            int32_t t = 0;
            if (!target(o, word, &t) || !flowTo(t, items, o)) return false;
            break;
        }
        case OP_RET:
            if (VM_StackSize(t1) > 0 && !TopIs(items, t1)) return mismatch(t1);
            falls = false;
            break;
        case OP_EXIT:
            falls = false;
            break;
        default: // popz
            if (!PopItem(items, t1)) return mismatch(t1);
            break;
        }
        if (falls && !flowTo(next, items, o)) return false;
    }
    return true;
}

} // namespace

bool VM_VerifyCode(const uint8_t* code, int32_t length, char* message, size_t messageSize)
{
    if (message && messageSize) message[0] = 0;
    if (!code && length > 0) {
        if (message && messageSize) snprintf(message, messageSize, "no byte code");
        return false;
    }
    SAnalysis a;
    a.code = code;
    a.length = length;
    a.check = true;
    a.message = message;
    a.messageSize = messageSize;
    return Analyse(a);
}

bool VM_StackLayoutAt(const uint8_t* code, int32_t length, int32_t offset, uint8_t* types, int32_t maxItems, int32_t* count)
{
    *count = 0;
    SAnalysis a;
    a.code = code;
    a.length = length;
    a.check = false;
    a.message = nullptr;
    a.messageSize = 0;
    if (!Analyse(a)) return false;
    const std::vector<uint8_t>* items;
    if (offset == length) {
        if (!a.endSeen || a.endMismatch) return false;
        items = &a.endLayout;
    } else {
        if (offset < 0 || offset >= length || (offset & 3)) return false;
        int32_t slot = a.slotOf[(size_t)offset / 4];
        if (slot < 0) return false;
        items = &a.layouts[(size_t)slot];
    }
    if ((int32_t)items->size() > maxItems) return false;
    for (size_t i = 0; i < items->size(); i++) types[i] = (*items)[i];
    *count = (int32_t)items->size();
    return true;
}
