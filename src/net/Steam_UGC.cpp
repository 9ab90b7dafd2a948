// Workshop items: subscription and installation reports, the install folders
// of subscribed items opened to the runner's file access, and the item,
// update, subscription, detail and query calls with their events.
#include "net/Steam_Internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/Console.h"
#include "base/FileM.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"

namespace {

// State bits of the value ItemState returns; each is tested on its own with &.
constexpr uint32_t kStateLegacyItem = 2;
constexpr uint32_t kStateNeedsUpdate = 8;
constexpr uint32_t kStateDownloading = 16;
// More subscribed items than this are not listed (the ids array is made on
// the count the library reports).
constexpr uint32_t kMaxSubscribedItems = 65536;
// Query pages hold at most this many results.
constexpr uint32_t kMaxQueryResults = 1000;

// Listeners for subscribe, unsubscribe and install, in that order; made by Steam_InitUGC and
// deleted by Steam_ShutdownUGC.
CSteamCallback* s_UGCListeners[3] = {};

// The state bits of one item, tested against kStateLegacyItem, kStateNeedsUpdate and
// kStateDownloading.
uint32_t ItemState(uint64_t item) { return g_SteamApi.SteamAPI_ISteamUGC_GetItemState(g_SteamIfaces.ugc, item); }

// The subscribed item ids, as many as the library gives (checked against
// the count it reported).
std::vector<PublishedFileId_t> SubscribedItems()
{
    // The count is capped before the array is sized, so a reported count above kMaxSubscribedItems
    // sizes the array at kMaxSubscribedItems.
    uint32_t n = std::min(g_SteamApi.SteamAPI_ISteamUGC_GetNumSubscribedItems(g_SteamIfaces.ugc), kMaxSubscribedItems);
    std::vector<PublishedFileId_t> ids(n);
    // With no items the library is not asked for ids.
    if (n == 0) return ids;
    uint32_t got = g_SteamApi.SteamAPI_ISteamUGC_GetSubscribedItems(g_SteamIfaces.ugc, ids.data(), n);
    // Keeps only the ids actually written; a larger returned count still leaves the size at n.
    ids.resize(std::min(got, n));
    return ids;
}

// Posts an event of the given type carrying the item id, with false and id 0 where the request
// events pass true and their request id.
void PostItemEvent(const char* type, PublishedFileId_t item)
{
    int32_t map = Steam_EventMap(type, false, 0);
    g_SteamHost.mapAddInt64(map, "published_file_id", (int64_t)item);
    Steam_PostEvent(map);
}

// Copies each field of a details record into map under fixed keys; the fixed-size texts go through
// Steam_Text.
void AddDetails(int32_t map, const SteamUGCDetails_t& d)
{
    SSteamHost& h = g_SteamHost;
    h.mapAddInt64(map, "published_file_id", (int64_t)d.publishedFileId);
    h.mapAddReal(map, "result", d.result);
    h.mapAddReal(map, "file_type", d.fileType);
    h.mapAddReal(map, "creator_app_id", d.creatorAppId);
    h.mapAddReal(map, "consumer_app_id", d.consumerAppId);
    h.mapAddString(map, "title", Steam_Text(d.title).c_str());
    h.mapAddString(map, "description", Steam_Text(d.description).c_str());
    h.mapAddInt64(map, "steam_id_owner", (int64_t)d.steamIdOwner);
    h.mapAddReal(map, "time_created", d.timeCreated);
    h.mapAddReal(map, "time_updated", d.timeUpdated);
    h.mapAddReal(map, "time_added_to_user_list", d.timeAddedToUserList);
    h.mapAddReal(map, "visibility", d.visibility);
    h.mapAddReal(map, "banned", d.banned ? 1 : 0);
    h.mapAddReal(map, "accepted_for_use", d.acceptedForUse ? 1 : 0);
    h.mapAddReal(map, "tags_truncated", d.tagsTruncated ? 1 : 0);
    h.mapAddString(map, "tags", Steam_Text(d.tags).c_str());
    h.mapAddInt64(map, "handle_file", (int64_t)d.file);
    h.mapAddInt64(map, "handle_preview_file", (int64_t)d.previewFile);
    h.mapAddString(map, "filename", Steam_Text(d.fileName).c_str());
    h.mapAddReal(map, "file_size", d.fileSize);
    h.mapAddReal(map, "preview_file_size", d.previewFileSize);
    h.mapAddString(map, "url", Steam_Text(d.url).c_str());
    h.mapAddReal(map, "votes_up", d.votesUp);
    h.mapAddReal(map, "votes_down", d.votesDown);
    h.mapAddReal(map, "score", d.score);
    h.mapAddReal(map, "num_children", d.numChildren);
    // The low 32 bits of the owner's 64-bit id, stored as a signed 32-bit value.
    h.mapAddReal(map, "account_id_owner", (int32_t)(uint32_t)d.steamIdOwner);
}

// An install folder is let through only when it is a plain absolute path
// that names something below the root.
bool SafeFolder(const char* folder)
{
    // Traces: "/a/b" becomes "//a/b/" and passes; "/a/../b" contains "/../" and fails; "/" alone
    // and any relative path fail this first test.
    if (folder[0] != '/' || folder[1] == 0) return false;
    std::string text = folder;
    // Backslashes count as separators, so a "\..\" segment is found by the same search.
    for (char& c : text)
        if (c == '\\') c = '/';
    // Slashes at both ends let a leading or trailing segment, such as a final "/..", match the
    // searches below.
    text = "/" + text + "/";
    return text.find("/../") == std::string::npos && text.find("/./") == std::string::npos;
}

// Names for status codes 0 to 5; any other code, negative ones included, gives "unknown".
const char* UpdateStatusName(int32_t status)
{
    static const char* const kNames[] = {"Invalid", "PreparingConfig", "PreparingContent", "UploadingContent",
                                         "UploadingPreviewFile", "CommittingChanges"};
    return status >= 0 && status < 6 ? kNames[status] : "unknown";
}

double Flag(bool ok) { return ok ? 1 : 0; }

} // namespace

