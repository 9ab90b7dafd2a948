// The load-time decoding of a code buffer for the dispatch loop: the frame
// layout of its locals and its decoded table (instruction sizes, handler
// numbers and the fused steps of common sequences), built on first use and
// rebuilt when the bytes or the code generation change. What the loop
// reads per instruction is inline here; the builders are in VM_Decode.cpp.
#pragma once

#include <cstdint>
#include <cstring>

#include "script/Code_Bytecode.h"
#include "script/VMBuffer.h"
#include "script/VM_Break.h"
#include "script/VM_DecodedForm.h"

// ---- frame slots -------------------------------------------------------------------------

// Finds the locals of a code buffer and keeps them as its frame layout.
const SVMFrameLayout* FindFrameLayout(const VMBuffer* buffer);

// The inline helpers below have internal linkage in each unit that includes
// this header, as they had inside the interpreter's own file: the compiler
// inlines them into the dispatch loop as it did there (with external linkage
// the loop's code comes out differently, and slower for some calls).
namespace {

inline const SVMFrameLayout* FrameLayoutOf(const VMBuffer* buffer)
{
    const SVMFrameLayout* layout = buffer->m_pFrame;
    if (__builtin_expect(layout && layout->code == buffer->m_pBuffer && layout->length == buffer->m_Length, 1))
        return layout;
    return FindFrameLayout(buffer);
}

// The frame number of user variable `slot` in a layout, -1 when the
// layout does not hold it.
inline int32_t FrameIndex(const SVMFrameLayout* layout, int32_t slot)
{
    for (int32_t i = 0; i < layout->count; i++)
        if (layout->slots[i] == slot) return i;
    return -1;
}

// ---- words --------------------------------------------------------------------------------

// Local variables of the running script, read and written whole (no
// index): the common case of every loop. Numbers are copied as they are;
// strings, arrays and missing variables take the general path.
constexpr uint32_t LOCAL_WHOLE_MASK = 0xFFFF0000u;
inline bool IsLocalWhole(uint32_t word, uint32_t ref)
{
    return (ref & (VAR_INSTANCE_IMM | VAR_INSTANCE_ADD | VAR_NO_INDEX)) == (VAR_INSTANCE_IMM | VAR_NO_INDEX) &&
           (word & 0xFFFFu) == ((uint32_t)INSTANCE_LOCAL & 0xFFFFu);
}

// A word whose instance is self: self itself, or self-or-global (what the
// generator writes for an instance's variables), which is self for every
// built-in variable (only user variables can be declared global). Callers
// check that the slot is a built-in one.
inline bool IsSelfWord(uint32_t word)
{
    uint32_t instance = word & 0xFFFFu;
    return instance == ((uint32_t)INSTANCE_SELF & 0xFFFFu) || instance == ((uint32_t)INSTANCE_SELF_OR_GLOBAL & 0xFFFFu);
}

// A built-in variable of self, read or written whole.
inline bool IsSelfBuiltinWhole(uint32_t word, uint32_t ref)
{
    return (ref & (VAR_INSTANCE_IMM | VAR_INSTANCE_ADD | VAR_NO_INDEX)) == (VAR_INSTANCE_IMM | VAR_NO_INDEX) &&
           IsSelfWord(word);
}

// The double operand at p.
inline double VM_ReadDouble(const uint8_t* p) { double v; std::memcpy(&v, p, 8); return v; }

// Offset of the instruction after the one whose word is at `at`.
inline int32_t NextPc(const uint8_t* code, int32_t at)
{
    uint32_t w = VM_ReadWord(code + at);
    return at + 4 + ((w & VM_FLAG_OPERAND) ? VM_InterpOperandSize(VM_Type1(w)) : 0);
}

// A number constant pushed for an operation with a variable: push.d, or a
// whole number as the generator pushes it, push.i (32 bits) or push.e (16
// bits in the word). Gives the value as the operation reads it against a
// real variable (an int operand converts exactly to a double), the type
// byte the operation's word has then (".d.v" or ".i.v") and the push's size
// in bytes; 0 when the word at `at` is no such push.
__attribute__((always_inline)) inline int32_t NumberPush(const uint8_t* code, int32_t length, int32_t at, double* c,
                                                        uint32_t* types)
{
    if (at + 4 > length) return 0;
    uint32_t w = VM_ReadWord(code + at);
    if (VM_Op(w) != OP_PUSH) return 0;
    int32_t size = NextPc(code, at) - at;
    if (at + size > length) return 0;
    switch (VM_Type1(w)) {
    case VT_DOUBLE:
        if (!(w & VM_FLAG_OPERAND)) return 0;
        *c = VM_ReadDouble(code + at + 4);
        *types = VM_TYPES_D_V;
        return size;
    case VT_INT:
        if (!(w & VM_FLAG_OPERAND)) return 0;
        *c = (double)VM_ReadInt32(code + at + 4);
        *types = VM_TYPES_I_V;
        return size;
    case VT_ERROR:
        *c = (double)VM_Imm16(w);
        *types = VM_TYPES_I_V;
        return size;
    default: return 0;
    }
}

// A "pop.v.v" into a whole local variable, with its reference operand.
inline bool IsPopLocalWhole(uint32_t w, uint32_t ref)
{
    return VM_Op(w) == OP_POP && (w & VM_FLAG_OPERAND) && (w & VM_TYPES_MASK) == VM_TYPES_V_V && IsLocalWhole(w, ref);
}

inline bool IsArith(uint32_t op) { return op == OP_ADD || op == OP_SUB || op == OP_MUL; }

// A branch word at `at` whose target lies inside the code or at its end.
inline bool BranchInside(int32_t at, uint32_t w, int32_t length)
{
    int64_t target = (int64_t)at + 4 * (int64_t)VM_BranchWords(w);
    return target >= 0 && target <= length;
}
inline bool IsCompare(uint32_t op) { return op >= OP_SLT && op <= OP_SGT; }

// "push c; op; pop.v.v self.v" starting at `at` (c a number push as above,
// op add, sub or mul with c's operand types, v a whole variable of self):
// what may follow a read of a built-in variable of self to form
// "self.v = self.v op c". Only the words are checked; the operation, c,
// the store's offset and its slot come back. Whether v has a setter and
// the value read is a real are for the caller.
__attribute__((always_inline)) inline bool SelfArithStoreFollows(const uint8_t* code, int32_t length, int32_t at,
                                                                 uint32_t* op, double* c, int32_t* storeAt,
                                                                 int32_t* storeSlot)
{
    uint32_t types;
    int32_t constSize = NumberPush(code, length, at, c, &types);
    if (!constSize || at + constSize + 12 > length) return false;
    int32_t at3 = at + constSize;
    uint32_t w3 = VM_ReadWord(code + at3);
    int32_t at4 = NextPc(code, at3);
    if ((w3 & VM_TYPES_MASK) != types || !IsArith(VM_Op(w3)) || at4 + 8 > length) return false;
    uint32_t w4 = VM_ReadWord(code + at4);
    uint32_t ref4 = VM_ReadWord(code + at4 + 4);
    if (VM_Op(w4) != OP_POP || !(w4 & VM_FLAG_OPERAND) || (w4 & VM_TYPES_MASK) != VM_TYPES_V_V || !IsSelfWord(w4) ||
        (ref4 & (VAR_INSTANCE_IMM | VAR_INSTANCE_ADD | VAR_NO_INDEX)) != (VAR_INSTANCE_IMM | VAR_NO_INDEX))
        return false;
    *op = VM_Op(w3);
    *storeAt = at4;
    *storeSlot = (int32_t)(ref4 & VAR_SLOT_MASK);
    return true;
}

} // namespace

