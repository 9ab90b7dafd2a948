/*
 * Generates interpreter byte code from a parse tree in one recursive walk: Statement and
 * Expression dispatch on the node kind to one method per construct, and each method writes 32-bit
 * instruction words into m_Code. A compile-time type stack (m_Types) mirrors the interpreter's
 * value stack, and each emitter pushes or pops types in step with the values its instructions
 * leave. Jumps use SCodeLabel objects: a branch to a label that is not yet defined is recorded as
 * a patch, and PatchLabel fills in the distance once the label's place is known. Loops,
 * with-blocks and switches keep their break and continue targets on label stacks threaded through
 * the labels' next fields. Init and CreateBuffers must run before generation; TakeBuffers or
 * TakeByteCode then hands the output over.
 */
#include "script/compiler/Code_CodeGen.h"

#include "base/MemoryManager.h"
#include "script/compiler/Code_Phase1.h"

#include <cmath>
#include <cstring>

// ---- Buffer ----

namespace {

// Reads a 32-bit word at a byte offset that has already been written; memcpy avoids needing
// aligned access.
uint32_t WordAt(const VMWriteBuffer* buffer, int32_t offset)
{
    uint32_t w;
    std::memcpy(&w, buffer->m_pBuffer + offset, 4);
    return w;
}

// Overwrites a word already written, so PatchLabel can fill in a branch distance after more code
// has followed it.
void SetWordAt(VMWriteBuffer* buffer, int32_t offset, uint32_t word)
{
    std::memcpy(buffer->m_pBuffer + offset, &word, 4);
}

// Hands over the buffer's block (null when nothing was written) and deletes
// the buffer.
uint8_t* TakeBlock(VMWriteBuffer*& buffer, int32_t* length)
{
    *length = 0;
    // With no buffer, the caller gets null with length 0.
    if (!buffer) return nullptr;
    *length = buffer->Used();
    uint8_t* bytes = buffer->m_pBuffer;
    buffer->m_pBuffer = nullptr;
    delete buffer;
    buffer = nullptr;
    // An empty buffer yields null rather than a zero-length block, and the block is freed here
    // because nobody else owns it any more.
    if (*length == 0 && bytes) {
        MemoryManager_Free(bytes);
        bytes = nullptr;
    }
    return bytes;
}

// Hands over the buffer itself, finished (null when nothing was written).
VMBuffer* TakeBuffer(VMWriteBuffer*& buffer)
{
    VMWriteBuffer* taken = buffer;
    buffer = nullptr;
    // An empty buffer is deleted rather than finished, so callers can test the result for null.
    if (taken && taken->Used() == 0) {
        delete taken;
        taken = nullptr;
    }
    if (taken) taken->Finish();
    return taken;
}

} // namespace

// ---- Generator state ----

namespace {

// Bytes a value of each type takes on the value stack, for choosing the
// result type of a binary operation.
int32_t ValueSize(int32_t type)
{
    // Only the comparison of two sizes matters: with int (4) and double (8), Binary keeps double;
    // with equal sizes, such as int and bool, it keeps the left operand's type.
    switch (type) {
    case VMTYPE_VARIABLE: return 16;
    case VMTYPE_DOUBLE:
    case VMTYPE_LONG: return 8;
    case VMTYPE_FLOAT:
    case VMTYPE_INT:
    case VMTYPE_BOOL:
    case VMTYPE_STRING: return 4;
    default: return 0;
    }
}

// Relies on the comparison tokens TOKEN_LESS through TOKEN_GREATER being contiguous in the token
// enum; TOKEN_ASSIGN counts because a plain "=" inside an expression compares.
bool IsComparison(int32_t op)
{
    return op == TOKEN_ASSIGN || op == TOKEN_EQUAL || (op >= TOKEN_LESS && op <= TOKEN_GREATER);
}

// Logical and bitwise forms share one opcode, and the operand conversions in ConvertOperand decide
// which one runs. TOKEN_DIV maps to VMOP_REM and TOKEN_MOD to VMOP_MOD.
uint32_t BinaryOpcode(int32_t op)
{
    switch (op) {
    case TOKEN_ASSIGN:
    case TOKEN_EQUAL: return VMOP_SEQ;
    case TOKEN_LESS: return VMOP_SLT;
    case TOKEN_LESSEQUAL: return VMOP_SLE;
    case TOKEN_NOTEQUAL: return VMOP_SNE;
    case TOKEN_GREATEREQUAL: return VMOP_SGE;
    case TOKEN_GREATER: return VMOP_SGT;
    case TOKEN_AND:
    case TOKEN_BITAND: return VMOP_AND;
    case TOKEN_OR:
    case TOKEN_BITOR: return VMOP_OR;
    case TOKEN_XOR:
    case TOKEN_BITXOR: return VMOP_XOR;
    case TOKEN_PLUS: return VMOP_ADD;
    case TOKEN_MINUS: return VMOP_SUB;
    case TOKEN_TIMES: return VMOP_MUL;
    case TOKEN_DIVIDE: return VMOP_DIV;
    case TOKEN_DIV: return VMOP_REM;
    case TOKEN_MOD: return VMOP_MOD;
    case TOKEN_SHIFTLEFT: return VMOP_SHL;
    case TOKEN_SHIFTRIGHT: return VMOP_SHR;
    default: return VMOP_ADD;
    }
}

// Marks a loop or with-block entry in m_Enclosing. Any other entry is a switch value's type, which
// is never -1.
constexpr int32_t ENCLOSING_LOOP = -1;   // loops and with-blocks

} // namespace

