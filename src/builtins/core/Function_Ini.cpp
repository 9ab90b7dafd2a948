// The ini built-ins, which keep one ini file open at a time and write it back
// to the save area when it is closed or replaced, and the registry
// built-ins: a store of named texts that lives in memory for as long as the
// program runs. Nothing reaches an operating-system registry or a file; the
// store is empty at every start and survives room changes and restarts.
#include "builtins/core/Function_File.h"

#include "base/IniFile.h"
#include "base/MemoryManager.h"
#include "builtins/Builtin_Binding.h"
#include "script/Code_Args.h"
#include "builtins/core/Function_Math.h"
#include "script/Code_Function.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

struct SRegistryEntry {
    char* name;
    char* value;
    SRegistryEntry* next;
};

namespace {

CIniFile* g_IniFile = nullptr;

struct SRegistry {
    SRegistryEntry* head;
    SRegistryEntry* tail;
};
SRegistry g_Registry = {nullptr, nullptr};

void SetNoText(SValue* result) { SValue_SetString(result, nullptr); }

// A decimal reading of a text as the C library makes it (0 for none).
double DecimalOf(const char* text) { return text ? std::strtod(text, nullptr) : 0.0; }

bool EqualNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        if (x >= 'A' && x <= 'Z') x = (unsigned char)(x + 32);
        if (y >= 'A' && y <= 'Z') y = (unsigned char)(y + 32);
        if (x != y) return false;
        if (!x) return true;
    }
}

// ---- ini -----------------------------------------------------------------------------------------

// Writes the open ini back when it changed, then drops it.
void CloseIni()
{
    if (!g_IniFile) return;
    MemoryManager_Free(g_IniFile->GetText());
    delete g_IniFile;
    g_IniFile = nullptr;
}

// The open ini, or null after reporting that none is open.
CIniFile* IniForReading()
{
    if (!g_IniFile) Function_Error(false, "Trying to read from undefined INI file");
    return g_IniFile;
}

CIniFile* IniForChanging()
{
    if (!g_IniFile) Function_Error(false, "Trying to change undefined INI file");
    return g_IniFile;
}

void F_IniOpenFromString(SValue*, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    File_IniOpenText(File_StringArg(args, argc, 0));
}

void F_IniOpen(SValue*, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (argc != 1 || !SValue_IsString(&args[0]) || !args[0].str) {
        Function_Error(true, "invalid parameter");
        return;
    }
    File_IniOpenFile(args[0].str);
}

void F_IniClose(SValue* result, CInstance*, CInstance*, int32_t, SValue*)
{
    if (!g_IniFile) {
        SetNoText(result);
        return;
    }
    SValue_TakeString(result, g_IniFile->GetText());
    delete g_IniFile;
    g_IniFile = nullptr;
}

void F_IniReadString(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    SetNoText(result);
    CIniFile* ini = IniForReading();
    if (!ini) return;
    const char* section = File_StringArg(args, argc, 0);
    const char* key = File_StringArg(args, argc, 1);
    if (argc != 3 || !section || !key || !(SValue_IsString(&args[2]) || SValue_IsNumber(&args[2]))) {
        Function_Error(false, "ini_read_string wrong type of arguments");
        return;
    }
    if (SIniKey* k = ini->FindKey(section, key)) {
        SValue_SetString(result, k->m_pValue);
    } else if (SValue_IsString(&args[2])) {
        SValue_SetString(result, args[2].str);
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "%d", Arg_Trunc(args, 2));
        SValue_SetString(result, text);
    }
}

void F_IniReadReal(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (!IniForReading()) return;
    const char* section = File_StringArg(args, argc, 0);
    const char* key = File_StringArg(args, argc, 1);
    if (argc != 3 || !section || !key || !SValue_IsNumber(&args[2])) {
        Function_Error(false, "ini_read_real wrong type of arguments");
        return;
    }
    SValue_SetReal(result, File_IniReadReal(section, key, Arg_Real(args, 2)));
}

