// The byte-code interpreter: context, value stack, dispatch loop, calls,
// script frames and with-blocks. The operations themselves are in
// VM_Operations.inl, compiled into this file so that the dispatch switch can
// inline them.
#include "script/VM.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "platform/MessageBox.h"
#include "runner/VM_RunnerSeams.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Code_Variable.h"
#include "script/Script_Class.h"
#include "script/Script_Main.h"
#include "script/VMBuffer.h"
#include "script/VM_Error.h"
#include "script/VM_Verify.h"
#include "script/VariableList.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

SVMContext* g_VMContext = nullptr;
SValue g_Arguments[VM_ARGUMENT_SLOTS];
int32_t g_ArgumentCount = 0;
uint32_t g_BranchCounter = 0;

void Code_FreeArguments()
{
    for (SValue& a : g_Arguments) SValue_Free(&a);
    g_ArgumentCount = 0;
}

// Extension functions are called through this hook once extension packages
// exist; without one a call gives real 0.
bool (*g_ExtensionCallHook)(int32_t index, int32_t argc, SValue* args, SValue* result) = nullptr;

namespace {

// ---- local-variable pool ----------------------------------------------------------------

CVariableList** s_LocalsPool = nullptr;
int32_t s_LocalsCapacity = 0;
int32_t s_LocalsDepth = 0;

// ---- with list ---------------------------------------------------------------------------

CInstance** s_WithList = nullptr;
int32_t s_WithCount = 0;
int32_t s_WithCapacity = 0;

// One spare value-stack block, so that runs that follow each other (events)
// do not allocate.
uint8_t* s_SpareStack = nullptr;

constexpr int32_t RESULT_BOUND = 16;

} // namespace

CVariableList* VM_AcquireLocals()
{
    if (s_LocalsDepth == s_LocalsCapacity) {
        s_LocalsCapacity = s_LocalsCapacity ? s_LocalsCapacity * 2 : 16;
        s_LocalsPool = (CVariableList**)MemoryManager_Realloc(s_LocalsPool, sizeof(CVariableList*) * (size_t)s_LocalsCapacity);
    }
    CVariableList*& entry = s_LocalsPool[s_LocalsDepth];
    if (!entry) entry = new CVariableList();
    else if (entry->Count() > 0) entry->Clear();
    s_LocalsDepth++;
    return entry;
}

void VM_ReleaseLocals()
{
    if (s_LocalsDepth <= 0) return;
    s_LocalsDepth--;
    CVariableList* list = s_LocalsPool[s_LocalsDepth];
    if (list && list->Count() > 0) list->Clear();
}

int32_t VM_LocalsDepth() { return s_LocalsDepth; }

bool VM_WithListHas(CInstance* instance)
{
    for (int32_t i = 0; i < s_WithCount; i++)
        if (s_WithList[i] == instance) return true;
    if (s_WithCount == s_WithCapacity) {
        s_WithCapacity = s_WithCapacity ? s_WithCapacity * 2 : 32;
        s_WithList = (CInstance**)MemoryManager_Realloc(s_WithList, sizeof(CInstance*) * (size_t)s_WithCapacity);
    }
    s_WithList[s_WithCount++] = instance;
    return false;
}

void VM_InitWithList()
{
    if (s_WithList) return;
    s_WithCapacity = 32;
    s_WithCount = 0;
    s_WithList = (CInstance**)MemoryManager_Alloc(sizeof(CInstance*) * (size_t)s_WithCapacity);
}

void VM_FreeWithList()
{
    if (s_WithList) MemoryManager_Free(s_WithList);
    s_WithList = nullptr;
    s_WithCount = s_WithCapacity = 0;
}

void VM_Init()
{
    g_BranchCounter = 0;
    VM_InitWithList();
}

