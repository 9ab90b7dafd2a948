// Start-up of the Steam client library, the once-a-frame poll, shutdown, and
// the listener and event helpers the sub-layers share.
#include "net/Steam_Internal.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/Console.h"
#include "base/DS_Map.h"
#include "script/Event_Types.h"

// Zero-initialised, so any host function not supplied stays null. ExeFolder and Steam_Init test
// exePath and appId before calling them.
SSteamHost g_SteamHost = {};
// Every entry point is null until Steam_LoadEntryPoints fills the table, and null again after
// Steam_FreeLibrary resets it.
SSteamEntryPoints g_SteamApi = {};
SSteamInterfaces g_SteamIfaces = {};

namespace {

bool s_Initialised = false;
// Once set, Steam_Init makes no further attempt. Only Steam_Shutdown clears it.
bool s_StartFailed = false;
const char* s_FailureReason = nullptr;
void* s_Library = nullptr;
// Set by the lookup lambda when any name is missing. Only Steam_Shutdown clears it.
bool s_MissingEntry = false;
// Whether the sub-layers (their listeners and tables) are up: from start-up,
// or the start of each later game of the process, to the end of the game.
bool s_SubLayersUp = false;
// Created on the first listener's construction and deleted by Steam_DeleteAllListeners. A listener
// made afterwards creates a fresh set.
std::unordered_set<CSteamListener*>* s_Listeners = nullptr;

} // namespace

// ---- listeners -----------------------------------------------------------------------

CSteamListener::CSteamListener()
{
    if (!s_Listeners) s_Listeners = new std::unordered_set<CSteamListener*>();
    s_Listeners->insert(this);
}

CSteamListener::~CSteamListener()
{
    // Erasing here is what ends the loop in Steam_DeleteAllListeners, because each delete removes
    // the element that begin() returned.
    if (s_Listeners) s_Listeners->erase(this);
}

CSteamCallback::CSteamCallback(int32_t id, int32_t size, std::function<void(void*)> handler)
    : m_Handler(std::move(handler))
{
    m_CallbackId = id;
    m_Size = size;
    // Registered from construction to destruction, so the handler can run on any
    // SteamAPI_RunCallbacks in between.
    g_SteamApi.SteamAPI_RegisterCallback(this, id);
}

CSteamCallback::~CSteamCallback() { g_SteamApi.SteamAPI_UnregisterCallback(this); }

CSteamCallResult::CSteamCallResult(int32_t id, int32_t size)
{
    m_CallbackId = id;
    m_Size = size;
}

CSteamCallResult::~CSteamCallResult()
{
    // Unregisters only while bound. Run clears m_Call on delivery, so a delivered owner is not
    // unregistered twice.
    if (m_Call) g_SteamApi.SteamAPI_UnregisterCallResult(this, m_Call);
}

void CSteamCallResult::Bind(SteamAPICall_t call)
{
    // A listener is registered for at most one call at a time.
    if (m_Call) g_SteamApi.SteamAPI_UnregisterCallResult(this, m_Call);
    m_Call = call;
    if (call) {
        g_SteamApi.SteamAPI_RegisterCallResult(this, call);
        return;
    }
    // With no call, OnResult runs before Bind returns. For CSteamCallResultFn that deletes the
    // object, so Bind must be the last use of the pointer, as it is in Steam_BindResult.
    std::vector<uint8_t> zeroed((size_t)m_Size, 0);
    OnResult(zeroed.data(), true);
}

void CSteamCallResult::Run(void* param, bool ioFailure, SteamAPICall_t call)
{
    // A result for another handle, or one arriving after the binding was cleared, is dropped.
    if (call != m_Call || !m_Call) return;
    // The library dropped the registration when it delivered the result.
    m_Call = 0;
    // A null record becomes m_Size zero bytes flagged as an IO failure, so handlers never read
    // through a null pointer.
    if (!param) {
        std::vector<uint8_t> zeroed((size_t)m_Size, 0);
        OnResult(zeroed.data(), true);
        return;
    }
    OnResult(param, ioFailure);
}

void Steam_DeleteAllListeners()
{
    if (!s_Listeners) return;
    while (!s_Listeners->empty()) delete *s_Listeners->begin();
    delete s_Listeners;
    s_Listeners = nullptr;
}

// ---- events --------------------------------------------------------------------------

