#include "runner/hosts/Host_Assets.h"

#include "assets/AssetHost.h"
#include "net/Http_Client.h"
#include "runner/world/Instance_Draw.h"
#include "runner/world/Instance_Skeleton.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Run_Room.h"

#include <cstdint>

namespace {

// Without a room in play an animation counts 30 frames a second.
int32_t CurrentRoomSpeed() { return g_CurrentRoom ? g_CurrentRoom->room_speed : 30; }

} // namespace

void Runner_InstallAssetHost()
{
    g_AssetHost.httpGet = Http_Get;
    g_AssetHost.roomSpeed = CurrentRoomSpeed;
    g_AssetHost.drawInstanceSkeleton = Skeleton_DrawInstance;
}
