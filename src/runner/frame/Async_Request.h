// The asynchronous stage: work that ends after the call that started it (an
// HTTP transfer, a dialog, a grouped save, an audio buffer played...) is a
// request on one list (base/Async_Queue.h); once per step this stage polls
// the list, completes the finished requests and performs the asynchronous
// events (other-event subtypes 60 to 75) with async_load naming a ds_map of
// the results, destroyed right after the event.
#pragma once

#include <cstdint>

#include "base/Async_Queue.h"

void Event_DispatchAsync();
int32_t Event_AsyncProgressMap(HTTP_REQ_CONTEXT* request, void* user, int32_t* map);
// The asynchronous subtype, between the dialog's and the purchase's, for
// which no event is performed: Event_FireAsync drops it.
constexpr int32_t ASYNC_SUBTYPE_NOT_PERFORMED = 65;
void Event_FireAsync(int32_t subtype);
// Performs other event `subtype` on every instance of every object that has
// it, skipping deleted and deactivated instances and those created while
// the event runs.
void Event_PerformForAll(int32_t subtype);
// Performs the Networking event (other event 68) on every instance of every
// object that has it, skipping deleted and deactivated instances, with
// async_load naming `map`; async_load is given back afterwards, so an event
// fired from inside another asynchronous event leaves that event its map.
// Received data (`dataEvent`) runs even while a room change is pending; the
// other kinds wait for it.
void Event_FireNetwork(int32_t map, bool dataEvent);
