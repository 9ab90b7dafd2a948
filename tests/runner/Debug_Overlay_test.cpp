// The game's page of the debug overlay: the pointer mapped through the room
// and its first view, the tap sequences and the corner menu's buttons
// through the input state, and on llvmpipe the menu drawn by the overlay at
// the end of the frame once start-up's host is installed.
#include "runner/debug/Debug_Overlay.h"

#include <vector>

#include "graphics/GraphicsFixture.h"
#include "graphics/overlay/Graphics_Overlay.h"
#include "graphics/state/TexturesM.h"
#include "platform/Window.h"
#include "runner/input/IO_Input.h"
#include "runner/TestWorld.h"

namespace {

class OverlayInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_DebugOverlayFlags = 0;
        g_OverlayTapIndex = 0;
        g_WindowedWidth = 100;
        g_WindowedHeight = 100;
        IO_Init();
        g_BackBufferWidth = g_BackBufferHeight = 100;
    }
    void Tap(int x, int y)
    {
        // The window's mouse position, as its mouse-move messages leave it.
        g_Win32MouseX = x;
        g_Win32MouseY = y;
        IO_PostMouseDown(1, x, y);
        IO_PostMouseUp(1, x, y);
        IO_StartStep();
        DebugOverlay_HandleInput();
        IO_StartStep();
    }
    void TapSequence(const uint32_t* sequence, int length)
    {
        for (int i = 0; i < length; ++i) Tap((int)(sequence[i] & 0xFF) * 10 + 5, (int)((sequence[i] >> 8) & 0xFF) * 10 + 5);
    }
};

TEST_F(OverlayInputTest, ThePointerFollowsTheRoomOrItsFirstViewsPort)
{
    struct Case {
        const char* name;
        bool room, views, visible;
        int32_t mouseX, mouseY, x, y;
    };
    const Case cases[] = {
        {"no room: the back buffer", false, false, false, 30, 70, 30, 70},
        {"the room's size", true, false, false, 30, 70, 60, 35},
        {"views on, view 0 shown: its port", true, true, true, 30, 70, 15, 70},
        {"views on, view 0 hidden: the room", true, true, false, 30, 70, 60, 35},
        // A large position times a large room stays in 64 bits.
        {"no overflow", true, false, false, 1 << 30, 0, (int32_t)(((int64_t)1 << 30) * 200 / 100), 0},
    };
    for (const Case& c : cases) {
        if (c.room) {
            CRoom* room = TestWorld_Begin();
            room->room_width = 200;
            room->room_height = 50;
            room->view_enabled = c.views;
            room->m_Views[0].view_visible = c.visible;
            room->m_Views[0].view_wport = 50;
            room->m_Views[0].view_hport = 100;
        }
        g_MouseX[0] = c.mouseX;
        g_MouseY[0] = c.mouseY;
        DebugOverlay_HandleInput();
        EXPECT_EQ(g_OverlayPointerX, c.x) << c.name;
        EXPECT_EQ(g_OverlayPointerY, c.y) << c.name;
        if (c.room) TestWorld_End();
    }
    EXPECT_EQ(g_DebugOverlayFlags, 0u); // no click: no tap
}

TEST_F(OverlayInputTest, MenuOpensExpandsTogglesAndCloses)
{
    TapSequence(g_OverlayTapsOpen, OVERLAY_TAPS_OPEN);
    EXPECT_EQ(g_DebugOverlayFlags, OVERLAY_MENU);
    TapSequence(g_OverlayTapsExpand, OVERLAY_TAPS_EXPAND);
    EXPECT_EQ(g_DebugOverlayFlags, OVERLAY_MENU | OVERLAY_MENU_EXPANDED);
    struct Case {
        int x, y;
        uint32_t flags;
    };
    const Case cases[] = {
        {11, 11, OVERLAY_MENU | OVERLAY_MENU_EXPANDED | OVERLAY_FPS},  // the FPS line's corner
        {73, 25, OVERLAY_MENU | OVERLAY_MENU_EXPANDED},                 // and its other corner
        {11, 31, OVERLAY_MENU | OVERLAY_MENU_EXPANDED | OVERLAY_AUDIO_CHANNELS},
        {10, 31, OVERLAY_MENU | OVERLAY_MENU_EXPANDED | OVERLAY_AUDIO_CHANNELS}, // on the edge: no toggle
        {50, 60, OVERLAY_MENU | OVERLAY_MENU_EXPANDED | OVERLAY_AUDIO_CHANNELS},
        {21, 81, OVERLAY_AUDIO_CHANNELS}, // CLOSE (windowed width 100: x from 21 to 83)
    };
    for (const Case& c : cases) {
        Tap(c.x, c.y);
        EXPECT_EQ(g_DebugOverlayFlags, c.flags) << c.x << "," << c.y;
    }
}

TEST_F(OverlayInputTest, CloseWhileNotExpandedAlsoFeedsTheExpandSequence)
{
    // One tap of the expand sequence matched already.
    g_DebugOverlayFlags = OVERLAY_MENU;
    g_OverlayTapIndex = 1;
    // CLOSE (x 21..83, y 81..95 with a windowed width of 100) is cell (2, 8),
    // which is not the sequence's next entry: the tap closes the menu and
    // resets the sequence.
    Tap(25, 85);
    EXPECT_EQ(g_DebugOverlayFlags, 0u);
    EXPECT_EQ(g_OverlayTapIndex, 0);
}

// The menu through the host start-up installs, drawn by the overlay at the
// end of its frame.
class DebugOverlayDrawTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        DebugOverlay_InstallHost();
        g_DebugOverlayFlags = 0;
        // A white font image: each glyph is a solid block of the text colour.
        std::vector<uint32_t> white(256 * 128, 0xFFFFFFFFu);
        STextureInfo info{};
        g_OverlayFontTexture = TexturesM_CreateFromPixels(white.data(), 256, 128, &info);
        ASSERT_NE(g_OverlayFontTexture, nullptr);
    }
    void TearDown() override
    {
        g_OverlayHost = {};
        g_DebugOverlayFlags = 0;
        TexturesM_Free(g_OverlayFontTexture);
        g_OverlayFontTexture = nullptr;
        GraphicsTest::TearDown();
    }
    // One frame on a white back buffer with the given switch word, read back.
    std::vector<uint32_t> DrawFrame(uint32_t flags)
    {
        GR_D3D_Clear(0xFFFFFFFF, 1.0f, 0, 7);
        g_DebugOverlayFlags = flags;
        Overlay_BeginFrame();
        Overlay_EndFrame();
        return Read();
    }
};

TEST_F(DebugOverlayDrawTest, TheMenuDarkensTheTopAndShowsItsSwitchesWhenExpanded)
{
    const uint32_t white = 0xFFFFFFFFu;
    // Closed: nothing over the frame.
    auto px = DrawFrame(0);
    EXPECT_EQ(px[2 * W + 2], white);
    EXPECT_EQ(px[12 * W + 12], white);
    // Open: the strip darkens the top; the runner's line lies at y 40.
    px = DrawFrame(OVERLAY_MENU);
    const uint32_t strip = px[2 * W + 2];
    EXPECT_LT(strip & 0xFF, 0x80u) << std::hex << strip;
    EXPECT_EQ(px[12 * W + 12], strip);
    EXPECT_EQ(px[42 * W + 32], white);
    // Expanded: "FPS : OFF" at (10, 10) in white over the strip.
    px = DrawFrame(OVERLAY_MENU | OVERLAY_MENU_EXPANDED);
    EXPECT_EQ(px[2 * W + 2], strip);
    EXPECT_EQ(px[12 * W + 12], white);
}

} // namespace
