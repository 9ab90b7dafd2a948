#include "graphics/textures/ViewPort.h"

#include "graphics/display/Graphics_Display.h"
#include "graphics/textures/Graphics_Surface.h"
#include "graphics/textures/Graphics_View.h"
#include "platform/Window.h"
#include "runner/input/IO_Input.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A room in play for the mapping: its size and eight views.
struct TestRoom {
    bool exists = true;
    int32_t width = 1000, height = 800;
    SRoomViewInfo views[8]{};
};
TestRoom g_TestRoom;

bool TestRoomSize(int32_t* w, int32_t* h)
{
    if (!g_TestRoom.exists) return false;
    *w = g_TestRoom.width;
    *h = g_TestRoom.height;
    return true;
}

bool TestRoomView(int n, SRoomViewInfo* info)
{
    if (!g_TestRoom.exists || n < 0 || n >= 8) return false;
    *info = g_TestRoom.views[n];
    return true;
}

class ViewPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_RoomViewQuery = {TestRoomSize, TestRoomView};
        g_ClientWidth = 640;
        g_ClientHeight = 480;
        g_BackBufferWidth = 640;
        g_BackBufferHeight = 480;
        g_ApplicationSurfaceActive = 1;
        g_ApplicationSurfaceWidth = 640;
        g_ApplicationSurfaceHeight = 480;
        // The scale the room's last draw left, back to none.
        g_PortScaleX = g_PortScaleY = 1.0f;
        Window_ClearViewPorts();
    }

    // A visible view n of the room drawn into no surface, with its record.
    static void AddView(int n, float vx, float vy, float vw, float vh, float px, float py, float pw, float ph,
                        float angle = 0)
    {
        g_TestRoom.views[n] = SRoomViewInfo{true, vx, vy, vw, vh, -1};
        Window_SetViewPort(n, px, py, pw, ph, vx, vy, vw, vh, angle, -1);
    }
};

TEST_F(ViewPortTest, DrawRectLetterboxesWithKeepAspect)
{
    struct Case {
        uint8_t keep, active;
        int appW, appH, bw, bh;
        int l, t, r, b;
    } cases[] = {
        {1, 1, 640, 480, 1280, 720, 160, 0, 1120, 720},  // wider back buffer: bars left and right
        {1, 1, 640, 480, 800, 800, 0, 100, 800, 700},    // taller back buffer: bars top and bottom
        {1, 1, 640, 480, 640, 480, 0, 0, 640, 480},      // same ratio
        {0, 1, 640, 480, 1280, 720, 0, 0, 1280, 720},    // keep-aspect off
        {1, 0, 640, 480, 1280, 720, 0, 0, 1280, 720},    // no application surface
        {1, 1, 0, 0, 1280, 720, 0, 0, 1280, 720},        // a surface of no size
    };
    for (const Case& c : cases) {
        g_KeepAspectRatio = c.keep;
        g_ApplicationSurfaceActive = c.active;
        g_ApplicationSurfaceWidth = c.appW;
        g_ApplicationSurfaceHeight = c.appH;
        g_BackBufferWidth = c.bw;
        g_BackBufferHeight = c.bh;
        int l, t, r, b;
        Window_GetDrawRect(&l, &t, &r, &b);
        EXPECT_EQ(l, c.l);
        EXPECT_EQ(t, c.t);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(b, c.b) << c.appW << "x" << c.appH << " in " << c.bw << "x" << c.bh;
    }
}

TEST_F(ViewPortTest, RecordsAreCountedOnce)
{
    Window_SetViewPort(3, 0, 0, 1, 1, 0, 0, 1, 1, 0, -1);
    Window_SetViewPort(3, 0, 0, 2, 2, 0, 0, 2, 2, 0, -1);
    Window_SetViewPort(31, 0, 0, 1, 1, 0, 0, 1, 1, 0, -1);
    Window_SetViewPort(32, 0, 0, 1, 1, 0, 0, 1, 1, 0, -1);
    Window_SetViewPort(-1, 0, 0, 1, 1, 0, 0, 1, 1, 0, -1);
    EXPECT_EQ(g_ViewPortCount, 2);
    EXPECT_EQ(g_ViewPorts[3].portW, 2.0f);
    Window_ClearViewPort(5);
    Window_ClearViewPort(40);
    EXPECT_EQ(g_ViewPortCount, 2);
    Window_ClearViewPort(3);
    Window_ClearViewPort(3);
    EXPECT_EQ(g_ViewPortCount, 1);
    Window_ClearViewPorts();
    Window_ClearViewPort(31);
    EXPECT_EQ(g_ViewPortCount, 0);
}

