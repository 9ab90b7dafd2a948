// The HTTP client (see Http_Client.h).
#include "net/Http_Client.h"


#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <string>

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "net/Http_Library.h"

SHttpThreads g_HttpThreads = {};
bool g_HttpSession = false;
int32_t g_HttpStallSeconds = HTTP_STALL_SECONDS;
std::atomic<bool> g_HttpAbort{false};

namespace {

constexpr const char* kAgent = "Fablewick HTTP";
// The raw headers of one response are kept up to this size; a server that
// sends more has the rest ignored.
constexpr int32_t kMaxRawHeaders = 256 * 1024;

char* CopyText(const char* text) { return text ? MemStrDup(text) : nullptr; }

// The transfer library's functions. Called only where the library is open:
// after a request's session was opened (OpenSession) or a url look-up
// checked it (Http_CrackUrl).
const SHttpLibrary& Curl() { return *HttpLibrary_Get(); }

// The url as it is looked up and sent: a space in the path, the query or
// the fragment becomes %20. The request line holds the path and the query
// separated from the verb and the version by single spaces, so a space in
// either cannot be sent as it is; %20 is a space to every server, where a
// '+' would be one only to those that read the query as a form. Escapes
// already in the url are left as they are; a space before the path (in the
// scheme or the host) is left for the look-up to refuse.
std::string CanonicalUrl(const char* url)
{
    std::string text = url ? url : "";
    size_t authority = text.find("://");
    if (authority == std::string::npos) return text;
    size_t path = text.find_first_of("/?#", authority + 3);
    if (path == std::string::npos) return text;
    std::string out = text.substr(0, path);
    for (size_t i = path; i < text.size(); i++) {
        if (text[i] == ' ') out += "%20";
        else out += text[i];
    }
    return out;
}

char* UrlPart(CURLU* url, CURLUPart which, unsigned flags = 0)
{
    char* part = nullptr;
    if (Curl().url_get(url, which, &part, flags) != CURLUE_OK || part == nullptr) return nullptr;
    char* copy = MemStrDup(part);
    Curl().free(part);
    return copy;
}

bool StartsWithNoCase(const char* text, size_t length, const char* prefix)
{
    size_t n = std::strlen(prefix);
    return length >= n && strncasecmp(text, prefix, n) == 0;
}

// Everything the response has given so far is the final response's headers:
// its status, the header pairs, the content length (the buffer grows to hold
// it), and the request moves to "receiving". The state is stored last: from
// then on the main thread reports progress with the content length, which
// must be in place by then.
void HeadersDone(HTTP_REQ_CONTEXT_WIN32* r)
{
    if (r->m_HeadersDone) return;
    r->m_HeadersDone = true;
    long code = 0;
    if (Curl().easy_getinfo((CURL*)r->m_hRequest, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) code = 0;
    r->m_Status = (int32_t)code;
    if (r->m_pRawHeaders) {
        r->m_pRawHeaders[r->m_RawHeadersLength] = '\0';
        r->ParseHeaders(r->m_pRawHeaders);
    }
    curl_off_t length = -1;
    if (Curl().easy_getinfo((CURL*)r->m_hRequest, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    if (length > INT32_MAX) length = INT32_MAX;
    r->m_ContentLength = (int32_t)length;
    // Grown at once only up to a sane size: the length is the server's word.
    if (length >= r->m_BufferSize && length < HTTP_MAX_PREGROW) {
        int32_t size = (int32_t)length + 1;
        r->m_pData = (uint8_t*)MemoryManager_Realloc(r->m_pData, (size_t)size);
        r->m_BufferSize = size;
    }
    r->m_State = ASYNC_STATE_RECEIVING;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* r = static_cast<HTTP_REQ_CONTEXT_WIN32*>(user);
    size_t length = size * count;
    if (r->m_HeadersDone) return length; // trailers after the body
    // A status line opens a new response (a redirect was followed, or an
    // interim answer came first): only the last response's headers count.
    if (length >= 5 && std::memcmp(data, "HTTP/", 5) == 0) r->m_RawHeadersLength = 0;
    if (r->m_pRawHeaders == nullptr) r->m_pRawHeaders = (char*)MemoryManager_Alloc((size_t)kMaxRawHeaders + 1);
    if (r->m_RawHeadersLength + (int64_t)length <= kMaxRawHeaders) {
        std::memcpy(r->m_pRawHeaders + r->m_RawHeadersLength, data, length);
        r->m_RawHeadersLength += (int32_t)length;
    }
    return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* r = static_cast<HTTP_REQ_CONTEXT_WIN32*>(user);
    size_t length = size * count;
    HeadersDone(r);
    int64_t received = r->m_Received.load(std::memory_order_relaxed);
    int64_t need = received + (int64_t)length;
    if (need > HTTP_MAX_BODY) return 0; // ends the transfer with a write error
    if (need > r->m_BufferSize) {
        int64_t grown = r->m_BufferSize > 0 ? r->m_BufferSize : HTTP_READ_CHUNK;
        while (grown < need) grown += grown / 2;
        if (grown > HTTP_MAX_BODY) grown = HTTP_MAX_BODY;
        r->m_pData = (uint8_t*)MemoryManager_Realloc(r->m_pData, (size_t)grown);
        r->m_BufferSize = (int32_t)grown;
    }
    std::memcpy(r->m_pData + received, data, length);
    r->m_Received.store((int32_t)need, std::memory_order_release);
    return length;
}

// Adds each line of a CR LF separated header text to the list. A
// Content-Length line is left out: the length sent is always the body's own.
curl_slist* AddHeaderLines(curl_slist* list, const char* text, bool* hasContentType)
{
    if (!text) return list;
    const char* p = text;
    while (*p) {
        const char* end = p;
        while (*end && *end != '\r' && *end != '\n') end++;
        size_t length = (size_t)(end - p);
        if (length > 0 && !StartsWithNoCase(p, length, "Content-Length:")) {
            if (StartsWithNoCase(p, length, "Content-Type:")) *hasContentType = true;
            std::string line(p, length);
            list = Curl().slist_append(list, line.c_str());
        }
        p = end;
        while (*p == '\r' || *p == '\n') p++;
    }
    return list;
}

// Asked by the transfer now and then: a non-zero answer ends it.
int OnProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return g_HttpAbort.load(std::memory_order_relaxed) ? 1 : 0;
}

void* HttpThreadMain(void* arg)
{
    auto* r = static_cast<HTTP_REQ_CONTEXT_WIN32*>(arg);
    r->m_ExitCode = r->m_pWorker(r);
    r->m_WorkerEnded.store(true, std::memory_order_release);
    return nullptr;
}

// The common steps of the three workers: the url, the transfer with the verb,
// the header lines and the body, and the response read into the request.
// sentState is the state once the request is opened (-1 leaves it).
int Perform(HTTP_REQ_CONTEXT_WIN32* r, const char* verb, bool acceptAll, const char* headerText, bool formPost,
            bool withBody, int32_t sentState)
{
    // The url is checked here without logging (this is a worker thread):
    // its fault becomes the request's error text, which the main thread logs.
    const std::string canonical = CanonicalUrl(r->m_pUrl);
    CURLU* url = Curl().url();
    CURLUcode bad = Curl().url_set(url, CURLUPART_URL, canonical.c_str(), 0);
    if (bad != CURLUE_OK) {
        Curl().url_cleanup(url);
        r->m_Status = 0;
        Http_SetError(Curl().url_strerror(bad), "InternetCanonicalizeUrl", r);
        return -1;
    }
    SHttpUrlParts parts;
    if (!Http_CrackUrl(canonical.c_str(), &parts) || parts.host == nullptr || parts.host[0] == '\0') {
        parts.Free();
        Curl().url_cleanup(url);
        r->m_Status = 0;
        Http_SetError("The URL does not name a host", "InternetConnect", r);
        return -1;
    }
    // TLS whenever the scheme is https or the port is 443.
    if (Http_IsSecure(&parts)) Curl().url_set(url, CURLUPART_SCHEME, "https", 0);
    parts.Free();
    char* fullUrl = nullptr;
    Curl().url_get(url, CURLUPART_URL, &fullUrl, 0);
    Curl().url_cleanup(url);

    CURL* curl = Curl().easy_init();
    if (curl == nullptr) {
        Curl().free(fullUrl);
        r->m_Status = 0;
        Http_SetError("Out of memory", "InternetConnect", r);
        return -1;
    }
    r->m_hRequest = curl;
    char errorText[CURL_ERROR_SIZE] = {};
    Curl().easy_setopt(curl, CURLOPT_URL, fullUrl);
    Curl().easy_setopt(curl, CURLOPT_USERAGENT, kAgent);
    Curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A server that stops sending ends the transfer (with its error) once
    // nothing has come for the stall time, instead of holding its worker.
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, (long)g_HttpStallSeconds);
    Curl().easy_setopt(curl, CURLOPT_BUFFERSIZE, (long)HTTP_READ_CHUNK);
    Curl().easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    Curl().easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    Curl().easy_setopt(curl, CURLOPT_HEADERDATA, r);
    Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    Curl().easy_setopt(curl, CURLOPT_WRITEDATA, r);
    Curl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    Curl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);

    curl_slist* headers = nullptr;
    bool hasContentType = false;
    if (formPost) {
        headers = Curl().slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
        hasContentType = true;
    }
    headers = AddHeaderLines(headers, headerText, &hasContentType);
    if (!acceptAll) headers = Curl().slist_append(headers, "Accept:");
    headers = Curl().slist_append(headers, "Expect:");

    const char* body = r->m_pBody ? (const char*)r->m_pBody : "";
    curl_off_t bodyLength = withBody ? r->m_BodyLength : 0;
    if (std::strcmp(verb, "GET") == 0 && bodyLength == 0) {
        Curl().easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (std::strcmp(verb, "HEAD") == 0) {
        Curl().easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        Curl().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, bodyLength);
        Curl().easy_setopt(curl, CURLOPT_POSTFIELDS, body);
        if (std::strcmp(verb, "POST") != 0) Curl().easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb);
        // No form type unless the caller asked for one.
        if (!hasContentType) headers = Curl().slist_append(headers, "Content-Type:");
    }
    Curl().easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (sentState >= 0) r->m_State = sentState;

