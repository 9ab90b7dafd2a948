// Stand-ins for what the instance commands need of the sprite layer until it
// exists: no sprite has a size. A module's own definition replaces them at
// link time.
#include "runner/Command_Instance.h"

#define FW_WEAK __attribute__((weak))

FW_WEAK int32_t Sprite_GetWidth(int32_t) { return 0; }
FW_WEAK int32_t Sprite_GetHeight(int32_t) { return 0; }
