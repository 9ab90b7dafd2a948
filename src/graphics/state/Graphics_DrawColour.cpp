// The draw colour and alpha: see Graphics_DrawColour.h.
#include "graphics/state/Graphics_DrawColour.h"

uint32_t g_DrawColour = 0xFF000000u;
int32_t g_DrawAlpha = 255;
