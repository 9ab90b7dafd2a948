// The package, file, function and constant records, the reading of the
// EXTN chunk into them, and the interpreter's hook for extension calls.
#include "script/Extension_Class.h"

#include "base/Common.h"
#include "base/Console.h"
#include "base/DataReader.h"
#include "base/MemoryManager.h"

#include <cstdio>

namespace {

// Ids run from 0 to this; a larger id in a chunk is refused, since the id
// tables have one entry per id up to the highest.
constexpr int32_t kHighestAcceptedId = (1 << 20) - 1;

// A null text stays null instead of becoming an empty copy, so optional fields keep null.
char* Dup(const char* text)
{
    return text ? MemStrDup(text) : nullptr;
}

// The field owns its text. The old copy is freed before the new one is stored, so a field can be
// replaced any number of times.
void Replace(char** field, const char* text)
{
    MemoryManager_Free(*field);
    *field = Dup(text);
}

// Deletes the items from newCount up first, then grows the storage only when newCount exceeds
// capacity; it never shrinks it. Example: count 3, capacity 3, newCount 5 reallocates to 5
// pointers, nulls slots 3 and 4, and sets capacity and count to 5. newCount 1 deletes items 1 and
// 2 and keeps capacity 3.
template <typename T>
void Resize(T**& items, int32_t& count, int32_t& capacity, int32_t newCount)
{
    for (int32_t i = newCount; i < count; i++) delete items[i];
    if (newCount > capacity) {
        // The new size is exactly newCount with no slack, so growing by one, as AddConstant does,
        // reallocates every time.
        items = static_cast<T**>(MemoryManager_Realloc(items, sizeof(T*) * (size_t)newCount));
        for (int32_t i = capacity; i < newCount; i++) items[i] = nullptr;
        capacity = newCount;
    }
    // After an earlier shrink, the slots past count still hold pointers to deleted items. Growing
    // within capacity must null them too.
    for (int32_t i = count; i < newCount; i++) items[i] = nullptr;
    count = newCount;
}

// Reads the chunk into `packages` (already sized to its count); false at the
// first field outside the file.
struct ChunkReader {
    CDataReader r;

    // Reads a 4-byte offset at `at`, then the string at that offset. If either read fails, the
    // whole record is refused.
    bool Text(size_t at, const char** out) const
    {
        uint32_t offset;
        return r.U32(at, &offset) && r.StringField(offset, out);
    }

    // Record layout: name offset, id, call kind, result kind, external name offset and argc, then
    // argc 4-byte argument kinds from at+24. With argc 2 the kinds sit at at+24 and at+28.
    bool Function(size_t at, CExtensionFunction* f) const
    {
        const char *name, *external;
        int32_t id, callKind, resultKind, argc;
        if (!Text(at, &name) || !r.I32(at + 4, &id) || !r.I32(at + 8, &callKind) || !r.I32(at + 12, &resultKind) ||
            !Text(at + 16, &external) || !r.I32(at + 20, &argc))
            return false;
        // All checks happen before any field changes, so a refused record leaves the function as
        // it was. Has covers the whole kinds block, so the reads on the kinds line stay inside the
        // file.
        if (id < 0 || id > kHighestAcceptedId || argc < 0 || !r.Has(at + 24, (size_t)argc * 4)) return false;
        Replace(&f->m_pName, name);
        Replace(&f->m_pExternalName, external);
        f->m_Id = id;
        f->m_CallKind = callKind;
        f->m_ResultKind = resultKind;
        f->m_ArgCount = argc;
        // Only the first EXTENSION_MAX_ARGS kinds are stored, while m_ArgCount keeps the full
        // count from the chunk.
        for (int32_t q = 0; q < argc && q < EXTENSION_MAX_ARGS; q++) r.I32(at + 24 + 4 * (size_t)q, &f->m_ArgKinds[q]);
        return true;
    }

    // Record layout: file name, final name and init name offsets (final before init), kind, then
    // the function list as a count and a position.
    bool File(size_t at, CExtensionFile* file) const
    {
        const char *name, *finalName, *initName;
        int32_t kind;
        uint32_t count;
        size_t list;
        if (!Text(at, &name) || !Text(at + 4, &finalName) || !Text(at + 8, &initName) || !r.I32(at + 12, &kind) ||
            !r.List(at + 16, &count, &list))
            return false;
        Replace(&file->m_pFileName, name);
        Replace(&file->m_pFinalName, finalName);
        Replace(&file->m_pInitName, initName);
        file->m_Kind = kind;
        // SetFunctionCount creates a record for each new slot, so every function slot here is
        // non-null, unlike the file slots of a package.
        file->SetFunctionCount((int32_t)count);
        for (uint32_t f = 0; f < count; f++) {
            uint32_t offset;
            // A failure partway through leaves the functions read so far filled and the rest at
            // their defaults.
            if (!r.U32(list + 4 * (size_t)f, &offset)) return false;
            if (!Function(offset, file->m_pFunctions[f])) return false;
        }
        return true;
    }

    // Record layout: internal name, name and third name offsets, then the file list.
    bool Package(size_t at, CExtensionPackage* package) const
    {
        const char *internalName, *name, *thirdName;
        uint32_t count;
        size_t list;
        if (!Text(at, &internalName) || !Text(at + 4, &name) || !Text(at + 8, &thirdName) ||
            !r.List(at + 12, &count, &list))
            return false;
        // Only a non-null internal name replaces the "temp" name the constructor made.
        if (internalName) Replace(&package->m_pInternalName, internalName);
        Replace(&package->m_pName, name);
        Replace(&package->m_pThirdName, thirdName);
        package->SetFileCount((int32_t)count);
        for (uint32_t j = 0; j < count; j++) {
            uint32_t offset;
            if (!r.U32(list + 4 * (size_t)j, &offset)) return false;
            // An offset of 0 marks an absent file. The slot stays null, and later loops over files
            // skip null slots.
            if (offset == 0) continue;
            package->m_pFiles[j] = new CExtensionFile();
            if (!File(offset, package->m_pFiles[j])) return false;
        }
        return true;
    }
};

} // namespace