CCodeGen::CCodeGen()
    : m_Code(nullptr), m_Debug(nullptr), m_TypeMax(0), m_ContinueLabels(nullptr), m_BreakLabels(nullptr)
{
}

// Labels own their pending patch lists, so patches of labels never defined are freed here together
// with every label ever made.
CCodeGen::~CCodeGen()
{
    delete m_Code;
    delete m_Debug;
    for (SCodeLabel* label : m_AllLabels) {
        for (SLabelPatch* p = label->patches; p;) {
            SLabelPatch* next = p->next;
            delete p;
            p = next;
        }
        delete label;
    }
}

void CCodeGen::Init()
{
    m_Types.clear();
    // Reserving room avoids repeated reallocation as deep expressions push types; FreeTypeStack
    // gives this memory back.
    m_Types.reserve(1024);
    m_TypeMax = 0;
    m_ContinueLabels = nullptr;
    m_BreakLabels = nullptr;
    m_Enclosing.clear();
}

// Replaces any earlier buffers; in both take paths the debug buffer is handed over exactly as it
// was created here.
void CCodeGen::CreateBuffers(int32_t codeCapacity, int32_t debugCapacity)
{
    delete m_Code;
    delete m_Debug;
    m_Code = new VMWriteBuffer(codeCapacity);
    m_Debug = new VMWriteBuffer(debugCapacity);
}

void CCodeGen::TakeBuffers(uint8_t** code, int32_t* codeLength, uint8_t** debug, int32_t* debugLength)
{
    *code = TakeBlock(m_Code, codeLength);
    *debug = TakeBlock(m_Debug, debugLength);
}

void CCodeGen::TakeByteCode(VMBuffer** code, VMBuffer** debug)
{
    *code = TakeBuffer(m_Code);
    *debug = TakeBuffer(m_Debug);
}

void CCodeGen::FreeTypeStack()
{
    // Swapping with an empty vector releases the capacity, which clear() would keep.
    std::vector<int32_t>().swap(m_Types);
}

// m_TypeMax records the deepest point, e.g. pushes to depths 1, 2, 3 followed by pops leave
// MaxTypeDepth at 3.
void CCodeGen::PushType(int32_t type)
{
    m_Types.push_back(type);
    if ((int32_t)m_Types.size() > m_TypeMax) m_TypeMax = (int32_t)m_Types.size();
}

int32_t CCodeGen::PopType()
{
    // Popping an empty stack yields VMTYPE_ERROR instead of failing, so a construct that left no
    // type is treated as type "none".
    if (m_Types.empty()) return VMTYPE_ERROR;
    int32_t t = m_Types.back();
    m_Types.pop_back();
    return t;
}

// The type lands in the first-type field, with the second type and the low 16 bits zero.
void CCodeGen::EmitType(uint32_t op, int32_t type)
{
    m_Code->WriteWord(VM_Word(op, type, 0, 0));
}

void CCodeGen::EmitTypes(uint32_t op, int32_t t1, int32_t t2)
{
    m_Code->WriteWord(VM_Word(op, t1, t2, 0));
}

// The 32-bit operand follows the instruction word as a separate word.
void CCodeGen::EmitWithOperand(uint32_t op, int32_t type, int32_t value)
{
    m_Code->WriteWord(VM_Word(op, type, 0, 0));
    m_Code->WriteInt(value);
}

void CCodeGen::EmitWithOperand2(uint32_t op, int32_t t1, int32_t t2, uint32_t operand)
{
    m_Code->WriteWord(VM_Word(op, t1, t2, 0));
    m_Code->WriteWord(operand);
}

// Every label is kept in m_AllLabels so the destructor can free it, whether or not it was ever
// defined.
SCodeLabel* CCodeGen::NewLabel(const char* name)
{
    SCodeLabel* label = new SCodeLabel{nullptr, name, 0, nullptr, 0, 0};
    m_AllLabels.push_back(label);
    return label;
}

