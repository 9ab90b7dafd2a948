// The runner's own images: the table's layout, the particle shapes, and the
// built-in font's letters inside their glyph boxes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "assets/Font_Class.h"
#include "graphics/common/BuiltinImages.h"

namespace {

uint32_t Word(const uint8_t* at)
{
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// Image i of the table: its "RAW " block, width and height.
struct Raw {
    const uint8_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    uint8_t AlphaAt(uint32_t x, uint32_t y) const { return pixels[(y * width + x) * 4 + 3]; }
};

Raw Image(const uint8_t* table, int i)
{
    const uint8_t* block = table + Word(table + 4 * (2 * i + 2));
    EXPECT_EQ(std::memcmp(block, "RAW ", 4), 0);
    EXPECT_EQ(Word(block + 12), 0u);  // 32-bit pixels
    EXPECT_EQ(Word(table + 4 * (2 * i + 1)), 16 + Word(block + 4) * Word(block + 8) * 4);
    return Raw{block + 16, Word(block + 4), Word(block + 8)};
}

TEST(BuiltinImages, TheTableHoldsTheShapesAndTheFontImage)
{
    const auto* table = static_cast<const uint8_t*>(BuiltinImages_Table(g_DefaultFontGlyphs, 105));
    ASSERT_EQ(Word(table), (uint32_t)BUILTIN_IMAGE_COUNT);
    for (int s = 0; s < BUILTIN_IMAGE_SHAPE_COUNT; ++s) {
        const Raw r = Image(table, BUILTIN_IMAGE_FIRST_SHAPE + s);
        EXPECT_EQ(r.width, 64u);
        EXPECT_EQ(r.height, 64u);
        // Every shape shows something and leaves the corner clear.
        int shown = 0;
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x) shown += r.AlphaAt(x, y) > 0;
        EXPECT_GT(shown, 0) << "shape " << s;
        EXPECT_EQ(r.AlphaAt(0, 0), 0) << "shape " << s;
    }

    const Raw font = Image(table, BUILTIN_IMAGE_FONT);
    ASSERT_EQ(font.width, (uint32_t)BUILTIN_FONT_IMAGE_WIDTH);
    ASSERT_EQ(font.height, (uint32_t)BUILTIN_FONT_IMAGE_HEIGHT);
    // Solid pixels per character's glyph box: none for the space, some for
    // every other character, and none outside all boxes.
    std::vector<bool> inBox(font.width * font.height, false);
    for (int c = 32; c <= 136; ++c) {
        const uint8_t* g = g_DefaultFontGlyphs + 4 * (c - 32);
        int solid = 0;
        for (uint32_t y = g[1]; y < (uint32_t)g[1] + g[3] && y < font.height; ++y)
            for (uint32_t x = g[0]; x < (uint32_t)g[0] + g[2] && x < font.width; ++x) {
                solid += font.AlphaAt(x, y) == 255;
                inBox[y * font.width + x] = true;
            }
        if (c == 32) EXPECT_EQ(solid, 0);
        else EXPECT_GT(solid, 0) << "character " << c;
    }
    for (uint32_t y = 0; y < font.height; ++y)
        for (uint32_t x = 0; x < font.width; ++x)
            if (!inBox[y * font.width + x]) { EXPECT_EQ(font.AlphaAt(x, y), 0) << x << ", " << y; }
}

} // namespace
