// Compiling the scripts when the game is prepared, and running a script with
// arguments.
#include "script/Script_Main.h"

#include "base/MemoryManager.h"
#include "script/Code_Table.h"
#include "script/Code_Function.h"
#include "script/Script_Class.h"
#include "script/Script_State.h"
#include "script/VMBuffer.h"
#include "script/VM_Error.h"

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
            // The error text holds the whole failing source line, however
            // long: the report is built to its full length.
            std::string text = std::string("COMPILATION ERROR in Script: ") + (script->m_pName ? script->m_pName : "") +
                               "\n" + (g_CodeErrorText ? g_CodeErrorText : "");
            Code_Error_Notify(text.c_str(), true);
            return false;
        }
    }
    return true;
}
