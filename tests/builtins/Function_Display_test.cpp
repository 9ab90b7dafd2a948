// The display, window and screen built-ins: the switches that check their
// own arguments, the settings accepted without effect, the caption copy, the
// device reset request, and on llvmpipe the pixel read-back, the visible
// rectangles and the screen savers' clipping into PNG files.
#include <ftw.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "assets/Sprite_Vector.h"
#include "common/KeepWorkingFolder.h"
#include "base/LoadSave.h"
#include "builtins/BuiltinCall.h"
#include "builtins/Register.h"
#include "builtins/draw2d/Function_Graphics.h"
#include "graphics/GraphicsFixture.h"
#include "platform/Window.h"
#include "runner/frame/Run_Frame.h"
#include "runner/rooms/Run_Globals.h"

namespace {

// Fixture that adds the display and SWF anti-alias built-ins on top of the base fixture, so tests
// can call them by name.
class DisplayBuiltinTest : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        InitDisplayFunctions();
        // Both registrations run after the base SetUp, so the names are in place before any test
        // body calls them.
        InitSwfAAFunctions();
    }
};

TEST_F(DisplayBuiltinTest, AntiAliasLevelIsNarrowedAndClamped)
{
    struct Case {
        double level;
        float stored;
    };
    // Each pair is the argument and the float it should leave behind. 2 clamps to 1, -0.5 clamps
    // to 0, and 1/3 is narrowed to float, so the getter returns (double)(float)(1/3) and not 1/3
    // itself.
    const Case cases[] = {{2, 1.0f}, {-0.5, 0.0f}, {0.25, 0.25f}, {1.0 / 3.0, (float)(1.0 / 3.0)}, {1, 1.0f}};
    for (const Case& c : cases) {
        Call("draw_set_swf_aa_level", {R(c.level)});
        // Exact equality works because the expected value goes through the same float narrowing.
        EXPECT_EQ(g_SwfAntiAliasLevel, c.stored) << c.level;
        EXPECT_EQ(Real("draw_get_swf_aa_level", {}), (double)c.stored) << c.level;
    }
    EXPECT_TRUE(NothingReported());
}

TEST_F(DisplayBuiltinTest, SwitchesCheckTheirArgumentsAndKeepTheSettingOnAnError)
{
    // Non-default values are set first, so the checks at the end can show that no rejected call
    // touched them.
    g_SwfAntiAliasLevel = 0.5f;
    g_SwfAntiAlias = 0;
    g_DrawEventsEnabled = true;
    struct Case {
        const char* name;
        std::vector<TestValue> args;
        const char* message;
    };
    // Each case has either a string where a real belongs or the wrong number of arguments. The
    // getter is included because it takes none.
    const Case cases[] = {
        {"draw_set_swf_aa_level", {S("1")}, "Illegal argument type"},
        {"draw_set_swf_aa_level", {R(1), R(1)}, "Illegal argument count"},
        {"draw_enable_swf_aa", {S("1")}, "Illegal argument type"},
        {"draw_enable_swf_aa", {}, "Illegal argument count"},
        {"draw_enable_drawevent", {S("0")}, "Illegal argument type"},
        {"draw_enable_drawevent", {R(0), R(0)}, "Illegal argument count"},
        {"draw_get_swf_aa_level", {R(0)}, "Illegal argument count"},
    };
    for (const Case& c : cases) {
        // A rejected call still returns real 0 and reports its message.
        EXPECT_EQ(Real(c.name, c.args), 0) << c.name;
        EXPECT_TRUE(Reported(c.message)) << c.name << " " << c.message;
    }
    EXPECT_EQ(g_SwfAntiAliasLevel, 0.5f);
    EXPECT_EQ(g_SwfAntiAlias, 0);
    EXPECT_TRUE(g_DrawEventsEnabled);
}

TEST_F(DisplayBuiltinTest, BooleanSwitchesTurnOnAtOneHalf)
{
    const struct {
        double flag;
        bool on;
    } cases[] = {{0.5, true}, {0.49, false}, {1, true}, {0, false}, {-3, false}};
    for (const auto& c : cases) {
        Call("draw_enable_drawevent", {R(c.flag)});
        EXPECT_EQ(g_DrawEventsEnabled, c.on) << c.flag;
        Call("draw_enable_swf_aa", {R(c.flag)});
        // The anti-alias setting is not a bool, so it is read as on when nonzero.
        EXPECT_EQ(g_SwfAntiAlias != 0, c.on) << c.flag;
    }
    EXPECT_TRUE(NothingReported());
}

