// The carried game as a player sees it: started on a virtual X server, its
// window is mapped with the game's title and size, shows the grid, a left
// click in a cell puts an automaton there, and Escape ends the game with
// exit code 0. Everything is read from the X server: window attributes and
// the window's pixels; input goes in through the XTEST extension.
#include "OnScreen.h"

#include <X11/extensions/Xrandr.h>
#include <png.h>

#include <cstdio>

namespace {

using namespace onscreen;

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

// The game's geometry: 9 x 9 cells of 60 pixels from x = 210, a frame line
// of 0x404048 around each cell, automata drawn as light-blue arrows added
// onto a dark background (their green is far above anything else's).
constexpr int kLeft = 210, kCell = 60, kCells = 9;
constexpr uint32_t kFrameColour = 0x404048;

// The frame line's middle pixels on the left and top of every cell; a cell
// with an automaton adds a second frame line onto its own, so only most of
// them must show the plain line's colour.
bool ShowsTheGrid(const Shot& s)
{
    int plain = 0;
    for (int c = 0; c < kCells; ++c)
        for (int r = 0; r < kCells; ++r) {
            const int x = kLeft + c * kCell, y = r * kCell;
            plain += Near(s.At(x, y + kCell / 2), kFrameColour, 6) + Near(s.At(x + kCell / 2, y), kFrameColour, 6);
        }
    return plain >= kCells * kCells * 2 * 3 / 4;
}

int ArrowPixelsInCell(const Shot& s, int column, int row)
{
    int n = 0;
    for (int y = row * kCell + 1; y < (row + 1) * kCell - 1; ++y)
        for (int x = kLeft + column * kCell + 1; x < kLeft + (column + 1) * kCell - 1; ++x)
            if (((s.At(x, y) >> 8) & 0xFF) >= 0xB0) ++n;
    return n;
}

TEST(CarriedGameOnScreen, TheWindowShowsTheGridAClickAddsAnAutomatonAndEscapeEndsIt)
{
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
    Display* d = screen.display();
    int eventBase, errorBase, major, minor;
    ASSERT_TRUE(XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor));

    runner_e2e::Folder folder;
    GameProcess game(screen.name(), folder.dir);
    auto log = [&] { return runner_e2e::Slurp(folder.dir + "/debug.log") + runner_e2e::Slurp(folder.dir + "/stdout.txt"); };

    Window w = 0;
    ASSERT_TRUE(PollUntil([&] { return (w = FindMappedWindow(d, "Fablewick Grid")) != 0 || game.Exited(); }) && w)
        << "the game's window was never mapped\n" << log();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, w, &a));
    EXPECT_EQ(a.width, 960);
    EXPECT_EQ(a.height, 540);

    Shot shot;
    ASSERT_TRUE(PollUntil([&] {
        shot = TakeShot(d, w, a.width, a.height);
        return shot.width > 0 && ShowsTheGrid(shot);
    })) << "the grid never showed; pixel at the first frame line: " << std::hex << (shot.width ? shot.At(kLeft, 30) : 0)
        << "\n" << log();

    // The only automaton at the start walks along the first column: the
    // middle cell is empty until the click puts one there.
    const int column = 4, row = 4;
    EXPECT_LT(ArrowPixelsInCell(shot, column, row), 20);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), kLeft + column * kCell + kCell / 2, row * kCell + kCell / 2, &x,
                          &y, &child);
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XFlush(d);
    // The new automaton walks its row, so it keeps coming back to the cell.
    EXPECT_TRUE(PollUntil([&] {
        shot = TakeShot(d, w, a.width, a.height);
        return shot.width > 0 && ArrowPixelsInCell(shot, column, row) > 100;
    })) << "no automaton appeared in the clicked cell\n" << log();
    XTestFakeButtonEvent(d, 1, False, CurrentTime);

    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    const KeyCode escape = XKeysymToKeycode(d, XK_Escape);
    XTestFakeKeyEvent(d, escape, True, CurrentTime);
    XFlush(d);
    ASSERT_TRUE(PollUntil([&] { return game.Exited(); })) << "Escape did not end the game\n" << log();
    XTestFakeKeyEvent(d, escape, False, CurrentTime);
    XFlush(d);
    EXPECT_EQ(game.ExitCode(), 0) << log();
}