void F_IniWriteString(SValue*, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    CIniFile* ini = IniForReading();
    if (!ini) return;
    const char* section = File_StringArg(args, argc, 0);
    const char* key = File_StringArg(args, argc, 1);
    const char* value = File_StringArg(args, argc, 2);
    if (argc != 3 || !section || !key || !SValue_IsString(&args[2])) {
        Function_Error(false, "Wrong argument types for ini_write_string");
        return;
    }
    ini->WriteString(section, key, value ? value : "");
}

void F_IniWriteReal(SValue*, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    if (!IniForReading()) return;
    const char* section = File_StringArg(args, argc, 0);
    const char* key = File_StringArg(args, argc, 1);
    if (argc != 3 || !section || !key || !SValue_IsNumber(&args[2])) {
        Function_Error(false, "Wrong argument types for ini_write_real");
        return;
    }
    File_IniWriteReal(section, key, Arg_Real(args, 2));
}

void F_IniKeyExists(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    CIniFile* ini = IniForReading();
    if (!ini) return;
    const char* section = File_StringArg(args, argc, 0);
    const char* key = File_StringArg(args, argc, 1);
    SValue_SetReal(result, section && key && ini->FindKey(section, key) ? 1.0 : 0.0);
}

void F_IniSectionExists(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    CIniFile* ini = IniForReading();
    if (!ini) return;
    const char* section = File_StringArg(args, argc, 0);
    SValue_SetReal(result, section && ini->FindSection(section) ? 1.0 : 0.0);
}

void F_IniKeyDelete(SValue*, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    CIniFile* ini = IniForChanging();
    if (!ini) return;
    const char* section = File_StringArg(args, argc, 0);
    const char* key = File_StringArg(args, argc, 1);
    if (section && key) ini->DeleteKey(section, key);
}

void F_IniSectionDelete(SValue*, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    CIniFile* ini = IniForChanging();
    if (!ini) return;
    if (const char* section = File_StringArg(args, argc, 0)) ini->DeleteSection(section);
}

// ---- registry ------------------------------------------------------------------------------------

// The entry of that name, appended when there is none yet.
SRegistryEntry* FindOrAppend(const char* name)
{
    SRegistryEntry* e = Registry_Find(name);
    return e ? e : Registry_Append(name);
}

void F_RegistryWriteString(SValue*, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    const char* name = File_StringArg(args, argc, 0);
    if (!name || argc < 2 || !SValue_IsString(&args[1])) return;
    Registry_SetValue(FindOrAppend(name), args[1].str ? args[1].str : "");
}

void F_RegistryWriteReal(SValue*, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    const char* name = File_StringArg(args, argc, 0);
    if (!name || argc < 2) return;
    char text[512];
    std::snprintf(text, sizeof text, "%f", Arg_Real(args, 1));
    Registry_SetValue(FindOrAppend(name), text);
}

void F_RegistryReadString(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    SRegistryEntry* e = Registry_Find(File_StringArg(args, argc, 0));
    SValue_SetString(result, e ? e->value : nullptr);
}

void F_RegistryReadReal(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    SRegistryEntry* e = Registry_Find(File_StringArg(args, argc, 0));
    SValue_SetReal(result, e ? DecimalOf(e->value) : 0.0);
}

void F_RegistryExists(SValue* result, CInstance*, CInstance*, int32_t argc, SValue* args)
{
    SValue_SetReal(result, Registry_Exists(File_StringArg(args, argc, 0)) ? 1.0 : 0.0);
}

// The forms that name a registry key, and the root, reach nothing here.
void F_RegistryIgnore(SValue*, CInstance*, CInstance*, int32_t, SValue*) {}
void F_RegistryNoText(SValue* result, CInstance*, CInstance*, int32_t, SValue*) { SetNoText(result); }

} // namespace

