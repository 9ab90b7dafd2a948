// The debugger link's protocol (see DebugLink.h).
#include "net/DebugLink.h"

#include <malloc.h>
#include <netinet/in.h>

#include <cstring>

#include "base/Buffer.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/Thread.h"
#include "base/Timing.h"
#include "base/BufferTable.h"
#include "graphics/overlay/Graphics_Overlay.h"
#include "net/Debug_Wire.h"
#include "net/Networking_Manager.h"
#include "base/Profiler.h"
#include "net/zzServer.h"
#include "net/zzSocket.h"
#include "platform/Window.h"
#include "script/VM.h"
#include "script/VMBuffer.h"
#include "script/VM_Break.h"
#include "script/VM_Step.h"
#include "script/VM_DebugHook.h"

// The link's state: server, connection flag, captured log, status text, ping settings, FPS sums
// and picked instance; Debug_StopLink resets all of it at once.
SDebugLink g_DebugLink;
SDebugLinkHost g_DebugLinkHost = {};
// Nonzero while the debugger holds the game; requests 3 and 4 set and clear it, and Debug_Tick and
// Debug_WaitWhilePaused act on it.
uint8_t g_Paused = 0;
// Cleared by flag bit 2 of request 1 and set again whenever the debugger disconnects.
bool g_FrameLimiter = true;

namespace {

// In microseconds, as Timing_GetMicroseconds counts, so pings go out at most every half second.
constexpr int64_t kPingPeriod = 500000;

// Every number is handed to the buffer as a real value and written as the given buffer type.
void Put(IBuffer* b, int type, double value)
{
    SValue v = SValue_Real(value);
    b->Write(type, &v);
}

// True while a poll of the link runs: answering a request can run script
// code (a watch) long enough for the interpreter to ask for a poll again. A
// poll inside the poll would answer the next request in the middle of this
// one (in the same reply buffer) and put the breakpoints back while the
// link works on the code; the next request waits for this one instead.
bool s_Polling = false;

// Every poll of the server in this file goes through here, so the re-entry guard covers the tick,
// the wait loop and the background thread alike.
void PollServer()
{
    if (!g_DebugLink.server || s_Polling) return;
    s_Polling = true;
    g_DebugLink.server->Poll();
    s_Polling = false;
}

void ClearStepStart()
{
    g_StepState.line = -1;
    g_StepState.source = nullptr;
}

// Lets go of the arrays the world's dumps showed the debugger.
void ForgetArrays()
{
    if (g_DebugLinkHost.forgetArrays) g_DebugLinkHost.forgetArrays();
}

// Body of the background poll thread: polls, then checks for a stop request, so
// Debug_StopBackgroundPoll's join waits at most for the current poll and sleep.
int32_t PollThreadBody(CThread* thread)
{
    for (;;) {
        PollServer();
        if (thread->IsStopRequested()) return 0;
        Common_Sleep(16000);
    }
}

} // namespace

// ---- the log and the status text ----------------------------------------------------------

void Debug_AppendLog(const char* text)
{
    if (text == nullptr) return;
    // The buffer is made on first use; text that would take the log past DEBUG_LOG_LIMIT is
    // dropped whole, not cut.
    if (g_DebugLink.log == nullptr) {
        g_DebugLink.log = (char*)MemoryManager_Alloc(DEBUG_LOG_CAPACITY);
        g_DebugLink.logCapacity = DEBUG_LOG_CAPACITY;
        g_DebugLink.logLength = 0;
    }
    size_t length = std::strlen(text);
    if ((size_t)g_DebugLink.logLength + length > (size_t)DEBUG_LOG_LIMIT) return;
    std::memcpy(g_DebugLink.log + g_DebugLink.logLength, text, length);
    g_DebugLink.logLength += (int32_t)length;
    // Kept terminated after each append so Debug_WriteLog can send it as a string.
    g_DebugLink.log[g_DebugLink.logLength] = '\0';
}

