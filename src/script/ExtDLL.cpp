// External library calls through dlopen/dlsym and libffi.
//
// Libraries are looked up only in the game's own folder: the name must be a
// relative path without ".." components, so a script can never load a
// library from the save area, from an absolute path or from the system's
// search path, and only a file the game shipped with: one written, replaced
// or linked while the game runs is refused. Arguments are checked against the definition before a call:
// a real goes as a double, a string as a pointer to its text, and a value of
// another kind refuses the call instead of handing the library raw bits.
#include "script/ExtDLL.h"

#include "base/Async_Queue.h"
#include "base/Console.h"
#include "base/DS_Map.h"
#include "base/DS_Tables.h"
#include "base/GamePaths.h"
#include "base/MemoryManager.h"
#include "script/VM_Error.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <ffi.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

bool g_ExternalCallsDisabled = false;
bool g_ExtCallsSkipped = false;

namespace {

struct SDLLEntry {
    char* path;
    void* module; // null once the library was freed
    char* name;
    void* procedure;
    int32_t decorated;
    int32_t argc;
    int32_t kinds[EXTDLL_MAX_ARGS];
    int32_t resultKind;
    ffi_cif cif;
    ffi_type* argTypes[EXTDLL_MAX_ARGS];
};

std::vector<SDLLEntry*> s_DLLEntries;
std::string s_LibraryFolder; // empty: the game's folder

// The moment the game started. A library file (or the link that names it)
// whose status changed later was written, replaced, moved or linked during
// the run, by the game itself (with an empty project name the save area is
// the game folder): only what the game shipped with is loaded.
struct timespec NowReal()
{
    struct timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}
struct timespec s_ShippedBefore = NowReal();

bool ChangedSinceStart(const struct stat& st)
{
    const struct timespec& c = st.st_ctim;
    return c.tv_sec > s_ShippedBefore.tv_sec ||
           (c.tv_sec == s_ShippedBefore.tv_sec && c.tv_nsec > s_ShippedBefore.tv_nsec);
}

// Whether the loaded library is mapped from the file `st` describes: the
// mapping that holds its dynamic section is backed by the same device and
// inode.
bool MappedFrom(void* module, const struct stat& st)
{
    struct link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return false;
    const uintptr_t at = (uintptr_t)map->l_ld;
    FILE* maps = fopen("/proc/self/maps", "re");
    if (maps == nullptr) return false;
    bool same = false;
    char line[4352];
    while (fgets(line, sizeof line, maps)) {
        unsigned long low, high, offset, inode;
        unsigned devMajor, devMinor;
        char perms[8];
        if (sscanf(line, "%lx-%lx %7s %lx %x:%x %lu", &low, &high, perms, &offset, &devMajor, &devMinor, &inode) != 7)
            continue;
        if (at < low || at >= high) continue;
        same = inode == (unsigned long)st.st_ino && devMajor == major(st.st_dev) && devMinor == minor(st.st_dev);
        break;
    }
    fclose(maps);
    return same;
}

// Loads the library at `file` when it is a plain file the game shipped with.
// The checks are made on the open file, and the library is loaded from that
// same open file, so that nothing can be put in its place between the two.
void* OpenShippedLibrary(const std::string& file)
{
    struct stat link;
    if (lstat(file.c_str(), &link) != 0) {
        g_OutputConsole->Output("dlopen failed: %s: %s\n", file.c_str(), strerror(errno));
        return nullptr;
    }
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        g_OutputConsole->Output("dlopen failed: %s: %s\n", file.c_str(), strerror(errno));
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ChangedSinceStart(st) || ChangedSinceStart(link)) {
        g_OutputConsole->Output("external library refused: %s is not a file the game shipped with\n", file.c_str());
        close(fd);
        return nullptr;
    }
    // The loader knows a library by the name it was opened under: a library
    // opened earlier through "/proc/self/fd/N" that stayed loaded (one the
    // process uses anyway, or one that cannot be unloaded) keeps that name,
    // and would be handed back for this file when it got the same number.
    // Such an answer is let go and the file tried under a higher number.
    std::vector<int> descriptors{fd};
    void* module = nullptr;
    for (int tries = 0; tries < 16; ++tries) {
        char self[64];
        snprintf(self, sizeof self, "/proc/self/fd/%d", descriptors.back());
        module = dlopen(self, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* why = dlerror();
            g_OutputConsole->Output("dlopen failed: %s\n", why ? why : file.c_str());
            break;
        }
        if (MappedFrom(module, st)) break;
        dlclose(module);
        module = nullptr;
        int next = fcntl(descriptors.back(), F_DUPFD_CLOEXEC, descriptors.back() + 1);
        if (next < 0) break;
        descriptors.push_back(next);
    }
    if (module == nullptr && descriptors.size() > 1)
        g_OutputConsole->Output("dlopen failed: %s: another library answers for it\n", file.c_str());
    for (int d : descriptors) close(d);
    return module;
}
std::thread::id s_MainThread = std::this_thread::get_id();

