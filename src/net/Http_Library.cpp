// The transfer library opened on first use (see Http_Library.h).
#include "net/Http_Library.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>

namespace {

// RTLD_NOW binds every symbol when the file is opened, so a library with an unresolvable
// dependency fails here rather than at a later call; RTLD_LOCAL keeps its symbols out of the
// global namespace for libraries loaded afterwards.
void* OpenLibrary(const char* file) { return dlopen(file, RTLD_NOW | RTLD_LOCAL); }

std::mutex s_Lock;
SHttpLibrary s_Library{};
// Set (with release order) once every entry of s_Library is filled.
std::atomic<const SHttpLibrary*> s_Loaded{nullptr};
// The last failure's text, kept for the callers' messages.
std::string s_Error;

// Stores the named symbol in the slot, cast to the slot's pointer type. Used in an && chain, so
// the first missing function stops the lookups and s_Error names that one.
template <typename F>
bool Resolve(void* handle, const char* name, F* slot)
{
    *slot = reinterpret_cast<F>(dlsym(handle, name));
    if (*slot == nullptr) s_Error = std::string(HTTP_LIBRARY_FILE) + ": no function " + name;
    return *slot != nullptr;
}

} // namespace

void* (*g_HttpOpenLibrary_TestSeam)(const char* file) = OpenLibrary;

const SHttpLibrary* HttpLibrary_Get(const char** error)
{
    // Fast path without the lock: this acquire load pairs with the release store below, so a
    // thread that sees the pointer also sees every filled entry.
    if (const SHttpLibrary* loaded = s_Loaded.load(std::memory_order_acquire)) return loaded;
    std::lock_guard<std::mutex> guard(s_Lock);
    // Checked again under the lock because two threads may both miss the first check; only the
    // first of them opens the library.
    if (const SHttpLibrary* loaded = s_Loaded.load(std::memory_order_acquire)) return loaded;
    void* handle = g_HttpOpenLibrary_TestSeam(HTTP_LIBRARY_FILE);
    if (handle == nullptr) {
        // dlerror gives null when no dlopen error is pending, as when a replaced opener fails on
        // its own; a fixed text is used then.
        const char* reason = dlerror();
        s_Error = reason ? reason : std::string(HTTP_LIBRARY_FILE) + ": cannot be opened";
        // The text lives in s_Error, which the next failure overwrites.
        if (error) *error = s_Error.c_str();
        return nullptr;
    }
    SHttpLibrary& l = s_Library;
    const bool all = Resolve(handle, "curl_global_init", &l.global_init) &&
                     Resolve(handle, "curl_easy_init", &l.easy_init) &&
                     Resolve(handle, "curl_easy_setopt", &l.easy_setopt) &&
                     Resolve(handle, "curl_easy_getinfo", &l.easy_getinfo) &&
                     Resolve(handle, "curl_easy_perform", &l.easy_perform) &&
                     Resolve(handle, "curl_easy_cleanup", &l.easy_cleanup) &&
                     Resolve(handle, "curl_easy_strerror", &l.easy_strerror) &&
                     Resolve(handle, "curl_slist_append", &l.slist_append) &&
                     Resolve(handle, "curl_slist_free_all", &l.slist_free_all) &&
                     Resolve(handle, "curl_free", &l.free) && Resolve(handle, "curl_url", &l.url) &&
                     Resolve(handle, "curl_url_set", &l.url_set) && Resolve(handle, "curl_url_get", &l.url_get) &&
                     Resolve(handle, "curl_url_cleanup", &l.url_cleanup) &&
                     Resolve(handle, "curl_url_strerror", &l.url_strerror);
    // s_Loaded stays null, so the next call opens the file again.
    if (!all) {
        // A library too old for the client: it is not used.
        dlclose(handle);
        if (error) *error = s_Error.c_str();
        return nullptr;
    }
    s_Loaded.store(&s_Library, std::memory_order_release);
    return &s_Library;
}
