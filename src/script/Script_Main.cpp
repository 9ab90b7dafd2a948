// The script table and running a script with arguments.
#include "script/Script_Main.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "script/Code_Exec.h"
#include "script/Code_Function.h"
#include "script/Script_Class.h"
#include "script/Script_State.h"
#include "script/VMBuffer.h"
#include "script/VM_Error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

SScriptTable g_Scripts = {nullptr, nullptr, 0};

namespace {

int32_t FindScriptForNames(const char* name) { return Script_IndexOf(name); }

void Resize(int32_t count)
{
    g_Scripts.scripts = (CScript**)MemoryManager_Realloc(g_Scripts.scripts, sizeof(CScript*) * (size_t)(count ? count : 1));
    g_Scripts.names = (char**)MemoryManager_Realloc(g_Scripts.names, sizeof(char*) * (size_t)(count ? count : 1));
    for (int32_t i = g_Scripts.count; i < count; i++) {
        g_Scripts.scripts[i] = nullptr;
        g_Scripts.names[i] = nullptr;
    }
    g_Scripts.count = count;
}

} // namespace

namespace {

char s_LoadError[160];

bool LoadFailed(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool LoadFailed(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_LoadError, sizeof s_LoadError, format, args);
    va_end(args);
    g_DebugConsole->Output("%s\n", s_LoadError);
    Script_FreeAll();
    return false;
}

} // namespace

const char* Script_LoadError() { return s_LoadError; }

bool Script_Load(const uint8_t* chunk, size_t length, const uint8_t* file, size_t fileSize)
{
    Script_FreeAll();
    g_FunctionFindScript = FindScriptForNames;
    s_LoadError[0] = 0;
    if (length < 4) return LoadFailed("SCPT chunk is too short");
    uint32_t count;
    std::memcpy(&count, chunk, 4);
    if (count > (length - 4) / 4) return LoadFailed("SCPT chunk lists %u scripts but holds %zu bytes", count, length);
    Resize((int32_t)count);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t offset;
        std::memcpy(&offset, chunk + 4 + 4 * i, 4);
        if (offset == 0) continue;
        if (offset > fileSize || fileSize - offset < 8) return LoadFailed("SCPT entry %u lies outside the data file", i);
        CScript* script = new CScript("");
        if (!script->LoadFromChunk(file + offset, file, fileSize)) {
            delete script;
            return LoadFailed("SCPT entry %u names a string outside the data file", i);
        }
        g_Scripts.scripts[i] = script;
        g_Scripts.names[i] = MemStrDup(script->m_pName ? script->m_pName : "");
    }
    return true;
}

int32_t Script_Add(CScript* script, const char* name)
{
    g_FunctionFindScript = FindScriptForNames;
    int32_t index = g_Scripts.count;
    Resize(index + 1);
    g_Scripts.scripts[index] = script;
    g_Scripts.names[index] = MemStrDup(name ? name : "");
    if (script && !script->m_pName) script->m_pName = g_Scripts.names[index];
    return index;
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

bool Script_Exists(int32_t index) { return index >= 0 && index < g_Scripts.count && g_Scripts.scripts[index]; }

CScript* Script_Get(int32_t index)
{
    if (index < 0 || index >= g_Scripts.count) return nullptr;
    return g_Scripts.scripts[index];
}

const char* Script_GetName(int32_t index)
{
    if (!Script_Exists(index) || !g_Scripts.names[index]) return "<undefined>";
    return g_Scripts.names[index];
}

int32_t Script_IndexOf(const char* name)
{
    if (!name) return -1;
    for (int32_t i = 0; i < g_Scripts.count; i++)
        if (g_Scripts.scripts[i] && g_Scripts.names[i] && std::strcmp(g_Scripts.names[i], name) == 0) return i;
    return -1;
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

void Script_Init()
{
    Script_FreeAll();
}

void Script_FreeAll()
{
    for (int32_t i = 0; i < g_Scripts.count; i++) {
        delete g_Scripts.scripts[i];
        if (g_Scripts.names[i]) MemoryManager_Free(g_Scripts.names[i]);
    }
    if (g_Scripts.scripts) MemoryManager_Free(g_Scripts.scripts);
    if (g_Scripts.names) MemoryManager_Free(g_Scripts.names);
    g_Scripts = {nullptr, nullptr, 0};
}

void Script_Free() { Script_FreeAll(); }