// While on, console output is collected into the log that request 1 sends to the debugger.
void Debug_CaptureConsole(bool on) { Console_SetSink(on ? Debug_AppendLog : nullptr); }

void Debug_WriteLog(IBuffer* reply)
{
    if (g_DebugLink.log == nullptr) {
        Debug_WriteString(reply, "");
        return;
    }
    // The whole log is sent and then emptied, so each reply carries only text written since the
    // last one.
    g_DebugLink.log[g_DebugLink.logLength] = '\0';
    Debug_WriteString(reply, g_DebugLink.log);
    g_DebugLink.logLength = 0;
    g_DebugLink.log[0] = '\0';
}

void Debug_SetStatusText(const char* text)
{
    if (g_DebugLink.statusText) MemoryManager_Free(g_DebugLink.statusText);
    // The text is duplicated, so the caller keeps its own; null just clears it.
    g_DebugLink.statusText = text ? MemStrDup(text) : nullptr;
}

void Debug_WriteStatusText(IBuffer* reply)
{
    Debug_WriteString(reply, g_DebugLink.statusText ? g_DebugLink.statusText : "");
    // Status text goes out once: it is cleared after being written.
    Debug_SetStatusText(nullptr);
}

uint32_t Debug_GetHeapUsage()
{
    // Bytes the C allocator has handed out and not freed, cut to 32 bits.
    struct mallinfo2 info = mallinfo2();
    return (uint32_t)info.uordblks;
}

// ---- starting and stopping ----------------------------------------------------------------

void Debug_InitRemoteInterface() {}

bool Debug_StartLink(int32_t port)
{
    // Any running link is stopped first, so a new start replaces it.
    Debug_StopLink();
    auto* server = new CNetServer(false);
    // The link's peer reads and changes the game's state: it is reached
    // from this machine only, whatever address game servers bind.
    uint32_t gameAddress = g_NetSettings.bindAddress;
    g_NetSettings.bindAddress = INADDR_LOOPBACK;
    int started = server->Start(NET_KIND_TCP, port, 1, true);
    // The game's bind address is put back whether the start succeeded or not.
    g_NetSettings.bindAddress = gameAddress;
    if (started < 0) {
        delete server;
        return false;
    }
    g_DebugLink.server = server;
    // The interpreter's hooks stay installed after the link stops: each of
    // them does nothing without a server, and a run that was inside the
    // hooks may still call them once before it sees the flag drop.
    g_VMDebugHook = SVMDebugHook{Debug_IsConnected, Debug_WaitWhilePaused, Debug_Tick, Debug_SetStatusText};
    g_VMDebugActive = true;
    return true;
}

int32_t Debug_LinkPort()
{
    // The port of the listening socket, or -1 when there is no server or socket.
    return g_DebugLink.server && g_DebugLink.server->m_pSocket ? g_DebugLink.server->m_pSocket->m_Port : -1;
}

void Debug_StopLink()
{
    // Order matters: the poll thread is joined before anything it polls is torn down, then the
    // client is treated as gone, the dumped arrays and watch instance are let go, and only then is
    // the server deleted.
    if (g_DebugLink.pollThread) Debug_StopBackgroundPoll();
    if (g_DebugLink.connected) Debug_OnClientDisconnected();
    ForgetArrays();
    if (g_DebugLinkHost.freeWatchInstance) g_DebugLinkHost.freeWatchInstance();
    // The link's clients belong to no network slot: they go with the server.
    if (CNetServer* server = g_DebugLink.server; server && server->m_pPollTable)
        for (int32_t i = 0; i < server->m_pPollTable->count; i++) {
            CNetSocket* client = server->m_pPollTable->clients[i];
            // The table also holds the server's own socket, which is skipped here and goes with
            // the server's delete.
            if (client && client != server->m_pSocket) Net_DeleteSocket(client);
        }
    delete g_DebugLink.server;
    DebuggerDestroyIPSocket();
    if (g_DebugLink.log) MemoryManager_Free(g_DebugLink.log);
    if (g_DebugLink.statusText) MemoryManager_Free(g_DebugLink.statusText);
    // Resetting the whole struct leaves no pointer to the freed log, status text or server.
    g_DebugLink = SDebugLink{};
    g_VMDebugActive = false;
}