    CURLcode result = Curl().easy_perform(curl);
    long code = 0;
    Curl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    if (code != 0) HeadersDone(r);
    int exitCode = 0;
    if (result != CURLE_OK) {
        const char* message = errorText[0] ? errorText : Curl().easy_strerror(result);
        if (result == CURLE_WRITE_ERROR && r->m_Received.load() + (int64_t)HTTP_READ_CHUNK > HTTP_MAX_BODY)
            message = "The response is too large";
        if (!r->m_HeadersDone) r->m_Status = 0;
        Http_SetError(message, r->m_HeadersDone ? "InternetReadFile" : "HttpSendRequest", r);
        exitCode = -1;
    }
    Curl().slist_free_all(headers);
    Curl().easy_cleanup(curl);
    r->m_hRequest = nullptr;
    Curl().free(fullUrl);
    return exitCode;
}

// The internet handle: the transfer library is set up once, on the main thread.
bool OpenSession()
{
    if (g_HttpSession) return true;
    // The library is opened here, by the first request a game makes.
    const char* missing = nullptr;
    if (HttpLibrary_Get(&missing) == nullptr) {
        Http_LogError((std::string("the HTTP library cannot be loaded (") + missing + ")").c_str(), "InternetOpen");
        return false;
    }
    CURLcode result = Curl().global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) {
        Http_LogError(Curl().easy_strerror(result), "InternetOpen");
        return false;
    }
    g_HttpSession = true;
    if (const char* stall = std::getenv("FW_TEST_HTTP_STALL_SECONDS")) {
        long seconds = std::strtol(stall, nullptr, 10);
        if (seconds > 0 && seconds <= HTTP_STALL_SECONDS) g_HttpStallSeconds = (int32_t)seconds;
    }
    return true;
}

