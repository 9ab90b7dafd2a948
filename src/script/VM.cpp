// The byte-code interpreter: context, value stack, dispatch loop, calls,
// script frames and with-blocks. The operations themselves are in
// VM_Operations.inl, compiled into this file so that the dispatch switch can
// inline them.
#include "script/VM.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "base/Profiler.h"
#include "base/Timing.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/Code_Globals.h"
#include "script/Code_Table.h"
#include "script/Code_Variable.h"
#include "script/Extension_Class.h"
#include "script/ScriptHost.h"
#include "script/Script_Class.h"
#include "script/Script_Table.h"
#include "script/VMBuffer.h"
#include "script/VM_Break.h"
#include "script/VM_Context.h"
#include "script/VM_DebugHook.h"
#include "script/VM_Decode.h"
#include "script/VM_Error.h"
#include "script/VM_Step.h"
#include "script/VM_Verify.h"
#include "script/VariableList.h"
#include "script/Code_StringLimit.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

uint32_t g_BranchCounter = 0;
bool g_TraceCalls = false;

namespace {

// The floor of this thread's machine stack (0 until found).
thread_local uintptr_t t_MachineStackFloor __attribute__((tls_model("initial-exec"))) = 0;

__attribute__((noinline, cold)) uintptr_t FindMachineStackFloor()
{
    // The stack's lowest address as the thread library knows it (for the
    // main thread: its limit, or the mapping below it); failing that, the
    // cap below this frame.
    uintptr_t here = (uintptr_t)__builtin_frame_address(0);
    uintptr_t top = here;
    uintptr_t low = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* address = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &address, &size) == 0 && address && size > 0) {
            low = (uintptr_t)address;
            top = low + size;
        }
        pthread_attr_destroy(&attr);
    }
    if (top < here) top = here;
    if (top - low > VM_MACHINE_STACK_CAP) low = top - VM_MACHINE_STACK_CAP;
    uintptr_t floor = low + VM_MACHINE_STACK_RESERVE;
    // A stack smaller than the reserve: nothing nests on it.
    return floor < here ? floor : here;
}

// True when the machine stack is used up to the floor at the caller's frame.
__attribute__((always_inline)) inline bool MachineStackLow()
{
    uintptr_t floor = t_MachineStackFloor;
    if (__builtin_expect(floor == 0, 0)) floor = t_MachineStackFloor = FindMachineStackFloor();
    return (uintptr_t)__builtin_frame_address(0) < floor;
}

} // namespace

uintptr_t VM_MachineStackFloor()
{
    if (t_MachineStackFloor == 0) t_MachineStackFloor = FindMachineStackFloor();
    return t_MachineStackFloor;
}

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

namespace {
// The pool's common case inline: the next entry exists and is empty.
inline CVariableList* AcquireLocalsFast()
{
    if (s_LocalsDepth < s_LocalsCapacity) {
        CVariableList* entry = s_LocalsPool[s_LocalsDepth];
        if (entry && entry->m_Count == 0) {
            s_LocalsDepth++;
            return entry;
        }
    }
    return VM_AcquireLocals();
}
inline void ReleaseLocalsFast()
{
    if (s_LocalsDepth > 0) {
        CVariableList* list = s_LocalsPool[s_LocalsDepth - 1];
        if (list && list->m_Count == 0) {
            s_LocalsDepth--;
            return;
        }
    }
    VM_ReleaseLocals();
}
} // namespace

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
    VM_ClearBreakpoints();
    g_VMInstructionCounter = 0;
    VM_InitWithList();
    // The main thread's machine stack is looked up (its map read) now
    // rather than as the first event runs.
    VM_MachineStackFloor();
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

// Row and column of a flat array index (not negative). Most indexes are in
// the first row: no division for them.
inline void SplitIndex(int32_t index, int32_t* row, int32_t* column)
{
    if (index < ARRAY_ROW_STRIDE) {
        *row = 0;
        *column = index;
        return;
    }
    *row = index / ARRAY_ROW_STRIDE;
    *column = index % ARRAY_ROW_STRIDE;
}

// Writes a number into a row at `column` (at or past its length) of an
// array the caller may write in place: the next element of a row with spare
// room is written directly, anything else (a gap, a full block) goes through
// the value module, which grows the row.
inline void AppendElement(SValue* holder, SValueArray* arr, int32_t row, int32_t column, const SValue* value,
                          int32_t index)
{
    SValueArrayRow* r = &arr->rows[row];
    if (column == r->length && column < r->capacity) {
        std::memcpy(&r->values[column], value, sizeof(SValue));
        r->length = column + 1;
        return;
    }
    SValueArray_SetElement(holder, value, index);
}

// Copies a value as two 8-byte words. Values on the stack are mostly
// written in parts (kind word, payload) just before a call or a return
// reads them; a 16-byte load would wait for those stores to complete
// instead of taking their data, 8-byte loads take it at once. (The empty
// asm keeps the compiler from merging the two back into one load.)
inline void MoveValue(void* to, const void* from)
{
    uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, (const uint8_t*)from + 8, 8);
    __asm__("" : "+r"(a), "+r"(b));
    std::memcpy(to, &a, 8);
    std::memcpy((uint8_t*)to + 8, &b, 8);
}

// The argument slots from the last one that does not hold real 0 down:
// the least bound that is true now.
inline int32_t ArgumentsInUse()
{
    int32_t n = VM_ARGUMENT_SLOTS;
    while (n > 0 && g_Arguments[n - 1].kind == VALUE_REAL && g_Arguments[n - 1].bits == 0) n--;
    return n;
}

// Copies n argument slots; the few of a common call without a library call.
inline void CopySlots(SValue* to, const SValue* from, int32_t n)
{
    if (n <= 2) {
        if (n > 0) MoveValue(&to[0], &from[0]);
        if (n > 1) MoveValue(&to[1], &from[1]);
        return;
    }
    std::memcpy(to, from, sizeof(SValue) * (size_t)n);
}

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

void MoveSlotOwners(const SValue* from, SValue* to, int32_t count);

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
        VM_StackOverflow(VM_RunningCode(ctx).codeName);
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
    SValue* oldSlots = ctx->localSlots;
    ctx->localSlots = (SValue*)(block + delta + ((uint8_t*)oldSlots - oldBase));
    MoveSlotOwners(oldSlots, ctx->localSlots, ctx->layout->count);
    {
        uint8_t* oldEnd = oldBase + ctx->stackSize;
        uint8_t* newEnd = block + newSize;
        // Argument slots on this stack (the running script's, and those of
        // every caller its frames keep) move with it.
        auto moved = [&](SValue* base) {
            uint8_t* p = (uint8_t*)base;
            return p >= oldBase && p < oldEnd ? (SValue*)(newEnd - (oldEnd - p)) : base;
        };
        g_ArgumentBase = moved(g_ArgumentBase);
        uint8_t* frame = ctx->framePointer;
        for (int32_t d = 0; d < ctx->depth; d++) {
            SVMCallFrame* f = (SVMCallFrame*)frame;
            SValue* passed = (SValue*)((uint8_t*)f + sizeof(SVMCallFrame));
            MoveSlotOwners((const SValue*)(oldEnd - (newEnd - (uint8_t*)passed)), passed, f->passed);
            f->argumentBase = moved(f->argumentBase);
            intptr_t slotsDistance = f->frameDistance + (intptr_t)sizeof(SValue) * f->layout->count;
            MoveSlotOwners((const SValue*)(oldEnd - slotsDistance), (SValue*)(newEnd - slotsDistance),
                           f->layout->count);
            frame = newEnd - f->frameDistance;
        }
    }
    FreeStackBlock(oldBase, ctx->stackSize);
    ctx->stackBase = block;
    ctx->stackSize = newSize;
    return top;
}

// A script call writes its frame and the callee's frame slots below the
// top it found at least the margin above the block's start.
static_assert(sizeof(SVMCallFrame) + sizeof(SValue) * VM_FRAME_SLOTS <= VM_STACK_MARGIN,
              "a call fits in the margin the growth check keeps");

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

// ---- frame slots -------------------------------------------------------------------------

// A call's frame slots as it starts: nothing set. (Only the kind word: the
// payload of a slot not set is never read, nor does it leave the frame.)
inline void ClearSlots(SValue* slots, int32_t count)
{
    if (__builtin_expect(count <= 2, 1)) {
        if (count > 0) slots[0].kind = VM_LOCAL_UNSET;
        if (count > 1) slots[1].kind = VM_LOCAL_UNSET;
        return;
    }
    for (int32_t i = 0; i < count; i++) slots[i].kind = VM_LOCAL_UNSET;
}

// A kind word whose value owns memory: a string or an array.
inline bool OwnsMemory(uint32_t kind)
{
    static_assert(VALUE_STRING == 1 && VALUE_ARRAY == 2, "owned kinds");
    return (kind & VALUE_KIND_MASK) - 1u <= 1u;
}

// Releases what a call's frame slots hold as it ends.
inline void ReleaseSlots(SValue* slots, int32_t count)
{
    if (__builtin_expect(count <= 2, 1)) {
        if (count > 0 && OwnsMemory(slots[0].kind)) SValue_Free(&slots[0]);
        if (count > 1 && OwnsMemory(slots[1].kind)) SValue_Free(&slots[1]);
        return;
    }
    for (int32_t i = 0; i < count; i++)
        if (OwnsMemory(slots[i].kind)) SValue_Free(&slots[i]);
}

// Arrays that frame slots own follow the slots when the stack moves.
void MoveSlotOwners(const SValue* from, SValue* to, int32_t count)
{
    for (int32_t i = 0; i < count; i++)
        if ((to[i].kind & VALUE_KIND_MASK) == VALUE_ARRAY && to[i].arr && to[i].arr->owner == &from[i])
            to[i].arr->owner = &to[i];
}

