// The load-time decoding of a code buffer: its frame layout and its
// decoded table (VM_Decode.h).
#include "script/VM_Decode.h"

#include "base/MemoryManager.h"
#include "script/Code_Function.h"
#include "script/Code_Variable.h"

#include <cstdlib>
#include <cstring>

namespace {

void AddLayoutSlot(SVMFrameLayout* layout, int32_t slot)
{
    for (int32_t i = 0; i < layout->count; i++)
        if (layout->slots[i] == slot) return;
    if (layout->count < VM_FRAME_SLOTS) layout->slots[layout->count++] = slot;
}

} // namespace

// Finds the locals of a code buffer: every variable its instructions name
// with the local instance in the word, then, when the code pushes the local
// instance as a value (an element of a local array names its instance so),
// the variables of the references that take their instance from the stack.
// Words covered by breakpoints are read as the code has them.
__attribute__((noinline)) const SVMFrameLayout* FindFrameLayout(const VMBuffer* buffer)
{
    VM_FreeFrameLayout(buffer->m_pFrame);
    buffer->m_pFrame = nullptr;
    SVMFrameLayout* layout = (SVMFrameLayout*)std::calloc(1, sizeof(SVMFrameLayout));
    if (!layout) Memory_OnOutOfMemory();
    const uint8_t* code = buffer->m_pBuffer;
    int32_t length = code ? buffer->m_Length : 0;
    layout->code = code;
    layout->length = buffer->m_Length;
    bool pushesLocal = false;
    for (int32_t pass = 0; pass < 2; pass++) {
        if (pass == 1 && !pushesLocal) break;
        for (int32_t at = 0; at + 4 <= length;) {
            uint32_t w = VM_CoveredWord(code + at);
            int32_t next = at + 4 + ((w & VM_FLAG_OPERAND) ? VM_InterpOperandSize(VM_Type1(w)) : 0);
            if (next > length) break;
            uint32_t op = VM_Op(w), t1 = VM_Type1(w);
            if (op == OP_PUSH && t1 == VT_ERROR && VM_Imm16(w) == INSTANCE_LOCAL) pushesLocal = true;
            if ((w & VM_FLAG_OPERAND) && VM_TopOf(w) != 0xFF &&
                ((op == OP_PUSH && t1 == VT_VAR) || (op == OP_POP && (t1 == VT_VAR || t1 == VT_INT)))) {
                uint32_t ref = VM_ReadWord(code + at + 4);
                int32_t slot = (int32_t)(ref & VAR_SLOT_MASK);
                if (ref & VAR_INSTANCE_IMM) {
                    if (pass == 0 && !(ref & VAR_INSTANCE_ADD) && VM_Imm16(w) == INSTANCE_LOCAL)
                        AddLayoutSlot(layout, slot);
                } else if (pass == 1) {
                    AddLayoutSlot(layout, slot);
                }
            }
            at = next;
        }
    }
    buffer->m_pFrame = layout;
    return layout;
}