TEST_F(ViewPortTest, WindowToRoomScalesThroughThePort)
{
    // A 320 x 240 view at (100, 50) shown in a 640 x 480 port: two window
    // pixels per room unit.
    AddView(0, 100, 50, 320, 240, 0, 0, 640, 480);
    struct Case {
        int x, y, rx, ry;
    } cases[] = {{0, 0, 100, 50}, {64, 48, 132, 74}, {639, 479, 420, 290}, {-10, 1000, 95, 550}};
    for (const Case& c : cases) {
        int rx = -1, ry = -1;
        Window_WindowToRoom(0, c.x, c.y, &rx, &ry);
        EXPECT_EQ(rx, c.rx) << c.x << "," << c.y;
        EXPECT_EQ(ry, c.ry) << c.x << "," << c.y;
    }
    // A client twice the application surface's size halves window pixels.
    g_ClientWidth = 1280;
    g_ClientHeight = 960;
    int rx, ry;
    Window_WindowToRoom(0, 128, 96, &rx, &ry);
    EXPECT_EQ(rx, 132);
    EXPECT_EQ(ry, 74);
}

TEST_F(ViewPortTest, RoomToWindowAndBackAgreeAtEveryAngle)
{
    for (float angle : {0.0f, 90.0f, 180.0f, -90.0f, 30.0f}) {
        Window_ClearViewPorts();
        AddView(2, 200, 100, 320, 240, 0, 0, 640, 480, angle);
        for (int x = 220; x <= 500; x += 35) {
            for (int y = 110; y <= 330; y += 55) {
                int wx, wy, rx = -1, ry = -1;
                Window_RoomToWindow(2, (float)x, (float)y, &wx, &wy);
                Window_WindowToRoom(2, wx, wy, &rx, &ry);
                // Window pixels are whole, so off-axis angles may round by one.
                const int tolerance = std::fmod(angle, 90.0f) == 0.0f ? 0 : 1;
                EXPECT_NEAR(rx, x, tolerance) << "angle " << angle;
                EXPECT_NEAR(ry, y, tolerance) << "angle " << angle;
            }
        }
    }
}

TEST_F(ViewPortTest, RotatedViewTurnsAboutItsCentre)
{
    // The centre of the port shows the centre of the view at any angle, and
    // at 180 degrees the port's top-left corner shows the view's bottom-right.
    AddView(1, 0, 0, 200, 100, 0, 0, 200, 100, 180.0f);
    int rx, ry;
    Window_WindowToRoom(1, 100, 50, &rx, &ry);
    EXPECT_EQ(rx, 100);
    EXPECT_EQ(ry, 50);
    Window_WindowToRoom(1, 0, 0, &rx, &ry);
    EXPECT_EQ(rx, 200);
    EXPECT_EQ(ry, 100);
}

TEST_F(ViewPortTest, RecordsThatDoNotMapLeaveTheOutputs)
{
    Window_SetViewPort(4, 0, 0, 0, 100, 0, 0, 100, 100, 0, -1);   // no port width
    Window_SetViewPort(5, 0, 0, 100, 100, 0, 0, 0, 100, 0, -1);   // no view width
    for (int n : {-1, 4, 6, 32}) {
        int rx = 7, ry = 8;
        Window_WindowToRoom(n, 10, 10, &rx, &ry);
        EXPECT_EQ(rx, 7) << n;
        EXPECT_EQ(ry, 8) << n;
    }
    int wx, wy;
    Window_RoomToWindow(5, 10.5f, 11.5f, &wx, &wy); // nearest, ties to even
    EXPECT_EQ(wx, 10);
    EXPECT_EQ(wy, 12);
}

TEST_F(ViewPortTest, ZeroClientSizeIsNotADivision)
{
    AddView(0, 0, 0, 640, 480, 0, 0, 640, 480);
    g_ClientWidth = 0;
    g_ClientHeight = 0;
    g_PortScaleX = 0.0f;
    int rx = -1, ry = -1;
    Window_WindowToRoom(0, 30, 40, &rx, &ry);
    EXPECT_EQ(rx, 30);
    EXPECT_EQ(ry, 40);
    Window_ClearViewPorts();
    Window_MouseToRoom(30, 40, &rx, &ry);
    EXPECT_EQ(rx, 30);
    EXPECT_EQ(ry, 40);
    g_PortScaleX = 1.0f;
}

