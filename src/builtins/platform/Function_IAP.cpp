// In-app purchases (see Function_IAP.h).
#include "builtins/platform/Function_IAP.h"

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include <json-c/json.h>

#include "base/Console.h"
#include "base/DS_List.h"
#include "base/Async_Queue.h"
#include "base/DS_Map.h"
#include "base/RealConvert.h"
#include "base/Thread.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_Data_Structures.h"
#include "builtins/core/Function_Json.h"
#include "builtins/platform/IAPProduct_Class.h"
#include "builtins/platform/IAPPurchase_Class.h"
#include "runner/frame/Async_Request.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/Event_Types.h"
#include "script/VM_Error.h"

namespace {

// A store request that can wait in s_Deferred. `type` is an IAP_REQ_* value, and `purchaseIndex`
// is the reserved purchase slot for acquire, otherwise -1.
struct SIAPRequest {
    int32_t type;
    std::string product;
    std::string payload;
    int32_t purchaseIndex;
};

// A store event; owns its JSON object until the event is handled.
struct SIAPEvent {
    int32_t type = 0;
    int32_t status = 0;
    json_object* json = nullptr;
    SIAPEvent() = default;
    // Copying is deleted so that no two events release the same JSON object. Events move through
    // the queues as unique_ptrs.
    SIAPEvent(const SIAPEvent&) = delete;
    SIAPEvent& operator=(const SIAPEvent&) = delete;
    // Releases the JSON object unless HandleEvent has already released it and set `json` to null.
    ~SIAPEvent() { json_object_put(json); }
};

// The product index scripts use is the position in this vector. Records are only appended, never
// removed, until IAP_Shutdown.
std::vector<CIAPProduct> s_Products;
// The purchase index is the position in this vector. Emptied slots are refilled by NewPurchase.
std::vector<std::unique_ptr<CIAPPurchase>> s_Purchases; // null: an empty slot
int32_t s_StoreState = IAP_STORE_NOT_ACTIVATED;
// Requests that arrived while the store was activating or busy. Ready runs the oldest of them.
std::deque<SIAPRequest> s_Deferred;
// Filled by IAP_Post*Event under s_EventMutex and drained by IAP_ProcessEvents.
std::deque<std::unique_ptr<SIAPEvent>> s_Events;
CMutex s_EventMutex("comsiapevents");

void Log(const char* format, const char* text = nullptr)
{
    // The text is passed as the single format argument.
    g_OutputConsole->Output(format, text);
}

void PostEvent(std::unique_ptr<SIAPEvent> event)
{
    s_EventMutex.Lock();
    s_Events.push_back(std::move(event));
    s_EventMutex.Unlock();
}

// ---- lookups ---------------------------------------------------------------------------------

int32_t FindProduct(const SValue* args, int32_t arg)
{
    // A string argument must match a product id exactly, with a null string treated as empty. A
    // number is rounded and range-checked. For example, with 3 products, 2 gives 2 and 3 gives -1.
    if (SValue_IsString(&args[arg])) {
        const char* id = Arg_StringOrNull(args, arg);
        if (!id) id = "";
        for (size_t i = 0; i < s_Products.size(); ++i)
            if (s_Products[i].m_Id && *s_Products[i].m_Id == id) return (int32_t)i;
        return -1;
    }
    int32_t index = Arg_Round(args, arg);
    return index >= 0 && index < (int32_t)s_Products.size() ? index : -1;
}

int32_t FindProductById(const std::string& id)
{
    for (size_t i = 0; i < s_Products.size(); ++i)
        if (s_Products[i].m_Id && *s_Products[i].m_Id == id) return (int32_t)i;
    return -1;
}

// An occupied purchase slot by index or order id, else -1.
int32_t FindPurchase(const SValue* args, int32_t arg)
{
    if (SValue_IsString(&args[arg])) {
        const char* order = Arg_StringOrNull(args, arg);
        if (!order) order = "";
        for (size_t i = 0; i < s_Purchases.size(); ++i)
            if (s_Purchases[i] && s_Purchases[i]->m_OrderId && *s_Purchases[i]->m_OrderId == order) return (int32_t)i;
        return -1;
    }
    int32_t index = Arg_Round(args, arg);
    // A number names a slot only if it is in range and the slot is occupied.
    return index >= 0 && index < (int32_t)s_Purchases.size() && s_Purchases[(size_t)index] ? index : -1;
}

// The first purchased slot of a product, else -1.
int32_t FindPurchased(const std::string& product)
{
    for (size_t i = 0; i < s_Purchases.size(); ++i) {
        const CIAPPurchase* p = s_Purchases[i].get();
        // A purchase state of 0 is what counts as purchased here.
        if (p && p->m_ProductId && *p->m_ProductId == product && p->m_PurchaseState == 0) return (int32_t)i;
    }
    return -1;
}

int32_t NewPurchase()
{
    // Reuses the first empty slot before growing. For example, with slots [A, empty, B] the new
    // purchase goes into slot 1, and with no gaps it goes at the end.
    for (size_t i = 0; i < s_Purchases.size(); ++i)
        if (!s_Purchases[i]) {
            s_Purchases[i] = std::make_unique<CIAPPurchase>();
            return (int32_t)i;
        }
    s_Purchases.push_back(std::make_unique<CIAPPurchase>());
    return (int32_t)s_Purchases.size() - 1;
}

// ---- requests --------------------------------------------------------------------------------

void ExecuteRequest(const SIAPRequest& r)
{
    // Sets the state before calling the store, so the store is activating, busy or restoring until
    // a later event calls Ready. An unknown type leaves the store ready.
    switch (r.type) {
    case IAP_REQ_ACTIVATE:
        s_StoreState = IAP_STORE_ACTIVATING;
        IAP_StoreActivate();
        break;
    case IAP_REQ_ACQUIRE:
        s_StoreState = IAP_STORE_BUSY;
        IAP_StoreAcquire(r.product.c_str(), r.payload.c_str(), r.purchaseIndex);
        break;
    case IAP_REQ_CONSUME:
        s_StoreState = IAP_STORE_BUSY;
        IAP_StoreConsume(r.product.c_str());
        break;
    case IAP_REQ_DETAILS:
        s_StoreState = IAP_STORE_BUSY;
        IAP_StoreRequestProductDetails(r.product.c_str());
        break;
    case IAP_REQ_RESTORE:
        s_StoreState = IAP_STORE_RESTORING;
        IAP_StoreRestore();
        break;
    default: s_StoreState = IAP_STORE_READY; break;
    }
}

void Defer(const SIAPRequest& r)
{
    Log("BILLING: Request deferred, store isn't available right now\n");
    // Appended at the back. Ready takes from the front, so deferred requests run in arrival order.
    s_Deferred.push_back(r);
}

// Acquire, consume, product details and restore.
void SubmitRequest(const SIAPRequest& r)
{
    // Unavailable stores ignore the request, an activating or busy store queues it, and a ready
    // store runs it at once.
    switch (s_StoreState) {
    case IAP_STORE_NOT_ACTIVATED:
    case IAP_STORE_UNAVAILABLE: Log("BILLING: Request ignored; Store is not available\n"); break;
    case IAP_STORE_ACTIVATING:
    case IAP_STORE_BUSY: Defer(r); break;
    case IAP_STORE_READY: ExecuteRequest(r); break;
    // While restoring, the request is dropped without a log message.
    default: break; // restoring: dropped
    }
}

void SubmitActivate()
{
    SIAPRequest r{IAP_REQ_ACTIVATE, "", "", -1};
    // Activation also runs from the unavailable state, so it can be retried after a failed
    // activation.
    switch (s_StoreState) {
    case IAP_STORE_NOT_ACTIVATED:
    case IAP_STORE_UNAVAILABLE: ExecuteRequest(r); break;
    case IAP_STORE_ACTIVATING:
    case IAP_STORE_BUSY: Defer(r); break;
    case IAP_STORE_READY: Log("BILLING: Activate request ignored; Store has already loaded\n"); break;
    default: break;
    }
}

// ---- events ----------------------------------------------------------------------------------

void Ready()
{
    // Runs at most one deferred request. That request marks the store busy again, so the queue
    // drains one request per completed event.
    s_StoreState = IAP_STORE_READY;
    if (s_Deferred.empty()) return;
    SIAPRequest r = std::move(s_Deferred.front());
    s_Deferred.pop_front();
    g_OutputConsole->Output("BILLING: Executing deferred request=%d\n", r.type);
    ExecuteRequest(r);
}

const char* JsonText(json_object* object, const char* key)
{
    json_object* member = nullptr;
    // Yields null when the event has no JSON or lacks the key.
    if (!object || !json_object_object_get_ex(object, key, &member)) return nullptr;
    return json_object_get_string(member);
}

void HandleProductEvent(SIAPEvent& e, int32_t map)
{
    // Parses into a temporary record. An id that is already known updates that record; a new id
    // appends one.
    CIAPProduct details;
    details.FromJSON(e.json);
    int32_t index = -1;
    if (details.m_Id) {
        index = FindProductById(*details.m_Id);
        if (index < 0) {
            s_Products.emplace_back();
            index = (int32_t)s_Products.size() - 1;
        }
        s_Products[(size_t)index].CopyFrom(details);
        // Marking the record verified stops iap_product_details from requesting its details again.
        s_Products[(size_t)index].m_Verified = true;
        DS_MapAddString(map, "product", details.m_Id->c_str());
    } else {
        // Without an id, no record is stored and the event's index is -1.
        DS_MapAddReal(map, "product", 0);
    }
    DS_MapAddReal(map, "index", index);
    // Product answers that arrive during activation leave the store activating.
    if (s_StoreState != IAP_STORE_ACTIVATING) Ready();
}

void HandlePurchaseEvent(SIAPEvent& e, int32_t map)
{
    CIAPPurchase purchase;
    int32_t purchaseIndex = purchase.FromJSON(e.json);
    int32_t slot = purchaseIndex;
    if (purchase.m_ProductId) {
        const std::string& product = *purchase.m_ProductId;
        // The slot is chosen in this order: the slot named by the event if it holds the same
        // product (compared case-insensitively), else a slot with the same order id, else the
        // product's first purchased slot, else a new slot.
        bool named = purchaseIndex >= 0 && purchaseIndex < (int32_t)s_Purchases.size() &&
                     s_Purchases[(size_t)purchaseIndex] && s_Purchases[(size_t)purchaseIndex]->m_ProductId &&
                     strcasecmp(s_Purchases[(size_t)purchaseIndex]->m_ProductId->c_str(), product.c_str()) == 0;
        slot = -1;
        if (named) slot = purchaseIndex;
        if (slot < 0 && purchase.m_OrderId) {
            for (size_t i = 0; i < s_Purchases.size() && slot < 0; ++i)
                if (s_Purchases[i] && s_Purchases[i]->m_OrderId && *s_Purchases[i]->m_OrderId == *purchase.m_OrderId)
                    slot = (int32_t)i;
        }
        if (slot < 0) slot = FindPurchased(product);
        if (slot < 0) slot = NewPurchase();
        // Without a product id nothing is stored, and the reported index is the one FromJSON
        // returned.
        s_Purchases[(size_t)slot]->CopyFrom(purchase);
    }
    DS_MapAddReal(map, "index", slot);
    DS_MapAddReal(map, "response", purchase.m_Response);
    // Purchase answers that arrive during activation or a restore leave that state in place.
    if (s_StoreState != IAP_STORE_ACTIVATING && s_StoreState != IAP_STORE_RESTORING) Ready();
}

void HandleConsumeEvent(SIAPEvent& e, int32_t map)
{
    const char* product = JsonText(e.json, "productId");
    const char* token = JsonText(e.json, "token");
    const char* consumedText = JsonText(e.json, "consumed");
    // Only the text "true", in any letter case, counts as consumed.
    bool consumed = consumedText && strcasecmp(consumedText, "true") == 0;
    if (product && consumed) {
        g_OutputConsole->Output("BILLING(R): Product %s has been consumed\n", product);
        for (size_t i = 0; i < s_Purchases.size(); ++i) {
            CIAPPurchase* p = s_Purchases[i].get();
            // Purchases without a token are never emptied. Every slot whose product and token both
            // match is emptied and can be reused.
            if (!p || !p->m_Token || !token || !p->m_ProductId) continue;
            if (*p->m_ProductId == product && *p->m_Token == token) {
                g_OutputConsole->Output("BILLING(R): Invalidating purchase %d\n", (int)i);
                s_Purchases[i].reset();
            }
        }
    }
    if (product) DS_MapAddString(map, "product", product);
    else DS_MapAddReal(map, "product", 0);
    DS_MapAddReal(map, "consumed", consumed ? 1 : 0);
    // A consume event always ends the busy state, whether or not anything was consumed.
    Ready();
}

void HandleEvent(SIAPEvent& e, int32_t map)
{
    switch (e.type) {
    case IAP_EV_STATUS:
        // A non-zero status makes the store unavailable and leaves any deferred requests queued.
        if (e.status != 0) s_StoreState = IAP_STORE_UNAVAILABLE;
        else Ready();
        break;
    case IAP_EV_PRODUCT: HandleProductEvent(e, map); break;
    case IAP_EV_PURCHASE: HandlePurchaseEvent(e, map); break;
    case IAP_EV_CONSUME: HandleConsumeEvent(e, map); break;
    case IAP_EV_RESTORED: Ready(); break;
    default: break;
    }
    // Released here and set to null so that the event's destructor does not release it a second
    // time.
    json_object_put(e.json);
    e.json = nullptr;
}

// ---- built-ins -------------------------------------------------------------------------------


void AddProductFromMap(const SValue* value, const char* id)
{
    // The record is appended even when the value is no valid map index. It is filled from the map
    // only for a non-negative number.
    s_Products.emplace_back();
    if (id) s_Products.back().m_Id = id;
    int32_t map = Real_RoundToInt32(SValue_ToReal(value));
    if (SValue_IsNumber(value) && map >= 0) s_Products.back().FromMap(map);
}

FW_BUILTIN(F_IAP_Activate)
{
    // With no argument nothing happens, not even activation.
    if (argc < 1) return;
    // A real argument is taken as a ds_list index whose elements are map indices. Elements that
    // are not numbers or are negative are skipped.
    if (SValue_IsReal(&args[0])) {
        CDS_List* list = DS_TableGet(g_DSLists, Arg_Round(args, 0));
        for (int32_t i = 0; list && i < list->Size(); ++i) {
            const SValue* element = list->GetItem(i);
            if (element && SValue_IsNumber(element) && SValue_ToReal(element) >= 0) AddProductFromMap(element, nullptr);
        }
    } else if (SValue_IsString(&args[0])) {
        // A string argument is decoded as JSON into a temporary map. Each string key becomes a
        // product id, and a non-negative numeric value is read as that product's detail map. The
        // temporary map is destroyed afterwards.
        SValue decoded = SValue_Real(-1);
        F_JsonDecode(&decoded, nullptr, nullptr, 1, args);
        int32_t map = Real_RoundToInt32(SValue_ToReal(&decoded));
        if (CDS_Map* m = DS_MapFromIndex(map)) {
            for (SMapEntry* e = m->FindFirst(); e; e = m->FindNext(&e->m_Key)) {
                if (!SValue_IsString(&e->m_Key)) continue;
                s_Products.emplace_back();
                s_Products.back().m_Id = e->m_Key.str ? e->m_Key.str : "";
                if (SValue_IsNumber(&e->m_Value) && SValue_ToReal(&e->m_Value) >= 0)
                    s_Products.back().FromMap(Real_RoundToInt32(SValue_ToReal(&e->m_Value)));
            }
            DS_MapDestroy(map);
        }
        SValue_Free(&decoded);
    }
    // Activation is submitted whatever the argument held.
    SubmitActivate();
}

FW_BUILTIN(F_IAP_Status) { SValue_SetReal(result, s_StoreState); }

FW_BUILTIN(F_IAP_Acquire)
{
    if (argc != 2) {
        Code_Error_Runtime("Illegal argument count", false);
        return;
    }
    if (!SValue_IsString(&args[0])) {
        Code_Error_Runtime("Illegal argument to iap_acquire() - product_id must be a string", false);
        return;
    }
    // Returns -1 for an unknown product. Otherwise the returned purchase slot is reserved with the
    // product id before the request is submitted, whatever the store state.
    SValue_SetReal(result, -1);
    const char* id = args[0].str ? args[0].str : "";
    if (FindProductById(id) < 0) {
        Log("BILLING(R): Error, product %s does not exist\n", id);
        return;
    }
    int32_t slot = NewPurchase();
    s_Purchases[(size_t)slot]->m_ProductId = id;
    const char* payload = Arg_StringOrNull(args, 1);
    if (!payload) payload = "";
    SubmitRequest({IAP_REQ_ACQUIRE, id, payload, slot});
    SValue_SetReal(result, slot);
}

FW_BUILTIN(F_IAP_Consume)
{
    if (argc != 1) {
        Code_Error_Runtime("Illegal argument count", false);
        return;
    }
    if (!SValue_IsString(&args[0])) {
        Code_Error_Runtime("Illegal argument to iap_consume() - product_id must be a string", false);
        return;
    }
    const char* id = args[0].str ? args[0].str : "";
    if (FindProductById(id) < 0) {
        Log("BILLING(R): Error, product %s does not exist\n", id);
        return;
    }
    SubmitRequest({IAP_REQ_CONSUME, id, "", -1});
}

// The result is set to 1 only when a purchased slot for the product exists.
FW_BUILTIN(F_IAP_IsPurchased)
{
    if (argc != 1) {
        Code_Error_Runtime("Illegal argument count", false);
        return;
    }
    // Only a product id can be purchased; any other argument is not.
    if (SValue_IsString(&args[0]) && FindPurchased(args[0].str ? args[0].str : "") >= 0) SValue_SetReal(result, 1);
}

FW_BUILTIN(F_IAP_EnumerateProducts)
{
    if (argc != 1) {
        Code_Error_Runtime("Illegal argument count", false);
        return;
    }
    // Appends every product id to the list, using an empty string for a product without an id.
    // Nothing is added when the list index is not a valid list.
    CDS_List* list = DS_TableCheck(g_DSLists, Arg_Round(args, 0));
    if (!list) return;
    for (const CIAPProduct& p : s_Products) {
        SValue id = SValue_Real(0);
        SValue_SetString(&id, p.m_Id ? p.m_Id->c_str() : "");
        list->Add(&id);
        SValue_Free(&id);
    }
}

FW_BUILTIN(F_IAP_RestoreAll) { SubmitRequest({IAP_REQ_RESTORE, "", "", -1}); }

FW_BUILTIN(F_IAP_ProductDetails)
{
    if (argc != 2) {
        Code_Error_Runtime("Illegal argument count", false);
        return;
    }
    // Accepts a product id or index. Only unverified products send a details request. The map is
    // filled at once from the record as it stands, not from the later answer.
    int32_t index = FindProduct(args, 0);
    if (index < 0) return;
    const CIAPProduct& product = s_Products[(size_t)index];
    if (!product.m_Verified) SubmitRequest({IAP_REQ_DETAILS, product.m_Id ? *product.m_Id : "", "", -1});
    // The request may have added products: look the record up again.
    s_Products[(size_t)index].ToMap(Arg_Round(args, 1));
    SValue_SetReal(result, 1);
}

FW_BUILTIN(F_IAP_PurchaseDetails)
{
    if (argc != 2) {
        Code_Error_Runtime("Illegal argument count", false);
        return;
    }
    // Accepts a purchase index or order id. Empty slots are not found.
    int32_t slot = FindPurchase(args, 0);
    if (slot < 0) return;
    s_Purchases[(size_t)slot]->ToMap(Arg_Round(args, 1));
    SValue_SetReal(result, 1);
}

// Every deprecated name in the table routes here.
FW_BUILTIN(F_IAP_Deprecated) { Code_Error_Notify("IAP routine has been deprecated", true); }


} // namespace

