// The flat interface of the Steam client library as this runner calls it.
//
// The library is loaded at run time (Steam_LoadLibrary) and reached only
// through the entry points named here, each looked up by its exact name. The
// life-cycle, accessor and listener-registration functions are plain; every
// interface method is a flat function "SteamAPI_<interface>_<method>" whose
// first parameter is the interface object that its accessor returned.
// Listeners are objects derived from CSteamCallbackBase: the library calls
// their Run methods from inside SteamAPI_RunCallbacks.
//
// Only the fields this runner reads are declared in the result records. The
// test double of the library (tests/net/steam_double) is built from this same
// header.
#pragma once

#include <cstdint>

// Call handles come back from the flat methods that start asynchronous work.
// CSteamCallResult::Bind registers a listener for one such handle, and a handle of 0 makes Bind
// answer its owner at once with a zeroed record flagged as an IO failure.
typedef uint64_t SteamAPICall_t;    // 0: no call was started
// Arrives in LeaderboardFindResult_t and is passed back to GetLeaderboardName,
// UploadLeaderboardScore and DownloadLeaderboardEntries.
typedef uint64_t SteamLeaderboard_t;
// Arrives in LeaderboardScoresDownloaded_t together with a count. Its entries are read one index
// at a time through GetDownloadedLeaderboardEntry into a LeaderboardEntry_t.
typedef uint64_t SteamLeaderboardEntries_t;
// Names a workshop item in the UGC and remote-storage methods and in their result records, such as
// CreateItemResult_t, SteamUGCDetails_t and the subscribe and unsubscribe records.
typedef uint64_t PublishedFileId_t;
// Carried by LeaderboardEntry_t, RemoteStorageFileShareResult_t, RemoteStorageDownloadUGCResult_t
// and SteamUGCDetails_t, and passed to UGCDownloadToLocation.
typedef uint64_t UGCHandle_t;
// Returned by StartItemUpdate. It is the handle that every SetItem* method, SubmitItemUpdate and
// GetItemUpdateProgress take, so these calls follow StartItemUpdate on the same handle.
typedef uint64_t UGCUpdateHandle_t;
// Returned by CreateQueryUserUGCRequest or CreateQueryAllUGCRequest. It is then configured by the
// tag and Set* methods, sent with SendQueryUGCRequest and read with GetQueryUGCResult, and
// ReleaseQueryUGCRequest takes it last. SteamUGCQueryCompleted_t carries it back.
typedef uint64_t UGCQueryHandle_t;
// Unlike the other handles, this one is 32 bits wide. AddScreenshotToLibrary returns it.
typedef uint32_t ScreenshotHandle;

// A listener the library calls back. A callback listener is registered for
// a callback id (SteamAPI_RegisterCallback) and gets Run(param) for every
// such callback; a call-result listener is registered for one call handle
// (SteamAPI_RegisterCallResult) and gets Run(param, ioFailure, call) once,
// after which the library has dropped the registration.
class CSteamCallbackBase {
public:
    // The callback form. The library hands it a pointer to the record of the registered id, and
    // CSteamCallback passes that pointer on unchanged to its handler.
    virtual void Run(void* param) = 0;
    // The call-result form. CSteamCallResult::Run ignores any call handle other than the one it is
    // bound to. It treats a null param as an IO failure and gives its owner a zeroed record of
    // m_Size bytes instead.
    virtual void Run(void* param, bool ioFailure, SteamAPICall_t call) = 0;
    // Every CSteamListener returns its m_Size here. For CSteamCallResultFn<T> that is sizeof(T),
    // and the same size sets the length of the zeroed record that a failed call delivers.
    virtual int GetCallbackSizeBytes() = 0;

    uint8_t m_Flags = 0;
    // Set by the CSteamCallback and CSteamCallResult constructors to the id passed to them, one of
    // the values of the enum below.
    int32_t m_CallbackId = 0;

protected:
    // Protected and non-virtual, so no listener can be deleted through a CSteamCallbackBase
    // pointer. CSteamListener adds a virtual destructor, and Steam_DeleteAllListeners deletes
    // through that type.
    ~CSteamCallbackBase() = default;
};

