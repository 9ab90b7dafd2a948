// The Steam layer: start-up of the Steam client library, the once-a-frame
// poll, shutdown, and the operations behind the steam_ built-ins (stats,
// achievements and leaderboards; workshop items; cloud files, screenshots,
// overlay, user names and the user and application queries).
//
// Steam exists only while it is running (Steam_IsInitialised); the built-ins
// test that before calling any operation here. Outcomes of asynchronous
// requests reach scripts as the Steam asynchronous event (other-event 69)
// with a ds_map; the facts of the game world this layer needs (the
// application id, folders, the asynchronous request list, buffers, ds_maps
// and ds_lists) come through the host table g_SteamHost.
#pragma once

#include <cstdint>

struct SSteamHost {
    int32_t (*appId)();            // the game's Steam application id (0: no Steam)
    const char* (*exePath)();      // the runner's own executable
    const char* (*savePrefix)();   // the per-user save folder, ending in a separator
    void (*postMapEvent)(int32_t map, int32_t subtype);
    int32_t (*takeRequestId)();    // the asynchronous request counter's value, advanced
    // The bytes of buffer `index` from its start up to its position; null when
    // the buffer does not exist.
    const uint8_t* (*bufferBytes)(int32_t index, int32_t* count);
    // ds_maps and ds_lists; a missing index is reported as the ds built-ins do.
    int32_t (*mapCreate)();
    void (*mapClear)(int32_t map);
    bool (*mapAddReal)(int32_t map, const char* key, double value);
    bool (*mapAddInt64)(int32_t map, const char* key, int64_t value);
    bool (*mapAddString)(int32_t map, const char* key, const char* value);
    bool (*mapAddList)(int32_t map, const char* key, int32_t list);
    int32_t (*listCreate)();
    void (*listClear)(int32_t list);
    void (*listAddInt64)(int32_t list, int64_t value);
    void (*listAddMap)(int32_t list, int32_t map);
};
extern SSteamHost g_SteamHost;

// ---- start-up, poll, shutdown ----
// Starts the client library once per process: a later call (the next game
// run in the same process) logs "Steam already initialised" and keeps what
// the first call gave, running or failed.
void Steam_Init();
bool Steam_IsInitialised();
bool Steam_LoadLibrary();
bool Steam_LoadEntryPoints();
bool Steam_Start();
void Steam_FreeLibrary();
void Steam_WarningHook(int severity, const char* text);
// The once-a-frame poll of callbacks and results.
void Steam_Update();
// The end of a game: its listeners, requests still waiting for an answer
// and tables go; a running client stays running for the next game of the
// process.
void Steam_EndGame();
// The end of the process: the client is shut down and released.
void Steam_Shutdown();

// The file name of the client library, looked for beside the executable.
constexpr const char* STEAM_LIBRARY_FILE = "libsteam_api.so";

// ---- stats, achievements, leaderboards ----
double Steam_SetAchievement(const char* name);
double Steam_GetAchievement(const char* name);
double Steam_ClearAchievement(const char* name);
double Steam_SetStatInt(const char* name, int32_t value);
double Steam_SetStatFloat(const char* name, float value);
double Steam_SetStatAvgRate(const char* name, float count, double length);
double Steam_GetStatInt(const char* name);
double Steam_GetStatFloat(const char* name);
double Steam_GetStatAvgRate(const char* name);
double Steam_ResetAllStats(bool achievementsToo);
double Steam_StatsReady();
void Steam_StoreStatsIfChanged();
double Steam_CreateLeaderboard(const char* name, int32_t sort, int32_t display);
int32_t Steam_UploadScore(const char* name, int32_t score, int32_t buffer);
int32_t Steam_DownloadScores(const char* name, int32_t kind, int32_t start, int32_t end);