// Leaves the running script: with-blocks end, the locals go back to the
// pool, the caller's state and argument slots come back, and `value` takes
// the place of the last argument the call passed (see SVMCallFrame).
// Returns the caller's top.
__attribute__((always_inline)) inline uint8_t* LeaveScript(SVMContext* ctx, const SValue* value)
{
    SValue ret;
    MoveValue(&ret, value);
    CloseWithFrames(ctx, ctx->withBase);
    SVMCallFrame* f = (SVMCallFrame*)ctx->framePointer;
    ctx->depth--;
    if (f->profiled) g_Profiler.EndBlock();
    ReleaseSlots(ctx->localSlots, ctx->layout->count);
    if (ctx->locals) ReleaseLocalsFast();
    const SVMFrameLayout* layout = f->layout;
    uint8_t* callerFrame = StackEnd(ctx) - f->frameDistance;
    ctx->framePointer = callerFrame;
    ctx->localSlots = (SValue*)callerFrame - layout->count;
    ctx->layout = layout;
    ctx->pc = f->returnPc;
    ctx->byteCode = f->byteCode;
    ctx->script = f->script;
    ctx->locals = f->locals;
    ctx->withBase = f->withBase;
    ctx->code = ctx->byteCode->m_pBuffer;
    ctx->codeLength = ctx->byteCode->m_Length;
    // The arguments the call passed are released where they lie (the two
    // of a common call without the loop).
    SValue* passed = (SValue*)((uint8_t*)f + sizeof(SVMCallFrame));
    int32_t n = f->passed;
    SValue* last = passed + n;
    if (__builtin_expect(n <= 2, 1)) {
        if (n > 0 && OwnsMemory(passed[0].kind)) SValue_Free(&passed[0]);
        if (n > 1 && OwnsMemory(passed[1].kind)) SValue_Free(&passed[1]);
    } else {
        for (SValue* p = passed; p < last; p++)
            if (OwnsMemory(p->kind)) SValue_Free(p);
    }
    g_ArgumentBase = f->argumentBase;
    g_ArgumentCount = f->argumentCount;
    // The slots of g_Arguments: the callee's from g_ArgumentBound on hold
    // real 0, the caller's from its own bound on did too; only the slots
    // below either move (usually none).
    int32_t used = g_ArgumentBound;
    int32_t saved = f->argumentBound;
    if (__builtin_expect((used | saved) != 0, 0)) {
        for (int32_t i = 0; i < used; i++) {
            uint32_t kind = g_Arguments[i].kind & VALUE_KIND_MASK;
            if (kind == VALUE_STRING || kind == VALUE_ARRAY) SValue_Free(&g_Arguments[i]);
        }
        CopySlots(g_Arguments, f->arguments, saved);
        for (int32_t i = saved; i < used; i++) g_Arguments[i] = SValue_Real(0.0);
        g_ArgumentBound = saved;
    }
    uint8_t* top = (uint8_t*)last - sizeof(SValue);
    MoveValue(top, &ret);
    return top;
}

// "exit" in a script, or the end of its code: what the script left is
// released and the caller receives real 0.
uint8_t* PopFrameAt(SVMContext* ctx, uint8_t* top, int32_t layoutOffset)
{
    ReleaseItems(ctx, top, (uint8_t*)ctx->localSlots, layoutOffset, 0);
    SValue zero = SValue_Real(0.0);
    return LeaveScript(ctx, &zero);
}

// The item on top of the stack where an error stopped the run, as the run's
// result: the stack between `top` and `frameStart` must be what the layout
// at `offset` describes. The item moves into the result (a text or value
// the result then owns) and `top` steps past it; true when it did.
bool TakeTopItem(SVMContext* ctx, SValue* result, uint8_t** top, uint8_t* frameStart, int32_t offset)
{
    if (*top >= frameStart || !ctx->code) return false;
    uint8_t types[512];
    int32_t count = 0;
    if (!VM_StackLayoutAt(ctx->code, ctx->codeLength, offset, types, 512, &count) || count == 0) return false;
    int64_t bytes = 0;
    for (int32_t i = 0; i < count; i++) bytes += VM_StackSize(types[i]);
    if (bytes != frameStart - *top) return false;
    const uint32_t type = types[count - 1];
    SValue v;
    if (!ItemToValue(type, *top, &v)) return false;
    SValue_Free(result);
    std::memcpy(result, &v, sizeof(SValue));
    *top += VM_StackSize(type);
    return true;
}

