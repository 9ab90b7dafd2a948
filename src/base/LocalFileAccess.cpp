/*
 * Reads whole files from the save area, falling back to the game folder, and writes whole files
 * into the save area. MapName joins a root with a relative name, turning backslashes into slashes
 * and refusing empty names, names starting with "/" and any ".." step. Reads go through
 * IsRegularFile before ReadWhole copies the file into a memory-manager block. Writes first create
 * the missing folders with EnsureFolders.
 */
#include "base/LocalFileAccess.h"

#include "base/MemoryManager.h"
#include "runner/Main.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Joins a root and a relative name. Backslashes in names written for other
// systems count as separators. Refused names give false.
bool MapName(const char* root, const char* name, std::string& out)
{
    if (!name || !*name) return false;
    std::string rel(name);
    for (char& c : rel)
        if (c == '\\') c = '/';
    if (rel[0] == '/') return false;
    // Refuse any ".." step: the name must stay inside its root.
    size_t start = 0;
    // Using "<=" also checks the step after the last slash. For example, "a/../b" splits into "a",
    // "..", "b", and the ".." step refuses it; a step of "..." does not match.
    while (start <= rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string::npos) end = rel.size();
        if (rel.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    out = root ? root : "";
    for (char& c : out)
        if (c == '\\') c = '/';
    if (!out.empty() && out.back() != '/') out += '/';
    out += rel;
    return true;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint8_t* ReadWhole(const std::string& path, int32_t* outSize)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    uint8_t* block = nullptr;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    // A failed ftell (-1) or a size above 0x7FFFFFFE gives null, so the size always fits the int32
    // result.
    if (size >= 0 && size <= 0x7FFFFFFE && std::fseek(f, 0, SEEK_SET) == 0) {
        // An empty file still gets a 1-byte block, so a read that succeeds never returns null.
        block = (uint8_t*)MemoryManager_Alloc(size > 0 ? size : 1);
        if (size > 0 && std::fread(block, 1, (size_t)size, f) != (size_t)size) {
            MemoryManager_Free(block);
            block = nullptr;
        }
    }
    std::fclose(f);
    if (block && outSize) *outSize = (int32_t)size;
    return block;
}

// Creates every missing folder on the way to the file's own folder.
void EnsureFolders(const std::string& path)
{
    // Each prefix ending before a slash is made in turn. For "s/a/b.txt" that is "s", then "s/a".
    // The first failure other than EEXIST stops the loop, and fopen then fails.
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/') continue;
        std::string dir = path.substr(0, i);
        if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return;
    }
}

} // namespace

uint8_t* LocalFile_ReadSaveOrGame(const char* name, int32_t* outSize)
{
    std::string path;
    // The save area is tried first, so a save file hides a game file of the same name. The
    // regular-file test keeps folders from being read.
    if (MapName(Main_GetSavePrePend(), name, path) && IsRegularFile(path)) return ReadWhole(path, outSize);
    if (MapName(Main_GetDataFolder(), name, path) && IsRegularFile(path)) return ReadWhole(path, outSize);
    return nullptr;
}

bool LocalFile_WriteSave(const char* name, const void* bytes, int32_t count)
{
    std::string path;
    // A zero count with null bytes is allowed and writes an empty file.
    if (count < 0 || (count > 0 && !bytes)) return false;
    if (!MapName(Main_GetSavePrePend(), name, path)) return false;
    EnsureFolders(path);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = count == 0 || std::fwrite(bytes, 1, (size_t)count, f) == (size_t)count;
    // A failed flush at close also counts as a failed write.
    if (std::fclose(f) != 0) ok = false;
    return ok;
}