// ---- folders -------------------------------------------------------------------------

void Steam_AllowWorkshopItem(const char* folder, uint32_t state)
{
    // Adds an item's install folder to the allowed save paths; for a legacy item the reported path
    // names a file, so its directory is used.
    std::string path = Steam_Str(folder);
    if (state & kStateLegacyItem) {
        // The extracted directory is freed here; a null result leaves an empty path, which fails
        // SafeFolder's first test.
        char* dir = FileM_ExtractDirectory(path.c_str());
        path = dir ? dir : "";
        MemoryManager_Free(dir);
    }
    // A folder already covered by an allowed prefix returns quietly, so repeated install reports
    // add no duplicates.
    if (LoadSave_IsAllowedPrefix(g_SaveAllowedPaths, path.c_str())) return;
    if (!SafeFolder(path.c_str())) {
        g_DebugConsole->Output("Refusing Workshop Item folder: %s\n", path.c_str());
        return;
    }
    g_DebugConsole->Output("Adding Workshop Item to whitelist: %s\n", path.c_str());
    // Reached only by a path that passed SafeFolder.
    LoadSave_AddAllowedPath(&g_SaveAllowedPaths, path.c_str(), 1);
}

// Looks up the install folder of one item and allows it; an item with no install info is skipped.
void Steam_AllowInstalledItem(uint64_t item)
{
    uint32_t state = ItemState(item);
    uint64_t size = 0;
    uint32_t stamp = 0;
    // Zeroed here and ended at its last byte after the call, so the folder is a text even when the
    // library fills the buffer.
    char folder[1024] = {};
    if (g_SteamApi.SteamAPI_ISteamUGC_GetItemInstallInfo(g_SteamIfaces.ugc, item, &size, folder, sizeof folder,
                                                          &stamp)) {
        folder[sizeof folder - 1] = 0;
        Steam_AllowWorkshopItem(folder, state);
    }
}

