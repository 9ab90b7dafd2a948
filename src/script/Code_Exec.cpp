// Running code objects.
#include "script/Code_Exec.h"

#include "base/Profiler.h"
#include "script/Code_ExecTree.h"
#include "script/VM.h"
#include "script/VMBuffer.h"
#include "script/VM_Error.h"

void Code_FreeAll()
{
    Code_FreeTable();
    Code_Exec_FreeLocals();
}

// ---- running ---------------------------------------------------------------------------------

bool Code_Exec_Run(CInstance* self, CInstance* other, CCode* code, SValue* result)
{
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
        if (!self || !other) {
            Code_Error_Compile(code, 0, "Internal Error: Executing code for nil instance.");
            return false;
        }
        if (!code->m_pRoot) return true;
        return Code_Exec_Tree(self, other, code, result);
    }
    if (code->m_Kind == CODE_CONSTANT) {
        if (result) SValue_Assign(result, &code->m_Constant);
        return true;
    }
    if (code->m_pNative) {
        if (code->m_pNative->function) code->m_pNative->function(self, other, nullptr, 0, nullptr);
        else if (code->m_pNative->event) code->m_pNative->event(self, other);
    } else if (code->m_pByteCode && code->m_pByteCode->m_Length > 0) {
        // A profiler block around the code while the profiler records.
        const bool profiled = g_ProfilerActive != 0;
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
