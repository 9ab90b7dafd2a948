// Compiling the scripts when the game is prepared, and running a script with
// arguments.
#include "script/Script_Main.h"

#include "base/MemoryManager.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Script_Class.h"
#include "script/Script_State.h"
#include "script/VMBuffer.h"
#include "script/VM_Error.h"

#include <cstdio>
#include <cstring>
#include <string>

bool CScript::Compile()
{
    if (g_CodeIsNative) {
        if (m_CodeIndex >= 0 && m_CodeIndex < g_NativeCodeCount) m_pNative = &g_NativeCodeTable[m_CodeIndex];
        return true;
    }
    if (g_CodeChunkPresent && g_CodeChunk.count > 0) {
        m_pCode = new CCode(m_CodeIndex, false);
        if (m_pCode->m_LoadFailed) {
            delete m_pCode;
            m_pCode = nullptr;
            return false;
        }
        return true;
    }
    const char* text = GetText();
    if (!text || !*text) return true;
    m_pCode = new CCode(text, false);
    std::string name = std::string("Script.") + (m_pName ? m_pName : "");
    if (name.size() > 255) name.resize(255);
    return m_pCode->Compile(name.c_str());
}

bool Script_Prepare()
{
    for (int32_t i = 0; i < g_Scripts.count; i++) {
        CScript* script = g_Scripts.scripts[i];
        if (!script) continue;
        if (!script->Compile()) {
            char text[2048];
            snprintf(text, sizeof(text), "COMPILATION ERROR in Script: %s\n%s", script->m_pName ? script->m_pName : "",
                     g_CodeErrorText ? g_CodeErrorText : "");
            Code_Error_Notify(text, true);
            return false;
        }
    }
    return true;
}

bool Script_Run(int32_t index, CInstance* self, CInstance* other, int32_t argc, SValue* result, const SValue* args)
{
    CScript* script = Script_Get(index);
    if (!script) return false;
    CCode* code = script->GetCode();
    // Nothing to run: native code, or empty byte code. Under the tree
    // executor a script's code is its syntax tree, which always runs.
    bool tree = !g_UseByteCode && code && code->m_pRoot;
    if (code && !tree && (code->m_pNative || !code->m_pByteCode || code->m_pByteCode->m_Length == 0)) return true;
    if (argc < 0) argc = 0;
    if (argc > VM_ARGUMENT_SLOTS) argc = VM_ARGUMENT_SLOTS;

    // The script's arguments are all in g_Arguments, whoever called: the
    // caller's slots (and where its passed ones lie) come back afterwards.
    SValue saved[VM_ARGUMENT_SLOTS];
    std::memcpy(saved, g_Arguments, sizeof(saved));
    SValue* savedBase = g_ArgumentBase;
    int32_t savedCount = g_ArgumentCount;
    g_ArgumentBase = g_Arguments;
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
            snprintf(text, sizeof(text), "In script %s:\n%s", Script_GetName(index), g_CodeErrorText ? g_CodeErrorText : "");
            if (g_CodeErrorText) MemoryManager_Free(g_CodeErrorText);
            g_CodeErrorText = MemStrDup(text);
        }
    } else if (script->m_pNative) {
        SValue* slots[VM_ARGUMENT_SLOTS];
        for (int32_t i = 0; i < VM_ARGUMENT_SLOTS; i++) slots[i] = &g_Arguments[i];
        if (script->m_pNative->function) script->m_pNative->function(self, other, result, argc, slots);
        else if (script->m_pNative->event) script->m_pNative->event(self, other);
    }
    for (int32_t i = 0; i < VM_ARGUMENT_SLOTS; i++) SValue_Free(&g_Arguments[i]);
    std::memcpy(g_Arguments, saved, sizeof(saved));
    g_ArgumentBase = savedBase;
    g_ArgumentCount = savedCount;
    return ok;
}
