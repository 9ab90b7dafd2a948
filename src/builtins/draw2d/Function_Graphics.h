// The drawing built-ins and their registration. Each family has a
// registration function of its own; InitGraphicsFunctions (Register.cpp)
// registers every family in its fixed order.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/RealConvert.h"
#include "base/Value.h"
#include "builtins/draw2d/BlendMode.h"
#include "script/Code_Args.h"

class CSprite;
class CInstance;

// The families, in registration order.
void InitDisplayFunctions();        // display, window and screen (the window's own in platform/)
void InitDrawStateFunctions();      // draw state, colours, shapes, user primitives
void InitTextureTextFunctions();    // textures, fonts and text
void InitSpriteDrawFunctions();     // draw_self and the draw_sprite family
void InitBackgroundDrawFunctions(); // the draw_background family
void InitSurfaceFunctions();
void InitTileFunctions();
void InitSkeletonFunctions();
// The vector-sprite anti-alias switches, registered after every other family.
void InitSwfAAFunctions();

// Two readers of the drawing built-ins over Arg_Float: the engine takes
// single precision, so a frame, index, size or colour argument is narrowed
// to float before it becomes an integer, rounded (halves to even) or floored.
inline int32_t Draw_ArgFloatRound(const SValue* args, int32_t index)
{
    return Real_RoundToInt32((double)Arg_Float(args, index));
}
inline int32_t Draw_ArgFloatFloor(const SValue* args, int32_t index)
{
    return Real_ToInt32(std::floor((double)Arg_Float(args, index)));
}

// The sprite and frame of a sprite drawing built-in: the sprite index
// truncated, the frame narrowed and floored, a negative frame replaced by
// the calling instance's image_index, floored. False (after the report
// "Trying to draw non-existing sprite.") when the sprite does not exist.
bool Sprite_GetDrawArgs(CInstance* self, const SValue* args, CSprite** sprite, int32_t* frame);

// Over width x height 4-byte pixels: alpha byte set to 255, or the first and
// third byte exchanged (BGRA <-> RGBA); both return the address past the last
// pixel.
uint8_t* Pixels_SetOpaque(void* pixels, int32_t width, int32_t height);
uint8_t* Pixels_SwapRedBlue(void* pixels, int32_t width, int32_t height);