SValue* VM_CallBuiltInNative(CInstance* self, CInstance* other, SValue* result, int32_t argc, int32_t index, SValue** args)
{
    SValue_Free(result);
    if (index < 0 || index >= g_BuiltinFunctions.count) return result;
    SBuiltinFunction* rec = &g_BuiltinFunctions.records[index];
    g_CurrentBuiltin = rec;
    SValue local[VM_ARGUMENT_SLOTS];
    SValue* array = argc <= VM_ARGUMENT_SLOTS ? local : (SValue*)MemoryManager_AllocNoClear(sizeof(SValue) * (size_t)argc);
    for (int32_t i = 0; i < argc; i++) std::memcpy(&array[i], args[i], sizeof(SValue));
    if (rec->handler) rec->handler(result, self, other, argc, array);
    if (array != local) MemoryManager_Free(array);
    return result;
}

void VM_StopRun(SVMContext* context)
{
    if (!context) return;
    context->stopped = true;
}

// ======================================================================================
// Stack helpers. Every item is 8-byte aligned; variable values are whole SValues.

namespace {

inline double RdD(const uint8_t* p) { double v; std::memcpy(&v, p, 8); return v; }
inline float RdF(const uint8_t* p) { float v; std::memcpy(&v, p, 4); return v; }
inline int32_t RdI(const uint8_t* p) { int32_t v; std::memcpy(&v, p, 4); return v; }
inline int64_t RdL(const uint8_t* p) { int64_t v; std::memcpy(&v, p, 8); return v; }
inline char* RdS(const uint8_t* p) { char* v; std::memcpy(&v, p, sizeof(v)); return v; }
inline void WrD(uint8_t* p, double v) { std::memcpy(p, &v, 8); }
inline void WrF(uint8_t* p, float v) { std::memset(p, 0, 8); std::memcpy(p, &v, 4); }
inline void WrI(uint8_t* p, int32_t v) { int64_t w = v; std::memcpy(p, &w, 8); }
inline void WrL(uint8_t* p, int64_t v) { std::memcpy(p, &v, 8); }
inline void WrS(uint8_t* p, char* v) { std::memcpy(p, &v, sizeof(v)); }
inline SValue* AsV(uint8_t* p) { return reinterpret_cast<SValue*>(p); }

inline uint8_t* StackEnd(const SVMContext* ctx) { return ctx->stackBase + ctx->stackSize; }

uint8_t* NewStackBlock(int32_t size)
{
    if (size == VM_STACK_BLOCK && s_SpareStack) {
        uint8_t* block = s_SpareStack;
        s_SpareStack = nullptr;
        return block;
    }
    return (uint8_t*)MemoryManager_AllocNoClear(size);
}

void FreeStackBlock(uint8_t* block, int32_t size)
{
    if (size == VM_STACK_BLOCK && !s_SpareStack) {
        s_SpareStack = block;
        return;
    }
    MemoryManager_Free(block);
}

// Grows the stack until `need` bytes plus the margin are free below the top.
// Returns the moved top; on overflow the run is stopped.
uint8_t* GrowStack(SVMContext* ctx, uint8_t* top, int32_t need)
{
    int32_t newSize = ctx->stackSize;
    int32_t used = (int32_t)(StackEnd(ctx) - top);
    // Doubling (at least one 16 KB step) keeps deep recursion linear: a
    // fixed step would copy the whole stack again every few frames.
    while (newSize - used < need + VM_STACK_MARGIN) newSize += newSize > VM_STACK_BLOCK ? newSize : VM_STACK_BLOCK;
    if (newSize > VM_STACK_LIMIT) {
        Platform_FatalMessageBox(ctx->codeName ? ctx->codeName : "", "Stack overflow...");
        ctx->stopped = true;
        return top;
    }
    uint8_t* block = (uint8_t*)MemoryManager_AllocNoClear(newSize);
    int32_t delta = newSize - ctx->stackSize;
    std::memcpy(block + delta, ctx->stackBase, (size_t)ctx->stackSize);
    uint8_t* oldBase = ctx->stackBase;
    top = block + delta + (top - oldBase);
    ctx->framePointer = block + delta + (ctx->framePointer - oldBase);
    ctx->initialTop = block + delta + (ctx->initialTop - oldBase);
    FreeStackBlock(oldBase, ctx->stackSize);
    ctx->stackBase = block;
    ctx->stackSize = newSize;
    return top;
}

inline uint8_t* EnsureRoom(SVMContext* ctx, uint8_t* top, int32_t need)
{
    if (top - ctx->stackBase < need + VM_STACK_MARGIN) return GrowStack(ctx, top, need);
    return top;
}

// Releases the owned items (strings, variable values) between `top` and
// `frameStart`, as the stack layout at `offset` of the running code
// describes them, leaving out the `skipTop` items nearest the top (they are
// no longer there). When the layout is not known the items are dropped.
void ReleaseItems(SVMContext* ctx, uint8_t* top, uint8_t* frameStart, int32_t offset, int32_t skipTop)
{
    if (top >= frameStart || !ctx->code) return;
    uint8_t types[512];
    int32_t count = 0;
    if (!VM_StackLayoutAt(ctx->code, ctx->codeLength, offset, types, 512, &count)) return;
    count -= skipTop;
    if (count < 0) return;
    int64_t bytes = 0;
    for (int32_t i = 0; i < count; i++) bytes += VM_StackSize(types[i]);
    if (bytes != frameStart - top) return; // not the layout we expected: drop
    uint8_t* p = frameStart;
    for (int32_t i = 0; i < count; i++) {
        p -= VM_StackSize(types[i]);
        if (types[i] == VT_VAR) SValue_Free(AsV(p));
        else if (types[i] == VT_STRING || types[i] == VT_WATCH) VM_Free(RdS(p));
    }
}

// Ends the with-blocks opened at this script level, releasing their
// instance arrays. Self and other are restored from the outermost one.
void CloseWithFrames(SVMContext* ctx, int32_t base)
{
    while (ctx->withCount > base) {
        SVMWithFrame* f = &ctx->withFrames[--ctx->withCount];
        if (f->array) MemoryManager_Free(f->array);
        ctx->self = f->savedSelf;
        ctx->other = f->savedOther;
    }
}

// A raw item of `type` as a variable value (the rule of pop).
bool ItemToValue(uint32_t type, uint8_t* p, SValue* out)
{
    switch (type) {
    case VT_DOUBLE: *out = SValue_Real(RdD(p)); return true;
    case VT_FLOAT: *out = SValue_Real((double)RdF(p)); return true;
    case VT_INT: case VT_ERROR: *out = SValue_Real((double)RdI(p)); return true;
    case VT_LONG: *out = SValue_Real((double)RdL(p)); return true;
    case VT_BOOL: *out = SValue_Real(RdI(p) != 0 ? 1.0 : 0.0); return true;
    case VT_STRING: case VT_WATCH: out->str = RdS(p); out->spare = 0; out->kind = VALUE_STRING; return true;
    case VT_VAR: std::memcpy(out, p, sizeof(SValue)); return true;
    default: return false;
    }
}

// Leaves the running script: with-blocks end, the locals go back to the
// pool, the caller's state and argument slots come back, and `value` takes
// the last 16 bytes of the frame's place. Returns the caller's top.
uint8_t* LeaveScript(SVMContext* ctx, const SValue* value)
{
    SValue ret;
    std::memcpy(&ret, value, sizeof(SValue));
    CloseWithFrames(ctx, ctx->withBase);
    SVMCallFrame* f = (SVMCallFrame*)ctx->framePointer;
    ctx->depth--;
    VM_ReleaseLocals();
    ctx->self = f->self;
    ctx->other = f->other;
    ctx->pc = f->returnPc;
    ctx->byteCode = f->byteCode;
    ctx->debugTable = f->debugTable;
    ctx->sourceText = f->sourceText;
    ctx->codeName = f->codeName;
    ctx->spare = f->spare;
    ctx->locals = f->locals;
    ctx->withBase = f->withBase;
    ctx->framePointer = StackEnd(ctx) - f->frameDistance;
    ctx->code = ctx->byteCode->m_pBuffer;
    ctx->codeLength = ctx->byteCode->m_Length;
    g_ArgumentCount = f->argumentCount;
    for (int i = 0; i < VM_ARGUMENT_SLOTS; i++) {
        uint32_t kind = g_Arguments[i].kind & VALUE_KIND_MASK;
        if (kind == VALUE_STRING || kind == VALUE_ARRAY) SValue_Free(&g_Arguments[i]);
    }
    std::memcpy(g_Arguments, f->arguments, sizeof(g_Arguments));
    uint8_t* frameEnd = (uint8_t*)f + sizeof(SVMCallFrame);
    uint8_t* top = frameEnd - sizeof(SValue);
    std::memcpy(top, &ret, sizeof(SValue));
    return top;
}

// "exit" in a script, or the end of its code: what the script left is
// released and the caller receives real 0.
uint8_t* PopFrameAt(SVMContext* ctx, uint8_t* top, int32_t layoutOffset)
{
    ReleaseItems(ctx, top, ctx->framePointer, layoutOffset, 0);
    SValue zero = SValue_Real(0.0);
    return LeaveScript(ctx, &zero);
}

// An error stopped the run: every script level is left as a return would
// leave it, releasing what each left on the stack, and the top-level items
// are released too.
uint8_t* Unwind(SVMContext* ctx, uint8_t* top)
{
    int32_t offset = ctx->currentInstruction;
    int32_t skip = 0;
    while (ctx->depth > 0) {
        ReleaseItems(ctx, top, ctx->framePointer, offset, skip);
        SValue zero = SValue_Real(0.0);
        top = LeaveScript(ctx, &zero);
        top += sizeof(SValue); // the real 0 owns nothing
        // The caller stands at its call instruction, without the arguments
        // it passed.
        offset = ctx->pc - 8;
        skip = (int32_t)VM_Count16(VM_ReadWord(ctx->code + offset));
    }
    ReleaseItems(ctx, top, ctx->initialTop, offset, skip);
    CloseWithFrames(ctx, 0);
    return ctx->initialTop;
}

} // namespace

