// The HTTP client: GET, form POST and general requests over libcurl (http
// and https only, certificates verified), one worker thread per running
// request and at most 8 at once. Each request is an asynchronous request
// (HTTP_REQ_CONTEXT, base/Async_Queue.h): the worker fills its status, response
// headers and body; the main thread, once a frame (Http_PollThreads), sees
// finished workers and marks their requests done, after which the
// asynchronous stage performs the request's event and deletes it.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "base/Async_Queue.h"

// States of a request beyond the list's 1 (made), 3 (receiving) and 7
// (done).
constexpr int32_t HTTP_STATE_GET_SENT = 5;
constexpr int32_t HTTP_STATE_POST_SENT = 6;
constexpr int32_t HTTP_STATE_WAIT_POST = 8;
constexpr int32_t HTTP_STATE_WAIT_GET = 9;
constexpr int32_t HTTP_STATE_WAIT_REQUEST = 10;

// Transfers to one server (scheme, host and port) that run at once; more
// wait for one of them to end. Transfers to other servers never wait for
// them: only the whole client's limit holds them back.
constexpr int32_t HTTP_MAX_THREADS = 8;
constexpr int32_t HTTP_MAX_TRANSFERS = 64;
// A transfer that receives nothing for this long ends with its error.
constexpr int32_t HTTP_STALL_SECONDS = 60;
constexpr int32_t HTTP_DATA_BUFFER_SIZE = 131072;
constexpr int32_t HTTP_READ_CHUNK = 32768;
constexpr int32_t HTTP_ERROR_TEXT_SIZE = 512;
// A Content-Length announced by the server makes the buffer grow at once
// only up to this size; larger bodies grow the buffer as they arrive.
constexpr int32_t HTTP_MAX_PREGROW = 64 * 1024 * 1024;
// Bodies larger than this are cut off with an error (sizes are 32-bit).
constexpr int32_t HTTP_MAX_BODY = 1024 * 1024 * 1024;

enum { HTTP_SCHEME_HTTP = 1, HTTP_SCHEME_HTTPS = 2 };

struct SHttpUrlParts {
    char* host = nullptr;
    char* path = nullptr; // the url path followed by the query
    char* user = nullptr;
    char* password = nullptr;
    uint16_t port = 0;
    int scheme = HTTP_SCHEME_HTTP;
    void Free();
};

struct HTTP_REQ_CONTEXT_WIN32;
typedef int (*HttpWorker)(HTTP_REQ_CONTEXT_WIN32* request);

struct HTTP_REQ_CONTEXT_WIN32 : HTTP_REQ_CONTEXT {
    // The body (bodyLength bytes, or the text's length when -1; none when
    // null) is kept as an own copy that the worker sends.
    HTTP_REQ_CONTEXT_WIN32(const char* url, int32_t bufferSize, AsyncProcessCallback process,
                           AsyncCleanupCallback cleanup, void* user, const void* body, int32_t bodyLength);
    ~HTTP_REQ_CONTEXT_WIN32() override;

    void* m_hRequest = nullptr; // the transfer's handle while the worker runs
    int32_t m_BodyLength = 0;
    uint8_t* m_pBody = nullptr;
    char* m_pError = nullptr; // made on the first error, HTTP_ERROR_TEXT_SIZE bytes
    HttpWorker m_pWorker = nullptr;
    char* m_pServer = nullptr; // "scheme://host:port" of the url, the key of the per-server limit
    int32_t m_ExitCode = 0;
    std::atomic<bool> m_WorkerEnded{false};
    bool m_HeadersDone = false; // worker only
    char* m_pRawHeaders = nullptr; // worker only: the headers of the last response
    int32_t m_RawHeadersLength = 0;
};

struct HTTP_REQ_CONTEXT_FULL : HTTP_REQ_CONTEXT_WIN32 {
    HTTP_REQ_CONTEXT_FULL(const char* url, int32_t bufferSize, AsyncProcessCallback process,
                          AsyncCleanupCallback cleanup, void* user, const void* body, int32_t bodyLength,
                          const char* verb, const char* headers);
    ~HTTP_REQ_CONTEXT_FULL() override;
    char* m_pVerb = nullptr;
    char* m_pHeaders = nullptr;
};

struct SHttpThreadSlot {
    pthread_t thread;
    HTTP_REQ_CONTEXT_WIN32* request;
};
struct SHttpThreads {
    SHttpThreadSlot slots[HTTP_MAX_TRANSFERS];
    int32_t count;
};
extern SHttpThreads g_HttpThreads;
// Set once the transfer library is initialised (the first request).
extern bool g_HttpSession;
// The stall time in seconds (HTTP_STALL_SECONDS). Tests shorten it through
// the environment variable FW_TEST_HTTP_STALL_SECONDS, read when the
// library is initialised.
extern int32_t g_HttpStallSeconds;

// Start a request now, or leave it waiting (states 9, 8, 10) while 8 run.
// False when no request could be made.
bool Http_Get(const char* url, AsyncProcessCallback process, AsyncCleanupCallback cleanup, void* user);
bool Http_Post(const char* url, const char* body, AsyncProcessCallback process, AsyncCleanupCallback cleanup,
               void* user);
bool Http_Request(const char* url, const char* verb, const char* headers, const void* body, int32_t bodyLength,
                  AsyncProcessCallback process, AsyncCleanupCallback cleanup, void* user);

// Starts the request's worker; false (nothing started) while its server
// has HTTP_MAX_THREADS transfers running or the client HTTP_MAX_TRANSFERS.
bool Http_StartThread(HTTP_REQ_CONTEXT_WIN32* request, HttpWorker worker);
// Starts the waiting requests that may run now, the oldest first.
void Http_StartWaiting();
void Http_PollThreads();
void Http_DeleteRequest(HTTP_REQ_CONTEXT* request);

// Splits a url into its parts; false (parts empty) when it is no url.
bool Http_CrackUrl(const char* url, SHttpUrlParts* parts);
// True when the request goes over TLS: the https scheme or port 443.
bool Http_IsSecure(const SHttpUrlParts* parts);
void Http_SetError(const char* message, const char* functionName, HTTP_REQ_CONTEXT_WIN32* request);
void Http_LogError(const char* message, const char* functionName);

int Http_GetThread(HTTP_REQ_CONTEXT_WIN32* request);
int Http_PostThread(HTTP_REQ_CONTEXT_WIN32* request);
int Http_RequestThread(HTTP_REQ_CONTEXT_WIN32* request);

// Waits for every running worker to end and marks its request done (tests;
// the main thread's poll does the same once a frame).
void Http_JoinAll();
// Shutdown: running transfers are cut short and their workers joined, so no
// worker outlives the runner. Requests made afterwards run normally again.
void Http_Shutdown();
// Set while Http_Shutdown cuts transfers short.
extern std::atomic<bool> g_HttpAbort;
