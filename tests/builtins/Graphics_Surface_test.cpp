// Surfaces: ids, the target stack, freeing and resizing, drawing a surface
// on the back buffer, and the surface built-ins' reports.
#include "ShaderTestSupport.h"

#include "common/KeepGlobal.h"
#include "graphics/state/TexturesM.h"

namespace {

// Fills the surface with one colour through the target stack.
void Fill(int id, uint32_t colour)
{
    // Setting the target pushes one stack entry and switches the viewport to the surface, and the
    // reset pops it, so the clear between them lands only on the surface. An ASSERT in a void
    // helper returns only from Fill, so a failed set still lets the calling test run on.
    ASSERT_TRUE(Surface_SetTarget(0, id));
    GR_Clear(colour);
    ASSERT_TRUE(Surface_ResetTarget());
}

} // namespace

TEST_F(ShaderTest, SurfaceIdsGrowAndAreNotReused)
{
    // Ids come from a counter: the first two surfaces take 0 and 1, and after 0 is freed the next
    // create takes 2 rather than the freed 0.
    EXPECT_EQ(Surface_Create(8, 8, -1), 0);
    EXPECT_EQ(Surface_Create(8, 8, -1), 1);
    Surface_Free(0, false);
    EXPECT_FALSE(Surface_Exists(0));
    EXPECT_EQ(Surface_Create(8, 8, -1), 2);
    // Re-creating under an id that is not in the table fails.
    EXPECT_EQ(Surface_Create(8, 8, 0), -1);
    // Every query on a freed id (0) or on one never made (7) answers -1.
    EXPECT_EQ(Surface_GetWidth(0), -1);
    EXPECT_EQ(Surface_GetTexture(7), -1);
}

TEST_F(ShaderTest, TheTargetStackRestoresViewportAndTargets)
{
    const int a = Surface_Create(16, 8, -1), b = Surface_Create(4, 4, -1);
    // Saved so that the last pop can be checked to bring back the viewport that held before any
    // set.
    const SViewport before = g_Viewport;
    ASSERT_TRUE(Surface_SetTarget(0, a));
    // Each pushed set grows g_SurfaceStackTop by one SURFACE_STACK_ENTRY_SIZE, and the viewport
    // takes the surface's 16 x 8.
    EXPECT_EQ(g_SurfaceStackTop, SURFACE_STACK_ENTRY_SIZE);
    EXPECT_EQ(g_Viewport.width, 16);
    EXPECT_EQ(g_Viewport.height, 8);
    // The same surface again: true, nothing pushed.
    EXPECT_TRUE(Surface_SetTarget(0, a));
    EXPECT_EQ(g_SurfaceStackTop, SURFACE_STACK_ENTRY_SIZE);
    // Only a different surface pushes. After a and then b the stack holds two entries, and each
    // reset pops back one step: first to a with its width 16, then to -1, the back buffer, with
    // the saved viewport.
    ASSERT_TRUE(Surface_SetTarget(0, b));
    EXPECT_EQ(g_RenderTargets[0], b);
    EXPECT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(g_RenderTargets[0], a);
    EXPECT_EQ(g_Viewport.width, 16);
    EXPECT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(g_RenderTargets[0], -1);
    EXPECT_EQ(g_Viewport.width, before.width);
    EXPECT_EQ(g_Viewport.height, before.height);
    // Nothing left to pop.
    EXPECT_FALSE(Surface_ResetTarget());
    // Target index 4 and the never-created id 99 are both refused, and nothing is pushed.
    EXPECT_FALSE(Surface_SetTarget(4, a));
    EXPECT_FALSE(Surface_SetTarget(0, 99));
}