// ---- start and stop ------------------------------------------------------------------

void Steam_InitUGC()
{
    // Without a UGC interface no listeners are made and no folder is allowed; the shutdown loop
    // then deletes null slots, which does nothing.
    if (!g_SteamIfaces.ugc) return;
    s_UGCListeners[0] = new CSteamCallback(STEAM_CB_ITEM_SUBSCRIBED, sizeof(RemoteStoragePublishedFileSubscribed_t),
                                           [](void* p) {
        const auto& r = *static_cast<const RemoteStoragePublishedFileSubscribed_t*>(p);
        // Reports for other apps are dropped.
        if (r.appId != Steam_RunningAppId()) return;
        g_DebugConsole->Output("Steam UGC - an item was subscribed (%ld)\n", (long)r.fileId);
        PostItemEvent("ugc_item_subscribed", r.fileId);
    });
    s_UGCListeners[1] = new CSteamCallback(STEAM_CB_ITEM_UNSUBSCRIBED,
                                           sizeof(RemoteStoragePublishedFileUnsubscribed_t), [](void* p) {
        const auto& r = *static_cast<const RemoteStoragePublishedFileUnsubscribed_t*>(p);
        if (r.appId != Steam_RunningAppId()) return;
        g_DebugConsole->Output("Steam UGC - an item was unsubscribed (%ld)\n", (long)r.fileId);
        PostItemEvent("ugc_item_unsubscribed", r.fileId);
    });
    s_UGCListeners[2] = new CSteamCallback(STEAM_CB_ITEM_INSTALLED, sizeof(ItemInstalled_t), [](void* p) {
        const auto& r = *static_cast<const ItemInstalled_t*>(p);
        if (r.appId != Steam_RunningAppId()) return;
        g_DebugConsole->Output("SteamUGC - an item was installed (%x)\n", (unsigned)r.fileId);
        // The folder is allowed before the event is posted, so a handler of the event can already
        // open the item's files.
        Steam_AllowInstalledItem(r.fileId);
        PostItemEvent("ugc_item_installed", r.fileId);
    });
    // Items subscribed before start have their folders allowed here too.
    std::vector<PublishedFileId_t> ids = SubscribedItems();
    g_DebugConsole->Output("Found %d subscribed items\n", (int)ids.size());
    for (PublishedFileId_t id : ids) Steam_AllowInstalledItem(id);
}

void Steam_ShutdownUGC()
{
    // The reference lets each slot be nulled after its delete, so a second shutdown does not
    // delete twice.
    for (CSteamCallback*& l : s_UGCListeners) {
        delete l;
        l = nullptr;
    }
}

// ---- asynchronous operations ---------------------------------------------------------

int32_t Steam_UGCDownload(uint64_t file, const char* name)
{
    // Returns -1 without a remote-storage interface or for a refused destination; otherwise a
    // request id, with the outcome in a ugc_download event.
    if (!g_SteamIfaces.remoteStorage) return -1;
    // The destination stays inside the save area: a name that leaves it is
    // refused and no download starts.
    char location[1024];
    // An empty mapped path marks a name that leaves the save area.
    LoadSave_MapSavePath(location, sizeof location, name);
    if (!location[0]) {
        g_DebugConsole->Output("steam_ugc_download: refusing destination %s\n", name);
        return -1;
    }
    int32_t id = g_SteamHost.takeRequestId();
    // At most 1023 characters of name are kept, captured by value so the event can report it after
    // the caller's text is gone.
    std::string dest = std::string(name, strnlen(name, 1023));
    SteamAPICall_t call = g_SteamApi.SteamAPI_ISteamRemoteStorage_UGCDownloadToLocation(g_SteamIfaces.remoteStorage,
                                                                                       file, location, 0);
    Steam_BindResult<RemoteStorageDownloadUGCResult_t>(
        STEAM_CB_DOWNLOAD_UGC, call, [id, dest](const RemoteStorageDownloadUGCResult_t& r, bool io) {
            int32_t map = Steam_EventMap("ugc_download", true, id);
            // On IO failure the result is 0, while the other fields are still read from r.
            g_SteamHost.mapAddReal(map, "result", io ? 0 : r.result);
            g_SteamHost.mapAddString(map, "original_filename", Steam_Text(r.fileName).c_str());
            g_SteamHost.mapAddString(map, "dest_filename", dest.c_str());
            g_SteamHost.mapAddInt64(map, "ugc_handle", (int64_t)r.file);
            Steam_PostEvent(map);
        });
    return id;
}