int32_t IAP_GetStoreState() { return s_StoreState; }

// Queues a status event for the next IAP_ProcessEvents call.
void IAP_PostStatusEvent(int32_t status)
{
    auto e = std::make_unique<SIAPEvent>();
    e->type = IAP_EV_STATUS;
    e->status = status;
    PostEvent(std::move(e));
}

// Takes ownership of `json`. The event releases it once it is handled or dropped.
void IAP_PostJsonEvent(int32_t type, json_object* json)
{
    auto e = std::make_unique<SIAPEvent>();
    e->type = type;
    e->json = json;
    PostEvent(std::move(e));
}

// This platform has no store: activating answers "unavailable" at the next
// asynchronous stage, and nothing else is ever answered.
void IAP_StoreActivate() { IAP_PostStatusEvent(-1); }
void IAP_StoreAcquire(const char*, const char*, int32_t) {}
void IAP_StoreConsume(const char*) {}
void IAP_StoreRequestProductDetails(const char*) {}
void IAP_StoreRestore() {}

// Swaps the queue out under the lock, so handlers and event code run unlocked and events posted
// meanwhile wait for the next call.
void IAP_ProcessEvents()
{
    s_EventMutex.Lock();
    std::deque<std::unique_ptr<SIAPEvent>> events;
    events.swap(s_Events);
    s_EventMutex.Unlock();
    for (auto& e : events) {
        SMapPair pairs[2] = {{"type", (double)e->type, nullptr}, {"status", (double)e->status, nullptr}};
        // Status events get a map with both "type" and "status"; every other event gets only
        // "type".
        int32_t map = DS_MapCreateFromPairs(e->type == IAP_EV_STATUS ? 2 : 1, pairs);
        HandleEvent(*e, map);
        // The map is published for the ev_iap event and held across it, then released through the
        // hold.
        g_IapDataMap = map;
        SHeldMap held = DS_MapHold(map);
        Event_PerformForAll(ev_iap);
        // The event's code may have destroyed the map and made its own in
        // the same slot: that one is the game's.
        DS_MapDestroyHeld(&held);
    }
}

