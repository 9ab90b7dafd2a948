/*
 * Translates line-based assembly text into the VM's bytecode: each line may hold a label, then a
 * mnemonic with optional dot-separated type suffixes and its operands, and each instruction
 * becomes one or more little-endian 32-bit words. Branches are emitted with an empty offset and
 * recorded as fixups, patched after the whole text is read, so a label may be used before it is
 * defined. String literals go into the VM string table, and call targets are resolved by number,
 * function name or script name. Assembler_Assemble copies the finished bytes into a memory-manager
 * block wrapped in a VMBuffer.
 */
#include "Assembler.h"

#include "base/MemoryManager.h"
#include "script/Code_Bytecode.h"
#include "script/Code_Function.h"
#include "script/Code_Variable.h"
#include "script/Script_Main.h"
#include "script/VMBuffer.h"
#include "script/VM_Strings.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace {


// Maps a one-letter type suffix to its type code by its position in names, so 'd' gives 0 and 's'
// gives 6; 'e' gives VT_ERROR, and anything else, including longer text, gives -1.
int32_t TypeOf(const std::string& s)
{
    static const char* names = "dfilbvs";
    if (s.size() == 1) {
        if (s[0] == 'e') return VT_ERROR;
        const char* p = std::strchr(names, s[0]);
        if (p) return (int32_t)(p - names);
    }
    return -1;
}

// Keeps empty parts: "a..b" gives three parts, and an empty string gives one empty part.
std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (c == sep) { parts.push_back(cur); cur.clear(); }
        else cur += c;
    }
    parts.push_back(cur);
    return parts;
}

// A branch word waiting for its label; the line is kept for the error message if the label is
// never defined.
struct SFixup {
    size_t at;      // byte offset of the word
    std::string label;
    int line;
};

// Accepts "[]" for an instance taken from the stack, a name from the table, or a decimal integer;
// anything else fails.
bool ParseInstance(const std::string& s, int32_t* inst, bool* onStack)
{
    static const std::map<std::string, int32_t> names = {
        {"self", INSTANCE_SELF}, {"other", INSTANCE_OTHER}, {"all", INSTANCE_ALL}, {"noone", INSTANCE_NOONE},
        {"global", INSTANCE_GLOBAL}, {"selfglobal", INSTANCE_SELF_OR_GLOBAL}, {"local", INSTANCE_LOCAL},
        {"localself", INSTANCE_LOCAL_THEN_SELF}};
    *onStack = false;
    if (s == "[]") { *onStack = true; return true; }
    auto it = names.find(s);
    if (it != names.end()) { *inst = it->second; return true; }
    char* end;
    long v = std::strtol(s.c_str(), &end, 10);
    // strtol accepts an empty string by consuming nothing, so the empty check is needed; trailing
    // characters also fail.
    if (*end || s.empty()) return false;
    *inst = (int32_t)v;
    return true;
}

// "inst.name" or "inst.name[]" -> (immediate, reference operand).
bool ParseVariable(const std::string& s, int32_t* imm, uint32_t* ref)
{
    size_t dot = s.find('.', s[0] == '-' ? 1 : 0);
    if (dot == std::string::npos) return false;
    std::string instText = s.substr(0, dot), name = s.substr(dot + 1);
    bool indexed = name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0;
    if (indexed) name.resize(name.size() - 2);
    int32_t inst = 0;
    bool onStack;
    if (!ParseInstance(instText, &inst, &onStack) || name.empty()) return false;
    // The slot id is masked into the reference word, and VAR_NO_INDEX marks an access without
    // "[]".
    int32_t slot = Code_Variable_Id(name.c_str());
    *ref = (uint32_t)slot & VAR_SLOT_MASK;
    if (!indexed) *ref |= VAR_NO_INDEX;
    *imm = 0;
    // Only a named or numeric instance goes into the immediate; with [] it comes from the stack
    // and the immediate stays 0. Ids at or above INSTANCE_ID_BASE are stored as an offset with
    // VAR_INSTANCE_ADD set, so INSTANCE_ID_BASE + 3 gives immediate 3.
    if (!onStack) {
        *ref |= VAR_INSTANCE_IMM;
        if (inst >= INSTANCE_ID_BASE) { *ref |= VAR_INSTANCE_ADD; inst -= INSTANCE_ID_BASE; }
        *imm = inst;
    }
    return true;
}

} // namespace

// Returns the string's index from VM_Strings_Add, which push.s writes as its operand.
int32_t Assembler_AddString(const char* text)
{
    return VM_Strings_Add(text);
}