int32_t Steam_UGCCreateItem(uint32_t app, int32_t fileType)
{
    // Each asynchronous call follows this pattern: take a request id, start the library call, bind
    // a handler that captures the id and posts the event, and return the id at once.
    int32_t id = g_SteamHost.takeRequestId();
    SteamAPICall_t call = g_SteamApi.SteamAPI_ISteamUGC_CreateItem(g_SteamIfaces.ugc, app, fileType);
    Steam_BindResult<CreateItemResult_t>(STEAM_CB_CREATE_ITEM, call, [id](const CreateItemResult_t& r, bool io) {
        int32_t map = Steam_EventMap("ugc_create_item", true, id);
        // On IO failure result is 0; the flag and id fields are read from r either way.
        g_SteamHost.mapAddReal(map, "result", io ? 0 : r.result);
        g_SteamHost.mapAddReal(map, "legal_agreement_required", r.legalAgreementRequired ? 1 : 0);
        g_SteamHost.mapAddInt64(map, "published_file_id", (int64_t)r.fileId);
        Steam_PostEvent(map);
    });
    return id;
}

int32_t Steam_UGCSubmitItemUpdate(uint64_t update, const char* note)
{
    // The update handle comes from Steam_UGCStartItemUpdate and the Set calls below.
    int32_t id = g_SteamHost.takeRequestId();
    SteamAPICall_t call = g_SteamApi.SteamAPI_ISteamUGC_SubmitItemUpdate(g_SteamIfaces.ugc, update, note);
    Steam_BindResult<SubmitItemUpdateResult_t>(STEAM_CB_SUBMIT_ITEM_UPDATE, call,
                                               [id](const SubmitItemUpdateResult_t& r, bool io) {
        int32_t map = Steam_EventMap("ugc_update_item", true, id);
        g_SteamHost.mapAddReal(map, "result", io ? 0 : r.result);
        g_SteamHost.mapAddReal(map, "legal_agreement_required", r.legalAgreementRequired ? 1 : 0);
        Steam_PostEvent(map);
    });
    return id;
}

int32_t Steam_UGCSubscribeItem(uint64_t item)
{
    // The event reports the id the answer carries, which the library fills.
    int32_t id = g_SteamHost.takeRequestId();
    SteamAPICall_t call = g_SteamApi.SteamAPI_ISteamUGC_SubscribeItem(g_SteamIfaces.ugc, item);
    Steam_BindResult<RemoteStorageSubscribePublishedFileResult_t>(
        STEAM_CB_SUBSCRIBE_ITEM, call, [id](const RemoteStorageSubscribePublishedFileResult_t& r, bool io) {
            int32_t map = Steam_EventMap("ugc_subscribe_item", true, id);
            g_SteamHost.mapAddReal(map, "result", io ? 0 : r.result);
            g_SteamHost.mapAddInt64(map, "published_file_id", (int64_t)r.fileId);
            Steam_PostEvent(map);
        });
    return id;
}

