// The network built-ins: network_ sockets, servers, sends and their
// configuration, on the slots of the network manager (net/Networking_Manager.h).
#include "base/Buffer.h"
#include "base/BufferTable.h"
#include "base/MemoryManager.h"
#include "base/RealConvert.h"
#include "base/Value.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/Register.h"
#include "net/Networking_Manager.h"
#include "net/zzServer.h"
#include "net/zzSocket.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>

namespace {

// Each script socket gets a receive buffer of 64 * 1024 = 65536 bytes, allocated in CreateSocket
// right after the socket is made.
constexpr int32_t SCRIPT_RECEIVE_BUFFER = 64 * 1024;

// ---- arguments ------------------------------------------------------------------------

void Report(const char* message) { Code_Error_Runtime(message, false); }

// Checks the count and the kinds ('r' a number, 's' a string) of the
// arguments; reports and returns false on the first fault.
bool CheckArgs(int32_t argc, const SValue* args, const char* kinds)
{
    // The count must match the kind word exactly: "rsr" accepts three arguments and nothing else,
    // so built-ins with optional arguments cannot use this check.
    if (argc != (int32_t)strlen(kinds)) {
        Report("Illegal argument count");
        return false;
    }
    for (int32_t i = 0; i < argc; i++) {
        // Any letter other than 's' stands for a number, and SValue_IsNumber decides it;
        // F_NetworkSetConfig checks its own arguments with the narrower SValue_IsReal.
        bool ok = kinds[i] == 's' ? SValue_IsString(&args[i]) : SValue_IsNumber(&args[i]);
        if (!ok) {
            Report("Illegal argument type");
            return false;
        }
    }
    return true;
}

// The text of a string argument; a string value without text is empty.
const char* Text(const SValue* args, int32_t i)
{
    // Handlers call this only after CheckArgs has confirmed a string at i, so the fallback covers
    // a string value that holds no text.
    const char* text = Arg_String(args, i);
    return text ? text : "";
}

// ---- built-ins ------------------------------------------------------------------------

void CreateSocket(SValue* result, int32_t kind, bool bound, int32_t port)
{
    if (kind == NET_KIND_BLUETOOTH) Report("Error: Bluetooth not yet implemented");
    Net_Startup();
    // A negative slot means the slot table is full; the result then keeps the -1 its caller
    // preset.
    int32_t slot = Net_AllocSlot();
    if (slot < 0) {
        Report("Cannot allocate any more sockets");
        return;
    }
    // The slot takes the socket and the socket records its slot, so code that starts from either
    // one can find the other.
    CNetSocket* socket = new CNetSocket(kind);
    socket->m_SlotId = slot;
    socket->AllocReceiveBuffer(SCRIPT_RECEIVE_BUFFER);
    g_NetSlots[slot].socket = socket;
    // A bound socket is opened first and bound only when it got a descriptor (>= 0). The port and
    // g_NetSettings.bindAddress are in host order and converted with htons and htonl.
    if (bound) {
        socket->OpenSocket();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons((uint16_t)port);
        address.sin_addr.s_addr = htonl(g_NetSettings.bindAddress);
        if (socket->m_Descriptor >= 0) socket->Bind(&address);
    } else if (kind == NET_KIND_UDP) {
        socket->Create();
    }
    // The slot index is returned even when the bind was skipped or its outcome is not checked.
    SValue_SetReal(result, slot);
}

FW_BUILTIN(F_NetworkCreateSocket)
{
    // -1 stays the answer when the argument check fails.
    SValue_SetReal(result, -1);
    if (!CheckArgs(argc, args, "r")) return;
    CreateSocket(result, Arg_Round(args, 0), false, 0);
}

FW_BUILTIN(F_NetworkCreateSocketExt)
{
    // The second argument is the port that CreateSocket binds to.
    SValue_SetReal(result, -1);
    if (!CheckArgs(argc, args, "rr")) return;
    CreateSocket(result, Arg_Round(args, 0), true, Arg_Round(args, 1));
}

void CreateServer(SValue* result, int32_t argc, SValue* args, bool raw)
{
    SValue_SetReal(result, -1);
    if (!CheckArgs(argc, args, "rrr")) return;
    int32_t kind = Arg_Round(args, 0), port = Arg_Round(args, 1), maxClients = Arg_Round(args, 2);
    // The accepted client count runs from 1 to NET_MAX_SERVER_CLIENTS inclusive: the maximum
    // itself passes, and anything above it is reported.
    if (maxClients > NET_MAX_SERVER_CLIENTS) {
        char message[128];
        snprintf(message, sizeof(message), "Maximum number of clients for server must be less than %d on this platform",
                 NET_MAX_SERVER_CLIENTS);
        Report(message);
        return;
    }
    if (maxClients < 1) {
        Report("Maximum number of clients for server cannot be less than 1");
        return;
    }
    if (kind == NET_KIND_BLUETOOTH) Report("Error: Bluetooth not yet implemented");
    int32_t slot = Net_AllocSlot();
    if (slot < 0) {
        Report("Cannot allocate anymore sockets");
        return;
    }
    CNetServer* server = new CNetServer(raw);
    g_NetSlots[slot].server = server;
    // If the start fails, the slot is reset to an empty SNetSlot before the server is deleted, so
    // no slot is left pointing at a freed server, and the result stays -1.
    if (server->Start(kind, port, maxClients, false) < 0) {
        g_NetSlots[slot] = SNetSlot{};
        delete server;
        return;
    }
    // The server receives its id only once it has started, and that id is the same slot index the
    // script gets back.
    server->SetId(slot);
    SValue_SetReal(result, slot);
}

FW_BUILTIN(F_NetworkCreateServer)
{
    CreateServer(result, argc, args, false);
}

FW_BUILTIN(F_NetworkCreateServerRaw)
{
    CreateServer(result, argc, args, true);
}

void ConnectSocket(SValue* result, int32_t argc, SValue* args, bool handshake)
{
    // A connect that could not even start is a failure, never 0.
    SValue_SetReal(result, -1);
    if (!CheckArgs(argc, args, "rsr")) return;
    int32_t index = Arg_Round(args, 0);
    // Only a negative index is reported. An index past the table, an unused slot or a slot without
    // a socket fails silently with -1.
    if (index < 0) {
        Report("Illegal socket index");
        return;
    }
    if (index >= NET_SLOT_COUNT || !g_NetSlots[index].used || !g_NetSlots[index].socket) return;
    Net_Startup();
    CNetSocket* socket = g_NetSlots[index].socket;
    // The host text and port are read and the connect runs between Net_BeginWork and Net_EndWork.
    // Whatever the connect returns becomes the result unchanged.
    Net_BeginWork();
    const char* host = Text(args, 1);
    int32_t port = Arg_Round(args, 2);
    // Connect is used with the handshake and ConnectTo without it (the _raw variant).
    int rc = handshake ? socket->Connect(host, port) : socket->ConnectTo(host, port);
    Net_EndWork();
    SValue_SetReal(result, rc);
}

FW_BUILTIN(F_NetworkConnect)
{
    ConnectSocket(result, argc, args, true);
}

FW_BUILTIN(F_NetworkConnectRaw)
{
    ConnectSocket(result, argc, args, false);
}

void SendStream(SValue* result, int32_t argc, SValue* args, bool framed)
{
    SValue_SetReal(result, -1);
    if (!CheckArgs(argc, args, "rrr")) return;
    CNetSocket* socket = Net_TargetSocket(Arg_Round(args, 0));
    IBuffer* buffer = BufferTable_Get(Arg_Round(args, 1));
    int32_t size = Arg_Round(args, 2);
    // A missing socket or buffer, or a negative size, gives -1 without any report; the size then
    // passes through Net_SendSize before the send.
    if (!socket || !buffer || size < 0) return;
    size = Net_SendSize(buffer, size);
    // Framed sends go through SendPacket (network_send_packet) and unframed sends through
    // SendWhole (network_send_raw).
    int rc = framed ? socket->SendPacket(buffer->GetData(), size) : socket->SendWhole(buffer->GetData(), size);
    SValue_SetReal(result, rc);
}

FW_BUILTIN(F_NetworkSendPacket)
{
    SendStream(result, argc, args, true);
}

FW_BUILTIN(F_NetworkSendRaw)
{
    SendStream(result, argc, args, false);
}

FW_BUILTIN(F_NetworkSendBroadcast)
{
    SValue_SetReal(result, -1);
    if (!CheckArgs(argc, args, "rrrr")) return;
    Net_Startup();
    CNetSocket* socket = Net_TargetSocket(Arg_Round(args, 0));
    IBuffer* buffer = BufferTable_Get(Arg_Round(args, 2));
    // Here a bad buffer id is reported, while a missing socket or a negative size still fails
    // silently with -1.
    if (!buffer) {
        Report("Illegal Buffer ID");
        return;
    }
    int32_t size = Arg_Round(args, 3);
    if (!socket || size < 0) return;
    size = Net_SendSize(buffer, size);
    int rc = socket->Broadcast(Arg_Round(args, 1), buffer->GetData(), size);
    // A return code of 0 becomes the byte count that was handed to Broadcast, and any other code
    // passes through. For example, size 40 with rc 0 answers 40.
    SValue_SetReal(result, rc == 0 ? size : rc);
}

void SendDatagram(SValue* result, int32_t argc, SValue* args, bool framed)
{
    SValue_SetReal(result, -1);
    if (!CheckArgs(argc, args, "rsrrr")) return;
    // All five arguments go straight to Net_SendUDP (slot, host text and three rounded numbers),
    // whose return value is the result.
    SValue_SetReal(result, Net_SendUDP(Arg_Round(args, 0), Text(args, 1), Arg_Round(args, 2), Arg_Round(args, 3),
                                       Arg_Round(args, 4), framed));
}

FW_BUILTIN(F_NetworkSendUdp)
{
    SendDatagram(result, argc, args, true);
}

FW_BUILTIN(F_NetworkSendUdpRaw)
{
    SendDatagram(result, argc, args, false);
}

FW_BUILTIN(F_NetworkResolve)
{
    // The preset is set from a null string before the check, so a failed check leaves that value.
    SValue_SetString(result, nullptr);
    if (!CheckArgs(argc, args, "s")) return;
    Net_Startup();
    // The caller owns the text Net_ResolveToText returns and frees it after storing it. A null
    // return gives the empty string.
    char* text = Net_ResolveToText(Text(args, 0));
    SValue_SetString(result, text ? text : "");
    if (text) MemoryManager_Free(text);
}

FW_BUILTIN(F_NetworkReceivePacket)
{
    // The only effect is the buffer-id report. The result is 0 whether the arguments pass or not.
    SValue_SetReal(result, 0);
    if (!CheckArgs(argc, args, "rrr")) return;
    if (!BufferTable_Get(Arg_Round(args, 1))) Report("Illegal Buffer ID");
}

FW_BUILTIN(F_NetworkDestroy)
{
    SValue_SetReal(result, -1);
    if (!CheckArgs(argc, args, "r")) return;
    // The slot index goes to Net_DestroySlot as rounded, and the result stays -1 afterwards.
    Net_DestroySlot(Arg_Round(args, 0));
}

FW_BUILTIN(F_NetworkSetTimeout)
{
    SValue_SetReal(result, 0);
    if (!CheckArgs(argc, args, "rrr")) return;
    CNetSocket* socket = Net_TargetSocket(Arg_Round(args, 0));
    if (!socket) return;
    // The second and third arguments are passed to SetTimeouts as rounded integers, and its return
    // value is the result; a missing socket leaves 0.
    SValue_SetReal(result, socket->SetTimeouts(Arg_Round(args, 1), Arg_Round(args, 2)));
}

FW_BUILTIN(F_NetworkSetConfig)
{
    SValue_SetReal(result, 0);
    if (argc != 2) {
        Report("Illegal argument count");
        return;
    }
    // Both arguments must be reals; other numeric kinds that CheckArgs would accept are reported
    // here.
    if (!SValue_IsReal(&args[0]) || !SValue_IsReal(&args[1])) {
        Report("Illegal argument type");
        return;
    }
    int32_t option = Arg_Round(args, 0);
    double value = Arg_Real(args, 1);
    switch (option) {
    case 0: g_NetSettings.connectTimeout = Real_ToInt32(value); break;
    // Any value above 0.5 turns the flag on: 0.6 gives 1, while 0.5 and below give 0.
    case 1: g_NetSettings.nonBlockingConnect = value > 0.5 ? 1 : 0; break;
    case 2:
    case 3: {
        // Options 2 and 3 read the value as a slot index and set m_Reliable on that slot's socket
        // to 1 or 0. An index out of range, an unused slot or a slot without a socket is ignored,
        // and the result stays 0.
        int32_t index = Real_ToInt32(value);
        if (index >= 0 && index < NET_SLOT_COUNT && g_NetSlots[index].used && g_NetSlots[index].socket)
            g_NetSlots[index].socket->m_Reliable = option == 2 ? 1 : 0;
        break;
    }
    default:
        Report("network_set_config : unknown parameter");
        // The report is made first and the result then becomes -1, so only an unknown option
        // answers -1.
        SValue_SetReal(result, -1);
        break;
    }
}

} // namespace

