// Sprite drawing on llvmpipe: frames chosen modulo the frame count, the
// culling against the visible area, the error line of a frame without a
// texture, and the sprite and draw-state built-ins as scripts call them
// (positions, scale, tint, alpha and blend modes read back from pixels).
#include "assets/DrawTestSupport.h"
#include "builtins/BuiltinCall.h"
#include "builtins/Register.h"
#include "common/CaptureConsole.h"
#include "graphics/TextureFixture.h"
#include "builtins/draw2d/Function_Graphics.h"
#include "graphics/common/Graphics_Colour.h"
#include "runner/world/Instance_Class.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

namespace {

// Read-back pixels are 0xAARRGGBB, whereas colours given to the built-ins are 0xBBGGRR: 0x0000FF
// draws RED.
constexpr uint32_t BLACK = 0xFF000000u;
constexpr uint32_t RED = 0xFFFF0000u, GREEN = 0xFF00FF00u, BLUE = 0xFF0000FFu;

// Counts what the open batch has gathered since its start, or 0 with no buffer or no open
// primitive. Flushing before a draw makes a non-zero count mean the draw was not culled.
int Pending() { return g_BatchBuffer && g_BatchPrimKind >= 0 ? g_BatchBuffer->m_Used - g_BatchBuffer->m_BatchStart : 0; }

class SpriteDrawTest : public TextureDrawTest {
protected:
    void SetUp() override
    {
        TextureDrawTest::SetUp();
        Sprite_Reset();
    }
    void TearDown() override
    {
        Sprite_DeleteAll();
        Code_Function_FreeAll();
        TextureDrawTest::TearDown();
    }

