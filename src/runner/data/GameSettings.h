// Settings of the game that the general chunk of the data file gives and
// that the entry module reads before or without the chunk reader: the
// project name names the save-area folder, info flag 0x2000 puts it under
// the roaming configuration folder.
#pragma once

#include <cstdint>

constexpr uint32_t GAME_INFO_ROAMING_SAVES = 0x2000;

// Owned copy of the project name, or null.
extern char* g_GameProjectName;
// True once the general chunk has been read.
extern bool g_GameHeaderLoaded;
// The info-flag word (0x1 full screen, 0x20 show the cursor, 0x40 sizeable,
// 0x4000 borderless, ...).
extern uint32_t g_GameInfoFlags;
// The display name, the window's first caption.
extern const char* g_GameDisplayName;
