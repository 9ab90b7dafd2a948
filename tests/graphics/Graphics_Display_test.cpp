// Device start-up, the frame bracket, resets (through the test switch that
// stands in for a lost device), anti-aliasing and the display services.
#include <cstring>

#include "GraphicsFixture.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/textures/Graphics_Surface.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/state/TexturesM.h"
#include "platform/Window.h"

namespace {

// The value is read from the device itself, not from the shadow in g_RenderStates, so the test
// sees what reached the device. It starts at 0 in case the call writes nothing.
uint32_t DeviceState(D3DRENDERSTATETYPE s)
{
    uint32_t v = 0;
    g_Device->GetRenderState(s, &v);
    return v;
}

TEST_F(GraphicsTest, TheFrameBracketOpensAndClosesOnce)
{
    // The fixture hands each test an open frame, so the scene depth is 1 on entry.
    EXPECT_EQ(g_SceneDepth, 1);
    EXPECT_FALSE(Display_BeginScene()); // a second begin inside the scene does nothing
    EXPECT_EQ(g_SceneDepth, 1);
    // Setting the pending flag shows whether ending a frame without presenting still shows the
    // window.
    g_WindowShowPending = 1;
    EXPECT_TRUE(End_Frame(false));
    EXPECT_EQ(g_SceneDepth, 0);
    EXPECT_EQ(g_WindowShowPending, 1); // not presented, so not shown
    EXPECT_FALSE(Display_EndScene());  // outside a scene: nothing
    ASSERT_TRUE(Start_Frame());
    EXPECT_TRUE(End_Frame(true));
    EXPECT_EQ(g_WindowShowPending, 0);
    // The test reopens a frame so it ends in the state it found.
    EXPECT_TRUE(Start_Frame());
}

TEST_F(GraphicsTest, AReportedResetRecreatesTheBackBufferAndRestoresTheStates)
{
    GR_SetBlendMode(1);
    Quad(0, 0, 8, 8, 0xFFFFFFFFu);
    End_Frame(false);
    // The pending size is only applied when the device is reset.
    g_PendingWidth = 40;
    g_PendingHeight = 30;
    // The reset is only reported here; it is carried out by the next Start_Frame.
    Display_TestSimulateReset();
    ASSERT_TRUE(Start_Frame());
    EXPECT_EQ(g_BackBufferWidth, 40);
    EXPECT_EQ(g_BackBufferHeight, 30);
    EXPECT_EQ(g_Device->BackBufferWidth(), 40u);
    // Once applied, the pending width goes back to -1, meaning nothing is waiting.
    EXPECT_EQ(g_PendingWidth, -1);
    EXPECT_EQ(g_WindowedWidth, 40);
    // Every requested state is on the device again, and drawing goes on.
    EXPECT_EQ(DeviceState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(DeviceState(D3DRS_SRCBLEND), (uint32_t)D3DBLEND_SRCALPHA);
    EXPECT_EQ(DeviceState(D3DRS_DESTBLEND), (uint32_t)D3DBLEND_ONE);
    GR_SetBlendMode(0);
    GR_SetViewport(0, 0, 40, 30);
    GR_SetViewArea(0, 0, 40, 30, 0);
    // The quad covers x 30..40 and y 20..30, so pixel (35, 25), at index 25 x 40 + 35, lies inside
    // it.
    Quad(30, 20, 40, 30, 0xFF00FF00u);
    auto px = Read();
    ASSERT_EQ(px.size(), 40u * 30u);
    EXPECT_EQ(px[25 * 40 + 35], 0xFF00FF00u);
    EXPECT_EQ(px[5 * 40 + 5], 0xFF000000u); // the new back buffer
    // Only once: the next frame begins without a reset.
    End_Frame(false);
    // A pending width with no reported reset is not applied, so the width stays 40.
    g_PendingWidth = 20;
    ASSERT_TRUE(Start_Frame());
    EXPECT_EQ(g_BackBufferWidth, 40);
}

// The end of a frame takes down one render-target level a script left
// pushed; a deeper stack is dropped, and the targets stay as they are.
TEST_F(GraphicsTest, EndSceneTakesDownOneLevelAndDropsADeeperStack)
{
    // GetRenderTarget adds a reference to the surface; it is released at the end of the test.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(g_Device->GetRenderTarget(0, &back), D3D_OK);
    const int surface = Surface_Create(8, 8, -1);
    SDeviceTexture* texture = Texture_GetDeviceTexture(Surface_GetTexture(surface));
    ASSERT_NE(texture, nullptr);
    // Each round pushes one level, then two, and sets the texture's surface as the target at each
    // level.
    for (int levels : {1, 2}) {
        for (int i = 0; i < levels; ++i) {
            ASSERT_TRUE(TexturesM_PushRenderTarget());
            ASSERT_TRUE(TexturesM_SetRenderTarget(0, texture));
        }
        IDirect3DSurface9* inner = nullptr;
        ASSERT_EQ(g_Device->GetRenderTarget(0, &inner), D3D_OK);
        ASSERT_NE(inner, back);
        ASSERT_TRUE(End_Frame(false));
        EXPECT_EQ(g_RenderTargetDepth, 0) << levels;
        IDirect3DSurface9* now = nullptr;
        ASSERT_EQ(g_Device->GetRenderTarget(0, &now), D3D_OK);
        // With one level, End_Frame restores the back buffer. With two levels the stack is dropped
        // and the inner surface remains the target.
        EXPECT_EQ(now, levels == 1 ? back : inner) << levels;
        // Both references taken in this round are released, and the back buffer is set again by
        // hand so the next round starts from it.
        now->Release();
        inner->Release();
        g_Device->SetRenderTarget(0, back);
        // The next round, and the fixture, expect an open frame.
        ASSERT_TRUE(Start_Frame());
    }
    back->Release();
    Surface_Free(surface, true);
}

TEST_F(GraphicsTest, AntiAliasingTheDeviceRejectsResetsWithout)
{
    // Asking for 16 samples also switches the pending swap effect to discard.
    Display_SetMultisample(16);
    EXPECT_EQ(g_PendingMultiSample, 16);
    EXPECT_EQ(g_PendingSwapEffect, (int)D3DSWAPEFFECT_DISCARD);
    // Bit n of the caps is set when the device supports n samples.
    const bool has16 = (g_MultiSampleCaps >> 16) & 1;
    ASSERT_TRUE(GR_ResetDevice());
    // When the device lacks 16 samples, the reset falls back to no multisampling and the copy swap
    // effect.
    if (!has16) {
        EXPECT_EQ(g_PendingMultiSample, 0);
        EXPECT_EQ(g_PendingSwapEffect, (int)D3DSWAPEFFECT_COPY);
    }
    // Four samples where the device has them: an edge is blended.
    if ((g_MultiSampleCaps >> 4) & 1) {
        Display_SetMultisample(4);
        ASSERT_TRUE(GR_ResetDevice());
        EXPECT_EQ(g_PresentParams.MultiSampleType, 4);
        GR_SetViewArea(0, 0, W, H, 0);
        auto* v = static_cast<V16*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, 16, 3));
        // The triangle's long edge runs diagonally from (40, 0) to (0, 40), so pixels along it are
        // only partly covered.
        Tri(v, 0, 0, 40, 0, 0, 40, 0xFFFFFFFFu);
        auto px = Read();
        EXPECT_EQ(px[5 * W + 5], 0xFFFFFFFFu);
        int partial = 0;
        // A pixel counts as partly covered when its low channel is neither 0 nor 255.
        for (uint32_t c : px) partial += (c & 0xFF) != 0 && (c & 0xFF) != 0xFF;
        EXPECT_GT(partial, 0);
    }
    // Three samples is not accepted; it clears the pending count and goes back to the copy swap
    // effect.
    Display_SetMultisample(3);
    EXPECT_EQ(g_PendingMultiSample, 0);
    EXPECT_EQ(g_PendingSwapEffect, (int)D3DSWAPEFFECT_COPY);
}

