// Room drawing on llvmpipe: the room's colour, instances drawing their own
// sprite deepest first, invisible and deleted instances left out; the view
// update (following, clamping, the port scale) and the GUI space.
#include <cmath>
#include <vector>

#include "assets/DrawTestSupport.h"
#include "assets/Background_Main.h"
#include "common/KeepGlobal.h"
#include "graphics/TextureFixture.h"
#include "graphics/textures/Graphics_Surface.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "graphics/textures/Graphics_View.h"
#include "runner/rooms/Room_Draw.h"
#include "runner/TestWorld.h"

namespace {

constexpr uint32_t RED = 0xFFFF0000u, GREEN = 0xFF00FF00u, BLUE = 0xFF0000FFu;

class RoomDrawTest : public TextureDrawTest {
protected:
    CRoom* room = nullptr;
    void SetUp() override
    {
        TextureDrawTest::SetUp();
        Sprite_Reset();
        room = TestWorld_Begin();
        room->room_width = W;
        room->room_height = H;
        room->background_showcolour = 1;
        room->background_colour = 0x808080;
        // The game start sizes the application surface to the back buffer;
        // the room is drawn through it.
        g_ApplicationSurfaceWidth = W;
        g_ApplicationSurfaceHeight = H;
    }
    void TearDown() override
    {
        TestWorld_End();
        Background_Reset();
        Sprite_DeleteAll();
        TextureDrawTest::TearDown();
    }