// at is the byte offset of the branch word itself, so the distance is counted in words from this
// branch.
void CCodeGen::EmitBranch(uint32_t op, SCodeLabel* label)
{
    int32_t at = m_Code->Used();
    int32_t distance = 0;
    // Backward branch: a label at byte 12 branched to from byte 40 gives (12 - 40) / 4 = -7,
    // stored in 24 bits as 0xFFFFF9. Forward branches write 0 for now and queue a patch.
    if (label->defined) distance = (label->offset - at) / 4;
    else label->patches = new SLabelPatch{label->patches, at};
    // The whole top byte is the opcode; the low 24 bits hold the signed word distance.
    m_Code->WriteWord((op << 24) | ((uint32_t)distance & 0xFFFFFFu));
}

// Must be called exactly where the label's code starts, since its offset is the current end of the
// code.
void CCodeGen::PatchLabel(SCodeLabel* label)
{
    label->offset = m_Code->Used();
    label->defined = 1;
    for (SLabelPatch* p = label->patches; p;) {
        // A forward branch written at byte 20 to a label defined at byte 48 gets (48 - 20) / 4 =
        // 7, replacing the placeholder 0 while the opcode byte is kept.
        int32_t distance = (label->offset - p->offset) / 4;
        uint32_t word = WordAt(m_Code, p->offset);
        SetWordAt(m_Code, p->offset, (word & 0xFF000000u) | ((uint32_t)distance & 0xFFFFFFu));
        SLabelPatch* next = p->next;
        delete p;
        p = next;
    }
    label->patches = nullptr;
}

// Converts the top of the type stack; an empty stack converts "none".
void CCodeGen::Convert(int32_t to)
{
    // The conversion word carries the old type first and the new type second, and the type stack's
    // top is replaced in place.
    int32_t from = PopType();
    EmitTypes(VMOP_CONV, from, to);
    PushType(to);
}

// Skips the conversion when the top already has the wanted type, so no redundant conv word is
// written.
void CCodeGen::ConvertUnless(int32_t to)
{
    if (m_Types.empty() || m_Types.back() != to) Convert(to);
}

// Always uses the full 32-bit operand form; Constant uses a shorter form for small values.
void CCodeGen::PushInt(int32_t v)
{
    EmitWithOperand(VMOP_PUSH, VMTYPE_INT, v);
    PushType(VMTYPE_INT);
}

// ---- Expressions ----

void CCodeGen::Expression(const SParseNode* node)
{
    // Node kinds not listed emit nothing and push no type, which later conversions see as type
    // "none".
    switch (node->kind) {
    case NODE_CONSTANT: Constant(node); break;
    case NODE_CALL: Call(node); break;
    case NODE_VARIABLE:
    case NODE_VARIABLE_CONST: Variable(node); break;
    case NODE_UNARY: Unary(node); break;
    case NODE_BINARY: Binary(node); break;
    default: break;
    }
}

void CCodeGen::Constant(const SParseNode* node)
{
    const SValue& v = node->value;
    switch (v.kind) {
    case VALUE_STRING:
        EmitWithOperand(VMOP_PUSH, VMTYPE_STRING, Code_Compile_GetHost()->StringIndex(v.str ? v.str : ""));
        PushType(VMTYPE_STRING);
        return;
    case VALUE_REAL: {
        double d = v.val;
        // Integral values that a 64-bit integer holds exactly push as integers.
        if (std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0 && (double)(int64_t)d == d) {
            int64_t i = (int64_t)d;
            // Values in -32768..32767 fit the low 16 bits of the push word itself, so no operand
            // word follows; e.g. 5.0 becomes one word with low field 5, typed int on the type
            // stack.
            if (i >= -32768 && i <= 32767) {
                m_Code->WriteWord(VM_Word(VMOP_PUSH, VMTYPE_ERROR, 0, (int32_t)i));
                PushType(VMTYPE_INT);
            } else if (i >= INT32_MIN && i <= INT32_MAX) {
                PushInt((int32_t)i);
            } else {
                EmitType(VMOP_PUSH, VMTYPE_LONG);
                m_Code->WriteInt64(i);
                PushType(VMTYPE_LONG);
            }
            return;
        }
        EmitType(VMOP_PUSH, VMTYPE_DOUBLE);
        m_Code->WriteDouble(d);
        PushType(VMTYPE_DOUBLE);
        return;
    }
    // Constants of kinds 3 and 4 carry their value in v.bits instead of v.val.
    case 3:   // int64 constant
        EmitType(VMOP_PUSH, VMTYPE_LONG);
        m_Code->WriteInt64(v.bits);
        PushType(VMTYPE_LONG);
        return;
    case 4:   // int32 constant
        PushInt((int32_t)v.bits);
        return;
    default:
        // A constant of any other kind has no push of its own; the value 0
        // keeps the value stack and the type stack in step.
        m_Code->WriteWord(VM_Word(VMOP_PUSH, VMTYPE_ERROR, 0, 0));
        PushType(VMTYPE_INT);
        return;
    }
}