// The key of the per-server limit: scheme, host and port of the url (the
// url's text when it does not parse, or the library is not open, so that it
// counts on its own).
char* ServerKey(const char* url)
{
    std::string key = url ? url : "";
    if (HttpLibrary_Get() == nullptr) return MemStrDup(key.c_str());
    CURLU* handle = Curl().url();
    if (Curl().url_set(handle, CURLUPART_URL, CanonicalUrl(url).c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        Curl().url_get(handle, CURLUPART_SCHEME, &scheme, 0);
        Curl().url_get(handle, CURLUPART_HOST, &host, 0);
        Curl().url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
        key = std::string(scheme ? scheme : "") + "://" + (host ? host : "") + ":" + (port ? port : "");
        for (char& c : key) c = (char)std::tolower((unsigned char)c);
        Curl().free(scheme);
        Curl().free(host);
        Curl().free(port);
    }
    Curl().url_cleanup(handle);
    return MemStrDup(key.c_str());
}

// Transfers running now for the server of this request.
int32_t RunningFor(const HTTP_REQ_CONTEXT_WIN32* request)
{
    int32_t n = 0;
    for (int32_t i = 0; i < g_HttpThreads.count; i++) {
        const char* other = g_HttpThreads.slots[i].request->m_pServer;
        if (other && request->m_pServer && std::strcmp(other, request->m_pServer) == 0) n++;
    }
    return n;
}

bool Start(HTTP_REQ_CONTEXT_WIN32* request, HttpWorker worker, int32_t waitState)
{
    if (!Http_StartThread(request, worker)) request->m_State = waitState;
    return true;
}

} // namespace

