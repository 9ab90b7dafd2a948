// What the Steam sub-layers share: the table of the library's entry points,
// the interface objects of the running client, the listener classes and the
// helpers that build and post the Steam asynchronous event.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "net/Steam.h"
#include "net/Steam_Api.h"

struct SSteamEntryPoints {
#define FW_STEAM_MEMBER(ret, name, params) ret(*name) params;
    FW_STEAM_ENTRY_POINTS(FW_STEAM_MEMBER)
#undef FW_STEAM_MEMBER
};
extern SSteamEntryPoints g_SteamApi;

// The interface objects, fetched once Steam started; any may be null.
struct SSteamInterfaces {
    void* apps;
    void* client;
    void* friends;
    void* remoteStorage;
    void* screenshots;
    void* user;
    void* userStats;
    void* utils;
    void* ugc;
};
extern SSteamInterfaces g_SteamIfaces;

// Every listener this layer makes lives on the heap and is known to the
// layer until it is deleted, so that shutdown can delete those still waiting
// for an answer.
class CSteamListener : public CSteamCallbackBase {
public:
    CSteamListener();
    virtual ~CSteamListener();
    CSteamListener(const CSteamListener&) = delete;
    CSteamListener& operator=(const CSteamListener&) = delete;
    void Run(void*) override {}
    void Run(void*, bool, SteamAPICall_t) override {}
    int GetCallbackSizeBytes() override { return m_Size; }
    int32_t m_Size = 0;
};

// A callback listener: registered for its callback id while it lives.
class CSteamCallback : public CSteamListener {
public:
    CSteamCallback(int32_t id, int32_t size, std::function<void(void*)> handler);
    ~CSteamCallback() override;
    void Run(void* param) override { m_Handler(param); }

private:
    std::function<void(void*)> m_Handler;
};

// A call-result owner: bound to one call handle at a time; OnResult gets the
// result record once (a zeroed record when the call failed with an IO
// failure) and may delete the owner.
class CSteamCallResult : public CSteamListener {
public:
    CSteamCallResult(int32_t id, int32_t size);
    ~CSteamCallResult() override;
    // Registers the owner for the call (dropping an earlier binding). A call
    // handle of 0 means the library started no call: the owner is answered
    // at once as for an IO failure, so no request waits forever.
    void Bind(SteamAPICall_t call);
    void Run(void* param, bool ioFailure, SteamAPICall_t call) override;
    virtual void OnResult(void* param, bool ioFailure) = 0;

    SteamAPICall_t m_Call = 0;
};

void Steam_DeleteAllListeners();

// A call-result owner whose result handler is a function; it deletes itself
// after the handler ran.
template <class T>
class CSteamCallResultFn final : public CSteamCallResult {
public:
    CSteamCallResultFn(int32_t id, std::function<void(const T&, bool)> handler)
        : CSteamCallResult(id, (int32_t)sizeof(T)), m_Handler(std::move(handler))
    {
    }
    void OnResult(void* param, bool ioFailure) override
    {
        m_Handler(*static_cast<const T*>(param), ioFailure);
        delete this;
    }

private:
    std::function<void(const T&, bool)> m_Handler;
};

template <class T>
void Steam_BindResult(int32_t id, SteamAPICall_t call, std::function<void(const T&, bool)> handler)
{
    (new CSteamCallResultFn<T>(id, std::move(handler)))->Bind(call);
}

// A text field of a record from the library, read only up to its own size.
template <size_t N>
std::string Steam_Text(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}
// A text the library returned (null gives an empty text).
inline const char* Steam_Str(const char* text) { return text ? text : ""; }

// A new event map with "event_type" and, when hasId, "id".
int32_t Steam_EventMap(const char* type, bool hasId, int32_t id);
void Steam_PostEvent(int32_t map);

// The running application's id (GetAppID), 0 without the utils interface.
uint32_t Steam_RunningAppId();
bool Steam_LoggedOn();

// Sub-layers.
void Steam_InitUserStats();
void Steam_ShutdownUserStats();
void Steam_InitRemoteStorage();
void Steam_ShutdownRemoteStorage();
void Steam_InitScreenshots();
void Steam_ShutdownScreenshots();
void Steam_InitFriends();
void Steam_ShutdownFriends();
void Steam_InitUGC();
void Steam_ShutdownUGC();

// Maps a local file name to the path of an existing file in the save area,
// else among the game's files; false when it is in neither.
bool Steam_FindLocalFile(const char* name, char* path, int capacity);