TEST_F(ShaderTest, AFullDeviceStackRefusesTheNextTarget)
{
    std::vector<int> ids;
    // Nine surfaces are made, one more than the eight sets the stack takes.
    for (int i = 0; i < 9; ++i) ids.push_back(Surface_Create(4, 4, -1));
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(Surface_SetTarget(0, ids[i])) << i;
    m_Log.text.clear();
    // The ninth set fails and logs the message below, and the stack top stays at eight entries.
    EXPECT_FALSE(Surface_SetTarget(0, ids[8]));
    EXPECT_TRUE(Logged("surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."));
    // The refused set leaves the stack as it was: eight resets undo the eight sets.
    EXPECT_EQ(g_SurfaceStackTop, 8 * SURFACE_STACK_ENTRY_SIZE);
    // Pops come back in reverse order: ids[7] is current first, and after the eighth reset the
    // target is the back buffer again.
    for (int i = 7; i >= 0; --i) {
        EXPECT_EQ(g_RenderTargets[0], ids[i]);
        EXPECT_TRUE(Surface_ResetTarget());
    }
    EXPECT_EQ(g_RenderTargets[0], -1);
}

TEST_F(ShaderTest, FreeingTheCurrentTargetUndoesOneSet)
{
    const int a = Surface_Create(8, 8, -1), b = Surface_Create(8, 8, -1);
    ASSERT_TRUE(Surface_SetTarget(0, a));
    ASSERT_TRUE(Surface_SetTarget(0, b));
    // Freeing b while it is current pops its entry, so a is current again and one entry is left,
    // which the reset at the end pops.
    Surface_Free(b, false);
    EXPECT_EQ(g_RenderTargets[0], a);
    EXPECT_EQ(g_SurfaceStackTop, SURFACE_STACK_ENTRY_SIZE);
    EXPECT_TRUE(Surface_ResetTarget());
}

TEST_F(ShaderTest, TheApplicationSurfaceIsFreedOnlyByForce)
{
    // As the room drawing makes it: the size first, then the surface.
    g_ApplicationSurfaceWidth = 32;
    g_ApplicationSurfaceHeight = 16;
    g_ApplicationSurface = Surface_Create(32, 16, -1);
    // A failed re-creation leaves it 1 x 1.
    EXPECT_FALSE(Surface_Resize(g_ApplicationSurface, 100000, 16));
    // The width 100000 makes re-creation fail: the stored width drops to 1 and the id names no
    // surface, so a fresh one is made before the next resize.
    EXPECT_EQ(g_ApplicationSurfaceWidth, 1);
    EXPECT_FALSE(Surface_Exists(g_ApplicationSurface));
    g_ApplicationSurface = Surface_Create(32, 16, -1);
    ASSERT_TRUE(Surface_Resize(g_ApplicationSurface, 32, 16));
    EXPECT_EQ(g_ApplicationSurfaceWidth, 32);
    // Without force the application surface survives both Surface_Free and the surface_free
    // built-in, which returns 0.
    Surface_Free(g_ApplicationSurface, false);
    EXPECT_TRUE(Surface_Exists(g_ApplicationSurface));
    EXPECT_EQ(Real("surface_free", {R(g_ApplicationSurface)}), 0.0);
    EXPECT_TRUE(Surface_Exists(g_ApplicationSurface));
    const int id = g_ApplicationSurface;
    // With force it goes, and the size queries below are answered from g_ApplicationSurfaceWidth
    // and g_ApplicationSurfaceHeight.
    Surface_Free(id, true);
    EXPECT_FALSE(Surface_Exists(id));
    // Its size is answered from the stored state even without the surface.
    EXPECT_EQ(Surface_GetWidth(id), 32);
    EXPECT_EQ(Surface_GetHeight(id), 16);
}

TEST_F(ShaderTest, ResizingKeepsTheIdAndMakesANewTexture)
{
    const int a = Surface_Create(8, 8, -1);
    // Resize keeps the id a, and the texture now behind it is 20 x 10. The id 42 names no surface,
    // so its resize fails.
    ASSERT_TRUE(Surface_Resize(a, 20, 10));
    EXPECT_EQ(Surface_GetWidth(a), 20);
    EXPECT_EQ(Surface_GetHeight(a), 10);
    SDeviceTexture* t = Texture_GetDeviceTexture(Surface_GetTexture(a));
    ASSERT_NE(t, nullptr);
    // Render targets keep their size exactly.
    EXPECT_EQ(TexturesM_Width(t), 20);
    EXPECT_EQ(TexturesM_Height(t), 10);
    EXPECT_FALSE(Surface_Resize(42, 8, 8));
}

