// The asynchronous stage: requests polled and their events performed (see Async_Request.h).
#include "runner/frame/Async_Request.h"

#include "base/DS_Map.h"
#include "net/Http_Client.h"
#include "net/Networking_Manager.h"
#include "runner/world/Event_Class.h"
#include "runner/world/Instance_Class.h"
#include "runner/world/Object_Class.h"
#include "runner/frame/Frame_Host.h"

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
    return ev_http;
}

void Event_FireAsync(int32_t subtype)
{
    // Not here: ASYNC_SUBTYPE_NOT_PERFORMED, and the purchase and networking
    // events, which are performed where they happen.
    bool accepted = subtype >= ev_async_first && subtype <= ev_async_last && subtype != ASYNC_SUBTYPE_NOT_PERFORMED &&
                    subtype != ev_iap && subtype != ev_networking;
    if (accepted) Event_PerformForAll(subtype);
}

namespace {

// Calls `perform` for each instance, neither deleted nor deactivated, of each
// object that has other event `subtype`. The next node is read before the
// call, so an event may destroy its own instance.
template <typename Perform> void ForEachLiveTaker(int32_t subtype, Perform&& perform)
{
    for (int32_t i = 0; i < g_ObjectEventCounts[EVENT_OTHER][subtype]; i++) {
        CObjectFW* object = Object_FindByIndex(g_ObjectEventLists[EVENT_OTHER][subtype].m_pIndexes[i]);
        if (!object) continue;
        SObjectInstanceNode* next = nullptr;
        for (SObjectInstanceNode* node = object->m_Instances.m_pFirst; node; node = next) {
            next = node->m_pNext;
            CInstance* inst = node->m_pInstance;
            if (!inst) break;
            if (inst->m_Deleted || inst->m_Deactivated) continue;
            perform(inst);
        }
    }
}

} // namespace

void Event_PerformForAll(int32_t subtype)
{
    if (subtype < 0 || subtype >= OBJECT_EVENT_SUBTYPES) return;
    uint64_t stamp = g_EventStamp++;
    ForEachLiveTaker(subtype, [stamp, subtype](CInstance* inst) {
        if (inst->m_EventStamp > stamp) return;
        PerformEvent(inst, inst, inst->object_index, EVENT_OTHER, subtype);
    });
}

void Event_DispatchAsync()
{
    if (g_FrameHost.iapEvents) g_FrameHost.iapEvents();
    if (g_FrameHost.asyncUpdate) g_FrameHost.asyncUpdate();
    if (g_FrameHost.dispatchCallbacks) g_FrameHost.dispatchCallbacks();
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
        int32_t state = p->m_State.load();
        if (state == ASYNC_STATE_RECEIVING) {
            async_load = -1;
            SHeldMap made;
            if (p->m_pProcess) {
                int32_t subtype = Event_AsyncProgressMap(p, p->m_pUser, &async_load);
                made = DS_MapHold(async_load);
                if (subtype >= ev_async_first) Event_FireAsync(subtype);
            }
            Async_DestroyResultMap(&made);
            previous = p;
        } else if (state == ASYNC_STATE_DONE) {
            // Requests made during this drain sit before `previous`'s
            // successor only when they were linked at the head; find the
            // link that points at p now.
            if (previous && previous->m_pNext == p) previous->m_pNext = next;
            else if (g_AsyncRequests == p) g_AsyncRequests = next;
            else {
                HTTP_REQ_CONTEXT* q = g_AsyncRequests;
                while (q && q->m_pNext != p) q = q->m_pNext;
                if (q) q->m_pNext = next;
            }
            p->BuildHeaderMap();
            async_load = -1;
            SHeldMap made;
            if (p->m_pProcess) {
                int32_t subtype = p->m_pProcess(p, p->m_pUser, &async_load);
                made = DS_MapHold(async_load);
                if (subtype >= ev_async_first) Event_FireAsync(subtype);
            }
            Async_DestroyResultMap(&made);
            if (p->m_pCleanup) p->m_pCleanup(p);
            delete p;
        } else {
            previous = p;
        }
    }
}

void Event_FireNetwork(int32_t map, bool dataEvent)
{
    int32_t savedLoad = async_load;
    async_load = map;
    ForEachLiveTaker(ev_networking, [dataEvent](CInstance* inst) {
        if (dataEvent) PerformEvent(inst, inst, inst->object_index, EVENT_OTHER, ev_networking);
        else Event_Perform(inst, inst, EVENT_OTHER, ev_networking);
    });
    // Outside events async_load is -1.
    async_load = savedLoad;
}
