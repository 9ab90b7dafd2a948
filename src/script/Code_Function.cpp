// The built-in function table and name resolution.
#include "script/Code_Function.h"

#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "script/NameIndex.h"

#include <cstring>

// The table starts with no storage; the first registration allocates it.
SBuiltinFunctionTable g_BuiltinFunctions = {nullptr, 0, 0};
SBuiltinFunction* g_CurrentBuiltin = nullptr;

int32_t (*g_FunctionFindScript)(const char* name) = nullptr;
int32_t (*g_FunctionFindExtension)(const char* name) = nullptr;
int32_t (*g_FunctionExtensionArgCount)(int32_t id) = nullptr;
bool g_CodeIsNative = false;

namespace {

// The table grows by this many records each time it is full: the first registration makes room for
// 500 records, and the 501st raises the room to 1000.
constexpr int32_t TABLE_GROWTH = 500;

// The name index stores record indices and reads each name through the global table at lookup
// time. Its entries therefore stay valid after a realloc moves the records.
const char* RecordName(int32_t index) { return g_BuiltinFunctions.records[index].name; }

// Holds the FIRST record of each name, as a scan from index 0 upward finds it.
CNameIndex s_Index(RecordName, false);

} // namespace

const char* Code_Function_CurrentName()
{
    return g_CurrentBuiltin ? g_CurrentBuiltin->name : "<unknown>";
}

// Appends one record and returns the count, which is one more than the new record's index: the
// first registration returns 1 for index 0.
int32_t Code_Function_Register(const char* name, BuiltinHandler handler, int32_t argc, uint8_t flags)
{
    SBuiltinFunctionTable& t = g_BuiltinFunctions;
    if (t.count == t.capacity) {
        t.capacity += TABLE_GROWTH;
        t.records = (SBuiltinFunction*)MemoryManager_Realloc(t.records, (size_t)t.capacity * sizeof(SBuiltinFunction));
    }
    SBuiltinFunction* rec = &t.records[t.count];
    // Zeroing the record first leaves an empty name when `name` is null, and clears any bytes of
    // the name that strncpy does not write.
    std::memset(rec, 0, sizeof(*rec));
    if (name) {
        // A 70-byte name keeps its first 63 bytes, and the last byte is forced to the terminator.
        std::strncpy(rec->name, name, BUILTIN_NAME_SIZE - 1);
        rec->name[BUILTIN_NAME_SIZE - 1] = 0;
    }
    rec->handler = handler;
    rec->argc = argc;
    rec->flags = flags;
    rec->calls = -1;
    t.count++;

    // The record is indexed only after its name is written and the count raised, because the index
    // reads the name through RecordName.
    s_Index.Insert(t.count - 1, false);
    return t.count;
}

int32_t Code_Function_Find(const char* name)
{
    // A null or empty name gives -1 without asking the index.
    if (!name || !*name) return -1;
    return s_Index.Find(name);
}

void Code_Function_Replace(const char* name, BuiltinHandler handler)
{
    int32_t i = Code_Function_Find(name);
    // Only the first record of the name changes; later records with the same name keep their old
    // handlers.
    if (i >= 0) g_BuiltinFunctions.records[i].handler = handler;
}

bool Code_Function_Resolve(const char* name, int32_t* id)
{
    *id = FUNCTION_ID_NONE;
    if (!name || !*name) return false;
    if (g_FunctionFindScript) {
        int32_t script = g_FunctionFindScript(name);
        if (script >= 0) {
            *id = FUNCTION_ID_SCRIPT + script;
            return true;
        }
    }
    if (g_FunctionFindExtension) {
        int32_t ext = g_FunctionFindExtension(name);
        if (ext >= 0) {
            *id = FUNCTION_ID_EXTENSION + ext;
            return true;
        }
    }
    // In a native-code game "script_execute" gets no special id and falls through to the built-in
    // lookup.
    if (!g_CodeIsNative && std::strcmp(name, "script_execute") == 0) {
        *id = FUNCTION_ID_SCRIPT_EXECUTE;
        return true;
    }
    int32_t index = Code_Function_Find(name);
    if (index < 0) return false;
    *id = index;
    return true;
}

int32_t Code_Function_ArgCount(int32_t id)
{
    // The ranges are tested from the top down. Id 500003 asks the extension counter about
    // extension 3. Ids 100000 to 499999, including script_execute, return -1, meaning any number.
    if (id >= FUNCTION_ID_EXTENSION)
        return g_FunctionExtensionArgCount ? g_FunctionExtensionArgCount(id - FUNCTION_ID_EXTENSION) : FUNCTION_ARGC_UNKNOWN;
    if (id >= FUNCTION_ID_SCRIPT) return -1;
    // Any other negative id, or an index past the table, gives FUNCTION_ARGC_UNKNOWN.
    if (id < 0 || id >= g_BuiltinFunctions.count) return FUNCTION_ARGC_UNKNOWN;
    return g_BuiltinFunctions.records[id].argc;
}

void Code_Function_FreeAll()
{
    // The index and the current built-in are cleared with the records, because both refer to
    // records that no longer exist.
    MemoryManager_Free(g_BuiltinFunctions.records);
    g_BuiltinFunctions = {nullptr, 0, 0};
    s_Index.Clear();
    g_CurrentBuiltin = nullptr;
}
