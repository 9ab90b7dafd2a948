// The transfer library (libcurl) behind the HTTP client, opened when a game
// makes its first request instead of at start-up: it pulls in some two dozen
// libraries (TLS, Kerberos, LDAP, directory and name libraries) that a game
// without HTTP never needs, and loading them costs start-up time and a few
// megabytes of resident memory in every run. Once opened it stays open for
// the rest of the process (worker threads may still be in it at the end).
#pragma once

#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

// The library's functions that the client calls, resolved by name.
struct SHttpLibrary {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_free) free;
    decltype(&curl_url) url;
    decltype(&curl_url_set) url_set;
    decltype(&curl_url_get) url_get;
    decltype(&curl_url_cleanup) url_cleanup;
    decltype(&curl_url_strerror) url_strerror;
};

// The file the library is opened from (its run-time name).
constexpr const char* HTTP_LIBRARY_FILE = "libcurl.so.4";

// The library's functions, opening it on the first call (thread-safe); null
// when it cannot be opened or lacks a function, with the reason in *error
// ("libcurl.so.4: cannot open shared object file ..."). A failed open is
// tried again on the next call.
const SHttpLibrary* HttpLibrary_Get(const char** error = nullptr);

// Opens a shared library as dlopen does. The runner leaves the standard
// opener here; tests put one that fails, to see the client's error path when
// the library is not installed.
extern void* (*g_HttpOpenLibrary_TestSeam)(const char* file);
