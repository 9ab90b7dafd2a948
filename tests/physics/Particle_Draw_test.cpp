// Drawing particle systems on llvmpipe: shape quads where the geometry puts
// them (size, scale, system offset, rotation), their colour and alpha, the
// draw order, additive blending, sprite particles and their frames, the
// depth interleave with the room, and the shape textures.
#include <cmath>

#include "assets/DrawTestSupport.h"
#include "assets/Sprite_Main.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/TextureFixture.h"
#include "physics/Particle_Main.h"

namespace {

constexpr uint32_t BLACK = 0xFF000000u;
constexpr uint32_t RED = 0xFFFF0000u, GREEN = 0xFF00FF00u, BLUE = 0xFF0000FFu, YELLOW = 0xFFFFFF00u;
constexpr int SQUARE = 2, DISK = 1;

class ParticleDrawTest : public TextureDrawTest {
protected:
    void SetUp() override
    {
        TextureDrawTest::SetUp();
        Sprite_Reset();
        ASSERT_EQ(Particle_CreateShapeTextures(), 0);
        GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
    }
    void TearDown() override
    {
        Particle_Shutdown();
        Sprite_DeleteAll();
        TextureDrawTest::TearDown();
    }

    // A square type of the given size (16 x 16 pixels at 0.25) in the colour.
    static int32_t SquareType(float size, uint32_t scriptColour)
    {
        const int32_t t = Particle_CreateType();
        Particle_SetTypeShape(t, SQUARE);
        Particle_SetTypeSize(t, size, size, 0, 0);
        Particle_SetTypeColour1(t, scriptColour);
        return t;
    }
    static bool In(float x, float y, float left, float top, float right, float bottom)
    {
        return x >= left && x < right && y >= top && y < bottom;
    }
    uint32_t At(int x, int y)
    {
        auto px = Read();
        return px[(size_t)y * W + x];
    }
};

TEST_F(ParticleDrawTest, ASquareCoversItsSizeAroundTheTruncatedCentre)
{
    struct Case {
        float x, y, size, xScale, yScale, sysX, sysY;
    } cases[] = {
        {20.7f, 15.2f, 0.25f, 1, 1, 0, 0},  // centre (20, 15), 16 x 16
        {10, 10, 0.25f, 2, 0.5f, 12, 8},    // centre (22, 18), 32 x 8
        {-5.5f, 30, 0.125f, 1, 1, 40, 0},   // truncated toward zero: centre (34, 30)
    };
    for (const Case& c : cases) {
        GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
        Particle_Reset();
        const int32_t s = Particle_CreateSystem(), t = SquareType(c.size, 0x0000FF);
        Particle_SetTypeScale(t, c.xScale, c.yScale);
        Particle_SetSystemPosition(s, c.sysX, c.sysY);
        Particle_CreateParticles(s, c.x, c.y, t, 1);
        Particle_DrawSystem(s);
        const float cx = std::trunc(c.x + c.sysX), cy = std::trunc(c.y + c.sysY);
        const float hw = 32 * c.xScale * c.size, hh = 32 * c.yScale * c.size;
        const int wrong =
            Compare([&](float x, float y) { return In(x, y, cx - hw, cy - hh, cx + hw, cy + hh) ? RED : BLACK; });
        EXPECT_EQ(wrong, 0) << c.x << "," << c.y;
    }
}

TEST_F(ParticleDrawTest, ColourAndAlphaTintTheShape)
{
    const int32_t s = Particle_CreateSystem(), t = SquareType(0.25f, 0x00FF00);
    Particle_SetTypeAlpha1(t, 0.5f);
    Particle_CreateParticles(s, 20, 20, t, 1);
    Particle_DrawSystem(s);
    const uint32_t c = At(20, 20);
    EXPECT_EQ(c >> 16 & 0xFF, 0u);
    EXPECT_NEAR((int)(c >> 8 & 0xFF), 127, 2);
    EXPECT_EQ(c & 0xFF, 0u);
}

TEST_F(ParticleDrawTest, RotatedShapesTurnCounterClockwise)
{
    const int32_t s = Particle_CreateSystem(), t = SquareType(0.25f, 0x0000FF);
    Particle_SetTypeOrientation(t, 45, 45, 0, 0, false);
    Particle_CreateParticles(s, 30, 24, t, 1);
    Particle_DrawSystem(s);
    // A diamond now: its points reach 11.3 pixels out, its old corners are gone.
    EXPECT_EQ(At(30, 14), RED);
    EXPECT_EQ(At(30, 34), RED);
    EXPECT_EQ(At(37, 17), BLACK);
    EXPECT_EQ(At(23, 31), BLACK);
}

TEST_F(ParticleDrawTest, DrawOrderDecidesWhichParticleLiesOnTop)
{
    const int32_t s = Particle_CreateSystem(), red = SquareType(0.25f, 0x0000FF), green = SquareType(0.25f, 0x00FF00);
    Particle_CreateParticles(s, 20, 20, red, 1);   // older
    Particle_CreateParticles(s, 26, 26, green, 1); // newer
    Particle_DrawSystem(s);
    EXPECT_EQ(At(23, 23), GREEN);
    GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
    Particle_SetSystemDrawOrder(s, false);
    Particle_DrawSystem(s);
    EXPECT_EQ(At(23, 23), RED);
    EXPECT_EQ(At(30, 30), GREEN);
}

TEST_F(ParticleDrawTest, AdditiveParticlesAddAndTheBlendModeIsNormalAfterwards)
{
    const int32_t s = Particle_CreateSystem(), red = SquareType(0.25f, 0x0000FF), green = SquareType(0.25f, 0x00FF00);
    Particle_SetTypeBlend(green, true);
    Particle_CreateParticles(s, 20, 20, red, 1);
    Particle_CreateParticles(s, 26, 26, green, 1);
    Particle_DrawSystem(s);
    EXPECT_EQ(g_RenderStates.GetRenderState(RS_SRCBLEND), 5u);
    EXPECT_EQ(g_RenderStates.GetRenderState(RS_DESTBLEND), 6u);
    EXPECT_EQ(At(23, 23), YELLOW);
    EXPECT_EQ(At(16, 16), RED);
    EXPECT_EQ(At(31, 31), GREEN);
}

TEST_F(ParticleDrawTest, AParticleWithoutLifeEndsTheDrawing)
{
    const int32_t s = Particle_CreateSystem(), t = SquareType(0.125f, 0xFF0000);
    Particle_CreateParticles(s, 10, 10, t, 1);
    Particle_CreateParticles(s, 40, 10, t, 1);
    Particle_GetSystem(s)->particles[0].life = 0;
    Particle_DrawSystem(s);
    EXPECT_EQ(At(10, 10), BLACK);
    EXPECT_EQ(At(40, 10), BLACK);
    // Newest first: the second is drawn before the drawing stops.
    Particle_SetSystemDrawOrder(s, false);
    Particle_DrawSystem(s);
    EXPECT_EQ(At(40, 10), BLUE);
    EXPECT_EQ(At(10, 10), BLACK);
}

// A particle whose type was destroyed is passed over (its type's record is
// gone) and the drawing goes on with the next; a type made in the free slot
// draws it again with that type's shape and scale (its colour and size,
// chosen at its birth, stay its own).
TEST_F(ParticleDrawTest, AParticleOfADestroyedTypeIsPassedOver)
{
    const int32_t s = Particle_CreateSystem(), kept = SquareType(0.125f, 0x0000FF);
    const int32_t gone = SquareType(0.125f, 0x00FF00);
    Particle_CreateParticles(s, 10, 10, kept, 1);
    Particle_CreateParticles(s, 25, 10, gone, 1);
    Particle_CreateParticles(s, 40, 10, kept, 1);
    Particle_DestroyType(gone);
    Particle_DrawSystem(s);
    EXPECT_EQ(At(10, 10), RED);
    EXPECT_EQ(At(25, 10), BLACK);
    EXPECT_EQ(At(40, 10), RED);
    ASSERT_EQ(SquareType(0.125f, 0xFF0000), gone);
    Particle_SetTypeScale(gone, 2, 2);
    GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
    Particle_DrawSystem(s);
    EXPECT_EQ(At(25, 10), GREEN);
    EXPECT_EQ(At(18, 10), GREEN); // 16 pixels wide now, no longer 8
}

TEST_F(ParticleDrawTest, SpriteParticlesPickTheirFrameByAge)
{
    const int32_t sprite = draw_test::PageSprite({RED, GREEN, BLUE, YELLOW}, 8, 8, 4, 4);
    struct Case {
        bool animate, stretch;
        int age, life;
        uint32_t want;
    } cases[] = {
        {false, false, 5, 10, RED},     // not animated: its own sub-image
        {true, false, 1, 10, GREEN},    // sub-image + age
        {true, false, 6, 10, BLUE},     // wrapped: 6 mod 4
        {true, true, 5, 10, BLUE},      // stretched: 4 x 5 / 10
        {true, true, 9, 10, YELLOW},    // 4 x 9 / 10 = 3
    };
    for (const Case& c : cases) {
        GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
        Particle_Reset();
        const int32_t s = Particle_CreateSystem(), t = Particle_CreateType();
        Particle_SetTypeSprite(t, sprite, c.animate, c.stretch, false);
        Particle_CreateParticles(s, 20, 20, t, 1);
        SParticle& p = Particle_GetSystem(s)->particles[0];
        p.age = c.age;
        p.life = c.life;
        Particle_DrawSystem(s);
        const int wrong = Compare([&](float x, float y) { return In(x, y, 16, 16, 24, 24) ? c.want : BLACK; });
        EXPECT_EQ(wrong, 0) << c.animate << c.stretch << " age " << c.age;
    }
    // Without the sprite the type's shape is drawn.
    GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
    Particle_Reset();
    const int32_t s = Particle_CreateSystem(), t = SquareType(0.125f, 0xFFFFFF);
    Particle_SetTypeSprite(t, 55, true, false, false);
    Particle_CreateParticles(s, 20, 20, t, 1);
    Particle_DrawSystem(s);
    EXPECT_EQ(At(20, 20), 0xFFFFFFFFu);
}

TEST_F(ParticleDrawTest, SystemsAreInterleavedByDepthWithinAHundredth)
{
    const int32_t a = Particle_CreateSystem(), b = Particle_CreateSystem(), c = Particle_CreateSystem();
    const int32_t d = Particle_CreateSystem();
    Particle_SetSystemDepth(a, 0.005f);
    Particle_SetSystemDepth(b, 0);
    Particle_SetSystemDepth(c, -50);
    Particle_SetSystemDepth(d, 100);
    Particle_SetSystemAutoDraw(d, false); // takes no part
    EXPECT_FLOAT_EQ(Particle_GetTopDepth(), 0.005f);
    EXPECT_FLOAT_EQ(Particle_GetNextDepthBelow(0.005f), 0);
    EXPECT_FLOAT_EQ(Particle_GetNextDepthBelow(0), -50);
    EXPECT_FLOAT_EQ(Particle_GetNextDepthBelow(-50), -1e9f);

    const int32_t t = SquareType(0.125f, 0xFF0000);
    Particle_CreateParticles(a, 10, 10, t, 1);
    Particle_CreateParticles(b, 30, 10, t, 1);
    Particle_CreateParticles(c, 50, 10, t, 1);
    Particle_CreateParticles(d, 10, 30, t, 1);
    // Both of the near systems answer for either depth; the far one does not.
    Particle_DrawAtDepth(0.005f);
    EXPECT_EQ(At(10, 10), BLUE);
    EXPECT_EQ(At(30, 10), BLUE);
    EXPECT_EQ(At(50, 10), BLACK);
    EXPECT_EQ(At(10, 30), BLACK);
    GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
    Particle_DrawAtDepth(0);
    EXPECT_EQ(At(10, 10), BLUE);
    EXPECT_EQ(At(30, 10), BLUE);
    // Drawing on request ignores the automatic flag.
    Particle_DrawSystem(d);
    EXPECT_EQ(At(10, 30), BLUE);

    Particle_Reset();
    EXPECT_FLOAT_EQ(Particle_GetTopDepth(), -1e9f);
}

TEST_F(ParticleDrawTest, ShapeTexturesAreSixtyFourSquareAndDiffer)
{
    for (int i = 0; i < PARTICLE_SHAPE_COUNT; ++i) {
        ASSERT_NE(g_ParticleShapeTextures[i], nullptr) << i;
        EXPECT_EQ(TexturesM_Width(g_ParticleShapeTextures[i]), 64);
        EXPECT_EQ(TexturesM_Height(g_ParticleShapeTextures[i]), 64);
    }
    // At size 1 the disk covers its middle but not the corners of its square.
    const int32_t s = Particle_CreateSystem(), t = Particle_CreateType();
    Particle_SetTypeShape(t, DISK);
    Particle_CreateParticles(s, 32, 32, t, 1);
    Particle_DrawSystem(s);
    EXPECT_EQ(At(32, 32), 0xFFFFFFFFu);
    EXPECT_EQ(At(2, 32), 0xFFFFFFFFu);
    EXPECT_EQ(At(2, 2), BLACK);
    // An unknown shape draws nothing.
    GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
    Particle_SetTypeShape(t, 14);
    Particle_DrawSystem(s);
    EXPECT_EQ(At(32, 32), BLACK);
}

} // namespace