// A virtual button of "options.ini" beside a source-text game: a click in
// its rectangle presses its key (named by its constant, VK_SPACE), and the
// game's step ends the game on that key.
TEST(SourceGameOnScreen, AVirtualButtonFromOptionsIniPressesItsKeyWhenClicked)
{
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
    Display* d = screen.display();

    e2e::GameBuilder b;
    b.game.general->width = 200;
    b.game.general->height = 200;
    const int a = b.Object("obj_fwl_keys");
    b.On(a, EVENT_STEP, ev_step_normal, R"(
        if (keyboard_check_pressed(vk_space)) {
            show_debug_message("space");
            game_end();
        }
    )");
    const int room = b.Room("room_fwl_keys", std::nullopt);
    b.game.rooms[(size_t)room].width = 200;
    b.game.rooms[(size_t)room].height = 200;
    b.game.rooms[(size_t)room].speed = 60;
    b.Place(room, a);
    SourceGameRun run;
    const std::string ini = "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=1\n[IO_BUTTON_0]\nX=100\nY=100\nW=100\nH=100\nKEY=VK_SPACE\n";
    ASSERT_TRUE(StartSourceGame(screen, b, "Virtual buttons", &run, {{"options.ini", ini}}));

    // A click outside the button does nothing; one inside presses space.
    PressAt(d, run.window, 50, 50);
    Release(d);
    PressAt(d, run.window, 150, 150);
    ASSERT_TRUE(PollUntil([&] { return run.process->Exited(); })) << "the button's key never reached the game\n"
                                                                  << run.Log();
    Release(d);
    EXPECT_EQ(run.process->ExitCode(), 0) << run.Log();
    EXPECT_EQ(run.Output(), std::string(kReady) + "space\n");
}

// The mouse through a view: a view of the room's left half (100 x 100)
// drawn into a 200 x 200 window; a click at window (120, 60) is at room
// (60, 30) for mouse_x and mouse_y and for the global mouse event.
TEST(SourceGameOnScreen, TheMouseIsInRoomCoordinatesThroughAScaledView)
{
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
    Display* d = screen.display();

    e2e::GameBuilder b;
    b.game.general->width = 200;
    b.game.general->height = 200;
    const int a = b.Object("obj_fwl_mouse");
    b.On(a, EVENT_MOUSE, ev_global_left_press, R"(
        show_debug_message("pressed at " + string(mouse_x) + " " + string(mouse_y));
        game_end();
    )");
    const int room = b.HalfViewRoom("room_fwl_mouse");
    b.game.rooms[(size_t)room].speed = 60;
    b.Place(room, a);
    SourceGameRun run;
    ASSERT_TRUE(StartSourceGame(screen, b, "Mouse through a view", &run));

    PressAt(d, run.window, 120, 60);
    ASSERT_TRUE(PollUntil([&] { return run.process->Exited(); })) << "the press never reached the game\n"
                                                                  << run.Log();
    Release(d);
    EXPECT_EQ(run.process->ExitCode(), 0) << run.Log();
    EXPECT_EQ(run.Output(), std::string(kReady) + "pressed at 60 30\n");
}


// The window's size on the screen.
bool WindowSize(Display* d, Window w, int* width, int* height)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return false;
    *width = a.width;
    *height = a.height;
    return true;
}

// The whole screen as a player sees it.
Shot TakeScreen(Display* d)
{
    return TakeShot(d, DefaultRootWindow(d), DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)));
}

void PressAltEnter(Display* d, Window w)
{
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L), enter = XKeysymToKeycode(d, XK_Return);
    XTestFakeKeyEvent(d, alt, True, CurrentTime);
    XTestFakeKeyEvent(d, enter, True, CurrentTime);
    XTestFakeKeyEvent(d, enter, False, CurrentTime);
    XTestFakeKeyEvent(d, alt, False, CurrentTime);
    XFlush(d);
}