// A constant instance fits the 16-bit immediate of a variable word when it
// is in -32768..32767, or in 100000..132767 with the high-instance bit.
bool CCodeGen::ImmediateInstance(int32_t instance, int32_t* low, uint32_t* bits) const
{
    // Example: instance 100005 yields low 5 with the high bit, and instance -7 yields low -7 with
    // only the immediate bit.
    if (instance >= -32768 && instance <= 32767) {
        *low = instance;
        *bits = VMVAR_INSTANCE_IMMEDIATE;
        return true;
    }
    if (instance >= 100000 && instance <= 132767) {
        *low = instance - 100000;
        *bits = VMVAR_INSTANCE_IMMEDIATE | VMVAR_INSTANCE_HIGH;
        return true;
    }
    return false;
}

// The instance, then the index (row x 32000 + column), as int32 values.
void CCodeGen::InstanceAndIndex(const SParseNode* node)
{
    // A constant instance here is one ImmediateInstance could not hold, and such a variable has no
    // index expressions.
    if (node->kind == NODE_VARIABLE_CONST) {
        PushInt(node->instance);
        return;
    }
    Expression(&node->children[0]);
    ConvertUnless(VMTYPE_INT);
    // With two children the second is the index; with three, the second and third are combined
    // into one index below.
    if (node->childCount >= 2) {
        Expression(&node->children[1]);
        ConvertUnless(VMTYPE_INT);
    }
    if (node->childCount >= 3) {
        PushInt(32000);
        // Multiplying two ints replaces them with one int on the value stack, so one type is
        // popped. Row 2 and column 5 give 2 x 32000 + 5 = 64005.
        EmitTypes(VMOP_MUL, VMTYPE_INT, VMTYPE_INT);
        PopType();
        Expression(&node->children[2]);
        ConvertUnless(VMTYPE_INT);
        EmitTypes(VMOP_ADD, VMTYPE_INT, VMTYPE_INT);
        PopType();
    }
}

void CCodeGen::Variable(const SParseNode* node)
{
    int32_t low;
    uint32_t bits;
    // In the immediate form the instance is inside the push word, so nothing is taken from the
    // value stack.
    if (node->kind == NODE_VARIABLE_CONST && ImmediateInstance(node->instance, &low, &bits)) {
        m_Code->WriteWord(VM_Word(VMOP_PUSH, VMTYPE_VARIABLE, 0, low));
        m_Code->WriteWord((uint32_t)node->id | bits | VMVAR_NO_INDEX);
        PushType(VMTYPE_VARIABLE);
        return;
    }
    // The instance (and index) from the value stack; a constant instance
    // that the immediate cannot hold is pushed as a value.
    InstanceAndIndex(node);
    // Only a NODE_VARIABLE with at least two children pushed an index; the reference word's
    // NO_INDEX bit tells the interpreter whether one is on the stack.
    bool indexed = node->kind == NODE_VARIABLE && node->childCount >= 2;
    m_Code->WriteWord(VM_Word(VMOP_PUSH, VMTYPE_VARIABLE, 0, 0));
    m_Code->WriteWord((uint32_t)node->id | (indexed ? 0u : VMVAR_NO_INDEX));
    // The push consumes the instance and index values, so their types leave the type stack before
    // the variable's type is pushed.
    if (indexed) PopType();
    PopType();
    PushType(VMTYPE_VARIABLE);
}

void CCodeGen::Call(const SParseNode* node)
{
    // Arguments are pushed last to first, so the first argument ends up on top; each is widened to
    // a variable.
    for (int32_t i = node->childCount - 1; i >= 0; i--) {
        Expression(&node->children[i]);
        ConvertUnless(VMTYPE_VARIABLE);
    }
    // The call consumes all argument values, so one type is popped per argument.
    for (int32_t i = 0; i < node->childCount; i++) PopType();
    // The low 16 bits of the call word hold the argument count, and the next word holds the
    // function id.
    m_Code->WriteWord(VM_Word(VMOP_CALL, VMTYPE_INT, 0, node->childCount));
    m_Code->WriteInt(node->id);
    PushType(VMTYPE_VARIABLE);
}

void CCodeGen::Unary(const SParseNode* node)
{
    Expression(&node->children[0]);
    // Conversions below replace the top type in place; the operator leaves a value of the same
    // type, so the type stack needs no further change.
    int32_t t = m_Types.empty() ? VMTYPE_ERROR : m_Types.back();
    switch (node->id) {
    case TOKEN_NOT:
        // Logical not works on a bool, so numeric and variable operands are converted first; bool
        // and string operands keep their type.
        if (t == VMTYPE_DOUBLE || t == VMTYPE_FLOAT || t == VMTYPE_INT || t == VMTYPE_LONG || t == VMTYPE_VARIABLE) {
            Convert(VMTYPE_BOOL);
            t = VMTYPE_BOOL;
        }
        EmitType(VMOP_NOT, t);
        break;
    case TOKEN_BITNEGATE:
        // Bitwise negation also emits VMOP_NOT, but on an integer, so floating and variable
        // operands become int first.
        if (t == VMTYPE_DOUBLE || t == VMTYPE_FLOAT || t == VMTYPE_VARIABLE) {
            Convert(VMTYPE_INT);
            t = VMTYPE_INT;
        }
        EmitType(VMOP_NOT, t);
        break;
    // Negation keeps the operand's type, with no conversion.
    case TOKEN_MINUS:
        EmitType(VMOP_NEG, t);
        break;
    default:
        break;
    }
}