// ---- Physics particles drawn with a sprite frame -----------------------------------------

#include "physics/PhysicsWorld_Class.h"

namespace {

class PhysicsParticleDrawTest : public ParticleDrawTest {
protected:
    void SetUp() override
    {
        ParticleDrawTest::SetUp();
        m_World = new CPhysicsWorld(0.1f, 60);
    }
    void TearDown() override
    {
        delete m_World;
        ParticleDrawTest::TearDown();
    }
    CPhysicsWorld* m_World = nullptr;
};

TEST_F(PhysicsParticleDrawTest, MatchingParticlesAreDrawnInTheirOwnColourAtTheFrameOrigin)
{
    const int32_t sprite = draw_test::PageSprite({0xFFFFFFFFu}, 4, 4, 2, 2);
    struct P {
        uint32_t flags;
        float x, y;
        uint32_t colour;
        int32_t category;
    } particles[] = {
        {0, 10, 10, 0x0000FF, 1},  // flags 0: drawn whatever the mask
        {8, 20, 10, 0x00FF00, 1},  // flag 8: only with the mask's bit
        {16, 30, 10, 0xFF0000, 2}, // another category
    };
    for (const P& p : particles) m_World->CreateParticle(p.flags, p.x, p.y, 0, 0, p.colour, 1, p.category);
    struct Case {
        uint32_t mask;
        int32_t category;
        uint32_t at10, at20, at30;
    } cases[] = {
        {8, 0, RED, GREEN, BLACK},
        {16, 0, RED, BLACK, BLUE},
        {0xFF, 1, RED, GREEN, BLACK},
        {2, 0, RED, BLACK, BLACK},
    };
    for (const Case& c : cases) {
        GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
        m_World->DrawParticles(c.mask, c.category, sprite, 0);
        // Each particle covers the 4 x 4 frame around its point (origin 2, 2).
        EXPECT_EQ(At(9, 9), c.at10) << c.mask;
        EXPECT_EQ(At(19, 11), c.at20) << c.mask;
        EXPECT_EQ(At(30, 10), c.at30) << c.mask;
        EXPECT_EQ(At(12, 10), BLACK);
    }
    // The extended form: one colour and alpha for all, scaled.
    GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
    m_World->DrawParticlesExt(0xFF, 0, sprite, 0, 2, 2, 0, 0x00FFFF, 1);
    EXPECT_EQ(At(7, 7), YELLOW);
    EXPECT_EQ(At(13, 12), YELLOW);
    EXPECT_EQ(At(14, 14), BLACK);
    // A sprite that does not exist draws nothing.
    GR_D3D_Clear((int)BLACK, 1.0f, 0, 1);
    m_World->DrawParticles(0xFF, 0, sprite + 1, 0);
    EXPECT_EQ(At(10, 10), BLACK);
}

} // namespace
