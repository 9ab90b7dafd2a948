#include "base/LoadSave.h"

#include "base/Console.h"
#include "base/FileM.h"
#include "base/GamePaths.h"
#include "base/MemoryManager.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SAllowedPath* g_LoadAllowedPaths = nullptr;
SAllowedPath* g_SaveAllowedPaths = nullptr;

namespace {

char* s_WorkingDirectory = nullptr;
bool s_FoldersOverridden = false;
std::string s_TestGameFolder;
std::string s_TestSaveArea;

constexpr int MAP_BUFFER = 2048;

std::string Native(const char* s)
{
    std::string out = s ? s : "";
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string GameFolder()
{
    if (s_FoldersOverridden) return s_TestGameFolder;
    return Native(GamePaths_DataFolder());
}

std::string SaveArea()
{
    if (s_FoldersOverridden) return s_TestSaveArea;
    return Native(GamePaths_SavePrefix());
}

std::string CurrentDirectory()
{
    char* cwd = FileM_GetCurrentDirectory();
    std::string s = cwd;
    MemoryManager_Free(cwd);
    return s;
}

// The full path of a name: resolved against the current folder when it is
// relative, with "." and ".." steps folded away as text (the way the file
// system would read them without links). A trailing separator stays.
bool FullPath(const char* name, const std::string& cwd, std::string& full)
{
    std::string n = Native(name);
    if (n.empty()) return false;
    std::string joined = n[0] == '/' ? n : cwd + "/" + n;
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= joined.size()) {
        size_t j = joined.find('/', i);
        if (j == std::string::npos) j = joined.size();
        std::string part = joined.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out(1, '/');
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out.push_back('/');
        out.append(parts[k]);
    }
    if (!parts.empty() && n.back() == '/') out.push_back('/');
    full.swap(out);
    return true;
}

// When path lies in folder (compared byte for byte, at a separator boundary),
// gives the length of the folder text, where the rest of path starts; else -1.
// A folder text ending with its separator is a plain prefix; one without must
// be followed by a separator or the end of path.
ptrdiff_t FolderPrefix(const std::string& path, const std::string& folder)
{
    if (path.compare(0, folder.size(), folder) != 0) return -1;
    if (!folder.empty() && folder.back() == '/') return (ptrdiff_t)folder.size();
    if (path.size() == folder.size() || path[folder.size()] == '/') return (ptrdiff_t)folder.size();
    return -1;
}

bool AllowedEntryMatches(const SAllowedPath* e, const char* path, bool prefixOnly)
{
    if (!e->name) return false;
    if (e->prefix) return FolderPrefix(path, e->name) >= 0;
    return !prefixOnly && std::strcmp(path, e->name) == 0;
}

// Where a path really leads: its longest existing leading part with every
// link resolved, followed by the parts that do not exist yet. False when an
// existing part cannot be resolved (a dangling or looping link, no access).
bool ResolveLoose(const std::string& path, const std::string& cwd, std::string& out)
{
    std::string abs;
    if (!FullPath(path.c_str(), cwd, abs)) return false;
    std::vector<std::string> parts;
    for (size_t i = 1; i < abs.size();) {
        size_t j = abs.find('/', i);
        if (j == std::string::npos) j = abs.size();
        if (j > i) parts.push_back(abs.substr(i, j - i));
        i = j + 1;
    }
    for (size_t k = parts.size() + 1; k-- > 0;) {
        std::string lead = "/";
        for (size_t m = 0; m < k; ++m) lead += (m ? "/" : "") + parts[m];
        struct stat st;
        if (lstat(lead.c_str(), &st) != 0) continue;
        char* real = realpath(lead.c_str(), nullptr);
        if (!real) return false;
        out = real;
        std::free(real);
        for (size_t m = k; m < parts.size(); ++m) {
            if (out.back() != '/') out += '/';
            out += parts[m];
        }
        return true;
    }
    return false;
}

// True when path, with its links followed, stays inside root.
bool StaysInside(const std::string& path, const std::string& root, const std::string& cwd)
{
    std::string realPath, realRoot;
    if (!ResolveLoose(path, cwd, realPath) || !ResolveLoose(root.empty() ? "." : root, cwd, realRoot))
        return false;
    return FolderPrefix(realPath, realRoot) >= 0;
}

void Store(char* dest, int capacity, const std::string& s)
{
    if (!dest || capacity <= 0) return;
    if ((int64_t)s.size() + 1 > capacity) {
        dest[0] = '\0';
        return;
    }
    std::memcpy(dest, s.c_str(), s.size() + 1);
}

bool Fits(int capacity, const std::string& s)
{
    return (int64_t)s.size() + 1 <= capacity;
}

void RefuseSave(char* dest, int capacity, const std::string& full)
{
    Store(dest, capacity, "");
    g_DebugConsole->Output("Error! not allowing save with filename '%s'\n", full.c_str());
}

// Writes all of bytes to fd; false on any failure.
bool WriteAll(int fd, const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        count -= (size_t)n;
    }
    return true;
}

} // namespace

