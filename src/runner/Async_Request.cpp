// Asynchronous requests and events (see Async_Request.h).
#include "runner/Async_Request.h"

#include <cstring>

#include "base/BufferTable.h"
#include "base/DS_Map.h"
#include "base/MemoryManager.h"
#include "builtins/BuiltinServices.h"
#include "net/Http_Client.h"
#include "runner/Event_Class.h"
#include "runner/Instance_Class.h"
#include "runner/Object_Class.h"

// Head of the singly linked list of pending requests. Each new request is pushed at the head by
// the constructor, so the list runs newest first.
HTTP_REQ_CONTEXT* g_AsyncRequests = nullptr;
// Gives each request its m_Id in order of creation, starting at 0.
int32_t g_AsyncRequestCounter = 0;
// The map index an event's code reads while an async event runs; -1 means there is no map.
int32_t async_load = -1;

namespace {

// The payload of an event from Async_PostMapBufferEvent: the map handed to the event, the subtype
// to fire, and a buffer index (-1 for none). The request owns them until its clean-up.
struct SPostedEvent {
    int32_t map;
    int32_t subtype;
    int32_t buffer;
};

// The process callback of posted events: it hands the stored map to the dispatcher and returns the
// stored subtype, which is fired when it is 60 or more.
int32_t PostedMap(HTTP_REQ_CONTEXT*, void* user, int32_t* map)
{
    auto* posted = static_cast<SPostedEvent*>(user);
    *map = posted->map;
    return posted->subtype;
}

void PostedCleanup(HTTP_REQ_CONTEXT* request)
{
    auto* posted = static_cast<SPostedEvent*>(request->m_pUser);
    if (!posted) return;
    // The dispatcher destroys this same map as async_load before the clean-up runs, so the map's
    // existence is checked before it is destroyed here.
    if (DS_MapFromIndex(posted->map)) DS_MapDestroy(posted->map);
    if (posted->buffer >= 0) BufferTable_Delete(posted->buffer);
    MemoryManager_Free(posted);
    // Nulling the pointer keeps a second clean-up of the same request from freeing the record
    // again.
    request->m_pUser = nullptr;
}

// Runs after each event: destroys the map the event was given, if it still exists, and resets
// async_load so the next request starts without a map.
void DestroyResultMap()
{
    if (async_load >= 0 && DS_MapFromIndex(async_load)) DS_MapDestroy(async_load);
    async_load = -1;
}

} // namespace

// The request is linked at the head of g_AsyncRequests here, so it is in the list once
// constructed; the list then owns it, and the dispatcher or Async_FreeAll deletes it. A size of 0
// or less allocates no data and records 0.
HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int32_t bufferSize, AsyncProcessCallback process,
                                   AsyncCleanupCallback cleanup, void* user)
{
    if (bufferSize > 0) {
        m_pData = (uint8_t*)MemoryManager_AllocNoClear((size_t)bufferSize);
        std::memset(m_pData, 0xFF, (size_t)bufferSize);
    }
    m_BufferSize = bufferSize > 0 ? bufferSize : 0;
    m_pNext = g_AsyncRequests;
    g_AsyncRequests = this;
    m_pProcess = process;
    m_pCleanup = cleanup;
    m_pUser = user;
    m_Id = g_AsyncRequestCounter++;
    if (url) m_pUrl = MemStrDup(url);
}

// Frees only what the request holds; it does not unlink itself, so callers unlink it first.
HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    if (m_pData) MemoryManager_Free(m_pData);
    if (m_pUrl) MemoryManager_Free(m_pUrl);
    if (m_HeaderMap != -1 && DS_MapFromIndex(m_HeaderMap)) DS_MapDestroy(m_HeaderMap);
}

// Splits the text at CR and LF and keeps each non-empty line containing ": " as a pair, split at
// the first ": ". For example, "Content-Type: text/html\r\nX: a: b" gives ("Content-Type",
// "text/html") and ("X", "a: b"), while "HTTP/1.1 200 OK" is dropped. Null text changes nothing,
// and earlier pairs are replaced.
void HTTP_REQ_CONTEXT::ParseHeaders(const char* text)
{
    if (!text) return;
    m_HeaderPairs.clear();
    const char* p = text;
    while (*p) {
        while (*p == '\r' || *p == '\n') p++;
        if (!*p) break;
        const char* end = p;
        while (*end && *end != '\r' && *end != '\n') end++;
        std::string piece(p, (size_t)(end - p));
        size_t colon = piece.find(": ");
        if (colon != std::string::npos) m_HeaderPairs.emplace_back(piece.substr(0, colon), piece.substr(colon + 2));
        p = end;
    }
    m_HeadersParsed = true;
}

// Builds the map at most once, only after parsing. The pairs point into m_HeaderPairs' strings,
// which must stay unchanged until the map is created.
void HTTP_REQ_CONTEXT::BuildHeaderMap()
{
    if (!m_HeadersParsed || m_HeaderMap != -1) return;
    std::vector<SMapPair> pairs;
    pairs.reserve(m_HeaderPairs.size());
    for (const auto& [name, value] : m_HeaderPairs) pairs.push_back({name.c_str(), 0, value.c_str()});
    m_HeaderMap = DS_MapCreateFromPairs((int32_t)pairs.size(), pairs.data());
}

