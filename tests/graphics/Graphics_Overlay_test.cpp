// The debug overlay: timing markers and their limits, the frame-rate figures
// over many frames (on a clock the test sets), the tap sequences, the host's
// page called every frame, text advances with tabs, and on llvmpipe the text
// quads, the timing bar, the page drawn on top of it and the pixel space
// handing back the matrices it found.
#include "graphics/overlay/Graphics_Overlay.h"

#include <cstring>
#include <functional>
#include <string>

#include "GraphicsFixture.h"
#include "base/Timing.h"
#include "common/CaptureConsole.h"
#include "graphics/state/TexturesM.h"

namespace {

int64_t s_Now = 0;
int64_t TestClock() { return s_Now; }

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_Now = 0;
        Overlay_ResetFigures();
        // No frame open, as the graphics start-up leaves it.
        g_OverlayInFrame = 0;
        g_OverlayMarkerDepth = 0;
        g_OverlayClock_TestSeam = TestClock;
        g_PresentTime = 0;
        g_DebugOverlayFlags = 0;
        g_WindowedWidth = 100;
        g_WindowedHeight = 100;
    }
    void TearDown() override
    {
        g_OverlayClock_TestSeam = Timing_GetMicroseconds;
        g_OverlayHost = {};
    }

    // One frame of `micros` microseconds.
    void Frame(int64_t micros)
    {
        Overlay_BeginFrame();
        s_Now += micros;
        Overlay_EndFrame();
    }
};

TEST_F(OverlayTest, MarkersNestAndTotalOpensEveryFrame)
{
    Overlay_PushMarker(0xFF00FF00u, "IO"); // opens the frame on its own
    EXPECT_EQ(g_OverlayInFrame, 1);
    ASSERT_EQ(g_OverlayMarkerCount, 2);
    EXPECT_STREQ(g_OverlayMarkers[0].name, "Total");
    EXPECT_EQ(g_OverlayMarkers[0].colour, 0xFF000080u);
    s_Now = 10;
    Overlay_PushMarker(0xFF0000FFu, "Inner");
    s_Now = 25;
    Overlay_PopMarker();
    s_Now = 40;
    Overlay_PopMarker();
    EXPECT_EQ(g_OverlayMarkers[2].start, 10);
    EXPECT_EQ(g_OverlayMarkers[2].end, 25);
    EXPECT_EQ(g_OverlayMarkers[1].end, 40);
    EXPECT_EQ(g_OverlayMarkerDepth, 1); // Total is still open
    Overlay_PopMarker();
    Overlay_PopMarker(); // nothing open: nothing happens
    EXPECT_EQ(g_OverlayMarkerDepth, 0);
}

TEST_F(OverlayTest, PushesBeyondTheTableOrTheStackCloseTheEnclosingMarker)
{
    // A full table: the refused push's pop closes the marker around it.
    Overlay_BeginFrame();
    for (int i = 1; i < OVERLAY_MAX_MARKERS; ++i) {
        Overlay_PushMarker(0, "m");
        Overlay_PopMarker();
    }
    EXPECT_EQ(g_OverlayMarkerCount, OVERLAY_MAX_MARKERS);
    s_Now = 7;
    Overlay_PushMarker(0, "refused");
    EXPECT_EQ(g_OverlayMarkerCount, OVERLAY_MAX_MARKERS);
    Overlay_PopMarker();
    EXPECT_EQ(g_OverlayMarkerDepth, 0);
    EXPECT_EQ(g_OverlayMarkers[0].end, 7);

    // Nested deeper than the stack: the same rule.
    Overlay_BeginFrame();
    for (int i = 1; i < OVERLAY_MAX_DEPTH; ++i) Overlay_PushMarker(0, "nested");
    EXPECT_EQ(g_OverlayMarkerDepth, OVERLAY_MAX_DEPTH);
    Overlay_PushMarker(0, "too deep");
    EXPECT_EQ(g_OverlayMarkerCount, OVERLAY_MAX_DEPTH);
    EXPECT_EQ(g_OverlayMarkerDepth, OVERLAY_MAX_DEPTH);
}