void CCodeGen::ConvertOperand(int32_t op)
{
    // Called right after each operand is generated, because conversions act only on the top of the
    // type stack.
    int32_t t = m_Types.empty() ? VMTYPE_ERROR : m_Types.back();
    // Logical operators need bools; arithmetic operators (the tokens from TOKEN_PLUS to TOKEN_MOD)
    // turn bools into ints; bitwise and shift operators need ints.
    if (op == TOKEN_AND || op == TOKEN_OR || op == TOKEN_XOR) {
        if (t != VMTYPE_BOOL) Convert(VMTYPE_BOOL);
    } else if (op >= TOKEN_PLUS && op <= TOKEN_MOD) {
        if (t == VMTYPE_BOOL) Convert(VMTYPE_INT);
    } else if (op == TOKEN_BITOR || op == TOKEN_BITAND || op == TOKEN_BITXOR || op == TOKEN_SHIFTLEFT ||
               op == TOKEN_SHIFTRIGHT) {
        if (t != VMTYPE_INT) Convert(VMTYPE_INT);
    }
}

void CCodeGen::Binary(const SParseNode* node)
{
    int32_t op = node->id;
    Expression(&node->children[0]);
    ConvertOperand(op);
    Expression(&node->children[1]);
    ConvertOperand(op);
    // The right operand is on top, so it is popped first and goes in the instruction's first type
    // field.
    int32_t r = PopType();
    int32_t l = PopType();
    EmitTypes(BinaryOpcode(op), r, l);
    if (IsComparison(op)) PushType(VMTYPE_BOOL);
    // A number times a text is a text (a variable when either is one).
    else if (op == TOKEN_TIMES && r == VMTYPE_STRING && l != VMTYPE_VARIABLE) PushType(VMTYPE_STRING);
    else PushType(ValueSize(r) > ValueSize(l) ? r : l);
}

// Leaves the expression's value on the value stack as a variable but clears its type, so the type
// stack ends empty.
void CCodeGen::ExpressionCode(const SParseNode* root)
{
    Expression(root);
    ConvertUnless(VMTYPE_VARIABLE);
    PopType();
}

// ---- Statements ----

void CCodeGen::Program(const SParseNode* root)
{
    Statement(root);
}

// Each statement leaves the type stack as it found it.
void CCodeGen::Statement(const SParseNode* node)
{
    switch (node->kind) {
    case NODE_CALL:
        Call(node);
        // A call used as a statement discards its result with popz of the result's type.
        EmitType(VMOP_POPZ, PopType());
        break;
    case NODE_ASSIGN: Assignment(node); break;
    case NODE_IF: If(node); break;
    case NODE_WHILE: While(node); break;
    case NODE_DO: Do(node); break;
    case NODE_FOR: For(node); break;
    case NODE_REPEAT: Repeat(node); break;
    case NODE_WITH: With(node); break;
    case NODE_SWITCH: Switch(node); break;
    case NODE_RETURN: Return(node); break;
    case NODE_EXIT: Exit(node); break;
    case NODE_BREAK: Break(node); break;
    case NODE_CONTINUE: Continue(node); break;
    case NODE_GLOBALVAR: GlobalVar(node); break;
    case NODE_BLOCK:
        for (int32_t i = 0; i < node->childCount; i++) Statement(&node->children[i]);
        break;
    default:   // var, labels outside a switch, empty statements and programs
        break;
    }
}

void CCodeGen::Store(const SParseNode* target, int32_t type)
{
    int32_t low;
    uint32_t bits;
    // The value to store is already on the value stack; the pop word's second type field tells its
    // type.
    if (target->kind == NODE_VARIABLE_CONST && ImmediateInstance(target->instance, &low, &bits)) {
        m_Code->WriteWord(VM_Word(VMOP_POP, VMTYPE_VARIABLE, type, low));
        m_Code->WriteWord((uint32_t)target->id | bits | VMVAR_NO_INDEX);
        return;
    }
    // The instance and index are pushed above the value, so the pop takes them first and then the
    // value.
    InstanceAndIndex(target);
    bool indexed = target->kind == NODE_VARIABLE && target->childCount >= 2;
    // Store pops the value's type only in Assignment's plain case, before calling here; this
    // method pops just the instance and index types.
    m_Code->WriteWord(VM_Word(VMOP_POP, VMTYPE_VARIABLE, type, 0));
    m_Code->WriteWord((uint32_t)target->id | (indexed ? 0u : VMVAR_NO_INDEX));
    if (indexed) PopType();
    PopType();
}