// Pending events are swapped out and destroyed with the local deque at the end of the function,
// which releases their JSON. All records are cleared and the store returns to not activated.
void IAP_Shutdown()
{
    s_EventMutex.Lock();
    std::deque<std::unique_ptr<SIAPEvent>> events;
    events.swap(s_Events);
    s_EventMutex.Unlock();
    s_Products.clear();
    s_Purchases.clear();
    s_Deferred.clear();
    s_StoreState = IAP_STORE_NOT_ACTIVATED;
}

namespace {

// iap_status and iap_store_status are aliases of the same function.
const SBuiltinBinding kFunctions[] = {
    {"iap_activate", F_IAP_Activate, 1},
    {"iap_status", F_IAP_Status, 0},
    {"iap_store_status", F_IAP_Status, 0},
    {"iap_acquire", F_IAP_Acquire, 2},
    {"iap_consume", F_IAP_Consume, 1},
    {"iap_is_purchased", F_IAP_IsPurchased, 1},
    {"iap_enumerate_products", F_IAP_EnumerateProducts, 1},
    {"iap_restore_all", F_IAP_RestoreAll, 0},
    {"iap_product_details", F_IAP_ProductDetails, 2},
    {"iap_purchase_details", F_IAP_PurchaseDetails, 2},
    {"iap_event_queue", F_IAP_Deprecated, 0},
    {"iap_product_status", F_IAP_Deprecated, 1},
    {"iap_is_downloaded", F_IAP_Deprecated, 1},
    {"iap_product_files", F_IAP_Deprecated, 2},
    {"iap_files_purchased", F_IAP_Deprecated, 0},
};

} // namespace

FW_BINDINGS(g_IAPBindings, kFunctions);

// Registers the bindings table under the IAP group.
void IAP_InitFunctions()
{
    Builtins_RegisterGroup(EBuiltinGroup::IAP, {&g_IAPBindings});
}