// ---- decoded sequences ------------------------------------------------------------------
//
// The short sequences the generator emits for loops on local variables,
// decoded once per code buffer so that the loop does not decode their words
// on every pass (c: push.d, push.i or push.e, see NumberPush):
//   push.v local.a; push c; op [; pop.v.v local.d [; b target]]   (op: add, sub, mul)
//   push.v local.a; push c; compare [; bt/bf target]
//   push.v local.a; push.v local.b; op.v.v; pop.v.v local.d
//   push.v local.i; conv.v.i; push.v local.a[] / pop.v.v local.a[]
// A step records only what the words say (slots, constant, offsets); every
// condition on the values (variables present, reals) is still checked when
// it runs, and anything else runs the instructions one by one. The table is
// indexed by instruction offset / 4 and rebuilt when the buffer's bytes move
// or breakpoints change (a break word inside a sequence must run).

enum : uint8_t {
    FUSE_ARITH_CONST = 1,
    FUSE_COMPARE_CONST = 2,
    FUSE_ARITH_LOCAL = 3,
    FUSE_INDEX_READ = 4,  // push.v local.i; conv.v.i; push.v local.a[]
    FUSE_INDEX_WRITE = 5, // push.v local.i; conv.v.i; pop.v.v local.a[]
    FUSE_INDEX_STORE = 6, // push.v local.x; [push.e -7;] push.v local.i; conv.v.i; pop.v.v local.a[]
    FUSE_INDEX_ARITH = 7, // push.v local.x; [push.e -7;] push.v local.i; conv.v.i; push.v local.a[]; op.v.v;
                          // pop.v.v local.d
};

