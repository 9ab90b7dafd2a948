// In-app purchases: the game's products and the player's purchases, script
// requests turned into store requests that run at once or wait for the
// store, and the store's answers turned into the asynchronous "IAP" event
// (other event 66, the answer's map in iap_data). This platform's store
// back end is empty: activating reports the store unavailable and nothing
// else happens, so games run their purchase paths against a closed store.
#pragma once

#include <cstdint>

#include "base/Value.h"

struct json_object;

// Store states.
enum {
    IAP_STORE_NOT_ACTIVATED = -2,
    IAP_STORE_UNAVAILABLE = -1,
    IAP_STORE_ACTIVATING = 0,
    IAP_STORE_READY = 1,
    IAP_STORE_BUSY = 2,
    IAP_STORE_RESTORING = 3,
};

// Request and event types.
enum { IAP_REQ_ACTIVATE = 0, IAP_REQ_ACQUIRE = 1, IAP_REQ_CONSUME = 2, IAP_REQ_DETAILS = 3, IAP_REQ_RESTORE = 4 };
enum { IAP_EV_STATUS = 0, IAP_EV_PRODUCT = 1, IAP_EV_PURCHASE = 2, IAP_EV_CONSUME = 3, IAP_EV_RESTORED = 4 };

// Registers the fifteen built-ins (mutex "comsiapevents" guards the events).
void IAP_InitFunctions();
// The store's events of this frame, the asynchronous stage's first step:
// every queued store event is handled and fired as other event 66.
void IAP_ProcessEvents();
// The game's end: products, purchases, deferred requests and waiting events
// go and the store is not activated, so a game started after it in the
// process begins with the store as the first game did.
void IAP_Shutdown();
// What a back end posts, from any thread: a status event, or an event of
// type 1 to 3 with its JSON object (the event takes it over).
void IAP_PostStatusEvent(int32_t status);
void IAP_PostJsonEvent(int32_t type, json_object* json);
int32_t IAP_GetStoreState();

// The store back end, one operation per request.
void IAP_StoreActivate();
void IAP_StoreAcquire(const char* product, const char* payload, int32_t purchaseIndex);
void IAP_StoreConsume(const char* product);
void IAP_StoreRequestProductDetails(const char* product);
void IAP_StoreRestore();