#include "script/VM_Operations.inl"

// ======================================================================================

namespace {

// The dispatch loop proper. pc, the code and the stack limit live in
// registers; the common instructions (numbers, local variables, branches)
// run inline, and every other instruction goes through VM_Dispatch with the
// context brought up to date first.
void RunInstructions(SVMContext* ctx, uint8_t*& topRef)
{
    uint8_t* top = topRef;
    int32_t pc = ctx->pc;
    const uint8_t* code = ctx->code;
    int32_t length = ctx->codeLength;
    uint8_t* limit = ctx->stackBase + VM_STACK_MARGIN;
    g_VMContext = ctx;

    while (pc < length) {
        if (__builtin_expect(top < limit, 0)) {
            ctx->pc = pc;
            ctx->currentInstruction = pc;
            top = GrowStack(ctx, top, 0);
            if (ctx->stopped) break;
            limit = ctx->stackBase + VM_STACK_MARGIN;
        }
        int32_t current = pc;
        uint32_t word = VM_ReadWord(code + pc);
        const uint8_t* operand = code + pc + 4;
        pc += 4;
        if (word & VM_FLAG_OPERAND) pc += VM_InterpOperandSize(VM_Type1(word));

        switch (VM_Op(word)) {
        case OP_PUSH:
            switch (VM_Type1(word)) {
            case VT_DOUBLE: case VT_LONG: top -= 8; std::memcpy(top, operand, 8); continue;
            case VT_INT: case VT_BOOL: top -= 8; WrI(top, VM_ReadInt32(operand)); continue;
            case VT_ERROR: top -= 8; WrI(top, VM_Imm16(word)); continue;
            case VT_VAR: {
                uint32_t ref = VM_ReadWord(operand);
                if (ctx->locals && IsLocalWhole(word, ref)) {
                    SVariableNode* node = FindLocal(ctx->locals, (int32_t)(ref & VAR_SLOT_MASK));
                    if (node && PlainNumber(node->value.kind)) {
                        top -= 16;
                        std::memcpy(top, &node->value, sizeof(SValue));
                        continue;
                    }
                }
                break;
            }
            default: break;
            }
            break;
        case OP_POP:
            if ((word & 0x00FF0000u) == 0x00550000u && ctx->locals) {
                uint32_t ref = VM_ReadWord(operand);
                if (IsLocalWhole(word, ref) && PlainNumber(AsV(top)->kind)) {
                    SVariableNode* node = FindLocal(ctx->locals, (int32_t)(ref & VAR_SLOT_MASK));
                    if (node && PlainNumber(node->value.kind)) {
                        std::memcpy(&node->value, top, sizeof(SValue));
                        top += 16;
                        continue;
                    }
                }
            }
            break;
        case OP_ADD: case OP_SUB: case OP_MUL: {
            uint32_t types = word & 0x00FF0000u;
            uint32_t op = VM_Op(word);
            if (types == 0x00550000u) {
                SValue* r = AsV(top);
                SValue* l = AsV(top + 16);
                if (r->kind == VALUE_REAL && l->kind == VALUE_REAL) {
                    l->val = op == OP_ADD ? l->val + r->val : op == OP_SUB ? l->val - r->val : l->val * r->val;
                    top += 16;
                    continue;
                }
            } else if (types == 0x00500000u) {
                SValue* l = AsV(top + 8);
                if (l->kind == VALUE_REAL) {
                    double b = RdD(top);
                    l->val = op == OP_ADD ? l->val + b : op == OP_SUB ? l->val - b : l->val * b;
                    top += 8;
                    continue;
                }
            } else if (types == 0) {
                double a = RdD(top + 8), b = RdD(top);
                WrD(top + 8, op == OP_ADD ? a + b : op == OP_SUB ? a - b : a * b);
                top += 8;
                continue;
            } else if (types == 0x00220000u) {
                int32_t a = RdI(top + 8), b = RdI(top);
                WrI(top + 8, op == OP_ADD ? Add32(a, b) : op == OP_SUB ? Sub32(a, b) : Mul32(a, b));
                top += 8;
                continue;
            }
            break;
        }
        case OP_SLT: case OP_SLE: case OP_SEQ: case OP_SNE: case OP_SGE: case OP_SGT: {
            uint32_t types = word & 0x00FF0000u;
            double diff;
            int32_t consumed;
            if (types == 0x00500000u && AsV(top + 8)->kind == VALUE_REAL) {
                diff = AsV(top + 8)->val - RdD(top);
                consumed = 16;
            } else if (types == 0x00550000u && AsV(top + 16)->kind == VALUE_REAL && AsV(top)->kind == VALUE_REAL) {
                diff = AsV(top + 16)->val - AsV(top)->val;
                consumed = 24;
            } else if (types == 0) {
                diff = RdD(top + 8) - RdD(top);
                consumed = 8;
            } else {
                break;
            }
            double eps = g_MathEpsilon;
            bool r;
            switch (VM_Op(word)) {
            case OP_SLT: r = diff < -eps; break;
            case OP_SLE: r = diff <= eps; break;
            case OP_SEQ: r = diff >= -eps && diff <= eps; break;
            case OP_SNE: r = diff < -eps || diff > eps; break;
            case OP_SGE: r = diff >= -eps; break;
            default: r = diff > eps; break;
            }
            top += consumed;
            WrI(top, r ? 1 : 0);
            continue;
        }
        case OP_B:
            CountBranch();
            pc = current + 4 * VM_BranchWords(word);
            continue;
        case OP_BT: case OP_BF: {
            CountBranch();
            bool value = RdI(top) != 0;
            top += 8;
            if (value == (VM_Op(word) == OP_BT)) pc = current + 4 * VM_BranchWords(word);
            continue;
        }
        case OP_CONV:
            if ((word & 0x00FF0000u) == 0x00500000u) { // d to v
                double d = RdD(top);
                top -= 8;
                *AsV(top) = SValue_Real(d);
                continue;
            }
            if ((word & 0x00FF0000u) == 0x00250000u && AsV(top)->kind == VALUE_REAL) { // v to i
                int32_t i = Real_ToInt32(AsV(top)->val);
                top += 8;
                WrI(top, i);
                continue;
            }
            break;
        case OP_POPZ:
            if (VM_TopOf(word) != 0xFF) {
                uint32_t t = VM_Type1(word);
                if (t <= VT_BOOL || t == VT_ERROR) { top += 8; continue; }
            }
            break;
        default:
            break;
        }

        // Everything else, with the context up to date.
        ctx->pc = pc;
        ctx->currentInstruction = current;
        ctx->operandSize = (word & VM_FLAG_OPERAND) ? VM_InterpOperandSize(VM_Type1(word)) : 0;
        g_VMContext = ctx;
        top = VM_Dispatch(word, top, operand, ctx);
        g_VMContext = ctx;
        if (__builtin_expect(ctx->stopped, 0)) break;
        pc = ctx->pc;
        code = ctx->code;
        length = ctx->codeLength;
        limit = ctx->stackBase + VM_STACK_MARGIN;
    }
    if (!ctx->stopped) ctx->pc = pc;
    topRef = top;
}

void ExecLoop(SVMContext* ctx, SValue* result)
{
    int32_t savedArgc = g_ArgumentCount;
    uint8_t* top = ctx->framePointer;
    int32_t endLayout = -1; // offset whose layout describes the stack at the end

    for (;;) {
        RunInstructions(ctx, top);
        if (ctx->stopped) {
            top = Unwind(ctx, top);
            endLayout = -2;
            break;
        }
        if (ctx->depth > 0) {
            // The script's code ran to its end: it returns real 0.
            top = PopFrameAt(ctx, top, ctx->codeLength);
            continue;
        }
        endLayout = ctx->exitOffset >= 0 ? ctx->exitOffset : ctx->codeLength;
        // An exit or ret inside a with-block ends the block too.
        CloseWithFrames(ctx, 0);
        break;
    }

    g_ArgumentCount = savedArgc;
    if (endLayout >= 0 && top < ctx->initialTop) {
        uint8_t types[512];
        int32_t count = 0;
        bool known = VM_StackLayoutAt(ctx->code, ctx->codeLength, endLayout, types, 512, &count) && count > 0;
        if (known) {
            int64_t bytes = 0;
            for (int32_t i = 0; i < count; i++) bytes += VM_StackSize(types[i]);
            known = bytes == ctx->initialTop - top;
        }
        if (result && known) {
            uint32_t type = types[count - 1];
            SValue v;
            if (ItemToValue(type, top, &v)) {
                SValue_Free(result);
                std::memcpy(result, &v, sizeof(SValue));
            }
            top += VM_StackSize(type);
            count--;
        }
        if (known) ReleaseItems(ctx, top, ctx->initialTop, endLayout, result ? 1 : 0);
    }
}

} // namespace