TEST_F(ShaderTest, SurfacesAreDrawnWhereAndAsTheyAreAsked)
{
    // An 8 x 4 surface is filled red, and each case lists where red must appear. draw_surface at
    // (10, 5) covers x 10..17 and y 5..8. Stretched to 16 x 16 it covers 0..15. A zero width gives
    // right -1, below left 0, so no pixel is red. The part from (2, 1) of size 3 x 2, drawn at
    // (30, 20), covers x 30..32 and y 20..21. ext with x scale 2 and y scale 1 at (4, 4) covers x
    // 4..19 and y 4..7.
    const int a = Surface_Create(8, 4, -1);
    Fill(a, 0xFF0000FFu); // red (script colour)
    struct Case {
        const char* what;
        std::function<void()> draw;
        int left, top, right, bottom; // the red pixels, inclusive
    };
    const std::vector<Case> cases = {
        {"draw_surface", [&] { Real("draw_surface", {R(a), R(10), R(5)}); }, 10, 5, 17, 8},
        {"stretched", [&] { Real("draw_surface_stretched", {R(a), R(0), R(0), R(16), R(16)}); }, 0, 0, 15, 15},
        {"stretched to no width", [&] { Real("draw_surface_stretched", {R(a), R(0), R(0), R(0), R(16)}); }, 0, 0, -1,
         -1},
        {"part", [&] { Real("draw_surface_part", {R(a), R(2), R(1), R(3), R(2), R(30), R(20)}); }, 30, 20, 32, 21},
        {"ext scaled", [&] { Real("draw_surface_ext", {R(a), R(4), R(4), R(2), R(1), R(0), R(0xFFFFFF), R(1)}); }, 4,
         4, 19, 7},
    };
    for (const Case& c : cases) {
        GR_Clear(0xFF000000u);
        c.draw();
        auto px = Read();
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool in = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                // Red written as script colour 0xFF0000FF reads back from the back buffer as
                // 0xFFFF0000.
                const uint32_t want = in ? 0xFFFF0000u : 0xFF000000u;
                // wrong counts every mismatch, but only the first three of each case are reported,
                // so a badly placed draw cannot flood the output.
                if (px[y * W + x] != want && wrong++ < 3)
                    ADD_FAILURE() << c.what << " pixel " << x << "," << y << std::hex << " got " << px[y * W + x];
            }
    }
}