TEST_F(GraphicsTest, AdapterDescriptionMentioningIntelTurnsOnManualClears)
{
    ASSERT_GT(g_AdapterCount, 0);
    struct Case {
        const char* description;
        bool vanilla;
        bool manual;
    } cases[] = {{"Mesa INTEL(R) UHD Graphics", false, true}, {"Mesa iNtEl", true, false}, {"llvmpipe", false, false}};
    for (const Case& c : cases) {
        // Both switches are cleared before each case so the previous case cannot leave them on.
        g_ManualClears = g_OneDrawPerBuffer = 0;
        // snprintf cuts the description to fit the adapter's buffer.
        std::snprintf(g_Adapters[0].description, sizeof g_Adapters[0].description, "%s", c.description);
        g_DeviceSwitches.vanillaGFX = c.vanilla;
        Display_CheckManualClears();
        EXPECT_EQ(g_ManualClears != 0, c.manual) << c.description;
        EXPECT_EQ(g_OneDrawPerBuffer != 0, c.manual) << c.description;
    }
    // The switch is global, so it is cleared for the tests that follow.
    g_DeviceSwitches.vanillaGFX = false;
}

TEST_F(GraphicsTest, DisplayServicesReadTheDesktop)
{
    // The offscreen desktop is 24-bit colour in 32-bit words: a 32-bit desktop.
    EXPECT_EQ(Display_GetColourDepth(), 32);
    EXPECT_GT(Display_GetWidth(), 0);
    EXPECT_GT(Display_GetHeight(), 0);
    EXPECT_TRUE(Display_ShadersSupported());
    EXPECT_GE(g_MaxRenderTargets, 1);
    EXPECT_LE(g_MaxRenderTargets, 4);
    // An unknown test code returns false.
    EXPECT_FALSE(Display_TestAll(12345, 0, 0, 0));
    Display_SetVSync(true);
    EXPECT_EQ(g_VSync, 1);
    // Screen sizes are clamped to the desktop and set the 2D view.
    GR_SetScreenSize(100000, 32);
    EXPECT_EQ(g_ScreenWidth, Display_GetWidth());
    EXPECT_EQ(g_ScreenHeight, 32);
    EXPECT_EQ(g_ViewArea.height, 32.0f);
}