void LoadSave_MapLoadPath(char* dest, int capacity, const char* name)
{
    Store(dest, capacity, "");
    if (!name || !dest || capacity <= 0) return;
    std::string cwd = CurrentDirectory();
    std::string full;
    if (!FullPath(name, cwd, full)) return;
    std::string game = GameFolder();

    std::string result;
    bool inRoot = true;
    ptrdiff_t rest;
    if ((rest = FolderPrefix(full, cwd)) >= 0) {
        // A name under the current folder is re-rooted in the game folder,
        // unless it already names a file there.
        if (FolderPrefix(full, game) >= 0) result = full;
        else result = game + full.substr((size_t)rest);
    } else if (s_WorkingDirectory && (rest = FolderPrefix(full, Native(s_WorkingDirectory))) >= 0) {
        result = game + full.substr((size_t)rest);
    } else if (LoadSave_IsAllowedPath(g_LoadAllowedPaths, full.c_str())) {
        result = full;
        inRoot = false;
    } else {
        return;
    }
    // A link inside the game folder that leads out of it is not followed.
    if (inRoot && !StaysInside(result, game, cwd)) return;
    Store(dest, capacity, result);
}

void LoadSave_MapSavePath(char* dest, int capacity, const char* name)
{
    Store(dest, capacity, "");
    if (!name || !dest || capacity <= 0) return;
    std::string cwd = CurrentDirectory();
    std::string full;
    if (!FullPath(name, cwd, full)) {
        RefuseSave(dest, capacity, full);
        return;
    }
    // A game without a save area saves in its own folder: an empty folder
    // text would otherwise contain every path on the machine.
    std::string root = SaveArea();
    if (root.empty()) root = GameFolder();
    bool allowed = LoadSave_IsAllowedPath(g_SaveAllowedPaths, full.c_str());

    std::string result;
    ptrdiff_t rest;
    if (root.empty()) {
        // No folder to save in at all: only a picked file can be written.
        if (allowed && Fits(capacity, full)) Store(dest, capacity, full);
        else RefuseSave(dest, capacity, full);
        return;
    } else if ((rest = FolderPrefix(full, cwd)) >= 0) {
        // A name under the current folder is re-rooted in the save area,
        // unless it already names a file there: with the current folder above
        // the save area (a home folder holding it) the path would otherwise
        // be nested inside the save area a second time.
        if (FolderPrefix(full, root) >= 0) {
            result = full;
        } else {
            std::string tail = full.substr((size_t)rest);
            if (!tail.empty() && tail[0] == '/') tail.erase(0, 1);
            if (!root.empty() && root.back() != '/' && !tail.empty()) root += '/';
            result = root + tail;
        }
    } else if (s_WorkingDirectory && (rest = FolderPrefix(full, Native(s_WorkingDirectory))) >= 0) {
        std::string tail = full.substr((size_t)rest);
        if (!root.empty() && root.back() != '/' && !tail.empty() && tail[0] != '/') root += '/';
        result = root + tail;
    } else if (FolderPrefix(full, root) >= 0) {
        result = full;
    } else {
        if (allowed && Fits(capacity, full)) Store(dest, capacity, full);
        else RefuseSave(dest, capacity, full);
        return;
    }
    if (!Fits(capacity, result) || (!allowed && !StaysInside(result, root, cwd))) {
        RefuseSave(dest, capacity, full);
        return;
    }
    if (allowed) g_DebugConsole->Output("Warning! Save location - redirected to: '%s'\n", result.c_str());
    Store(dest, capacity, result);
}

bool LoadSave_IsAllowedPath(const SAllowedPath* list, const char* path)
{
    if (!path) return false;
    for (const SAllowedPath* e = list; e; e = e->next)
        if (AllowedEntryMatches(e, path, false)) return true;
    return false;
}

bool LoadSave_IsAllowedPrefix(const SAllowedPath* list, const char* path)
{
    if (!path) return false;
    for (const SAllowedPath* e = list; e; e = e->next)
        if (AllowedEntryMatches(e, path, true)) return true;
    return false;
}

void LoadSave_AddAllowedPath(SAllowedPath** holder, const char* path, uint8_t prefix)
{
    if (!holder || !path) return;
    // Entries are kept in the same full form the mappings compare with.
    std::string full;
    if (!FullPath(path, CurrentDirectory(), full)) return;
    if (prefix && full.size() > 1 && full.back() == '/') full.pop_back();
    SAllowedPath* node = (SAllowedPath*)MemoryManager_Alloc(sizeof(SAllowedPath));
    node->name = MemStrDup(full.c_str());
    node->prefix = prefix ? 1 : 0;
    node->next = *holder;
    *holder = node;
}

void LoadSave_FreeAllowedPaths(SAllowedPath** holder)
{
    if (!holder) return;
    while (SAllowedPath* e = *holder) {
        *holder = e->next;
        MemoryManager_Free(e->name);
        MemoryManager_Free(e);
    }
}

namespace {

// Why the last whole-file read of this thread failed, and the system's
// error number when it gave one.
thread_local char t_ReadError[128];
thread_local int t_ReadErrno;

uint8_t* ReadFailed(int code, const char* reason = nullptr)
{
    t_ReadErrno = code;
    std::snprintf(t_ReadError, sizeof t_ReadError, "%s", reason ? reason : std::strerror(code));
    return nullptr;
}

} // namespace