int32_t Steam_UGCUnsubscribeItem(uint64_t item)
{
    int32_t id = g_SteamHost.takeRequestId();
    SteamAPICall_t call = g_SteamApi.SteamAPI_ISteamUGC_UnsubscribeItem(g_SteamIfaces.ugc, item);
    Steam_BindResult<RemoteStorageUnsubscribePublishedFileResult_t>(
        STEAM_CB_UNSUBSCRIBE_ITEM, call, [id](const RemoteStorageUnsubscribePublishedFileResult_t& r, bool io) {
            int32_t map = Steam_EventMap("ugc_unsubscribe_item", true, id);
            g_SteamHost.mapAddReal(map, "result", io ? 0 : r.result);
            g_SteamHost.mapAddInt64(map, "published_file_id", (int64_t)r.fileId);
            Steam_PostEvent(map);
        });
    return id;
}

int32_t Steam_UGCRequestItemDetails(uint64_t item, uint32_t maxAge)
{
    int32_t id = g_SteamHost.takeRequestId();
    // maxAge is passed through to the library unchanged.
    SteamAPICall_t call = g_SteamApi.SteamAPI_ISteamUGC_RequestUGCDetails(g_SteamIfaces.ugc, item, maxAge);
    Steam_BindResult<SteamUGCRequestUGCDetailsResult_t>(
        STEAM_CB_UGC_DETAILS, call, [id](const SteamUGCRequestUGCDetailsResult_t& r, bool io) {
            // The result is read from the details record; on IO failure it is 0 and no details are
            // added.
            int32_t result = io ? 0 : r.details.result;
            int32_t map = Steam_EventMap("ugc_item_details", true, id);
            g_SteamHost.mapAddReal(map, "result", result);
            g_SteamHost.mapAddReal(map, "cached_data", r.cachedData ? 1 : 0);
            // Details are added only on success, so a failed lookup posts just result and
            // cached_data.
            if (result == STEAM_RESULT_OK) AddDetails(map, r.details);
            Steam_PostEvent(map);
        });
    return id;
}

int32_t Steam_UGCSendQuery(uint64_t query)
{
    int32_t id = g_SteamHost.takeRequestId();
    // The query handle is captured so the answer can read its results and release it.
    SteamAPICall_t call = g_SteamApi.SteamAPI_ISteamUGC_SendQueryUGCRequest(g_SteamIfaces.ugc, query);
    Steam_BindResult<SteamUGCQueryCompleted_t>(
        STEAM_CB_UGC_QUERY_COMPLETED, call, [id, query](const SteamUGCQueryCompleted_t& r, bool io) {
            int32_t result = io ? 0 : r.result;
            // At most kMaxQueryResults results are read; e.g. a reported 1500 gives 1000, and IO
            // failure gives 0.
            uint32_t returned = io ? 0 : std::min(r.numResults, kMaxQueryResults);
            int32_t map = Steam_EventMap("ugc_query", true, id);
            g_SteamHost.mapAddReal(map, "result", result);
            g_SteamHost.mapAddReal(map, "num_results", returned);
            g_SteamHost.mapAddReal(map, "total_matching", io ? 0 : r.totalMatching);
            g_SteamHost.mapAddInt64(map, "ugc_query_handle", (int64_t)query);
            g_SteamHost.mapAddReal(map, "cached_data", r.cachedData ? 1 : 0);
            // The results list is made only on success with at least one result.
            if (result == STEAM_RESULT_OK && returned > 0) {
                int32_t list = g_SteamHost.listCreate();
                g_SteamHost.mapAddList(map, "results_list", list);
                for (uint32_t i = 0; i < returned; i++) {
                    SteamUGCDetails_t details = {};
                    // A result that cannot be read is skipped, so the list can be shorter than
                    // num_results.
                    if (!g_SteamApi.SteamAPI_ISteamUGC_GetQueryUGCResult(g_SteamIfaces.ugc, query, i, &details))
                        continue;
                    int32_t item = g_SteamHost.mapCreate();
                    AddDetails(item, details);
                    g_SteamHost.listAddMap(list, item);
                }
            }
            // Released in every answer, IO failure included, so the handle is of no further use
            // once the event arrives.
            g_SteamApi.SteamAPI_ISteamUGC_ReleaseQueryUGCRequest(g_SteamIfaces.ugc, query);
            Steam_PostEvent(map);
        });
    return id;
}