// Callback ids.
enum : int32_t {
    // These ids go to SteamAPI_RegisterCallback and into m_CallbackId. The library matches them
    // exactly, so each value must stay as written.
    STEAM_CB_PERSONA_STATE_CHANGE = 304,
    STEAM_CB_OVERLAY_ACTIVATED = 331,
    STEAM_CB_USER_STATS_RECEIVED = 1101,
    STEAM_CB_USER_STATS_STORED = 1102,
    STEAM_CB_ACHIEVEMENT_STORED = 1103,
    // FindLeaderboard and FindOrCreateLeaderboard both return a call handle, which a call-result
    // owner is then bound to.
    STEAM_CB_LEADERBOARD_FIND = 1104,
    STEAM_CB_LEADERBOARD_DOWNLOADED = 1105,
    STEAM_CB_LEADERBOARD_UPLOADED = 1106,
    STEAM_CB_FILE_SHARE = 1307,
    STEAM_CB_PUBLISH_FILE = 1309,
    STEAM_CB_SUBSCRIBE_ITEM = 1313,
    STEAM_CB_UNSUBSCRIBE_ITEM = 1315,
    STEAM_CB_DOWNLOAD_UGC = 1317,
    STEAM_CB_ITEM_SUBSCRIBED = 1321,
    STEAM_CB_ITEM_UNSUBSCRIBED = 1322,
    // An id listed here still needs a listener registered for it, through CSteamCallback, before
    // anything is delivered.
    STEAM_CB_SCREENSHOT_REQUESTED = 2302,
    STEAM_CB_UGC_QUERY_COMPLETED = 3401,
    STEAM_CB_UGC_DETAILS = 3402,
    STEAM_CB_CREATE_ITEM = 3403,
    STEAM_CB_SUBMIT_ITEM_UPDATE = 3404,
    // The last id. The list is not ordered by feature, so a new id can go anywhere, as long as its
    // value is the library's.
    STEAM_CB_ITEM_INSTALLED = 3405,
};

// The result fields of the records below compare against this value for success.
constexpr int32_t STEAM_RESULT_OK = 1;
// Only two result codes are named. A result field may hold other values, so a success test
// compares with STEAM_RESULT_OK rather than ruling out this one.
constexpr int32_t STEAM_RESULT_INVALID_PARAM = 8;