void CCodeGen::Assignment(const SParseNode* node)
{
    const SParseNode* target = &node->children[0];
    const SParseNode* value = &node->children[1];
    int32_t op = node->id;
    if (op == TOKEN_ASSIGN) {
        Expression(value);
        Store(target, PopType());
        return;
    }
    // A compound assignment reads the target's current value first, so it sits below the
    // right-hand value.
    Variable(target);
    Expression(value);
    int32_t t = m_Types.empty() ? VMTYPE_ERROR : m_Types.back();
    uint32_t opcode;
    switch (op) {
    case TOKEN_ASSIGNPLUS: opcode = VMOP_ADD; break;
    case TOKEN_ASSIGNMINUS: opcode = VMOP_SUB; break;
    case TOKEN_ASSIGNTIMES: opcode = VMOP_MUL; break;
    case TOKEN_ASSIGNDIVIDE: opcode = VMOP_DIV; break;
    case TOKEN_ASSIGNOR: opcode = VMOP_OR; break;
    case TOKEN_ASSIGNAND: opcode = VMOP_AND; break;
    default: opcode = VMOP_XOR; break;
    }
    // Bitwise compound assignments accept int or long as they are and turn any other type into
    // int; the others only turn bool into int.
    if (op == TOKEN_ASSIGNOR || op == TOKEN_ASSIGNAND || op == TOKEN_ASSIGNXOR) {
        if (t != VMTYPE_INT && t != VMTYPE_LONG) Convert(VMTYPE_INT);
    } else if (t == VMTYPE_BOOL) {
        Convert(VMTYPE_INT);
    }
    t = PopType();
    // Pops the type of the current value that Variable pushed; the operation replaces the two
    // values with one, which is stored as a variable.
    PopType();   // the target's value
    EmitTypes(opcode, t, VMTYPE_VARIABLE);
    Store(target, VMTYPE_VARIABLE);
}

namespace {

// Condition to bool; a condition that left no type converts "none".
inline bool NeedsBool(const std::vector<int32_t>& types)
{
    return types.empty() || types.back() != VMTYPE_BOOL;
}

} // namespace

// A loop's break and continue targets, innermost first.
void CCodeGen::EnterLoop(SCodeLabel* breakLabel, SCodeLabel* continueLabel)
{
    // Each label's next field links it into the one stack it belongs to, so the break and continue
    // labels must be different objects.
    breakLabel->next = m_BreakLabels;
    m_BreakLabels = breakLabel;
    continueLabel->next = m_ContinueLabels;
    m_ContinueLabels = continueLabel;
    m_Enclosing.push_back(ENCLOSING_LOOP);
}

void CCodeGen::LeaveLoop(SCodeLabel* breakLabel, SCodeLabel* continueLabel)
{
    // Must be called with the same labels as the matching EnterLoop, so that the enclosing loop's
    // targets become current again.
    m_Enclosing.pop_back();
    m_BreakLabels = breakLabel->next;
    m_ContinueLabels = continueLabel->next;
}

// The value a conditional branch tests: the expression, made a bool when it
// is not one already, taken off the type stack.
void CCodeGen::Condition(const SParseNode* node)
{
    Expression(node);
    if (NeedsBool(m_Types)) Convert(VMTYPE_BOOL);
    PopType();
}

void CCodeGen::If(const SParseNode* node)
{
    // A false condition skips the then-part by branching to elseLabel, which ends up after the
    // whole statement when there is no else-part.
    SCodeLabel* elseLabel = NewLabel("Else");
    Condition(&node->children[0]);
    EmitBranch(VMOP_BF, elseLabel);
    Statement(&node->children[1]);
    // With an else-part, the then-part ends with a jump over it to endLabel.
    if (node->childCount > 2) {
        SCodeLabel* endLabel = NewLabel("End");
        EmitBranch(VMOP_B, endLabel);
        PatchLabel(elseLabel);
        Statement(&node->children[2]);
        PatchLabel(endLabel);
    } else {
        PatchLabel(elseLabel);
    }
}

void CCodeGen::While(const SParseNode* node)
{
    SCodeLabel* endLabel = NewLabel("End");
    SCodeLabel* repeatLabel = NewLabel("Repeat");
    EnterLoop(endLabel, repeatLabel);

    // Continue branches here, so the condition is tested again.
    PatchLabel(repeatLabel);
    Condition(&node->children[0]);
    EmitBranch(VMOP_BF, endLabel);
    Statement(&node->children[1]);
    EmitBranch(VMOP_B, repeatLabel);
    PatchLabel(endLabel);

    LeaveLoop(endLabel, repeatLabel);
}