TEST_F(OverlayTest, FiguresWaitOneHundredFramesThenTrackMinimumMaximumAndAverage)
{
    for (int i = 0; i < 101; ++i) Frame(20000); // 50 fps
    EXPECT_EQ(g_OverlayFrameCount, 101);
    EXPECT_EQ(g_FPSMin, 2147483647);
    EXPECT_EQ(g_FPSMax, -2147483647 - 1);
    EXPECT_EQ(g_FPSAverage, 30);
    EXPECT_FLOAT_EQ(g_FPSReal, 50.0f);
    struct Step {
        int64_t micros;
        int32_t min, max, average;
    };
    const Step steps[] = {
        {20000, 50, 50, 40},  // half-way from 30 to 50
        {10000, 50, 100, 70},
        {40000, 25, 100, 47}, // (70 + 25) / 2 rounded toward zero
        {30000, 25, 100, 40}, // 33.3 fps counts as 33
    };
    for (const Step& s : steps) {
        Frame(s.micros);
        EXPECT_EQ(g_FPSMin, s.min) << s.micros;
        EXPECT_EQ(g_FPSMax, s.max) << s.micros;
        EXPECT_EQ(g_FPSAverage, s.average) << s.micros;
    }
    EXPECT_NEAR(g_FPSReal, 33.333f, 0.001f);
    // The time of the last present counts into the frame.
    g_PresentTime = 5000;
    Frame(5000);
    EXPECT_FLOAT_EQ(g_FPSReal, 100.0f);
    // A frame that took no time still gives a finite rate, and stays out
    // of the figures: the maximum is not a million.
    g_PresentTime = 0;
    Frame(0);
    EXPECT_FLOAT_EQ(g_FPSReal, 1000000.0f);
    EXPECT_EQ(g_FPSMax, 100);
    EXPECT_EQ(g_FPSMin, 25);
    EXPECT_EQ(g_FPSAverage, 70); // (40 + 100) / 2: the 100 fps frame is the last counted
}

// The report at a game's end closes its figures: a game started after it in
// the same process reports only what it measured itself.
TEST_F(OverlayTest, TheReportAtTheEndLeavesTheNextGameNoFigures)
{
    TCaptureConsole log;
    tagIConsole* saved = g_DebugConsole;
    g_DebugConsole = &log;
    for (int i = 0; i < 102; ++i) Frame(20000);
    Display_ReportFPS();
    EXPECT_NE(log.text.find("\n50, 50, 40\n"), std::string::npos) << log.text;
    log.text.clear();
    for (int i = 0; i < 10; ++i) Frame(20000);
    Display_ReportFPS();
    EXPECT_NE(log.text.find("not measured"), std::string::npos) << log.text;
    g_DebugConsole = saved;
}

TEST_F(OverlayTest, TapSequencesAdvanceResetAndIgnoreTapsOffTheGrid)
{
    auto tap = [](int column, int row) {
        g_OverlayPointerX = column * 10 + 5;
        g_OverlayPointerY = row * 10 + 5;
        return Overlay_MatchTapSequence(g_OverlayTapsOpen, OVERLAY_TAPS_OPEN);
    };
    g_OverlayTapIndex = 0;
    // Each entry within its tolerance; the last completes and starts over.
    for (int i = 0; i < OVERLAY_TAPS_OPEN; ++i) {
        const uint32_t e = g_OverlayTapsOpen[i];
        const int c = (int)(e & 0xFF), r = (int)((e >> 8) & 0xFF), tol = (int)((e >> 16) & 0xFF);
        const int column = c + tol <= 9 ? c + tol : c - tol; // at the edge of the tolerance
        EXPECT_EQ(tap(column, r), i == OVERLAY_TAPS_OPEN - 1) << i;
    }
    EXPECT_EQ(g_OverlayTapIndex, 0);
    // Two right, then one off the grid (kept), then a wrong one (reset).
    tap(0, 0);
    tap(9, 0);
    EXPECT_EQ(g_OverlayTapIndex, 2);
    g_OverlayPointerX = 150; // beyond the windowed width of 100
    EXPECT_FALSE(Overlay_MatchTapSequence(g_OverlayTapsOpen, OVERLAY_TAPS_OPEN));
    EXPECT_EQ(g_OverlayTapIndex, 2);
    // A wrong tap resets, and is not tried against the first entry again:
    // (0, 0) would match it.
    EXPECT_FALSE(tap(0, 0));
    EXPECT_EQ(g_OverlayTapIndex, 0);
}

// A host that counts its calls; its page draws a green block at (0, 12),
// 16 x 4, over where the timing bar lies.
struct SHostCalls {
    int input = 0, pages = 0;
    uint32_t flags = 0;
};
SHostCalls s_Host;

void CountInput() { ++s_Host.input; }
void CountPage(uint32_t flags)
{
    ++s_Host.pages;
    s_Host.flags = flags;
    Overlay_DrawRect(0, 12, 16, 4, 0xFF00FF00u);
}

