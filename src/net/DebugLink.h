// The game side of the debugger link: over a TCP connection accepted by a
// socket server started with the debugger flag, the debugger sends framed
// packets (magic 0xBE11C0DE, 44, whole size, command, arguments) that pause,
// resume and step the game, set byte-code breakpoints, restart it and ask for
// its structure and dumps of its state; each request that needs one gets a
// framed reply (magic, whole size, command, body).
//
// The runner itself never starts the link (Debug_InitRemoteInterface does
// nothing), so by default the link has no server, Debug_Tick returns at once
// and the game never waits for a debugger. Debug_StartLink is the starter a
// host (or a test) can call.
#pragma once

#include <cstdint>

class CNetServer;
class CNetSocket;
class CThread;
class IBuffer;

constexpr uint32_t DEBUG_PACKET_MAGIC = 0xBE11C0DE;
constexpr int32_t DEBUG_REQUEST_HEADER_SIZE = 16; // magic, 44, size, command
constexpr int32_t DEBUG_LOG_CAPACITY = 32768;
constexpr int32_t DEBUG_LOG_LIMIT = 32766;

struct SDebugLink {
    CNetServer* server = nullptr;
    char* log = nullptr;
    int32_t logLength = 0;
    int32_t logCapacity = 0;
    CThread* pollThread = nullptr;
    uint8_t ping = 0;
    int64_t lastPingTime = 0;
    char pingIP[64] = {};
    int32_t pingPort = 0;
    int32_t pingSocket = -1;
    uint8_t lastMouseDown = 0;
    int32_t pickedInstance = -1;
    uint8_t connected = 0;
    float fpsAccumulator = 0;
    int32_t fpsCount = 0;
    char* statusText = nullptr;
    uint8_t waitForDebugger = 0;
};
extern SDebugLink g_DebugLink;

// 1 while the game is paused by the debugger (or waits at a breakpoint); the
// frame runs no step then.
extern uint8_t g_Paused;
// The frame limiter (on from start; the debugger can turn it off).
extern bool g_FrameLimiter;

// The requests whose replies read the game world: their numbers on the wire
// index the host's command table.
enum EDebugCommand : int32_t {
    DEBUG_CMD_INSTANCES = 7,
    DEBUG_CMD_WATCHES = 9,
    DEBUG_CMD_GLOBALS = 10,
    DEBUG_CMD_ARRAY = 11,
    DEBUG_CMD_DATA_STRUCTURE = 12,
    DEBUG_CMD_BUFFER = 15,
    DEBUG_CMD_SET_VALUE = 16,
    DEBUG_CMD_TEXTURE = 17,
    DEBUG_CMD_COUNT = 18,
};

// What the link needs of the game world, filled by the world
// (Main_InstallDebugLinkHost). A member left null is a part the link does
// without: nothing is picked, a world command is answered as unknown, no
// breakpoint address is accepted, the structure request and the restart do
// nothing.
struct SDebugLinkHost {
    // The left mouse button as the window's events left it (no step takes
    // input in while the game is paused).
    bool (*mouseLeftDown)();
    // The id of the first live instance of the room under the mouse, or -1.
    int32_t (*instanceUnderMouse)();
    // Writes the game's structure into the reply and sends it to the client.
    void (*sendGameStructure)(CNetSocket* client, IBuffer* reply);
    // The replies of the world's commands, by command number (EDebugCommand):
    // each reads its arguments from the request and writes its body.
    void (*command[DEBUG_CMD_COUNT])(IBuffer* reply, IBuffer* request);
    // The address of the instruction of loaded code the debugger names by
    // this handle, or null when it names none.
    uint8_t* (*instructionAt)(uint64_t handle);
    // Lets go of the arrays the dumps handed out handles for.
    void (*forgetArrays)();
    // Deletes the instance that watches run on while no code runs.
    void (*freeWatchInstance)();
    // Restarts the game at the end of the frame.
    void (*restartGame)();
};
extern SDebugLinkHost g_DebugLinkHost;

// Appends text to the link's log buffer; what does not fit is dropped.
void Debug_AppendLog(const char* text);
// On: every console line is also copied into the link's log buffer (the
// console's sink). Off by default.
void Debug_CaptureConsole(bool on);
// Writes the captured log as a string (length + 1, text, NUL) and empties it.
void Debug_WriteLog(IBuffer* reply);
// Writes the waiting status text (an error report) and forgets it.
void Debug_WriteStatusText(IBuffer* reply);
// Sets the status text the next state reply carries.
void Debug_SetStatusText(const char* text);
// Bytes in use on the C heap.
uint32_t Debug_GetHeapUsage();

// The start hook, called once at start-up: does nothing.
void Debug_InitRemoteInterface();
// Starts a debugger server on the port (0: the system chooses; the port is
// then read from the server's socket) and hooks the link into the
// interpreter (script/VM_DebugHook.h). False when it cannot listen.
bool Debug_StartLink(int32_t port);
// The port the link's server listens on, -1 without one.
int32_t Debug_LinkPort();
// Closes the server, forgets the link's state and takes the interpreter out
// of its debugger hooks.
void Debug_StopLink();

// Polls the debugger once (per frame, and from long-running byte code).
void Debug_Tick();
// True while a debugger is connected.
bool Debug_IsConnected();
// Pumps messages and polls the debugger until the game is resumed or a step
// is asked for.
void Debug_WaitWhilePaused();
// Steps from the current line: 0 into, 1 over, 2 out.
void Debug_StepToLine(int mode);
void Debug_SetPaused(bool paused);
void Debug_SetConnected(bool connected);
// Keep the link polled from a thread of its own while a modal dialog is open.
void Debug_StartBackgroundPoll();
void Debug_StopBackgroundPoll();
void Debug_SendPing();
void DebuggerDestroyIPSocket();

// One request from a debugger client (the whole packet, header included).
void ProcessDebugPacket(CNetSocket* client, IBuffer* reply, const uint8_t* packet, int32_t size);
void Debug_ReplyCommands(uint32_t command, CNetSocket* client, const uint8_t* packet, int32_t size);
void Debug_ReadCommand(int32_t command, IBuffer* reply, IBuffer* request);
void Debug_SendBytes(CNetSocket* client, const void* bytes, int32_t length);
void Debug_SetBreakpoints(const uint8_t* packet, int32_t size);
void Debug_SendInstanceUnderMouse(CNetSocket* client);
void Debug_PickInstanceUnderMouse();
// The client's connection events, from the socket server.
void Debug_OnClientConnected();
void Debug_OnClientDisconnected();