// The records are read by casting the library's pointer (CSteamCallResultFn uses static_cast).
// Their field order and types must therefore match the library's layout up to the last field
// declared here.
struct UserStatsReceived_t { uint64_t gameId; int32_t result; uint64_t userId; };
struct UserStatsStored_t { uint64_t gameId; int32_t result; };
struct UserAchievementStored_t { uint64_t gameId; char name[128]; };
// found is a byte, not a bool. Any nonzero value means found, and leaderboard is only worth
// reading when it is set.
struct LeaderboardFindResult_t { SteamLeaderboard_t leaderboard; uint8_t found; };
// entries is the handle passed to GetDownloadedLeaderboardEntry. count travels with it in the same
// record.
struct LeaderboardScoresDownloaded_t { SteamLeaderboard_t leaderboard; SteamLeaderboardEntries_t entries; int32_t count; };
// success comes before leaderboard in this record, so the byte flag is followed by padding up to
// the 64-bit handle.
struct LeaderboardScoreUploaded_t { uint8_t success; SteamLeaderboard_t leaderboard; int32_t score; uint8_t changed; };
// Filled by GetDownloadedLeaderboardEntry. detailCount goes with the details buffer and maxDetails
// passed in that same call.
struct LeaderboardEntry_t { uint64_t steamId; int32_t globalRank; int32_t score; int32_t detailCount; UGCHandle_t ugc; };
struct RemoteStoragePublishedFileSubscribed_t { PublishedFileId_t fileId; uint32_t appId; };
struct RemoteStoragePublishedFileUnsubscribed_t { PublishedFileId_t fileId; uint32_t appId; };
struct ItemInstalled_t { uint32_t appId; PublishedFileId_t fileId; };
// fileName is a fixed 260-byte array. Steam_Text reads it only up to its own size, so a name that
// fills it without a terminator stays in bounds.
struct RemoteStorageDownloadUGCResult_t { int32_t result; UGCHandle_t file; uint32_t appId; int32_t size; char fileName[260]; uint64_t owner; };
// A nonzero legalAgreementRequired byte is reported alongside the result. It does not replace the
// result.
struct CreateItemResult_t { int32_t result; PublishedFileId_t fileId; uint8_t legalAgreementRequired; };
struct SubmitItemUpdateResult_t { int32_t result; uint8_t legalAgreementRequired; };
struct RemoteStorageSubscribePublishedFileResult_t { int32_t result; PublishedFileId_t fileId; };
struct RemoteStorageUnsubscribePublishedFileResult_t { int32_t result; PublishedFileId_t fileId; };
// Filled by GetQueryUGCResult and embedded in SteamUGCRequestUGCDetailsResult_t. Its text arrays
// alone take 129 + 8000 + 1025 + 260 + 256 = 9670 bytes, so each copy of it costs about ten
// kilobytes.
struct SteamUGCDetails_t {
    PublishedFileId_t publishedFileId;
    int32_t result;
    int32_t fileType;
    uint32_t creatorAppId;
    uint32_t consumerAppId;
    // Read through Steam_Text, which stops at 129 bytes even without a terminator.
    char title[129];
    char description[8000];
    uint64_t steamIdOwner;
    uint32_t timeCreated;
    uint32_t timeUpdated;
    uint32_t timeAddedToUserList;
    int32_t visibility;
    // These three flags are bytes like the other boolean fields: nonzero means set.
    uint8_t banned;
    uint8_t acceptedForUse;
    uint8_t tagsTruncated;
    // All tags arrive as one text of up to 1025 bytes. tagsTruncated reports whether the library
    // cut the list short.
    char tags[1025];
    // file and previewFile are UGC handles. fileSize and previewFileSize below go with them.
    UGCHandle_t file;
    UGCHandle_t previewFile;
    char fileName[260];
    int32_t fileSize;
    int32_t previewFileSize;
    char url[256];
    uint32_t votesUp;
    uint32_t votesDown;
    float score;
    uint32_t numChildren;
};
// cachedData is set when the library answered from its cache. RequestUGCDetails' maxAge decides
// whether it may do so.
struct SteamUGCRequestUGCDetailsResult_t { SteamUGCDetails_t details; uint8_t cachedData; };
// numResults bounds the index passed to GetQueryUGCResult on this same handle. totalMatching
// counts all matches, not just this page.
struct SteamUGCQueryCompleted_t { UGCQueryHandle_t handle; int32_t result; uint32_t numResults; uint32_t totalMatching; uint8_t cachedData; };
// active is a byte. A nonzero value is read as the overlay having opened, and zero as it having
// closed.
struct GameOverlayActivated_t { uint8_t active; };
struct PersonaStateChange_t { uint64_t steamId; int32_t changeFlags; };
// The record carries nothing the runner reads. Its single byte makes sizeof 1, so a listener for
// it has m_Size 1.
struct ScreenshotRequested_t { uint8_t unused; };
// The older publish path (PublishWorkshopFile) answers with this record, and CreateItem with
// CreateItemResult_t.
struct RemoteStoragePublishFileResult_t { int32_t result; PublishedFileId_t fileId; uint8_t legalAgreementRequired; };
// fileName is read through Steam_Text for the same bound as in the download record.
struct RemoteStorageFileShareResult_t { int32_t result; UGCHandle_t file; char fileName[260]; };
// strings points at count text pointers. It is passed by pointer to PublishWorkshopFile and
// SetItemTags.
struct SteamParamStringArray_t { const char** strings; int32_t count; };

// Steam_WarningHook has this signature and is installed through SetWarningMessageHook. It ignores
// severity and prints text.
typedef void (*SteamWarningHook_t)(int severity, const char* text);

