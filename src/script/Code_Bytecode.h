// The byte-code encoding: instruction words, types, operands, special words.
//
// Byte code is a sequence of 32-bit little-endian words, some followed by an
// operand. This header is the single definition of the encoding; the
// interpreter, the verifier, the listing, the byte-code generator and the
// test assembler all build on it.
//
// Instruction word:
//   bits 24-28  operation (VMOpcode)
//   bit  29     branch form: bits 0-23 are a signed offset in words
//   bit  30     an operand follows; its size is that of the first type
//   bit  31     one-type form (read by the listing only)
//   bits 16-19  first type  (the value on top of the stack, or the operand)
//   bits 20-23  second type (the value below it, or a conversion's target)
//   bits 0-15   signed 16-bit immediate or count
//
// Layout of the value stack in this build (pointers are 64 bits wide): every
// item is 8 bytes (double, float, int32, int64, bool and string pointers)
// except a variable value, which is a whole 16-byte SValue. Keeping every
// item 8-byte aligned lets the interpreter read items without unaligned
// accesses and keeps string pointers at full width. VM_StackSize gives the
// sizes; the slot-move form of pop counts its distances in 4-byte units over
// these sizes. With-blocks keep their state outside the value stack, so a
// pushenv only consumes its target and a popenv touches no stack item.
#pragma once

#include <cstdint>
#include <cstring>

enum VMOpcode : uint32_t {
    OP_PUSH = 0,
    OP_POP = 1,
    OP_DUP = 2,
    OP_CONV = 3,
    OP_MUL = 4,
    OP_DIV = 5,
    OP_REM = 6,
    OP_MOD = 7,
    OP_ADD = 8,
    OP_SUB = 9,
    OP_AND = 10,
    OP_OR = 11,
    OP_XOR = 12,
    OP_NEG = 13,
    OP_NOT = 14,
    OP_SHL = 15,
    OP_SHR = 16,
    OP_SLT = 17,
    OP_SLE = 18,
    OP_SEQ = 19,
    OP_SNE = 20,
    OP_SGE = 21,
    OP_SGT = 22,
    OP_B = 23,
    OP_BT = 24,
    OP_BF = 25,
    OP_CALL = 26,
    OP_PUSHENV = 27,
    OP_POPENV = 28,
    OP_RET = 29,
    OP_EXIT = 30,
    OP_POPZ = 31,
};

// Top bytes as the compilers emit them (operation plus form bits).
constexpr uint8_t VM_TopByte[32] = {
    0xC0, 0x41, 0x82, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0xB7, 0xB8, 0xB9, 0xDA, 0xBB, 0xBC, 0x9D, 0x9E, 0x9F,
};

enum VMType : uint32_t {
    VT_DOUBLE = 0, // ".d"
    VT_FLOAT = 1,  // ".f"
    VT_INT = 2,    // ".i"
    VT_LONG = 3,   // ".l"
    VT_BOOL = 4,   // ".b"
    VT_VAR = 5,    // ".v": a whole SValue on the stack; operand a variable reference
    VT_STRING = 6, // ".s": owned text pointer; operand a string-table index
    VT_WATCH = 7,  // string from the debugger's watch table
    VT_ERROR = 15, // ".e": int32 from the word's immediate, no operand
};

constexpr uint32_t VM_FLAG_BRANCH = 0x20000000u;
constexpr uint32_t VM_FLAG_OPERAND = 0x40000000u;
constexpr uint32_t VM_FLAG_ONETYPE = 0x80000000u;

// Words with top byte 0xFF, executed by the popz handler.
constexpr uint32_t VM_WORD_BREAKPOINT = 0xFFFF0000u;
constexpr uint32_t VM_WORD_FORCED_BREAK = 0xFF0F0000u;
constexpr uint32_t VM_WORD_INDEX_CHECK = 0xFFFFFFFFu;

// popenv with this type byte (bits 16-23) leaves the block early (break).
constexpr uint32_t VM_POPENV_LEAVE = 0xF0u;

// Variable reference operand.
constexpr uint32_t VAR_SLOT_MASK = 0x1FFFFFFFu;
constexpr uint32_t VAR_INSTANCE_IMM = 0x20000000u;   // instance is the word's immediate
constexpr uint32_t VAR_INSTANCE_ADD = 0x40000000u;   // add 100000 to it
constexpr uint32_t VAR_NO_INDEX = 0x80000000u;       // no array index on the stack

// Instance operands.
constexpr int32_t INSTANCE_SELF = -1;
constexpr int32_t INSTANCE_OTHER = -2;
constexpr int32_t INSTANCE_ALL = -3;
constexpr int32_t INSTANCE_NOONE = -4;
constexpr int32_t INSTANCE_GLOBAL = -5;
constexpr int32_t INSTANCE_SELF_OR_GLOBAL = -6;
constexpr int32_t INSTANCE_LOCAL = -7;
constexpr int32_t INSTANCE_LOCAL_THEN_SELF = -8;
constexpr int32_t INSTANCE_ID_BASE = 100000;