// Posts an event with no transfer behind it: the request is created already done. The dispatcher
// hands over its map, fires the subtype, then frees the map, the buffer and the record.
void Async_PostMapBufferEvent(int32_t map, int32_t buffer, int32_t subtype)
{
    auto* posted = (SPostedEvent*)MemoryManager_Alloc(sizeof(SPostedEvent));
    *posted = {map, subtype, buffer};
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, PostedMap, PostedCleanup, posted);
    request->m_State = ASYNC_STATE_DONE;
}

void Async_PostMapEvent(int32_t map, int32_t subtype)
{
    Async_PostMapBufferEvent(map, -1, subtype);
}

// The progress map of a request still receiving. The byte counts are read atomically, and the
// result is always 62, the subtype fired for progress.
int32_t Event_AsyncProgressMap(HTTP_REQ_CONTEXT* request, void*, int32_t* map)
{
    const char* url = request->m_pUrl ? request->m_pUrl : "";
    SMapPair pairs[] = {
        {"id", (double)request->m_Id, nullptr},
        {"status", 1, nullptr},
        {"url", 0, url},
        {"contentLength", (double)request->m_ContentLength.load(), nullptr},
        {"sizeDownloaded", (double)request->m_Received.load(), nullptr},
    };
    *map = DS_MapCreateFromPairs(5, pairs);
    return 62;
}

void Event_FireAsync(int32_t subtype)
{
    // Only 60–64, 67 and 69–75 fire; any other subtype, such as 65 or 68, is silently dropped.
    bool accepted = (subtype >= 60 && subtype <= 64) || subtype == 67 || (subtype >= 69 && subtype <= 75);
    if (accepted) Event_PerformForAll(subtype);
}

void Event_PerformForAll(int32_t subtype)
{
    if (subtype < 0 || subtype >= 256) return;
    // Instances whose stamp is later than the one taken here are skipped, so those stamped during
    // this run get no event from it.
    uint64_t stamp = g_EventStamp++;
    for (int32_t i = 0; i < g_ObjectEventCounts[EVENT_OTHER][subtype]; i++) {
        CObjectFW* object = Object_FindByIndex(g_ObjectEventLists[EVENT_OTHER][subtype].m_pIndexes[i]);
        if (!object) continue;
        SObjectInstanceNode* next = nullptr;
        for (SObjectInstanceNode* node = object->m_Instances.m_pFirst; node; node = next) {
            // The successor is read before the event runs, so the walk never reads the current
            // node after its event's code has run.
            next = node->m_pNext;
            CInstance* inst = node->m_pInstance;
            if (!inst) break;
            if (inst->m_Deleted || inst->m_Deactivated || inst->m_EventStamp > stamp) continue;
            PerformEvent(inst, inst, inst->object_index, EVENT_OTHER, subtype);
        }
    }
}

void Event_DispatchAsync()
{
    IAP_ProcessEvents();
    Push_Update();
    ZuzoFunctions_DispatchScriptCallbacks();
    Http_PollThreads();
    // One walk over the list. A completed request is unlinked and the walk
    // goes on with its successor: requests already visited are not polled
    // or given progress events a second time in the same step. Requests
    // made by the events' code join at the head and wait for the next step.
    HTTP_REQ_CONTEXT* previous = nullptr;
    HTTP_REQ_CONTEXT* next = nullptr;
    for (HTTP_REQ_CONTEXT* p = g_AsyncRequests; p; p = next) {
        next = p->m_pNext;
        if (!p->m_Active) {
            previous = p;
            continue;
        }
        if (p->m_pPoll) p->m_pPoll(p);
        // The atomic state is read once, after the poll, so one step acts on a single value even
        // if another thread changes it meanwhile.
        int32_t state = p->m_State.load();
        if (state == ASYNC_STATE_RECEIVING) {
            async_load = -1;
            if (p->m_pProcess) {
                int32_t subtype = Event_AsyncProgressMap(p, p->m_pUser, &async_load);
                if (subtype >= 60) Event_FireAsync(subtype);
            }
            DestroyResultMap();
            previous = p;
        } else if (state == ASYNC_STATE_DONE) {
            // Requests made during this drain sit before `previous`'s
            // successor only when they were linked at the head; find the
            // link that points at p now.
            if (previous && previous->m_pNext == p) previous->m_pNext = next;
            else if (g_AsyncRequests == p) g_AsyncRequests = next;
            else {
                // The fallback walk from the head finds the link to p in any arrangement the two
                // quick cases miss.
                HTTP_REQ_CONTEXT* q = g_AsyncRequests;
                while (q && q->m_pNext != p) q = q->m_pNext;
                if (q) q->m_pNext = next;
            }
            // The header map is built before the process callback, so it already exists when the
            // callback runs.
            p->BuildHeaderMap();
            async_load = -1;
            if (p->m_pProcess) {
                int32_t subtype = p->m_pProcess(p, p->m_pUser, &async_load);
                if (subtype >= 60) Event_FireAsync(subtype);
            }
            DestroyResultMap();
            // The clean-up runs after the event's map is gone and before delete, while p is still
            // valid.
            if (p->m_pCleanup) p->m_pCleanup(p);
            delete p;
        } else {
            previous = p;
        }
    }
}

// No events fire here; only each request's clean-up runs before it is deleted.
void Async_FreeAll()
{
    // The list is taken first: a clean-up never sees a half-freed list.
    HTTP_REQ_CONTEXT* p = g_AsyncRequests;
    g_AsyncRequests = nullptr;
    while (p) {
        HTTP_REQ_CONTEXT* next = p->m_pNext;
        if (p->m_pCleanup) p->m_pCleanup(p);
        delete p;
        p = next;
    }
}
