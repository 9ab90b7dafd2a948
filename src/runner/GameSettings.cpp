// The general chunk's reader owns these settings; until it exists in a build
// they keep the values of a game without a general chunk. They are weak so
// that the reader's own definitions take their place.
#include "runner/GameSettings.h"

#define FW_WEAK __attribute__((weak))

FW_WEAK char* g_GameProjectName = nullptr;
FW_WEAK bool g_GameHeaderLoaded = false;
FW_WEAK uint32_t g_GameInfoFlags = 0;