TEST_F(ShaderTest, SurfaceBuiltinsReportTheirErrors)
{
    // The application surface and the corner-id switch this test sets are
    // put back for the tests after it.
    KeepGlobal keepSurface(g_ApplicationSurface);
    KeepGlobal keepWidth(g_ApplicationSurfaceWidth);
    KeepGlobal keepHeight(g_ApplicationSurfaceHeight);
    KeepGlobal keepPending(g_ApplicationSurfaceResizePending);
    KeepGlobal keepResizeWidth(g_ApplicationSurfaceResizeWidth);
    KeepGlobal keepResizeHeight(g_ApplicationSurfaceResizeHeight);
    KeepGlobal keepCorners(g_CornerIDEnabled);
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* message;
        double result;
    };
    // a is an ordinary 8 x 8 surface for the argument cases, and 77 names no surface throughout.
    const int a = Surface_Create(8, 8, -1);
    g_ApplicationSurfaceWidth = g_ApplicationSurfaceHeight = 16;
    g_ApplicationSurface = Surface_Create(16, 16, -1);
    // Each case expects the built-in's return value and its message. Every case returns 0 except
    // surface_create_ext, which returns -1.
    const std::vector<Case> cases = {
        {"surface_create", {0, 64}, "Invalid surface dimensions", 0},
        {"surface_create", {64, -1}, "Invalid surface dimensions", 0},
        {"surface_resize", {(double)a, 0, 64}, "Invalid surface dimensions", 0},
        {"surface_resize", {(double)a, 8193, 64}, "Invalid surface dimensions", 0},
        {"surface_resize", {77, 8, 8}, "Surface does not exist", 0},
        {"draw_surface", {77, 0, 0}, "Trying to use non-existing surface.", 0},
        {"draw_surface_part", {77, 0, 0, 1, 1, 0, 0}, "Trying to use non-existing surface.", 0},
        {"surface_getpixel", {77, 0, 0}, "Trying to use non-existing surface.", 0},
        {"surface_copy", {(double)a, 0, 0, 77}, "Trying to use non-existing surface.", 0},
        {"surface_create_ext", {0, 8, 8}, "surface_create_ext() not supported", -1},
    };
    for (const Case& c : cases) {
        std::vector<SValue> args;
        for (double d : c.args) args.push_back(R(d));
        m_Log.text.clear();
        // The log is cleared before each call, so find sees only this call's output.
        EXPECT_EQ(Real(c.name, std::move(args)), c.result) << c.name;
        const size_t first = m_Log.text.find(c.message);
        EXPECT_NE(first, std::string::npos) << c.name << ": " << c.message;
        // Reported once, not by both the handler and the engine.
        if (first != std::string::npos) {
            // A second find that starts one past the first hit must fail, so the message appears
            // exactly once for that call.
            EXPECT_EQ(m_Log.text.find(c.message, first + 1), std::string::npos) << c.name;
        }
    }
    m_Log.text.clear();
    // An empty file name for surface_save and a text width for surface_resize each return 0 with
    // their own message.
    EXPECT_EQ(Real("surface_save", {R(a), S("")}), 0.0);
    EXPECT_TRUE(Logged("Trying to save surface to empty image file name."));
    EXPECT_EQ(Real("surface_resize", {R(a), S("8"), R(8)}), 0.0);
    EXPECT_TRUE(Logged("Invalid arguments"));
    // shader_enable_corner_id returns -1 even when it takes the value, and it sets
    // g_CornerIDEnabled to 1. A text argument is reported under the name draw_enable_corner_id.
    EXPECT_EQ(Real("shader_enable_corner_id", {R(1)}), -1.0);
    EXPECT_EQ(g_CornerIDEnabled, 1);
    EXPECT_EQ(Real("shader_enable_corner_id", {S("x")}), -1.0);
    EXPECT_TRUE(Logged("draw_enable_corner_id: Illegal argument type"));

    // The application surface's resize waits for the next frame.
    EXPECT_EQ(Real("surface_resize", {R(g_ApplicationSurface), R(1024), R(768)}), 1.0);
    // The call returns 1 at once but only records the pending size, here width 1024, and the
    // surface stays 16 wide until the next frame.
    EXPECT_TRUE(g_ApplicationSurfaceResizePending);
    EXPECT_EQ(g_ApplicationSurfaceResizeWidth, 1024);
    EXPECT_EQ(Surface_GetWidth(g_ApplicationSurface), 16);
}

TEST_F(ShaderTest, PixelsOfASurfaceReadAsScriptColours)
{
    const int a = Surface_Create(4, 4, -1);
    Fill(a, 0xFF0000FFu); // opaque red
    // The red fill 0xFF0000FF reads back through surface_getpixel as 255, its colour without
    // alpha. Through surface_getpixel_ext it reads 4278190335, which is 0xFF0000FF with the alpha
    // byte kept.
    EXPECT_EQ(Real("surface_getpixel", {R(a), R(1), R(1)}), 255.0);
    EXPECT_EQ(Real("surface_getpixel_ext", {R(a), R(1), R(1)}), 4278190335.0);
    const int b = Surface_Create(4, 4, -1);
    Fill(b, 0xFF00FF00u); // green
    // This copies b's region from (0, 0), 2 wide and 4 tall, into a at (2, 0). Columns 0 and 1 of
    // a stay red and columns 2 and 3 turn green on every row, which the reads at (1, 0), (2, 0)
    // and (3, 3) check.
    Real("surface_copy_part", {R(a), R(2), R(0), R(b), R(0), R(0), R(2), R(4)});
    EXPECT_EQ(Real("surface_getpixel", {R(a), R(1), R(0)}), 255.0);
    EXPECT_EQ(Real("surface_getpixel", {R(a), R(2), R(0)}), (double)0x00FF00);
    EXPECT_EQ(Real("surface_getpixel", {R(a), R(3), R(3)}), (double)0x00FF00);
}