// ---- workshop items ----
int32_t Steam_UGCDownload(uint64_t file, const char* name);
int32_t Steam_UGCCreateItem(uint32_t app, int32_t fileType);
int32_t Steam_UGCSubmitItemUpdate(uint64_t update, const char* note);
int32_t Steam_UGCSubscribeItem(uint64_t item);
int32_t Steam_UGCUnsubscribeItem(uint64_t item);
int32_t Steam_UGCRequestItemDetails(uint64_t item, uint32_t maxAge);
int32_t Steam_UGCSendQuery(uint64_t query);
double Steam_UGCSetItemTitle(uint64_t update, const char* text);
double Steam_UGCSetItemDescription(uint64_t update, const char* text);
double Steam_UGCSetItemVisibility(uint64_t update, int32_t visibility);
double Steam_UGCSetItemTags(uint64_t update, const char* const* tags, int32_t count);
double Steam_UGCSetItemContent(uint64_t update, const char* folder);
double Steam_UGCSetItemPreview(uint64_t update, const char* file);
double Steam_UGCQuerySetCloudFileNameFilter(uint64_t query, const char* name);
double Steam_UGCQuerySetMatchAnyTag(uint64_t query, bool value);
double Steam_UGCQuerySetSearchText(uint64_t query, const char* text);
double Steam_UGCQuerySetRankedByTrendDays(uint64_t query, uint32_t days);
double Steam_UGCQueryAddRequiredTag(uint64_t query, const char* tag);
double Steam_UGCQueryAddExcludedTag(uint64_t query, const char* tag);
double Steam_UGCQuerySetReturnLongDescription(uint64_t query, bool value);
double Steam_UGCQuerySetReturnTotalOnly(uint64_t query, bool value);
double Steam_UGCQuerySetAllowCachedResponse(uint64_t query, uint32_t maxAge);
uint64_t Steam_UGCStartItemUpdate(uint32_t app, uint64_t item);
uint64_t Steam_UGCCreateQueryUser(int32_t list, int32_t match, int32_t sort, uint32_t page);
uint64_t Steam_UGCCreateQueryUserEx(int32_t list, int32_t match, int32_t sort, uint32_t page, uint32_t account,
                                    uint32_t creator, uint32_t consumer);
uint64_t Steam_UGCCreateQueryAll(int32_t query, int32_t match, uint32_t page);
uint64_t Steam_UGCCreateQueryAllEx(int32_t query, int32_t match, uint32_t page, uint32_t creator, uint32_t consumer);
double Steam_UGCGetItemUpdateProgress(uint64_t update, int32_t map);
double Steam_UGCNumSubscribedItems();
double Steam_UGCGetSubscribedItems(int32_t list);
double Steam_UGCGetItemInstallInfo(uint64_t item, int32_t map);
double Steam_UGCGetItemUpdateInfo(uint64_t item, int32_t map);
// Lets the runner's file access reach an installed item's folder.
void Steam_AllowWorkshopItem(const char* folder, uint32_t state);
void Steam_AllowInstalledItem(uint64_t item);

// ---- cloud files, screenshots, overlay, names, user ----
double Steam_IsCloudEnabledForApp();
double Steam_IsCloudEnabledForAccount();
double Steam_FilePersisted(const char* name);
double Steam_GetQuotaTotal();
double Steam_GetQuotaFree();
double Steam_FileWrite(const char* name, const char* data, int32_t size);
double Steam_FileWriteFile(const char* cloudName, const char* localName);
// A new memory-manager block holding the text, or null for no text.
char* Steam_FileRead(const char* name);
double Steam_FileDelete(const char* name);
double Steam_FileExists(const char* name);
double Steam_FileSize(const char* name);
double Steam_FileShare(const char* name);
double Steam_PublishWorkshopFile(const char* file, const char* preview, const char* title, const char* description);
double Steam_IsScreenshotRequested();
double Steam_SendScreenshot(const char* file, int32_t width, int32_t height);
double Steam_IsOverlayEnabled();
double Steam_IsOverlayActivated();
double Steam_ActivateOverlay(int32_t index);
double Steam_ActivateOverlayBrowser(const char* url);
double Steam_ActivateOverlayUser(const char* dialog, uint64_t user);
double Steam_ActivateOverlayStore(uint32_t app);
const char* Steam_GetPersonaName();
int32_t Steam_GetUserPersonaName(uint64_t user);
double Steam_IsUserLoggedOn();
uint64_t Steam_GetUserSteamId();
double Steam_GetUserAccountId();
double Steam_GetAppId();
const char* Steam_CurrentGameLanguage();
const char* Steam_AvailableGameLanguages();
