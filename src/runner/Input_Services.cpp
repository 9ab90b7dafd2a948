// Weak stand-ins for the settings and operations listed in Input_Services.h.
// A module that owns one of them defines it normally and its definition takes
// the place of the one here.
#include "runner/Input_Services.h"

#include "base/Service.h"

#define FW_WEAK __attribute__((weak))

FW_WEAK uint8_t g_LaunchedWithReturn = 0;
FW_WEAK uint32_t g_GameInfoFlags = 0;
FW_WEAK const char* g_GameDisplayName = "Made with Fablewick: Morlan";
