// Cloud files and the workshop publishing through them, screenshots handed
// to the client, the overlay and its dialogs, user names, and the plain
// queries about the logged-on user and the running application.
#include "net/Steam_Internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/Console.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"

namespace {

// Every platform bit.
constexpr int32_t kAllPlatforms = -1;
// Cloud files larger than this are not read into a text.
constexpr int32_t kMaxCloudFileBytes = 100 * 1024 * 1024;

// The workshop publish in progress.
struct SPublish {
    // Set when a publish starts; cleared when the publish result arrives or when the last share
    // answers with any share failed. While it is set, Steam_PublishWorkshopFile refuses to start
    // another publish.
    bool inProgress = false;
    // Shares of the current publish that have not answered yet; the answer that brings it to zero
    // decides whether the publish call is made.
    int32_t pendingShares = 0;
    // Set by any failed share of the current publish; if it is still set when the last share
    // answers, the publish call is skipped.
    bool shareFailed = false;
    // Copies of the caller's texts, kept because the publish call is made later, from the last
    // share's answer, after the caller's pointers may be gone.
    std::string file, preview, title, description;
};
// One shared record, so only one publish can run at a time; Steam_InitRemoteStorage and
// Steam_ShutdownRemoteStorage reset it.
SPublish s_Publish;

// Receives the answer to the publish call bound in OnCountedShare; the single instance lives in
// s_PublishOwner.
class RemoteStorageCallbacks final : public CSteamCallResult {
public:
    // Registers for the publish-file result with the size of its struct, so OnResult is handed a
    // buffer with that layout.
    RemoteStorageCallbacks() : CSteamCallResult(STEAM_CB_PUBLISH_FILE, (int32_t)sizeof(RemoteStoragePublishFileResult_t)) {}
    // Either way the publish ends here: the outcome is only logged, and no event reaches the
    // runner.
    void OnResult(void* param, bool ioFailure) override
    {
        const auto& r = *static_cast<const RemoteStoragePublishFileResult_t*>(param);
        if (ioFailure || r.result != STEAM_RESULT_OK)
            g_DebugConsole->Output("Error publishing to workshop - error code %d\n", r.result);
        else
            g_DebugConsole->Output("workshop publish success\n");
        // Clearing the flag lets the next Steam_PublishWorkshopFile call start.
        s_Publish.inProgress = false;
    }
};
// Created at init and deleted at shutdown; OnCountedShare checks it for null, so a share that
// answers after shutdown does not publish.
RemoteStorageCallbacks* s_PublishOwner = nullptr;

// Set by the screenshot-requested callback and cleared when Steam_IsScreenshotRequested reads it,
// so several requests between two reads count as one.
bool s_ScreenshotRequested = false;
CSteamCallback* s_ScreenshotListener = nullptr;
// Follows the overlay-activated callback; Steam_IsOverlayActivated reports it only while its
// listener exists.
bool s_OverlayActive = false;
CSteamCallback* s_OverlayListener = nullptr;

// The remote-storage interface handle that every cloud call in this file passes first.
void* Storage() { return g_SteamIfaces.remoteStorage; }
// Turns a library bool into the 1 or 0 the runner receives as a real.
double Flag(bool ok) { return ok ? 1 : 0; }

// Handles the answer to each share started by ShareCounted; the answer that ends the count makes
// the publish call.
void OnCountedShare(const RemoteStorageFileShareResult_t& r, bool ioFailure)
{
    // A failure marks the whole publish as failed but the count still goes down, so the last
    // answer is still reached.
    if (ioFailure) {
        g_DebugConsole->Output("File share failed: IO Failure\n");
        s_Publish.shareFailed = true;
    } else if (r.result != STEAM_RESULT_OK) {
        g_DebugConsole->Output("File share failed with error: %d\n", r.result);
        s_Publish.shareFailed = true;
    } else {
        g_DebugConsole->Output("File share success\n");
    }
    // With a preview there are two shares: the first answer drops the count from 2 to 1 and
    // returns; the second drops it to 0 and goes on.
    if (--s_Publish.pendingShares > 0) return;
    // With no owner the publish result has nowhere to be bound, so the publish ends without being
    // sent.
    if (s_Publish.shareFailed || !s_PublishOwner) {
        s_Publish.inProgress = false;
        return;
    }
    // The publish uses the texts stored when it began and the running app id.
    SteamAPICall_t call = g_SteamApi.SteamAPI_ISteamRemoteStorage_PublishWorkshopFile(
        Storage(), s_Publish.file.c_str(), s_Publish.preview.c_str(), Steam_RunningAppId(), s_Publish.title.c_str(),
        s_Publish.description.c_str(), 0, nullptr, 0);
    // The answer goes to RemoteStorageCallbacks::OnResult, which clears inProgress.
    s_PublishOwner->Bind(call);
}

// Starts one counted share of a publish; its answer is counted down in OnCountedShare.
void ShareCounted(const std::string& name)
{
    SteamAPICall_t call = g_SteamApi.SteamAPI_ISteamRemoteStorage_FileShare(Storage(), name.c_str());
    Steam_BindResult<RemoteStorageFileShareResult_t>(STEAM_CB_FILE_SHARE, call, OnCountedShare);
}

// The user's name as the friends interface reports it, or an empty text when that interface is
// missing.
const char* FriendName(uint64_t user)
{
    return g_SteamIfaces.friends
               ? Steam_Str(g_SteamApi.SteamAPI_ISteamFriends_GetFriendPersonaName(g_SteamIfaces.friends, user))
               : "";
}

// Posts a user_persona_name event under the request id, carrying the name and the 64-bit user id.
void PostPersonaName(int32_t id, uint64_t user, const char* name)
{
    int32_t map = Steam_EventMap("user_persona_name", true, id);
    g_SteamHost.mapAddString(map, "persona_name", name);
    g_SteamHost.mapAddInt64(map, "steamid", (int64_t)user);
    Steam_PostEvent(map);
}

// Waits for the name of one user, then posts it and deletes itself.
class CPersonaStateChangeListener final : public CSteamListener {
public:
    // Registers itself as it is built, so it must live on the heap: Run deletes it.
    CPersonaStateChangeListener(int32_t id, uint64_t user) : m_Id(id), m_User(user)
    {
        m_CallbackId = STEAM_CB_PERSONA_STATE_CHANGE;
        m_Size = sizeof(PersonaStateChange_t);
        g_SteamApi.SteamAPI_RegisterCallback(this, m_CallbackId);
    }
    // Unregistering here keeps the library from calling a listener that has been freed.
    ~CPersonaStateChangeListener() override { g_SteamApi.SteamAPI_UnregisterCallback(this); }
    // Called for every persona-state change; only the change for m_User answers the request.
    void Run(void* param) override
    {
        // Changes for other users are ignored and the listener stays registered.
        if (static_cast<const PersonaStateChange_t*>(param)->steamId != m_User) return;
        std::string name = FriendName(m_User);
        PostPersonaName(m_Id, m_User, name.c_str());
        // No member may be touched after this line; the destructor has already unregistered the
        // callback.
        delete this;
    }

private:
    // The request id that Steam_GetUserPersonaName returned to the caller, carried in the posted
    // event.
    int32_t m_Id;
    uint64_t m_User;
};

} // namespace