// ---- module functions ----------------------------------------------------------------------------

void File_IniOpenText(const char* text)
{
    CloseIni();
    g_IniFile = new CIniFile();
    g_IniFile->OpenText(text);
}

void File_IniOpenFile(const char* name)
{
    CloseIni();
    g_IniFile = new CIniFile();
    g_IniFile->Open(name, false);
}

double File_IniReadReal(const char* section, const char* key, double defaultValue)
{
    if (!g_IniFile) return defaultValue;
    SIniKey* k = g_IniFile->FindKey(section, key);
    return k ? DecimalOf(k->m_pValue) : defaultValue;
}

void File_IniWriteReal(const char* section, const char* key, double value)
{
    if (!g_IniFile) return;
    // Room for every double in "%f" form (the largest has 309 digits), so a
    // large value is never cut into a different number.
    char text[512];
    std::snprintf(text, sizeof text, "%f", value);
    g_IniFile->WriteString(section, key, text);
}

SRegistryEntry* Registry_Find(const char* name)
{
    if (!name) return nullptr;
    for (SRegistryEntry* e = g_Registry.head; e; e = e->next)
        if (EqualNoCase(e->name, name)) return e;
    return nullptr;
}

bool Registry_Exists(const char* name) { return Registry_Find(name) != nullptr; }

SRegistryEntry* Registry_Append(const char* name)
{
    SRegistryEntry* e = (SRegistryEntry*)MemoryManager_Alloc(sizeof(SRegistryEntry));
    e->name = MemStrDup(name ? name : "");
    if (g_Registry.tail) g_Registry.tail->next = e;
    else g_Registry.head = e;
    g_Registry.tail = e;
    return e;
}

void Registry_SetValue(SRegistryEntry* entry, const char* text)
{
    if (!entry) return;
    char* copy = text ? MemStrDup(text) : nullptr;
    MemoryManager_Free(entry->value);
    entry->value = copy;
}

void File_FreeRegistry()
{
    for (SRegistryEntry* e = g_Registry.head; e;) {
        SRegistryEntry* next = e->next;
        MemoryManager_Free(e->name);
        MemoryManager_Free(e->value);
        MemoryManager_Free(e);
        e = next;
    }
    g_Registry = {nullptr, nullptr};
}

namespace {

const SBuiltinBinding kFunctions[] = {
    {"registry_write_string", F_RegistryWriteString, 2},
    {"registry_write_real", F_RegistryWriteReal, 2},
    {"registry_read_string", F_RegistryReadString, 1},
    {"registry_read_real", F_RegistryReadReal, 1},
    {"registry_exists", F_RegistryExists, 1},
    {"registry_write_string_ext", F_RegistryIgnore, 3},
    {"registry_write_real_ext", F_RegistryIgnore, 3},
    {"registry_read_string_ext", F_RegistryNoText, 2},
    {"registry_read_real_ext", F_RegistryIgnore, 2},
    {"registry_exists_ext", F_RegistryIgnore, 2},
    {"registry_set_root", F_RegistryIgnore, 1},
    {"ini_open_from_string", F_IniOpenFromString, 1},
    {"ini_open", F_IniOpen, 1},
    {"ini_close", F_IniClose, 0},
    {"ini_read_string", F_IniReadString, 3},
    {"ini_read_real", F_IniReadReal, 3},
    {"ini_write_string", F_IniWriteString, 3},
    {"ini_write_real", F_IniWriteReal, 3},
    {"ini_key_exists", F_IniKeyExists, 2},
    {"ini_section_exists", F_IniSectionExists, 1},
    {"ini_key_delete", F_IniKeyDelete, 2},
    {"ini_section_delete", F_IniSectionDelete, 1},
};

} // namespace

FW_BINDINGS(g_IniBindings, kFunctions);

void File_RegisterIniFunctions()
{
    Builtins_RegisterGroup(EBuiltinGroup::Ini);
}
