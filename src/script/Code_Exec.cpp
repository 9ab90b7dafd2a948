// Running code objects.
#include "script/Code_Exec.h"

#include "base/MemoryManager.h"
#include "base/Profiler.h"
#include "script/Code_ExecTree.h"
#include "script/Script_Class.h"
#include "script/Script_Table.h"
#include "script/VM.h"
#include "script/VMBuffer.h"
#include "script/VM_Error.h"

#include <cstdio>
#include <cstring>

void Code_FreeAll()
{
    // Frees the code table first, then the tree executor's pooled local-variable lists.
    Code_FreeTable();
    Code_Exec_FreeLocals();
}

// ---- running ---------------------------------------------------------------------------------

bool Code_Exec_Run(CInstance* self, CInstance* other, CCode* code, SValue* result)
{
    // The flag is cleared first, because Code_Error_Compile keeps only the first error after a
    // clear; without this, an error left over from an earlier run would hide this run's error.
    g_CodeErrorFlag = false;
    if (!code) return false;
    // With the tree executor, code compiled from text runs its tree; byte
    // code that came with the data file and native code run as always.
    if (!g_UseByteCode && !code->m_pNative && !code->m_pByteCode) {
        if (!code->m_Compiled) {
            Code_Error_Compile(code, 0, "Internal Error: Executing non-compiled code->");
            return false;
        }
        if (code->m_Kind == CODE_CONSTANT) {
            if (result) SValue_Assign(result, &code->m_Constant);
            return true;
        }
        // Only the tree path checks the instances; constants have already returned by then.
        if (!self || !other) {
            Code_Error_Compile(code, 0, "Internal Error: Executing code for nil instance.");
            return false;
        }
        // A compiled tree with no root has nothing to run and counts as success.
        if (!code->m_pRoot) return true;
        return Code_Exec_Tree(self, other, code, result, Script_Run);
    }
    if (code->m_Kind == CODE_CONSTANT) {
        if (result) SValue_Assign(result, &code->m_Constant);
        return true;
    }
    // Native code gets no result and no arguments here, and every path after the tree branch
    // returns true.
    if (code->m_pNative) {
        if (code->m_pNative->function) code->m_pNative->function(self, other, nullptr, 0, nullptr);
        else if (code->m_pNative->event) code->m_pNative->event(self, other);
    } else if (code->m_pByteCode && code->m_pByteCode->m_Length > 0) {
        // A profiler block around the code while the profiler records.
        const bool profiled = g_ProfilerActive != 0;
        // The profiler flag is read once, so EndBlock pairs with BeginBlock even if the profiler
        // is switched during the run.
        if (profiled) [[unlikely]] g_Profiler.BeginBlock(PROFILE_KIND_CODE, Code_ProfileIndex(code));
        VM_ExecCode(code->m_pName, self, other, code->m_pByteCode, result, code->m_pDebugTable, code->m_pLineSource);
        if (profiled) [[unlikely]] g_Profiler.EndBlock();
    }
    return true;
}

bool Code_Exec_RunReport(CInstance* self, CInstance* other, CCode* code, SValue* result)
{
    bool ok = Code_Exec_Run(self, other, code, result);
    if (!ok) {
        // Reports the recorded text, then clears the flag so that the next error can be recorded.
        Code_Error_Runtime(g_CodeErrorText, false);
        g_CodeErrorFlag = false;
    }
    return ok;
}

bool Code_Exec_RunOrError(CInstance* self, CInstance* other, CCode* code, SValue* result)
{
    bool ok = Code_Exec_Run(self, other, code, result);
    if (!ok && result) SValue_SetString(result, "ERROR");
    return ok;
}

// ---- scripts ---------------------------------------------------------------------------------

bool Script_Run(int32_t index, CInstance* self, CInstance* other, int32_t argc, SValue* result, const SValue* args)
{
    // A missing script gives false without touching the argument slots.
    CScript* script = Script_Get(index);
    if (!script) return false;
    CCode* code = script->GetCode();
    // Nothing to run: native code, or empty byte code. Under the tree
    // executor a script's code is its syntax tree, which always runs.
    bool tree = !g_UseByteCode && code && code->m_pRoot;
    // Code with nothing to run returns true before the slots are swapped; a script without code
    // falls through to its native function.
    if (code && !tree && (code->m_pNative || !code->m_pByteCode || code->m_pByteCode->m_Length == 0)) return true;
    // The argument count is clamped, so -3 becomes 0 and a count above the slot total becomes that
    // total.
    if (argc < 0) argc = 0;
    if (argc > VM_ARGUMENT_SLOTS) argc = VM_ARGUMENT_SLOTS;

    // The script's arguments are all in g_Arguments, whoever called: the
    // caller's slots (and where its passed ones lie) come back afterwards.
    SValue saved[VM_ARGUMENT_SLOTS];
    // A bitwise copy: the caller's values are not freed here, and the same bits are put back at
    // the end.
    std::memcpy(saved, g_Arguments, sizeof(saved));
    SValue* savedBase = g_ArgumentBase;
    int32_t savedCount = g_ArgumentCount;
    g_ArgumentBase = g_Arguments;
    // Slots beyond argc are set to real 0, so the script never sees the caller's leftover values.
    for (int32_t i = 0; i < VM_ARGUMENT_SLOTS; i++) {
        g_Arguments[i] = SValue_Real(0.0);
        if (i < argc) SValue_Assign(&g_Arguments[i], &args[i]);
    }
    g_ArgumentCount = argc;
    bool ok = true;
    if (code) {
        ok = Code_Exec_RunOrError(self, other, code, result);
        if (!ok) {
            char text[1024];
            // The combined text is cut to 1023 characters by snprintf.
            snprintf(text, sizeof(text), "In script %s:\n%s", Script_GetName(index), g_CodeErrorText ? g_CodeErrorText : "");
            if (g_CodeErrorText) MemoryManager_Free(g_CodeErrorText);
            g_CodeErrorText = MemStrDup(text);
        }
    } else if (script->m_pNative) {
        SValue* slots[VM_ARGUMENT_SLOTS];
        // The native function gets pointers to every slot; argc tells how many of them hold
        // arguments.
        for (int32_t i = 0; i < VM_ARGUMENT_SLOTS; i++) slots[i] = &g_Arguments[i];
        if (script->m_pNative->function) script->m_pNative->function(self, other, result, argc, slots);
        else if (script->m_pNative->event) script->m_pNative->event(self, other);
    }
    // The script's own values are freed before the caller's copies are restored over them.
    for (int32_t i = 0; i < VM_ARGUMENT_SLOTS; i++) SValue_Free(&g_Arguments[i]);
    std::memcpy(g_Arguments, saved, sizeof(saved));
    g_ArgumentBase = savedBase;
    g_ArgumentCount = savedCount;
    return ok;
}