TEST_F(DisplayBuiltinTest, WindowSettingsWithoutEffectReadBackFixedAnswers)
{
    // Hiding the window is accepted but ignored: visibility still reads 1.
    Call("window_set_visible", {R(0)});
    EXPECT_EQ(Real("window_get_visible", {}), 1);
    // Each setter is given 1, and each matching getter below still answers 0.
    for (const char* set : {"window_set_showborder", "window_set_showicons", "window_set_stayontop",
                            "window_set_sizeable"})
        Call(set, {R(1)});
    for (const char* get : {"window_get_showborder", "window_get_showicons", "window_get_stayontop",
                            "window_get_sizeable"})
        EXPECT_EQ(Real(get, {}), 0) << get;
    EXPECT_EQ(Real("display_get_orientation", {}), 0);
    EXPECT_TRUE(NothingReported());
}

TEST_F(DisplayBuiltinTest, CaptionIsAStringAndItsResultAnIndependentCopy)
{
    Call("window_set_caption", {S("First")});
    // A number is refused with a type error and the caption stays "First".
    Call("window_set_caption", {R(5)});
    EXPECT_TRUE(Reported("Illegal argument type, expected a string"));
    {
        TestValue r = Call("window_get_caption", {});
        ASSERT_EQ(r.v.kind, (uint32_t)VALUE_STRING);
        EXPECT_STREQ(r.v.str, "First");
        // The returned string lives at a different address from the window's own caption, so it is
        // a separate copy.
        EXPECT_NE((const char*)r.v.str, Window_GetCaption());
    } // the result is freed here
    // Freeing the copy at the end of the block left the window's caption intact.
    EXPECT_STREQ(Window_GetCaption(), "First");
    EXPECT_EQ(Text("window_get_caption", {}), "First");
}

TEST_F(DisplayBuiltinTest, DisplayResetTakesTheLowByteOfTheSamplesAndAsksForAReset)
{
    struct Case {
        double samples, vsync;
        int32_t multisample;
        uint8_t vsyncOn;
    };
    // Samples keep only the low byte of their truncated value, for example 260 is 0x104 and
    // becomes 4. Vsync is on only when its truncated value is nonzero.
    const Case cases[] = {
        {4.9, 1, 4, 1},  // truncated
        {260, 0, 4, 0},  // low byte of 0x104
        {3, 0.9, 0, 0},  // not a sample count; 0.9 truncates to 0
        {16, 2, 16, 1},
    };
    for (const Case& c : cases) {
        // The countdown is cleared before every call, so reading 1 afterwards shows that this call
        // asked for the reset.
        g_ResetCountdown = 0;
        Call("display_reset", {R(c.samples), R(c.vsync)});
        EXPECT_EQ(g_PendingMultiSample, c.multisample) << c.samples;
        EXPECT_EQ(g_VSync, c.vsyncOn) << c.vsync;
        EXPECT_EQ(g_ResetCountdown, 1);
    }
}

TEST_F(DisplayBuiltinTest, ScreenSaversRefuseAnEmptyName)
{
    // An empty text, a string without text and a number all name no file.
    struct Case {
        const char* name;
        std::vector<TestValue> args;
    };
    const Case cases[] = {
        {"screen_save", {S("")}},
        {"screen_save", {NoText()}},
        {"screen_save", {R(3)}},
        {"screen_save_part", {S(""), R(0), R(0), R(4), R(4)}},
        {"screen_save_part", {NoText(), R(0), R(0), R(4), R(4)}},
    };
    for (const Case& c : cases) {
        Call(c.name, c.args);
        // All five cases give the same message, whichever built-in was called.
        EXPECT_TRUE(Reported("Trying to save screen to empty image file name.")) << c.name;
    }
}

// ---- on the device --------------------------------------------------------------------------------

class DisplayDrawTest : public GraphicsTest {
protected:
    // The folder the process was in comes back after the test.
    KeepWorkingFolder keepFolder;
    // Catches console output while a test runs. SetUp swaps it in and TearDown puts the earlier
    // console back.
    TCaptureConsole log;
    // The console that was active before SetUp.
    tagIConsole* saved = nullptr;
    // A fresh temporary root with game/ and save/ beneath it, both ending in a slash. SetUp makes
    // only the game folder.
    std::string root, game, save;

