#include "runner/files/Zip_Extract.h"

#include <zip.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/Console.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"

namespace {

// Longest path an entry may be written to.
constexpr size_t kMaxPath = 1023;

void StoreName(char* names, int32_t stride, int32_t i, const char* destination, const char* name)
{
    char* slot = names + (size_t)i * (size_t)stride;
    std::snprintf(slot, (size_t)stride, "%s/%s", destination, name);
}

// Reads the whole entry into a new block of exactly size bytes (1 byte for an
// empty entry); null when the entry cannot be opened or gives fewer bytes
// than its directory record says.
uint8_t* ReadEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size)
{
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (file == nullptr) return nullptr;
    uint8_t* block = (uint8_t*)MemoryManager_AllocNoClear(size > 0 ? (size_t)size : 1);
    zip_uint64_t done = 0;
    while (done < size) {
        zip_int64_t got = zip_fread(file, block + done, size - done);
        if (got <= 0) break;
        done += (zip_uint64_t)got;
    }
    zip_fclose(file);
    if (done < size) {
        std::fputs("read underflow detected\n", stdout);
        std::fflush(stdout);
        MemoryManager_Free(block);
        return nullptr;
    }
    return block;
}

} // namespace

bool Zip_EntryNameSafe(const char* name)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '/') return false;
    if (std::strchr(name, '\\') != nullptr) return false;
    // Every component between slashes: ".." would climb out of the folder.
    const char* p = name;
    while (*p) {
        const char* end = std::strchr(p, '/');
        size_t len = end ? (size_t)(end - p) : std::strlen(p);
        if (len == 2 && p[0] == '.' && p[1] == '.') return false;
        if (!end) break;
        p = end + 1;
    }
    return true;
}

int32_t Zip_Extract(const char* archivePath, const char* destination, int32_t k, int32_t stride, char* names)
{
    if (archivePath == nullptr || destination == nullptr) return 0;
    int error = 0;
    zip_t* archive = zip_open(archivePath, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        g_DebugConsole->Output("Unable to open %s for decompression", archivePath);
        return 0;
    }
    zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) count = 0;
    if (count > INT32_MAX) count = INT32_MAX;
    if (names == nullptr || stride <= 0) k = 0;

    for (zip_int64_t i = 0; i < count; i++) {
        const char* name = zip_get_name(archive, (zip_uint64_t)i, ZIP_FL_ENC_RAW);
        bool safe = Zip_EntryNameSafe(name);
        if (i < k) StoreName(names, stride, (int32_t)i, destination, safe ? name : "");
        if (!safe) {
            g_DebugConsole->Output("UNZIP: Refusing entry name '%s'\n", name ? name : "");
            continue;
        }
        size_t nameLen = std::strlen(name);
        if (name[nameLen - 1] == '/') continue; // a folder: nothing to write

        // The size comes from this entry's own record (by index: a name
        // look-up could find another entry whose name differs in case).
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, (zip_uint64_t)i, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) continue;
        if (st.size == 0) continue; // an empty entry writes no file
        if (st.size > ZIP_EXTRACT_MAX_ENTRY_SIZE) {
            g_DebugConsole->Output("UNZIP: Entry '%s' is too large to unpack\n", name);
            continue;
        }
        std::string path = std::string(destination) + "/" + name;
        if (path.size() > kMaxPath) {
            g_DebugConsole->Output("UNZIP: Failed to write compressed file entry :o");
            continue;
        }
        uint8_t* block = ReadEntry(archive, (zip_uint64_t)i, st.size);
        if (block == nullptr) continue;
        if (!LoadSave_WriteFile(path.c_str(), block, (int)st.size))
            g_DebugConsole->Output("UNZIP: Failed to write compressed file entry :o");
        MemoryManager_Free(block);
    }
    zip_discard(archive);
    return (int32_t)count;
}