void VM_ExecCode(const char* codeName, CInstance* self, CInstance* other, const VMBuffer* byteCode, SValue* result,
                 const VMBuffer* debugTable, const char* sourceText)
{
    if (!byteCode || !byteCode->m_pBuffer || byteCode->m_Length <= 0) return;
    if (g_TraceCalls) g_DebugConsole->Output("script = %s\n", codeName ? codeName : "");
    if (g_VMHaltAll) return;

    SVMContext ctx;
    std::memset(&ctx, 0, sizeof(ctx));
    ctx.self = self;
    ctx.other = other;
    ctx.stackSize = VM_STACK_BLOCK;
    ctx.stackBase = NewStackBlock(VM_STACK_BLOCK);
    ctx.code = byteCode->m_pBuffer;
    ctx.codeLength = byteCode->m_Length;
    ctx.byteCode = byteCode;
    ctx.debugTable = debugTable;
    ctx.sourceText = sourceText;
    ctx.codeName = codeName;
    ctx.framePointer = ctx.stackBase + ctx.stackSize - RESULT_BOUND;
    ctx.initialTop = ctx.framePointer;
    ctx.exitOffset = -1;
    SVMContext* outer = g_VMContext;
    g_VMContext = &ctx;
    ctx.locals = VM_AcquireLocals();

    ExecLoop(&ctx, result);

    VM_ReleaseLocals();
    if (ctx.withFrames) MemoryManager_Free(ctx.withFrames);
    FreeStackBlock(ctx.stackBase, ctx.stackSize);
    g_VMContext = outer;
}