    // Calls a registered built-in with real arguments.
    double Call(const char* name, std::vector<double> args, CInstance* self = nullptr)
    {
        return CallBuiltinAs(name, self, args, self, 0);
    }
};

TEST_F(SpriteDrawTest, FramesAreTakenModuloTheFrameCount)
{
    const int32_t s = draw_test::PageSprite({RED, GREEN, BLUE}, 4, 4);
    // With three frames, 7 takes frame 1, -1 takes 2, -5 wraps to 1 and 3 to 0.
    struct Case {
        int frame;
        uint32_t colour;
    } cases[] = {{0, RED}, {7, GREEN}, {-1, BLUE}, {-5, GREEN}, {3, RED}};
    for (const Case& c : cases) {
        GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
        Sprite_Get(s)->Draw(c.frame, 10, 10);
        // The sprite's origin is 0, 0, so a 4 x 4 frame at 10, 10 covers 10..13.
        const int wrong = Compare([&](float x, float y) { return x >= 10 && x < 14 && y >= 10 && y < 14 ? c.colour : BLACK; });
        EXPECT_EQ(wrong, 0) << "frame " << c.frame;
    }
}

TEST_F(SpriteDrawTest, CullingStopsOneRadiusOutsideTheVisibleArea)
{
    const int32_t s = draw_test::PageSprite({RED}, 4, 4); // cull radius ceil(sqrt(32)) = 6
    CSprite* sprite = Sprite_Get(s);
    ASSERT_EQ(sprite->m_CullRadius, 6);
    // With radius 6 the draws go through for x from -6 to 70 and y from -6 to 54; one step further
    // either way is culled.
    struct Case {
        float x, y;
        bool drawn;
    } cases[] = {{-6, 10, true}, {-7, 10, false}, {70, 10, true}, {71, 10, false},
                 {10, -6, true}, {10, -7, false}, {10, 54, true}, {10, 55, false}};
    for (const Case& c : cases) {
        GraphicsFlush();
        sprite->Draw(0, c.x, c.y);
        EXPECT_EQ(Pending() > 0, c.drawn) << "Draw at " << c.x << "," << c.y;
        GraphicsFlush();
        sprite->DrawExt(0, c.x, c.y, 1, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(Pending() > 0, c.drawn) << "DrawExt at " << c.x << "," << c.y;
        // The projection override draws whatever lies outside.
        GraphicsFlush();
        g_ProjectionOverride = 1;
        sprite->Draw(0, c.x, c.y);
        EXPECT_GT(Pending(), 0);
        g_ProjectionOverride = 0;
    }
    // Scaled frames cull with the scaled radius.
    GraphicsFlush();
    // An x scale of 2 gives radius 12: at -11 the frame reaches 1 and is kept, at -13 it reaches
    // -1 and is culled.
    sprite->DrawExt(0, -11, 10, 2, 1, 0, 0xFFFFFF, 1);
    EXPECT_GT(Pending(), 0);
    GraphicsFlush();
    sprite->DrawExt(0, -13, 10, 2, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Pending(), 0);
}

TEST_F(SpriteDrawTest, IntoARenderTargetOnlyTheTransformedDrawCulls)
{
    const int32_t s = draw_test::PageSprite({RED}, 4, 4);
    SDeviceTexture* target = TexturesM_Create(64, 64, 1, true, 6);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(TexturesM_PushRenderTarget());
    ASSERT_TRUE(TexturesM_SetRenderTarget(0, target));
    GraphicsFlush();
    // At -20 the frame lies entirely outside the 64 x 64 target, yet the plain draw still queues
    // it, while DrawExt below culls it.
    Sprite_Get(s)->Draw(0, -20, 10);
    EXPECT_GT(Pending(), 0);
    GraphicsFlush();
    Sprite_Get(s)->DrawExt(0, -20, 10, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Pending(), 0);
    ASSERT_TRUE(TexturesM_PopRenderTarget());
    TexturesM_Free(target);
}

TEST_F(SpriteDrawTest, AFrameWithoutATextureWritesTheErrorLine)
{
    const int32_t index = Sprite_AddEmpty();
    CSprite* s = Sprite_Get(index);
    // The sprite claims a frame whose only texture id is -1, so no texture can be found for it.
    s->m_FrameCount = 1;
    s->m_Width = s->m_Height = 4;
    s->m_TextureCount = 1;
    s->m_pTextureIds = (int32_t*)MemoryManager_Alloc(sizeof(int32_t));
    s->m_pTextureIds[0] = -1;
    TCaptureConsole log;
    tagIConsole* saved = g_DebugConsole;
    g_DebugConsole = &log;
    s->Draw(0, 10, 10);
    s->DrawExt(0, 10, 10, 2, 2, 0, 0xFFFFFF, 1);
    s->DrawStretched(0, 10, 10, 0, 5, 0xFFFFFF, 1); // nothing to draw, nothing reported
    g_DebugConsole = saved;
    const std::string line = std::string("Error attempting to draw sprite ") + s->m_pName + "\n";
    // One line each for Draw and DrawExt; nothing for the stretched draw.
    EXPECT_EQ(log.text, line + line);
}

TEST_F(SpriteDrawTest, SpriteBuiltinsPlaceScaleAndTintTheFrame)
{
    InitGraphicsFunctions();
    // Two 4 x 4 frames, white then red, with their origin at 2, 2, so a draw at 10, 10 covers
    // 8..11.
    const int32_t s = draw_test::PageSprite({0xFFFFFFFFu, RED}, 4, 4, 2, 2);
    // draw_sprite: the origin at (10, 10).
    Call("draw_sprite", {(double)s, 0, 10, 10});
    // draw_sprite_ext: scaled 2 x 3 about its origin at (40, 20), the white frame tinted green.
    Call("draw_sprite_ext", {(double)s, 0, 40, 20, 2, 3, 0, 0x00FF00, 1});
    // draw_sprite_stretched: frame 1 over 8 x 2 at (4, 40).
    Call("draw_sprite_stretched", {(double)s, 1, 4, 40, 8, 2});
    const int wrong = Compare([](float x, float y) {
        if (x >= 8 && x < 12 && y >= 8 && y < 12) return 0xFFFFFFFFu;
        // Scaled about the origin 2, 2: x 40 - 4 .. 40 + 4 and y 20 - 6 .. 20 + 6.
        if (x >= 36 && x < 44 && y >= 14 && y < 26) return GREEN;
        // The stretched frame starts at 4, 40 and ignores the origin.
        if (x >= 4 && x < 12 && y >= 40 && y < 42) return RED;
        return BLACK;
    });
    EXPECT_EQ(wrong, 0);

    // A missing sprite is reported, and nothing is drawn.
    g_RuntimeErrorRaised = false;
    GraphicsFlush();
    Call("draw_sprite", {99, 0, 10, 10});
    EXPECT_EQ(Pending(), 0);
}

TEST_F(SpriteDrawTest, NegativeFrameArgumentDrawsTheInstancesImage)
{
    InitGraphicsFunctions();
    const int32_t s = draw_test::PageSprite({RED, GREEN, BLUE}, 4, 4);
    CInstance self(0, 0, 100001, 0, false);
    // image_index 2.7 floors to frame 2 (blue) for the -1 frame, and 1.5 floors to frame 1
    // (green).
    self.image_index = 2.7f;
    Call("draw_sprite", {(double)s, -1, 10, 10}, &self);
    Call("draw_sprite", {(double)s, 1.5, 20, 10}, &self); // floored to 1
    auto px = Read();
    EXPECT_EQ(px[11 * W + 11], BLUE);
    EXPECT_EQ(px[11 * W + 21], GREEN);

    // draw_self: the instance's sprite, frame, scale, blend and alpha.
    GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
    self.sprite_index = s;
    self.x = 30;
    self.y = 30;
    self.image_index = 0;
    self.image_xscale = 2;
    self.image_yscale = 2;
    self.image_blend = 0xFFFFFF;
    Call("draw_self", {}, &self);
    px = Read();
    // At scale 2 the 4 x 4 frame covers 30..37, so 37 is red and 38 is black.
    EXPECT_EQ(px[30 * W + 30], RED);
    EXPECT_EQ(px[37 * W + 37], RED);
    EXPECT_EQ(px[38 * W + 38], BLACK);
}

TEST_F(SpriteDrawTest, BlendModesAndDrawAlphaThroughTheBuiltins)
{
    InitGraphicsFunctions();
    const int32_t s = draw_test::PageSprite({GREEN}, 4, 4);
    struct Case {
        int mode;
        double alpha;
        uint32_t want; // over a red rectangle
    } cases[] = {
        {0, 1.0, GREEN},       // normal, opaque
        {1, 1.0, 0xFFFFFF00u}, // additive: red + green
        {0, 0.5, 0},           // normal, half: computed below
    };
    for (const Case& c : cases) {
        Call("draw_set_blend_mode", {0});
        GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
        Call("draw_set_alpha", {1});
        // 0x0000FF is red in the built-ins' colour order.
        Call("draw_set_colour", {0x0000FF});
        Call("draw_rectangle", {0, 0, 20, 20, 0});
        Call("draw_set_blend_mode", {(double)c.mode});
        Call("draw_sprite_ext", {(double)s, 0, 5, 5, 1, 1, 0, 0xFFFFFF, c.alpha});
        auto px = Read();
        const uint32_t got = px[6 * W + 6];
        if (c.want != 0) {
            EXPECT_EQ(got, c.want) << "mode " << c.mode;
        } else {
            // Half green over red: each channel within one step of 127/128.
            EXPECT_NEAR((int)(got >> 16 & 0xFF), 128, 1);
            EXPECT_NEAR((int)(got >> 8 & 0xFF), 127, 1);
            EXPECT_EQ(got & 0xFF, 0u);
        }
        EXPECT_EQ(px[2 * W + 2], RED) << "the rectangle outside the sprite";
    }
    Call("draw_set_blend_mode", {0});
    EXPECT_EQ(Call("draw_get_colour", {}), 0x0000FF);
    Call("draw_set_colour", {16777215});
    Call("draw_set_alpha", {0.5});
    EXPECT_EQ(Call("draw_get_colour", {}), 16777215);
    // 0.5 is kept as 127 of 255, so it reads back as 127/255 rather than 0.5.
    EXPECT_NEAR(Call("draw_get_alpha", {}), 127.0 / 255.0, 1e-6);
}

TEST_F(SpriteDrawTest, ColourBuiltins)
{
    InitGraphicsFunctions();
    struct Case {
        const char* name;
        std::vector<double> args;
        double want;
    } cases[] = {
        {"colour_get_blue", {(double)(1 + 2 * 256 + 3 * 65536)}, 3},
        {"make_colour", {256, 0, 0}, 256},
        {"make_colour", {0, 1, 0}, 256},
        {"make_colour_rgb", {1, 2, 3}, 1 + 2 * 256 + 3 * 65536},
        {"colour_get_red", {-1}, -1},
        {"colour_get_hue", {255}, 0},
        {"make_colour_hsv", {256, 255, 255}, 255}, // hue 0 from the low byte: red
        {"merge_colour", {0x0000FF, 0xFF0000, 0.5}, 0x800080},
        {"draw_get_alpha_test", {}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.name, c.args), c.want) << c.name;
    // draw_clear is opaque whatever the draw alpha.
    Call("draw_set_alpha", {0.25});
    Call("draw_clear", {255});
    EXPECT_EQ(Read()[0], RED);
    // Write enable: 0.5 is not more than 0.5.
    Call("draw_set_colour_write_enable", {1, 1, 1, 0.5});
    // Bit 8 is the alpha write flag; it stays clear because only a value above 0.5 enables it.
    EXPECT_EQ(g_RenderStates.GetRenderState(RS_COLORWRITEENABLE) & 8u, 0u);
}

} // namespace
