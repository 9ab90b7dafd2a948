// Step checks and the instruction counter of the debugger hooks (see
// VM_Step.h).
#include "script/VM_Step.h"

#include "base/Timing.h"
#include "script/VM_Context.h"
#include "script/VMBuffer.h"
#include "script/VM_DebugHook.h"

// Mode -1 means no step is pending.
SVMStepState g_StepState = {-1, nullptr, -1, 0};
bool g_VMForcedBreak = false;
int32_t g_VMInstructionCounter = 0;

namespace {

// Instructions between two looks at the poll clock, and the poll period.
constexpr int32_t POLL_INSTRUCTIONS = 20000;
constexpr int64_t POLL_PERIOD_US = 500000;

} // namespace

bool VM_DebugHooks(SVMContext* ctx)
{
    // The clock is read only every 20000 instructions, and the link is ticked only when more than
    // half a second has passed since its last poll.
    if (++g_VMInstructionCounter > POLL_INSTRUCTIONS) {
        g_VMInstructionCounter = 0;
        if (Timing_GetMicroseconds() - g_VMDebugLastPoll > POLL_PERIOD_US) g_VMDebugHook.tick();
    }
    // Code info is looked up only while a step is pending.
    SVMCodeInfo running = g_StepState.mode >= 0 ? VM_RunningCode(ctx) : SVMCodeInfo{nullptr, nullptr, nullptr};
    if (running.sourceText) {
        const SVMDebugEntry* entry = VM_FindDebugEntry(running.debugTable, ctx->currentInstruction + 4);
        int32_t line = VM_SourceLineOf(entry, running.sourceText, nullptr);
        bool sameSource = running.sourceText == g_StepState.source;
        // A step ends only on a change of line or source: "into" breaks at once, "over" only at
        // the same or a shallower depth, and "out" only at such a depth and in another source.
        if (!(sameSource && line == g_StepState.line)) {
            bool shallow = ctx->depth <= g_StepState.depth;
            switch (g_StepState.mode) {
            case 0: g_VMForcedBreak = true; break;
            case 1: if (shallow) g_VMForcedBreak = true; break;
            case 2: if (shallow && !sameSource) g_VMForcedBreak = true; break;
            default: break;
            }
        }
    }
    if (!g_VMForcedBreak) return false;
    g_VMForcedBreak = false;
    // A break uses up the step, so the mode goes back to -1 and a new step request is needed.
    g_StepState.mode = -1;
    return true;
}