// Bytes of each sequence (push.v 8, operator 4, pop.v.v 8, bt/bf 4; a
// constant's push is 4, 8 or 12 and its step records the size up to the
// operator): the loop finds the next instruction without decoding, so that
// the processor can run ahead of the values.
constexpr int32_t FUSED_LOCAL_STORE_SIZE = 28;
constexpr int32_t FUSED_INDEX_SIZE = 20;

struct SVMFusedStep {
    uint8_t kind;
    uint8_t op;      // the arithmetic or comparison operation
    uint8_t store;   // arithmetic with a constant: a store into a whole local follows
    uint8_t branch;  // comparison: OP_BT or OP_BF follows; a store: OP_B follows; else 0
    uint8_t argument; // not 0: the first value is argument slot (argument - 1), read as argumentN of self
    uint8_t size;    // with a constant: bytes from the first push to the end of the operator
    int8_t directA;  // the locals' frame slots (the code's SVMFrameLayout), -1 when outside it
    int8_t directB;
    int8_t directDest;
    int32_t slotA;   // the local read first
    int32_t slotB;   // local op local: the second local
    int32_t dest;    // the local stored into
    int32_t target;  // the branch's target
    int32_t slotC;   // a local x, local i, local a: the array (a)
    int8_t directC;
    // A store with the jump back whose target tests the stored local against
    // a constant and branches ("i += 1" at the end of a while body, then its
    // test): the test's operation and branch (OP_BT or OP_BF), where the
    // branch goes, and where the code goes on when it is not taken.
    // The test may compare with another local instead (push.v local.n;
    // op.v.v): testSlot is n, testDirect its frame slot (-1 when outside
    // it, and when the test's bound is the constant).
    uint8_t testOp;
    uint8_t testBranch;
    uint8_t testNear; // testNext is in the decoded entry (see StepAdvance)
    int8_t testDirect;
    uint8_t testLocal; // the test compares with local testSlot
    int32_t testSlot;
    int32_t testTarget;
    int32_t testNext;
    double c;        // the constant
    double testC;    // the test's constant
    double step;     // a counter's step: c added (add) or -c added (sub, the same sum)
};

