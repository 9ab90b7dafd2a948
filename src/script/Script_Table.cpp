// The script table.
#include "script/Script_Table.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "script/Code_Function.h"
#include "script/Script_Class.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

SScriptTable g_Scripts = {nullptr, nullptr, 0};

namespace {

// Installed as g_FunctionFindScript by Script_Load and Script_Add, so lookups through that hook
// search this table.
int32_t FindScriptForNames(const char* name) { return Script_IndexOf(name); }

void Resize(int32_t count)
{
    // Both arrays get at least one slot even for a count of zero; slots past the old count start
    // null.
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
// Formats the reason into s_LoadError (at most 159 characters), logs it and empties the whole
// table, so a failed load leaves no scripts behind; returns false so callers can return it
// directly.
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
    // Each entry offset takes 4 bytes after the 4-byte count: a 12-byte chunk holds at most
    // (12-4)/4 = 2 entries.
    if (count > (length - 4) / 4) return LoadFailed("SCPT chunk lists %u scripts but holds %zu bytes", count, length);
    Resize((int32_t)count);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t offset;
        std::memcpy(&offset, chunk + 4 + 4 * i, 4);
        // A zero offset leaves the slot empty; Script_Exists and Script_IndexOf then skip it.
        if (offset == 0) continue;
        // The entry's first 8 bytes (name offset, then code index or text offset) must lie inside
        // the file; the test subtracts, so offset + 8 cannot wrap.
        if (offset > fileSize || fileSize - offset < 8) return LoadFailed("SCPT entry %u lies outside the data file", i);
        CScript* script = new CScript("");
        if (!script->LoadFromChunk(file + offset, file, fileSize)) {
            delete script;
            return LoadFailed("SCPT entry %u names a string outside the data file", i);
        }
        g_Scripts.scripts[i] = script;
        // The table keeps its own copy of the name, empty when the entry has none.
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
    // A script with no name of its own points at the table's copy, which lives until
    // Script_FreeAll.
    if (script && !script->m_pName) script->m_pName = g_Scripts.names[index];
    return index;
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
    // Linear, case-sensitive search: the first match wins, and slots without a script never match.
    for (int32_t i = 0; i < g_Scripts.count; i++)
        if (g_Scripts.scripts[i] && g_Scripts.names[i] && std::strcmp(g_Scripts.names[i], name) == 0) return i;
    return -1;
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
    // With count back at zero, a second call frees nothing.
    g_Scripts = {nullptr, nullptr, 0};
}

void Script_Free() { Script_FreeAll(); }