int32_t Steam_EventMap(const char* type, bool hasId, int32_t id)
{
    // Steam_EventMap("x", true, 5) gives two pairs: "id" as the number 5.0 and "event_type" as the
    // text "x". With hasId false it gives only the "event_type" pair.
    SMapPair pairs[2];
    int32_t count = 0;
    if (hasId) pairs[count++] = SMapPair{"id", (double)id, nullptr};
    pairs[count++] = SMapPair{"event_type", 0.0, type};
    return DS_MapCreateFromPairs(count, pairs);
}

// The map is posted as an ev_steam event through the host.
void Steam_PostEvent(int32_t map) { g_SteamHost.postMapEvent(map, ev_steam); }

uint32_t Steam_RunningAppId()
{
    // Returns 0 when the utils interface is absent, which is also the case after
    // Steam_FreeLibrary.
    return g_SteamIfaces.utils ? g_SteamApi.SteamAPI_ISteamUtils_GetAppID(g_SteamIfaces.utils) : 0;
}

bool Steam_LoggedOn() { return g_SteamIfaces.user && g_SteamApi.SteamAPI_ISteamUser_BLoggedOn(g_SteamIfaces.user); }

// ---- start-up ------------------------------------------------------------------------

bool Steam_IsInitialised() { return s_Initialised; }

// severity is not used. The text goes through "%s", so percent signs in it are printed as they
// are.
void Steam_WarningHook(int severity, const char* text) { g_DebugConsole->Output("%s", Steam_Str(text)); }

static std::string ExeFolder()
{
    // "/a/b/runner" gives "/a/b". A path with no slash, or no exePath, gives an empty folder.
    std::string exe = g_SteamHost.exePath ? Steam_Str(g_SteamHost.exePath()) : "";
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// The sub-layers, in their order of start and of shutdown.
static void StartSubLayers()
{
    // Started in this order, and StopSubLayers shuts them down in the same order.
    Steam_InitUserStats();
    Steam_InitRemoteStorage();
    Steam_InitScreenshots();
    Steam_InitFriends();
    Steam_InitUGC();
    s_SubLayersUp = true;
}

static void StopSubLayers()
{
    // The guard lets Steam_EndGame and a later Steam_Shutdown both call this without shutting the
    // sub-layers down twice.
    if (!s_SubLayersUp) return;
    Steam_ShutdownUserStats();
    Steam_ShutdownRemoteStorage();
    Steam_ShutdownScreenshots();
    Steam_ShutdownFriends();
    Steam_ShutdownUGC();
    // Owners still waiting for an answer are not waited for.
    Steam_DeleteAllListeners();
    s_SubLayersUp = false;
}

void Steam_Init()
{
    // The client library is started once per process. A game started after
    // another one in the same process finds it running, or failed, as the
    // first game left it; a running client gets this game's listeners.
    if (s_Initialised || s_StartFailed) {
        g_DebugConsole->Output("Steam already initialised\n");
        // Restarts the sub-layers that Steam_EndGame stopped, without starting the library again.
        if (s_Initialised && !s_SubLayersUp) StartSubLayers();
        return;
    }
    int32_t appId = g_SteamHost.appId ? g_SteamHost.appId() : 0;
    // An id of 0 returns without setting s_StartFailed, so a later Steam_Init tries again. A
    // negative id skips the steam_appid.txt step but still loads the library.
    if (appId == 0) return;
    if (appId > 0) {
        char path[1024];
        std::snprintf(path, sizeof path, "%s/steam_appid.txt", ExeFolder().c_str());
        g_DebugConsole->Output("steamfile:%s\n", path);
        // "wb" replaces any existing file. An id of 7 writes the text "7" with no newline.
        if (FILE* f = std::fopen(path, "wb")) {
            std::fprintf(f, "%d", appId);
            std::fclose(f);
        } else {
            g_DebugConsole->Output("Failed to open %s\n", path);
        }
    }
    g_DebugConsole->Output("Steam_Init\n");
    // Steam_Start runs only if the library loaded and every entry point was found.
    if (Steam_LoadLibrary() && Steam_Start()) return;
    s_StartFailed = true;
    if (s_FailureReason) g_DebugConsole->Output("SteamInit failed: %s\n", s_FailureReason);
    // Closes the library and nulls the entry-point and interface tables, so no stale pointer is
    // called afterwards.
    Steam_FreeLibrary();
}

bool Steam_LoadLibrary()
{
    // By absolute path from the executable's folder, never through the
    // loader's search path.
    std::string path = ExeFolder() + "/" + STEAM_LIBRARY_FILE;
    errno = 0;
    // RTLD_NOW resolves the library's symbols at load time. RTLD_LOCAL keeps them out of the
    // global symbol scope, so the only way in is through dlsym.
    s_Library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!s_Library) {
        g_DebugConsole->Output("ERROR: Failed to load steam_api.dll error %d\n", errno);
        s_FailureReason = "Error loading steam_api.dll";
        return false;
    }
    if (!Steam_LoadEntryPoints()) {
        s_FailureReason = "Failed to find steam api functions";
        return false;
    }
    return true;
}

