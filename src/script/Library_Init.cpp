// Library start-up code: code texts that run once at game start, each on a
// throw-away instance, before the extension packages' init functions. No
// loader fills the table in this runner; the steps below serve a table that
// is filled (Library_SetInitTexts).
#include "script/Library_Init.h"

#include "base/MemoryManager.h"
#include "script/Code_Exec.h"
#include "script/ScriptHost.h"
#include "script/VM_Error.h"

#include <cstdio>

SLibraryInitTexts g_LibraryInitTexts = {nullptr, 0};

void Library_SetInitTexts(const char* const* texts, int32_t count)
{
    Library_FreeInitCode();
    MemoryManager_Free(g_LibraryInitTexts.texts);
    g_LibraryInitTexts = {nullptr, 0};
    if (count <= 0) return;
    g_LibraryInitTexts.texts = static_cast<char**>(MemoryManager_Alloc(sizeof(char*) * (size_t)count));
    g_LibraryInitTexts.count = count;
    for (int32_t i = 0; i < count; i++) g_LibraryInitTexts.texts[i] = texts[i] ? MemStrDup(texts[i]) : nullptr;
}

bool Library_RunInitCode()
{
    if (g_LibraryInitTexts.texts == nullptr) return false;
    for (int32_t i = 0; i < g_LibraryInitTexts.count; i++) {
        const char* text = g_LibraryInitTexts.texts[i];
        if (text == nullptr || text[0] == '\0') continue;
        CCode* code = new CCode(text, false);
        char name[256];
        std::snprintf(name, sizeof name, "Library.%d", i);
        if (code->Compile(name)) {
            CInstance* scratch = g_ScriptHost.createScratch();
            SValue result = SValue_Real(0.0);
            Code_Exec_RunReport(scratch, scratch, code, &result);
            SValue_Free(&result);
            g_ScriptHost.deleteScratch(scratch);
        } else {
            char message[1024];
            std::snprintf(message, sizeof message, "COMPILATION ERROR in library initialization code\n%s",
                          g_CodeErrorText ? g_CodeErrorText : "");
            Code_Error_Notify(message, true);
        }
        delete code;
    }
    return true;
}

void Library_FreeInitCode()
{
    for (int32_t i = 0; i < g_LibraryInitTexts.count; i++) {
        MemoryManager_Free(g_LibraryInitTexts.texts[i]);
        g_LibraryInitTexts.texts[i] = nullptr;
    }
}