const char* LoadSave_LastReadError(int* systemCode)
{
    if (systemCode) *systemCode = t_ReadErrno;
    return t_ReadError;
}

uint8_t* LoadSave_ReadWholeFile(const char* path, int* pSize)
{
    t_ReadError[0] = 0;
    t_ReadErrno = 0;
    if (!path || !*path) return ReadFailed(ENOENT);
    // Non-blocking, so that a named pipe put in place of a file cannot stall
    // the open; anything but a plain file is refused after it.
    int fd = open(Native(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ReadFailed(errno);
    struct stat st;
    int refused = 0;
    const char* reason = nullptr;
    if (fstat(fd, &st) != 0) refused = errno;
    else if (S_ISDIR(st.st_mode)) refused = EISDIR;
    else if (!S_ISREG(st.st_mode)) refused = EINVAL, reason = "not a plain file";
    else if (st.st_size < 0 || st.st_size > LOADSAVE_MAX_FILE_SIZE) refused = EFBIG;
    if (refused) {
        close(fd);
        return ReadFailed(refused, reason);
    }
    size_t size = (size_t)st.st_size;
    uint8_t* block = (uint8_t*)MemoryManager_AllocNoClear(size ? size : 1);
    size_t got = 0;
    int readErrno = 0;
    while (got < size) {
        ssize_t n = read(fd, block + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readErrno = errno;
        if (n <= 0) break;
        got += (size_t)n;
    }
    close(fd);
    if (got != size) {
        // The file changed under us or could not be read: no partial data.
        MemoryManager_Free(block);
        return ReadFailed(readErrno ? readErrno : EIO, readErrno ? nullptr : "the file became shorter while it was read");
    }
    if (size == 0) block[0] = 0;
    if (pSize) *pSize = (int)size;
    return block;
}

bool LoadSave_PathExists(const char* path)
{
    if (!path || !*path) return false;
    int fd = open(Native(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return ok;
}

uint8_t* LoadSave_ReadSaveFile(const char* name, int* pSize)
{
    char path[MAP_BUFFER];
    LoadSave_MapSavePath(path, sizeof path, name);
    return LoadSave_ReadWholeFile(path, pSize);
}

uint8_t* LoadSave_ReadGameFile(const char* name, int* pSize)
{
    char path[MAP_BUFFER];
    LoadSave_MapLoadPath(path, sizeof path, name);
    return LoadSave_ReadWholeFile(path, pSize);
}

uint8_t* LoadSave_ReadFileAt(const char* path, int* pSize)
{
    std::string cwd = CurrentDirectory();
    std::string full;
    if (!path || !FullPath(path, cwd, full)) return LoadSave_ReadWholeFile("", pSize);
    bool readable = LoadSave_IsAllowedPath(g_LoadAllowedPaths, full.c_str());
    for (const std::string& folder : {GameFolder(), SaveArea()}) {
        std::string root;
        // A folder that is not known, or is the whole file system, holds nothing.
        if (readable || folder.empty() || !FullPath(folder.c_str(), cwd, root) || root == "/") continue;
        readable = FolderPrefix(full, root) >= 0 && StaysInside(full, root, cwd);
    }
    return LoadSave_ReadWholeFile(readable ? full.c_str() : "", pSize);
}

bool LoadSave_SaveFileExists(const char* name)
{
    char path[MAP_BUFFER];
    LoadSave_MapSavePath(path, sizeof path, name);
    return LoadSave_PathExists(path);
}

bool LoadSave_GameFileExists(const char* name)
{
    char path[MAP_BUFFER];
    LoadSave_MapLoadPath(path, sizeof path, name);
    return LoadSave_PathExists(path);
}

bool LoadSave_WriteFile(const char* name, const void* bytes, int count)
{
    if (count < 0 || (count > 0 && !bytes)) return false;
    char mapped[MAP_BUFFER];
    LoadSave_MapSavePath(mapped, sizeof mapped, name);
    if (!mapped[0]) return false;
    std::string path = mapped;
    if (path.back() == '/') return false;

    // Create the folder part and its missing parents.
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash ? slash : 1);
    if (slash != std::string::npos) FileM_CreateDirectoryTree(folder.c_str());

    // Write beside the target under a name of our own, then rename it over
    // the target in one step.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + "/.fwsave-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = WriteAll(fd, (const uint8_t*)bytes, (size_t)count);
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

void LoadSave_Init()
{
}

void LoadSave_SetWorkingDirectory(const char* dir)
{
    MemoryManager_Free(s_WorkingDirectory);
    s_WorkingDirectory = dir ? MemStrDup(dir) : nullptr;
}

const char* LoadSave_GetWorkingDirectory()
{
    return s_WorkingDirectory;
}

void LoadSave_SetFoldersForTest(const char* gameFolder, const char* saveArea)
{
    s_FoldersOverridden = gameFolder || saveArea;
    s_TestGameFolder = Native(gameFolder);
    s_TestSaveArea = Native(saveArea);
}