TEST_F(ViewPortTest, MouseToRoomPicksTheHighestViewContainingThePoint)
{
    // Views 0 and 1 overlap on the left half of the window.
    AddView(0, 0, 0, 640, 480, 0, 0, 640, 480);
    AddView(1, 1000, 1000, 320, 480, 0, 0, 320, 480);
    int rx, ry;
    Window_MouseToRoom(100, 100, &rx, &ry);
    EXPECT_EQ(rx, 1100);
    EXPECT_EQ(ry, 1100);
    // Right half: only view 0 contains the result.
    Window_MouseToRoom(500, 100, &rx, &ry);
    EXPECT_EQ(rx, 500);
    EXPECT_EQ(ry, 100);
    // Outside every view: the lowest candidate's mapping.
    Window_MouseToRoom(-50, 900, &rx, &ry);
    EXPECT_EQ(rx, -50);
    EXPECT_EQ(ry, 900);
    // Hidden views and views drawing into a surface are no candidates.
    g_TestRoom.views[1].surface = 5;
    Window_MouseToRoom(100, 100, &rx, &ry);
    EXPECT_EQ(rx, 100);
    g_TestRoom.views[1].surface = -1;
    g_TestRoom.views[1].visible = false;
    Window_MouseToRoom(100, 100, &rx, &ry);
    EXPECT_EQ(rx, 100);
}

TEST_F(ViewPortTest, MouseToRoomWithoutViews)
{
    // The room stretched over the client area.
    int rx, ry;
    Window_MouseToRoom(320, 240, &rx, &ry);
    EXPECT_EQ(rx, 500);
    EXPECT_EQ(ry, 400);
    // Without a room the window position is the result.
    g_TestRoom.exists = false;
    Window_MouseToRoom(320, 240, &rx, &ry);
    EXPECT_EQ(rx, 320);
    EXPECT_EQ(ry, 240);
    g_TestRoom.exists = true;
}

TEST_F(ViewPortTest, DeviceMouseInTheRoom)
{
    AddView(0, 100, 100, 640, 480, 0, 0, 640, 480);
    g_MouseX[0] = 10;
    g_MouseY[0] = 20;
    g_MouseX[9] = 30;
    g_MouseY[9] = 40;
    EXPECT_EQ(IO_ViewsMouseGetX(0), 110);
    EXPECT_EQ(IO_ViewsMouseGetY(0), 120);
    EXPECT_EQ(IO_ViewsMouseGetX(9), 130);
    EXPECT_EQ(IO_ViewsMouseGetX(10), 0);
    EXPECT_EQ(IO_ViewsMouseGetY(-1), 0);
    EXPECT_EQ(IO_ViewMouseGetX(0), 110);
    EXPECT_EQ(IO_ViewMouseGetY(0), 120);
    g_TestRoom.exists = false;
    EXPECT_EQ(IO_ViewsMouseGetX(9), 30);
    g_TestRoom.exists = true;
}

// The mapping takes the window position it is given, whatever the input
// module holds for its devices.
TEST_F(ViewPortTest, MouseMappingUsesTheGivenPosition)
{
    AddView(0, 100, 100, 640, 480, 0, 0, 640, 480);
    g_MouseX[0] = 999;
    g_MouseY[0] = 999;
    int x = -1, y = -1;
    Window_ViewsMouse(10, 20, &x, &y);
    EXPECT_EQ(x, 110);
    EXPECT_EQ(y, 120);
    Window_ViewMouse(0, 30, 40, &x, &y);
    EXPECT_EQ(x, 130);
    EXPECT_EQ(y, 140);
    g_TestRoom.exists = false;
    Window_ViewsMouse(10, 20, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    g_TestRoom.exists = true;
}

TEST_F(ViewPortTest, ViewMouseOfAnUnmappedViewIsTheLetterboxOffset)
{
    g_KeepAspectRatio = 1;
    g_BackBufferWidth = 1280;
    g_BackBufferHeight = 720;
    g_MouseX[0] = 500;
    EXPECT_EQ(IO_ViewMouseGetX(3), 160);
    EXPECT_EQ(IO_ViewMouseGetY(3), 160);
    g_KeepAspectRatio = 0;
}

} // namespace