// ---- item updates --------------------------------------------------------------------

uint64_t Steam_UGCStartItemUpdate(uint32_t app, uint64_t item)
{
    // Returns the update handle that the Set calls, the progress call and
    // Steam_UGCSubmitItemUpdate take.
    return g_SteamApi.SteamAPI_ISteamUGC_StartItemUpdate(g_SteamIfaces.ugc, app, item);
}

double Steam_UGCSetItemTitle(uint64_t update, const char* text)
{
    return Flag(g_SteamApi.SteamAPI_ISteamUGC_SetItemTitle(g_SteamIfaces.ugc, update, text));
}

double Steam_UGCSetItemDescription(uint64_t update, const char* text)
{
    return Flag(g_SteamApi.SteamAPI_ISteamUGC_SetItemDescription(g_SteamIfaces.ugc, update, text));
}

double Steam_UGCSetItemVisibility(uint64_t update, int32_t visibility)
{
    return Flag(g_SteamApi.SteamAPI_ISteamUGC_SetItemVisibility(g_SteamIfaces.ugc, update, visibility));
}

double Steam_UGCSetItemTags(uint64_t update, const char* const* tags, int32_t count)
{
    // A count of zero or less returns 0 without calling the library; otherwise tags must hold
    // count pointers.
    if (count <= 0) return 0;
    // The pointers are copied into a vector that the library's array struct points into.
    std::vector<const char*> list(tags, tags + count);
    SteamParamStringArray_t array = {list.data(), count};
    return Flag(g_SteamApi.SteamAPI_ISteamUGC_SetItemTags(g_SteamIfaces.ugc, update, &array));
}

double Steam_UGCSetItemContent(uint64_t update, const char* folder)
{
    char path[1024];
    // Tries the save area first, then the game files; the mapped path must name an existing
    // directory.
    LoadSave_MapSavePath(path, sizeof path, folder);
    // Falls back when the save mapping is empty or names no directory.
    if (!path[0] || !FileM_DirectoryExists(path)) LoadSave_MapLoadPath(path, sizeof path, folder);
    if (!path[0] || !FileM_DirectoryExists(path)) {
        g_DebugConsole->Output("ERROR:failed to find content directory %s\n", folder);
        return 0;
    }
    g_DebugConsole->Output("Found content directory: %s\n", path);
    bool ok = g_SteamApi.SteamAPI_ISteamUGC_SetItemContent(g_SteamIfaces.ugc, update, path);
    g_DebugConsole->Output("SetItemContent result=%d\n", ok ? 1 : 0);
    return Flag(ok);
}

double Steam_UGCSetItemPreview(uint64_t update, const char* file)
{
    char path[1024];
    // The preview file is looked up the same way as other local files, save files first.
    if (!Steam_FindLocalFile(file, path, sizeof path)) {
        g_DebugConsole->Output("ERROR:failed to find preview file %s\n", file);
        return 0;
    }
    g_DebugConsole->Output("found preview file: %s\n", path);
    bool ok = g_SteamApi.SteamAPI_ISteamUGC_SetItemPreview(g_SteamIfaces.ugc, update, path);
    g_DebugConsole->Output("SetItemPreview result=%d\n", ok ? 1 : 0);
    return Flag(ok);
}