// The entry points: X(return type, name, parameter list). The first sixteen
// are the library's own functions; the rest are the flat interface methods.
#define FW_STEAM_ENTRY_POINTS(X)                                                                                \
    X(bool, SteamAPI_Init, ())                                                                                 \
    X(void, SteamAPI_RunCallbacks, ())                                                                         \
    X(void, SteamAPI_Shutdown, ())                                                                             \
    X(void*, SteamApps, ())                                                                                    \
    X(void*, SteamClient, ())                                                                                  \
    X(void*, SteamFriends, ())                                                                                 \
    X(void*, SteamRemoteStorage, ())                                                                           \
    X(void*, SteamScreenshots, ())                                                                             \
    X(void*, SteamUser, ())                                                                                    \
    X(void*, SteamUserStats, ())                                                                               \
    X(void*, SteamUtils, ())                                                                                   \
    X(void*, SteamUGC, ())                                                                                     \
    X(void, SteamAPI_RegisterCallback, (CSteamCallbackBase * listener, int32_t id))                            \
    X(void, SteamAPI_UnregisterCallback, (CSteamCallbackBase * listener))                                      \
    X(void, SteamAPI_RegisterCallResult, (CSteamCallbackBase * listener, SteamAPICall_t call))                 \
    X(void, SteamAPI_UnregisterCallResult, (CSteamCallbackBase * listener, SteamAPICall_t call))               \
    X(void, SteamAPI_ISteamClient_SetWarningMessageHook, (void* self, SteamWarningHook_t hook))                \
    X(bool, SteamAPI_ISteamUser_BLoggedOn, (void* self))                                                       \
    X(uint64_t, SteamAPI_ISteamUser_GetSteamID, (void* self))                                                  \
    X(uint32_t, SteamAPI_ISteamUtils_GetAppID, (void* self))                                                   \
    X(bool, SteamAPI_ISteamUtils_IsOverlayEnabled, (void* self))                                               \
    X(const char*, SteamAPI_ISteamApps_GetCurrentGameLanguage, (void* self))                                   \
    X(const char*, SteamAPI_ISteamApps_GetAvailableGameLanguages, (void* self))                                \
    X(const char*, SteamAPI_ISteamFriends_GetPersonaName, (void* self))                                        \
    X(const char*, SteamAPI_ISteamFriends_GetFriendPersonaName, (void* self, uint64_t user))                   \
    X(void, SteamAPI_ISteamFriends_ActivateGameOverlay, (void* self, const char* dialog))                      \
    X(void, SteamAPI_ISteamFriends_ActivateGameOverlayToUser, (void* self, const char* dialog, uint64_t user)) \
    X(void, SteamAPI_ISteamFriends_ActivateGameOverlayToWebPage, (void* self, const char* url))                \
    X(void, SteamAPI_ISteamFriends_ActivateGameOverlayToStore, (void* self, uint32_t app, int32_t flag))       \
    X(bool, SteamAPI_ISteamFriends_RequestUserInformation, (void* self, uint64_t user, bool namesOnly))        \
    X(bool, SteamAPI_ISteamUserStats_RequestCurrentStats, (void* self))                                        \
    X(bool, SteamAPI_ISteamUserStats_GetAchievement, (void* self, const char* name, bool* achieved))           \
    X(bool, SteamAPI_ISteamUserStats_SetAchievement, (void* self, const char* name))                           \
    X(bool, SteamAPI_ISteamUserStats_ClearAchievement, (void* self, const char* name))                         \
    X(bool, SteamAPI_ISteamUserStats_GetStatInt32, (void* self, const char* name, int32_t* value))             \
    X(bool, SteamAPI_ISteamUserStats_GetStatFloat, (void* self, const char* name, float* value))               \
    X(bool, SteamAPI_ISteamUserStats_SetStatInt32, (void* self, const char* name, int32_t value))              \
    X(bool, SteamAPI_ISteamUserStats_SetStatFloat, (void* self, const char* name, float value))                \
    X(bool, SteamAPI_ISteamUserStats_UpdateAvgRateStat, (void* self, const char* name, float count, double length)) \
    X(bool, SteamAPI_ISteamUserStats_ResetAllStats, (void* self, bool achievementsToo))                        \
    X(bool, SteamAPI_ISteamUserStats_StoreStats, (void* self))                                                 \
    X(SteamAPICall_t, SteamAPI_ISteamUserStats_FindLeaderboard, (void* self, const char* name))                \
    X(SteamAPICall_t, SteamAPI_ISteamUserStats_FindOrCreateLeaderboard,                                       \
      (void* self, const char* name, int32_t sort, int32_t display))                                          \
    X(const char*, SteamAPI_ISteamUserStats_GetLeaderboardName, (void* self, SteamLeaderboard_t board))        \
    X(SteamAPICall_t, SteamAPI_ISteamUserStats_UploadLeaderboardScore,                                        \
      (void* self, SteamLeaderboard_t board, int32_t method, int32_t score, const int32_t* details, int32_t count)) \
    X(SteamAPICall_t, SteamAPI_ISteamUserStats_DownloadLeaderboardEntries,                                    \
      (void* self, SteamLeaderboard_t board, int32_t kind, int32_t start, int32_t end))                       \
    X(bool, SteamAPI_ISteamUserStats_GetDownloadedLeaderboardEntry,                                           \
      (void* self, SteamLeaderboardEntries_t entries, int32_t index, LeaderboardEntry_t* entry, int32_t* details, \
       int32_t maxDetails))                                                                                   \
    X(bool, SteamAPI_ISteamRemoteStorage_FileWrite, (void* self, const char* name, const void* data, int32_t size)) \
    X(int32_t, SteamAPI_ISteamRemoteStorage_FileRead, (void* self, const char* name, void* data, int32_t size)) \
    X(bool, SteamAPI_ISteamRemoteStorage_FileForget, (void* self, const char* name))                           \
    X(bool, SteamAPI_ISteamRemoteStorage_FileDelete, (void* self, const char* name))                           \
    X(SteamAPICall_t, SteamAPI_ISteamRemoteStorage_FileShare, (void* self, const char* name))                  \
    X(bool, SteamAPI_ISteamRemoteStorage_SetSyncPlatforms, (void* self, const char* name, int32_t platforms))  \
    X(bool, SteamAPI_ISteamRemoteStorage_FileExists, (void* self, const char* name))                           \
    X(bool, SteamAPI_ISteamRemoteStorage_FilePersisted, (void* self, const char* name))                        \
    X(int32_t, SteamAPI_ISteamRemoteStorage_GetFileSize, (void* self, const char* name))                       \
    X(bool, SteamAPI_ISteamRemoteStorage_GetQuota, (void* self, uint64_t* total, uint64_t* available))         \
    X(bool, SteamAPI_ISteamRemoteStorage_IsCloudEnabledForAccount, (void* self))                               \
    X(bool, SteamAPI_ISteamRemoteStorage_IsCloudEnabledForApp, (void* self))                                   \
    X(SteamAPICall_t, SteamAPI_ISteamRemoteStorage_PublishWorkshopFile,                                       \
      (void* self, const char* file, const char* preview, uint32_t app, const char* title, const char* description, \
       int32_t visibility, const SteamParamStringArray_t* tags, int32_t fileType))                            \
    X(SteamAPICall_t, SteamAPI_ISteamRemoteStorage_UGCDownloadToLocation,                                     \
      (void* self, UGCHandle_t file, const char* location, uint32_t priority))                                \
    X(ScreenshotHandle, SteamAPI_ISteamScreenshots_AddScreenshotToLibrary,                                    \
      (void* self, const char* file, const char* thumbnail, int32_t width, int32_t height))                   \
    X(void, SteamAPI_ISteamScreenshots_HookScreenshots, (void* self, bool hook))                               \
    X(UGCQueryHandle_t, SteamAPI_ISteamUGC_CreateQueryUserUGCRequest,                                         \
      (void* self, uint32_t account, int32_t list, int32_t match, int32_t sort, uint32_t creator, uint32_t consumer, \
       uint32_t page))                                                                                        \
    X(UGCQueryHandle_t, SteamAPI_ISteamUGC_CreateQueryAllUGCRequest,                                          \
      (void* self, int32_t query, int32_t match, uint32_t creator, uint32_t consumer, uint32_t page))         \
    X(SteamAPICall_t, SteamAPI_ISteamUGC_SendQueryUGCRequest, (void* self, UGCQueryHandle_t query))            \
    X(bool, SteamAPI_ISteamUGC_GetQueryUGCResult,                                                             \
      (void* self, UGCQueryHandle_t query, uint32_t index, SteamUGCDetails_t* details))                       \
    X(bool, SteamAPI_ISteamUGC_ReleaseQueryUGCRequest, (void* self, UGCQueryHandle_t query))                   \
    X(bool, SteamAPI_ISteamUGC_AddRequiredTag, (void* self, UGCQueryHandle_t query, const char* tag))          \
    X(bool, SteamAPI_ISteamUGC_AddExcludedTag, (void* self, UGCQueryHandle_t query, const char* tag))          \
    X(bool, SteamAPI_ISteamUGC_SetReturnLongDescription, (void* self, UGCQueryHandle_t query, bool value))     \
    X(bool, SteamAPI_ISteamUGC_SetReturnTotalOnly, (void* self, UGCQueryHandle_t query, bool value))           \
    X(bool, SteamAPI_ISteamUGC_SetAllowCachedResponse, (void* self, UGCQueryHandle_t query, uint32_t maxAge))  \
    X(bool, SteamAPI_ISteamUGC_SetCloudFileNameFilter, (void* self, UGCQueryHandle_t query, const char* name)) \
    X(bool, SteamAPI_ISteamUGC_SetMatchAnyTag, (void* self, UGCQueryHandle_t query, bool value))               \
    X(bool, SteamAPI_ISteamUGC_SetSearchText, (void* self, UGCQueryHandle_t query, const char* text))          \
    X(bool, SteamAPI_ISteamUGC_SetRankedByTrendDays, (void* self, UGCQueryHandle_t query, uint32_t days))      \
    X(SteamAPICall_t, SteamAPI_ISteamUGC_RequestUGCDetails, (void* self, PublishedFileId_t item, uint32_t maxAge)) \
    X(SteamAPICall_t, SteamAPI_ISteamUGC_CreateItem, (void* self, uint32_t app, int32_t fileType))             \
    X(UGCUpdateHandle_t, SteamAPI_ISteamUGC_StartItemUpdate, (void* self, uint32_t app, PublishedFileId_t item)) \
    X(bool, SteamAPI_ISteamUGC_SetItemTitle, (void* self, UGCUpdateHandle_t update, const char* text))         \
    X(bool, SteamAPI_ISteamUGC_SetItemDescription, (void* self, UGCUpdateHandle_t update, const char* text))   \
    X(bool, SteamAPI_ISteamUGC_SetItemVisibility, (void* self, UGCUpdateHandle_t update, int32_t visibility))  \
    X(bool, SteamAPI_ISteamUGC_SetItemTags, (void* self, UGCUpdateHandle_t update, const SteamParamStringArray_t* tags)) \
    X(bool, SteamAPI_ISteamUGC_SetItemContent, (void* self, UGCUpdateHandle_t update, const char* folder))     \
    X(bool, SteamAPI_ISteamUGC_SetItemPreview, (void* self, UGCUpdateHandle_t update, const char* file))       \
    X(SteamAPICall_t, SteamAPI_ISteamUGC_SubmitItemUpdate, (void* self, UGCUpdateHandle_t update, const char* note)) \
    X(int32_t, SteamAPI_ISteamUGC_GetItemUpdateProgress,                                                      \
      (void* self, UGCUpdateHandle_t update, uint64_t* processed, uint64_t* total))                           \
    X(SteamAPICall_t, SteamAPI_ISteamUGC_SubscribeItem, (void* self, PublishedFileId_t item))                  \
    X(SteamAPICall_t, SteamAPI_ISteamUGC_UnsubscribeItem, (void* self, PublishedFileId_t item))                \
    X(uint32_t, SteamAPI_ISteamUGC_GetNumSubscribedItems, (void* self))                                        \
    X(uint32_t, SteamAPI_ISteamUGC_GetSubscribedItems, (void* self, PublishedFileId_t* items, uint32_t max))   \
    X(uint32_t, SteamAPI_ISteamUGC_GetItemState, (void* self, PublishedFileId_t item))                         \
    X(bool, SteamAPI_ISteamUGC_GetItemInstallInfo,                                                            \
      (void* self, PublishedFileId_t item, uint64_t* size, char* folder, uint32_t capacity, uint32_t* stamp))  \
    X(bool, SteamAPI_ISteamUGC_GetItemDownloadInfo,                                                           \
      (void* self, PublishedFileId_t item, uint64_t* downloaded, uint64_t* total))

// The number of plain library functions at the head of the list.
constexpr int32_t STEAM_LIBRARY_FUNCTION_COUNT = 16;
