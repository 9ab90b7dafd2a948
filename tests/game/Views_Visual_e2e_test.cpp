// Views as a player meets them: rooms whose view ports start at the window's
// corner or leave a border of the window's colour around them, drawn by the
// runner on a virtual X server. The window is sized to the ports' largest
// right and bottom edge; every port must show its view 1:1 at its own place
// in that window, and the mouse pressed on a pixel of a port must be at the
// room position drawn there (mouse_x/mouse_y and window_view_mouse_get_x/y).
#include "OnScreen.h"

namespace {

using namespace onscreen;

// The room, two marks drawn into every view's corners and the window's own
// colour (0xRRGGBB), each with red and blue far apart.
constexpr uint32_t kRoomRgb = 0x1060C0, kTopLeftRgb = 0xE04020, kBottomRightRgb = 0xD0E030, kWindowRgb = 0x30A050;
// Every view is 100 x 70 in the room and in its port. View i shows the room
// from (100 i, 0); the marks fill its 10 x 10 corners at the top left and
// the bottom right.
constexpr int kPortW = 100, kPortH = 70;

struct PortPlace {
    int x, y;
};

struct ViewLayout {
    const char* title;
    std::vector<PortPlace> ports; // of views 0, 1, ...
    int windowW, windowH;         // the largest port right and bottom
    int surfaceScale;             // the game resizes the application surface to this many windows
    int pressView;                // the view the mouse is pressed in
};

bool WindowSize(Display* d, Window w, int* width, int* height)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return false;
    *width = a.width;
    *height = a.height;
    return true;
}

// The window pixels every port decides, with their colours: its marks and
// middle, and the window's colour just outside its left and top edges where
// the window has room for them.
std::vector<std::pair<PortPlace, uint32_t>> ExpectedPixels(const ViewLayout& c)
{
    std::vector<std::pair<PortPlace, uint32_t>> e;
    for (const PortPlace& p : c.ports) {
        e.push_back({{p.x + 4, p.y + 4}, kTopLeftRgb});
        e.push_back({{p.x + kPortW - 5, p.y + kPortH - 5}, kBottomRightRgb});
        e.push_back({{p.x + kPortW / 2, p.y + kPortH / 2}, kRoomRgb});
        if (p.x >= 4) e.push_back({{p.x - 4, p.y + kPortH / 2}, kWindowRgb});
        if (p.y >= 4) e.push_back({{p.x + kPortW / 2, p.y - 4}, kWindowRgb});
    }
    return e;
}