double Steam_UGCGetItemUpdateProgress(uint64_t update, int32_t map)
{
    uint64_t processed = 0, total = 0;
    int32_t status = g_SteamApi.SteamAPI_ISteamUGC_GetItemUpdateProgress(g_SteamIfaces.ugc, update, &processed, &total);
    // A negative map skips the report; the return is 1 in every case.
    if (map >= 0) {
        g_SteamHost.mapClear(map);
        g_SteamHost.mapAddReal(map, "status_code", status);
        // The status text comes from UpdateStatusName, so an unexpected code reads "unknown".
        g_SteamHost.mapAddString(map, "status_string", UpdateStatusName(status));
        g_SteamHost.mapAddReal(map, "bytes_processed", (double)processed);
        g_SteamHost.mapAddReal(map, "bytes_total", (double)total);
    }
    return 1;
}

// ---- queries -------------------------------------------------------------------------

uint64_t Steam_UGCCreateQueryUser(int32_t list, int32_t match, int32_t sort, uint32_t page)
{
    // The account is the low 32 bits of the user's id, or 0 without a user interface.
    uint32_t account = g_SteamIfaces.user ? (uint32_t)g_SteamApi.SteamAPI_ISteamUser_GetSteamID(g_SteamIfaces.user) : 0;
    // Creator app 0 and consumer app the running app, as the Ex form would take them.
    return g_SteamApi.SteamAPI_ISteamUGC_CreateQueryUserUGCRequest(g_SteamIfaces.ugc, account, list, match, sort, 0,
                                                                   Steam_RunningAppId(), page);
}

// Same as Steam_UGCCreateQueryUser, with the account, creator and consumer given by the caller.
uint64_t Steam_UGCCreateQueryUserEx(int32_t list, int32_t match, int32_t sort, uint32_t page, uint32_t account,
                                    uint32_t creator, uint32_t consumer)
{
    return g_SteamApi.SteamAPI_ISteamUGC_CreateQueryUserUGCRequest(g_SteamIfaces.ugc, account, list, match, sort,
                                                                   creator, consumer, page);
}

uint64_t Steam_UGCCreateQueryAll(int32_t query, int32_t match, uint32_t page)
{
    // Creator app 0 and consumer app the running app.
    return g_SteamApi.SteamAPI_ISteamUGC_CreateQueryAllUGCRequest(g_SteamIfaces.ugc, query, match, 0,
                                                                  Steam_RunningAppId(), page);
}

uint64_t Steam_UGCCreateQueryAllEx(int32_t query, int32_t match, uint32_t page, uint32_t creator, uint32_t consumer)
{
    // The caller gives the creator and consumer apps.
    return g_SteamApi.SteamAPI_ISteamUGC_CreateQueryAllUGCRequest(g_SteamIfaces.ugc, query, match, creator, consumer,
                                                                  page);
}

double Steam_UGCQuerySetCloudFileNameFilter(uint64_t q, const char* name)
{
    // Each query setter returns 1 when the library accepts it, 0 otherwise.
    return Flag(g_SteamApi.SteamAPI_ISteamUGC_SetCloudFileNameFilter(g_SteamIfaces.ugc, q, name));
}
double Steam_UGCQuerySetMatchAnyTag(uint64_t q, bool value)
{
    return Flag(g_SteamApi.SteamAPI_ISteamUGC_SetMatchAnyTag(g_SteamIfaces.ugc, q, value));
}
double Steam_UGCQuerySetSearchText(uint64_t q, const char* text)
{
    return Flag(g_SteamApi.SteamAPI_ISteamUGC_SetSearchText(g_SteamIfaces.ugc, q, text));
}
double Steam_UGCQuerySetRankedByTrendDays(uint64_t q, uint32_t days)
{
    return Flag(g_SteamApi.SteamAPI_ISteamUGC_SetRankedByTrendDays(g_SteamIfaces.ugc, q, days));
}
double Steam_UGCQueryAddRequiredTag(uint64_t q, const char* tag)
{
    return Flag(g_SteamApi.SteamAPI_ISteamUGC_AddRequiredTag(g_SteamIfaces.ugc, q, tag));
}
double Steam_UGCQueryAddExcludedTag(uint64_t q, const char* tag)
{
    return Flag(g_SteamApi.SteamAPI_ISteamUGC_AddExcludedTag(g_SteamIfaces.ugc, q, tag));
}
double Steam_UGCQuerySetReturnLongDescription(uint64_t q, bool value)
{
    return Flag(g_SteamApi.SteamAPI_ISteamUGC_SetReturnLongDescription(g_SteamIfaces.ugc, q, value));
}
double Steam_UGCQuerySetReturnTotalOnly(uint64_t q, bool value)
{
    return Flag(g_SteamApi.SteamAPI_ISteamUGC_SetReturnTotalOnly(g_SteamIfaces.ugc, q, value));
}
double Steam_UGCQuerySetAllowCachedResponse(uint64_t q, uint32_t maxAge)
{
    return Flag(g_SteamApi.SteamAPI_ISteamUGC_SetAllowCachedResponse(g_SteamIfaces.ugc, q, maxAge));
}