// Looks for the name among save files first, then among game files, and writes the mapped path
// into path; returns false with path empty when neither has it.
bool Steam_FindLocalFile(const char* name, char* path, int capacity)
{
    // Emptied first, so a name found in neither place leaves the empty text that the return tests.
    path[0] = 0;
    if (LoadSave_SaveFileExists(name)) LoadSave_MapSavePath(path, capacity, name);
    else if (LoadSave_GameFileExists(name)) LoadSave_MapLoadPath(path, capacity, name);
    return path[0] != 0;
}

// ---- start and stop ------------------------------------------------------------------

void Steam_InitRemoteStorage()
{
    s_Publish = SPublish{};
    // The owner must exist before a publish: without it, the last share answer ends the publish
    // unsent.
    s_PublishOwner = new RemoteStorageCallbacks();
}

void Steam_ShutdownRemoteStorage()
{
    // With the owner deleted and nulled, a share answer arriving later ends the publish instead of
    // binding to a freed object.
    delete s_PublishOwner;
    s_PublishOwner = nullptr;
    s_Publish = SPublish{};
}

void Steam_InitScreenshots()
{
    s_ScreenshotRequested = false;
    // The callback only sets the flag; the runner polls it through Steam_IsScreenshotRequested.
    s_ScreenshotListener = new CSteamCallback(STEAM_CB_SCREENSHOT_REQUESTED, sizeof(ScreenshotRequested_t),
                                              [](void*) { s_ScreenshotRequested = true; });
    // Hooking makes the library hand screenshot requests to the game; without a screenshots
    // interface the listener is still made but nothing is hooked.
    if (g_SteamIfaces.screenshots) g_SteamApi.SteamAPI_ISteamScreenshots_HookScreenshots(g_SteamIfaces.screenshots, true);
}

