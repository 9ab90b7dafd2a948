// Fonts as the writer takes them: the records of the FONT chunk, and the
// chunk's closing table of the characters sprite fonts' frames stand for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fwpack {

struct FontGlyph {
    uint16_t character = 32;
    int16_t x = 0, y = 0, width = 0, height = 0;
    int16_t shift = 0, offset = 0;
};

struct Font {
    bool present = true;  // false: offset 0 in the list (an empty slot)
    std::string name = "font";
    std::optional<std::string> faceName = std::string("Arial");
    int32_t size = 12;
    bool bold = false, italic = false;
    uint16_t first = 32;
    uint8_t charset = 0;    // written when non-zero
    uint8_t antialias = 0;  // antialias level + 1; 0 writes none
    int32_t last = 127;
    int32_t page = -1;      // index in Game::texturePages, -1 for none
    float xscale = 1.0f, yscale = 1.0f;
    std::vector<FontGlyph> glyphs;  // written in this order
    // Written instead of the glyph count (to make malformed files).
    std::optional<uint32_t> glyphCountOverride;
    // Written instead of the offset of glyph i (i, offset).
    std::vector<std::pair<size_t, uint32_t>> glyphOffsetOverrides;
};

// The character table the FONT chunk ends with: entries 0-127 their own
// index, 128-255 "?".
std::vector<uint16_t> DefaultFontCharTable();

} // namespace fwpack
