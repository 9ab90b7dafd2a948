/*
 * Connects the network engine's event callback to the runner's Networking event dispatch.
 */
#include "runner/hosts/Host_Net.h"

#include "net/NetHost.h"
#include "runner/frame/Async_Request.h"

void Runner_InstallNetHost() { g_NetHost.fireNetworkEvent = Event_FireNetwork; }