bool Assembler_AssembleBytes(const char* text, std::vector<uint8_t>* out, std::string* error)
{
    // On failure the output keeps whatever was emitted before the bad line.
    out->clear();
    std::map<std::string, int32_t> labels;
    std::vector<SFixup> fixups;
    // Least significant byte first: 0x11223344 is pushed as 44 33 22 11.
    auto word = [&](uint32_t w) { for (int i = 0; i < 4; i++) out->push_back((uint8_t)(w >> (8 * i))); };
    // Writes "line N: reason" when the caller passed an error string, and returns false so a
    // caller can return it at once.
    auto fail = [&](int line, const std::string& what) {
        if (error) *error = "line " + std::to_string(line) + ": " + what;
        return false;
    };

    std::istringstream in(text ? text : "");
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        lineNo++;
        // Strip the comment, unless inside a string.
        bool quoted = false;
        // A quote toggles string mode, so in push.s "a;b" ; note only the second semicolon starts
        // the comment.
        for (size_t i = 0; i < raw.size(); i++) {
            if (raw[i] == '"') quoted = !quoted;
            if (raw[i] == ';' && !quoted) { raw.resize(i); break; }
        }
        std::istringstream ls(raw);
        std::string mnem;
        if (!(ls >> mnem)) continue;
        if (mnem.back() == ':') {
            // A label records the byte offset of the next word; defining a name again replaces the
            // earlier offset.
            labels[mnem.substr(0, mnem.size() - 1)] = (int32_t)out->size();
            if (!(ls >> mnem)) continue; // an instruction may follow the label
        }
        std::string rest;
        std::getline(ls, rest);
        while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        std::vector<std::string> parts = Split(mnem, '.');
        const std::string& name = parts[0];
        int32_t t1 = parts.size() > 1 ? TypeOf(parts[1]) : 0;
        int32_t t2 = parts.size() > 2 ? TypeOf(parts[2]) : 0;
        // "leave" passes only as the first suffix, for popenv.leave.
        if ((parts.size() > 1 && t1 < 0 && parts[1] != "leave") || (parts.size() > 2 && t2 < 0)) return fail(lineNo, "bad type in " + mnem);
        std::istringstream args(rest);

        static const std::map<std::string, uint32_t> ops = {
            {"push", OP_PUSH}, {"pop", OP_POP}, {"dup", OP_DUP}, {"conv", OP_CONV}, {"mul", OP_MUL}, {"div", OP_DIV},
            {"rem", OP_REM}, {"mod", OP_MOD}, {"add", OP_ADD}, {"sub", OP_SUB}, {"and", OP_AND}, {"or", OP_OR},
            {"xor", OP_XOR}, {"neg", OP_NEG}, {"not", OP_NOT}, {"shl", OP_SHL}, {"shr", OP_SHR}, {"slt", OP_SLT},
            {"sle", OP_SLE}, {"seq", OP_SEQ}, {"sne", OP_SNE}, {"sge", OP_SGE}, {"sgt", OP_SGT}, {"b", OP_B},
            {"bt", OP_BT}, {"bf", OP_BF}, {"call", OP_CALL}, {"pushenv", OP_PUSHENV}, {"popenv", OP_POPENV},
            {"ret", OP_RET}, {"exit", OP_EXIT}, {"popz", OP_POPZ}};
        if (name == "word") {
            // Emits a raw word; strtoul with base 0 reads 0x10 as hex and 010 as octal.
            word((uint32_t)std::strtoul(rest.c_str(), nullptr, 0));
            continue;
        }
        auto it = ops.find(name);
        if (it == ops.end()) return fail(lineNo, "unknown mnemonic " + mnem);
        uint32_t op = it->second;
        uint32_t top = VM_TopByte[op];
        switch (op) {
        case OP_PUSH:
            // push.e puts its integer straight into the instruction word with no operand word.
            if (t1 == VT_ERROR) { word(VM_Word(top, VT_ERROR, 0, std::atoi(rest.c_str()))); break; }
            if (t1 == VT_VAR) {
                int32_t imm; uint32_t ref;
                if (!ParseVariable(rest, &imm, &ref)) return fail(lineNo, "bad variable " + rest);
                word(VM_Word(top, VT_VAR, 0, imm));
                word(ref);
                break;
            }
            word(VM_Word(top, (uint32_t)t1, 0, 0));
            switch (t1) {
            // A double or long is two words, the low half first; a plain int takes one word.
            case VT_DOUBLE: { double d = std::strtod(rest.c_str(), nullptr); uint64_t b; std::memcpy(&b, &d, 8); word((uint32_t)b); word((uint32_t)(b >> 32)); break; }
            case VT_FLOAT: { float f = std::strtof(rest.c_str(), nullptr); uint32_t b; std::memcpy(&b, &f, 4); word(b); break; }
            case VT_LONG: { int64_t v = std::strtoll(rest.c_str(), nullptr, 0); word((uint32_t)v); word((uint32_t)((uint64_t)v >> 32)); break; }
            case VT_STRING: {
                size_t a = rest.find('"'), b = rest.rfind('"');
                if (a == std::string::npos || b == a) return fail(lineNo, "string expected");
                word((uint32_t)Assembler_AddString(rest.substr(a + 1, b - a - 1).c_str()));
                break;
            }
            default: word((uint32_t)std::strtol(rest.c_str(), nullptr, 0)); break;
            }
            break;
        case OP_POP:
            if (t1 == VT_ERROR) {
                int d = 0, adj = 0;
                args >> d >> adj;
                // Packs d into the low byte and adj into the next: d = 2 and adj = 1 give 0x0102.
                word(VM_Word(top, VT_ERROR, (uint32_t)t2, (int32_t)(((adj & 0xFF) << 8) | (d & 0xFF))));
                break;
            } else {
                int32_t imm; uint32_t ref;
                if (!ParseVariable(rest, &imm, &ref)) return fail(lineNo, "bad variable " + rest);
                word(VM_Word(top, (uint32_t)t1, (uint32_t)t2, imm));
                word(ref);
            }
            break;
        case OP_DUP: {
            int n = 0;
            args >> n;
            word(VM_Word(top, (uint32_t)t1, 0, n));
            break;
        }
        case OP_B: case OP_BT: case OP_BF: case OP_PUSHENV: case OP_POPENV: {
            if (op == OP_POPENV && parts.size() > 1 && parts[1] == "leave") {
                // Leaving a block early: no branch, the type byte marks it.
                word(VM_BranchWord(top, 0) | (VM_POPENV_LEAVE << 16));
                break;
            }
            std::string label;
            args >> label;
            // The fixup takes the offset before the placeholder, so it points at the branch word
            // itself.
            fixups.push_back({out->size(), label, lineNo});
            word(VM_BranchWord(top, 0));
            break;
        }
        case OP_CALL: {
            std::string fn;
            int argc = 0;
            args >> fn >> argc;
            char* end;
            long id = std::strtol(fn.c_str(), &end, 10);
            // A name that is not a whole number is looked up first among functions, then among
            // scripts, whose ids start at FUNCTION_ID_SCRIPT.
            if (*end || fn.empty()) {
                id = Code_Function_Find(fn.c_str());
                if (id < 0) {
                    int32_t script = Script_IndexOf(fn.c_str());
                    if (script < 0) return fail(lineNo, "unknown function " + fn);
                    id = FUNCTION_ID_SCRIPT + script;
                }
            }
            word(VM_Word(top, VT_INT, 0, argc));
            word((uint32_t)id);
            break;
        }
        case OP_RET: case OP_EXIT: case OP_POPZ: case OP_NEG: case OP_NOT:
            word(VM_Word(top, (uint32_t)t1, 0, 0));
            break;
        default: // conv and the two-operand operators
            word(VM_Word(top, (uint32_t)t1, (uint32_t)t2, 0));
            break;
        }
    }
    // Resolved only after every line is read, so forward labels work; a label never defined fails
    // with the line of its branch.
    for (const SFixup& f : fixups) {
        auto it = labels.find(f.label);
        if (it == labels.end()) return fail(f.line, "unknown label " + f.label);
        // The offset is in words from the branch word: a label at byte 8 and a branch at byte 20
        // give (8 - 20) / 4 = -3, stored as 0xFFFFFD under the kept top byte.
        int32_t words = (it->second - (int32_t)f.at) / 4;
        uint32_t w;
        std::memcpy(&w, out->data() + f.at, 4);
        w = (w & 0xFF000000u) | ((uint32_t)words & 0x00FFFFFFu);
        std::memcpy(out->data() + f.at, &w, 4);
    }
    return true;
}

VMBuffer* Assembler_Assemble(const char* text, std::string* error)
{
    std::vector<uint8_t> bytes;
    if (!Assembler_AssembleBytes(text, &bytes, error)) return nullptr;
    // Empty output still gets a 4-byte block, while the buffer is given length 0.
    uint8_t* block = (uint8_t*)MemoryManager_AllocNoClear(bytes.size() ? bytes.size() : 4);
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    return new VMBuffer(block, (int32_t)bytes.size(), true);
}