void SHttpUrlParts::Free()
{
    if (host) MemoryManager_Free(host);
    if (path) MemoryManager_Free(path);
    if (user) MemoryManager_Free(user);
    if (password) MemoryManager_Free(password);
    host = path = user = password = nullptr;
    port = 0;
    scheme = HTTP_SCHEME_HTTP;
}

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* url, int32_t bufferSize, AsyncProcessCallback process,
                                               AsyncCleanupCallback cleanup, void* user, const void* body,
                                               int32_t bodyLength)
    : HTTP_REQ_CONTEXT(url, bufferSize, process, cleanup, user)
{
    m_pServer = ServerKey(url);
    if (body != nullptr) {
        if (bodyLength < 0) bodyLength = (int32_t)std::strlen((const char*)body);
        m_pBody = (uint8_t*)MemoryManager_AllocNoClear((size_t)bodyLength + 1);
        std::memcpy(m_pBody, body, (size_t)bodyLength);
        m_pBody[bodyLength] = 0;
        m_BodyLength = bodyLength;
    }
}

HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32()
{
    if (m_hRequest) Curl().easy_cleanup((CURL*)m_hRequest);
    if (m_pBody) MemoryManager_Free(m_pBody);
    if (m_pError) MemoryManager_Free(m_pError);
    if (m_pRawHeaders) MemoryManager_Free(m_pRawHeaders);
    if (m_pServer) MemoryManager_Free(m_pServer);
}

HTTP_REQ_CONTEXT_FULL::HTTP_REQ_CONTEXT_FULL(const char* url, int32_t bufferSize, AsyncProcessCallback process,
                                             AsyncCleanupCallback cleanup, void* user, const void* body,
                                             int32_t bodyLength, const char* verb, const char* headers)
    : HTTP_REQ_CONTEXT_WIN32(url, bufferSize, process, cleanup, user, body, bodyLength)
{
    m_pVerb = CopyText(verb ? verb : "GET");
    m_pHeaders = CopyText(headers ? headers : "");
}

HTTP_REQ_CONTEXT_FULL::~HTTP_REQ_CONTEXT_FULL()
{
    if (m_pVerb) MemoryManager_Free(m_pVerb);
    if (m_pHeaders) MemoryManager_Free(m_pHeaders);
}