// ---- paths ---------------------------------------------------------------------

// The library file for a name from the game: a relative path inside the
// game's folder with "\" read as "/" and a ".dll" ending read as ".so".
// False for absolute paths, ".." components and empty names.
bool MapLibraryPath(const char* path, std::string* out)
{
    if (path == nullptr || path[0] == '\0') return false;
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    if (p[0] == '/' || (p.size() > 1 && p[1] == ':')) return false;
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        if (p.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    if (p.size() >= 4 && strcasecmp(p.c_str() + p.size() - 4, ".dll") == 0) p.replace(p.size() - 4, 4, ".so");
    std::string folder = s_LibraryFolder.empty() ? std::string(GamePaths_DataFolder()) : s_LibraryFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    *out = folder + p;
    return true;
}

// ---- callbacks handed to libraries -------------------------------------------------

// Callbacks made from another thread are queued and run on the main thread;
// maps made there get a provisional id (below -1) that the queued operations
// refer to until the real map exists.
constexpr int32_t PROVISIONAL_MAP_BASE = -1000;

struct SQueuedCall {
    enum { POST, CREATE, ADD_REAL, ADD_STRING } op;
    int32_t map;
    int32_t subtype;
    std::vector<std::string> keys;
    std::vector<double> reals;
    std::vector<std::string> texts;
    std::vector<bool> hasText;
};

std::mutex s_CallbackLock;
std::vector<SQueuedCall> s_CallbackQueue;
int32_t s_NextProvisional = PROVISIONAL_MAP_BASE;

bool OnMainThread() { return std::this_thread::get_id() == s_MainThread; }

void CbPostMapEvent(int32_t map, int32_t subtype)
{
    if (OnMainThread()) {
        Async_PostMapEvent(map, subtype);
        return;
    }
    std::lock_guard<std::mutex> lock(s_CallbackLock);
    SQueuedCall c{SQueuedCall::POST, map, subtype, {}, {}, {}, {}};
    s_CallbackQueue.push_back(std::move(c));
}

int32_t CbMapCreateFromPairs(int32_t count, ...)
{
    if (count < 0) count = 0;
    SQueuedCall c{SQueuedCall::CREATE, 0, 0, {}, {}, {}, {}};
    va_list ap;
    va_start(ap, count);
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(ap, const char*);
        double real = va_arg(ap, double);
        const char* text = va_arg(ap, const char*);
        c.keys.push_back(key ? key : "");
        c.reals.push_back(real);
        c.texts.push_back(text ? text : "");
        c.hasText.push_back(text != nullptr);
    }
    va_end(ap);
    if (OnMainThread()) {
        std::vector<SMapPair> pairs;
        for (int32_t i = 0; i < count; ++i)
            pairs.push_back({c.keys[i].c_str(), c.reals[i], c.hasText[i] ? c.texts[i].c_str() : nullptr});
        return DS_MapCreateFromPairs(count, pairs.data());
    }
    std::lock_guard<std::mutex> lock(s_CallbackLock);
    c.map = s_NextProvisional--;
    int32_t id = c.map;
    s_CallbackQueue.push_back(std::move(c));
    return id;
}

void CbMapAddReal(int32_t map, const char* key, double value)
{
    if (OnMainThread() && map >= 0) {
        DS_MapAddRealUnchecked(map, key, value);
        return;
    }
    std::lock_guard<std::mutex> lock(s_CallbackLock);
    SQueuedCall c{SQueuedCall::ADD_REAL, map, 0, {key ? key : ""}, {value}, {}, {}};
    s_CallbackQueue.push_back(std::move(c));
}