// The start-up tests open their own window and device instead of using the fixture.
TEST(GraphicsStartupTest, FullScreenUsesTheDesktopSize)
{
    GLTestWindow win;
    ASSERT_TRUE(win.Open(100, 80));
    g_ClientWidth = 100, g_ClientHeight = 80;
    // Flag 0x1 asks for full screen, so the back buffer takes the desktop size rather than 100 x
    // 80.
    ASSERT_TRUE(GR_D3D_Init(win.window, 100, 80, 0x1));
    EXPECT_EQ(g_Fullscreen, 1);
    EXPECT_EQ(g_BackBufferWidth, Display_GetWidth());
    EXPECT_EQ(g_BackBufferHeight, Display_GetHeight());
    GR_D3D_Shutdown();
    // After shutdown the device pointer is null, and frame calls and vertex allocation all refuse.
    EXPECT_EQ(g_Device, nullptr);
    EXPECT_FALSE(Start_Frame());
    EXPECT_FALSE(End_Frame(true));
    EXPECT_EQ(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, 16, 3), nullptr);
}

TEST(GraphicsStartupTest, StartupFlagsChooseVSyncInterpolationAndAspect)
{
    GLTestWindow win;
    ASSERT_TRUE(win.Open(64, 48));
    g_ClientWidth = 64, g_ClientHeight = 48;
    // These three flags together turn on vsync, texture interpolation and aspect keeping.
    ASSERT_TRUE(GR_D3D_Init(win.window, 64, 48, 0x2 | 0x8 | 0x10));
    EXPECT_EQ(g_VSync, 1);
    EXPECT_EQ(g_PresentParams.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
    EXPECT_TRUE(GR_GetTextureInterpolation());
    EXPECT_EQ(g_RenderStates.GetSamplerState(0, SS_MAGFILTER), 0u);
    EXPECT_EQ(g_KeepAspectRatio, 1);
    // A pending width of -1 means no resize is waiting after start-up.
    EXPECT_EQ(g_PendingWidth, -1);
    GR_D3D_Shutdown();
}

// display_aa holds each multisample count the device takes as its own bit.
TEST(GraphicsStartupTest, TheDisplaysMultisampleCountsAreTheAntialiasBits)
{
    GLTestWindow win;
    ASSERT_TRUE(win.Open(64, 48));
    g_ClientWidth = 64, g_ClientHeight = 48;
    ASSERT_TRUE(GR_D3D_Init(win.window, 64, 48, 0));
    uint32_t expected = 0;
    // The expected mask is built from the same query the engine makes. Each supported count n is
    // ORed in as the value n, so 4 samples sets 0x4 and 16 sets 0x10.
    for (uint32_t n : {2u, 4u, 8u, 16u}) {
        uint32_t quality = 0;
        if (g_D3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 1, (int)n, &quality) == D3D_OK)
            expected |= n;
    }
    EXPECT_EQ(g_DisplayAASupport, expected);
    GR_D3D_Shutdown();
}

} // namespace