TEST_F(OverlayTest, TheHostTakesInputEveryFrameAndDrawsItsPageOnlyOnADevice)
{
    // No host: the frame ends all the same.
    const int32_t before = g_OverlayFrameCount;
    Frame(1000);
    EXPECT_EQ(g_OverlayFrameCount, before + 1);
    s_Host = {};
    g_OverlayHost = {CountInput, CountPage, nullptr};
    g_DebugOverlayFlags = OVERLAY_MENU | OVERLAY_FPS;
    for (int i = 0; i < 3; ++i) Frame(1000);
    EXPECT_EQ(s_Host.input, 3);
    EXPECT_EQ(s_Host.pages, 0); // no device here
}

TEST(OverlayText, AdvancesFollowTheGlyphWidthsAndTabsStopAtMultiplesOf64)
{
    struct Case {
        const char* text;
        int max;
        int advance;
    };
    const Case cases[] = {
        {"", -1, 0},
        {"ABC", 0, 0},
        {"A", -1, 11},
        {"\t", -1, 0},          // at 0 the pen stays
        {"A\t", -1, 64},
        {"A\t\t", -1, 64},      // already on a multiple
        {"@@@@@\t", -1, 128},   // 65 -> 128
        {"AB", 1, 11},          // the limit counts characters
        {"A\x01\xC3", -1, 11},  // no glyph: no room
        {" ", -1, 7},
    };
    for (const Case& c : cases) EXPECT_EQ(Overlay_Print(0, 0, 1, 1, 0xFFFFFFFFu, c.text, c.max), c.advance) << c.text;
    // Measured from the x argument, with the pen starting at its whole part.
    EXPECT_EQ(Overlay_Print(10.75f, 0, 1, 1, 0, "A", -1), 10);
    EXPECT_EQ(Overlay_Print(0, 0, 2, 1, 0, "A", -1), 22);
    const char* none = nullptr;
    EXPECT_EQ(Overlay_PrintOutlined(0, 0, 0, 0, none), 0);
    EXPECT_EQ(Overlay_PrintOutlined(0, 0, 0, 0, "%d", 42), 11 + 10 + 2);
    EXPECT_EQ(Overlay_TextWidth("ABC", 2), 22);
    EXPECT_EQ(Overlay_TextWidth("A B", -1), 29);
    EXPECT_EQ(Overlay_TextWidth("A\x01\xC3", -1), 11);
    EXPECT_EQ(g_OverlayLineHeight, 15.0f);
}

// ---- on the device --------------------------------------------------------------------------------

class OverlayDrawTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        s_Now = 0;
        g_OverlayClock_TestSeam = TestClock;
        g_PresentTime = 0;
        g_DebugOverlayFlags = 0;
        // A white font image stands in for the built-in one: each glyph is a
        // solid block of the text colour.
        std::vector<uint32_t> white(256 * 128, 0xFFFFFFFFu);
        STextureInfo info{};
        g_OverlayFontTexture = TexturesM_CreateFromPixels(white.data(), 256, 128, &info);
        ASSERT_NE(g_OverlayFontTexture, nullptr);
        GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
    }
    void TearDown() override
    {
        TexturesM_Free(g_OverlayFontTexture);
        g_OverlayFontTexture = nullptr;
        g_OverlayClock_TestSeam = Timing_GetMicroseconds;
        GraphicsTest::TearDown();
    }
    int Mismatches(const std::vector<uint32_t>& px, const std::function<uint32_t(int, int)>& expected)
    {
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (px[y * W + x] != expected(x, y) && wrong++ < 4)
                    ADD_FAILURE() << x << "," << y << std::hex << " got " << px[y * W + x] << " want " << expected(x, y);
        return wrong;
    }
};

TEST_F(OverlayDrawTest, TextQuadsLandInBackBufferPixelsInTheSwappedColour)
{
    Overlay_BeginDraw();
    // 0xAABBGGRR red; "A" is 11 x 13, the space only moves the pen, "B" 11 x 13.
    EXPECT_EQ(Overlay_Print(10, 5, 1, 1, 0xFF0000FFu, "A B", -1), 29);
    Overlay_EndDraw();
    const auto px = Read();
    EXPECT_EQ(Mismatches(px, [](int x, int y) {
                  const bool inY = y >= 5 && y < 18;
                  return inY && ((x >= 10 && x < 21) || (x >= 28 && x < 39)) ? 0xFFFF0000u : 0xFF000000u;
              }),
              0);
}