// ---- state ----------------------------------------------------------------------------------

bool Debug_IsConnected() { return g_DebugLink.connected != 0; }

// Pausing and resuming both forget any step start; resuming also brings the window forward.
void Debug_SetPaused(bool paused)
{
    g_Profiler.SetPaused(paused);
    g_Paused = paused ? 1 : 0;
    ClearStepStart();
    if (!paused) Window_BringToFront();
}

void Debug_SetConnected(bool connected)
{
    g_DebugLink.connected = connected ? 1 : 0;
    if (connected) {
        g_DebugConsole->Output("Debugger connected\n");
        return;
    }
    g_DebugConsole->Output("Debugger disconnected\n");
    // A disconnect puts the frame limiter back and turns the profiler off, undoing what request
    // 1's flags may have set.
    g_FrameLimiter = true;
    g_Profiler.SetEnabled(false);
}

void Debug_OnClientConnected()
{
    DebuggerDestroyIPSocket();
    Debug_SetConnected(true);
}

void Debug_OnClientDisconnected()
{
    // Breakpoints are cleared before resuming so the game does not stop on them with nobody
    // attached.
    VM_ClearBreakpoints();
    ForgetArrays();
    Debug_SetPaused(false);
    Debug_SetConnected(false);
}

// Records where the step starts, the source line, source text and call depth of the current
// instruction, then lets the game run; with no running code the line is -1 and the depth 0.
void Debug_StepToLine(int mode)
{
    SVMContext* ctx = g_VMContext;
    if (ctx && ctx->code) {
        SVMCodeInfo running = VM_RunningCode(ctx);
        const SVMDebugEntry* entry = VM_FindDebugEntry(running.debugTable, ctx->currentInstruction);
        g_StepState.line = VM_SourceLineOf(entry, running.sourceText, nullptr);
        g_StepState.source = running.sourceText;
        g_StepState.depth = ctx->depth;
    } else {
        g_StepState.line = -1;
        g_StepState.source = nullptr;
        g_StepState.depth = 0;
    }
    g_StepState.mode = mode;
    g_Profiler.SetPaused(false);
    // Clearing g_Paused with a step mode set ends the loop in Debug_WaitWhilePaused on its next
    // turn.
    g_Paused = 0;
}

// ---- polling ----------------------------------------------------------------------------------

void Debug_Tick()
{
    if (g_DebugLink.server == nullptr || s_Polling) return;
    g_VMDebugLastPoll = Timing_GetMicroseconds();
    // Breakpoints are disarmed while requests are answered, so code the link runs does not stop on
    // them, then armed again, including any a request added.
    VM_DisarmBreakpoints();
    PollServer();
    VM_ArmBreakpoints();
    // Checked again, as the poll ran request handlers.
    if (g_DebugLink.server == nullptr) return;
    // Waiting for the debugger ends as soon as the game is not paused.
    if (g_DebugLink.waitForDebugger && !g_Paused) g_DebugLink.waitForDebugger = 0;
    if (g_DebugLink.ping) Debug_SendPing();
    if (g_Paused) {
        // While paused, a click still picks the instance under the mouse, and frames spent paused
        // stay out of the FPS average.
        Debug_PickInstanceUnderMouse();
        if (g_Paused) return;
    }
    // Sums the frame rate so request 1 can report the mean since its last report.
    g_DebugLink.fpsAccumulator += g_FPSReal;
    g_DebugLink.fpsCount++;
}

