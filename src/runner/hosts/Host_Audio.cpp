#include "runner/hosts/Host_Audio.h"

#include "audio/AudioHost.h"
#include "runner/world/Room_Class.h"
#include "runner/rooms/Run_Room.h"

#include <cstdint>

namespace {

// Without a room in play a fade counts 30 frames a second.
int32_t CurrentRoomSpeed() { return g_CurrentRoom ? g_CurrentRoom->room_speed : 30; }

} // namespace

void Runner_InstallAudioHost() { g_AudioHost.roomSpeed = CurrentRoomSpeed; }