    CInstance* Add(float x, float y, float depth, int32_t sprite)
    {
        const int32_t object = Object_Add();
        Object_FindByIndex(object)->m_Depth = (int32_t)depth;
        CInstance* i = room->AddInstance(x, y, object);
        i->SetSprite(sprite);
        i->visible = 1;
        return i;
    }
};

TEST_F(RoomDrawTest, InstancesDrawTheirSpritesDeepestFirstOverTheRoomColour)
{
    const int32_t red = draw_test::PageSprite({RED}, 10, 10);
    const int32_t green = draw_test::PageSprite({GREEN}, 10, 10);
    const int32_t blue = draw_test::PageSprite({BLUE}, 10, 10);
    // Added in an order unlike their depths: green (0) lies on red (10),
    // blue (-5) on both.
    Add(14, 4, 0, green);
    Add(4, 4, 10, red);
    Add(24, 4, -5, blue);
    CInstance* hidden = Add(40, 30, -20, red);
    hidden->visible = 0;
    CInstance* gone = Add(50, 30, -20, green);
    gone->m_Deleted = 1;
    DrawRoom();
    EXPECT_EQ(g_ViewCurrent, 0);
    const int wrong = Compare([](float x, float y) {
        if (y >= 4 && y < 14) {
            if (x >= 24 && x < 34) return BLUE;
            if (x >= 14 && x < 24) return GREEN;
            if (x >= 4 && x < 14) return RED;
        }
        return 0xFF808080u;
    });
    EXPECT_EQ(wrong, 0);
}

TEST_F(RoomDrawTest, ScaledAndTintedInstancesGoThroughTheTransformedDraw)
{
    const int32_t white = draw_test::PageSprite({0xFFFFFFFFu}, 4, 4, 2, 2);
    CInstance* i = Add(20, 20, 0, white);
    i->image_xscale = 3;
    i->image_yscale = 2;
    i->image_blend = 0xFF0000; // script blue
    DrawRoom();
    const int wrong = Compare([](float x, float y) {
        return x >= 14 && x < 26 && y >= 16 && y < 24 ? BLUE : 0xFF808080u;
    });
    EXPECT_EQ(wrong, 0);
}

TEST_F(RoomDrawTest, BackgroundLayersTilesAndInstancesKeepTheirOrder)
{
    // A tiled background layer of 4 x 4 quadrants behind everything.
    const int texture = MakeTexture(4, 4, Quadrants());
    const auto texels = Quadrants();
    STexturePageEntry page{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, (int16_t)texture};
    const int32_t layer = Background_AddEmpty();
    Background_Get(layer)->m_pPageEntry = &page;
    Background_Get(layer)->m_Width = Background_Get(layer)->m_Height = 4;
    SRoomBackground& b = room->m_Backgrounds[0];
    b = SRoomBackground{1, 0, layer, 1, 2, 1, 1, 0, 0, 1, 1, 0xFFFFFF, 1};
    // A blue tile at the depth of a red instance: the instance goes first, the tile over it.
    const int32_t blue = Background_AddEmpty();
    Background_Get(blue)->CreateColour(8, 8, 0xFF0000, false);
    STile tile{};
    tile.x = 20;
    tile.y = 20;
    tile.background = blue;
    tile.width = tile.height = 8;
    tile.depth = 5;
    tile.xscale = tile.yscale = 1;
    tile.blend = 0xFFFFFF;
    tile.alpha = 1;
    tile.visible = 1;
    room->AddTile(tile);
    Add(16, 16, 5, draw_test::PageSprite({RED}, 8, 8));
    DrawRoom();
    const int wrong = Compare([&](float x, float y) {
        if (x >= 20 && x < 28 && y >= 20 && y < 28) return BLUE;
        if (x >= 16 && x < 24 && y >= 16 && y < 24) return RED;
        const int tx = (int)std::floor(x - 1) & 3, ty = (int)std::floor(y - 2) & 3;
        return texels[ty * 4 + tx];
    });
    EXPECT_EQ(wrong, 0);
}

TEST_F(RoomDrawTest, ViewsFollowTheirInstanceInsideTheRoom)
{
    room->room_width = 400;
    room->room_height = 300;
    room->view_enabled = 1;
    SView& v = room->m_Views[0];
    v = SView{1, 100, 100, 200, 150, 0, 0, 640, 480, 0, 32, 32, -1, -1, -1, -1};
    CInstance* target = Add(10, 200, 0, -1);
    v.view_object = target->id;
    struct Case {
        float x, y;
        float wantX, wantY;
    } cases[] = {
        {10, 200, 0, 100}, // 10 from the left edge: clamped to 0, not negative; y inside the borders
        {150, 60, 0, 28},  // x inside the borders stays; y moves to keep 32 above
        {390, 290, 200, 150},
    };
    for (const Case& c : cases) {
        target->x = c.x;
        target->y = c.y;
        GR_UpdateViews();
        EXPECT_EQ(v.view_xview, c.wantX) << c.x;
        EXPECT_EQ(v.view_yview, c.wantY) << c.y;
    }
    // A speed limit cuts the move.
    v.view_hspeed = 5;
    target->x = 390;
    v.view_xview = 0;
    GR_UpdateViews();
    EXPECT_EQ(v.view_xview, 5);
}

TEST_F(RoomDrawTest, PortScaleFillsTheApplicationSurfaceWithThePorts)
{
    room->view_enabled = 1;
    room->m_Views[0] = SView{1, 0, 0, 320, 240, 0, 0, 320, 240, 0, 0, 0, -1, -1, -1, -1};
    room->m_Views[1] = SView{1, 0, 0, 320, 240, 320, 0, 320, 240, 0, 0, 0, -1, -1, -1, -1};
    const int32_t w = g_ApplicationSurfaceWidth, h = g_ApplicationSurfaceHeight;
    g_ApplicationSurfaceWidth = 640;
    g_ApplicationSurfaceHeight = 480;
    GR_UpdateViews();
    EXPECT_FLOAT_EQ(g_PortScaleX, 1.0f);
    EXPECT_FLOAT_EQ(g_PortScaleY, 2.0f);
    // No visible view: the union keeps its starting bounds.
    room->m_Views[0].view_visible = room->m_Views[1].view_visible = 0;
    GR_UpdateViews();
    EXPECT_LT(g_PortScaleX, 0.0f);
    EXPECT_LT(g_PortScaleY, 0.0f);
    g_ApplicationSurfaceWidth = w;
    g_ApplicationSurfaceHeight = h;
}

// The ports are measured from the window's corner: a port at an offset keeps
// its border instead of the scale stretching the ports over it; a port left
// of or above the corner widens the union.
TEST_F(RoomDrawTest, PortScaleMeasuresThePortsFromTheWindowCorner)
{
    struct Port {
        int32_t x, y, w, h;
    };
    struct Case {
        const char* what;
        std::vector<Port> ports;
        int32_t surfaceW, surfaceH;
        float sx, sy;
    };
    const Case cases[] = {
        {"one port at an offset", {{50, 40, 100, 70}}, 150, 110, 1.0f, 1.0f},
        {"two ports at an offset with a gap", {{20, 10, 100, 70}, {150, 10, 100, 70}}, 250, 80, 1.0f, 1.0f},
        {"surface twice the window", {{50, 40, 100, 70}}, 300, 220, 2.0f, 2.0f},
        {"port from the corner", {{0, 0, 100, 70}, {130, 20, 100, 70}}, 460, 180, 2.0f, 2.0f},
        {"port left of and above the corner", {{-50, -20, 100, 70}}, 100, 70, 1.0f, 1.0f},
    };
    KeepGlobal keepW(g_ApplicationSurfaceWidth), keepH(g_ApplicationSurfaceHeight);
    room->view_enabled = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (SView& v : room->m_Views) v.view_visible = 0;
        for (size_t i = 0; i < c.ports.size(); ++i) {
            const Port& p = c.ports[i];
            room->m_Views[i] = SView{1, 0, 0, (float)p.w, (float)p.h, p.x, p.y, p.w, p.h, 0, 0, 0, -1, -1, -1, -1};
        }
        g_ApplicationSurfaceWidth = c.surfaceW;
        g_ApplicationSurfaceHeight = c.surfaceH;
        GR_UpdateViews();
        EXPECT_FLOAT_EQ(g_PortScaleX, c.sx);
        EXPECT_FLOAT_EQ(g_PortScaleY, c.sy);
    }
}

TEST_F(RoomDrawTest, GUISizeScalesTheDrawRectangle)
{
    KeepGlobal keepInverse(g_GUIInverseMatrix);
    g_GUIWidth = W / 2;
    g_GUIHeight = H / 2;
    float sx, sy, ox, oy;
    GR_ComputeGUITransform(nullptr, nullptr, &sx, &sy, &ox, &oy);
    EXPECT_FLOAT_EQ(sx, 2.0f);
    EXPECT_FLOAT_EQ(sy, 2.0f);
    GR_SetGUIView();
    EXPECT_EQ(g_ViewBounds.left, 0);
    EXPECT_EQ(g_ViewBounds.top, 0);
    EXPECT_EQ(g_ViewBounds.right, W / 2);
    EXPECT_EQ(g_ViewBounds.bottom, H / 2);
    // The inverse takes a window pixel back to GUI coordinates.
    const float wx = 40, wy = 30;
    const float gx = wx * g_GUIInverseMatrix[0] + g_GUIInverseMatrix[12];
    const float gy = wy * g_GUIInverseMatrix[5] + g_GUIInverseMatrix[13];
    EXPECT_FLOAT_EQ(gx, 20.0f);
    EXPECT_FLOAT_EQ(gy, 15.0f);
    g_GUIWidth = g_GUIHeight = -1;
}

} // namespace
