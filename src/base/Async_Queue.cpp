// The list of asynchronous requests (see Async_Queue.h).
#include "base/Async_Queue.h"

#include <cstring>

#include "base/BufferTable.h"
#include "base/DS_Map.h"
#include "base/MemoryManager.h"

// The newest request is at the head, because each constructor pushes onto the front.
HTTP_REQ_CONTEXT* g_AsyncRequests = nullptr;
// Counts up from 0, giving every request its own id.
int32_t g_AsyncRequestCounter = 0;
// -1 while no event map is current.
int32_t async_load = -1;
int32_t g_IapDataMap = -1;

namespace {

// Holds the map and buffer so they outlive the caller until the request's clean-up.
struct SPostedEvent {
    int32_t map; // the index async_load gets
    SHeldMap heldMap;
    int32_t subtype;
    SHeldBuffer buffer;
};

// Reports the stored map index through `map` and returns the stored subtype.
int32_t PostedMap(HTTP_REQ_CONTEXT*, void* user, int32_t* map)
{
    auto* posted = static_cast<SPostedEvent*>(user);
    *map = posted->map;
    return posted->subtype;
}

void PostedCleanup(HTTP_REQ_CONTEXT* request)
{
    auto* posted = static_cast<SPostedEvent*>(request->m_pUser);
    // m_pUser is cleared at the end, so a second call does nothing.
    if (!posted) return;
    DS_MapDestroyHeld(&posted->heldMap);
    BufferTable_DeleteHeld(&posted->buffer);
    delete posted;
    request->m_pUser = nullptr;
}

} // namespace

void Async_DestroyResultMap(SHeldMap* made)
{
    DS_MapDestroyHeld(made);
    async_load = -1;
}

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int32_t bufferSize, AsyncProcessCallback process,
                                   AsyncCleanupCallback cleanup, void* user)
{
    if (bufferSize > 0) {
        m_pData = (uint8_t*)MemoryManager_AllocNoClear((size_t)bufferSize);
        // A new buffer starts filled with 0xFF bytes.
        std::memset(m_pData, 0xFF, (size_t)bufferSize);
    }
    m_BufferSize = bufferSize > 0 ? bufferSize : 0;
    // Every request joins the list as soon as it is constructed.
    m_pNext = g_AsyncRequests;
    g_AsyncRequests = this;
    m_pProcess = process;
    m_pCleanup = cleanup;
    m_pUser = user;
    m_Id = g_AsyncRequestCounter++;
    if (url) m_pUrl = MemStrDup(url);
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    if (m_pData) MemoryManager_Free(m_pData);
    if (m_pUrl) MemoryManager_Free(m_pUrl);
    DS_MapDestroyHeld(&m_Headers);
}

// Lines are split at CR or LF and each line is split at its first ": ". For example, "A: b\r\nC:
// d: e" gives (A, "b") and (C, "d: e"); lines without ": " are dropped.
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

void HTTP_REQ_CONTEXT::BuildHeaderMap()
{
    // The map is built at most once, and only after parsing. A later ParseHeaders does not rebuild
    // it.
    if (!m_HeadersParsed || m_Headers.index != -1) return;
    std::vector<SMapPair> pairs;
    pairs.reserve(m_HeaderPairs.size());
    for (const auto& [name, value] : m_HeaderPairs) pairs.push_back({name.c_str(), 0, value.c_str()});
    m_Headers = DS_MapHold(DS_MapCreateFromPairs((int32_t)pairs.size(), pairs.data()));
}

void Async_PostMapBufferEvent(int32_t map, int32_t buffer, int32_t subtype)
{
    auto* posted = new SPostedEvent{map, DS_MapHold(map), subtype, BufferTable_Hold(buffer)};
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, PostedMap, PostedCleanup, posted);
    // A posted event has no URL or buffer, and it is marked done at once.
    request->m_State = ASYNC_STATE_DONE;
}

void Async_PostMapEvent(int32_t map, int32_t subtype)
{
    Async_PostMapBufferEvent(map, -1, subtype);
}

void Async_FreeAll()
{
    // The list is taken first: a clean-up never sees a half-freed list.
    HTTP_REQ_CONTEXT* p = g_AsyncRequests;
    g_AsyncRequests = nullptr;
    while (p) {
        HTTP_REQ_CONTEXT* next = p->m_pNext;
        // Each clean-up runs before its request is deleted.
        if (p->m_pCleanup) p->m_pCleanup(p);
        delete p;
        p = next;
    }
}