void Debug_WaitWhilePaused()
{
    g_VMForcedBreak = false;
    // Code the link runs while it answers a request never waits for it.
    if (s_Polling) return;
    g_Paused = 1;
    g_Profiler.SetPaused(true);
    // Keeps window messages pumped and the link polled so the debugger can resume, step or leave;
    // the loop ends on a step, a resume, or the loss of the server or client.
    while (g_DebugLink.server && g_DebugLink.connected) {
        Debug_PickInstanceUnderMouse();
        g_VMDebugLastPoll = Timing_GetMicroseconds();
        Timing_PumpMessages();
        PollServer();
        // A mode of 0 or more means Debug_StepToLine set a step, so the interpreter runs on toward
        // it.
        if (g_StepState.mode >= 0) return;
        if (!g_Paused) return;
        Common_Sleep(1000);
    }
    // The debugger went away while the game waited: it runs on.
    g_Paused = 0;
}

// Tells the profiler the game is paused and starts a thread that polls the link by itself; a
// second call keeps the running thread, and a thread that fails to start is dropped.
void Debug_StartBackgroundPoll()
{
    g_VMForcedBreak = false;
    g_Profiler.SetPaused(true);
    if (g_DebugLink.pollThread) return;
    g_DebugLink.pollThread = new CThread();
    if (!g_DebugLink.pollThread->Start(PollThreadBody, nullptr)) {
        delete g_DebugLink.pollThread;
        g_DebugLink.pollThread = nullptr;
    }
}

void Debug_StopBackgroundPoll()
{
    g_Profiler.SetPaused(false);
    if (!g_DebugLink.pollThread) return;
    // Stop is requested, then joined, so the thread object is deleted only after its loop has
    // returned.
    g_DebugLink.pollThread->RequestStop();
    g_DebugLink.pollThread->Join();
    delete g_DebugLink.pollThread;
    g_DebugLink.pollThread = nullptr;
}

void Debug_SendPing()
{
    int64_t now = Timing_GetMicroseconds();
    // One ping per kPingPeriod however often Debug_Tick calls.
    if (now - g_DebugLink.lastPingTime < kPingPeriod) return;
    g_DebugLink.lastPingTime = now;
    g_DebugConsole->Output("PingIP %s Port:%d\n", g_DebugLink.pingIP, g_DebugLink.pingPort);
    int32_t slot = g_DebugLink.pingSocket;
    // Sent only through a slot in range that is in use and has a socket; otherwise only the
    // console line is written.
    if (slot >= 0 && slot < NET_SLOT_COUNT && g_NetSlots[slot].used && g_NetSlots[slot].socket) {
        int sent = g_NetSlots[slot].socket->SendTo(g_DebugLink.pingIP, g_DebugLink.pingPort, "FWS:Ping", 8, true);
        g_DebugConsole->Output("---sent= %d\n", sent);
    }
}

void DebuggerDestroyIPSocket()
{
    if (g_DebugLink.pingSocket >= 0) {
        g_DebugConsole->Output("DebuggerDestroyIPSocket %d\n", g_DebugLink.pingSocket);
        Net_DestroySlot(g_DebugLink.pingSocket);
        g_DebugLink.pingSocket = -1;
    }
    // Pinging stops even when there was no ping socket.
    g_DebugLink.ping = 0;
}

// ---- requests -------------------------------------------------------------------------------

void Debug_SendBytes(CNetSocket* client, const void* bytes, int32_t length)
{
    if (client && bytes && length > 0) client->SendWhole(bytes, length);
}