void Steam_ShutdownScreenshots()
{
    delete s_ScreenshotListener;
    s_ScreenshotListener = nullptr;
}

void Steam_InitFriends()
{
    s_OverlayActive = false;
    // Any nonzero active field counts as active.
    s_OverlayListener = new CSteamCallback(STEAM_CB_OVERLAY_ACTIVATED, sizeof(GameOverlayActivated_t), [](void* p) {
        s_OverlayActive = static_cast<const GameOverlayActivated_t*>(p)->active != 0;
        g_DebugConsole->Output(s_OverlayActive ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
    });
}

void Steam_ShutdownFriends()
{
    delete s_OverlayListener;
    s_OverlayListener = nullptr;
    // Cleared so that Steam_IsOverlayActivated reads 0 after shutdown.
    s_OverlayActive = false;
}

// ---- cloud files ---------------------------------------------------------------------

double Steam_IsCloudEnabledForApp() { return Flag(g_SteamApi.SteamAPI_ISteamRemoteStorage_IsCloudEnabledForApp(Storage())); }
double Steam_IsCloudEnabledForAccount()
{
    return Flag(g_SteamApi.SteamAPI_ISteamRemoteStorage_IsCloudEnabledForAccount(Storage()));
}
double Steam_FilePersisted(const char* name)
{
    return Flag(g_SteamApi.SteamAPI_ISteamRemoteStorage_FilePersisted(Storage(), name));
}
double Steam_FileDelete(const char* name) { return Flag(g_SteamApi.SteamAPI_ISteamRemoteStorage_FileDelete(Storage(), name)); }
double Steam_FileExists(const char* name) { return Flag(g_SteamApi.SteamAPI_ISteamRemoteStorage_FileExists(Storage(), name)); }
// The byte count goes back as is, not through Flag.
double Steam_FileSize(const char* name) { return g_SteamApi.SteamAPI_ISteamRemoteStorage_GetFileSize(Storage(), name); }

double Steam_GetQuotaTotal()
{
    // Both outputs start at 0, so a failed quota call reports 0.
    uint64_t total = 0, available = 0;
    g_SteamApi.SteamAPI_ISteamRemoteStorage_GetQuota(Storage(), &total, &available);
    return (double)total;
}

double Steam_GetQuotaFree()
{
    uint64_t total = 0, available = 0;
    g_SteamApi.SteamAPI_ISteamRemoteStorage_GetQuota(Storage(), &total, &available);
    return (double)available;
}

// Writes a text to the cloud under name and marks it for every platform; returns 1 on success, 0
// when the write fails.
double Steam_FileWrite(const char* name, const char* data, int32_t size)
{
    // Only the bytes of the text are sent: a size beyond its end is cut to it.
    size = std::clamp(size, 0, (int32_t)std::min<size_t>(std::strlen(data), INT32_MAX));
    // The name is forgotten before the write; only the write's result decides the return.
    g_SteamApi.SteamAPI_ISteamRemoteStorage_FileForget(Storage(), name);
    if (!g_SteamApi.SteamAPI_ISteamRemoteStorage_FileWrite(Storage(), name, data, size)) return 0;
    // Sync platforms are set only after a successful write; kAllPlatforms has every bit set.
    g_SteamApi.SteamAPI_ISteamRemoteStorage_SetSyncPlatforms(Storage(), name, kAllPlatforms);
    return 1;
}

// Like Steam_FileWrite, but the bytes come from a local file found by Steam_FindLocalFile.
double Steam_FileWriteFile(const char* cloudName, const char* localName)
{
    char path[1024];
    if (!Steam_FindLocalFile(localName, path, sizeof path)) {
        g_DebugConsole->Output("Failed to find local file %s\n", localName);
        return 0;
    }
    int size = 0;
    // This function owns bytes from here and frees them with MemoryManager_Free.
    uint8_t* bytes = LoadSave_ReadWholeFile(path, &size);
    if (!bytes) {
        g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
        return 0;
    }
    g_SteamApi.SteamAPI_ISteamRemoteStorage_FileForget(Storage(), cloudName);
    bool ok = g_SteamApi.SteamAPI_ISteamRemoteStorage_FileWrite(Storage(), cloudName, bytes, size);
    // Freed before the result is tested, so the failure return does not keep the buffer.
    MemoryManager_Free(bytes);
    if (!ok) return 0;
    g_SteamApi.SteamAPI_ISteamRemoteStorage_SetSyncPlatforms(Storage(), cloudName, kAllPlatforms);
    return 1;
}

// Returns a copy from MemStrDup for the caller to own, or null when the file is missing, empty,
// larger than kMaxCloudFileBytes, or read short.
char* Steam_FileRead(const char* name)
{
    if (!g_SteamApi.SteamAPI_ISteamRemoteStorage_FileExists(Storage(), name)) {
        g_DebugConsole->Output("File read failed: file does not exist\n");
        return nullptr;
    }
    int32_t size = g_SteamApi.SteamAPI_ISteamRemoteStorage_GetFileSize(Storage(), name);
    // An empty file gives null, not an empty text.
    if (size <= 0 || size > kMaxCloudFileBytes) return nullptr;
    // The extra zero byte ends the text; content with a zero byte inside is cut there by
    // MemStrDup.
    std::vector<char> bytes((size_t)size + 1, 0);
    // A short read gives null rather than part of the file.
    if (g_SteamApi.SteamAPI_ISteamRemoteStorage_FileRead(Storage(), name, bytes.data(), size) != size) return nullptr;
    return MemStrDup(bytes.data());
}

// Returns 1 once the share is sent; its outcome is only logged.
double Steam_FileShare(const char* name)
{
    if (!Steam_LoggedOn()) {
        g_DebugConsole->Output("File share failed: must be logged on\n");
        return 0;
    }
    if (!g_SteamApi.SteamAPI_ISteamRemoteStorage_FileExists(Storage(), name)) {
        g_DebugConsole->Output("File share failed: \"%s\" does not exist, must write first\n", name);
        return 0;
    }
    g_DebugConsole->Output("Uploading %s to cloud...\n", name);
    SteamAPICall_t call = g_SteamApi.SteamAPI_ISteamRemoteStorage_FileShare(Storage(), name);
    Steam_BindResult<RemoteStorageFileShareResult_t>(STEAM_CB_FILE_SHARE, call,
                                                     [](const RemoteStorageFileShareResult_t& r, bool io) {
        if (io) g_DebugConsole->Output("File share failed : IO Failure\n");
        else if (r.result != STEAM_RESULT_OK) g_DebugConsole->Output("File share failed with error: %d\n", r.result);
        else g_DebugConsole->Output("File share success\n");
    });
    return 1;
}

// Returns 1 once the shares are started; the publish itself is made later in OnCountedShare, and
// its outcome is only logged.
double Steam_PublishWorkshopFile(const char* file, const char* preview, const char* title, const char* description)
{
    if (s_Publish.inProgress) {
        g_DebugConsole->Output("Workshop publish already in progress...\n");
        return 0;
    }
    // Checks the file, then the preview; an empty preview is skipped instead of being required to
    // exist.
    for (const char* name : {file, preview}) {
        if (name == preview && !*preview) continue;
        if (!g_SteamApi.SteamAPI_ISteamRemoteStorage_FileExists(Storage(), name)) {
            g_DebugConsole->Output("Write file \"%s\" to remote storage first\n", name);
            return 0;
        }
    }
    // Tested after the files, so a missing file is reported even when the user is logged off.
    if (!Steam_LoggedOn()) {
        g_DebugConsole->Output("Workshop publish error - user must be logged on\n");
        return 0;
    }
    g_DebugConsole->Output("workshop publish - uploading to cloud...\n");
    // Set before any share starts, so a call made while shares run is refused.
    s_Publish.inProgress = true;
    s_Publish.shareFailed = false;
    s_Publish.file = file;
    s_Publish.preview = preview;
    s_Publish.title = title;
    s_Publish.description = description;
    // Both shares are counted before either is sent, so that a share the
    // library answers at once does not publish before the second starts.
    s_Publish.pendingShares = *preview ? 2 : 1;
    // Shares the stored copies, which stay valid until the answers arrive.
    ShareCounted(s_Publish.file);
    if (*preview) ShareCounted(s_Publish.preview);
    return 1;
}

// ---- screenshots ---------------------------------------------------------------------

double Steam_IsScreenshotRequested()
{
    // Reading clears the flag, so one request gives a single 1.
    if (!s_ScreenshotRequested) return 0;
    s_ScreenshotRequested = false;
    return 1;
}

// Returns -1 when the file is not found locally, otherwise what the library returns for the added
// screenshot, as a real.
double Steam_SendScreenshot(const char* file, int32_t width, int32_t height)
{
    char path[1024];
    if (!Steam_FindLocalFile(file, path, sizeof path)) {
        g_DebugConsole->Output("steam_send_screenshot: failed to find file %s\n", file);
        return -1;
    }
    // Gets the mapped local path and no thumbnail file.
    return g_SteamApi.SteamAPI_ISteamScreenshots_AddScreenshotToLibrary(g_SteamIfaces.screenshots, path, nullptr, width,
                                                                        height);
}

// ---- overlay -------------------------------------------------------------------------

double Steam_IsOverlayEnabled()
{
    // 0 when the utils interface is missing, without calling the library.
    return Flag(g_SteamIfaces.utils && g_SteamApi.SteamAPI_ISteamUtils_IsOverlayEnabled(g_SteamIfaces.utils));
}

// 0 before init and after shutdown, since the listener is tested as well as the flag.
double Steam_IsOverlayActivated() { return Flag(s_OverlayListener && s_OverlayActive); }

double Steam_ActivateOverlay(int32_t index)
{
    // Index 0 to 5 picks one of these names; e.g. 1 opens "Community".
    static const char* const kDialogs[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup",
                                           "Achievements"};
    // Any index outside 0 to 5, or a missing friends interface, returns 0 and opens nothing.
    if (!g_SteamIfaces.friends || index < 0 || index > 5) return 0;
    g_SteamApi.SteamAPI_ISteamFriends_ActivateGameOverlay(g_SteamIfaces.friends, kDialogs[index]);
    return 1;
}

double Steam_ActivateOverlayBrowser(const char* url)
{
    // Returns 1 whatever the library does with the call.
    g_SteamApi.SteamAPI_ISteamFriends_ActivateGameOverlayToWebPage(g_SteamIfaces.friends, url);
    return 1;
}

double Steam_ActivateOverlayUser(const char* dialog, uint64_t user)
{
    g_SteamApi.SteamAPI_ISteamFriends_ActivateGameOverlayToUser(g_SteamIfaces.friends, dialog, user);
    return 1;
}

double Steam_ActivateOverlayStore(uint32_t app)
{
    g_SteamApi.SteamAPI_ISteamFriends_ActivateGameOverlayToStore(g_SteamIfaces.friends, app, 0);
    return 1;
}

// ---- names ---------------------------------------------------------------------------

const char* Steam_GetPersonaName()
{
    // "Unknown" when the friends interface is missing.
    if (!g_SteamIfaces.friends) return "Unknown";
    return Steam_Str(g_SteamApi.SteamAPI_ISteamFriends_GetPersonaName(g_SteamIfaces.friends));
}

// Always returns a request id at once; the name arrives in a user_persona_name event, posted
// either now or later by a listener.
int32_t Steam_GetUserPersonaName(uint64_t user)
{
    // A true answer means the name is being fetched and a persona-state change will follow, so a
    // listener waits for it.
    if (g_SteamApi.SteamAPI_ISteamFriends_RequestUserInformation(g_SteamIfaces.friends, user, true)) {
        int32_t id = g_SteamHost.takeRequestId();
        // The listener owns itself and deletes itself after posting; no pointer to it is kept.
        new CPersonaStateChangeListener(id, user);
        return id;
    }
    // The name is already known, so the event is posted before the id is returned.
    std::string name = FriendName(user);
    int32_t id = g_SteamHost.takeRequestId();
    PostPersonaName(id, user, name.c_str());
    return id;
}

// ---- user and application ------------------------------------------------------------

double Steam_IsUserLoggedOn() { return Flag(Steam_LoggedOn()); }

uint64_t Steam_GetUserSteamId() { return g_SteamApi.SteamAPI_ISteamUser_GetSteamID(g_SteamIfaces.user); }

// The low 32 bits of the 64-bit user id.
double Steam_GetUserAccountId() { return (uint32_t)Steam_GetUserSteamId(); }

double Steam_GetAppId() { return Steam_RunningAppId(); }

const char* Steam_CurrentGameLanguage()
{
    return Steam_Str(g_SteamApi.SteamAPI_ISteamApps_GetCurrentGameLanguage(g_SteamIfaces.apps));
}

const char* Steam_AvailableGameLanguages()
{
    return Steam_Str(g_SteamApi.SteamAPI_ISteamApps_GetAvailableGameLanguages(g_SteamIfaces.apps));
}
