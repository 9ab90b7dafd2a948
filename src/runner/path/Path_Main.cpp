/*
 * Keeps every path in two parallel arrays, path objects and their names, indexed by path number.
 * Path_Load fills them from a chunk whose body is a count followed by that many file offsets, each
 * pointing at an entry read by CPath::Load. Paths made at run time are appended at the end under a
 * generated name. Deleting nulls a slot without shrinking the arrays, and lookups go through
 * Path_Exists, which rejects empty and out-of-range slots.
 */
#include "runner/path/Path_Main.h"

#include <cstdio>
#include <cstring>

#include "base/DataReader.h"
#include "base/MemoryManager.h"
#include "runner/path/Path_Class.h"
#include "script/VM_Error.h"

SPathTable g_Paths = {nullptr, nullptr, 0};

namespace {

uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Grows the table to `count` slots (new slots empty).
void Resize(int32_t count)
{
    // Both arrays hold pointers, so one byte size serves each.
    size_t bytes = static_cast<size_t>(count) * sizeof(void*);
    g_Paths.paths = static_cast<CPath**>(MemoryManager_Realloc(g_Paths.paths, bytes));
    g_Paths.names = static_cast<char**>(MemoryManager_Realloc(g_Paths.names, bytes));
    for (int32_t i = g_Paths.count; i < count; ++i) {
        g_Paths.paths[i] = nullptr;
        g_Paths.names[i] = nullptr;
    }
    g_Paths.count = count;
}

int32_t AppendNamed(CPath* path)
{
    // New paths always take the slot after the last, so a deleted index is not handed out again;
    // index 5 is named "__newpath5".
    int32_t index = g_Paths.count;
    Resize(index + 1);
    char name[32];
    std::snprintf(name, sizeof name, "__newpath%d", index);
    g_Paths.paths[index] = path;
    g_Paths.names[index] = MemStrDup(name);
    return index;
}

}  // namespace

void Path_Init() { Path_FreeAll(); }

void Path_FreeAll()
{
    for (int32_t i = 0; i < g_Paths.count; ++i) {
        delete g_Paths.paths[i];
        MemoryManager_Free(g_Paths.names[i]);
    }
    MemoryManager_Free(g_Paths.paths);
    MemoryManager_Free(g_Paths.names);
    // Leaves the table empty, ready to be loaded or appended to again.
    g_Paths = {nullptr, nullptr, 0};
}

void Path_Reset() { Path_FreeAll(); }

bool Path_Load(const uint8_t* body, uint32_t length, const uint8_t* file, size_t fileSize)
{
    // Counts and offsets come from the file: every one is checked against
    // the chunk and the file before it is followed. The first entry that
    // fails ends the load.
    if (body == nullptr || file == nullptr || length < 4) return false;
    uint32_t count = ReadU32(body);
    // The body needs one count word plus one offset per path: 3 paths need 16 bytes.
    if ((static_cast<uint64_t>(count) + 1) * 4 > length) return false;
    Path_FreeAll();
    Resize(static_cast<int32_t>(count));
    CDataReader r(file, fileSize);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = ReadU32(body + 4 + static_cast<size_t>(i) * 4);
        // An offset of 0 leaves the slot empty, so that index does not exist.
        if (offset == 0) continue;
        const char* name = nullptr;
        // The entry's 20-byte header must lie inside the file, and its first word is resolved as
        // the name's string field.
        if (offset >= fileSize || fileSize - offset < 20 || !r.StringField(ReadU32(file + offset), &name)) return false;
        auto* path = new CPath();
        if (!path->Load(file + offset, fileSize - offset)) {
            delete path;
            // Paths loaded before the failing entry stay in the table.
            return false;
        }
        g_Paths.paths[i] = path;
        g_Paths.names[i] = MemStrDup(name ? name : "");
    }
    return true;
}

bool Path_Exists(int32_t index) { return index >= 0 && index < g_Paths.count && g_Paths.paths[index] != nullptr; }

const char* Path_GetName(int32_t index)
{
    if (!Path_Exists(index)) return "<undefined>";
    // A loaded path whose name was null reads as the empty string.
    return g_Paths.names[index] ? g_Paths.names[index] : "";
}

int32_t Path_Find(const char* name)
{
    if (name == nullptr) return -1;
    // The lowest index with that name wins; empty slots are skipped.
    for (int32_t i = 0; i < g_Paths.count; ++i)
        if (g_Paths.paths[i] != nullptr && g_Paths.names[i] != nullptr && std::strcmp(g_Paths.names[i], name) == 0)
            return i;
    return -1;
}

CPath* Path_Get(int32_t index) { return Path_Exists(index) ? g_Paths.paths[index] : nullptr; }

int32_t Path_Add() { return AppendNamed(new CPath()); }

bool Path_Delete(int32_t index)
{
    if (!Path_Exists(index)) return false;
    delete g_Paths.paths[index];
    MemoryManager_Free(g_Paths.names[index]);
    g_Paths.paths[index] = nullptr;
    g_Paths.names[index] = nullptr;
    return true;
}

int32_t Path_Duplicate(int32_t index)
{
    if (!Path_Exists(index)) return -1;
    auto* copy = new CPath();
    copy->Assign(g_Paths.paths[index]);
    return AppendNamed(copy);
}

bool Path_Assign(int32_t target, int32_t source)
{
    // The target only has to be in range: an empty slot gets a new path before the copy.
    if (target < 0 || target >= g_Paths.count || !Path_Exists(source)) return false;
    if (target == source) {
        // Reported without ending the game: path_assign reports its own
        // failure after this.
        Code_Error_Runtime("ERROR: Can not assign a path to itself!", false);
        return false;
    }
    if (g_Paths.paths[target] == nullptr) g_Paths.paths[target] = new CPath();
    g_Paths.paths[target]->Assign(g_Paths.paths[source]);
    return true;
}