// ---- registration ---------------------------------------------------------------------

namespace {

// The third column is the argument count registered for each name, and it matches the kind word
// each handler checks.
const SBuiltinBinding kNetworkRows[] = {
    {"network_create_socket", F_NetworkCreateSocket, 1},
    {"network_create_socket_ext", F_NetworkCreateSocketExt, 2},
    {"network_create_server", F_NetworkCreateServer, 3},
    {"network_create_server_raw", F_NetworkCreateServerRaw, 3},
    {"network_connect", F_NetworkConnect, 3},
    {"network_connect_raw", F_NetworkConnectRaw, 3},
    {"network_send_packet", F_NetworkSendPacket, 3},
    {"network_send_raw", F_NetworkSendRaw, 3},
    {"network_send_broadcast", F_NetworkSendBroadcast, 4},
    {"network_send_udp", F_NetworkSendUdp, 5},
    {"network_send_udp_raw", F_NetworkSendUdpRaw, 5},
    {"network_resolve", F_NetworkResolve, 1},
    {"network_receive_packet", F_NetworkReceivePacket, 3},
    {"network_destroy", F_NetworkDestroy, 1},
    {"network_set_timeout", F_NetworkSetTimeout, 3},
    {"network_set_config", F_NetworkSetConfig, 2},
};

} // namespace

FW_BINDINGS(g_NetworkBindings, kNetworkRows);

void Net_InitFunctions()
{
    // Every slot is reset to an empty SNetSlot before the group registers, so the table starts
    // with nothing in use.
    for (SNetSlot& slot : g_NetSlots) slot = SNetSlot{};
    Builtins_RegisterGroup(EBuiltinGroup::Network, {&g_NetworkBindings});
}
