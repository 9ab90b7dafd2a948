// The steam_ built-ins and the registration of the Steam group.
//
// Every handler presets its result, checks its arguments strictly
// (Arg_Check: count and whole kind word), does nothing more while
// Steam is not running, and otherwise hands over to the Steam layer in
// net/Steam.h. Reals that stand for integers are rounded to the nearest
// (ties to even) unless a handler says it truncates; 64-bit ids arrive as
// 64-bit integers. The Steam layer reaches the game world through the host
// table filled here.
#include "base/Buffer.h"
#include "base/GamePaths.h"
#include "base/MemoryManager.h"
#include "base/BufferTable.h"
#include "builtins/Builtin_Binding.h"
#include "script/Code_Args.h"
#include "builtins/core/Function_Data_Structures.h"
#include "builtins/Register.h"
#include "net/Steam.h"
#include "runner/frame/Async_Request.h"
#include "runner/data/Runner_Gen8.h"
#include "script/Code_Function.h"

#include <vector>

namespace {

// ---- host table ----------------------------------------------------------------------

int32_t HostAppId() { return (int32_t)g_Gen8.steamAppId; }

// Post-increment hands out the current counter and advances it: with the counter at 7 the request
// gets id 7 and the next one gets 8.
int32_t HostTakeRequestId() { return g_AsyncRequestCounter++; }

const uint8_t* HostBufferBytes(int32_t index, int32_t* count)
{
    // An index that names no buffer gives null and leaves count untouched, so callers must test
    // the pointer before reading count.
    IBuffer* buffer = BufferTable_Get(index);
    if (!buffer) return nullptr;
    *count = std::max(0, std::min(buffer->GetPosition(), buffer->GetSize()));
    return buffer->GetData();
}

// A plain wrapper so that the list-add entry has the signature the host table expects.
void HostListAddMap(int32_t list, int32_t map) { DS_ListAddMap(list, map); }

void FillHost()
{
    // Every entry is filled before Steam_Init runs (see Steam_InitFunctions), so the table is
    // complete when the Steam layer starts. The entries route to the game's app id, paths, async
    // events, buffers and ds_map/ds_list builders.
    g_SteamHost.appId = HostAppId;
    g_SteamHost.exePath = GamePaths_ExePath;
    g_SteamHost.savePrefix = GamePaths_SavePrefix;
    g_SteamHost.postMapEvent = Async_PostMapEvent;
    g_SteamHost.takeRequestId = HostTakeRequestId;
    g_SteamHost.bufferBytes = HostBufferBytes;
    g_SteamHost.mapCreate = DS_MapCreate;
    g_SteamHost.mapClear = DS_MapClear;
    g_SteamHost.mapAddReal = DS_MapAddReal;
    g_SteamHost.mapAddInt64 = DS_MapAddInt64;
    g_SteamHost.mapAddString = DS_MapAddString;
    g_SteamHost.mapAddList = DS_MapAddList;
    g_SteamHost.listCreate = DS_ListCreate;
    g_SteamHost.listClear = DS_ListClear;
    g_SteamHost.listAddInt64 = DS_ListAddInt64;
    g_SteamHost.listAddMap = HostListAddMap;
}

// ---- argument and result helpers -----------------------------------------------------


constexpr uint32_t R = VALUE_REAL, S = VALUE_STRING, A = VALUE_ARRAY, I64 = VALUE_INT64;

// The text of a string argument; a string value without text is empty.
inline const char* Str(const SValue* args, int32_t i)
{
    // Handlers call this only after Arg_Check has confirmed a string at i, so a string without
    // text reads as "".
    const char* text = Arg_String(args, i);
    return text ? text : "";
}

// The four steps every handler takes: preset, check, running test, then the
// operation (the body after the macro).
#define STEAM_REAL(preset, ...)                                                       \
    SValue_SetReal(result, preset);                                                   \
    if (!Arg_Check(argc, args, __VA_ARGS__) || !Steam_IsInitialised()) return; \
    SValue_SetReal(result,
// Each macro leaves its result call open, and END closes it. STEAM_REAL(-1, 0)
// Steam_IsOverlayEnabled() END expands to preset -1, check zero arguments and the running state,
// then SValue_SetReal(result, Steam_IsOverlayEnabled()). This variant presets -1 and casts the
// operation to int64_t.
#define STEAM_INT64(...)                                                              \
    SValue_SetInt64(result, -1);                                                      \
    if (!Arg_Check(argc, args, __VA_ARGS__) || !Steam_IsInitialised()) return; \
    SValue_SetInt64(result, (int64_t)
// The text variant presets the empty string and stores whatever text the operation returns.
#define STEAM_TEXT(...)                                                               \
    SValue_SetString(result, "");                                                     \
    if (!Arg_Check(argc, args, __VA_ARGS__) || !Steam_IsInitialised()) return; \
    SValue_SetString(result,
// Supplies the closing parenthesis and semicolon for the call that the macros leave open, so every
// macro use needs exactly one END.
#define END );

// ---- overlay, user and application ---------------------------------------------------

FW_BUILTIN(F_SteamInitialised) { SValue_SetReal(result, Steam_IsInitialised() ? 1 : 0); }
// Arg_Check's first value after args is the argument count, and the kind letters follow it. The
// overlay choice is truncated, not rounded.
FW_BUILTIN(F_SteamActivateOverlay) { STEAM_REAL(-1, 1, R) Steam_ActivateOverlay(Arg_Trunc(args, 0)) END }
FW_BUILTIN(F_SteamIsOverlayEnabled) { STEAM_REAL(-1, 0) Steam_IsOverlayEnabled() END }
FW_BUILTIN(F_SteamIsOverlayActivated) { STEAM_REAL(-1, 0) Steam_IsOverlayActivated() END }
// The browser, user and store overlays preset 0, not -1, so a failed check or a Steam layer that
// is not running answers 0.
FW_BUILTIN(F_SteamActivateOverlayBrowser) { STEAM_REAL(0, 1, S) Steam_ActivateOverlayBrowser(Str(args, 0)) END }
FW_BUILTIN(F_SteamActivateOverlayUser)
{
    // The first argument is a string and the second a 64-bit integer id; a real in its place fails
    // the check.
    STEAM_REAL(0, 2, S, I64) Steam_ActivateOverlayUser(Str(args, 0), Arg_Int64(args, 1)) END
}
FW_BUILTIN(F_SteamActivateOverlayStore)
{
    // Truncated first and then cast, so 3.9 becomes 3, and a negative value wraps around in
    // uint32_t.
    STEAM_REAL(0, 1, R) Steam_ActivateOverlayStore((uint32_t)Arg_Trunc(args, 0)) END
}
FW_BUILTIN(F_SteamGetPersonaName) { STEAM_TEXT(0) Steam_GetPersonaName() END }
// Preset 0, and whatever the Steam layer returns is stored as a real.
FW_BUILTIN(F_SteamGetUserPersonaName) { STEAM_REAL(0, 1, I64) Steam_GetUserPersonaName(Arg_Int64(args, 0)) END }
FW_BUILTIN(F_SteamIsUserLoggedOn) { STEAM_REAL(-1, 0) Steam_IsUserLoggedOn() END }
// No arguments are taken; the answer is a 64-bit integer, -1 when Steam is not running.
FW_BUILTIN(F_SteamGetUserSteamId) { STEAM_INT64(0) Steam_GetUserSteamId() END }
FW_BUILTIN(F_SteamGetUserAccountId) { STEAM_REAL(-1, 0) Steam_GetUserAccountId() END }
FW_BUILTIN(F_SteamGetAppId) { STEAM_REAL(-1, 0) Steam_GetAppId() END }
// The two language built-ins take one argument that they ignore.
FW_BUILTIN(F_SteamCurrentGameLanguage)
{
    // No Arg_Check is made, so whatever is passed is ignored. Only the running state decides
    // between the layer's text and "".
    SValue_SetString(result, Steam_IsInitialised() ? Steam_CurrentGameLanguage() : "");
}
FW_BUILTIN(F_SteamAvailableLanguages)
{
    SValue_SetString(result, Steam_IsInitialised() ? Steam_AvailableGameLanguages() : "");
}

// ---- cloud files and screenshots -----------------------------------------------------

FW_BUILTIN(F_SteamIsCloudEnabledForApp) { STEAM_REAL(-1, 0) Steam_IsCloudEnabledForApp() END }
// The cloud queries take no arguments and answer -1 when Steam is not running.
FW_BUILTIN(F_SteamIsCloudEnabledForAccount) { STEAM_REAL(-1, 0) Steam_IsCloudEnabledForAccount() END }
FW_BUILTIN(F_SteamFilePersisted) { STEAM_REAL(-1, 1, S) Steam_FilePersisted(Str(args, 0)) END }
FW_BUILTIN(F_SteamGetQuotaTotal) { STEAM_REAL(-1, 0) Steam_GetQuotaTotal() END }
FW_BUILTIN(F_SteamGetQuotaFree) { STEAM_REAL(-1, 0) Steam_GetQuotaFree() END }
FW_BUILTIN(F_SteamFileWrite)
{
    // The third argument is rounded, so 10.5 becomes 10 (ties to even) before it reaches
    // Steam_FileWrite.
    STEAM_REAL(-1, 3, S, S, R) Steam_FileWrite(Str(args, 0), Str(args, 1), Arg_Round(args, 2)) END
}
FW_BUILTIN(F_SteamFileWriteFile) { STEAM_REAL(-1, 2, S, S) Steam_FileWriteFile(Str(args, 0), Str(args, 1)) END }
FW_BUILTIN(F_SteamFileRead)
{
    SValue_SetString(result, "");
    if (!Arg_Check(argc, args, 1, S) || !Steam_IsInitialised()) return;
    // The caller owns the returned text and frees it right after storing it. A null return leaves
    // the preset "".
    if (char* text = Steam_FileRead(Str(args, 0))) {
        SValue_SetString(result, text);
        MemoryManager_Free(text);
    }
}
FW_BUILTIN(F_SteamFileDelete) { STEAM_REAL(-1, 1, S) Steam_FileDelete(Str(args, 0)) END }
FW_BUILTIN(F_SteamFileExists) { STEAM_REAL(-1, 1, S) Steam_FileExists(Str(args, 0)) END }
FW_BUILTIN(F_SteamFileSize) { STEAM_REAL(-1, 1, S) Steam_FileSize(Str(args, 0)) END }
FW_BUILTIN(F_SteamFileShare) { STEAM_REAL(-1, 1, S) Steam_FileShare(Str(args, 0)) END }
FW_BUILTIN(F_SteamPublishWorkshopFile)
{
    // All four arguments must be strings; any other kind fails the check and answers -1.
    STEAM_REAL(-1, 4, S, S, S, S) Steam_PublishWorkshopFile(Str(args, 0), Str(args, 1), Str(args, 2), Str(args, 3)) END
}
FW_BUILTIN(F_SteamIsScreenshotRequested) { STEAM_REAL(-1, 0) Steam_IsScreenshotRequested() END }
FW_BUILTIN(F_SteamSendScreenshot)
{
    // One string and two rounded numbers go to the Steam layer.
    STEAM_REAL(-1, 3, S, R, R) Steam_SendScreenshot(Str(args, 0), Arg_Round(args, 1), Arg_Round(args, 2)) END
}

// ---- stats and achievements ----------------------------------------------------------

FW_BUILTIN(F_SteamSetAchievement) { STEAM_REAL(-1, 1, S) Steam_SetAchievement(Str(args, 0)) END }
FW_BUILTIN(F_SteamGetAchievement) { STEAM_REAL(-1, 1, S) Steam_GetAchievement(Str(args, 0)) END }
FW_BUILTIN(F_SteamClearAchievement) { STEAM_REAL(-1, 1, S) Steam_ClearAchievement(Str(args, 0)) END }
// The integer stat is rounded: 2.5 becomes 2 and 3.5 becomes 4.
FW_BUILTIN(F_SteamSetStatInt) { STEAM_REAL(-1, 2, S, R) Steam_SetStatInt(Str(args, 0), Arg_Round(args, 1)) END }
// The value is passed through Arg_Float rather than rounded, so fractions reach the Steam layer.
FW_BUILTIN(F_SteamSetStatFloat) { STEAM_REAL(-1, 2, S, R) Steam_SetStatFloat(Str(args, 0), Arg_Float(args, 1)) END }
FW_BUILTIN(F_SteamSetStatAvgRate)
{
    // The second argument goes through Arg_Float and the third is passed as a full real.
    STEAM_REAL(-1, 3, S, R, R) Steam_SetStatAvgRate(Str(args, 0), Arg_Float(args, 1), Arg_Real(args, 2)) END
}
FW_BUILTIN(F_SteamGetStatInt) { STEAM_REAL(-1, 1, S) Steam_GetStatInt(Str(args, 0)) END }
FW_BUILTIN(F_SteamGetStatFloat) { STEAM_REAL(-1, 1, S) Steam_GetStatFloat(Str(args, 0)) END }
FW_BUILTIN(F_SteamGetStatAvgRate) { STEAM_REAL(-1, 1, S) Steam_GetStatAvgRate(Str(args, 0)) END }
// Both reset built-ins share one call: false resets the stats only, and the variant below passes
// true to clear achievements as well.
FW_BUILTIN(F_SteamResetAllStats) { STEAM_REAL(-1, 0) Steam_ResetAllStats(false) END }
FW_BUILTIN(F_SteamResetAllStatsAchievements) { STEAM_REAL(-1, 0) Steam_ResetAllStats(true) END }
FW_BUILTIN(F_SteamStatsReady) { STEAM_REAL(-1, 0) Steam_StatsReady() END }

// ---- leaderboards --------------------------------------------------------------------

FW_BUILTIN(F_SteamCreateLeaderboard)
{
    // Both numeric arguments are rounded before the leaderboard name and the two values reach
    // Steam_CreateLeaderboard.
    STEAM_REAL(-1, 3, S, R, R) Steam_CreateLeaderboard(Str(args, 0), Arg_Round(args, 1), Arg_Round(args, 2)) END
}
// -1 fills the third parameter, where the buffer variant below passes its rounded third argument.
FW_BUILTIN(F_SteamUploadScore) { STEAM_REAL(-1, 2, S, R) Steam_UploadScore(Str(args, 0), Arg_Round(args, 1), -1) END }
FW_BUILTIN(F_SteamUploadScoreBuffer)
{
    STEAM_REAL(-1, 3, S, R, R) Steam_UploadScore(Str(args, 0), Arg_Round(args, 1), Arg_Round(args, 2)) END
}
FW_BUILTIN(F_SteamDownloadScores)
{
    // The second value picks the download mode: 0 here, 1 around the user and 2 for friends, the
    // last with both range values passed as 0.
    STEAM_REAL(-1, 3, S, R, R) Steam_DownloadScores(Str(args, 0), 0, Arg_Round(args, 1), Arg_Round(args, 2)) END
}
FW_BUILTIN(F_SteamDownloadScoresAroundUser)
{
    STEAM_REAL(-1, 3, S, R, R) Steam_DownloadScores(Str(args, 0), 1, Arg_Round(args, 1), Arg_Round(args, 2)) END
}
FW_BUILTIN(F_SteamDownloadFriendsScores) { STEAM_REAL(-1, 1, S) Steam_DownloadScores(Str(args, 0), 2, 0, 0) END }

// ---- workshop items ------------------------------------------------------------------

FW_BUILTIN(F_SteamUGCDownload) { STEAM_REAL(-1, 2, I64, S) Steam_UGCDownload(Arg_Int64(args, 0), Str(args, 1)) END }
FW_BUILTIN(F_SteamUGCCreateItem)
{
    // The first argument is rounded and then cast to uint32_t, so a negative value wraps.
    STEAM_REAL(-1, 2, R, R) Steam_UGCCreateItem((uint32_t)Arg_Round(args, 0), Arg_Round(args, 1)) END
}
FW_BUILTIN(F_SteamUGCStartItemUpdate)
{
    // Answers a 64-bit handle (preset -1) from a rounded unsigned value and a 64-bit id.
    STEAM_INT64(2, R, I64) Steam_UGCStartItemUpdate((uint32_t)Arg_Round(args, 0), Arg_Int64(args, 1)) END
}
FW_BUILTIN(F_SteamUGCSetItemTitle)
{
    STEAM_REAL(-1, 2, I64, S) Steam_UGCSetItemTitle(Arg_Int64(args, 0), Str(args, 1)) END
}
FW_BUILTIN(F_SteamUGCSetItemDescription)
{
    STEAM_REAL(-1, 2, I64, S) Steam_UGCSetItemDescription(Arg_Int64(args, 0), Str(args, 1)) END
}
FW_BUILTIN(F_SteamUGCSetItemVisibility)
{
    STEAM_REAL(-1, 2, I64, R) Steam_UGCSetItemVisibility(Arg_Int64(args, 0), Arg_Round(args, 1)) END
}
// The tags are the strings of the array's first row; other kinds are skipped.
FW_BUILTIN(F_SteamUGCSetItemTags)
{
    // A failed check, a wrong kind, or Steam not running leaves -1.
    SValue_SetReal(result, -1);
    if (!Arg_Check(argc, args, 2, I64, A) || !Steam_IsInitialised()) return;
    std::vector<const char*> tags;
    // Only row 0 is read, and only when the array exists and has rows. For example, a row of "a",
    // 3, "b" gives two tags, "a" and "b".
    const SValueArray* array = args[1].arr;
    if (array && array->rowCount > 0 && array->rows)
        for (int32_t i = 0; i < array->rows[0].length; i++) {
            const SValue& v = array->rows[0].values[i];
            // The tag pointers point into the array's own strings and are read while the call
            // below runs.
            if (SValue_IsString(&v)) tags.push_back(v.str ? v.str : "");
        }
    // An empty or missing row passes a count of 0 to Steam_UGCSetItemTags.
    SValue_SetReal(result, Steam_UGCSetItemTags(Arg_Int64(args, 0), tags.data(), (int32_t)tags.size()));
}
FW_BUILTIN(F_SteamUGCSetItemContent)
{
    STEAM_REAL(-1, 2, I64, S) Steam_UGCSetItemContent(Arg_Int64(args, 0), Str(args, 1)) END
}
FW_BUILTIN(F_SteamUGCSetItemPreview)
{
    STEAM_REAL(-1, 2, I64, S) Steam_UGCSetItemPreview(Arg_Int64(args, 0), Str(args, 1)) END
}
FW_BUILTIN(F_SteamUGCSubmitItemUpdate)
{
    // A 64-bit handle plus a string; the answer is stored as a real.
    STEAM_REAL(-1, 2, I64, S) Steam_UGCSubmitItemUpdate(Arg_Int64(args, 0), Str(args, 1)) END
}
FW_BUILTIN(F_SteamUGCGetItemUpdateProgress)
{
    // The second argument is rounded before it goes to the progress query.
    STEAM_REAL(-1, 2, I64, R) Steam_UGCGetItemUpdateProgress(Arg_Int64(args, 0), Arg_Round(args, 1)) END
}
FW_BUILTIN(F_SteamUGCSubscribeItem) { STEAM_REAL(-1, 1, I64) Steam_UGCSubscribeItem(Arg_Int64(args, 0)) END }
FW_BUILTIN(F_SteamUGCUnsubscribeItem) { STEAM_REAL(-1, 1, I64) Steam_UGCUnsubscribeItem(Arg_Int64(args, 0)) END }
FW_BUILTIN(F_SteamUGCNumSubscribedItems) { STEAM_REAL(-1, 0) Steam_UGCNumSubscribedItems() END }
// The single argument is rounded and handed over as is.
FW_BUILTIN(F_SteamUGCGetSubscribedItems) { STEAM_REAL(-1, 1, R) Steam_UGCGetSubscribedItems(Arg_Round(args, 0)) END }
FW_BUILTIN(F_SteamUGCGetItemInstallInfo)
{
    STEAM_REAL(-1, 2, I64, R) Steam_UGCGetItemInstallInfo(Arg_Int64(args, 0), Arg_Round(args, 1)) END
}
FW_BUILTIN(F_SteamUGCGetItemUpdateInfo)
{
    STEAM_REAL(-1, 2, I64, R) Steam_UGCGetItemUpdateInfo(Arg_Int64(args, 0), Arg_Round(args, 1)) END
}
FW_BUILTIN(F_SteamUGCRequestItemDetails)
{
    // The rounded second argument is cast to uint32_t, so negative values wrap.
    STEAM_REAL(-1, 2, I64, R) Steam_UGCRequestItemDetails(Arg_Int64(args, 0), (uint32_t)Arg_Round(args, 1)) END
}
FW_BUILTIN(F_SteamUGCCreateQueryUser)
{
    // Three rounded arguments pass as signed values and the fourth as uint32_t. The query handle
    // comes back as a 64-bit integer, -1 when the check fails.
    STEAM_INT64(4, R, R, R, R)
    Steam_UGCCreateQueryUser(Arg_Round(args, 0), Arg_Round(args, 1), Arg_Round(args, 2),
                             (uint32_t)Arg_Round(args, 3)) END
}
FW_BUILTIN(F_SteamUGCCreateQueryUserEx)
{
    // The extended form takes seven reals: the first three as signed values and the last four cast
    // to uint32_t.
    STEAM_INT64(7, R, R, R, R, R, R, R)
    Steam_UGCCreateQueryUserEx(Arg_Round(args, 0), Arg_Round(args, 1), Arg_Round(args, 2),
                               (uint32_t)Arg_Round(args, 3), (uint32_t)Arg_Round(args, 4),
                               (uint32_t)Arg_Round(args, 5), (uint32_t)Arg_Round(args, 6)) END
}
FW_BUILTIN(F_SteamUGCCreateQueryAll)
{
    // Two signed values and one uint32_t make the query, and its handle is answered as a 64-bit
    // integer.
    STEAM_INT64(3, R, R, R)
    Steam_UGCCreateQueryAll(Arg_Round(args, 0), Arg_Round(args, 1), (uint32_t)Arg_Round(args, 2)) END
}
FW_BUILTIN(F_SteamUGCCreateQueryAllEx)
{
    // Two signed values and three uint32_t values; the answer is the 64-bit handle.
    STEAM_INT64(5, R, R, R, R, R)
    Steam_UGCCreateQueryAllEx(Arg_Round(args, 0), Arg_Round(args, 1), (uint32_t)Arg_Round(args, 2),
                              (uint32_t)Arg_Round(args, 3), (uint32_t)Arg_Round(args, 4)) END
}
FW_BUILTIN(F_SteamUGCQuerySetCloudFilenameFilter)
{
    STEAM_REAL(-1, 2, I64, S) Steam_UGCQuerySetCloudFileNameFilter(Arg_Int64(args, 0), Str(args, 1)) END
}
FW_BUILTIN(F_SteamUGCQuerySetMatchAnyTag)
{
    // The flag is the rounded value compared with 0. With ties to even, 0.5 rounds to 0 and gives
    // false, while 0.6 rounds to 1 and gives true.
    STEAM_REAL(-1, 2, I64, R) Steam_UGCQuerySetMatchAnyTag(Arg_Int64(args, 0), Arg_Round(args, 1) != 0) END
}
FW_BUILTIN(F_SteamUGCQuerySetSearchText)
{
    STEAM_REAL(-1, 2, I64, S) Steam_UGCQuerySetSearchText(Arg_Int64(args, 0), Str(args, 1)) END
}
FW_BUILTIN(F_SteamUGCQuerySetRankedByTrendDays)
{
    // The day count is rounded and then cast to uint32_t.
    STEAM_REAL(-1, 2, I64, R) Steam_UGCQuerySetRankedByTrendDays(Arg_Int64(args, 0), (uint32_t)Arg_Round(args, 1)) END
}
FW_BUILTIN(F_SteamUGCQueryAddRequiredTag)
{
    STEAM_REAL(-1, 2, I64, S) Steam_UGCQueryAddRequiredTag(Arg_Int64(args, 0), Str(args, 1)) END
}
FW_BUILTIN(F_SteamUGCQueryAddExcludedTag)
{
    STEAM_REAL(-1, 2, I64, S) Steam_UGCQueryAddExcludedTag(Arg_Int64(args, 0), Str(args, 1)) END
}
FW_BUILTIN(F_SteamUGCQuerySetReturnLongDescription)
{
    // Same rounding-to-flag rule as the match-any-tag setter above.
    STEAM_REAL(-1, 2, I64, R) Steam_UGCQuerySetReturnLongDescription(Arg_Int64(args, 0), Arg_Round(args, 1) != 0) END
}
FW_BUILTIN(F_SteamUGCQuerySetReturnTotalOnly)
{
    // Same rounding-to-flag rule as the match-any-tag setter above.
    STEAM_REAL(-1, 2, I64, R) Steam_UGCQuerySetReturnTotalOnly(Arg_Int64(args, 0), Arg_Round(args, 1) != 0) END
}
FW_BUILTIN(F_SteamUGCQuerySetAllowCachedResponse)
{
    // Unlike the flag setters, this value is passed on as a uint32_t count, not as a bool.
    STEAM_REAL(-1, 2, I64, R) Steam_UGCQuerySetAllowCachedResponse(Arg_Int64(args, 0), (uint32_t)Arg_Round(args, 1)) END
}
// Sends the query named by the 64-bit handle, with the answer stored as a real.
FW_BUILTIN(F_SteamUGCSendQuery) { STEAM_REAL(-1, 1, I64) Steam_UGCSendQuery(Arg_Int64(args, 0)) END }

// The third column is the registered argument count, and each count matches the one the handler's
// Arg_Check demands, except the two language built-ins, which check nothing.
const SBuiltinBinding kBuiltins[] = {
    {"steam_initialised", F_SteamInitialised, 0},
    {"steam_activate_overlay", F_SteamActivateOverlay, 1},
    {"steam_is_overlay_enabled", F_SteamIsOverlayEnabled, 0},
    {"steam_is_overlay_activated", F_SteamIsOverlayActivated, 0},
    {"steam_activate_overlay_browser", F_SteamActivateOverlayBrowser, 1},
    {"steam_activate_overlay_user", F_SteamActivateOverlayUser, 2},
    {"steam_activate_overlay_store", F_SteamActivateOverlayStore, 1},
    {"steam_get_persona_name", F_SteamGetPersonaName, 0},
    {"steam_get_user_persona_name", F_SteamGetUserPersonaName, 1},
    {"steam_is_user_logged_on", F_SteamIsUserLoggedOn, 0},
    {"steam_get_user_steam_id", F_SteamGetUserSteamId, 0},
    {"steam_get_user_account_id", F_SteamGetUserAccountId, 0},
    {"steam_get_app_id", F_SteamGetAppId, 0},
    {"steam_current_game_language", F_SteamCurrentGameLanguage, 1},
    {"steam_available_languages", F_SteamAvailableLanguages, 1},
    {"steam_is_cloud_enabled_for_app", F_SteamIsCloudEnabledForApp, 0},
    {"steam_is_cloud_enabled_for_account", F_SteamIsCloudEnabledForAccount, 0},
    {"steam_file_persisted", F_SteamFilePersisted, 1},
    {"steam_get_quota_total", F_SteamGetQuotaTotal, 0},
    {"steam_get_quota_free", F_SteamGetQuotaFree, 0},
    {"steam_file_write", F_SteamFileWrite, 3},
    {"steam_file_write_file", F_SteamFileWriteFile, 2},
    {"steam_file_read", F_SteamFileRead, 1},
    {"steam_file_delete", F_SteamFileDelete, 1},
    {"steam_file_exists", F_SteamFileExists, 1},
    {"steam_file_size", F_SteamFileSize, 1},
    {"steam_file_share", F_SteamFileShare, 1},
    {"steam_publish_workshop_file", F_SteamPublishWorkshopFile, 4},
    {"steam_is_screenshot_requested", F_SteamIsScreenshotRequested, 0},
    {"steam_send_screenshot", F_SteamSendScreenshot, 3},
    {"steam_set_achievement", F_SteamSetAchievement, 1},
    {"steam_get_achievement", F_SteamGetAchievement, 1},
    {"steam_clear_achievement", F_SteamClearAchievement, 1},
    {"steam_set_stat_int", F_SteamSetStatInt, 2},
    {"steam_set_stat_float", F_SteamSetStatFloat, 2},
    {"steam_set_stat_avg_rate", F_SteamSetStatAvgRate, 3},
    {"steam_get_stat_int", F_SteamGetStatInt, 1},
    {"steam_get_stat_float", F_SteamGetStatFloat, 1},
    {"steam_get_stat_avg_rate", F_SteamGetStatAvgRate, 1},
    {"steam_reset_all_stats", F_SteamResetAllStats, 0},
    {"steam_reset_all_stats_achievements", F_SteamResetAllStatsAchievements, 0},
    {"steam_stats_ready", F_SteamStatsReady, 0},
    {"steam_create_leaderboard", F_SteamCreateLeaderboard, 3},
    {"steam_upload_score", F_SteamUploadScore, 2},
    {"steam_upload_score_buffer", F_SteamUploadScoreBuffer, 3},
    {"steam_download_scores", F_SteamDownloadScores, 3},
    {"steam_download_scores_around_user", F_SteamDownloadScoresAroundUser, 3},
    {"steam_download_friends_scores", F_SteamDownloadFriendsScores, 1},
    {"steam_ugc_download", F_SteamUGCDownload, 2},
    {"steam_ugc_create_item", F_SteamUGCCreateItem, 2},
    {"steam_ugc_start_item_update", F_SteamUGCStartItemUpdate, 2},
    {"steam_ugc_set_item_title", F_SteamUGCSetItemTitle, 2},
    {"steam_ugc_set_item_description", F_SteamUGCSetItemDescription, 2},
    {"steam_ugc_set_item_visibility", F_SteamUGCSetItemVisibility, 2},
    {"steam_ugc_set_item_tags", F_SteamUGCSetItemTags, 2},
    {"steam_ugc_set_item_content", F_SteamUGCSetItemContent, 2},
    {"steam_ugc_set_item_preview", F_SteamUGCSetItemPreview, 2},
    {"steam_ugc_submit_item_update", F_SteamUGCSubmitItemUpdate, 2},
    {"steam_ugc_get_item_update_progress", F_SteamUGCGetItemUpdateProgress, 2},
    {"steam_ugc_subscribe_item", F_SteamUGCSubscribeItem, 1},
    {"steam_ugc_unsubscribe_item", F_SteamUGCUnsubscribeItem, 1},
    {"steam_ugc_num_subscribed_items", F_SteamUGCNumSubscribedItems, 0},
    {"steam_ugc_get_subscribed_items", F_SteamUGCGetSubscribedItems, 1},
    {"steam_ugc_get_item_install_info", F_SteamUGCGetItemInstallInfo, 2},
    {"steam_ugc_get_item_update_info", F_SteamUGCGetItemUpdateInfo, 2},
    {"steam_ugc_request_item_details", F_SteamUGCRequestItemDetails, 2},
    {"steam_ugc_create_query_user", F_SteamUGCCreateQueryUser, 4},
    {"steam_ugc_create_query_user_ex", F_SteamUGCCreateQueryUserEx, 7},
    {"steam_ugc_create_query_all", F_SteamUGCCreateQueryAll, 3},
    {"steam_ugc_create_query_all_ex", F_SteamUGCCreateQueryAllEx, 5},
    {"steam_ugc_query_set_cloud_filename_filter", F_SteamUGCQuerySetCloudFilenameFilter, 2},
    {"steam_ugc_query_set_match_any_tag", F_SteamUGCQuerySetMatchAnyTag, 2},
    {"steam_ugc_query_set_search_text", F_SteamUGCQuerySetSearchText, 2},
    {"steam_ugc_query_set_ranked_by_trend_days", F_SteamUGCQuerySetRankedByTrendDays, 2},
    {"steam_ugc_query_add_required_tag", F_SteamUGCQueryAddRequiredTag, 2},
    {"steam_ugc_query_add_excluded_tag", F_SteamUGCQueryAddExcludedTag, 2},
    {"steam_ugc_query_set_return_long_description", F_SteamUGCQuerySetReturnLongDescription, 2},
    {"steam_ugc_query_set_return_total_only", F_SteamUGCQuerySetReturnTotalOnly, 2},
    {"steam_ugc_query_set_allow_cached_response", F_SteamUGCQuerySetAllowCachedResponse, 2},
    {"steam_ugc_send_query", F_SteamUGCSendQuery, 1},
};
// Adding or removing a row stops the build until this count is changed to match.
static_assert(sizeof kBuiltins / sizeof kBuiltins[0] == 80, "the Steam group has 80 built-ins");

} // namespace

FW_BINDINGS(g_SteamBindings, kBuiltins);

void Steam_InitFunctions()
{
    // The order matters: the host table must be filled before Steam_Init, and the built-ins
    // register only after the Steam layer has been started.
    FillHost();
    Steam_Init();
    Builtins_RegisterGroup(EBuiltinGroup::Steam, {&g_SteamBindings});
}