TEST(SourceGameOnScreen, ViewPortsSitWhereTheyArePlacedAndTheMouseAgrees)
{
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
    Display* d = screen.display();
    const ViewLayout layouts[] = {
        {"Ports from the corner with a gap", {{0, 0}, {130, 20}}, 230, 90, 1, 1},
        {"One port at an offset", {{50, 40}}, 150, 110, 1, 0},
        {"Two ports at an offset with a gap", {{20, 10}, {150, 10}}, 250, 80, 1, 1},
        {"Offset port, surface twice the window", {{50, 40}}, 150, 110, 2, 0},
    };
    for (const ViewLayout& c : layouts) {
        SCOPED_TRACE(c.title);
        e2e::GameBuilder b;
        b.game.general->width = c.windowW;
        b.game.general->height = c.windowH;
        const int a = b.Object("obj_fwl_views");
        b.On(a, EVENT_CREATE, 0, "n = 0; window_set_colour(make_colour_rgb(48, 160, 80));");
        const std::string surface =
            std::to_string(c.windowW * c.surfaceScale) + "x" + std::to_string(c.windowH * c.surfaceScale);
        b.On(a, EVENT_STEP, ev_step_normal,
             "n += 1; if (n == 1) surface_resize(application_surface, " + std::to_string(c.windowW * c.surfaceScale) +
                 ", " + std::to_string(c.windowH * c.surfaceScale) +
                 "); if (n == 3) show_debug_message(\"surface \" + string(surface_get_width(application_surface)) + "
                 "\"x\" + string(surface_get_height(application_surface)));");
        b.On(a, EVENT_DRAW, ev_draw_normal, R"(
            draw_set_colour(make_colour_rgb(224, 64, 32));
            draw_rectangle(0, 0, 9, 9, false);
            draw_rectangle(100, 0, 109, 9, false);
            draw_set_colour(make_colour_rgb(208, 224, 48));
            draw_rectangle(90, 60, 99, 69, false);
            draw_rectangle(190, 60, 199, 69, false);
        )");
        const std::string view = std::to_string(c.pressView);
        b.On(a, EVENT_MOUSE, ev_global_left_press,
             "show_debug_message(\"pressed at \" + string(mouse_x) + \" \" + string(mouse_y) + \" \" + "
             "string(window_view_mouse_get_x(" + view + ")) + \" \" + string(window_view_mouse_get_y(" + view + ")));");
        const int room = b.Room("room_fwl_views", std::nullopt);
        fwpack::Room& r = b.game.rooms[(size_t)room];
        r.width = 200;
        r.height = kPortH;
        r.speed = 60;
        r.colour = 0xC06010; // kRoomRgb as 0xBBGGRR
        r.flags = 1 | 2;     // views on, the window cleared to its colour
        for (size_t i = 0; i < c.ports.size(); ++i) {
            fwpack::RoomView v;
            v.visible = true;
            v.xview = 100 * (int)i, v.yview = 0, v.wview = kPortW, v.hview = kPortH;
            v.xport = c.ports[i].x, v.yport = c.ports[i].y, v.wport = kPortW, v.hport = kPortH;
            r.views.push_back(v);
        }
        b.Place(room, a);

        SourceGameRun run;
        ASSERT_TRUE(StartSourceGame(screen, b, c.title, &run));
        int w = 0, h = 0;
        EXPECT_TRUE(PollUntil([&] { return WindowSize(d, run.window, &w, &h) && w == c.windowW && h == c.windowH; }))
            << "window " << w << "x" << h;

        // The picture is the same every frame once the surface has its size.
        ASSERT_TRUE(PollUntil([&] {
            return run.Output().find("surface " + surface + "\n") != std::string::npos || run.process->Exited();
        })) << run.Output() << run.Log();
        const auto expected = ExpectedPixels(c);
        Shot shot;
        auto showsExpected = [&] {
            shot = TakeShot(d, run.window, c.windowW, c.windowH);
            if (shot.width != c.windowW) return false;
            for (const auto& [at, colour] : expected)
                if (shot.At(at.x, at.y) != colour) return false;
            return true;
        };
        EXPECT_TRUE(PollUntil(showsExpected)) << run.Log();
        for (const auto& [at, colour] : expected)
            EXPECT_EQ(shot.width == c.windowW ? shot.At(at.x, at.y) : 0u, colour)
                << "window pixel (" << at.x << ", " << at.y << ")";

        // The press lands on the view's top-left mark, 4 pixels into its
        // port: the room position drawn there.
        const PortPlace& p = c.ports[(size_t)c.pressView];
        PressAt(d, run.window, p.x + 4, p.y + 4);
        const std::string roomX = std::to_string(100 * c.pressView + 4);
        const std::string line = "pressed at " + roomX + " 4 " + roomX + " 4\n";
        EXPECT_TRUE(PollUntil([&] {
            const std::string out = run.Output();
            return (out.find("pressed at") != std::string::npos && out.back() == '\n') || run.process->Exited();
        })) << "the press never reached the game\n"
            << run.Log();
        Release(d);
        EXPECT_EQ(run.Output(), std::string(kReady) + "surface " + surface + "\n" + line) << run.Log();
        EXPECT_FALSE(run.process->Exited()) << run.Log();
    }
}

} // namespace
