// What the audio engine asks of the game: the speed of the room in play,
// which turns fade times into frames. The game world fills the table at
// start-up; until it does (or with a null member) fades count 30 frames a
// second, as without a room.
#pragma once

#include <cstdint>

struct SAudioHost {
    // Frames a second of the current room (30 when there is none).
    int32_t (*roomSpeed)();
};
extern SAudioHost g_AudioHost;