// A 320 x 240 sizeable game whose object draws once into a surface at its
// creation (a green square on red) and draws that surface every frame over
// a blue room: the surface's pixels show only while the surface and its
// contents live. A surface that is gone would bring an error every frame.
void SurfaceGame(e2e::GameBuilder& b)
{
    b.game.general->width = 320;
    b.game.general->height = 240;
    b.game.general->infoFlags |= 0x40; // sizeable
    const int a = b.Object("obj_fwl_surface");
    b.On(a, EVENT_CREATE, 0, R"(
        surf = surface_create(160, 120);
        surface_set_target(surf);
        draw_clear(c_red);
        draw_set_colour(c_lime);
        draw_rectangle(40, 30, 119, 89, false);
        surface_reset_target();
    )");
    b.On(a, EVENT_DRAW, ev_draw_normal, "draw_surface(surf, 0, 0);");
    b.On(a, EVENT_STEP, ev_step_normal, R"(
        if (!surface_exists(surf)) { show_debug_message("surface lost"); game_end(); }
        if (keyboard_check_pressed(vk_escape)) game_end();
    )");
    const int room = b.Room("room_fwl_surface", std::nullopt);
    b.game.rooms[(size_t)room].width = 320;
    b.game.rooms[(size_t)room].height = 240;
    b.game.rooms[(size_t)room].speed = 60;
    b.game.rooms[(size_t)room].colour = 0xFF0000; // blue (0xBBGGRR)
    b.Place(room, a);
}

// The picture of SurfaceGame scaled into a rectangle of the screen at (x, y)
// of w x h: the surface's red and green at their places, the room's blue
// beside them.
bool ShowsTheSurface(const Shot& s, int x, int y, int w, int h)
{
    auto at = [&](double fx, double fy) { return s.At(x + (int)(fx * w), y + (int)(fy * h)); };
    return Near(at(0.05, 0.05), 0xFF0000, 24) && Near(at(0.25, 0.25), 0x00FF00, 24) &&
           Near(at(0.75, 0.75), 0x0000FF, 24);
}

// Alt+Enter under a window manager fills the screen with the game and a
// second Alt+Enter brings the window back; sizing the window twice keeps it
// going too. Through all of it the surface drawn once at the start keeps
// its pixels.
void AltEnterAndResizes(bool withWindowManager)
{
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
    Display* d = screen.display();
    std::unique_ptr<WindowManager> wm;
    if (withWindowManager) {
        wm = std::make_unique<WindowManager>(screen);
        ASSERT_TRUE(wm->Running()) << "no window manager (openbox, from scripts/install-deps)";
    }

    e2e::GameBuilder b;
    SurfaceGame(b);
    SourceGameRun run;
    ASSERT_TRUE(StartSourceGame(screen, b, "Surfaces kept", &run));
    const int screenW = DisplayWidth(d, DefaultScreen(d)), screenH = DisplayHeight(d, DefaultScreen(d));
    auto windowAt = [&](int* x, int* y) {
        Window child;
        XTranslateCoordinates(d, run.window, DefaultRootWindow(d), 0, 0, x, y, &child);
    };
    Shot shot;
    int x = 0, y = 0, w = 0, h = 0;
    auto showsWindow = [&](int expectW, int expectH) {
        if (run.process->Exited() || !WindowSize(d, run.window, &w, &h) || w != expectW || h != expectH) return false;
        windowAt(&x, &y);
        shot = TakeScreen(d);
        return x >= 0 && y >= 0 && x + w <= screenW && y + h <= screenH && ShowsTheSurface(shot, x, y, w, h);
    };
    ASSERT_TRUE(PollUntil([&] { return showsWindow(320, 240); })) << "the game never showed its surface\n" << run.Log();

    // Full screen: the game's window covers the whole screen and shows the
    // picture scaled to it.
    PressAltEnter(d, run.window);
    EXPECT_TRUE(PollUntil([&] { return showsWindow(screenW, screenH) && x == 0 && y == 0; }))
        << "Alt+Enter did not fill the screen: window " << w << "x" << h << " at " << x << "," << y << "\n"
        << run.Log();
    // And back to the window.
    PressAltEnter(d, run.window);
    EXPECT_TRUE(PollUntil([&] { return showsWindow(320, 240); }))
        << "the second Alt+Enter did not bring the window back: " << w << "x" << h << "\n" << run.Log();

    // Two sizes one after the other: each is taken and the picture fills it.
    for (auto [width, height] : {std::pair{480, 360}, std::pair{400, 200}}) {
        XResizeWindow(d, run.window, (unsigned)width, (unsigned)height);
        XFlush(d);
        EXPECT_TRUE(PollUntil([&] { return showsWindow(width, height); }))
            << "the window did not show the picture at " << width << "x" << height << ": " << w << "x" << h << "\n"
            << run.Log();
    }
    // None of it brought an error or lost the surface.
    EXPECT_FALSE(run.process->Exited()) << run.Log();
    EXPECT_EQ(run.Output(), kReady) << run.Log();
    XSetInputFocus(d, run.window, RevertToParent, CurrentTime);
    const KeyCode escape = XKeysymToKeycode(d, XK_Escape);
    XTestFakeKeyEvent(d, escape, True, CurrentTime);
    XFlush(d);
    EXPECT_TRUE(PollUntil([&] { return run.process->Exited(); })) << run.Log();
    XTestFakeKeyEvent(d, escape, False, CurrentTime);
    XFlush(d);
    EXPECT_EQ(run.process->ExitCode(), 0) << run.Log();
}