// Starts empty: no packages, highestId -1 and no id tables, so every id is invalid until
// preparation.
SExtensionTable g_ExtensionPackages = {nullptr, 0, -1, nullptr, nullptr, nullptr, nullptr};
// Extension functions are called through this hook once extension packages
// exist; without one a call gives real 0.
bool (*g_ExtensionCallHook)(int32_t index, int32_t argc, SValue* args, SValue* result) = nullptr;
bool (*g_ExtensionInvokeHook)(int32_t id, CInstance* self, CInstance* other, int32_t argc, SValue* args,
                              SValue* result) = nullptr;

CExtensionFunction::CExtensionFunction()
{
    // Argument kinds default to real, including slots past argc that a chunk never fills.
    for (int32_t& kind : m_ArgKinds) kind = EXTENSION_KIND_REAL;
}

CExtensionFunction::~CExtensionFunction()
{
    MemoryManager_Free(m_pName);
    MemoryManager_Free(m_pExternalName);
    MemoryManager_Free(m_pCodeText);
}

CExtensionConstant::CExtensionConstant(const char* name, const char* value) : m_pName(Dup(name)), m_pValue(Dup(value))
{
}

CExtensionConstant::~CExtensionConstant()
{
    MemoryManager_Free(m_pName);
    MemoryManager_Free(m_pValue);
}

CExtensionFile::~CExtensionFile()
{
    // Resizing to 0 deletes each owned function and constant before their pointer arrays are
    // freed.
    Resize(m_pFunctions, m_FunctionCount, m_FunctionCapacity, 0);
    Resize(m_pConstants, m_ConstantCount, m_ConstantCapacity, 0);
    MemoryManager_Free(m_pFunctions);
    MemoryManager_Free(m_pConstants);
    MemoryManager_Free(m_pFileName);
    MemoryManager_Free(m_pInitName);
    MemoryManager_Free(m_pFinalName);
}

void CExtensionFile::SetFunctionCount(int32_t count)
{
    int32_t old = m_FunctionCount;
    Resize(m_pFunctions, m_FunctionCount, m_FunctionCapacity, count);
    // Only the slots beyond the old count get new records, so existing functions keep their data.
    for (int32_t i = old; i < count; i++) m_pFunctions[i] = new CExtensionFunction();
}

void CExtensionFile::AddConstant(const char* name, const char* value)
{
    // The table grows by exactly one slot and the new constant goes last.
    Resize(m_pConstants, m_ConstantCount, m_ConstantCapacity, m_ConstantCount + 1);
    m_pConstants[m_ConstantCount - 1] = new CExtensionConstant(name, value);
}

CExtensionPackage::CExtensionPackage()
{
    char temp[16];
    // The name is "temp" plus a number from 0 to 998, such as "temp42", which always fits in 16
    // bytes.
    std::snprintf(temp, sizeof temp, "temp%d", (int)(Common_NextRandom() % 999));
    m_pInternalName = MemStrDup(temp);
}

CExtensionPackage::~CExtensionPackage()
{
    Resize(m_pFiles, m_FileCount, m_FileCapacity, 0);
    MemoryManager_Free(m_pFiles);
    MemoryManager_Free(m_pName);
    MemoryManager_Free(m_pInternalName);
    MemoryManager_Free(m_pThirdName);
}

void CExtensionPackage::SetFileCount(int32_t count)
{
    Resize(m_pFiles, m_FileCount, m_FileCapacity, count);
}

// Offsets in the chunk count from the start of the file, so the reader spans the whole file and
// the chunk only gives the starting position. Of `length`, only the first 4 bytes are required.
bool Extension_ReadChunk(const uint8_t* chunk, size_t length, const uint8_t* file, size_t fileSize)
{
    // The chunk pointer must lie inside the file so that its distance from `file` is a valid
    // offset.
    if (!chunk || !file || chunk < file || (size_t)(chunk - file) > fileSize) return false;
    ChunkReader reader{CDataReader(file, fileSize)};
    size_t at = (size_t)(chunk - file);
    uint32_t count;
    size_t list;
    bool ok = length >= 4 && reader.r.List(at, &count, &list);
    if (ok) {
        int32_t capacity = 0;
        // The local capacity of 0 forces a reallocation to exactly `count` slots. The table is
        // expected to be empty here, since Extension_Load frees it first.
        Resize(g_ExtensionPackages.packages, g_ExtensionPackages.count, capacity, (int32_t)count);
        for (uint32_t i = 0; ok && i < count; i++) {
            uint32_t offset;
            ok = reader.r.U32(list + 4 * (size_t)i, &offset);
            // A zero offset leaves the package slot null. The loop condition stops at the first
            // failed read.
            if (!ok || offset == 0) continue;
            g_ExtensionPackages.packages[i] = new CExtensionPackage();
            ok = reader.Package(offset, g_ExtensionPackages.packages[i]);
        }
    }
    if (!ok) g_DebugConsole->Output("the EXTN chunk is malformed: a record lies outside the file\n");
    return ok;
}