namespace {

// "push.v local.i; push.v local.n; compare.v.v; bt/bf target" at `at`, i
// being the local `counter`: n's variable slot, with the comparison, the
// branch and its target in `test`; -1 when the words are anything else.
int32_t LocalTestAt(const uint8_t* code, int32_t length, int32_t at, int32_t counter, SVMFusedStep* test)
{
    if (at + 24 > length) return -1;
    uint32_t w1 = VM_ReadWord(code + at), ref1 = VM_ReadWord(code + at + 4);
    uint32_t w2 = VM_ReadWord(code + at + 8), ref2 = VM_ReadWord(code + at + 12);
    uint32_t w3 = VM_ReadWord(code + at + 16), w4 = VM_ReadWord(code + at + 20);
    if (VM_Op(w1) != OP_PUSH || !(w1 & VM_FLAG_OPERAND) || VM_Type1(w1) != VT_VAR || !IsLocalWhole(w1, ref1) ||
        (int32_t)(ref1 & VAR_SLOT_MASK) != counter)
        return -1;
    if (VM_Op(w2) != OP_PUSH || !(w2 & VM_FLAG_OPERAND) || VM_Type1(w2) != VT_VAR || !IsLocalWhole(w2, ref2)) return -1;
    if (!IsCompare(VM_Op(w3)) || (w3 & VM_TYPES_MASK) != VM_TYPES_V_V || (w3 & VM_FLAG_OPERAND)) return -1;
    uint32_t op4 = VM_Op(w4);
    if ((op4 != OP_BT && op4 != OP_BF) || NextPc(code, at + 20) != at + 24 || !BranchInside(at + 20, w4, length))
        return -1;
    test->op = (uint8_t)VM_Op(w3);
    test->branch = (uint8_t)op4;
    test->target = at + 20 + 4 * VM_BranchWords(w4);
    return (int32_t)(ref2 & VAR_SLOT_MASK);
}

// The step starting with "push.v local" at `at`, when the words that follow
// form one of the sequences above.
bool DecodeStep(const uint8_t* code, int32_t length, int32_t at, SVMFusedStep* s)
{
    uint32_t w1 = VM_ReadWord(code + at);
    if (VM_Op(w1) != OP_PUSH || !(w1 & VM_FLAG_OPERAND) || VM_Type1(w1) != VT_VAR || at + 8 > length) return false;
    uint32_t ref1 = VM_ReadWord(code + at + 4);
    // A built-in variable of self: taken as an argument slot when it is
    // one of argument0..15 at run time, only with a constant operand.
    bool builtin = IsSelfBuiltinWhole(w1, ref1);
    if (!builtin && !IsLocalWhole(w1, ref1)) return false;
    std::memset(s, 0, sizeof(*s));
    s->slotA = (int32_t)(ref1 & VAR_SLOT_MASK);
    if (builtin) {
        // Only argumentN (the variable table's numbering is fixed while
        // this decoded form lives: registering variables decodes again).
        if (s->slotA >= g_BuiltinVariableCount || g_BuiltinVariables[s->slotA].argumentSlot < 0) return false;
        s->argument = (uint8_t)(1 + g_BuiltinVariables[s->slotA].argumentSlot);
    }
    int32_t pc = at + 8;
    // The generator names the array's instance on the stack ("push.e -7"
    // before the index; the element instruction takes both from there), the
    // hand-written form in the element instruction's word: the same local.
    uint32_t w0 = pc + 4 <= length ? VM_ReadWord(code + pc) : 0;
    bool stackInstance = VM_Op(w0) == OP_PUSH && VM_Type1(w0) == VT_ERROR && VM_Type2(w0) == 0 &&
                         VM_Imm16(w0) == INSTANCE_LOCAL && NextPc(code, pc) == pc + 4;
    if (!builtin && pc + (stackInstance ? 24 : 20) <= length) {
        // "a[i] = x" or "d = x op a[i]", x, i, a and d locals.
        if (stackInstance) pc += 4;
        uint32_t w2 = VM_ReadWord(code + pc);
        uint32_t ref2 = VM_ReadWord(code + pc + 4);
        uint32_t w3 = VM_ReadWord(code + pc + 8);
        uint32_t w4 = VM_ReadWord(code + pc + 12);
        uint32_t ref4 = VM_ReadWord(code + pc + 16);
        if (VM_Op(w2) == OP_PUSH && (w2 & VM_FLAG_OPERAND) && VM_Type1(w2) == VT_VAR && IsLocalWhole(w2, ref2) &&
            VM_Op(w3) == OP_CONV && (w3 & VM_TYPES_MASK) == VM_TYPES_V_I && !(w3 & VM_FLAG_OPERAND) &&
            (w4 & VM_FLAG_OPERAND) &&
            (stackInstance ? (ref4 & (VAR_INSTANCE_IMM | VAR_INSTANCE_ADD | VAR_NO_INDEX)) == 0
                           : (w4 & 0xFFFFu) == ((uint32_t)INSTANCE_LOCAL & 0xFFFFu) &&
                                 (ref4 & (VAR_INSTANCE_IMM | VAR_INSTANCE_ADD | VAR_NO_INDEX)) == VAR_INSTANCE_IMM)) {
            s->slotB = (int32_t)(ref2 & VAR_SLOT_MASK);
            s->slotC = (int32_t)(ref4 & VAR_SLOT_MASK);
            if (VM_Op(w4) == OP_POP && (w4 & VM_TYPES_MASK) == VM_TYPES_V_V) {
                s->kind = FUSE_INDEX_STORE;
                s->size = (uint8_t)(pc + 20 - at);
                return true;
            }
            int32_t at5 = pc + 20;
            if (VM_Op(w4) == OP_PUSH && VM_Type1(w4) == VT_VAR && at5 + 12 <= length) {
                uint32_t w5 = VM_ReadWord(code + at5);
                uint32_t w6 = VM_ReadWord(code + at5 + 4);
                uint32_t ref6 = VM_ReadWord(code + at5 + 8);
                if ((w5 & VM_TYPES_MASK) == VM_TYPES_V_V && IsArith(VM_Op(w5)) && !(w5 & VM_FLAG_OPERAND) &&
                    IsPopLocalWhole(w6, ref6)) {
                    s->kind = FUSE_INDEX_ARITH;
                    s->op = (uint8_t)VM_Op(w5);
                    s->dest = (int32_t)(ref6 & VAR_SLOT_MASK);
                    s->size = (uint8_t)(at5 + 12 - at);
                    return true;
                }
            }
        }
        pc = at + 8;
    }
    if (!builtin && pc + 12 <= length) {
        // An array element of a local at the index held by a local.
        uint32_t w2 = VM_ReadWord(code + pc);
        uint32_t w3 = VM_ReadWord(code + pc + 4);
        uint32_t ref3 = VM_ReadWord(code + pc + 8);
        if (VM_Op(w2) == OP_CONV && (w2 & VM_TYPES_MASK) == VM_TYPES_V_I && !(w2 & VM_FLAG_OPERAND) &&
            (w3 & VM_FLAG_OPERAND) && (w3 & 0xFFFFu) == ((uint32_t)INSTANCE_LOCAL & 0xFFFFu) &&
            (ref3 & (VAR_INSTANCE_IMM | VAR_INSTANCE_ADD | VAR_NO_INDEX)) == VAR_INSTANCE_IMM) {
            bool read = VM_Op(w3) == OP_PUSH && VM_Type1(w3) == VT_VAR;
            bool write = VM_Op(w3) == OP_POP && (w3 & VM_TYPES_MASK) == VM_TYPES_V_V;
            if (read || write) {
                s->kind = read ? FUSE_INDEX_READ : FUSE_INDEX_WRITE;
                s->slotB = (int32_t)(ref3 & VAR_SLOT_MASK);
                return true;
            }
        }
    }
    double c;
    uint32_t types;
    if (int32_t constSize = NumberPush(code, length, pc, &c, &types)) {
        int32_t at3 = pc + constSize;
        if (at3 + 4 > length) return false;
        uint32_t w3 = VM_ReadWord(code + at3);
        uint32_t op3 = VM_Op(w3);
        if ((w3 & VM_TYPES_MASK) != types || !(IsArith(op3) || IsCompare(op3)) || (w3 & VM_FLAG_OPERAND))
            return false;
        s->c = c;
        s->op = (uint8_t)op3;
        s->size = (uint8_t)(at3 + 4 - at);
        int32_t at4 = at3 + 4;
        if (IsArith(op3)) {
            s->kind = FUSE_ARITH_CONST;
            if (at4 + 8 <= length) {
                uint32_t w4 = VM_ReadWord(code + at4);
                uint32_t ref4 = VM_ReadWord(code + at4 + 4);
                if (IsPopLocalWhole(w4, ref4)) {
                    s->store = 1;
                    s->dest = (int32_t)(ref4 & VAR_SLOT_MASK);
                    // The jump back to a loop's test ("i += 1" ends the
                    // body) is taken in the same step.
                    int32_t at5 = at4 + 8;
                    if (at5 + 4 <= length) {
                        uint32_t w5 = VM_ReadWord(code + at5);
                        if (VM_Op(w5) == OP_B && NextPc(code, at5) == at5 + 4 &&
                            BranchInside(at5, w5, length)) {
                            s->branch = OP_B;
                            s->target = at5 + 4 * VM_BranchWords(w5);
                            // The loop's test at the target, on the local
                            // just stored: taken in the same step too.
                            SVMFusedStep test;
                            int32_t bound;
                            if (s->target >= 0 && s->target + 4 <= length && (s->target & 3) == 0 &&
                                DecodeStep(code, length, s->target, &test) && test.kind == FUSE_COMPARE_CONST &&
                                !test.argument && test.slotA == s->dest && test.branch) {
                                s->testOp = test.op;
                                s->testBranch = test.branch;
                                s->testTarget = test.target;
                                s->testNext = s->target + test.size + 4;
                                s->testC = test.c;
                            } else if (s->target >= 0 && (s->target & 3) == 0 &&
                                       (bound = LocalTestAt(code, length, s->target, s->dest, &test)) >= 0) {
                                s->testOp = test.op;
                                s->testBranch = test.branch;
                                s->testTarget = test.target;
                                s->testNext = s->target + 24;
                                s->testLocal = 1;
                                s->testSlot = bound;
                            }
                        }
                    }
                }
            }
            return true;
        }
        s->kind = FUSE_COMPARE_CONST;
        if (at4 + 4 <= length) {
            uint32_t w4 = VM_ReadWord(code + at4);
            uint32_t op4 = VM_Op(w4);
            if ((op4 == OP_BT || op4 == OP_BF) && NextPc(code, at4) == at4 + 4 && BranchInside(at4, w4, length)) {
                s->branch = (uint8_t)op4;
                s->target = at4 + 4 * VM_BranchWords(w4);
            }
        }
        return true;
    }
    if (pc + 12 > length) return false;
    uint32_t w2 = VM_ReadWord(code + pc);
    if (!builtin && VM_Op(w2) == OP_PUSH && (w2 & VM_FLAG_OPERAND) && VM_Type1(w2) == VT_VAR) {
        uint32_t ref2 = VM_ReadWord(code + pc + 4);
        int32_t at3 = pc + 8;
        uint32_t w3 = VM_ReadWord(code + at3);
        if (!IsLocalWhole(w2, ref2) || (w3 & VM_TYPES_MASK) != VM_TYPES_V_V || !IsArith(VM_Op(w3)) ||
            (w3 & VM_FLAG_OPERAND) || at3 + 12 > length)
            return false;
        uint32_t w4 = VM_ReadWord(code + at3 + 4);
        uint32_t ref4 = VM_ReadWord(code + at3 + 8);
        if (!IsPopLocalWhole(w4, ref4)) return false;
        s->kind = FUSE_ARITH_LOCAL;
        s->op = (uint8_t)VM_Op(w3);
        s->slotB = (int32_t)(ref2 & VAR_SLOT_MASK);
        s->dest = (int32_t)(ref4 & VAR_SLOT_MASK);
        return true;
    }
    return false;
}

// The frame slot of a local in the code's layout, -1 when outside it.
int8_t DirectNumber(SVMFusedTable* t, int32_t slot)
{
    return (int8_t)FrameIndex(t->layout, slot);
}

uint32_t HandlerOf(const SVMFusedStep* s)
{
    switch (s->kind) {
    case FUSE_ARITH_CONST:
        if (s->testBranch == OP_BF && s->directA >= 0 && s->directDest == s->directA && s->op != OP_MUL &&
            (!s->testLocal || s->testDirect >= 0))
            return (s->testLocal ? HANDLER_SLOT_COUNTER_LOCAL : HANDLER_SLOT_COUNTER) + (s->testOp - OP_SLT);
        if (s->testBranch && !s->testLocal) return HANDLER_COUNTER_TEST + (s->testOp - OP_SLT);
        if (s->testBranch) return HANDLER_ARITH_CONST + (s->op == OP_ADD ? 0 : s->op == OP_SUB ? 1 : 2);
        if (!s->store && s->directA >= 0)
            return HANDLER_SLOT_ARITH_CONST + (s->op == OP_ADD ? 0 : s->op == OP_SUB ? 1 : 2);
        return HANDLER_ARITH_CONST + (s->op == OP_ADD ? 0 : s->op == OP_SUB ? 1 : 2);
    case FUSE_COMPARE_CONST: return HANDLER_COMPARE_CONST + (s->op - OP_SLT);
    case FUSE_ARITH_LOCAL: return HANDLER_ARITH_LOCAL;
    case FUSE_INDEX_READ: return HANDLER_INDEX_READ;
    case FUSE_INDEX_WRITE: return HANDLER_INDEX_WRITE;
    case FUSE_INDEX_STORE: return HANDLER_INDEX_STORE;
    default: return HANDLER_INDEX_ARITH;
    }
}

// Where the plain loop goes on after a decoded step's usual exit, from the
// step's start, for the decoded entry (signed, 8 bits), so that the next
// entry can be fetched before the step's record is read; 8 (the first push
// alone) for steps that find their exit in the record.
int32_t StepAdvance(SVMFusedStep* s, int32_t at)
{
    switch (s->kind) {
    case FUSE_COMPARE_CONST: return s->size + (s->branch ? 4 : 0);
    case FUSE_INDEX_STORE: case FUSE_INDEX_ARITH: return s->size;
    case FUSE_ARITH_CONST:
        if (!s->store && s->directA >= 0) return s->size;
        if (s->testBranch && s->testNext - at >= -128 && s->testNext - at <= 127) {
            s->testNear = 1;
            return s->testNext - at;
        }
        return 8;
    default: return 8;
    }
}

} // namespace