void CbMapAddString(int32_t map, const char* key, const char* value)
{
    if (OnMainThread() && map >= 0) {
        DS_MapAddStringUnchecked(map, key, value);
        return;
    }
    std::lock_guard<std::mutex> lock(s_CallbackLock);
    SQueuedCall c{SQueuedCall::ADD_STRING, map, 0, {key ? key : ""}, {}, {value ? value : ""}, {value != nullptr}};
    s_CallbackQueue.push_back(std::move(c));
}

typedef void (*RegisterCallbacksFn)(void*, void*, void*, void*);

// ---- calls -------------------------------------------------------------------------

void FreeEntry(SDLLEntry* e)
{
    MemoryManager_Free(e->path);
    MemoryManager_Free(e->name);
    delete e;
}

} // namespace

void ExtDLL_SetLibraryFolder(const char* folder) { s_LibraryFolder = folder ? folder : ""; }

void ExtDLL_NoteGameStart() { s_ShippedBefore = NowReal(); }

int32_t ExtDLL_Define(const char* path, const char* name, int32_t callKind, int32_t argc, const int32_t* kinds,
                      bool resultIsString)
{
    (void)callKind;
    if (g_ExternalCallsDisabled) return -1;
    if (argc < 0 || argc > EXTDLL_MAX_ARGS || name == nullptr) return -1;
    bool anyString = false;
    for (int32_t i = 0; i < argc; ++i) anyString |= kinds[i] == EXTDLL_KIND_STRING;
    if (argc > 4 && anyString) return -1;

    std::string file;
    if (!MapLibraryPath(path, &file)) {
        g_OutputConsole->Output("external library refused: %s\n", path ? path : "");
        return -1;
    }

    // The last entry of the same path whose library is still loaded lends it.
    void* module = nullptr;
    for (auto it = s_DLLEntries.rbegin(); it != s_DLLEntries.rend(); ++it) {
        if (strcmp((*it)->path, file.c_str()) == 0) {
            module = (*it)->module;
            break;
        }
    }
    // A library opened here for a definition that is refused is closed
    // again: no entry owns it, and a library left loaded under its
    // "/proc/self/fd/N" name would be handed back for the next library
    // opened through the same descriptor number.
    bool opened = false;
    if (module == nullptr) {
        module = OpenShippedLibrary(file);
        if (module == nullptr) return -1;
        opened = true;
    }

    int32_t decorated = 0;
    void* procedure = dlsym(module, name);
    if (procedure == nullptr) {
        int32_t bytes = 0;
        for (int32_t i = 0; i < argc; ++i) bytes += kinds[i] == EXTDLL_KIND_STRING ? 4 : 8;
        char decoratedName[512];
        snprintf(decoratedName, sizeof(decoratedName), "_%s@%d", name, bytes);
        procedure = dlsym(module, decoratedName);
        decorated = 1;
    }
    if (procedure == nullptr) {
        if (opened) dlclose(module);
        return -1;
    }

    SDLLEntry* e = new SDLLEntry{};
    e->path = MemStrDup(file.c_str());
    e->module = module;
    e->name = MemStrDup(name);
    e->procedure = procedure;
    e->decorated = decorated;
    e->argc = argc;
    for (int32_t i = 0; i < argc; ++i) {
        e->kinds[i] = kinds[i] == EXTDLL_KIND_STRING ? EXTDLL_KIND_STRING : EXTDLL_KIND_REAL;
        e->argTypes[i] = e->kinds[i] == EXTDLL_KIND_STRING ? &ffi_type_pointer : &ffi_type_double;
    }
    e->resultKind = resultIsString ? EXTDLL_KIND_STRING : EXTDLL_KIND_REAL;
    // Both conventions of the data files are the platform's one C convention.
    if (ffi_prep_cif(&e->cif, FFI_DEFAULT_ABI, (unsigned)argc, resultIsString ? &ffi_type_pointer : &ffi_type_double,
                     e->argTypes) != FFI_OK) {
        FreeEntry(e);
        if (opened) dlclose(module);
        return -1;
    }
    s_DLLEntries.push_back(e);
    int32_t id = (int32_t)s_DLLEntries.size() - 1;

    if (strstr(name, "RegisterCallbacks") != nullptr) {
        ((RegisterCallbacksFn)procedure)((void*)&CbPostMapEvent, (void*)&CbMapCreateFromPairs, (void*)&CbMapAddReal,
                                         (void*)&CbMapAddString);
    }
    return id;
}