// ---- decoding ----------------------------------------------------------------------

inline uint32_t VM_Op(uint32_t word) { return (word >> 24) & 0x1F; }
inline uint32_t VM_TopOf(uint32_t word) { return word >> 24; }
inline uint32_t VM_Type1(uint32_t word) { return (word >> 16) & 0xF; }
inline uint32_t VM_Type2(uint32_t word) { return (word >> 20) & 0xF; }

// Both type nibbles in place, as VM_Word encodes them (type2 << 20 | type1 << 16),
// so that a pair of types is tested with one compare: (word & VM_TYPES_MASK) == VM_TYPES_V_V.
// The interpreter writes the mask out rather than calling a helper: the extra
// inlining step moves the optimiser's choices in the dispatch loop.
constexpr uint32_t VM_TYPE_MASK = 0xFu; // one type nibble
constexpr uint32_t VM_TYPES_MASK = 0x00FF0000u;
constexpr uint32_t VM_Types(uint32_t type1, uint32_t type2)
{
    return ((type2 & VM_TYPE_MASK) << 20) | ((type1 & VM_TYPE_MASK) << 16);
}
// Named type1_type2:
constexpr uint32_t VM_TYPES_V_V = VM_Types(VT_VAR, VT_VAR);       // 0x00550000  pop.v.v, arithmetic v,v
constexpr uint32_t VM_TYPES_D_V = VM_Types(VT_DOUBLE, VT_VAR);    // 0x00500000  d to v; a real variable and a double
constexpr uint32_t VM_TYPES_I_V = VM_Types(VT_INT, VT_VAR);       // 0x00520000  a real variable and an int
constexpr uint32_t VM_TYPES_V_I = VM_Types(VT_VAR, VT_INT);       // 0x00250000  v to i; an int and a real variable
constexpr uint32_t VM_TYPES_I_I = VM_Types(VT_INT, VT_INT);       // 0x00220000
constexpr uint32_t VM_TYPES_D_D = VM_Types(VT_DOUBLE, VT_DOUBLE); // 0x00000000
constexpr uint32_t VM_TYPES_B_B = VM_Types(VT_BOOL, VT_BOOL);     // 0x00440000  logic of two comparison results
// The whole byte of both types (bits 16-23): dup's type, popenv's leave marker.
inline uint32_t VM_Byte2(uint32_t word) { return (word >> 16) & 0xFF; }
inline int32_t VM_Imm16(uint32_t word) { return (int16_t)(uint16_t)(word & 0xFFFF); }
inline uint32_t VM_Count16(uint32_t word) { return word & 0xFFFF; }
// Branch offset in words, sign-extended from 24 bits.
inline int32_t VM_BranchWords(uint32_t word) { return (int32_t)(word << 8) >> 8; }
inline bool VM_HasOperand(uint32_t word) { return (word & VM_FLAG_OPERAND) != 0; }

// Operand bytes the interpreter reads after a word with the operand bit:
// 8, 4, 4, 8, 4, 4, 4, 4 for types 0-7, 0 above.
inline int32_t VM_InterpOperandSize(uint32_t type)
{
    static constexpr int8_t sizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    return sizes[type & VM_TYPE_MASK];
}

// Bytes an item of this type takes on the value stack (0 for types that
// have no stack item).
inline int32_t VM_StackSize(uint32_t type)
{
    static constexpr int8_t sizes[16] = {8, 8, 8, 8, 8, 16, 8, 8, 0, 0, 0, 0, 0, 0, 0, 8};
    return sizes[type & VM_TYPE_MASK];
}

// ---- encoding (generator and assembler) ------------------------------------------------

// A plain word: top byte, first and second type, 16-bit immediate.
inline constexpr uint32_t VM_Word(uint32_t topByte, uint32_t type1, uint32_t type2, int32_t imm16)
{
    return (topByte << 24) | ((type2 & 0xF) << 20) | ((type1 & 0xF) << 16) | ((uint32_t)imm16 & 0xFFFF);
}
static_assert(VM_Types(VT_INT, VT_VAR) == VM_Word(0, VT_INT, VT_VAR, 0), "VM_Types places the types as VM_Word does");

// A branch-form word: top byte and offset in words from this word.
inline constexpr uint32_t VM_BranchWord(uint32_t topByte, int32_t offsetWords)
{
    return (topByte << 24) | ((uint32_t)offsetWords & 0x00FFFFFFu);
}

// Operand as little-endian bytes.
inline int32_t VM_ReadInt32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint32_t VM_ReadWord(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
