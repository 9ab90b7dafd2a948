// Colour conversions at their edges: 0, 127, 128 and 255 channels, alpha
// below, inside and above 0..1, hue wrap-around and halves rounding to even.
#include "graphics/common/Graphics_Colour.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

TEST(GraphicsColour, AlphaToByte)
{
    // The expected bytes follow alpha times 255 cut down to a whole number: 0.25 gives 63 from
    // 63.75 and 0.999 gives 254 from 254.745. Values below 0, above 1, or NaN are held to 0 and
    // 255.
    const struct {
        double alpha;
        int byte;
    } cases[] = {{0.5, 127}, {1.2, 255}, {-1, 0},   {0, 0},   {1, 255},         {0.25, 63},
                 {0.999, 254}, {1e300, 255}, {-0.0, 0}, {NAN, 0}, {128.0 / 255.0, 128}, {0.0001, 0}};
    // Streaming the alpha names the failing case in the report.
    for (const auto& c : cases) EXPECT_EQ(Colour_AlphaToByte(c.alpha), c.byte) << c.alpha;
}

TEST(GraphicsColour, ScriptAndDeviceColours)
{
    // Colour_ToARGB swaps the low and third bytes and puts the alpha argument in the top byte. For
    // 0x0000FF with 255 the result is 0xFFFF0000. The colour's own top byte is dropped, so
    // 0xFF123456 with 1 gives 0x01563412.
    const struct {
        uint32_t colour;
        int alpha;
        uint32_t argb;
    } cases[] = {
        {0x0000FF, 255, 0xFFFF0000u}, {0xFF0000, 0, 0x000000FFu},   {0x00FF00, 128, 0x8000FF00u},
        {0x7F8081, 127, 0x7F81807Fu}, {0xFF123456u, 1, 0x01563412u}, {0, 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Colour_ToARGB(c.colour, c.alpha), c.argb) << std::hex << c.colour;
    // Only the top byte is replaced; the low three bytes pass through unchanged.
    EXPECT_EQ(Colour_SetAlphaByte(0x12345678u, 0x80), 0x80345678u);
    EXPECT_EQ(Colour_SetAlphaByte(0xFFFFFFFFu, 0), 0x00FFFFFFu);
}

// Colour_Lerp takes the weight as a float and Colour_Merge as a double, so each case is run
// through both; at these weights they agree and each half rounds to the even integer, as 2.5 gives
// 2.
TEST(GraphicsColour, LerpAndMergeRoundHalvesToEven)
{
    const struct {
        uint32_t a, b;
        double t;
        uint32_t lerp, merge;
    } cases[] = {
        {0x000000, 0xFFFFFF, 0.5, 0x808080, 0x808080},  // 127.5 -> 128
        {0x010203, 0x020304, 0.5, 0x020204, 0x020204},  // 1.5 -> 2, 2.5 -> 2, 3.5 -> 4
        {0x7F7F7F, 0x808080, 0.5, 0x808080, 0x808080},
        {0x0000FF, 0xFF0000, 0.0, 0x0000FF, 0x0000FF},
        {0x0000FF, 0xFF0000, 1.0, 0xFF0000, 0xFF0000},
        {0xFF000000u, 0x00000000, 0.5, 0x000000, 0x000000}, // top bytes are not channels
        {0x000000, 0x0000FF, 0.25, 0x000040, 0x000040},     // 63.75 -> 64
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Colour_Lerp(c.a, c.b, (float)c.t), c.lerp) << std::hex << c.a << " " << c.b << " " << c.t;
        EXPECT_EQ(Colour_Merge(c.a, c.b, c.t), c.merge) << std::hex << c.a << " " << c.b << " " << c.t;
    }
    // Merge rounds 1 - t to single precision first: with t = 0.1 the weight
    // of a is 0.89999998, so 255 x s + 0 x t = 229.49999 rounds down.
    EXPECT_EQ(Colour_Merge(0x0000FF, 0x000000, 0.1), 0x0000E5u);
}

TEST(GraphicsColour, RecordsAndHSV)
{
    // Colour_SetRGB stores its arguments in reverse, so rec[0] holds the third one. Colour_FromRGB
    // reads rec[0] back as the low byte, giving 0x563412.
    uint8_t rec[3];
    Colour_SetRGB(rec, 0x12, 0x34, 0x56);
    EXPECT_EQ(rec[0], 0x56);
    EXPECT_EQ(rec[2], 0x12);
    EXPECT_EQ(Colour_FromRGB(rec), 0x563412u);
    // Colour_SetHSV stores its three arguments in the order given.
    Colour_SetHSV(rec, 1, 2, 3);
    EXPECT_EQ(rec[0], 1);
    EXPECT_EQ(rec[2], 3);

    // Hue runs 0..255 for a full turn, so 120 degrees is 120 x 255 / 360 = 85 and 240 is 170.
    // Greys have saturation 0 and hue 0.
    const struct {
        uint32_t colour;
        uint8_t h, s, v;
    } toHsv[] = {
        {0x0000FF, 0, 255, 255},   // red
        {0x00FF00, 85, 255, 255},  // green: 120 degrees
        {0xFF0000, 170, 255, 255}, // blue: 240 degrees
        {0xFFFFFF, 0, 0, 255},     {0x000000, 0, 0, 0},     {0x808080, 0, 0, 128},
        {0x7F7F7F, 0, 0, 127},     {0xFF00FF, 213, 255, 255}, // magenta: 300 degrees -> 212.5 -> 213
        {0x80007F, 212, 255, 128}, // red 127, blue 128: blue the largest
        {0x0080FF, 21, 255, 255},  // orange: 30 degrees
    };
    for (const auto& c : toHsv) {
        uint8_t hsv[3];
        Colour_GetHSV(hsv, c.colour);
        EXPECT_EQ(hsv[0], c.h) << std::hex << c.colour;
        EXPECT_EQ(hsv[1], c.s) << std::hex << c.colour;
        EXPECT_EQ(hsv[2], c.v) << std::hex << c.colour;
    }

    // With saturation 128 at full value, the two weaker channels come out at 255 x 127 / 255 =
    // 127, which is 0x7F; the low byte stays at 0xFF.
    const struct {
        uint8_t h, s, v;
        uint32_t colour;
    } toColour[] = {
        {0, 0, 128, 0x808080}, {0, 0, 127, 0x7F7F7F},   {0, 0, 255, 0xFFFFFF}, {0, 255, 0, 0x000000},
        {0, 255, 255, 0x0000FF}, {255, 255, 255, 0x0000FF}, // hue 255 is 360 degrees, taken as 0
        {85, 255, 255, 0x00FF00}, {170, 255, 255, 0xFF0000}, {0, 128, 255, 0x7F7FFF},
    };
    for (const auto& c : toColour) {
        const uint8_t hsv[3] = {c.h, c.s, c.v};
        EXPECT_EQ(Colour_HSVToColour(hsv), c.colour) << (int)c.h << "," << (int)c.s << "," << (int)c.v;
    }
}

} // namespace