    void SetUp() override
    {
        GraphicsTest::SetUp();
        saved = g_DebugConsole;
        g_DebugConsole = &log;
        InitMathFunctions();
        InitDisplayFunctions();
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
        char tmpl[] = "/tmp/fw_displaytest_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        game = root + "/game/";
        save = root + "/save/";
        ASSERT_EQ(mkdir(game.c_str(), 0700), 0);
        // Points loading and saving at the two folders. The chdir then makes relative names
        // resolve inside game/.
        LoadSave_SetFoldersForTest(game.c_str(), save.c_str());
        ASSERT_EQ(chdir(game.c_str()), 0);
    }
    void TearDown() override
    {
        // The folders are unset before the tree they name is deleted.
        LoadSave_SetFoldersForTest(nullptr, nullptr);
        // FTW_DEPTH visits entries before their folder, so each folder is empty by the time it is
        // removed. FTW_PHYS removes links without following them. 16 caps the descriptors nftw
        // keeps open.
        nftw(root.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
        // Releases the built-ins registered in SetUp before the console and device are torn down.
        Code_Function_FreeAll();
        g_DebugConsole = saved;
        GraphicsTest::TearDown();
    }

    // Red over the left half, green over the right half, half transparent
    // blue in the bottom-right 8 x 8 corner.
    void Paint()
    {
        Quad(0, 0, W / 2, H, 0xFFFF0000u);
        Quad(W / 2, 0, W, H, 0xFF00FF00u);
        // With blending off, the blue quad's 0x80 alpha is written as is and not mixed into the
        // green.
        g_RenderStates.SetRenderState(RS_ALPHABLENDENABLE, 0);
        Quad(W - 8, H - 8, W, H, 0x800000FFu);
        // The batch is flushed while blending is still off, so the queued blue quad is drawn under
        // that setting.
        GraphicsFlush();
        g_RenderStates.SetRenderState(RS_ALPHABLENDENABLE, 1);
    }

    // The saved file decoded as RGBA; false when there is none.
    bool Load(const char* name, int* w, int* h, std::vector<uint8_t>* rgba)
    {
        png_image image;
        // The simplified libpng API needs a zeroed structure with its version set before reading.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        // Reads from the save folder. A missing file makes this fail, which the callers take as no
        // file written.
        if (!png_image_begin_read_from_file(&image, (save + name).c_str())) return false;
        // Setting the format after the header is read asks libpng to convert any stored format to
        // 8-bit RGBA.
        image.format = PNG_FORMAT_RGBA;
        rgba->assign(PNG_IMAGE_SIZE(image), 0);
        // A row stride of 0 means rows packed one after another.
        if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) return false;
        *w = (int)image.width;
        *h = (int)image.height;
        return true;
    }
    static uint32_t RGBA(const std::vector<uint8_t>& px, int w, int x, int y)
    {
        // Four bytes per pixel in row-major order. The size_t keeps y * w from overflowing int.
        const uint8_t* p = &px[((size_t)y * w + x) * 4];
        // Packs the bytes as 0xRRGGBBAA, for example opaque red is 0xFF0000FF.
        return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3];
    }
};

TEST_F(DisplayDrawTest, PixelReadBackGivesScriptColoursWithAndWithoutAlpha)
{
    Paint();
    struct Case {
        double x, y;
        double plain, ext;
    };
    // The plain form gives 0xBBGGRR with no alpha, so red is 255 and blue is 0xFF0000. The _ext
    // form puts alpha in the top byte as 0xAABBGGRR, so red is 0xFF0000FF and the blue corner is
    // 0x80FF0000.
    const Case cases[] = {
        {3, 3, 255, 4278190335.0},              // red: 0xFF0000FF with alpha
        {W - 3, 3, 0xFF00, 0xFF00FF00u},        // green
        {W - 2, H - 2, 0xFF0000, 0x80FF0000u},  // blue, alpha 0x80 kept only by the _ext form
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallBuiltinAs("draw_getpixel", nullptr, {c.x, c.y}), c.plain) << c.x << "," << c.y;
        EXPECT_EQ(CallBuiltinAs("draw_getpixel_ext", nullptr, {c.x, c.y}), c.ext) << c.x << "," << c.y;
    }
}

