#include "base/FileM.h"

#include "base/MemoryManager.h"
#include "base/Timing.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

char* s_TempDirectory = nullptr;     // the runner's temporary folder, or null
char* s_TempDirectoryBase = nullptr; // the folder it was made in

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char* NewText(const char* s, size_t n)
{
    char* d = (char*)MemoryManager_AllocNoClear(n + 1);
    if (n) std::memcpy(d, s, n);
    d[n] = '\0';
    return d;
}

// Position of the last backslash, else of the last slash; -1 when neither.
// A backslash wins even when a slash follows it, which keeps "a/b\c.txt"
// splitting at the backslash.
ptrdiff_t LastSeparator(const char* path)
{
    const char* p = FileM_FindLastChar(path, '\\');
    if (!p) p = FileM_FindLastChar(path, '/');
    return p ? p - path : -1;
}

std::string Native(const char* path)
{
    std::string s = path ? path : "";
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// Deletes everything inside the open folder dirFd, never following a link:
// a link is removed as a link. Folders without write permission get it, so
// that their entries can go (the owner's read-only flag does not protect a
// file from deletion here, it only marks it).
bool DeleteContents(int dirFd, int depth)
{
    if (depth > 256) return false;
    int listFd = dup(dirFd);
    if (listFd < 0) return false;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return false;
    }
    struct stat st;
    if (fstat(dirFd, &st) == 0 && (st.st_mode & S_IWUSR) == 0) fchmod(dirFd, st.st_mode | S_IRWXU);

    bool ok = true;
    while (struct dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            int sub = openat(dirFd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 && errno == EACCES) {
                fchmodat(dirFd, e->d_name, st.st_mode | S_IRWXU, 0);
                sub = openat(dirFd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            if (sub < 0) {
                ok = false;
                break;
            }
            bool inner = DeleteContents(sub, depth + 1);
            close(sub);
            if (!inner || unlinkat(dirFd, e->d_name, AT_REMOVEDIR) != 0) {
                ok = false;
                break;
            }
        } else {
            if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
                fchmodat(dirFd, e->d_name, st.st_mode | S_IWUSR, 0);
            if (unlinkat(dirFd, e->d_name, 0) != 0) {
                ok = false;
                break;
            }
        }
    }
    closedir(dir);
    return ok;
}

// Waits for a child in the background so that a program started without
// waiting does not stay behind as a zombie.
void ReapInBackground(pid_t pid)
{
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Starts file with args[1..] (args[0] is replaced by file) in folder.
bool Spawn(const std::string& file, std::vector<std::string> args, const char* folder, pid_t* outPid)
{
    if (args.empty()) args.push_back(file);
    args[0] = file;
    // A relative program path names a file from the caller's current folder,
    // not from the folder the program is started in.
    std::string program = file;
    if (program.find('/') != std::string::npos && program[0] != '/') {
        char* cwd = FileM_GetCurrentDirectory();
        program = std::string(cwd) + "/" + program;
        MemoryManager_Free(cwd);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string dir = Native(folder);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    *outPid = pid;
    return true;
}

std::vector<std::string> SplitToVector(const char* text)
{
    std::vector<std::string> out;
    char** argv = nullptr;
    int n = FileM_SplitArguments(text, &argv);
    for (int i = 0; i < n; ++i) out.emplace_back(argv[i]);
    FileM_FreeArgv(argv, n);
    return out;
}

// The scheme of a URL ("http" in "http://..."), or empty when the text does
// not start with one. A single letter before the colon is a drive, not a scheme.
std::string UrlScheme(const char* text)
{
    size_t i = 0;
    while (text[i] && (std::isalnum((unsigned char)text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
        ++i;
    if (i < 2 || text[i] != ':' || !std::isalpha((unsigned char)text[0])) return "";
    std::string s(text, i);
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

} // namespace

char* FileM_FindLastChar(const char* text, char c)
{
    if (!text) return nullptr;
    const char* p = text + std::strlen(text);
    while (p > text) {
        // Step back over one whole UTF-8 character.
        --p;
        while (p > text && ((unsigned char)*p & 0xC0) == 0x80) --p;
        if (*p == c) return (char*)p;
    }
    return nullptr;
}

char* FileM_ExtractDirectory(const char* path)
{
    if (!path) return NewText("", 0);
    ptrdiff_t i = LastSeparator(path);
    return NewText(path, i > 0 ? (size_t)i : 0);
}

char* FileM_ExtractName(const char* path)
{
    if (!path) return NewText("", 0);
    ptrdiff_t i = LastSeparator(path);
    const char* name = i >= 0 ? path + i + 1 : path;
    return NewText(name, std::strlen(name));
}

char* FileM_ExtractDrive(const char* path)
{
    if (path && std::isalpha((unsigned char)path[0]) && path[1] == ':') return NewText(path, 2);
    return NewText("", 0);
}

char* FileM_ExtractExtension(const char* path)
{
    if (!path) return NewText("", 0);
    // The extension is looked for in the name part only: after the last
    // separator of either kind.
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (IsSeparator(*p)) name = p + 1;
    const char* dot = std::strrchr(name, '.');
    if (!dot) return NewText("", 0);
    return NewText(dot, std::strlen(dot));
}

char* FileM_StripTrailingBackslash(char* path)
{
    if (!path) return path;
    size_t n = std::strlen(path);
    if (n >= 2 && IsSeparator(path[n - 1])) path[n - 1] = '\0';
    return path;
}

bool FileM_FileExists(const char* path)
{
    if (!path || !*path) return false;
    struct stat st;
    if (stat(Native(path).c_str(), &st) != 0) return false;
    return !S_ISDIR(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode);
}

bool FileM_DirectoryExists(const char* path)
{
    if (!path || !*path) return false;
    struct stat st;
    return stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

char* FileM_GetCurrentDirectory()
{
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE || buf.size() > (1u << 20)) return NewText("", 0);
        buf.resize(buf.size() * 2);
    }
    return NewText(buf.data(), std::strlen(buf.data()));
}

bool FileM_CreateDirectory(const char* path)
{
    if (!path || !*path) return false;
    return mkdir(Native(path).c_str(), 0777) == 0;
}

bool FileM_CreateDirectoryTree(const char* path)
{
    if (!path || !*path) return false;
    // Work on a copy: the caller's text stays as it is.
    std::string p = path;
    if (p.size() >= 2 && IsSeparator(p.back())) p.pop_back();
    // Two characters at most: a drive ("C:") or the root, which need no
    // creating. A folder right below the root ("/a") is a real folder here.
    if (p.size() <= 2 && !(p.size() == 2 && IsSeparator(p[0]))) return true;
    if (FileM_DirectoryExists(p.c_str())) return true;

    char* parent = FileM_ExtractDirectory(p.c_str());
    bool ok;
    if (std::strcmp(parent, p.c_str()) == 0) {
        ok = true;
    } else if (*parent == '\0' && IsSeparator(p[0])) {
        // A folder right below the root: the root always exists.
        ok = FileM_CreateDirectory(p.c_str()) || FileM_DirectoryExists(p.c_str());
    } else {
        ok = FileM_CreateDirectoryTree(parent) &&
             (FileM_CreateDirectory(p.c_str()) || FileM_DirectoryExists(p.c_str()));
    }
    MemoryManager_Free(parent);
    return ok;
}

void File_EnsureDirectory(const char* filePath)
{
    if (!filePath) return;
    size_t length = std::strlen(filePath);
    if (length >= 2048) return; // longer than any path the file mappings give
    const char* back = std::strrchr(filePath, '\\');
    const char* slash = std::strrchr(filePath, '/');
    const char* last = back > slash ? back : slash;
    if (!last || last == filePath) return;
    std::string folder(filePath, (size_t)(last - filePath));
    FileM_CreateDirectoryTree(folder.c_str());
}

bool FileM_DeleteTree(const char* path)
{
    if (!path || !*path) return false;
    std::string p = Native(path);
    // The folder itself is opened without following a link: a link put in
    // place of the folder is never walked.
    int fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = DeleteContents(fd, 0);
    close(fd);
    if (!ok) return false;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return rmdir(p.c_str()) == 0;
}

bool FileM_Init()
{
    return FileM_InitTempDirectory();
}

bool FileM_InitTempDirectory()
{
    // The user's temporary folder: TMPDIR when it names an absolute folder,
    // else /tmp.
    const char* base = std::getenv("TMPDIR");
    if (!base || base[0] != '/') base = "/tmp";
    return FileM_MakeTempDirectory(base);
}

bool FileM_MakeTempDirectory(const char* base)
{
    if (!base) return false;
    MemoryManager_Free(s_TempDirectoryBase);
    s_TempDirectoryBase = MemStrDup(base);

    std::string b = Native(base);
    while (b.size() > 1 && b.back() == '/') b.pop_back();
    FileM_CreateDirectoryTree(b.c_str());
    // mkdtemp picks a fresh random name and creates the folder in one step
    // (mode 0700), so an existing folder is never reused.
    std::string tmpl = b + "/fw_ttt_XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return false;
    MemoryManager_Free(s_TempDirectory);
    s_TempDirectory = MemStrDup(name.data());
    return true;
}

char* FileM_GetTempDirectory()
{
    return s_TempDirectory ? MemStrDup(s_TempDirectory) : nullptr;
}

void FileM_Shutdown()
{
    if (s_TempDirectory) FileM_DeleteTree(s_TempDirectory);
    MemoryManager_Free(s_TempDirectory);
    MemoryManager_Free(s_TempDirectoryBase);
    s_TempDirectory = nullptr;
    s_TempDirectoryBase = nullptr;
}

int FileM_SplitArguments(const char* text, char*** argv)
{
    std::vector<std::string> args;
    const char* p = text ? text : "";
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
        if (!*p) break;
        std::string arg;
        bool quoted = false;
        while (*p && (quoted || !(*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))) {
            if (p[0] == '\\' && p[1] == '"') {
                arg += '"';
                p += 2;
            } else if (*p == '"') {
                quoted = !quoted;
                ++p;
            } else {
                arg += *p++;
            }
        }
        args.push_back(arg);
    }
    int n = (int)args.size();
    char** v = (char**)MemoryManager_Alloc(sizeof(char*) * (n + 1));
    for (int i = 0; i < n; ++i) v[i] = MemStrDup(args[i].c_str());
    *argv = v;
    return n;
}

void FileM_FreeArgv(char** argv, int count)
{
    if (!argv) return;
    for (int i = 0; i < count; ++i) MemoryManager_Free(argv[i]);
    MemoryManager_Free(argv);
}

char* FileM_NativePath(const char* path)
{
    if (!path) return nullptr;
    std::string s = Native(path);
    return NewText(s.c_str(), s.size());
}

bool FileM_OpenWithDesktop(const char* target)
{
    if (!target || !*target) return false;
    pid_t pid;
    if (!Spawn("xdg-open", {"xdg-open", target}, nullptr, &pid)) return false;
    ReapInBackground(pid);
    return true;
}

bool FileM_ShellOpen(const char* file, const char* parameters, const char* folder)
{
    if (!file || !*file) return false;
    pid_t pid;
    std::string scheme = UrlScheme(file);
    if (!scheme.empty()) {
        // Only web pages and mail addresses are handed to the desktop.
        if (scheme != "http" && scheme != "https" && scheme != "mailto") return false;
        return FileM_OpenWithDesktop(file);
    }

    std::string path = Native(file);
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    std::vector<std::string> args = {path};
    if (exists && (S_ISDIR(st.st_mode) || access(path.c_str(), X_OK) != 0)) {
        // A document or a folder opens in the desktop's program for it.
        if (!Spawn("xdg-open", {"xdg-open", path}, folder, &pid)) return false;
    } else {
        // A program (or a program name found on the search path) runs with
        // the parameters as its arguments.
        for (auto& a : SplitToVector(parameters)) args.push_back(a);
        if (!Spawn(path, args, folder, &pid)) return false;
    }
    ReapInBackground(pid);
    return true;
}

bool FileM_RunProcess(const char* program, const char* arguments, const char* folder, bool wait)
{
    if (!program || !*program) return false;
    std::string path = Native(program);
    std::vector<std::string> args = {path};
    for (auto& a : SplitToVector(arguments)) args.push_back(a);
    pid_t pid;
    if (!Spawn(path, args, folder, &pid)) return false;
    if (!wait) {
        ReapInBackground(pid);
        return true;
    }
    // Keep the window answering while the program runs.
    for (;;) {
        int status;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) break;
        Timing_PumpMessages();
        usleep(50 * 1000);
    }
    return true;
}