void ProcessDebugPacket(CNetSocket* client, IBuffer* reply, const uint8_t* packet, int32_t size)
{
    (void)reply;
    // A packet too short to hold its command is not a request.
    if (packet == nullptr || size < DEBUG_REQUEST_HEADER_SIZE) return;
    // The command word sits at byte 12 of the request header.
    uint32_t command = Net_ReadU32(packet + 12);
    switch (command) {
    case 1:
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
    case 15:
    case 16:
    case 17:
    // These commands get a reply built by Debug_ReplyCommands; of the rest, only 2 and 14 send
    // anything, the others act on the game directly.
    case 18: Debug_ReplyCommands(command, client, packet, size); break;
    case 2:
        if (g_DebugLinkHost.sendGameStructure)
            g_DebugLinkHost.sendGameStructure(client, client ? client->m_pReplyBuffer : nullptr);
        break;
    case 3:
        g_Profiler.SetPaused(true);
        ClearStepStart();
        g_Paused = 1;
        break;
    case 4:
        g_Profiler.SetPaused(false);
        g_Paused = 0;
        ClearStepStart();
        Window_BringToFront();
        break;
    case 6:
        // The step mode is read only when the packet holds the word after the header.
        if (size >= DEBUG_REQUEST_HEADER_SIZE + 4) Debug_StepToLine((int)Net_ReadU32(packet + 16));
        break;
    case 8: Debug_SetBreakpoints(packet, size); break;
    case 13:
        if (g_DebugLinkHost.restartGame) g_DebugLinkHost.restartGame();
        break;
    case 14: Debug_SendInstanceUnderMouse(client); break;
    default: g_OutputConsole->Output("ProcessDebugPacket called with unknown command %d\n", (int)command); break;
    }
}

void Debug_ReplyCommands(uint32_t command, CNetSocket* client, const uint8_t* packet, int32_t size)
{
    IBuffer* reply = client ? client->m_pReplyBuffer : nullptr;
    if (reply == nullptr) return;
    // The request is read from a buffer of exactly its size: a read past the
    // end gives the buffer's past-the-end value, never other memory.
    uint8_t* copy = (uint8_t*)MemoryManager_AllocNoClear((size_t)size);
    // The request is read through a buffer-table buffer over a copy of the packet, positioned just
    // past the header.
    std::memcpy(copy, packet, (size_t)size);
    int id = BufferTable_CreateFromData(copy, size, true);
    IBuffer* request = BufferTable_Get(id);
    if (request == nullptr) return;
    request->Seek(0, DEBUG_REQUEST_HEADER_SIZE);

    reply->Seek(0, 0);
    // Reply header: magic, a length word filled in at the end, then the command.
    Put(reply, eBuffer_U32, DEBUG_PACKET_MAGIC);
    Put(reply, eBuffer_U32, 0);
    Put(reply, eBuffer_U32, command);
    // Command 18 bundles several: a count, then each sub-command's id followed by its reply, each
    // one reading its own arguments from the request in turn.
    if (command == 18) {
        int32_t count = Debug_ReadS32(request);
        Put(reply, eBuffer_U32, (double)(uint32_t)count);
        // Each sub-command needs its own word from the request: a count
        // larger than the request holds ends with the request.
        for (int32_t i = 0; i < count && request->GetPosition() + 4 <= size; i++) {
            int32_t sub = Debug_ReadS32(request);
            Put(reply, eBuffer_U32, (double)(uint32_t)sub);
            Debug_ReadCommand(sub, reply, request);
        }
    } else {
        Debug_ReadCommand((int32_t)command, reply, request);
    }
    // Only once everything is written is the length known; it is poked into the second word and
    // counts the header.
    int32_t length = reply->GetPosition();
    SValue v = SValue_Real((double)(uint32_t)length);
    reply->Poke(4, eBuffer_U32, &v);
    Debug_SendBytes(client, reply->GetData(), length);
    // The request buffer is released after the reply is sent.
    BufferTable_Delete(id);
}

