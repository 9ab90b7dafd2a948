// The list of asynchronous requests: work that ends after the call that
// started it (an HTTP transfer, a dialog, a grouped save, an audio buffer
// played...) is a request on one list. A request names a process callback
// that, once the request is done, fills the result map async_load names and
// returns the other-event subtype (60 to 75) to perform, and a clean-up
// callback. The game loop's asynchronous stage polls the list once per step
// and performs the events; everything here only makes, links and frees
// requests, so any engine can post one.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/DS_Map.h"

struct HTTP_REQ_CONTEXT;

typedef int32_t (*AsyncProcessCallback)(HTTP_REQ_CONTEXT* request, void* user, int32_t* map);
typedef void (*AsyncCleanupCallback)(HTTP_REQ_CONTEXT* request);
typedef void (*AsyncPollCallback)(HTTP_REQ_CONTEXT* request);

constexpr int32_t ASYNC_STATE_MADE = 1;
constexpr int32_t ASYNC_STATE_RECEIVING = 3;
constexpr int32_t ASYNC_STATE_DONE = 7;

struct HTTP_REQ_CONTEXT {
    // Makes the request and links it at the head of the list.
    HTTP_REQ_CONTEXT(const char* url, int32_t bufferSize, AsyncProcessCallback process, AsyncCleanupCallback cleanup,
                     void* user);
    // Frees the data, the url and the header map. Does not unlink.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    // Splits the raw response headers into name/value pairs. Safe on a
    // worker thread: it only fills plain data owned by the request; the
    // main thread makes the ds_map from them (BuildHeaderMap).
    void ParseHeaders(const char* text);
    // Main thread: turns the parsed pairs into the header map (once).
    void BuildHeaderMap();

    HTTP_REQ_CONTEXT* m_pNext = nullptr;
    uint8_t m_Active = 1;
    // Read by the main thread while a worker writes them: whole-word atomics.
    std::atomic<int32_t> m_State{ASYNC_STATE_MADE};
    AsyncProcessCallback m_pProcess = nullptr;
    AsyncCleanupCallback m_pCleanup = nullptr;
    AsyncPollCallback m_pPoll = nullptr;
    void* m_pUser = nullptr;
    char* m_pUrl = nullptr;
    int32_t m_Id = 0;
    int32_t m_Status = 200;
    // The response headers' map (index -1 when none); destroyed with the
    // request unless the game destroyed it first.
    SHeldMap m_Headers;
    int32_t m_Flag = 0;
    uint8_t* m_pData = nullptr;
    int32_t m_BufferSize = 0;
    std::atomic<int32_t> m_Received{0};
    std::atomic<int32_t> m_ContentLength{-1};
    std::vector<std::pair<std::string, std::string>> m_HeaderPairs;
    bool m_HeadersParsed = false;
};

extern HTTP_REQ_CONTEXT* g_AsyncRequests;
extern int32_t g_AsyncRequestCounter;
extern int32_t async_load;
// The ds_map id of the in-app purchase event being performed (-1 when none),
// read by the iap_data variable.
extern int32_t g_IapDataMap;

// Posts an event that is already complete: the next asynchronous stage
// performs other event `subtype` with async_load naming `map`, then destroys
// the map (and buffer `buffer` when >= 0). Both are destroyed too when the
// request is freed without its event. Only the map and buffer the ids name
// at the call are destroyed: not ones the game made under the same ids after
// destroying these.
void Async_PostMapEvent(int32_t map, int32_t subtype);
void Async_PostMapBufferEvent(int32_t map, int32_t buffer, int32_t subtype);
// After each asynchronous event: destroys the event's map (`made`, held when
// the event's map was made) unless the event's code destroyed it, and sets
// async_load back to -1. A map the code made in its place is the game's.
void Async_DestroyResultMap(SHeldMap* made);
// Shutdown: deletes every request still on the list (after the HTTP
// workers have been joined), each through its own clean-up; no event fires.
void Async_FreeAll();