TEST_F(DisplayDrawTest, ScreenSavePartClipsToTheClientArea)
{
    Paint();
    struct Case {
        const char* name;
        double x, y, w, h;
        int width, height; // 0: no file
        uint32_t topLeft;  // RGBA of the file's first pixel
    };
    // The rectangle is clipped to the client area. -10 with width 50 starts at 0 and is 40 wide,
    // and y -5 with height 10 leaves 5 rows. A start beyond the right edge or a zero width writes
    // no file.
    const Case cases[] = {
        {"left.png", -10, 0, 50, 48, 40, 48, 0xFF0000FFu},   // a strip 40 wide from the left edge
        {"corner.png", W - 8, H - 8, 100, 100, 8, 8, 0x0000FFFFu}, // cut at the right and bottom; made opaque
        {"middle.png", 30, -5, 4, 10, 4, 5, 0xFF0000FFu},
        {"beyond.png", W + 1, 0, 10, 10, 0, 0, 0},
        {"none.png", 0, 0, 0, 10, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TestValue result(0.0);
        // The handler is called directly with a string name followed by x, y, w and h as reals.
        std::vector<SValue> args(5);
        SValue_SetString(&args[0], c.name);
        for (int i = 0; i < 4; ++i) SValue_SetReal(&args[i + 1], (&c.x)[i]);
        const int32_t id = Code_Function_Find("screen_save_part");
        g_BuiltinFunctions.records[id].handler(&result.v, nullptr, nullptr, 5, args.data());
        // Only the string argument owns memory that needs freeing.
        SValue_Free(&args[0]);
        int w = 0, h = 0;
        std::vector<uint8_t> px;
        const bool saved = Load(c.name, &w, &h, &px);
        // A width of 0 in the case means the save must have written nothing.
        if (c.width == 0) {
            EXPECT_FALSE(saved) << c.name;
            continue;
        }
        ASSERT_TRUE(saved) << c.name;
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
        EXPECT_EQ(RGBA(px, w, 0, 0), c.topLeft) << c.name;
    }
    // None of the cases, including the ones that write nothing, may log an error.
    EXPECT_EQ(log.text.find("ERROR"), std::string::npos) << log.text;
}

TEST_F(DisplayDrawTest, ScreenSaveWritesTheWholeClientAreaOpaque)
{
    Paint();
    TestValue result(0.0);
    SValue name{};
    SValue_SetString(&name, "whole.png");
    // screen_save takes only the file name and writes the full W x H area.
    g_BuiltinFunctions.records[Code_Function_Find("screen_save")].handler(&result.v, nullptr, nullptr, 1, &name);
    SValue_Free(&name);
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    ASSERT_TRUE(Load("whole.png", &w, &h, &px));
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    EXPECT_EQ(RGBA(px, w, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(RGBA(px, w, W - 1, 0), 0x00FF00FFu);
    // The half-transparent blue corner comes out with alpha 0xFF.
    EXPECT_EQ(RGBA(px, w, W - 1, H - 1), 0x0000FFFFu);
}

TEST_F(DisplayDrawTest, VisibleRectanglesGiveEightRealsPerDisplay)
{
    // The built-in is called with the rectangle 10, 20, 30, 40.
    TestValue result(0.0);
    std::vector<SValue> args(4);
    const double rect[4] = {10, 20, 30, 40};
    for (int i = 0; i < 4; ++i) SValue_SetReal(&args[i], rect[i]);
    g_BuiltinFunctions.records[Code_Function_Find("window_get_visible_rects")].handler(&result.v, nullptr, nullptr, 4,
                                                                                       args.data());
    ASSERT_EQ(result.v.kind, (uint32_t)VALUE_ARRAY);
    const int displays = SDL_GetNumVideoDisplays();
    ASSERT_GE(displays, 1);
    ASSERT_EQ(result.v.arr->rowCount, 1);
    const SValueArrayRow& row = result.v.arr->rows[0];
    ASSERT_EQ(row.length, 8 * displays);
    SDL_Rect bounds;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
    // The row starts with the four numbers passed in, then display 0's left, top, right and
    // bottom. Right and bottom are x + w and y + h, not width and height.
    const double expected[8] = {10, 20, 30, 40, (double)bounds.x, (double)bounds.y, (double)bounds.x + bounds.w,
                                (double)bounds.y + bounds.h};
    // Only the first display's eight values are compared, though the row holds eight per display.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(row.values[i].val, expected[i]) << i;
}

} // namespace