bool Http_CrackUrl(const char* url, SHttpUrlParts* parts)
{
    parts->Free();
    if (url == nullptr) return false;
    const char* missing = nullptr;
    if (HttpLibrary_Get(&missing) == nullptr) {
        Http_LogError((std::string("the HTTP library cannot be loaded (") + missing + ")").c_str(),
                      "InternetCanonicalizeUrl");
        return false;
    }
    CURLU* handle = Curl().url();
    CURLUcode code = Curl().url_set(handle, CURLUPART_URL, CanonicalUrl(url).c_str(), 0);
    if (code != CURLUE_OK) {
        Http_LogError(Curl().url_strerror(code), "InternetCanonicalizeUrl");
        Curl().url_cleanup(handle);
        return false;
    }
    char* scheme = UrlPart(handle, CURLUPART_SCHEME);
    parts->scheme = (scheme && std::strcmp(scheme, "https") == 0) ? HTTP_SCHEME_HTTPS : HTTP_SCHEME_HTTP;
    if (scheme) MemoryManager_Free(scheme);
    parts->host = UrlPart(handle, CURLUPART_HOST);
    parts->user = UrlPart(handle, CURLUPART_USER);
    parts->password = UrlPart(handle, CURLUPART_PASSWORD);
    char* port = UrlPart(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    parts->port = port ? (uint16_t)std::strtoul(port, nullptr, 10) : 0;
    if (port) MemoryManager_Free(port);
    char* path = UrlPart(handle, CURLUPART_PATH);
    char* query = UrlPart(handle, CURLUPART_QUERY);
    std::string full = path ? path : "/";
    if (query) full += std::string("?") + query;
    parts->path = MemStrDup(full.c_str());
    if (path) MemoryManager_Free(path);
    if (query) MemoryManager_Free(query);
    Curl().url_cleanup(handle);
    return true;
}

bool Http_IsSecure(const SHttpUrlParts* parts) { return parts->port == 443 || parts->scheme == HTTP_SCHEME_HTTPS; }

void Http_SetError(const char* message, const char* functionName, HTTP_REQ_CONTEXT_WIN32* request)
{
    if (request->m_pError == nullptr) request->m_pError = (char*)MemoryManager_Alloc(HTTP_ERROR_TEXT_SIZE);
    std::snprintf(request->m_pError, HTTP_ERROR_TEXT_SIZE, "%s: %s\n", functionName, message);
}

void Http_LogError(const char* message, const char* functionName)
{
    g_DebugConsole->Output("%s: %s\n", functionName, message);
}

int Http_GetThread(HTTP_REQ_CONTEXT_WIN32* request)
{
    return Perform(request, "GET", false, nullptr, false, false, HTTP_STATE_GET_SENT);
}

int Http_PostThread(HTTP_REQ_CONTEXT_WIN32* request)
{
    return Perform(request, "POST", true, nullptr, true, true, HTTP_STATE_GET_SENT);
}

int Http_RequestThread(HTTP_REQ_CONTEXT_WIN32* request)
{
    auto* full = static_cast<HTTP_REQ_CONTEXT_FULL*>(request);
    const char* verb = full->m_pVerb ? full->m_pVerb : "GET";
    int32_t state = -1;
    if (std::strcmp(verb, "POST") == 0) state = HTTP_STATE_POST_SENT;
    else if (std::strcmp(verb, "GET") == 0) state = HTTP_STATE_GET_SENT;
    int32_t now = state >= 0 ? state : request->m_State.load();
    return Perform(request, verb, now != HTTP_STATE_GET_SENT, full->m_pHeaders, false, true, state);
}

bool Http_StartThread(HTTP_REQ_CONTEXT_WIN32* request, HttpWorker worker)
{
    if (g_HttpThreads.count >= HTTP_MAX_TRANSFERS || RunningFor(request) >= HTTP_MAX_THREADS) return false;
    request->m_pWorker = worker;
    pthread_t thread;
    int error = pthread_create(&thread, nullptr, HttpThreadMain, request);
    if (error != 0) {
        Http_LogError(std::strerror(error), "Create Http Thread");
        Http_DeleteRequest(request);
        return true;
    }
    g_HttpThreads.slots[g_HttpThreads.count++] = {thread, request};
    return true;
}

void Http_StartWaiting()
{
    // The list is newest first: the waiting requests are collected and
    // started from the oldest, each as far as its server and the client's
    // limit let it.
    HTTP_REQ_CONTEXT_WIN32* waiting[256];
    int32_t count = 0;
    for (HTTP_REQ_CONTEXT* p = g_AsyncRequests; p; p = p->m_pNext) {
        int32_t state = p->m_State.load();
        if (p->m_Active && (state == HTTP_STATE_WAIT_POST || state == HTTP_STATE_WAIT_GET ||
                            state == HTTP_STATE_WAIT_REQUEST)) {
            if (count == (int32_t)(sizeof waiting / sizeof waiting[0])) {
                // Only the oldest matter: drop the newest kept.
                std::memmove(waiting, waiting + 1, sizeof(waiting[0]) * (size_t)(count - 1));
                count--;
            }
            waiting[count++] = static_cast<HTTP_REQ_CONTEXT_WIN32*>(p);
        }
    }
    for (int32_t i = count - 1; i >= 0 && g_HttpThreads.count < HTTP_MAX_TRANSFERS; i--) {
        HTTP_REQ_CONTEXT_WIN32* request = waiting[i];
        if (RunningFor(request) >= HTTP_MAX_THREADS) continue;
        int32_t state = request->m_State.load();
        HttpWorker worker = state == HTTP_STATE_WAIT_POST      ? Http_PostThread
                            : state == HTTP_STATE_WAIT_REQUEST ? Http_RequestThread
                                                               : Http_GetThread;
        request->m_State = ASYNC_STATE_MADE;
        Http_StartThread(request, worker);
    }
}

void Http_PollThreads()
{
    bool ended = false;
    for (int32_t i = 0; i < g_HttpThreads.count;) {
        SHttpThreadSlot slot = g_HttpThreads.slots[i];
        if (!slot.request->m_WorkerEnded.load(std::memory_order_acquire)) {
            i++;
            continue;
        }
        pthread_join(slot.thread, nullptr);
        if (slot.request->m_pError) g_DebugConsole->Output("HttpError:%s\n", slot.request->m_pError);
        slot.request->m_State = ASYNC_STATE_DONE;
        g_HttpThreads.slots[i] = g_HttpThreads.slots[--g_HttpThreads.count];
        ended = true;
    }
    if (ended) Http_StartWaiting();
}

void Http_JoinAll()
{
    for (int32_t i = 0; i < g_HttpThreads.count; i++) {
        pthread_join(g_HttpThreads.slots[i].thread, nullptr);
        g_HttpThreads.slots[i].request->m_State = ASYNC_STATE_DONE;
    }
    g_HttpThreads.count = 0;
}

void Http_Shutdown()
{
    g_HttpAbort = true;
    Http_JoinAll();
    g_HttpAbort = false;
}

void Http_DeleteRequest(HTTP_REQ_CONTEXT* request)
{
    if (request == nullptr) return;
    if (request->m_pCleanup) request->m_pCleanup(request);
    if (g_AsyncRequests == request) {
        g_AsyncRequests = request->m_pNext;
    } else {
        for (HTTP_REQ_CONTEXT* p = g_AsyncRequests; p; p = p->m_pNext)
            if (p->m_pNext == request) {
                p->m_pNext = request->m_pNext;
                break;
            }
    }
    delete request;
}

bool Http_Get(const char* url, AsyncProcessCallback process, AsyncCleanupCallback cleanup, void* user)
{
    if (!OpenSession()) return false;
    auto* request = new HTTP_REQ_CONTEXT_WIN32(url, HTTP_DATA_BUFFER_SIZE, process, cleanup, user, nullptr, 0);
    return Start(request, Http_GetThread, HTTP_STATE_WAIT_GET);
}

bool Http_Post(const char* url, const char* body, AsyncProcessCallback process, AsyncCleanupCallback cleanup,
               void* user)
{
    if (!OpenSession()) return false;
    auto* request =
        new HTTP_REQ_CONTEXT_WIN32(url, HTTP_DATA_BUFFER_SIZE, process, cleanup, user, body ? body : "", -1);
    return Start(request, Http_PostThread, HTTP_STATE_WAIT_POST);
}

bool Http_Request(const char* url, const char* verb, const char* headers, const void* body, int32_t bodyLength,
                  AsyncProcessCallback process, AsyncCleanupCallback cleanup, void* user)
{
    if (!OpenSession()) return false;
    auto* request = new HTTP_REQ_CONTEXT_FULL(url, HTTP_DATA_BUFFER_SIZE, process, cleanup, user, body, bodyLength,
                                              verb, headers);
    return Start(request, Http_RequestThread, HTTP_STATE_WAIT_REQUEST);
}