// ---- information ---------------------------------------------------------------------

double Steam_UGCNumSubscribedItems() { return g_SteamApi.SteamAPI_ISteamUGC_GetNumSubscribedItems(g_SteamIfaces.ugc); }

double Steam_UGCGetSubscribedItems(int32_t list)
{
    // A negative list returns 0 without touching anything; otherwise the list is cleared and
    // refilled.
    if (list < 0) return 0;
    g_SteamHost.listClear(list);
    std::vector<PublishedFileId_t> ids = SubscribedItems();
    for (PublishedFileId_t id : ids) g_SteamHost.listAddInt64(list, (int64_t)id);
    // The count of ids added, which can be below Steam_UGCNumSubscribedItems when capped or short.
    return (double)ids.size();
}

double Steam_UGCGetItemInstallInfo(uint64_t item, int32_t map)
{
    // Reports and allows an item's install folder; the map gets size_on_disk, legacy_item and
    // folder only when install info exists.
    uint32_t state = ItemState(item);
    uint64_t size = 0;
    uint32_t stamp = 0;
    char folder[512] = {};
    bool ok = g_SteamApi.SteamAPI_ISteamUGC_GetItemInstallInfo(g_SteamIfaces.ugc, item, &size, folder, sizeof folder,
                                                                &stamp);
    // Ended at its last byte even when the call failed.
    folder[sizeof folder - 1] = 0;
    if (map >= 0) {
        // The map is cleared even when the call fails, so a failure leaves it empty.
        g_SteamHost.mapClear(map);
        if (ok) {
            g_SteamHost.mapAddReal(map, "size_on_disk", (double)size);
            g_SteamHost.mapAddReal(map, "legacy_item", (state & kStateLegacyItem) ? 1 : 0);
            g_SteamHost.mapAddString(map, "folder", folder);
        }
    }
    // The folder is allowed whether or not a map was given.
    if (ok) Steam_AllowWorkshopItem(folder, state);
    return Flag(ok);
}

double Steam_UGCGetItemUpdateInfo(uint64_t item, int32_t map)
{
    uint64_t downloaded = 0, total = 0;
    // The state is read after the download info; the map is filled only when that info exists.
    bool ok = g_SteamApi.SteamAPI_ISteamUGC_GetItemDownloadInfo(g_SteamIfaces.ugc, item, &downloaded, &total);
    uint32_t state = ItemState(item);
    if (map >= 0) {
        g_SteamHost.mapClear(map);
        if (ok) {
            // Both flags come from the state bits, e.g. a state with kStateDownloading set reports
            // is_downloading as 1.
            g_SteamHost.mapAddReal(map, "needs_update", (state & kStateNeedsUpdate) ? 1 : 0);
            g_SteamHost.mapAddReal(map, "is_downloading", (state & kStateDownloading) ? 1 : 0);
            g_SteamHost.mapAddReal(map, "bytes_downloaded", (double)downloaded);
            g_SteamHost.mapAddReal(map, "bytes_total", (double)total);
        }
    }
    return Flag(ok);
}
