// Sprites made in a test: masks drawn as rows of text ('#' solid), and frame
// bitmaps as rows of text too ('#' an opaque pixel, '+' a pixel of alpha 1,
// anything else transparent); each frame bitmap a 32-bit bitmap of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "assets/Sprite_Class.h"

namespace sprite_test {

// A bitmap sprite (kind 0, owning no page entries) of the rows' size with
// `frames` frames and one precise mask per entry of `masks`.
std::unique_ptr<CSprite> MaskSprite(const std::vector<std::vector<std::string>>& masks, int32_t xorigin = 0,
                                    int32_t yorigin = 0, int32_t frames = -1);
// A bitmap sprite whose frames are bitmaps drawn by the rows; no masks.
std::unique_ptr<CSprite> BitmapSprite(const std::vector<std::vector<std::string>>& frames);
// The mask as rows of text.
std::vector<std::string> MaskRows(const SSpriteMask& mask, int32_t width, int32_t height);

} // namespace sprite_test
