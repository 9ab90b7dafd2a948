// The graphics engine started on a hidden window (llvmpipe under
// SDL_VIDEODRIVER=offscreen) with a scene open, and helpers that draw
// through the vertex batch and read the back buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "GL_TestWindow.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/primitives/Graphics_Primitive.h"
#include "graphics/state/Graphics_VertexBatch.h"

struct V16 {
    float x, y, z;
    uint32_t colour;
};
struct V24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

class GraphicsTest : public ::testing::Test {
protected:
    static constexpr int W = 64, H = 48;
    GLTestWindow win;

    void SetUp() override
    {
        ASSERT_TRUE(win.Open(W, H));
        // What the window module records when it creates the game's window.
        g_ClientWidth = g_WindowedWidth = W;
        g_ClientHeight = g_WindowedHeight = H;
        ASSERT_TRUE(GR_D3D_Init(win.window, W, H, 0));
        ASSERT_TRUE(Start_Frame());
    }
    void TearDown() override
    {
        // Back to 2D drawing at depth 0, as the room's draw leaves it, for
        // the tests after this one in the process.
        GR_SetD3DMode(false);
        GR_SetDepth(0);
        if (g_SceneDepth == 1) End_Frame(false);
        GR_D3D_Shutdown();
    }

    std::vector<uint32_t> Read()
    {
        GraphicsFlush();
        std::vector<uint32_t> px((size_t)g_BackBufferWidth * g_BackBufferHeight);
        EXPECT_TRUE(g_Device->ReadTargetPixels(0, 0, g_BackBufferWidth, g_BackBufferHeight, px.data()));
        return px;
    }

    static void Tri(V16* v, float x0, float y0, float x1, float y1, float x2, float y2, uint32_t c, float z = 0)
    {
        v[0] = V16{x0, y0, z, c};
        v[1] = V16{x1, y1, z, c};
        v[2] = V16{x2, y2, z, c};
    }

    // Two triangles over [x1, x2) x [y1, y2) in room coordinates.
    static void Quad(float x1, float y1, float x2, float y2, uint32_t c, float z = 0,
                     SDeviceTexture* texture = nullptr)
    {
        auto* v = static_cast<V16*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, texture, 16, 6));
        ASSERT_NE(v, nullptr);
        Tri(v, x1, y1, x2, y1, x1, y2, c, z);
        Tri(v + 3, x2, y1, x2, y2, x1, y2, c, z);
    }
};