// Handler numbers of the decoded table: an operation's own number (0..31)
// or a decoded sequence; sequences with a constant get a handler per
// operation, so that the operation is not chosen again on every pass.
enum : uint32_t {
    HANDLER_ARITH_CONST = 32,   // + 0 add, 1 sub, 2 mul
    HANDLER_COMPARE_CONST = 35, // + operation - OP_SLT (six comparisons)
    HANDLER_ARITH_LOCAL = 41,
    HANDLER_INDEX_READ,
    HANDLER_INDEX_WRITE,
    HANDLER_INDEX_STORE,
    HANDLER_INDEX_ARITH,
    HANDLER_COUNTER_TEST, // + test - OP_SLT: arithmetic with a constant, store, jump back and the loop's test
    HANDLER_RETURN_ARGUMENT = HANDLER_COUNTER_TEST + 6, // push.v argumentN; ret.v (N in the entry's bits 16-31)
    HANDLER_PUSH_ARGUMENT,   // push.v argumentN alone (N in the entry's bits 16-31)
    HANDLER_PUSH_LOCAL,      // push.v local.x, x in frame slot N (the entry's bits 16-31)
    HANDLER_POP_LOCAL,       // pop.v.v local.x, x in frame slot N
    HANDLER_PUSH_WHOLE,      // push.e c; conv.i.v (c in the entry's bits 16-31)
    HANDLER_ARITH_STORE,     // add/sub/mul.v.v; pop.v.v local.d (d's frame slot, the operation)
    HANDLER_ARGUMENT_STORE,  // push.v argumentN; pop.v.v local.d (N in bits 16-23, d's frame slot above)
    HANDLER_RETURN_LOCAL,    // push.v local.d; ret.v in a script (d's frame slot in bits 16-31)
    // A counter step (HANDLER_COUNTER_TEST) whose counter is a whole local
    // in a frame slot, stepped by adding or subtracting the constant, and
    // tested (bf) against the constant (+ test - OP_SLT) or against another local
    // in a frame slot (HANDLER_SLOT_COUNTER_LOCAL + test - OP_SLT).
    HANDLER_SLOT_COUNTER,
    HANDLER_SLOT_COUNTER_LOCAL = HANDLER_SLOT_COUNTER + 6,
    // "push.v local.a; push.v local.b; op.v.v; pop.v.v local.d" with a, b and
    // d in frame slots (a, b, d in 5 bits each from bit 16; + 0 add, 1 sub,
    // 2 mul).
    HANDLER_SLOTS_ARITH = HANDLER_SLOT_COUNTER_LOCAL + 6,
    // "push.v x; push.v y; op.v.v", x and y each an argument slot or a local
    // in a frame slot (6 bits each from bit 16: bit 5 set for an argument,
    // its number below; + 0 add, 1 sub, 2 mul): the result pushed.
    HANDLER_PAIR_ARITH = HANDLER_SLOTS_ARITH + 3,
    // "call.i" of a script (function number FUNCTION_ID_SCRIPT + its index,
    // in bits 16-27) with at most 15 arguments (their count in bits 28-31).
    // The same followed by "pop.v.v local.d", d in a frame slot: x and y in
    // 5 bits each from bit 16 (0-23 a frame slot, 24-31 argument 0-7), d's
    // frame slot from bit 26; + 0 add, 1 sub, 2 mul.
    HANDLER_PAIR_STORE = HANDLER_PAIR_ARITH + 3,
    // "push.v local.a; push c; op" with nothing stored, a in a frame slot:
    // the result pushed (+ 0 add, 1 sub, 2 mul; the step's number in bits
    // 16-31, the sequence's size in the entry).
    HANDLER_SLOT_ARITH_CONST = HANDLER_PAIR_STORE + 3,
    // HANDLER_PAIR_ARITH's three followed by "ret.v": the result returned
    // (the same fields).
    HANDLER_PAIR_RETURN = HANDLER_SLOT_ARITH_CONST + 3,
    // HANDLER_PAIR_STORE's three followed by "push.v local.d; ret.v" of the
    // local just stored: the stored value returned (the same fields).
    HANDLER_PAIR_STORE_RETURN = HANDLER_PAIR_RETURN + 3,
    HANDLER_CALL_SCRIPT = HANDLER_PAIR_STORE_RETURN + 3,
    HANDLER_END,             // the end of the code: the run (or the script) has run to its end
    HANDLER_GENERAL,         // a word the general path runs (a branch out of the code)
    HANDLER_COUNT,
};
// Entries past the code's last word, all HANDLER_END: the loop reaches the
// end of the code through the table instead of testing pc against the
// length before every instruction. An instruction starts at most 4 bytes
// before the end and takes at most 12 bytes, so pc never passes the end by
// more than these entries cover; branches whose target lies outside the
// code go through the general path, which puts pc back in range.
constexpr int32_t END_ENTRIES = 3;
constexpr int32_t MAX_DECODED_STEPS = 0x10000; // the step's number lives in 16 bits of its entry

// Builds the decoded table of a code buffer and keeps it in the buffer (null
// for code without bytes).
SVMFusedTable* BuildFusedTable(const VMBuffer* buffer);

namespace {

inline const SVMFusedTable* FusedTableOf(const VMBuffer* buffer)
{
    if (!buffer) return nullptr;
    const SVMFusedTable* t = buffer->m_pFused;
    if (t && t->code == buffer->m_pBuffer && t->length == buffer->m_Length && t->generation == g_VMCodeGeneration)
        return t;
    return BuildFusedTable(buffer);
}

} // namespace
