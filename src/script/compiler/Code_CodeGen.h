// The byte-code generator: walks the folded syntax tree once and writes byte
// code in the interpreter's instruction format. A compile-time type stack
// follows every value left on the interpreter's value stack, so that every
// instruction carries the operand types the interpreter dispatches on and
// conversions are placed where an operator needs them. Jumps go through
// labels patched once their place is known.
#pragma once

#include "script/VMBuffer.h"
#include "script/compiler/Code_Phase3.h"

#include <cstdint>
#include <vector>

// Value types of instruction words.
enum : int32_t {
    VMTYPE_DOUBLE = 0,
    VMTYPE_FLOAT = 1,
    VMTYPE_INT = 2,
    VMTYPE_LONG = 3,
    VMTYPE_BOOL = 4,
    VMTYPE_VARIABLE = 5,
    VMTYPE_STRING = 6,
    VMTYPE_ERROR = 15,      // none; also the ".e" immediate form of push
};

// Top bytes of the instructions the generator writes.
enum : uint32_t {
    VMOP_PUSH = 0xC0, VMOP_POP = 0x41, VMOP_DUP = 0x82, VMOP_CONV = 0x03,
    VMOP_MUL = 0x04, VMOP_DIV = 0x05, VMOP_REM = 0x06, VMOP_MOD = 0x07,
    VMOP_ADD = 0x08, VMOP_SUB = 0x09, VMOP_AND = 0x0A, VMOP_OR = 0x0B,
    VMOP_XOR = 0x0C, VMOP_NEG = 0x0D, VMOP_NOT = 0x0E, VMOP_SHL = 0x0F,
    VMOP_SHR = 0x10, VMOP_SLT = 0x11, VMOP_SLE = 0x12, VMOP_SEQ = 0x13,
    VMOP_SNE = 0x14, VMOP_SGE = 0x15, VMOP_SGT = 0x16, VMOP_B = 0xB7,
    VMOP_BT = 0xB8, VMOP_BF = 0xB9, VMOP_CALL = 0xDA, VMOP_PUSHENV = 0xBB,
    VMOP_POPENV = 0xBC, VMOP_RET = 0x9D, VMOP_EXIT = 0x9E, VMOP_POPZ = 0x9F,
};

// Bits of a variable reference operand.
constexpr uint32_t VMVAR_INSTANCE_IMMEDIATE = 0x20000000u;
constexpr uint32_t VMVAR_INSTANCE_HIGH = 0x40000000u;
constexpr uint32_t VMVAR_NO_INDEX = 0x80000000u;

// An instruction word: opcode, first type (the topmost value's), second type
// and the 16 low bits.
constexpr uint32_t VM_Word(uint32_t op, int32_t t1, int32_t t2, int32_t low)
{
    return (op << 24) | ((uint32_t)(t2 & 0xF) << 20) | ((uint32_t)(t1 & 0xF) << 16) | ((uint32_t)low & 0xFFFFu);
}

struct SLabelPatch {
    SLabelPatch* next;
    int32_t offset;         // byte offset of a branch word waiting for the label
};

struct SCodeLabel {
    SCodeLabel* next;       // the label below it on its stack
    const char* name;       // its role, for reading the code only
    int32_t offset;
    SLabelPatch* patches;
    uint8_t defined;
    int32_t useCount;       // break statements that branch to it
};

class CCodeGen {
public:
    CCodeGen();
    ~CCodeGen();

    void Init();
    void CreateBuffers(int32_t codeCapacity, int32_t debugCapacity);
    void Program(const SParseNode* root);
    void ExpressionCode(const SParseNode* root);
    // Hands over the byte code and the (empty) debug table: memory-manager
    // blocks with their lengths; null when empty.
    void TakeBuffers(uint8_t** code, int32_t* codeLength, uint8_t** debug, int32_t* debugLength);
    // Hands over the finished byte code and debug table as buffers (null
    // when empty), as a code object takes them.
    void TakeByteCode(VMBuffer** code, VMBuffer** debug);
    void FreeTypeStack();

    // Deepest level the type stack reached.
    int32_t MaxTypeDepth() const { return m_TypeMax; }
    // Types on the type stack now (0 after every whole statement).
    int32_t TypeDepth() const { return (int32_t)m_Types.size(); }

    void PushType(int32_t type);
    int32_t PopType();
    void EmitType(uint32_t op, int32_t type);
    void EmitTypes(uint32_t op, int32_t t1, int32_t t2);
    void EmitWithOperand(uint32_t op, int32_t type, int32_t value);
    void EmitWithOperand2(uint32_t op, int32_t t1, int32_t t2, uint32_t operand);
    void EmitBranch(uint32_t op, SCodeLabel* label);
    void PatchLabel(SCodeLabel* label);

    void Expression(const SParseNode* node);
    void Constant(const SParseNode* node);
    void Call(const SParseNode* node);
    void Variable(const SParseNode* node);
    void Unary(const SParseNode* node);
    void Binary(const SParseNode* node);

    void Statement(const SParseNode* node);
    void If(const SParseNode* node);
    void While(const SParseNode* node);
    void Do(const SParseNode* node);
    void For(const SParseNode* node);
    void Repeat(const SParseNode* node);
    void With(const SParseNode* node);
    void Switch(const SParseNode* node);
    void Assignment(const SParseNode* node);
    void Return(const SParseNode* node);
    void Exit(const SParseNode* node);
    void Break(const SParseNode* node);
    void Continue(const SParseNode* node);
    void GlobalVar(const SParseNode* node);
    void Store(const SParseNode* target, int32_t type);
    void ConvertOperand(int32_t op);

private:
    SCodeLabel* NewLabel(const char* name);
    void EnterLoop(SCodeLabel* breakLabel, SCodeLabel* continueLabel);
    void LeaveLoop(SCodeLabel* breakLabel, SCodeLabel* continueLabel);
    void Condition(const SParseNode* node);
    void Convert(int32_t to);
    void ConvertUnless(int32_t to);
    void PushInt(int32_t v);
    void InstanceAndIndex(const SParseNode* node);
    bool ImmediateInstance(int32_t instance, int32_t* low, uint32_t* bits) const;

    VMWriteBuffer* m_Code;
    VMWriteBuffer* m_Debug;
    std::vector<int32_t> m_Types;   // grows with the expression's depth
    int32_t m_TypeMax;
    SCodeLabel* m_ContinueLabels;
    SCodeLabel* m_BreakLabels;
    std::vector<SCodeLabel*> m_AllLabels;
    // Enclosing loops, with-blocks (type -1) and switches (their value type),
    // innermost last: continue drops the switch values it leaves.
    std::vector<int32_t> m_Enclosing;
};