TEST(SourceGameOnScreen, AltEnterAndResizesKeepTheSurfacesAndFillTheScreen) { AltEnterAndResizes(true); }

// Gives the screen's first output one more mode of this size (RandR); the
// mode lives as long as the connection that made it. False when the server
// refused it.
bool AddOutputMode(Display* d, int width, int height)
{
    const Window root = DefaultRootWindow(d);
    XRRScreenResources* resources = XRRGetScreenResources(d, root);
    if (!resources) return false;
    bool added = false;
    if (resources->noutput > 0) {
        std::string name = std::to_string(width) + "x" + std::to_string(height);
        XRRModeInfo mode{};
        mode.width = (unsigned)width;
        mode.height = (unsigned)height;
        mode.dotClock = (unsigned long)width * height * 60;
        mode.hSyncStart = (unsigned)width + 16;
        mode.hSyncEnd = (unsigned)width + 32;
        mode.hTotal = (unsigned)width + 48;
        mode.vSyncStart = (unsigned)height + 2;
        mode.vSyncEnd = (unsigned)height + 4;
        mode.vTotal = (unsigned)height + 6;
        mode.name = name.data();
        mode.nameLength = (unsigned)name.size();
        const RRMode id = XRRCreateMode(d, root, &mode);
        if (id != 0) {
            XRRAddOutputMode(d, resources->outputs[0], id);
            XSync(d, False);
            XRRFreeScreenResources(resources);
            resources = XRRGetScreenResources(d, root);
            for (int i = 0; resources && i < resources->nmode; ++i)
                added = added || (resources->modes[i].width == (unsigned)width &&
                                  resources->modes[i].height == (unsigned)height);
        }
    }
    if (resources) XRRFreeScreenResources(resources);
    return added;
}

