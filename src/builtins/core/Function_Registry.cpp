// The registry built-ins: a store of named texts that lives in memory for as
// long as the program runs. Nothing reaches an operating-system registry or a
// file; the store is empty at every start and survives room changes and
// restarts.
#include "builtins/core/Function_File.h"

#include "base/MemoryManager.h"
#include "base/TextSlot.h"
#include "builtins/Builtin_Binding.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"

#include <cstdio>
#include <cstdlib>

struct SRegistryEntry {
    char* name;
    char* value;
    SRegistryEntry* next;
};

namespace {

struct SRegistry {
    SRegistryEntry* head;
    SRegistryEntry* tail;
};
SRegistry s_Registry = {nullptr, nullptr};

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

// ---- registry ------------------------------------------------------------------------------------

// The entry of that name, appended when there is none yet.
SRegistryEntry* FindOrAppend(const char* name)
{
    SRegistryEntry* e = Registry_Find(name);
    return e ? e : Registry_Append(name);
}

FW_BUILTIN(F_RegistryWriteString)
{
    const char* name = File_StringArg(args, argc, 0);
    if (!name || argc < 2 || !SValue_IsString(&args[1])) return;
    Registry_SetValue(FindOrAppend(name), args[1].str ? args[1].str : "");
}

FW_BUILTIN(F_RegistryWriteReal)
{
    const char* name = File_StringArg(args, argc, 0);
    if (!name || argc < 2) return;
    char text[512];
    std::snprintf(text, sizeof text, "%f", Arg_Real(args, 1));
    Registry_SetValue(FindOrAppend(name), text);
}

FW_BUILTIN(F_RegistryReadString)
{
    SRegistryEntry* e = Registry_Find(File_StringArg(args, argc, 0));
    SValue_SetString(result, e ? e->value : nullptr);
}

FW_BUILTIN(F_RegistryReadReal)
{
    SRegistryEntry* e = Registry_Find(File_StringArg(args, argc, 0));
    SValue_SetReal(result, e ? DecimalOf(e->value) : 0.0);
}

FW_BUILTIN(F_RegistryExists)
{
    SValue_SetReal(result, Registry_Exists(File_StringArg(args, argc, 0)) ? 1.0 : 0.0);
}

// The forms that name a registry key, and the root, reach nothing here.
FW_BUILTIN(F_RegistryIgnore) {}
FW_BUILTIN(F_RegistryNoText) { SetNoText(result); }

} // namespace

SRegistryEntry* Registry_Find(const char* name)
{
    if (!name) return nullptr;
    for (SRegistryEntry* e = s_Registry.head; e; e = e->next)
        if (EqualNoCase(e->name, name)) return e;
    return nullptr;
}

bool Registry_Exists(const char* name) { return Registry_Find(name) != nullptr; }

SRegistryEntry* Registry_Append(const char* name)
{
    SRegistryEntry* e = (SRegistryEntry*)MemoryManager_Alloc(sizeof(SRegistryEntry));
    e->name = MemStrDup(name ? name : "");
    if (s_Registry.tail) s_Registry.tail->next = e;
    else s_Registry.head = e;
    s_Registry.tail = e;
    return e;
}

void Registry_SetValue(SRegistryEntry* entry, const char* text)
{
    if (entry) TextSlot_Set(entry->value, text);
}

void File_FreeRegistry()
{
    for (SRegistryEntry* e = s_Registry.head; e;) {
        SRegistryEntry* next = e->next;
        MemoryManager_Free(e->name);
        MemoryManager_Free(e->value);
        MemoryManager_Free(e);
        e = next;
    }
    s_Registry = {nullptr, nullptr};
}

namespace {

const SBuiltinBinding kRegistryRows[] = {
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
};

} // namespace

FW_BINDINGS(g_RegistryBindings, kRegistryRows);