// An error stopped the run: the run ends as if its code had finished, so
// its result, when one was asked for, is the item on top of the stack where
// the error stopped it (a failed variable read has just made its value,
// real 0). Then every script level is left as a return would leave it,
// releasing what each left on the stack, and the top-level items are
// released too.
uint8_t* Unwind(SVMContext* ctx, uint8_t* top, SValue* result)
{
    int32_t offset = ctx->currentInstruction;
    int32_t skip = 0;
    bool failedRead = false;
    // A variable read that failed has already built its (empty) value over
    // the index and instance it took: those slots are no longer the frame's
    // items, so only what lies beneath them is released.
    if (ctx->code && offset >= 0 && offset + 8 <= ctx->codeLength) {
        uint32_t word = VM_ReadWord(ctx->code + offset);
        if (VM_Op(word) == OP_PUSH && VM_Type1(word) == VT_VAR && VM_TopOf(word) != 0xFF) {
            uint32_t ref = VM_ReadWord(ctx->code + offset + 4);
            skip = ((ref & VAR_NO_INDEX) ? 0 : 1) + ((ref & VAR_INSTANCE_IMM) ? 0 : 1);
            top += 8 * skip;
            failedRead = true;
        }
    }
    if (result && failedRead) {
        SValue_Free(result);
        *result = SValue_Real(0.0);
    } else if (result && TakeTopItem(ctx, result, &top, (uint8_t*)ctx->localSlots, offset)) {
        skip = 1;
    }
    while (ctx->depth > 0) {
        ReleaseItems(ctx, top, (uint8_t*)ctx->localSlots, offset, skip);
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

// The break handler, which runs every word with top byte 0xFF, chosen by
// the word's low half: 0xFFFF is the array index check; any other value
// but 0 does nothing; 0 is a breakpoint (written over an instruction) or a
// forced break (put in place of the fetched word). For a break, profiling
// pauses, the saved words go back into the code, the runner waits while
// the debugger holds it, and then the instruction that was covered runs
// exactly as the loop would run it, with the breakpoints armed again
// afterwards.
uint8_t* VM_OpBreak(uint32_t word, uint8_t* top, SVMContext* ctx)
{
    const uint32_t low = word & 0xFFFFu;
    if (low == 0xFFFFu) return Op_IndexCheck(top, ctx);
    if (low != 0) return top;
    if (g_ProfilerActive) g_Profiler.SetPaused(true);
    ctx->pc = ctx->currentInstruction;
    VM_DisarmBreakpoints();
    if (g_VMDebugActive && g_VMDebugHook.isConnected()) g_VMDebugHook.waitWhilePaused();
    int32_t at = ctx->pc;
    if (at < 0 || at + 4 > ctx->codeLength) {
        VM_ArmBreakpoints();
        return top;
    }
    uint32_t covered = VM_ReadWord(ctx->code + at);
    int32_t operandSize = (covered & VM_FLAG_OPERAND) ? VM_InterpOperandSize(VM_Type1(covered)) : 0;
    ctx->currentInstruction = at;
    ctx->pc = at + 4 + operandSize;
    ctx->operandSize = operandSize;
    g_VMContext = ctx;
    // A break word still in place (the debugger added it while paused) is
    // not run again: that would only break once more.
    if (!(VM_TopOf(covered) == 0xFF && (covered & 0xFFFFu) == 0))
        top = VM_Dispatch(covered, top, ctx->code + at + 4, ctx);
    g_VMContext = ctx;
    VM_ArmBreakpoints();
    return top;
}

} // namespace

namespace {

inline double Arith(uint32_t op, double a, double b) { return op == OP_ADD ? a + b : op == OP_SUB ? a - b : a * b; }

inline bool CompareByDiff(uint32_t op, double diff)
{
    double eps = g_MathEpsilon;
    switch (op) {
    case OP_SLT: return diff < -eps;
    case OP_SLE: return diff <= eps;
    case OP_SEQ: return diff >= -eps && diff <= eps;
    case OP_SNE: return diff < -eps || diff > eps;
    case OP_SGE: return diff >= -eps;
    default: return diff > eps;
    }
}

} // namespace

namespace {

// Both element helpers stay out of line: inlined into the dispatch loop they
// cost every other step of it a few per cent (register pressure), more than
// the call costs the two element steps.
//
// The number element at `index` of the array a local holds, when the local
// exists, holds an array, the index is not negative and the element exists
// and holds a number; else null.
__attribute__((noinline)) const SValue* LocalNumberElement(const SValue* holder, int32_t index)
{
    if (!holder || index < 0) return nullptr;
    if ((holder->kind & VALUE_KIND_MASK) != VALUE_ARRAY || !holder->arr) return nullptr;
    int32_t row, column;
    SplitIndex(index, &row, &column);
    const SValueArray* arr = holder->arr;
    if (row >= arr->rowCount || column >= arr->rows[row].length) return nullptr;
    const SValue* element = &arr->rows[row].values[column];
    return PlainNumber(element->kind) ? element : nullptr;
}

// Writes a number into the element at `index` of the array a local holds,
// in place, when the local exists and holds an array it may write so (its
// owner or only holder), the index is not negative, its row exists, and the
// element holds a number or nothing, or lies at or past the row's end.
// False (nothing changed) otherwise: the general path decides.
__attribute__((noinline)) bool WriteLocalElement(SValue* holder, int32_t index, const SValue* value)
{
    if (!holder || index < 0 || !PlainNumber(value->kind)) return false;
    if ((holder->kind & VALUE_KIND_MASK) != VALUE_ARRAY || !holder->arr) return false;
    SValueArray* arr = holder->arr;
    int32_t row, column;
    SplitIndex(index, &row, &column);
    if (row >= arr->rowCount || (arr->owner != holder && arr->refCount != 1)) return false;
    if (column < arr->rows[row].length) {
        SValue* element = &arr->rows[row].values[column];
        if (!PlainNumber(element->kind) && element->kind != VALUE_UNDEFINED) return false;
        if (!arr->owner) arr->owner = holder;
        std::memcpy(element, value, sizeof(SValue));
    } else {
        if (!arr->owner) arr->owner = holder;
        AppendElement(holder, arr, row, column, value, index);
    }
    g_VariableIndexError = false;
    return true;
}

} // namespace

namespace {

// The value of a local for a fast path: its frame slot when `number` names
// one (null while this call has not set it), else its node in the locals
// list; null when the call does not have it (the general path decides).
inline SValue* DirectLocal(SValue* slots, CVariableList* list, int32_t number, int32_t slot)
{
    if (__builtin_expect(number >= 0, 1)) {
        SValue* v = &slots[number];
        return v->kind != VM_LOCAL_UNSET ? v : nullptr;
    }
    SVariableNode* node = list ? list->Find(slot) : nullptr;
    return node ? &node->value : nullptr;
}

// The frame slot or list node of the local the instruction at `at` names:
// through the decoded table's number when it has one. `unset` true gives a
// frame slot that is not set yet too (for a store).
inline SValue* LocalAt(SValue* slots, CVariableList* list, const SVMFrameLayout* layout, const int32_t* index,
                       int32_t at, int32_t slot, bool unset)
{
    int32_t e = index ? index[at >> 2] : -1;
    int32_t number = e <= -2 ? -2 - e : FrameIndex(layout, slot);
    if (unset && number >= 0) return &slots[number];
    return DirectLocal(slots, list, number, slot);
}

// The dispatch loop proper. pc, the code and the stack limit live in
// registers; the common instructions (numbers, local variables, branches,
// built-in calls) run inline, and every other instruction goes through
// VM_Dispatch with the context brought up to date first.
//
// Without a debugger (kDebug false) the loop also looks ahead at the common
// short sequences the generator emits for loops on local variables
// ("local op constant -> local", "local op local -> local", "local compare
// constant, branch") and runs each as one step. It does so only where every
// instruction of the sequence would have taken its plain numeric path, so
// the result, the stack and the variables are exactly those of running the
// instructions one by one; anything else runs them one by one.
//
// With a debugger link (kDebug true) every instruction passes through the
// debugger hooks first and no sequence is merged, so that stepping and
// breaks see each instruction. The plain loop leaves for the debugging one
// as soon as a link appears (only calls into the rest of the runner can make
// one appear, so it looks after those, not after every instruction).
// Brings the context up to date for a handler that may raise an error,
// call out or change pc: the next pc, the instruction's offset and operand
// size, and the run in progress.
inline void SyncContext(SVMContext* ctx, int32_t pc, int32_t current, uint32_t word)
{
    ctx->pc = pc;
    ctx->currentInstruction = current;
    ctx->operandSize = (word & VM_FLAG_OPERAND) ? VM_InterpOperandSize(VM_Type1(word)) : 0;
    g_VMContext = ctx;
}

// The node of user variable `slot` of self, for a whole read or write the
// word names, when it exists and holds a number; null leaves the access to
// the general path (a variable declared global, no instance or variable
// list, a variable not set yet, any other kind of value).
inline SVariableNode* SelfUserNumber(const SVMContext* ctx, uint32_t word, int32_t slot)
{
    if ((word & 0xFFFFu) == ((uint32_t)INSTANCE_SELF_OR_GLOBAL & 0xFFFFu) && Variable_IsDeclaredGlobal(slot))
        return nullptr;
    CVariableList* list = ctx->self ? g_ScriptHost.variableList(ctx->self) : nullptr;
    SVariableNode* node = list ? list->Find(slot) : nullptr;
    return node && PlainNumber(node->value.kind) ? node : nullptr;
}

template <bool kDebug>
void RunInstructions(SVMContext* ctx, uint8_t*& topRef)
{
    uint8_t* top = topRef;
    // The running instruction's offset and the next one's (a machine word:
    // they index the tables without a sign extension).
    intptr_t pc = ctx->pc;
    const uint8_t* code = ctx->code;
    int32_t length = ctx->codeLength;
    uint8_t* limit = ctx->stackBase + VM_STACK_MARGIN;
    CVariableList* locals = ctx->locals;
    SValue* slots = ctx->localSlots;
    const SVMFrameLayout* layout = ctx->layout;
    const int32_t* fusedIndex = nullptr;
    const SVMFusedStep* fusedSteps = nullptr;
    const SVMFusedTable* table = nullptr; // the running code's decoded table (plain loop)
    uint32_t callIndex = 0;               // a script call: the script's index and the count of its arguments
    int32_t callArgc = 0;
    const uint32_t* decoded = nullptr;
    // The table of code that has none: its end at once.
    static const uint32_t kNoCode[END_ENTRIES] = {HANDLER_END, HANDLER_END, HANDLER_END};
    // The decoded tables of the running code (the plain loop only; a table
    // exists for any code, so without one there is nothing to run).
#define VM_USE_TABLE(table_)                                                                       \
    do {                                                                                           \
        const SVMFusedTable* t = (table_);                                                         \
        table = t;                                                                                 \
        fusedIndex = t ? t->index : nullptr;                                                       \
        fusedSteps = t ? t->steps : nullptr;                                                       \
        decoded = t ? t->decoded : kNoCode;                                                        \
        if (!t) {                                                                                  \
            length = 0;                                                                            \
            pc = 0;                                                                                \
        }                                                                                          \
    } while (0)
#define VM_LOAD_TABLES() VM_USE_TABLE(FusedTableOf(ctx->byteCode))
    // Where the plain loop takes pc from the context (the code's start, a
    // handler's jump, the debugging loop's place): the end or past it is the
    // table's first end entry (the end rounded up to a word: code that did
    // not pass the load-time check may end inside one), as the debugging
    // loop ends there too.
#define VM_PC_INSIDE()                                                                             \
    do {                                                                                           \
        if (__builtin_expect((uintptr_t)pc >= (uintptr_t)length, 0)) pc = (length + 3) & ~3;       \
    } while (0)
    if constexpr (!kDebug) {
        VM_LOAD_TABLES();
        VM_PC_INSIDE();
    }
    g_VMContext = ctx;

    // Each handler ends by fetching and dispatching the next instruction
    // itself (threaded dispatch through a table of labels): one indirect
    // jump per handler predicts far better than a single shared switch.
    // Operations 0..31, then the decoded sequences by kind (HANDLER_FUSED +
    // kind); the debugging loop uses only the first 32.
    static const void* const kLabels[] = {
        &&L_PUSH, &&L_POP, &&L_OTHER, &&L_CONV, &&L_MUL, &&L_OTHER, &&L_OTHER, &&L_OTHER,
        &&L_ADD, &&L_SUB, &&L_LOGIC, &&L_LOGIC, &&L_LOGIC, &&L_NEG, &&L_OTHER, &&L_OTHER,
        &&L_OTHER, &&L_SLT, &&L_SLE, &&L_SEQ, &&L_SNE, &&L_SGE, &&L_SGT, &&L_B,
        &&L_BT, &&L_BF, &&L_CALL, &&L_OTHER, &&L_OTHER, &&L_RET, &&L_OTHER, &&L_POPZ,
        &&L_F_ADD_CONST, &&L_F_SUB_CONST, &&L_F_MUL_CONST,
        &&L_F_LT_CONST, &&L_F_LE_CONST, &&L_F_EQ_CONST, &&L_F_NE_CONST, &&L_F_GE_CONST, &&L_F_GT_CONST,
        &&L_F_ARITH_LOCAL, &&L_F_INDEX_READ, &&L_F_INDEX_WRITE, &&L_F_INDEX_STORE, &&L_F_INDEX_ARITH,
        &&L_F_COUNTER_LT, &&L_F_COUNTER_LE, &&L_F_COUNTER_EQ, &&L_F_COUNTER_NE, &&L_F_COUNTER_GE,
        &&L_F_COUNTER_GT, &&L_F_RETURN_ARGUMENT, &&L_F_PUSH_ARGUMENT, &&L_F_PUSH_LOCAL, &&L_F_POP_LOCAL,
        &&L_F_PUSH_WHOLE, &&L_F_ARITH_STORE, &&L_F_ARGUMENT_STORE, &&L_F_RETURN_LOCAL,
        &&L_F_SLOT_COUNTER_LT, &&L_F_SLOT_COUNTER_LE, &&L_F_SLOT_COUNTER_EQ, &&L_F_SLOT_COUNTER_NE,
        &&L_F_SLOT_COUNTER_GE, &&L_F_SLOT_COUNTER_GT, &&L_F_SLOT_COUNTER_LOCAL_LT, &&L_F_SLOT_COUNTER_LOCAL_LE,
        &&L_F_SLOT_COUNTER_LOCAL_EQ, &&L_F_SLOT_COUNTER_LOCAL_NE, &&L_F_SLOT_COUNTER_LOCAL_GE,
        &&L_F_SLOT_COUNTER_LOCAL_GT, &&L_F_SLOTS_ADD, &&L_F_SLOTS_SUB, &&L_F_SLOTS_MUL, &&L_F_PAIR_ADD, &&L_F_PAIR_SUB,
        &&L_F_PAIR_MUL, &&L_F_PAIR_STORE_ADD, &&L_F_PAIR_STORE_SUB, &&L_F_PAIR_STORE_MUL, &&L_F_SLOT_ADD_CONST,
        &&L_F_SLOT_SUB_CONST, &&L_F_SLOT_MUL_CONST, &&L_F_PAIR_RETURN_ADD,
        &&L_F_PAIR_RETURN_SUB, &&L_F_PAIR_RETURN_MUL, &&L_F_PAIR_STORE_RETURN_ADD, &&L_F_PAIR_STORE_RETURN_SUB,
        &&L_F_PAIR_STORE_RETURN_MUL, &&L_F_CALL_SCRIPT, &&L_END,
        &&L_OTHER,
    };
    static_assert(OP_SGT - OP_SLT == 5 && HANDLER_ARITH_LOCAL == HANDLER_COMPARE_CONST + 6 &&
                      HANDLER_RETURN_ARGUMENT == HANDLER_COUNTER_TEST + 6 &&
                      sizeof(kLabels) / sizeof(kLabels[0]) == HANDLER_COUNT,
                  "handler numbering");
    uint32_t entry = 0; // the decoded table's entry of the running instruction (plain loop)
    SValue returned;    // an inline return's value
    intptr_t current;
    uint32_t word = 0;
    const uint8_t* operand = nullptr;

    // VM_NEXT_KEEP: the same for a handler that pushed nothing (its top is
    // at or above the one checked after the last push, or the one a return
    // left): the stack cannot need to grow.
#define VM_NEXT()                                                                                  \
    do {                                                                                           \
        if (__builtin_expect(top < limit, 0)) goto grow;                                           \
        VM_NEXT_KEEP();                                                                            \
    } while (0)
#define VM_NEXT_KEEP()                                                                             \
    do {                                                                                           \
        if constexpr (kDebug) {                                                                    \
            if (__builtin_expect(pc >= length, 0)) goto done;                                      \
        }                                                                                          \
        current = pc;                                                                              \
        if constexpr (!kDebug) {                                                                   \
            /* The handler and the size from the decoded table, indexed by     \
               byte offset (every instruction starts on a word); the end of    \
               the code is its own entry (END_ENTRIES). Handlers that read    \
               the word read it themselves (VM_WORD). */                        \
            entry = *(const uint32_t*)((const uint8_t*)decoded + pc);                               \
            pc += (int8_t)(entry >> 8);                                                            \
            goto* kLabels[entry & 0xFFu];                                                          \
        }                                                                                          \
        word = VM_ReadWord(code + pc);                                                             \
        operand = code + pc + 4;                                                                   \
        pc += 4;                                                                                   \
        if (word & VM_FLAG_OPERAND) pc += VM_InterpOperandSize(VM_Type1(word));                    \
        if constexpr (kDebug) {                                                                    \
            /* A forced break word is a popz with top byte 0xFF: the general path runs it. */     \
            ctx->pc = pc;                                                                          \
            ctx->currentInstruction = current;                                                     \
            g_ArgumentBound = VM_ARGUMENT_SLOTS;                                                   \
            if (VM_DebugHooks(ctx)) word = VM_WORD_FORCED_BREAK;                                   \
            if (ctx->stopped || g_VMHaltAll) goto done;                                            \
            if (!g_VMDebugActive) {                                                                \
                /* The link went away: the plain loop takes over here. */                         \
                pc = current;                                                                      \
                ctx->relaunch = true;                                                              \
                goto done;                                                                         \
            }                                                                                      \
        }                                                                                          \
        goto* kLabels[VM_Op(word)];                                                                \
    } while (0)

    // The word and operand of the running instruction, for the handlers of
    // the operations (the debugging loop reads them before it dispatches).
#define VM_WORD()                                                                                  \
    do {                                                                                           \
        if constexpr (!kDebug) {                                                                   \
            const uint8_t* at_ = code + current;                                                   \
            word = VM_ReadWord(at_);                                                               \
            operand = at_ + 4;                                                                     \
        }                                                                                          \
    } while (0)

    VM_NEXT();

grow:
    // The stack moves to a new block: every address into it the loop holds
    // (the top, the frame slots of the running code, the bound) is taken
    // again from the moved context; the argument slots' base and the frames
    // moved with it (GrowStack).
    ctx->pc = pc;
    ctx->currentInstruction = pc;
    top = GrowStack(ctx, top, 0);
    if (ctx->stopped) goto done;
    slots = ctx->localSlots;
    limit = ctx->stackBase + VM_STACK_MARGIN;
    VM_NEXT();

    {
        // ---- decoded sequences (see BuildFusedTable); each falls back to the
        // plain push when a condition on the values does not hold ----
        // The first value of a sequence: a local, or an argument slot. A
        // sequence that names a local runs with a locals list: code that
        // names one takes it as its tables are loaded.
#define VM_FUSED_FIRST(withArgument)                                                               \
    s = &fusedSteps[entry >> 16];                                                                  \
    if (withArgument && s->argument) {                                                             \
        first = VM_ArgumentSlot(s->argument - 1);                                                  \
    } else {                                                                                       \
        first = DirectLocal(slots, locals, s->directA, s->slotA);                                  \
    }                                                                                              \
    if (!first || first->kind != VALUE_REAL) goto L_FUSED_PUSH
#define VM_FUSED_ARITH_CONST(label, OPC)                                                           \
    label: {                                                                                       \
        const SVMFusedStep* s;                                                                     \
        const SValue* first;                                                                       \
        VM_FUSED_FIRST(true);                                                                      \
        SValue r = *first;                                                                         \
        r.val = Arith(OPC, r.val, s->c);                                                           \
        if (s->store) {                                                                            \
            SValue* dest = DirectLocal(slots, locals, s->directDest, s->dest);                     \
            if (dest && PlainNumber(dest->kind)) {                                                 \
                *dest = r;                                                                         \
                if (s->branch) {                                                                   \
                    CountBranch();                                                                 \
                    pc = s->target;                                                                \
                    VM_NEXT();                                                                     \
                }                                                                                  \
                pc = current + s->size + 8;                                                        \
                VM_NEXT();                                                                         \
            }                                                                                      \
        }                                                                                          \
        top -= 16;                                                                                 \
        std::memcpy(top, &r, sizeof(SValue));                                                      \
        pc = current + s->size;                                                                    \
        VM_NEXT();                                                                                 \
    }
        VM_FUSED_ARITH_CONST(L_F_ADD_CONST, OP_ADD)
        VM_FUSED_ARITH_CONST(L_F_SUB_CONST, OP_SUB)
        VM_FUSED_ARITH_CONST(L_F_MUL_CONST, OP_MUL)
#undef VM_FUSED_ARITH_CONST
#define VM_FUSED_COMPARE_CONST(label, OPC)                                                         \
    label: {                                                                                       \
        const SVMFusedStep* s;                                                                     \
        const SValue* first;                                                                       \
        VM_FUSED_FIRST(true);                                                                      \
        bool b = CompareByDiff(OPC, first->val - s->c);                                            \
        if (s->branch) {                                                                           \
            CountBranch();                                                                         \
            if (b == (s->branch == OP_BT)) {                                                       \
                pc = s->target;                                                                    \
                VM_NEXT();                                                                         \
            }                                                                                      \
            VM_NEXT(); /* the entry advanced past the branch */                                    \
        }                                                                                          \
        top -= 8;                                                                                  \
        WrI(top, b ? 1 : 0);                                                                       \
        VM_NEXT(); /* the entry advanced past the operation */                                     \
    }
        VM_FUSED_COMPARE_CONST(L_F_LT_CONST, OP_SLT)
        VM_FUSED_COMPARE_CONST(L_F_LE_CONST, OP_SLE)
        VM_FUSED_COMPARE_CONST(L_F_EQ_CONST, OP_SEQ)
        VM_FUSED_COMPARE_CONST(L_F_NE_CONST, OP_SNE)
        VM_FUSED_COMPARE_CONST(L_F_GE_CONST, OP_SGE)
        VM_FUSED_COMPARE_CONST(L_F_GT_CONST, OP_SGT)
#undef VM_FUSED_COMPARE_CONST
        // "i = i op c; b top; top: i compare c2; bt/bf" as one step, a
        // handler per comparison: the stored value is the real the test
        // reads, and both branches count as the two instructions count them.
        // Two exits, not a select: the processor predicts the branch and
        // runs on instead of waiting for the compared value; the usual one
        // (back into the loop's body) is in the entry.
#define VM_FUSED_COUNTER_TEST(label, TESTOP)                                                       \
    label: {                                                                                       \
        const SVMFusedStep* s;                                                                     \
        const SValue* first;                                                                       \
        VM_FUSED_FIRST(true);                                                                      \
        SValue* dest = DirectLocal(slots, locals, s->directDest, s->dest);                         \
        if (!dest || !PlainNumber(dest->kind)) goto L_FUSED_PUSH;                                  \
        SValue r = *first;                                                                         \
        r.val = Arith(s->op, r.val, s->c);                                                         \
        *dest = r;                                                                                 \
        CountTwoBranches();                                                                        \
        if (CompareByDiff(TESTOP, r.val - s->testC) == (s->testBranch == OP_BT)) {                 \
            pc = s->testTarget;                                                                    \
            VM_NEXT();                                                                             \
        }                                                                                          \
        if (!s->testNear) pc = s->testNext;                                                        \
        VM_NEXT();                                                                                 \
    }
        VM_FUSED_COUNTER_TEST(L_F_COUNTER_LT, OP_SLT)
        VM_FUSED_COUNTER_TEST(L_F_COUNTER_LE, OP_SLE)
        VM_FUSED_COUNTER_TEST(L_F_COUNTER_EQ, OP_SEQ)
        VM_FUSED_COUNTER_TEST(L_F_COUNTER_NE, OP_SNE)
        VM_FUSED_COUNTER_TEST(L_F_COUNTER_GE, OP_SGE)
        VM_FUSED_COUNTER_TEST(L_F_COUNTER_GT, OP_SGT)
#undef VM_FUSED_COUNTER_TEST
        // The same with the counter in a frame slot and the loop's test a
        // bf: the counter holds a real, so the stored value is its sum with
        // the step (the add's or the sub's result) and the kind stays; the
        // bound is the constant, or another local in a frame slot that holds
        // a real (not the counter's, so the store leaves what the test reads).
#define VM_SLOT_COUNTER(label, TESTOP, LOCAL)                                                      \
    label: {                                                                                       \
        const SVMFusedStep* s = &fusedSteps[entry >> 16];                                          \
        SValue* v = &slots[s->directA];                                                            \
        if (v->kind != VALUE_REAL) goto L_FUSED_PUSH;                                              \
        double bound = s->testC;                                                                   \
        if (LOCAL) {                                                                               \
            const SValue* n = &slots[s->testDirect];                                               \
            if (n->kind != VALUE_REAL || n == v) goto L_FUSED_PUSH;                                \
            bound = n->val;                                                                        \
        }                                                                                          \
        double r = v->val + s->step;                                                               \
        v->val = r;                                                                                \
        CountTwoBranches();                                                                        \
        if (!CompareByDiff(TESTOP, r - bound)) { /* bf: the loop ends */                           \
            pc = s->testTarget;                                                                    \
            VM_NEXT_KEEP();                                                                             \
        }                                                                                          \
        if (!s->testNear) pc = s->testNext;                                                        \
        VM_NEXT_KEEP();                                                                                 \
    }
        VM_SLOT_COUNTER(L_F_SLOT_COUNTER_LT, OP_SLT, false)
        VM_SLOT_COUNTER(L_F_SLOT_COUNTER_LE, OP_SLE, false)
        VM_SLOT_COUNTER(L_F_SLOT_COUNTER_EQ, OP_SEQ, false)
        VM_SLOT_COUNTER(L_F_SLOT_COUNTER_NE, OP_SNE, false)
        VM_SLOT_COUNTER(L_F_SLOT_COUNTER_GE, OP_SGE, false)
        VM_SLOT_COUNTER(L_F_SLOT_COUNTER_GT, OP_SGT, false)
        VM_SLOT_COUNTER(L_F_SLOT_COUNTER_LOCAL_LT, OP_SLT, true)
        VM_SLOT_COUNTER(L_F_SLOT_COUNTER_LOCAL_LE, OP_SLE, true)
        VM_SLOT_COUNTER(L_F_SLOT_COUNTER_LOCAL_EQ, OP_SEQ, true)
        VM_SLOT_COUNTER(L_F_SLOT_COUNTER_LOCAL_NE, OP_SNE, true)
        VM_SLOT_COUNTER(L_F_SLOT_COUNTER_LOCAL_GE, OP_SGE, true)
        VM_SLOT_COUNTER(L_F_SLOT_COUNTER_LOCAL_GT, OP_SGT, true)
#undef VM_SLOT_COUNTER
        // "d = a op b" on three frame slots: reals in a and b, a number in d.
#define VM_SLOTS_ARITH(label, OPC)                                                                 \
    label: {                                                                                       \
        const SValue* a = &slots[(entry >> 16) & 31u];                                             \
        const SValue* b = &slots[(entry >> 21) & 31u];                                             \
        SValue* d = &slots[entry >> 26];                                                           \
        if (a->kind == VALUE_REAL && b->kind == VALUE_REAL && PlainNumber(d->kind)) {              \
            *d = SValue_Real(Arith(OPC, a->val, b->val));                                          \
            VM_NEXT_KEEP();                                                                             \
        }                                                                                          \
        goto L_FUSED_PUSH;                                                                         \
    }
        VM_SLOTS_ARITH(L_F_SLOTS_ADD, OP_ADD)
        VM_SLOTS_ARITH(L_F_SLOTS_SUB, OP_SUB)
        VM_SLOTS_ARITH(L_F_SLOTS_MUL, OP_MUL)
#undef VM_SLOTS_ARITH
        // "push.v x; push.v y; op.v.v" on two reals (arguments or frame-slot
        // locals): the result the operation leaves.
#define VM_PAIR_VALUE(bits) ((bits) & 32u ? VM_ArgumentSlot((int32_t)((bits) & 31u)) : &slots[(bits) & 31u])
#define VM_PAIR_ARITH(label, OPC)                                                                  \
    label: {                                                                                       \
        const SValue* x = VM_PAIR_VALUE((entry >> 16) & 63u);                                      \
        const SValue* y = VM_PAIR_VALUE((entry >> 22) & 63u);                                      \
        if (x->kind == VALUE_REAL && y->kind == VALUE_REAL) {                                      \
            top -= 16;                                                                             \
            *AsV(top) = SValue_Real(Arith(OPC, x->val, y->val));                                   \
            VM_NEXT();                                                                             \
        }                                                                                          \
        pc = current + 8;                                                                          \
        goto L_PUSH;                                                                               \
    }
        VM_PAIR_ARITH(L_F_PAIR_ADD, OP_ADD)
        VM_PAIR_ARITH(L_F_PAIR_SUB, OP_SUB)
        VM_PAIR_ARITH(L_F_PAIR_MUL, OP_MUL)
#undef VM_PAIR_ARITH
        // The same and "ret.v" in a script: what the return does with the
        // result when nothing else is left above the frame; else the
        // result is pushed and the return runs on its own.
#define VM_PAIR_RETURN(label, OPC)                                                                 \
    label: {                                                                                       \
        const SValue* x = VM_PAIR_VALUE((entry >> 16) & 63u);                                      \
        const SValue* y = VM_PAIR_VALUE((entry >> 22) & 63u);                                      \
        if (x->kind == VALUE_REAL && y->kind == VALUE_REAL) {                                      \
            SValue r = SValue_Real(Arith(OPC, x->val, y->val));                                    \
            if (ctx->depth > 0 && top >= (uint8_t*)slots) {                                        \
                MoveValue(&returned, &r);                                                          \
                goto return_value;                                                                 \
            }                                                                                      \
            top -= 16;                                                                             \
            *AsV(top) = r;                                                                         \
            current = pc; /* the entry advanced to the return */                                   \
            pc += 4;                                                                               \
            goto L_RET;                                                                            \
        }                                                                                          \
        pc = current + 8;                                                                          \
        goto L_PUSH;                                                                               \
    }
        VM_PAIR_RETURN(L_F_PAIR_RETURN_ADD, OP_ADD)
        VM_PAIR_RETURN(L_F_PAIR_RETURN_SUB, OP_SUB)
        VM_PAIR_RETURN(L_F_PAIR_RETURN_MUL, OP_MUL)
#undef VM_PAIR_RETURN
        // The same into a local in a frame slot that holds a number or
        // nothing yet: what the store leaves.
#define VM_PAIR_NARROW(bits) ((bits) >= 24u ? VM_ArgumentSlot((int32_t)((bits) - 24u)) : &slots[bits])
#define VM_PAIR_STORE(label, OPC)                                                                  \
    label: {                                                                                       \
        const SValue* x = VM_PAIR_NARROW((entry >> 16) & 31u);                                     \
        const SValue* y = VM_PAIR_NARROW((entry >> 21) & 31u);                                     \
        SValue* d = &slots[entry >> 26];                                                           \
        if (x->kind == VALUE_REAL && y->kind == VALUE_REAL &&                                      \
            (PlainNumber(d->kind) || d->kind == VM_LOCAL_UNSET)) {                                 \
            *d = SValue_Real(Arith(OPC, x->val, y->val));                                          \
            VM_NEXT_KEEP();                                                                             \
        }                                                                                          \
        pc = current + 8;                                                                          \
        goto L_PUSH;                                                                               \
    }
        VM_PAIR_STORE(L_F_PAIR_STORE_ADD, OP_ADD)
        VM_PAIR_STORE(L_F_PAIR_STORE_SUB, OP_SUB)
        VM_PAIR_STORE(L_F_PAIR_STORE_MUL, OP_MUL)
#undef VM_PAIR_STORE
        // The same, then the return of the local just stored: what
        // "push.v local.d; ret.v" does in a script with nothing else left
        // above the frame; else the read and the return run on their own
        // (the entry advanced to the read).
#define VM_PAIR_STORE_RETURN(label, OPC)                                                           \
    label: {                                                                                       \
        const SValue* x = VM_PAIR_NARROW((entry >> 16) & 31u);                                     \
        const SValue* y = VM_PAIR_NARROW((entry >> 21) & 31u);                                     \
        SValue* d = &slots[entry >> 26];                                                           \
        if (x->kind == VALUE_REAL && y->kind == VALUE_REAL &&                                      \
            (PlainNumber(d->kind) || d->kind == VM_LOCAL_UNSET)) {                                 \
            *d = SValue_Real(Arith(OPC, x->val, y->val));                                          \
            if (ctx->depth > 0 && top >= (uint8_t*)slots) {                                        \
                MoveValue(&returned, d);                                                           \
                goto return_value;                                                                 \
            }                                                                                      \
            VM_NEXT_KEEP();                                                                        \
        }                                                                                          \
        pc = current + 8;                                                                          \
        goto L_PUSH;                                                                               \
    }
        VM_PAIR_STORE_RETURN(L_F_PAIR_STORE_RETURN_ADD, OP_ADD)
        VM_PAIR_STORE_RETURN(L_F_PAIR_STORE_RETURN_SUB, OP_SUB)
        VM_PAIR_STORE_RETURN(L_F_PAIR_STORE_RETURN_MUL, OP_MUL)
#undef VM_PAIR_STORE_RETURN
        // "push.v local.a; push c; op" on a real in a frame slot: the result
        // pushed (the entry advanced past the operation).
#define VM_SLOT_ARITH_CONST(label, OPC)                                                            \
    label: {                                                                                       \
        const SVMFusedStep* s = &fusedSteps[entry >> 16];                                          \
        const SValue* a = &slots[s->directA];                                                      \
        if (a->kind != VALUE_REAL) goto L_FUSED_PUSH;                                              \
        top -= 16;                                                                                 \
        *AsV(top) = SValue_Real(Arith(OPC, a->val, s->c));                                         \
        VM_NEXT();                                                                                 \
    }
        VM_SLOT_ARITH_CONST(L_F_SLOT_ADD_CONST, OP_ADD)
        VM_SLOT_ARITH_CONST(L_F_SLOT_SUB_CONST, OP_SUB)
        VM_SLOT_ARITH_CONST(L_F_SLOT_MUL_CONST, OP_MUL)
#undef VM_SLOT_ARITH_CONST
#undef VM_PAIR_NARROW
#undef VM_PAIR_VALUE
        L_F_ARITH_LOCAL: {
            const SVMFusedStep* s;
            const SValue* first;
            VM_FUSED_FIRST(false);
            const SValue* n2 = DirectLocal(slots, locals, s->directB, s->slotB);
            if (!n2 || n2->kind != VALUE_REAL) goto L_FUSED_PUSH;
            SValue* dest = DirectLocal(slots, locals, s->directDest, s->dest);
            if (!dest || !PlainNumber(dest->kind)) goto L_FUSED_PUSH;
            SValue r = *first;
            r.val = Arith(s->op, r.val, n2->val);
            *dest = r;
            pc = current + FUSED_LOCAL_STORE_SIZE;
            VM_NEXT();
        }
        L_F_INDEX_READ: L_F_INDEX_WRITE: {
            // The conditions of the three instructions' own paths, all
            // checked before anything changes.
            const SVMFusedStep* s;
            const SValue* first;
            VM_FUSED_FIRST(false);
            int32_t index = Real_ToInt32(first->val);
            SValue* an = DirectLocal(slots, locals, s->directB, s->slotB);
            if (s->kind == FUSE_INDEX_READ) {
                const SValue* element = LocalNumberElement(an, index);
                if (!element) goto L_FUSED_PUSH;
                top -= 16;
                std::memcpy(top, element, sizeof(SValue));
                pc = current + FUSED_INDEX_SIZE;
                VM_NEXT();
            }
            if (!WriteLocalElement(an, index, AsV(top))) goto L_FUSED_PUSH;
            top += 16;
            pc = current + FUSED_INDEX_SIZE;
            VM_NEXT();
        }
        L_F_INDEX_STORE: L_F_INDEX_ARITH: {
            // x (first) and an element of a at the index i holds: the
            // conditions of each instruction's own path, all checked before
            // anything changes.
            const SVMFusedStep* s;
            const SValue* first;
            VM_FUSED_FIRST(false);
            const SValue* in = DirectLocal(slots, locals, s->directB, s->slotB);
            if (!in || in->kind != VALUE_REAL) goto L_FUSED_PUSH;
            int32_t index = Real_ToInt32(in->val);
            SValue* an = DirectLocal(slots, locals, s->directC, s->slotC);
            if (s->kind == FUSE_INDEX_ARITH) {
                // d = x op a[i]
                const SValue* element = LocalNumberElement(an, index);
                if (!element || element->kind != VALUE_REAL) goto L_FUSED_PUSH;
                SValue* dest = DirectLocal(slots, locals, s->directDest, s->dest);
                if (!dest || !PlainNumber(dest->kind)) goto L_FUSED_PUSH;
                SValue r = *first;
                r.val = Arith(s->op, r.val, element->val);
                *dest = r;
                VM_NEXT(); // the entry advanced past the sequence
            }
            // a[i] = x
            if (!WriteLocalElement(an, index, first)) goto L_FUSED_PUSH;
            VM_NEXT();
        }
#undef VM_FUSED_FIRST
        L_FUSED_PUSH:
            // A decoded sequence whose conditions do not hold runs its
            // first push (8 bytes) alone; the entry may have advanced pc
            // past the whole sequence.
            pc = current + 8;
        L_PUSH:
            VM_WORD();
            switch (VM_Type1(word)) {
            case VT_DOUBLE: case VT_LONG: top -= 8; std::memcpy(top, operand, 8); VM_NEXT();
            case VT_INT: case VT_BOOL: top -= 8; WrI(top, VM_ReadInt32(operand)); VM_NEXT();
            case VT_ERROR: top -= 8; WrI(top, VM_Imm16(word)); VM_NEXT();
            case VT_VAR: {
                uint32_t ref = VM_ReadWord(operand);
                if (IsSelfBuiltinWhole(word, ref)) {
                    // A built-in variable of self, read through its getter
                    // straight into the new stack slot.
                    int32_t slot = (int32_t)(ref & VAR_SLOT_MASK);
                    if constexpr (!kDebug) {
                        if (slot >= BUILTIN_SLOT_LIMIT) {
                            // A user variable of self holding a number: the
                            // copy the general read makes.
                            const SVariableNode* held = SelfUserNumber(ctx, word, slot);
                            if (!held) goto general;
                            top -= 16;
                            std::memcpy(top, &held->value, sizeof(SValue));
                            VM_NEXT();
                        }
                    }
                    if (slot >= g_BuiltinVariableCount || !g_BuiltinVariables[slot].getter) goto general;
                    if constexpr (!kDebug) {
                        // argumentN holding a number: what its getter would copy.
                        const SValue* a = ArgumentVariable(slot);
                        if (a && PlainNumber(a->kind)) {
                            top -= 16;
                            std::memcpy(top, a, sizeof(SValue));
                            VM_NEXT();
                        }
                    }
                    top -= 16;
                    SValue* v = AsV(top);
                    const int32_t field = kDebug ? -1 : g_BuiltinVariables[slot].floatOffset;
                    if (field >= 0 && ctx->self) {
                        // A float field of self (x, y...): the real its
                        // getter gives, without the call.
                        float f;
                        std::memcpy(&f, reinterpret_cast<const uint8_t*>(ctx->self) + field, sizeof f);
                        *v = SValue_Real((double)f);
                    } else {
                        SyncContext(ctx, pc, current, word);
                        *v = SValue_Real(0.0);
                        g_VariableNoInstance = false;
                        g_VariableIndexError = false;
                        bool ok = g_BuiltinVariables[slot].getter(ctx->self, ARRAY_INDEX_NONE, v);
                        g_VMContext = ctx;
                        if (__builtin_expect(!ok, 0)) {
                            SValue_Free(v);
                            top += 16;
                            SVarRef r = {slot, ARRAY_INDEX_NONE, VM_Imm16(word), top};
                            PushVarError(ctx, r);
                        }
                        if (__builtin_expect(ctx->stopped, 0)) goto done;
                    }
                    if constexpr (!kDebug) {
                        // "self.v = self.v op constant" (x += 1 in an event):
                        // the arithmetic and the setter of the store follow
                        // at once, as the next three instructions would do.
                        // The decoded table marks the reads its words follow.
                        // (A decoded sequence falls back here only for an
                        // argument that is no real: its step number, read as
                        // a mark, may try, and the value check refuses.)
                        uint32_t op3;
                        double c;
                        int32_t at4, slot4;
                        if (v->kind == VALUE_REAL && (decoded[current >> 2] >> 16) != 0 &&
                            SelfArithStoreFollows(code, length, pc, &op3, &c, &at4, &slot4) &&
                            slot4 < g_BuiltinVariableCount && g_BuiltinVariables[slot4].setter) {
                            uint32_t w4 = VM_ReadWord(code + at4);
                            v->val = Arith(op3, v->val, c);
                            pc = at4 + 8;
                            SyncContext(ctx, pc, at4, w4);
                            g_VariableIndexError = false;
                            g_ArgumentBound = VM_ARGUMENT_SLOTS;
                            bool stored = g_BuiltinVariables[slot4].setter(ctx->self, ARRAY_INDEX_NONE, v);
                            g_VMContext = ctx;
                            if (__builtin_expect(!stored || g_VariableIndexError, 0)) {
                                SVarRef r = {slot4, ARRAY_INDEX_NONE, VM_Imm16(w4), top + 16};
                                PopVarError(ctx, r);
                                goto done;
                            }
                            top += 16;
                            if (__builtin_expect(ctx->stopped, 0)) goto done;
                        }
                    }
                    VM_NEXT();
                }
                if ((word & 0xFFFFu) != ((uint32_t)INSTANCE_LOCAL & 0xFFFFu) ||
                    (ref & (VAR_INSTANCE_IMM | VAR_INSTANCE_ADD)) != VAR_INSTANCE_IMM)
                    goto general;
                const SValue* node =
                    LocalAt(slots, locals, layout, fusedIndex, current, (int32_t)(ref & VAR_SLOT_MASK), false);
                if (!node) goto general;
                if (!(ref & VAR_NO_INDEX)) {
                    // local[index]: a number element of an array read in place.
                    const SValue* element = LocalNumberElement(node, RdI(top));
                    if (!element) goto general;
                    top -= 8;
                    std::memcpy(top, element, sizeof(SValue));
                    VM_NEXT();
                }
                if (!PlainNumber(node->kind)) goto general;
                top -= 16;
                std::memcpy(top, node, sizeof(SValue));
                VM_NEXT();
            }
            default: goto general;
            }
            goto general;
        L_POP:
            VM_WORD();
            if ((word & VM_TYPES_MASK) == VM_TYPES_V_V && IsSelfWord(word)) {
                // A built-in variable of self, written through its setter.
                uint32_t ref = VM_ReadWord(operand);
                if ((ref & (VAR_INSTANCE_IMM | VAR_INSTANCE_ADD | VAR_NO_INDEX)) != (VAR_INSTANCE_IMM | VAR_NO_INDEX))
                    goto general;
                int32_t slot = (int32_t)(ref & VAR_SLOT_MASK);
                if constexpr (!kDebug) {
                    if (slot >= BUILTIN_SLOT_LIMIT) {
                        // A number into a user variable of self that holds
                        // a number: what the general write leaves.
                        SVariableNode* held = SelfUserNumber(ctx, word, slot);
                        if (!held || !PlainNumber(AsV(top)->kind)) goto general;
                        std::memcpy(&held->value, top, sizeof(SValue));
                        top += 16;
                        VM_NEXT();
                    }
                }
                if (slot >= g_BuiltinVariableCount || !g_BuiltinVariables[slot].setter) goto general;
                SyncContext(ctx, pc, current, word);
                g_VariableIndexError = false;
                g_ArgumentBound = VM_ARGUMENT_SLOTS;
                bool ok = g_BuiltinVariables[slot].setter(ctx->self, ARRAY_INDEX_NONE, AsV(top));
                g_VMContext = ctx;
                if (__builtin_expect(!ok || g_VariableIndexError, 0)) {
                    SVarRef r = {slot, ARRAY_INDEX_NONE, VM_Imm16(word), top + 16};
                    PopVarError(ctx, r);
                    goto done;
                }
                SValue_Free(AsV(top));
                top += 16;
                if (__builtin_expect(ctx->stopped, 0)) goto done;
                VM_NEXT();
            }
            if ((word & VM_TYPES_MASK) == VM_TYPES_V_V) {
                uint32_t ref = VM_ReadWord(operand);
                if ((word & 0xFFFFu) != ((uint32_t)INSTANCE_LOCAL & 0xFFFFu) ||
                    (ref & (VAR_INSTANCE_IMM | VAR_INSTANCE_ADD)) != VAR_INSTANCE_IMM)
                    goto general;
                // A frame slot not set yet holds nothing: a store fills it.
                SValue* node = LocalAt(slots, locals, layout, fusedIndex, current, (int32_t)(ref & VAR_SLOT_MASK),
                                       (ref & VAR_NO_INDEX) != 0);
                if (!node) goto general;
                if (ref & VAR_NO_INDEX) {
                    uint32_t k = AsV(top)->kind;
                    uint32_t held = node->kind;
                    bool plain = PlainNumber(held) || held == VM_LOCAL_UNSET;
                    if (PlainNumber(k) && plain) {
                        std::memcpy(node, top, sizeof(SValue));
                        top += 16;
                        VM_NEXT();
                    }
                    if (k == VALUE_STRING && (plain || held == VALUE_STRING)) {
                        // The stored copy would be a duplicate of a text
                        // nobody else holds: the variable takes it over.
                        if (held == VALUE_STRING) SValue_Free(node);
                        std::memcpy(node, top, sizeof(SValue));
                        top += 16;
                        VM_NEXT();
                    }
                    goto general;
                }
                // local[index] := number, in an array this variable may
                // write in place (its owner, or the only holder).
                if (!WriteLocalElement(node, RdI(top), AsV(top + 8))) goto general;
                top += 24;
                VM_NEXT();
            }
            goto general;
        L_ADD: L_SUB: L_MUL: {
            VM_WORD();
            uint32_t types = (word & VM_TYPES_MASK);
            uint32_t op = VM_Op(word);
            if (types == VM_TYPES_V_V) {
                SValue* r = AsV(top);
                SValue* l = AsV(top + 16);
                if (r->kind == VALUE_REAL && l->kind == VALUE_REAL) {
                    l->val = Arith(op, l->val, r->val);
                    top += 16;
                    VM_NEXT();
                }
            } else if (types == VM_TYPES_D_V || types == VM_TYPES_I_V) {
                // A real variable and a double or a whole number (which
                // converts exactly): a real, as the general rules give.
                SValue* l = AsV(top + 8);
                if (l->kind == VALUE_REAL) {
                    l->val = Arith(op, l->val, types == VM_TYPES_D_V ? RdD(top) : (double)RdI(top));
                    top += 8;
                    VM_NEXT();
                }
            } else if (types == VM_TYPES_V_I) {
                // A whole number and a real variable.
                SValue* r = AsV(top);
                if (r->kind == VALUE_REAL) {
                    double v = Arith(op, (double)RdI(top + 16), r->val);
                    top += 8;
                    *AsV(top) = SValue_Real(v);
                    VM_NEXT();
                }
            } else if (types == VM_TYPES_D_D) {
                WrD(top + 8, Arith(op, RdD(top + 8), RdD(top)));
                top += 8;
                VM_NEXT();
            } else if (types == VM_TYPES_I_I) {
                int32_t a = RdI(top + 8), b = RdI(top);
                WrI(top + 8, op == OP_ADD ? Add32(a, b) : op == OP_SUB ? Sub32(a, b) : Mul32(a, b));
                top += 8;
                VM_NEXT();
            }
            goto general;
        }
        L_NEG:
            VM_WORD();
            if (VM_Type1(word) == VT_VAR && AsV(top)->kind == VALUE_REAL) {
                AsV(top)->val = -AsV(top)->val;
                VM_NEXT();
            }
            goto general;
        L_SLT: L_SLE: L_SEQ: L_SNE: L_SGE: L_SGT: {
            VM_WORD();
            uint32_t types = (word & VM_TYPES_MASK);
            double diff;
            int32_t consumed;
            if (types == VM_TYPES_D_V && AsV(top + 8)->kind == VALUE_REAL) {
                diff = AsV(top + 8)->val - RdD(top);
                consumed = 16;
            } else if (types == VM_TYPES_I_V && AsV(top + 8)->kind == VALUE_REAL) {
                diff = AsV(top + 8)->val - (double)RdI(top);
                consumed = 16;
            } else if (types == VM_TYPES_V_I && AsV(top)->kind == VALUE_REAL) {
                diff = (double)RdI(top + 16) - AsV(top)->val;
                consumed = 16;
            } else if (types == VM_TYPES_V_V && AsV(top + 16)->kind == VALUE_REAL && AsV(top)->kind == VALUE_REAL) {
                diff = AsV(top + 16)->val - AsV(top)->val;
                consumed = 24;
            } else if (types == VM_TYPES_D_D) {
                diff = RdD(top + 8) - RdD(top);
                consumed = 8;
            } else {
                goto general;
            }
            top += consumed;
            WrI(top, CompareByDiff(VM_Op(word), diff) ? 1 : 0);
            VM_NEXT();
        }
        L_B:
            VM_WORD();
            CountBranch();
            pc = current + 4 * VM_BranchWords(word);
            VM_NEXT();
        L_BT: L_BF: {
            VM_WORD();
            CountBranch();
            bool value = RdI(top) != 0;
            top += 8;
            if (value == (VM_Op(word) == OP_BT)) pc = current + 4 * VM_BranchWords(word);
            VM_NEXT();
        }
        L_CONV:
            VM_WORD();
            if ((word & VM_TYPES_MASK) == VM_TYPES_D_V) { // d to v
                double d = RdD(top);
                top -= 8;
                *AsV(top) = SValue_Real(d);
                VM_NEXT();
            }
            if ((word & VM_TYPES_MASK) == VM_TYPES_I_V) { // i to v (a whole-number argument)
                double d = (double)RdI(top);
                top -= 8;
                *AsV(top) = SValue_Real(d);
                VM_NEXT();
            }
            if ((word & VM_TYPES_MASK) == VM_TYPES_V_I && AsV(top)->kind == VALUE_REAL) { // v to i
                int32_t i = Real_ToInt32(AsV(top)->val);
                top += 8;
                WrI(top, i);
                VM_NEXT();
            }
            goto general;
        L_POPZ:
            VM_WORD();
            if (VM_TopOf(word) != 0xFF) {
                uint32_t t = VM_Type1(word);
                if (t <= VT_BOOL || t == VT_ERROR) { top += 8; VM_NEXT(); }
            }
            goto general;
        L_LOGIC:
            VM_WORD();
            // and, or, xor of two booleans (comparison results): what the
            // general operation gives, without leaving the loop.
            if ((word & VM_TYPES_MASK) == VM_TYPES_B_B) {
                int32_t r = RdI(top), l = RdI(top + 8);
                uint32_t op = VM_Op(word);
                int32_t v = op == OP_AND ? (l == 1 && r == 1) : op == OP_OR ? (l == 1 || r == 1) : ((l != 0) != (r != 0));
                top += 8;
                WrI(top, v);
                VM_NEXT();
            }
            goto general;
        L_OTHER:
            VM_WORD();
            goto general;
    }

    // Calls and returns go to their handlers directly (a second dispatch
    // through the general switch would cost another indirect jump).
L_F_CALL_SCRIPT:
    if constexpr (!kDebug) {
        // The decoded entry holds the script and the count of arguments.
        callIndex = (entry >> 16) & 0xFFFu;
        callArgc = (int32_t)(entry >> 28);
        goto call_script;
    }
L_CALL:
    VM_WORD();
    if constexpr (!kDebug) {
        callIndex = (uint32_t)(VM_ReadInt32(operand) - FUNCTION_ID_SCRIPT);
        callArgc = (int32_t)VM_Count16(word);
        if (VM_Type1(word) == VT_INT && callArgc <= VM_ARGUMENT_SLOTS) goto call_script;
    }
    goto call_general;
call_script:
    __attribute__((unused));
    if constexpr (!kDebug) {
        // A script with byte code: straight into it (what Op_Call does
        // after its checks, without the checks of the other kinds of call).
        // Nothing reads the context's position before the callee's first
        // instruction: the frame keeps where the caller goes on.
        uint32_t index = callIndex;
        int32_t argc = callArgc;
        if (index < (uint32_t)g_Scripts.count && !g_TraceCalls) {
            const CScript* script = g_Scripts.scripts[index];
            CCode* callee = script ? script->GetCode() : nullptr;
            const VMBuffer* bytes = callee ? callee->m_pByteCode : nullptr;
            if (bytes && bytes->m_Length > 0) {
                ctx->currentInstruction = current;
                // The caller's table is the one the loop runs on (its
                // buffer's, of the current generation).
                const SVMFusedTable* caller = table;
                uint32_t callerGeneration = caller ? caller->generation : 0;
                // The callee's table as its buffer keeps it: a table of the
                // current generation was built from these bytes (they change
                // in place only with breakpoints, which start a generation),
                // and holds their frame layout. (Building one may start a
                // generation: the caller's table is then looked up again on
                // the return.)
                const SVMFusedTable* entered = bytes->m_pFused;
                if (__builtin_expect(!entered || entered->generation != g_VMCodeGeneration, 0))
                    entered = FusedTableOf(bytes);
                top = EnterScript(ctx, top, argc, callee, pc, caller, callerGeneration,
                                  entered ? entered->layout : nullptr);
                pc = 0;
                code = ctx->code;
                length = ctx->codeLength;
                locals = nullptr;
                slots = ctx->localSlots;
                layout = ctx->layout;
                VM_USE_TABLE(entered);
                VM_NEXT();
            }
        }
        VM_WORD();
    }
call_general:
    SyncContext(ctx, pc, current, word);
    top = Op_Call(word, top, operand, ctx);
    goto resume;
L_END:
    goto done;
L_F_ARITH_STORE:
    if constexpr (!kDebug) {
        // Two reals into a local that holds a number or nothing yet: what
        // the operation and the store leave.
        const SValue* r = AsV(top);
        const SValue* l = AsV(top + 16);
        SValue* d = &slots[(entry >> 16) & 0xFFu];
        if (r->kind == VALUE_REAL && l->kind == VALUE_REAL && (PlainNumber(d->kind) || d->kind == VM_LOCAL_UNSET)) {
            *d = SValue_Real(Arith(entry >> 24, l->val, r->val));
            top += 32;
            VM_NEXT_KEEP();
        }
        pc = current + 4;
        goto L_ADD;
    }
    goto L_ADD;
L_F_PUSH_WHOLE:
    if constexpr (!kDebug) {
        // The real the two instructions leave.
        top -= 16;
        *AsV(top) = SValue_Real((double)(int16_t)(entry >> 16));
        VM_NEXT();
    }
    goto L_PUSH;
L_F_PUSH_LOCAL:
    if constexpr (!kDebug) {
        // A whole local in a frame slot holding a number: its copy.
        const SValue* v = &slots[entry >> 16];
        if (PlainNumber(v->kind)) {
            top -= 16;
            std::memcpy(top, v, sizeof(SValue));
            VM_NEXT();
        }
    }
    goto L_PUSH;
L_F_POP_LOCAL:
    if constexpr (!kDebug) {
        // A number into a whole local in a frame slot that holds a number
        // or nothing yet.
        SValue* v = &slots[entry >> 16];
        if (PlainNumber(AsV(top)->kind) && (PlainNumber(v->kind) || v->kind == VM_LOCAL_UNSET)) {
            std::memcpy(v, top, sizeof(SValue));
            top += 16;
            VM_NEXT_KEEP();
        }
    }
    goto L_POP;
L_F_PUSH_ARGUMENT:
    if constexpr (!kDebug) {
        // "push.v argumentN" of a number: the copy its getter makes.
        const SValue* a = VM_ArgumentSlot((int32_t)(entry >> 16));
        if (PlainNumber(a->kind)) {
            top -= 16;
            std::memcpy(top, a, sizeof(SValue));
            VM_NEXT();
        }
    }
    goto L_PUSH;
L_F_RETURN_ARGUMENT:
    if constexpr (!kDebug) {
        // "push.v argumentN; ret.v" in a script: what the two do when the
        // slot holds a number and nothing else is left above the frame.
        const SValue* a = VM_ArgumentSlot((int32_t)(entry >> 16));
        if (ctx->depth > 0 && PlainNumber(a->kind) && top >= (uint8_t*)slots) {
            MoveValue(&returned, a);
            goto return_value;
        }
    }
    goto L_PUSH;
L_F_ARGUMENT_STORE:
    if constexpr (!kDebug) {
        // A number argument into a whole local in a frame slot that holds
        // a number or nothing yet: what the read and the store leave.
        const SValue* a = VM_ArgumentSlot((int32_t)((entry >> 16) & 0xFFu));
        SValue* v = &slots[entry >> 24];
        if (PlainNumber(a->kind) && (PlainNumber(v->kind) || v->kind == VM_LOCAL_UNSET)) {
            MoveValue(v, a);
            VM_NEXT_KEEP();
        }
        pc = current + 8;
    }
    goto L_PUSH;
L_F_RETURN_LOCAL:
    if constexpr (!kDebug) {
        // "push.v local; ret.v" in a script: what the two do when the frame
        // slot holds a number and nothing else is left above the frame.
        const SValue* v = &slots[entry >> 16];
        if (ctx->depth > 0 && PlainNumber(v->kind) && top >= (uint8_t*)slots) {
            MoveValue(&returned, v);
            goto return_value;
        }
    }
    goto L_PUSH;
L_RET:
    VM_WORD();
    if constexpr (!kDebug) {
        // A script returning a variable with nothing else left above its
        // frame (what Op_Ret does, without releasing leftovers).
        if (ctx->depth > 0 && VM_Type1(word) == VT_VAR && top + sizeof(SValue) >= (uint8_t*)slots) {
            MoveValue(&returned, top);
            goto return_value;
        }
    }
    SyncContext(ctx, pc, current, word);
    top = Op_Ret(word, top, ctx);
    goto resume;
return_value:
    __attribute__((unused));
    if constexpr (!kDebug) {
        // The caller's table comes back with the frame while no new code
        // generation began during the call (one that did may have rebuilt
        // or freed it).
        const SVMCallFrame* f = (const SVMCallFrame*)ctx->framePointer;
        const SVMFusedTable* back = f->table;
        uint32_t backGeneration = f->tableGeneration;
        top = LeaveScript(ctx, &returned);
        if (__builtin_expect(!back || backGeneration != g_VMCodeGeneration, 0)) goto resume_script;
        pc = ctx->pc;
        code = ctx->code;
        length = ctx->codeLength;
        locals = ctx->locals;
        slots = ctx->localSlots;
        layout = ctx->layout;
        VM_USE_TABLE(back);
        VM_NEXT();
    }
    goto resume;

general:
    // Everything else, with the context up to date. Only calls (built-in
    // functions), stores into built-in variables (their setters) and break
    // words (the debugger waits) may write the argument slots: after any
    // other instruction the bound the loop had still holds.
    SyncContext(ctx, pc, current, word);
    {
        int32_t bound = g_ArgumentBound;
        g_ArgumentBound = VM_ARGUMENT_SLOTS;
        uint32_t op = VM_Op(word);
        // A pop without a variable operand (the slot-move form has none,
        // whatever its operand bit says) is counted as one that may write:
        // its operand is not read.
        bool mayWrite = op == OP_CALL || VM_TopOf(word) == 0xFF ||
                        (op == OP_POP && (!(word & VM_FLAG_OPERAND) || VM_InterpOperandSize(VM_Type1(word)) == 0 ||
                                          (int32_t)(VM_ReadWord(operand) & VAR_SLOT_MASK) < BUILTIN_SLOT_LIMIT));
        top = VM_Dispatch(word, top, operand, ctx);
        if (!mayWrite) g_ArgumentBound = bound;
    }
resume:
    {
        g_VMContext = ctx;
        if (__builtin_expect(ctx->stopped, 0)) goto done;
        pc = ctx->pc;
        code = ctx->code;
        length = ctx->codeLength;
        locals = ctx->locals;
        slots = ctx->localSlots;
        layout = ctx->layout;
        limit = ctx->stackBase + VM_STACK_MARGIN;
        if constexpr (!kDebug) {
            VM_LOAD_TABLES();
            VM_PC_INSIDE();
            if (__builtin_expect(g_VMDebugActive, 0)) {
                ctx->relaunch = true;
                goto done;
            }
        }
        VM_NEXT();
    }

resume_script:
    __attribute__((unused));
    // The inline script call or return: only the code and its locals
    // changed (nothing outside the interpreter ran, so the run cannot have
    // stopped, the stack not moved and no debugger appeared).
    if constexpr (!kDebug) {
        pc = ctx->pc;
        code = ctx->code;
        length = ctx->codeLength;
        locals = ctx->locals;
        slots = ctx->localSlots;
        layout = ctx->layout;
        VM_LOAD_TABLES();
        VM_PC_INSIDE();
        VM_NEXT();
    }
    goto resume;

done:
#undef VM_NEXT
#undef VM_NEXT_KEEP
#undef VM_WORD
#undef VM_PC_INSIDE
#undef VM_LOAD_TABLES
#undef VM_USE_TABLE
    if (!ctx->stopped) ctx->pc = pc;
    topRef = top;
}

// What a run left on the stack at its end: its result, when asked for,
// comes from the top item, and every item is released.
__attribute__((noinline, cold)) void TakeEndItems(SVMContext* ctx, SValue* result, uint8_t* top, int32_t endLayout)
{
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

// Inlined into the one run entry: an event's run passes through it once.
__attribute__((always_inline)) inline void ExecLoop(SVMContext* ctx, SValue* result)
{
    int32_t savedArgc = g_ArgumentCount;
    SValue* savedBase = g_ArgumentBase;
    uint8_t* top = ctx->initialTop;
    int32_t endLayout = -1; // offset whose layout describes the stack at the end

    for (;;) {
        if (g_VMDebugActive) RunInstructions<true>(ctx, top);
        else RunInstructions<false>(ctx, top);
        if (ctx->relaunch && !ctx->stopped) {
            ctx->relaunch = false;
            continue;
        }
        ctx->relaunch = false;
        if (ctx->stopped) {
            top = Unwind(ctx, top, result);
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

    g_ArgumentBase = savedBase;
    g_ArgumentCount = savedArgc;
    if (endLayout >= 0 && top < ctx->initialTop) TakeEndItems(ctx, result, top, endLayout);
}

} // namespace

namespace {

// One run of byte code. `locals` null: the run takes a fresh local list
// from the pool; otherwise it uses (and leaves) the given one.
__attribute__((always_inline)) inline void ExecCodeWith(const char* codeName, CInstance* self, CInstance* other,
                                                        const VMBuffer* byteCode, SValue* result,
                                                        const VMBuffer* debugTable, const char* sourceText,
                                                        CVariableList* locals)
{
    if (!byteCode || !byteCode->m_pBuffer || byteCode->m_Length <= 0) return;
    if (g_TraceCalls) g_DebugConsole->Output("script = %s\n", codeName ? codeName : "");
    if (g_VMHaltAll) return;
    // Runs nest on the machine stack (a built-in that runs code): none
    // starts below its floor.
    if (__builtin_expect(MachineStackLow(), 0)) {
        VM_StackOverflow(codeName);
        return;
    }

    // Every field is set one by one: a block clear of the record (a string
    // store on x86) costs more than the rest of starting a short event.
    SVMContext ctx;
    ctx.locals = nullptr;
    ctx.operandSize = 0;
    ctx.pc = 0;
    ctx.depth = 0;
    ctx.currentInstruction = 0;
    ctx.withFrames = nullptr;
    ctx.withCount = 0;
    ctx.withCapacity = 0;
    ctx.withBase = 0;
    ctx.stopped = false;
    ctx.relaunch = false;
    ctx.self = self;
    ctx.other = other;
    ctx.stackSize = VM_STACK_BLOCK;
    ctx.stackBase = NewStackBlock(VM_STACK_BLOCK);
    ctx.code = byteCode->m_pBuffer;
    ctx.codeLength = byteCode->m_Length;
    ctx.byteCode = byteCode;
    ctx.script = nullptr;
    ctx.runDebugTable = debugTable;
    ctx.runSourceText = sourceText;
    ctx.runName = codeName;
    ctx.framePointer = ctx.stackBase + ctx.stackSize - RESULT_BOUND;
    // The code's locals: frame slots below the initial top, none set (a
    // watch sees the paused code's locals in them).
    const SVMFrameLayout* layout = FrameLayoutOf(byteCode);
    ctx.layout = layout;
    ctx.localSlots = (SValue*)ctx.framePointer - layout->count;
    ClearSlots(ctx.localSlots, layout->count);
    if (locals) {
        for (int32_t i = 0; i < layout->count; i++) {
            if (const SVariableNode* node = locals->Find(layout->slots[i])) {
                ctx.localSlots[i] = SValue_Real(0.0);
                SValue_Assign(&ctx.localSlots[i], &node->value);
            }
        }
    }
    ctx.initialTop = (uint8_t*)ctx.localSlots;
    ctx.exitOffset = -1;
    SVMContext* outer = g_VMContext;
    g_VMContext = &ctx;
    // A watch runs on the paused code's locals; any other run takes a list
    // from the pool only when its code first needs one.
    ctx.locals = locals;
    // Whoever ran before may have written any argument slot: the bound
    // is what the slots hold now (an event's code usually finds them all
    // real 0, and its script calls then save and restore none).
    g_ArgumentBound = ArgumentsInUse();

    ExecLoop(&ctx, result);
    g_ArgumentBound = VM_ARGUMENT_SLOTS;

    ReleaseSlots(ctx.localSlots, ctx.layout->count);
    if (ctx.locals && ctx.locals != locals) ReleaseLocalsFast();
    if (ctx.withFrames) MemoryManager_Free(ctx.withFrames);
    FreeStackBlock(ctx.stackBase, ctx.stackSize);
    g_VMContext = outer;
}

} // namespace

void VM_ExecCode(const char* codeName, CInstance* self, CInstance* other, const VMBuffer* byteCode, SValue* result,
                 const VMBuffer* debugTable, const char* sourceText)
{
    ExecCodeWith(codeName, self, other, byteCode, result, debugTable, sourceText, nullptr);
}

bool VM_ExecPlainCode(CInstance* self, CInstance* other, const CCode* code)
{
    const VMBuffer* byteCode = code->m_pByteCode;
    if (!byteCode || byteCode->m_Length <= 0 || code->m_pNative || code->m_Kind == CODE_CONSTANT) return false;
    g_CodeErrorFlag = false;
    // A profiler block around the code while the profiler records.
    const bool profiled = g_ProfilerActive != 0;
    if (profiled) [[unlikely]] g_Profiler.BeginBlock(PROFILE_KIND_CODE, Code_ProfileIndex(code));
    ExecCodeWith(code->m_pName, self, other, byteCode, nullptr, code->m_pDebugTable, code->m_pLineSource, nullptr);
    if (profiled) [[unlikely]] g_Profiler.EndBlock();
    return true;
}

void VM_ExecWatch(CInstance* self, CInstance* other, const VMBuffer* byteCode, CVariableList* locals, SValue* result)
{
    ExecCodeWith("watch", self, other, byteCode, result, nullptr, nullptr, locals);
}
