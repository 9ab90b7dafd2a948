// The draw colour and alpha that every untinted drawing uses. The colour is
// a device colour (0xAARRGGBB) with the draw alpha in its top byte; the
// primitives' colour functions (GR_SetColour, GR_SetAlpha) set both.
#pragma once

#include <cstdint>

extern uint32_t g_DrawColour;
extern int32_t g_DrawAlpha; // 0..255