TEST_F(OverlayDrawTest, TimingBarShowsTheFrameShareOfTheSpan)
{
    // A frame that took half the bar's span before the overlay ran.
    g_DebugOverlayFlags = OVERLAY_FPS;
    // No font image: the rate line draws nothing, only the bar and its ticks show.
    SDeviceTexture* keep = g_OverlayFontTexture;
    g_OverlayFontTexture = nullptr;
    Overlay_BeginFrame();
    s_Now = (int64_t)(g_OverlayBarSpan / 2);
    Overlay_EndFrame();
    const auto px = Read();
    const uint32_t bar = 0xFF800000u; // 0xFF000080 with red and blue exchanged
    // The bar covers x 0..32 (half of the windowed width 64), y 10..20; ticks every 16 pixels.
    for (int x : {2, 10, 20, 30}) EXPECT_EQ(px[15 * W + x], bar) << x;
    for (int x : {34, 40, 60}) EXPECT_EQ(px[15 * W + x] & 0xFFFFFF, 0u) << x;
    EXPECT_EQ(px[5 * W + 10], 0xFF000000u);
    EXPECT_EQ(px[22 * W + 10], 0xFF000000u);
    g_OverlayFontTexture = keep;
}

TEST_F(OverlayDrawTest, TheHostsPageGetsTheSwitchWordAndDrawsOnTopOfTheTimingBar)
{
    g_DebugOverlayFlags = OVERLAY_FPS | OVERLAY_AUDIO_SYNC;
    SDeviceTexture* keep = g_OverlayFontTexture;
    g_OverlayFontTexture = nullptr;
    s_Host = {};
    g_OverlayHost = {CountInput, CountPage, nullptr};
    Overlay_BeginFrame();
    s_Now = (int64_t)(g_OverlayBarSpan / 2);
    Overlay_EndFrame();
    g_OverlayHost = {};
    g_OverlayFontTexture = keep;
    EXPECT_EQ(s_Host.input, 1);
    EXPECT_EQ(s_Host.pages, 1);
    EXPECT_EQ(s_Host.flags, OVERLAY_FPS | OVERLAY_AUDIO_SYNC);
    const auto px = Read();
    const uint32_t bar = 0xFF800000u, green = 0xFF00FF00u;
    EXPECT_EQ(px[13 * W + 5], green); // the page covers the bar
    EXPECT_EQ(px[13 * W + 20], bar);  // beside the page's block
    EXPECT_EQ(px[18 * W + 5], bar);   // below it
}

TEST_F(OverlayDrawTest, PixelSpaceHandsBackTheMatricesAndStatesItFound)
{
    SMatrix projection, view, world;
    GR_D3D_GetMatrix(MATRIX_PROJECTION, &projection);
    GR_D3D_GetMatrix(MATRIX_VIEW, &view);
    GR_D3D_GetMatrix(MATRIX_WORLD, &world);
    g_RenderStates.SetRenderState(RS_ZENABLE, 1);
    g_RenderStates.SetRenderState(RS_CULLMODE, 2);
    GraphicsFlush();
    for (int round = 0; round < 3; ++round) {
        GR_BeginPixelSpace();
        auto* v = static_cast<V24*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, 24, 3));
        ASSERT_NE(v, nullptr);
        v[0] = V24{0, 0, 0.5f, 0xFFFFFFFFu, 0, 0};
        v[1] = V24{8, 0, 0.5f, 0xFFFFFFFFu, 0, 0};
        v[2] = V24{0, 8, 0.5f, 0xFFFFFFFFu, 0, 0};
        GR_EndPixelSpace();
    }
    GraphicsFlush();
    SMatrix after;
    GR_D3D_GetMatrix(MATRIX_PROJECTION, &after);
    EXPECT_EQ(std::memcmp(after.m, projection.m, sizeof after.m), 0) << "projection shifted";
    GR_D3D_GetMatrix(MATRIX_VIEW, &after);
    EXPECT_EQ(std::memcmp(after.m, view.m, sizeof after.m), 0);
    GR_D3D_GetMatrix(MATRIX_WORLD, &after);
    EXPECT_EQ(std::memcmp(after.m, world.m, sizeof after.m), 0);
    EXPECT_TRUE(g_StateShadows.depthTest);
    EXPECT_EQ(g_StateShadows.cullMode, 2);
    // The triangle was drawn in pixels from the top-left corner.
    const auto px = Read();
    EXPECT_EQ(px[1 * W + 1], 0xFFFFFFFFu);
    EXPECT_EQ(px[20 * W + 20], 0xFF000000u);
}

} // namespace