void Debug_ReadCommand(int32_t command, IBuffer* reply, IBuffer* request)
{
    switch (command) {
    case 1: {
        // Reply to request 1: pause state, the echoed value, mean FPS, heap use, a zero word, the
        // log and the profiler's data.
        uint32_t echo = Debug_ReadU32(request);
        int32_t flags = Debug_ReadS32(request);
        Put(reply, eBuffer_U32, g_Paused);
        Put(reply, eBuffer_U32, echo);
        int32_t fps = g_DebugLink.fpsCount > 0 ? (int32_t)(g_DebugLink.fpsAccumulator / (float)g_DebugLink.fpsCount) : 0;
        g_DebugLink.fpsAccumulator = 0;
        g_DebugLink.fpsCount = 0;
        Put(reply, eBuffer_S32, fps);
        // Memory the link holds itself, its log buffer, reply buffer and the server's receive
        // size, is taken out of the heap figure, which is clamped at 0.
        int64_t own = g_DebugLink.logCapacity + reply->GetSize();
        if (g_DebugLink.server) own += g_DebugLink.server->m_ReceiveSize;
        int64_t heap = (int64_t)Debug_GetHeapUsage() - own;
        Put(reply, eBuffer_U32, (double)(uint32_t)(heap > 0 ? heap : 0));
        Put(reply, eBuffer_U64, 0);
        Debug_WriteLog(reply);
        // Flag bit 1 turns the profiler on; bit 2 turns the frame limiter off.
        g_Profiler.SetEnabled((flags & 1) != 0);
        g_FrameLimiter = (flags & 2) == 0;
        g_Profiler.WriteToBuffer(reply);
        break;
    }
    default:
        // Other ids from 1 to DEBUG_CMD_COUNT - 1 go to the host's table; an id without a handler
        // is only logged.
        if (command > 0 && command < DEBUG_CMD_COUNT && g_DebugLinkHost.command[command])
            g_DebugLinkHost.command[command](reply, request);
        else
            g_DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", command);
        break;
    }
}

void Debug_SetBreakpoints(const uint8_t* packet, int32_t size)
{
    if (size < DEBUG_REQUEST_HEADER_SIZE + 4) return;
    // After the header come a count and 12 bytes per breakpoint: a 64-bit address as low then high
    // 32-bit words, then a set flag; a count larger than the packet holds stops at the last whole
    // entry.
    uint32_t count = Net_ReadU32(packet + DEBUG_REQUEST_HEADER_SIZE);
    const uint8_t* p = packet + DEBUG_REQUEST_HEADER_SIZE + 4;
    const uint8_t* end = packet + size;
    for (uint32_t i = 0; i < count && end - p >= 12; i++, p += 12) {
        uint64_t address = (uint64_t)Net_ReadU32(p) | ((uint64_t)Net_ReadU32(p + 4) << 32);
        uint32_t set = Net_ReadU32(p + 8);
        // Only addresses on an instruction of loaded code: anything else
        // would have the link write into arbitrary memory.
        uint8_t* at = g_DebugLinkHost.instructionAt ? g_DebugLinkHost.instructionAt(address) : nullptr;
        if (at == nullptr) continue;
        // A nonzero flag adds the breakpoint, zero removes it.
        if (set) VM_AddBreakpoint(at);
        else VM_RemoveBreakpoint(at);
    }
}

void Debug_PickInstanceUnderMouse()
{
    if (!g_DebugLinkHost.mouseLeftDown || !g_DebugLinkHost.instanceUnderMouse) return;
    bool down = g_DebugLinkHost.mouseLeftDown();
    // Picks only on the press, when the button goes from up to down, not while it is held.
    if (down && !g_DebugLink.lastMouseDown) g_DebugLink.pickedInstance = g_DebugLinkHost.instanceUnderMouse();
    g_DebugLink.lastMouseDown = down ? 1 : 0;
}

void Debug_SendInstanceUnderMouse(CNetSocket* client)
{
    IBuffer* reply = client ? client->m_pReplyBuffer : nullptr;
    if (reply == nullptr) return;
    reply->Seek(0, 0);
    Put(reply, eBuffer_U32, DEBUG_PACKET_MAGIC);
    // A fixed 16-byte reply of four words: magic, length, command and the picked instance.
    Put(reply, eBuffer_U32, 16);
    Put(reply, eBuffer_U32, 14);
    Put(reply, eBuffer_U32, (double)(uint32_t)g_DebugLink.pickedInstance);
    Debug_SendBytes(client, reply->GetData(), reply->GetPosition());
}