bool Steam_LoadEntryPoints()
{
    // A missing name is logged and flagged, but the lookups go on, so every missing entry point
    // gets its own line in the log.
    auto find = [](const char* name) -> void* {
        errno = 0;
        void* entry = dlsym(s_Library, name);
        if (!entry) {
            g_DebugConsole->Output("ERROR: Failed to find function %s error %d\n", name, errno);
            s_MissingEntry = true;
        }
        return entry;
    };
// #name gives the exact exported name to look up, and the cast gives each pointer the signature
// declared for it in FW_STEAM_ENTRY_POINTS.
#define FW_STEAM_FIND(ret, name, params) g_SteamApi.name = reinterpret_cast<ret(*) params>(find(#name));
    FW_STEAM_ENTRY_POINTS(FW_STEAM_FIND)
#undef FW_STEAM_FIND
    return !s_MissingEntry;
}

bool Steam_Start()
{
    if (!g_SteamApi.SteamAPI_Init()) {
        g_DebugConsole->Output("SteamAPI_Init() failed\n");
        return false;
    }
    g_SteamIfaces.apps = g_SteamApi.SteamApps();
    g_SteamIfaces.client = g_SteamApi.SteamClient();
    g_SteamIfaces.friends = g_SteamApi.SteamFriends();
    g_SteamIfaces.remoteStorage = g_SteamApi.SteamRemoteStorage();
    g_SteamIfaces.screenshots = g_SteamApi.SteamScreenshots();
    g_SteamIfaces.user = g_SteamApi.SteamUser();
    g_SteamIfaces.userStats = g_SteamApi.SteamUserStats();
    g_SteamIfaces.utils = g_SteamApi.SteamUtils();
    g_SteamIfaces.ugc = g_SteamApi.SteamUGC();
    // Every operation calls through these objects: a client that does not
    // give them all is not used.
    const void* const all[] = {g_SteamIfaces.apps,          g_SteamIfaces.client, g_SteamIfaces.friends,
                               g_SteamIfaces.remoteStorage, g_SteamIfaces.screenshots, g_SteamIfaces.user,
                               g_SteamIfaces.userStats,     g_SteamIfaces.utils,  g_SteamIfaces.ugc};
    for (const void* iface : all)
        if (!iface) {
            g_DebugConsole->Output("SteamAPI_Init() failed: an interface is not available\n");
            // Shuts down the started library. Steam_Init then frees it and marks the start as
            // failed.
            g_SteamApi.SteamAPI_Shutdown();
            return false;
        }
    g_SteamApi.SteamAPI_ISteamClient_SetWarningMessageHook(g_SteamIfaces.client, Steam_WarningHook);
    StartSubLayers();
    // Set only after the sub-layers started, so Steam_IsInitialised is still false while their
    // Init functions run.
    s_Initialised = true;
    return true;
}

void Steam_FreeLibrary()
{
    if (s_Library) dlclose(s_Library);
    s_Library = nullptr;
    g_SteamApi = SSteamEntryPoints{};
    g_SteamIfaces = SSteamInterfaces{};
}

// ---- poll and shutdown ---------------------------------------------------------------

void Steam_Update()
{
    if (!s_Initialised) return;
    // Each listener's Run is dispatched from inside this call, then Steam_StoreStatsIfChanged
    // follows.
    g_SteamApi.SteamAPI_RunCallbacks();
    Steam_StoreStatsIfChanged();
}

void Steam_EndGame()
{
    if (!s_Initialised) return;
    // Stops only the sub-layers. The library stays loaded and running for the next game's
    // Steam_Init.
    StopSubLayers();
}

void Steam_Shutdown()
{
    if (s_Initialised) {
        g_DebugConsole->Output("Steam_Shutdown\n");
        // Listeners are deleted before SteamAPI_Shutdown while their unregister calls can still
        // reach the library, and the library is freed last.
        StopSubLayers();
        g_SteamApi.SteamAPI_Shutdown();
        s_Initialised = false;
        Steam_FreeLibrary();
    }
    // The process's start-up is over: nothing of it is left.
    s_StartFailed = false;
    s_FailureReason = nullptr;
    s_MissingEntry = false;
}