SVMFusedTable* BuildFusedTable(const VMBuffer* buffer)
{
    // A table of the current generation goes only when its buffer's bytes
    // moved: a new generation tells the call frames that keep it.
    if (buffer->m_pFused && buffer->m_pFused->generation == g_VMCodeGeneration) g_VMCodeGeneration++;
    VM_FreeFusedTable(buffer->m_pFused);
    buffer->m_pFused = nullptr;
    const uint8_t* code = buffer->m_pBuffer;
    int32_t length = buffer->m_Length;
    if (!code || length <= 0) return nullptr;
    // Kept outside the memory manager's counts: a cache of the process, like
    // the code it describes once loaded.
    SVMFusedTable* t = (SVMFusedTable*)std::calloc(1, sizeof(SVMFusedTable));
    int32_t words = (length + 3) / 4;
    int32_t* index = (int32_t*)std::malloc(sizeof(int32_t) * (size_t)words);
    SVMFusedStep* steps = (SVMFusedStep*)std::malloc(sizeof(SVMFusedStep) * (size_t)(words / 2 + 1));
    uint32_t* decoded = (uint32_t*)std::malloc(sizeof(uint32_t) * (size_t)(words + END_ENTRIES));
    if (!t || !index || !steps || !decoded) Memory_OnOutOfMemory();
    for (int32_t i = 0; i < words; i++) index[i] = -1;
    // Every word decoded as if an instruction started there (a jump into
    // the middle of one behaves as the word decoder would have it).
    t->layout = FrameLayoutOf(buffer);
    for (int32_t i = 0; i < words; i++) {
        uint32_t w = i * 4 + 4 <= length ? VM_ReadWord(code + i * 4) : 0;
        uint32_t size = 4 + ((w & VM_FLAG_OPERAND) ? (uint32_t)VM_InterpOperandSize(VM_Type1(w)) : 0);
        uint32_t op = VM_Op(w);
        if ((op == OP_B || op == OP_BT || op == OP_BF) && !BranchInside(i * 4, w, length)) op = HANDLER_GENERAL;
        decoded[i] = op | (size << 8);
    }
    for (int32_t i = words; i < words + END_ENTRIES; i++) decoded[i] = HANDLER_END;
    int32_t count = 0;
    // Instruction by instruction from the start (branch targets are
    // instruction starts); a step depends only on the bytes at its offset.
    for (int32_t at = 0; at + 4 <= length; at = NextPc(code, at)) {
        SVMFusedStep* s = &steps[count];
        if (count == MAX_DECODED_STEPS || !DecodeStep(code, length, at, s)) {
            uint32_t w = VM_ReadWord(code + at);
            if (VM_Op(w) == OP_PUSH && (w & VM_FLAG_OPERAND) && VM_Type1(w) == VT_VAR && at + 8 <= length &&
                IsSelfBuiltinWhole(w, VM_ReadWord(code + at + 4))) {
                uint32_t op;
                double c;
                int32_t storeAt, storeSlot;
                if (SelfArithStoreFollows(code, length, at + 8, &op, &c, &storeAt, &storeSlot))
                    decoded[at / 4] |= 1u << 16;
                // A script returning one of its arguments: the read and the
                // return as one step.
                int32_t slot = (int32_t)(VM_ReadWord(code + at + 4) & VAR_SLOT_MASK);
                if (slot < g_BuiltinVariableCount && g_BuiltinVariables[slot].getter &&
                    g_BuiltinVariables[slot].argumentSlot >= 0) {
                    uint32_t n = (uint32_t)g_BuiltinVariables[slot].argumentSlot << 16;
                    uint32_t w2 = at + 12 <= length ? VM_ReadWord(code + at + 8) : 0;
                    uint32_t ref2 = at + 16 <= length ? VM_ReadWord(code + at + 12) : 0;
                    int8_t into = at + 16 <= length && IsPopLocalWhole(w2, ref2)
                                      ? DirectNumber(t, (int32_t)(ref2 & VAR_SLOT_MASK))
                                      : -1;
                    if (at + 12 <= length && VM_Op(w2) == OP_RET && VM_Type1(w2) == VT_VAR && !(w2 & VM_FLAG_OPERAND))
                        decoded[at / 4] = (decoded[at / 4] & 0xFF00u) | HANDLER_RETURN_ARGUMENT | n;
                    else if (into >= 0 && !(decoded[at / 4] >> 16))
                        // "local = argumentN": the copy and the store as
                        // one step (the entry's size covers both).
                        decoded[at / 4] = (16u << 8) | HANDLER_ARGUMENT_STORE | n | ((uint32_t)into << 24);
                    else if (!(decoded[at / 4] >> 16))
                        // Any other read of an argument: the slot without
                        // the checks that find it.
                        decoded[at / 4] = (decoded[at / 4] & 0xFF00u) | HANDLER_PUSH_ARGUMENT | n;
                }
                continue;
            }
            // A script call with few arguments: the script's index and the
            // count in the entry.
            if (VM_Op(w) == OP_CALL && VM_Type1(w) == VT_INT && (w & VM_FLAG_OPERAND) && at + 8 <= length &&
                (decoded[at / 4] >> 8 & 0xFFu) == 8) {
                uint32_t index = (uint32_t)(VM_ReadInt32(code + at + 4) - FUNCTION_ID_SCRIPT);
                uint32_t argc = VM_Count16(w);
                if (index < 4096 && argc <= 15)
                    decoded[at / 4] = (8u << 8) | HANDLER_CALL_SCRIPT | (index << 16) | (argc << 28);
                continue;
            }
            // A whole-number constant made a value ("push.e c; conv.i.v",
            // an argument or a value stored): one step, c in the entry.
            if (VM_Op(w) == OP_PUSH && VM_Type1(w) == VT_ERROR && at + 8 <= length) {
                uint32_t w2 = VM_ReadWord(code + at + 4);
                if (VM_Op(w2) == OP_CONV && (w2 & VM_TYPES_MASK) == VM_TYPES_I_V && !(w2 & VM_FLAG_OPERAND))
                    decoded[at / 4] = (8u << 8) | HANDLER_PUSH_WHOLE | ((w & 0xFFFFu) << 16);
                continue;
            }
            // "add/sub/mul.v.v; pop.v.v local.d", d in a frame slot: one step
            // (the operation in the entry's top byte, d's number below it).
            if (IsArith(VM_Op(w)) && (w & VM_TYPES_MASK) == VM_TYPES_V_V && !(w & VM_FLAG_OPERAND) &&
                at + 12 <= length) {
                uint32_t w2 = VM_ReadWord(code + at + 4), ref2 = VM_ReadWord(code + at + 8);
                int8_t number = IsPopLocalWhole(w2, ref2) ? DirectNumber(t, (int32_t)(ref2 & VAR_SLOT_MASK)) : -1;
                if (number >= 0)
                    decoded[at / 4] = (12u << 8) | HANDLER_ARITH_STORE | ((uint32_t)number << 16) | (VM_Op(w) << 24);
                continue;
            }
            // Any other read or write of a local (whole or indexed): its
            // frame slot, as -2 - number; a whole one in a frame slot gets
            // a handler of its own with the number in the entry.
            if (at + 8 > length || !(w & VM_FLAG_OPERAND) || (w & 0xFFFFu) != ((uint32_t)INSTANCE_LOCAL & 0xFFFFu))
                continue;
            bool push = VM_Op(w) == OP_PUSH && VM_Type1(w) == VT_VAR;
            bool pop = VM_Op(w) == OP_POP && (w & VM_TYPES_MASK) == VM_TYPES_V_V;
            uint32_t ref = VM_ReadWord(code + at + 4);
            if (!(push || pop) || (ref & (VAR_INSTANCE_IMM | VAR_INSTANCE_ADD)) != VAR_INSTANCE_IMM) continue;
            int8_t number = DirectNumber(t, (int32_t)(ref & VAR_SLOT_MASK));
            if (number >= 0) {
                index[at / 4] = -2 - number;
                // "return local": the read and the return as one step.
                uint32_t w2 = push && at + 12 <= length ? VM_ReadWord(code + at + 8) : 0;
                bool returns = push && at + 12 <= length && VM_Op(w2) == OP_RET && VM_Type1(w2) == VT_VAR &&
                               !(w2 & VM_FLAG_OPERAND);
                if (ref & VAR_NO_INDEX)
                    decoded[at / 4] = (decoded[at / 4] & 0xFF00u) |
                                      (returns ? HANDLER_RETURN_LOCAL : push ? HANDLER_PUSH_LOCAL : HANDLER_POP_LOCAL) |
                                      ((uint32_t)number << 16);
            }
            continue;
        }
        s->directA = s->argument ? -1 : DirectNumber(t, s->slotA);
        s->directB = s->kind == FUSE_ARITH_LOCAL || s->kind == FUSE_INDEX_READ || s->kind == FUSE_INDEX_WRITE
                         ? DirectNumber(t, s->slotB)
                         : -1;
        s->directDest =
            s->kind == FUSE_ARITH_LOCAL || s->kind == FUSE_INDEX_ARITH || s->store ? DirectNumber(t, s->dest) : -1;
        bool three = s->kind == FUSE_INDEX_STORE || s->kind == FUSE_INDEX_ARITH;
        if (three) s->directB = DirectNumber(t, s->slotB);
        s->directC = three ? DirectNumber(t, s->slotC) : -1;
        s->testDirect = s->testLocal ? DirectNumber(t, s->testSlot) : -1;
        s->step = s->op == OP_SUB ? -s->c : s->c;
        decoded[at / 4] = ((uint32_t)(uint8_t)(int8_t)StepAdvance(s, at) << 8) | HandlerOf(s) | ((uint32_t)count << 16);
        if (s->kind == FUSE_ARITH_LOCAL && s->directA >= 0 && s->directB >= 0 && s->directDest >= 0)
            // Three frame slots: their numbers in the entry, no record read.
            decoded[at / 4] = ((uint32_t)FUSED_LOCAL_STORE_SIZE << 8) |
                              (HANDLER_SLOTS_ARITH + (s->op == OP_ADD ? 0 : s->op == OP_SUB ? 1 : 2)) |
                              ((uint32_t)s->directA << 16) | ((uint32_t)s->directB << 21) |
                              ((uint32_t)s->directDest << 26);
        index[at / 4] = count++;
    }
    // Two reads of arguments or frame-slot locals and the operation on
    // them, where nothing took the three as a step of another kind.
    for (int32_t at = 0; at + 20 <= length; at = NextPc(code, at)) {
        uint32_t e1 = decoded[at / 4], e2 = decoded[at / 4 + 2];
        uint32_t h1 = e1 & 0xFFu, h2 = e2 & 0xFFu;
        uint32_t w3 = VM_ReadWord(code + at + 16);
        if ((h1 != HANDLER_PUSH_ARGUMENT && h1 != HANDLER_PUSH_LOCAL) ||
            (h2 != HANDLER_PUSH_ARGUMENT && h2 != HANDLER_PUSH_LOCAL) || ((e1 >> 8) & 0xFFu) != 8 ||
            ((e2 >> 8) & 0xFFu) != 8 || (e1 >> 16) > 31 || (e2 >> 16) > 31 || !IsArith(VM_Op(w3)) ||
            (w3 & VM_TYPES_MASK) != VM_TYPES_V_V || (w3 & VM_FLAG_OPERAND))
            continue;
        uint32_t x = (e1 >> 16) | (h1 == HANDLER_PUSH_ARGUMENT ? 32u : 0u);
        uint32_t y = (e2 >> 16) | (h2 == HANDLER_PUSH_ARGUMENT ? 32u : 0u);
        uint32_t op = VM_Op(w3);
        uint32_t which = op == OP_ADD ? 0 : op == OP_SUB ? 1 : 2;
        decoded[at / 4] = (20u << 8) | (HANDLER_PAIR_ARITH + which) | (x << 16) | (y << 22);
        uint32_t w4 = at + 24 <= length ? VM_ReadWord(code + at + 20) : 0;
        if (VM_Op(w4) == OP_RET && VM_Type1(w4) == VT_VAR && !(w4 & VM_FLAG_OPERAND) &&
            (decoded[at / 4 + 5] & 0xFFu) == OP_RET) {
            decoded[at / 4] = (20u << 8) | (HANDLER_PAIR_RETURN + which) | (x << 16) | (y << 22);
            continue;
        }
        // The store that follows into a frame slot, when the three numbers
        // fit the entry's narrower fields.
        uint32_t e4 = at + 28 <= length ? decoded[at / 4 + 5] : 0;
        auto narrow = [](uint32_t v) { return v & 32u ? ((v & 31u) < 8 ? 24 + (v & 31u) : 32u) : v; };
        uint32_t nx = narrow(x), ny = narrow(y);
        if ((e4 & 0xFFu) == HANDLER_POP_LOCAL && ((e4 >> 8) & 0xFFu) == 8 && (e4 >> 16) < 32 && nx < 32 && ny < 32) {
            decoded[at / 4] =
                (28u << 8) | (HANDLER_PAIR_STORE + which) | (nx << 16) | (ny << 21) | ((e4 >> 16) << 26);
            uint32_t e5 = at + 36 <= length ? decoded[at / 4 + 7] : 0;
            if ((e5 & 0xFFu) == HANDLER_RETURN_LOCAL && (e5 >> 16) == (e4 >> 16))
                decoded[at / 4] =
                    (28u << 8) | (HANDLER_PAIR_STORE_RETURN + which) | (nx << 16) | (ny << 21) | ((e4 >> 16) << 26);
        }
    }
    t->code = code;
    t->length = length;
    t->generation = g_VMCodeGeneration;
    t->index = index;
    t->steps = steps;
    t->decoded = decoded;
    buffer->m_pFused = t;
    return t;
}
