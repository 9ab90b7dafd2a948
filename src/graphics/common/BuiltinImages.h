// The images the runner carries itself, made when the runner starts: the
// particle shapes and the built-in font's image. They are drawn by this
// module's own code (no image files), laid out as the texture module's
// embedded image table: int32 count, then per image its int32 size and the
// int32 offset of its data from the table's start; each image is a "RAW "
// block of 32-bit R, G, B, A pixels.
#pragma once

#include <cstdint>

// Image numbers of the table.
constexpr int BUILTIN_IMAGE_NONE = 0;              // a 1 x 1 clear image
constexpr int BUILTIN_IMAGE_FIRST_SHAPE = 1;       // 1..14: the particle shapes, 64 x 64
constexpr int BUILTIN_IMAGE_SHAPE_COUNT = 14;
constexpr int BUILTIN_IMAGE_FONT = 15;             // the built-in font, 256 x 128
constexpr int BUILTIN_IMAGE_COUNT = 16;
constexpr int BUILTIN_FONT_IMAGE_WIDTH = 256, BUILTIN_FONT_IMAGE_HEIGHT = 128;

// The table, made at the first call and kept for the life of the process.
// `glyphs` is the built-in font's glyph table: 4 bytes (x, y, width, height
// in the font image) for each of the characters 32 to 32 + glyphCount - 1;
// each character's shape is drawn into its box.
const void* BuiltinImages_Table(const uint8_t* glyphs, int glyphCount);