// The display's mode stays the desktop's: a change to another mode answers
// failure and leaves the window as it was; the mode the desktop has answers
// success. The virtual screen is 1280 x 800 and lists 640 x 480 and
// 1024 x 768 besides, so the modes asked for exist and only the runner's
// own rule refuses them.
TEST(SourceGameOnScreen, ADisplayModeChangeAnswersFailureUnlessNothingChanges)
{
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
    ASSERT_TRUE(AddOutputMode(screen.display(), 640, 480)) << "the virtual X server took no second mode";
    ASSERT_TRUE(AddOutputMode(screen.display(), 1024, 768));
    e2e::GameBuilder b;
    b.game.general->width = 200;
    b.game.general->height = 150;
    const int a = b.Object("obj_fwl_modes");
    b.On(a, EVENT_STEP, ev_step_normal, R"(
        n += 1;
        if (n == 2) {
            show_debug_message("size " + string(display_set_size(640, 480)));
            show_debug_message("all " + string(display_set_all(1024, 768, -1, -1)));
            show_debug_message("depth " + string(display_set_colordepth(16)));
            show_debug_message("same " + string(display_set_all(1280, 800, -1, 32)));
            show_debug_message("test " + string(display_test_all(1280, 800, -1, -1)));
        }
        if (n == 30) {
            show_debug_message(string(display_get_width()) + "x" + string(display_get_height()) + " window "
                               + string(window_get_width()) + "x" + string(window_get_height()));
            game_end();
        }
    )");
    b.On(a, EVENT_CREATE, 0, "n = 0;");
    const int room = b.Room("room_fwl_modes", std::nullopt);
    b.game.rooms[(size_t)room].width = 200;
    b.game.rooms[(size_t)room].height = 150;
    b.game.rooms[(size_t)room].speed = 60;
    b.Place(room, a);
    SourceGameRun run;
    ASSERT_TRUE(StartSourceGame(screen, b, "Display modes", &run));
    ASSERT_TRUE(PollUntil([&] { return run.process->Exited(); })) << run.Log();
    EXPECT_EQ(run.process->ExitCode(), 0) << run.Log();
    EXPECT_EQ(run.Output(), std::string(kReady) + "size 0\nall 0\ndepth 0\nsame 1\ntest 1\n1280x800 window 200x150\n")
        << run.Log();
}

// Without a window manager the game places and sizes its window itself.
TEST(SourceGameOnScreen, AltEnterAndResizesWithoutAWindowManager) { AltEnterAndResizes(false); }

// A PNG file as 0xRRGGBB words, in a Shot; empty when it cannot be read.
Shot ReadPng(const std::string& path)
{
    Shot p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return p;
    p.width = (int)image.width;
    p.height = (int)image.height;
    for (size_t i = 0; i < (size_t)p.width * p.height; ++i)
        p.rgb.push_back((uint32_t)bytes[i * 3] << 16 | (uint32_t)bytes[i * 3 + 1] << 8 | bytes[i * 3 + 2]);
    return p;
}

// The first place where two pictures differ, as text; empty when they agree.
std::string FirstDifference(const Shot& a, const Shot& b)
{
    if (a.width != b.width || a.height != b.height)
        return "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.At(x, y) != b.At(x, y)) {
                char text[96];
                std::snprintf(text, sizeof text, "at (%d, %d): %06x and %06x", x, y, a.At(x, y), b.At(x, y));
                return text;
            }
    return {};
}

// The colours of the window test, each with red and blue far apart so that
// swapped channels show: the room, a rectangle drawn in it and the window's
// own colour (0xRRGGBB).
constexpr uint32_t kRoomRgb = 0x1060C0, kBoxRgb = 0xE04020, kWindowRgb = 0x30A050;

struct WindowPicture {
    const char* title;
    bool surfaceOn;              // the application surface
    bool viewsOntoParts;         // room (0, 0, 100, 75) in ports at (0, 0) and (100, 75), 1:1
    const char* postDraw;        // the post-draw event, or nullptr
    std::vector<std::pair<std::pair<int, int>, uint32_t>> expected; // window pixel, colour
};

