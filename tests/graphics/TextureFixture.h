// The graphics fixture with the texture table taken down before the device,
// and helpers that make textures of known pixels and check drawn pixels
// against where the geometry puts them.
#pragma once

#include <cmath>
#include <functional>
#include <vector>

#include "GraphicsFixture.h"
#include "graphics/primitives/Graphics_Primitive.h"
#include "graphics/textures/Graphics_Surface.h"
#include "graphics/textures/Graphics_Texture.h"

class TextureDrawTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        g_DrawColour = 0xFF000000u;
        g_DrawAlpha = 255;
        GR_InitCircleTable();
    }
    void TearDown() override
    {
        Surface_Shutdown();
        GraphicsTest::TearDown();
    }

    // A texture of w x h pixels given as 0xAARRGGBB words, rows top-down.
    static int MakeTexture(int w, int h, const std::vector<uint32_t>& pixels)
    {
        return Texture_CreateFromData(w, h, pixels.data(), w * h * 4);
    }

    // A 4 x 4 texture of four 2 x 2 quadrants: red, green / blue, white.
    static std::vector<uint32_t> Quadrants()
    {
        std::vector<uint32_t> px(16);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                px[y * 4 + x] = y < 2 ? (x < 2 ? 0xFFFF0000u : 0xFF00FF00u) : (x < 2 ? 0xFF0000FFu : 0xFFFFFFFFu);
        return px;
    }

    // Every pixel compared with what `expected` says of the room position of
    // its centre (pixel i has its centre at room i + 0.5). Returns the
    // number of mismatches, reporting the first few.
    int Compare(const std::function<uint32_t(float, float)>& expected)
    {
        auto px = Read();
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t want = expected(x + 0.5f, y + 0.5f), got = px[y * W + x];
                if (want != got && wrong++ < 4)
                    ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " expected " << want << " got " << got;
            }
        return wrong;
    }
};
