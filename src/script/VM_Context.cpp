// The running context's queries: the code, self and other, locals and
// argument slots of a level of the run in progress.
#include "script/VM_Context.h"

#include "script/Code_Record.h"
#include "script/Script_State.h"
// The frame-slot layout (SVMFrameLayout, VM_LOCAL_UNSET) that VM_CollectLocals reads.
#include "script/VM_DecodedForm.h"
#include "script/VariableList.h"

SVMContext* g_VMContext = nullptr;

void Code_FreeArguments()
{
    for (SValue& a : g_Arguments) SValue_Free(&a);
    g_ArgumentBase = g_Arguments;
    g_ArgumentCount = 0;
}

SVMCodeInfo VM_RunningCode(const SVMContext* ctx, const SVMCallFrame* frame)
{
    const CCode* script = frame ? frame->script : ctx->script;
    if (script) return {script->m_pName, script->m_pDebugTable, script->m_pLineSource};
    return {ctx->runName, ctx->runDebugTable, ctx->runSourceText};
}

void VM_FrameInstances(const SVMContext* ctx, const SVMCallFrame* frame, CInstance** self, CInstance** other)
{
    // From the running level outwards: each level starts with the self and
    // other its caller had; its outermost with-block (if one is open) keeps
    // them, else they are still its own.
    CInstance* s = ctx->self;
    CInstance* o = ctx->other;
    int32_t above = ctx->withCount;
    int32_t base = ctx->withBase;
    const uint8_t* at = ctx->framePointer;
    const uint8_t* end = ctx->stackBase + ctx->stackSize;
    for (int32_t d = 0; d < ctx->depth; d++) {
        const SVMCallFrame* f = (const SVMCallFrame*)at;
        if (above > base && base >= 0 && base < ctx->withCount) {
            s = ctx->withFrames[base].savedSelf;
            o = ctx->withFrames[base].savedOther;
        }
        if (f == frame) break;
        above = base;
        base = f->withBase;
        at = end - f->frameDistance;
    }
    *self = s;
    *other = o;
}

SValue* VM_FrameSlots(const SVMContext* ctx, const SVMCallFrame* frame)
{
    uint8_t* callerFrame = ctx->stackBase + ctx->stackSize - frame->frameDistance;
    return (SValue*)callerFrame - frame->layout->count;
}

const SValue* VM_FrameArgument(const SVMCallFrame* frame, int32_t n)
{
    static const SValue zero = SValue_Real(0.0);
    if (n < 0 || n >= VM_ARGUMENT_SLOTS) return &zero;
    if (frame->argumentBase != g_Arguments && n < frame->argumentCount) return &frame->argumentBase[n];
    // The caller's slots of g_Arguments: those below its bound were saved
    // in the frame, the rest were real 0.
    return n < frame->argumentBound ? &frame->arguments[n] : &zero;
}

void VM_CollectLocals(const SVMContext* ctx, const SVMCallFrame* frame, CVariableList* out)
{
    out->Clear();
    if (!ctx) return;
    const CVariableList* list = frame ? frame->locals : ctx->locals;
    const SValue* slots =
        frame ? VM_FrameSlots(ctx, frame) : ctx->localSlots;
    const SVMFrameLayout* layout = frame ? frame->layout : ctx->layout;
    if (list) out->CopyFrom(list);
    for (int32_t i = 0; layout && i < layout->count; i++) {
        if (slots[i].kind == VM_LOCAL_UNSET) continue;
        SValue_Assign(&out->FindOrAdd(layout->slots[i])->value, &slots[i]);
    }
}

void VM_StopRun(SVMContext* context)
{
    if (!context) return;
    context->stopped = true;
}