void CCodeGen::Do(const SParseNode* node)
{
    SCodeLabel* endLabel = NewLabel("End");
    SCodeLabel* repeatLabel = NewLabel("Repeat");
    SCodeLabel* startLabel = NewLabel("Start");
    EnterLoop(endLabel, repeatLabel);

    // The body comes before the test; continue goes to repeatLabel, which runs the condition.
    PatchLabel(startLabel);
    Statement(&node->children[0]);
    PatchLabel(repeatLabel);
    Condition(&node->children[1]);
    // Branches back while the condition is false, so the body repeats until the condition holds.
    EmitBranch(VMOP_BF, startLabel);
    PatchLabel(endLabel);

    LeaveLoop(endLabel, repeatLabel);
}

void CCodeGen::For(const SParseNode* node)
{
    // Children are used as: 0 initialiser, run once before the loop; 1 condition; 2 step; 3 body.
    Statement(&node->children[0]);
    SCodeLabel* endLabel = NewLabel("End");
    SCodeLabel* repeatLabel = NewLabel("Repeat");
    SCodeLabel* startLabel = NewLabel("Start");
    EnterLoop(endLabel, repeatLabel);

    PatchLabel(startLabel);
    Condition(&node->children[1]);
    EmitBranch(VMOP_BF, endLabel);
    Statement(&node->children[3]);
    // Continue lands before the step statement, so the step still runs before the next test.
    PatchLabel(repeatLabel);
    Statement(&node->children[2]);
    EmitBranch(VMOP_B, startLabel);
    PatchLabel(endLabel);

    LeaveLoop(endLabel, repeatLabel);
}

void CCodeGen::Repeat(const SParseNode* node)
{
    // The counter stays on the value stack: the body runs while the
    // counter, decremented after each pass, stays non-zero.
    Expression(&node->children[0]);
    ConvertUnless(VMTYPE_INT);
    SCodeLabel* endLabel = NewLabel("End");
    SCodeLabel* repeatLabel = NewLabel("Repeat");
    SCodeLabel* bodyLabel = NewLabel("Start");
    // Trace with a counter of 3: the copy is compared with 0 and 3 <= 0 is false, so the body
    // runs; a counter of 0 or less skips straight to the end.
    m_Code->WriteWord(0x82020000u);   // dup.i
    PushType(VMTYPE_INT);
    PushInt(0);
    m_Code->WriteWord(0x12220000u);   // sle.i.i
    PopType();
    PopType();
    PushType(VMTYPE_BOOL);
    // Branching to endLabel still leaves the counter on the value stack, where the final popz
    // removes it.
    EmitBranch(VMOP_BT, endLabel);
    PopType();

    EnterLoop(endLabel, repeatLabel);

    PatchLabel(bodyLabel);
    Statement(&node->children[1]);
    PatchLabel(repeatLabel);
    // Continue lands here, so a skipped pass still decrements; the counter goes 3, 2, 1, 0, and at
    // 0 the bool is false and the loop falls through.
    PushInt(1);
    m_Code->WriteWord(0x09220000u);   // sub.i.i
    PopType();
    m_Code->WriteWord(0x82020000u);   // dup.i
    PushType(VMTYPE_INT);
    m_Code->WriteWord(0x03420000u);   // conv.i.b
    PopType();
    PushType(VMTYPE_BOOL);
    // The body runs again while the decremented counter, converted to bool, is non-zero.
    EmitBranch(VMOP_BT, bodyLabel);
    PopType();
    // Break and the normal exit both arrive here, with the counter still on the value stack to
    // discard.
    PatchLabel(endLabel);
    m_Code->WriteWord(0x9F020000u);   // popz.i
    PopType();

    LeaveLoop(endLabel, repeatLabel);
}

void CCodeGen::With(const SParseNode* node)
{
    // The instance expression is made an int; its type is popped because the pushenv word follows
    // at once.
    Expression(&node->children[0]);
    ConvertUnless(VMTYPE_INT);
    PopType();
    SCodeLabel* endLabel = NewLabel("End");
    SCodeLabel* popEnvLabel = NewLabel("PopEnv");
    SCodeLabel* startLabel = NewLabel("Start");
    EnterLoop(endLabel, popEnvLabel);

    // The pushenv word carries the word distance forward to popEnvLabel, and the popenv word below
    // carries the distance back to startLabel.
    EmitBranch(VMOP_PUSHENV, popEnvLabel);
    PatchLabel(startLabel);
    Statement(&node->children[1]);
    PatchLabel(popEnvLabel);
    // Continue goes to popEnvLabel, so it reaches this popenv word the same way the end of the
    // body does.
    EmitBranch(VMOP_POPENV, startLabel);
    // useCount is raised only by Break, so this extra path is generated only when the body holds a
    // break aimed at this block.
    if (endLabel->useCount > 0) {
        // A break leaves the with-block through a popenv that ends it.
        SCodeLabel* cleanUp = NewLabel("CleanUpEnd");
        EmitBranch(VMOP_B, cleanUp);
        PatchLabel(endLabel);
        m_Code->WriteWord(0xBCF00000u);
        PatchLabel(cleanUp);
    } else {
        PatchLabel(endLabel);
    }

    LeaveLoop(endLabel, popEnvLabel);
}