// What the player sees in the window is what the game drew, at the places it
// drew it, row for row and with its channels in order, whichever way the
// frame reaches the window: the application surface copied as it is, no
// application surface with two views onto quarters of the window (the
// window's colour in the other two), and the application surface drawn by
// the game itself, at half its size. A 200 x 150 room in the room colour holds a rectangle at
// (10, 5)-(39, 24); after some frames the step saves the screen, which must
// be the window's picture pixel for pixel.
TEST(SourceGameOnScreen, TheWindowShowsTheFrameAsDrawnAndAsReadBack)
{
    VirtualScreen screen;
    ASSERT_NE(screen.display(), nullptr) << "no virtual X server (Xvfb, from scripts/install-deps)";
    Display* d = screen.display();
    const WindowPicture pictures[] = {
        {"Surface copied", true, false, nullptr,
         {{{20, 10}, kBoxRgb}, {{20, 139}, kRoomRgb}, {{150, 100}, kRoomRgb}, {{199, 149}, kRoomRgb}}},
        {"Views onto parts", false, true, nullptr,
         {{{20, 10}, kBoxRgb}, {{120, 85}, kBoxRgb}, {{50, 60}, kRoomRgb}, {{150, 135}, kRoomRgb},
          {{150, 30}, kWindowRgb}, {{20, 139}, kWindowRgb}, {{50, 110}, kWindowRgb}}},
        {"Surface drawn by the game", true, false,
         "draw_surface_ext(application_surface, 100, 0, 0.5, 0.5, 0, c_white, 1);",
         {{{110, 6}, kBoxRgb}, {{110, 60}, kRoomRgb}, {{150, 40}, kRoomRgb}, {{50, 100}, kWindowRgb},
          {{150, 100}, kWindowRgb}}},
    };
    for (const WindowPicture& c : pictures) {
        SCOPED_TRACE(c.title);
        e2e::GameBuilder b;
        b.game.general->width = 200;
        b.game.general->height = 150;
        const int a = b.Object("obj_fwl_picture");
        b.On(a, EVENT_CREATE, 0,
             std::string("n = 0; window_set_colour(make_colour_rgb(48, 160, 80));") +
                 (c.surfaceOn ? "" : "application_surface_enable(false);") +
                 (c.postDraw ? "application_surface_draw_enable(false);" : ""));
        b.On(a, EVENT_DRAW, ev_draw_normal,
             "draw_set_colour(make_colour_rgb(224, 64, 32)); draw_rectangle(10, 5, 39, 24, false);");
        if (c.postDraw) b.On(a, EVENT_DRAW, ev_draw_post, c.postDraw);
        b.On(a, EVENT_STEP, ev_step_normal, R"(
            n += 1;
            if (n == 5) { screen_save("shot.png"); show_debug_message("saved"); }
        )");
        const int room = b.Room("room_fwl_picture", std::nullopt);
        fwpack::Room& r = b.game.rooms[(size_t)room];
        r.width = 200;
        r.height = 150;
        r.speed = 60;
        r.colour = 0xC06010; // kRoomRgb as 0xBBGGRR
        if (c.viewsOntoParts) {
            r.flags = 1 | 2; // views on, the window cleared to its colour
            for (int port : {0, 1}) {
                fwpack::RoomView v;
                v.visible = true;
                v.xview = 0, v.yview = 0, v.wview = 100, v.hview = 75;
                v.xport = 100 * port, v.yport = 75 * port, v.wport = 100, v.hport = 75;
                r.views.push_back(v);
            }
        }
        b.Place(room, a);

        SourceGameRun run;
        setenv("XDG_DATA_HOME", (run.folder.dir + "/data").c_str(), 1);
        const bool started = StartSourceGame(screen, b, c.title, &run);
        unsetenv("XDG_DATA_HOME");
        ASSERT_TRUE(started);
        ASSERT_TRUE(PollUntil([&] {
            return run.Output().find("saved\n") != std::string::npos || run.process->Exited();
        })) << run.Log();
        ASSERT_EQ(run.Output(), std::string(kReady) + "saved\n") << run.Log();
        const Shot saved = ReadPng(run.folder.dir + "/data/game/shot.png");
        ASSERT_EQ(saved.width, 200) << "the saved screen could not be read";

        // The picture is the same every frame: the window shows it once its
        // first frames are through.
        Shot shot;
        auto showsExpected = [&] {
            shot = TakeShot(d, run.window, 200, 150);
            if (shot.width != 200) return false;
            for (const auto& [at, colour] : c.expected)
                if (shot.At(at.first, at.second) != colour) return false;
            return true;
        };
        EXPECT_TRUE(PollUntil(showsExpected)) << run.Log();
        for (const auto& [at, colour] : c.expected)
            EXPECT_EQ(shot.width == 200 ? shot.At(at.first, at.second) : 0u, colour)
                << "window pixel (" << at.first << ", " << at.second << ")";
        EXPECT_EQ(FirstDifference(shot, saved), "") << "the window and the saved screen differ";
        EXPECT_FALSE(run.process->Exited()) << run.Log();
    }
}

} // namespace