void ExtDLL_Call(int32_t id, int32_t argc, const SValue* args, SValue* result)
{
    SValue_SetReal(result, 0.0);
    if (id < 0 || id >= (int32_t)s_DLLEntries.size()) return;
    SDLLEntry* e = s_DLLEntries[id];
    if (e->module == nullptr || argc != e->argc) return;
    if (g_ExtCallsSkipped) return;

    double reals[EXTDLL_MAX_ARGS];
    const char* texts[EXTDLL_MAX_ARGS];
    void* values[EXTDLL_MAX_ARGS];
    for (int32_t i = 0; i < argc; ++i) {
        uint32_t kind = args[i].kind & VALUE_KIND_MASK;
        if (e->kinds[i] == EXTDLL_KIND_STRING) {
            if (kind != VALUE_STRING) {
                Code_Error_Runtime("external function argument has the wrong type: a string was expected", false);
                return;
            }
            texts[i] = args[i].str ? args[i].str : "";
            values[i] = &texts[i];
        } else {
            if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64) {
                Code_Error_Runtime("external function argument has the wrong type: a number was expected", false);
                return;
            }
            reals[i] = SValue_ToReal(&args[i]);
            values[i] = &reals[i];
        }
    }
    if (e->resultKind == EXTDLL_KIND_STRING) {
        void* text = nullptr;
        ffi_call(&e->cif, FFI_FN(e->procedure), &text, values);
        SValue_SetString(result, (const char*)text); // copied: the library may reuse its buffer
    } else {
        double r = 0.0;
        ffi_call(&e->cif, FFI_FN(e->procedure), &r, values);
        SValue_SetReal(result, r);
    }
}

void ExtDLL_Free(const char* path)
{
    std::string file;
    if (!MapLibraryPath(path, &file)) return;
    bool released = false;
    for (SDLLEntry* e : s_DLLEntries) {
        if (strcmp(e->path, file.c_str()) != 0) continue;
        if (!released && e->module) {
            dlclose(e->module);
            released = true;
        }
        e->module = nullptr;
    }
}

void ExtDLL_FreeAll()
{
    // Each library is closed once: the first entry of a loaded module closes
    // it and every other entry of that module forgets it.
    for (size_t i = 0; i < s_DLLEntries.size(); ++i) {
        void* m = s_DLLEntries[i]->module;
        if (m == nullptr) continue;
        for (size_t j = i; j < s_DLLEntries.size(); ++j)
            if (s_DLLEntries[j]->module == m) s_DLLEntries[j]->module = nullptr;
        dlclose(m);
    }
    for (SDLLEntry* e : s_DLLEntries) FreeEntry(e);
    s_DLLEntries.clear();
}

void ExtDLL_DispatchQueuedCallbacks()
{
    std::vector<SQueuedCall> calls;
    {
        std::lock_guard<std::mutex> lock(s_CallbackLock);
        calls.swap(s_CallbackQueue);
    }
    // Provisional map ids become the real ones as their maps are made.
    std::vector<std::pair<int32_t, int32_t>> ids;
    auto resolve = [&ids](int32_t map) {
        if (map > PROVISIONAL_MAP_BASE) return map;
        for (auto& p : ids)
            if (p.first == map) return p.second;
        return -1;
    };
    for (SQueuedCall& c : calls) {
        switch (c.op) {
        case SQueuedCall::POST: {
            int32_t map = resolve(c.map);
            if (map >= 0) Async_PostMapEvent(map, c.subtype);
            break;
        }
        case SQueuedCall::CREATE: {
            std::vector<SMapPair> pairs;
            for (size_t i = 0; i < c.keys.size(); ++i)
                pairs.push_back({c.keys[i].c_str(), c.reals[i], c.hasText[i] ? c.texts[i].c_str() : nullptr});
            ids.push_back({c.map, DS_MapCreateFromPairs((int32_t)pairs.size(), pairs.data())});
            break;
        }
        case SQueuedCall::ADD_REAL: {
            int32_t map = resolve(c.map);
            if (map >= 0) DS_MapAddRealUnchecked(map, c.keys[0].c_str(), c.reals[0]);
            break;
        }
        case SQueuedCall::ADD_STRING: {
            int32_t map = resolve(c.map);
            if (map >= 0) DS_MapAddStringUnchecked(map, c.keys[0].c_str(), c.hasText[0] ? c.texts[0].c_str() : nullptr);
            break;
        }
        }
    }
}