void CCodeGen::Switch(const SParseNode* node)
{
    // The switch value stays on the value stack through all tests and bodies until the popz at the
    // end.
    Expression(&node->children[0]);
    int32_t s = PopType();
    SCodeLabel* endLabel = NewLabel("End");
    endLabel->next = m_BreakLabels;
    m_BreakLabels = endLabel;
    // Recording the value's type lets Continue emit a popz for it when continuing an enclosing
    // loop from inside the switch.
    m_Enclosing.push_back(s);

    // First pass: the tests, in source order, one label per case or default.
    std::vector<SCodeLabel*> labels;
    // Children from index 1 on are case labels, defaults and statements in source order; child 0
    // is the switched value.
    for (int32_t i = 1; i < node->childCount; i++) {
        const SParseNode* child = &node->children[i];
        if (child->kind == NODE_CASE || child->kind == NODE_CASE_CONST) {
            // Each test compares a copy of the switch value, so the original stays for the next
            // test.
            EmitTypes(VMOP_DUP, s, 0);
            PushType(s);
            Expression(&child->children[0]);
            int32_t c = PopType();
            PopType();
            EmitTypes(VMOP_SEQ, c, s);
            SCodeLabel* label = NewLabel("Switch Clause");
            // The comparison's bool result is not tracked on the type stack; the conditional
            // branch consumes it.
            EmitBranch(VMOP_BT, label);
            labels.push_back(label);
        } else if (child->kind == NODE_DEFAULT) {
            SCodeLabel* label = NewLabel("Switch Default");
            EmitBranch(VMOP_B, label);
            labels.push_back(label);
        }
    }
    // When no case matches and there is no default, control goes straight to the end, where the
    // value is dropped.
    EmitBranch(VMOP_B, endLabel);

    // Second pass: each statement, with the labels made since the previous
    // statement defined in front of it.
    size_t next = 0;
    // Example children: value, case A, s1, case B, default, s2. Labels are [A, B, D]; A is defined
    // before s1, and B and D before s2.
    for (int32_t i = 1; i < node->childCount; i++) {
        const SParseNode* child = &node->children[i];
        if (child->kind == NODE_CASE || child->kind == NODE_CASE_CONST || child->kind == NODE_DEFAULT) continue;
        size_t made = 0;
        // Counts the labels made by case and default children before this statement; those not yet
        // defined are placed here.
        for (int32_t j = 1; j < i; j++) {
            int32_t k = node->children[j].kind;
            if (k == NODE_CASE || k == NODE_CASE_CONST || k == NODE_DEFAULT) made++;
        }
        for (; next < made; next++) PatchLabel(labels[next]);
        Statement(child);
    }
    // Labels after the last statement are defined at the end, so a trailing case leads straight to
    // the popz.
    PatchLabel(endLabel);
    for (; next < labels.size(); next++) PatchLabel(labels[next]);
    // Break branches to endLabel, which is placed before this popz, so the switch value is dropped
    // on every way out.
    EmitType(VMOP_POPZ, s);

    m_Enclosing.pop_back();
    m_BreakLabels = endLabel->next;
}

void CCodeGen::Return(const SParseNode* node)
{
    // The returned value is always widened to a variable before the return word.
    Expression(&node->children[0]);
    ConvertUnless(VMTYPE_VARIABLE);
    PopType();
    m_Code->WriteWord(0x9D050000u);
}

void CCodeGen::Exit(const SParseNode*)
{
    m_Code->WriteWord(0x9E020000u);
}

void CCodeGen::Break(const SParseNode*)
{
    // A break outside any loop, with-block or switch emits nothing.
    if (!m_BreakLabels) return;
    m_BreakLabels->useCount++;
    EmitBranch(VMOP_B, m_BreakLabels);
}

void CCodeGen::Continue(const SParseNode*)
{
    if (!m_ContinueLabels) return;
    // Walks outward from the innermost entry, dropping each switch value until the nearest loop or
    // with-block is reached.
    for (size_t i = m_Enclosing.size(); i-- > 0;) {
        if (m_Enclosing[i] == ENCLOSING_LOOP) break;
        EmitType(VMOP_POPZ, m_Enclosing[i]);
    }
    // The current continue label belongs to the nearest loop or with-block, since Switch never
    // pushes a continue label.
    EmitBranch(VMOP_B, m_ContinueLabels);
}

void CCodeGen::GlobalVar(const SParseNode* node)
{
    // Writes no code; each child's id is declared as a global through the compile host.
    for (int32_t i = 0; i < node->childCount; i++) Code_Compile_GetHost()->DeclareGlobal(node->children[i].id);
}
