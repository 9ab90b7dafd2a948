// What a game draws reaches the screen: a small game drawn offscreen, read
// back through its own built-ins (screen_save, surface_getpixel,
// draw_getpixel) and compared at known places.
#include "GameBuilder.h"

#include <png.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>
#include "net/DebugLinkPeer.h"
#include "common/TestPaths.h"

namespace {

using namespace e2e;


// An RGBA image as PNG bytes, for a sprite's texture.
std::vector<uint8_t> EncodePng(int w, int h, const std::vector<uint32_t>& rgba)
{
    std::vector<uint8_t> out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)w;
    image.height = (png_uint_32)h;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    std::vector<uint8_t> bytes((size_t)w * h * 4);
    for (size_t i = 0; i < rgba.size(); ++i) {
        bytes[i * 4 + 0] = (uint8_t)(rgba[i] >> 24);
        bytes[i * 4 + 1] = (uint8_t)(rgba[i] >> 16);
        bytes[i * 4 + 2] = (uint8_t)(rgba[i] >> 8);
        bytes[i * 4 + 3] = (uint8_t)rgba[i];
    }
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, bytes.data(), 0, nullptr)) return out;
    out.resize(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, bytes.data(), 0, nullptr)) out.clear();
    out.resize(size);
    return out;
}

// A PNG file read as RGB words (0xRRGGBB); empty when it cannot be read.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t At(int x, int y) const { return rgb[(size_t)y * width + x]; }
};

Picture ReadPng(const std::string& path)
{
    Picture p;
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

// Builds and runs a game whose scripts save the screen as "shot.png"; the
// saves go to a data folder of the run's own.
struct Drawn {
    RunOutcome run;
    Picture shot;
};

// Files written beside the game before it runs: name and bytes.
using GameFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

Drawn RunAndReadShot(GameBuilder& b, const GameFiles& files = {})
{
    Drawn d;
    runner_e2e::Folder folder;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!fwpack::BuildDataFile(b.game, &bytes, &error)) {
        ADD_FAILURE() << error;
        return d;
    }
    for (const auto& [name, data] : files) folder.Put(name, data);
    const std::string game = folder.Put("game.win", bytes);
    setenv("XDG_DATA_HOME", (folder.dir + "/data").c_str(), 1);
    d.run = runner_e2e::RunGame(folder.dir, game);
    unsetenv("XDG_DATA_HOME");
    d.shot = ReadPng(folder.dir + "/data/game/shot.png");
    return d;
}

// The value a script printed after "name ", or -1.
long Printed(const std::string& output, const std::string& name)
{
    for (const std::string& line : Lines(output))
        if (line.rfind(name + " ", 0) == 0) return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
    return -1;
}

constexpr uint32_t kRoomColour = 0x004080;  // the room's colour 0x804000 (blue, green, red) as 0xRRGGBB

// A solid 8 x 8 yellow sprite.
int32_t YellowSprite(GameBuilder& b)
{
    b.game.textures.push_back({0, EncodePng(8, 8, std::vector<uint32_t>(64, 0xFFFF00FF))});
    fwpack::TexturePage page;
    int16_t fields[10] = {0, 0, 8, 8, 0, 0, 8, 8, 8, 8};
    std::memcpy(page.fields, fields, sizeof fields);
    page.texture = (int16_t)(b.game.textures.size() - 1);
    b.game.texturePages.push_back(page);
    fwpack::Sprite s;
    s.name = "spr_fwl_yellow";
    s.width = s.height = 8;
    s.bboxRight = s.bboxBottom = 7;
    s.frames = {(int32_t)b.game.texturePages.size() - 1};
    b.game.sprites.push_back(s);
    b.game.writeSprites = true;
    return (int32_t)b.game.sprites.size() - 1;
}

// An 8 x 8 image file: cyan on the left half, magenta on the right.
std::vector<uint8_t> HalvesPng()
{
    std::vector<uint32_t> px(64);
    for (int i = 0; i < 64; ++i) px[(size_t)i] = i % 8 < 4 ? 0x00FFFFFFu : 0xFF00FFFFu;
    return EncodePng(8, 8, px);
}

// A 160 x 120 game whose one room, in the room colour, holds one instance of
// the object; run until its scripts end it, the saved screen read back.
Drawn RunInSmallRoom(GameBuilder& b, int object, const char* roomName, const GameFiles& files = {})
{
    b.game.general->width = 160;
    b.game.general->height = 120;
    const int room = b.Room(roomName, std::nullopt);
    b.game.rooms[(size_t)room].width = 160;
    b.game.rooms[(size_t)room].height = 120;
    b.game.rooms[(size_t)room].colour = 0x804000;
    b.Place(room, object);
    Drawn d = RunAndReadShot(b, files);
    EXPECT_TRUE(d.run.finished) << d.run.log;
    EXPECT_EQ(d.run.exitCode, 0) << d.run.log;
    return d;
}

// Expected colours (0xRRGGBB) at places of a picture.
struct Spot {
    const char* what;
    int x, y;
    uint32_t rgb;
};

void ExpectSpots(const Picture& p, std::initializer_list<Spot> spots)
{
    for (const Spot& s : spots)
        EXPECT_EQ(p.At(s.x, s.y), s.rgb) << s.what << std::hex << " got " << p.At(s.x, s.y);
}

// The white pixels of rows top to bottom (exclusive), inside and outside the
// box of a text drawn at (x, y) in white, w x h.
struct WhitePixels {
    int inside = 0, outside = 0;
};

WhitePixels CountWhite(const Picture& p, int top, int bottom, long x, long y, long w, long h)
{
    WhitePixels n;
    for (int row = top; row < bottom; ++row)
        for (int column = 0; column < p.width; ++column) {
            if (p.At(column, row) != 0xFFFFFF) continue;
            if (column >= x && column < x + w && row >= y && row < y + h) ++n.inside;
            else ++n.outside;
        }
    return n;
}

// A 160 x 120 room without views: shapes, a sprite of the data file, a
// sprite loaded from an image file and text over the room's colour. The third frame's GUI event reads pixels back and saves the screen.
TEST(ScreenE2E, ShapesASpriteAndTextReachTheScreenAtTheirPlaces)
{
    GameBuilder b;
    YellowSprite(b);
    const int a = b.Object("obj_fwl_paint");
    b.On(a, EVENT_CREATE, 0, "steps = 0; file_sprite = sprite_add(\"fwl_halves.png\", 1, false, false, 0, 0);");
    b.On(a, EVENT_DRAW, ev_draw_normal, R"(
        draw_sprite(file_sprite, 0, 140, 40);
        draw_set_colour(c_red);
        draw_rectangle(10, 10, 29, 29, false);
        draw_set_colour(c_lime);
        draw_rectangle(40, 10, 59, 29, true);
        draw_set_colour(c_blue);
        draw_circle(90, 20, 10, false);
        draw_sprite(spr_fwl_yellow, 0, 120, 10);
        draw_set_colour(c_white);
        draw_set_font(-1);
        draw_text(20, 60, "Hello");
    )");
    b.On(a, EVENT_DRAW, ev_gui, R"(
        steps += 1;
        if (steps == 3) {
            show_debug_message("width " + string(string_width("Hello")));
            show_debug_message("height " + string(string_height("Hello")));
            show_debug_message("surface_room " + string(surface_getpixel(application_surface, 150, 100)));
            show_debug_message("surface_filled " + string(surface_getpixel(application_surface, 20, 20)));
            show_debug_message("draw_filled " + string(draw_getpixel(20, 20)));
            show_debug_message("draw_circle " + string(draw_getpixel(90, 20)));
            show_debug_message("draw_room " + string(draw_getpixel(150, 100)));
            screen_save("shot.png");
            game_end();
        }
    )");
    Drawn d = RunInSmallRoom(b, a, "room_fwl_screen", {{"fwl_halves.png", HalvesPng()}});
    ASSERT_TRUE(d.run.finished);
    // Script colours are 0xBBGGRR.
    EXPECT_EQ(Printed(d.run.output, "surface_room"), 0x804000) << d.run.output;
    EXPECT_EQ(Printed(d.run.output, "surface_filled"), 0x0000FF) << d.run.output;
    EXPECT_EQ(Printed(d.run.output, "draw_filled"), 0x0000FF) << d.run.output;
    EXPECT_EQ(Printed(d.run.output, "draw_circle"), 0xFF0000) << d.run.output;
    EXPECT_EQ(Printed(d.run.output, "draw_room"), 0x804000) << d.run.output;

    const Picture& p = d.shot;
    ASSERT_EQ(p.width, 160) << d.run.log;
    ASSERT_EQ(p.height, 120);
    ExpectSpots(p, {
        {"room colour", 150, 100, kRoomColour},
        {"filled rectangle", 20, 20, 0xFF0000},
        {"filled rectangle's corner", 10, 10, 0xFF0000},
        {"outside the filled rectangle", 31, 20, kRoomColour},
        {"outline's left side", 40, 20, 0x00FF00},
        {"outline's bottom side", 50, 29, 0x00FF00},
        {"inside the outline", 50, 20, kRoomColour},
        {"circle's centre", 90, 20, 0x0000FF},
        {"circle near its edge", 90, 12, 0x0000FF},
        {"outside the circle, inside its box", 81, 11, kRoomColour},
        {"sprite", 123, 13, 0xFFFF00},
        {"sprite's last pixel", 127, 17, 0xFFFF00},
        {"beside the sprite", 129, 13, kRoomColour},
        {"file sprite's left half", 140, 40, 0x00FFFF},
        {"file sprite's left half, last column", 143, 47, 0x00FFFF},
        {"file sprite's right half", 144, 40, 0xFF00FF},
        {"file sprite's last pixel", 147, 47, 0xFF00FF},
        {"below the file sprite", 147, 48, kRoomColour},
        {"beside the file sprite", 148, 44, kRoomColour},
    });

    // The text: white pixels inside its box, none around it.
    const long w = Printed(d.run.output, "width"), h = Printed(d.run.output, "height");
    ASSERT_GT(w, 20) << d.run.output;
    ASSERT_GT(h, 5) << d.run.output;
    const WhitePixels white = CountWhite(p, 45, 100, 20, 60, w, h);
    EXPECT_GT(white.inside, 30);
    EXPECT_EQ(white.outside, 0);
}

// A room whose instances have no sprite and no draw event (drawing has no
// instance to walk) until the second step gives two new instances a sprite,
// copies one, destroys the other and gives a third a sprite and takes it
// back: the room's drawing of that same frame shows the two that keep one.
TEST(ScreenE2E, InstancesThatTakeASpriteDuringTheStepAreDrawnThatFrame)
{
    GameBuilder b;
    YellowSprite(b);
    b.Object("obj_fwl_plain");
    const int a = b.Object("obj_fwl_takes");
    b.On(a, EVENT_CREATE, 0, "steps = 0;");
    b.On(a, EVENT_STEP, ev_step_normal, R"(
        steps += 1;
        if (steps == 2) {
            kept = instance_create(20, 20, obj_fwl_plain);
            kept.sprite_index = spr_fwl_yellow;
            gone = instance_create(60, 20, obj_fwl_plain);
            gone.sprite_index = spr_fwl_yellow;
            with (kept) {
                copy = instance_copy(false);
                copy.x = 100;
            }
            with (gone) instance_destroy();
            back = instance_create(20, 80, obj_fwl_plain);
            back.sprite_index = spr_fwl_yellow;
            back.sprite_index = -1;
        }
    )");
    b.On(a, EVENT_DRAW, ev_gui, R"(
        if (steps == 2) {
            screen_save("shot.png");
            game_end();
        }
    )");
    Drawn d = RunInSmallRoom(b, a, "room_fwl_takes");
    ASSERT_TRUE(d.run.finished);
    const Picture& p = d.shot;
    ASSERT_EQ(p.width, 160) << d.run.log;
    ExpectSpots(p, {
        {"the instance that took the sprite", 23, 23, 0xFFFF00},
        {"its copy", 103, 23, 0xFFFF00},
        {"the destroyed one", 63, 23, kRoomColour},
        {"the one whose sprite was taken back", 23, 83, kRoomColour},
        {"the room", 140, 100, kRoomColour},
    });
}

// A background made by the game, shown as the room's background layer 0 at
// (100, 60) without tiling and as an 8 x 8 tile at (10, 10); its size reads
// back through background_width and background_height.
TEST(ScreenE2E, ABackgroundLayerAndATileAreDrawnWithTheRoom)
{
    GameBuilder b;
    const int a = b.Object("obj_fwl_layers");
    b.On(a, EVENT_CREATE, 0, R"(
        steps = 0;
        bg = background_create_colour(32, 16, c_orange);
        background_index[0] = bg;
        background_visible[0] = true;
        background_htiled[0] = false;
        background_vtiled[0] = false;
        background_x[0] = 100;
        background_y[0] = 60;
        tile_add(bg, 0, 0, 8, 8, 10, 10, 0);
        show_debug_message("size " + string(background_width[0]) + " " + string(background_height[0]));
        show_debug_message("empty " + string(background_width[1]));
    )");
    b.On(a, EVENT_DRAW, ev_gui, R"(
        steps += 1;
        if (steps == 3) {
            screen_save("shot.png");
            game_end();
        }
    )");
    Drawn d = RunInSmallRoom(b, a, "room_fwl_layers");
    ASSERT_TRUE(d.run.finished);
    EXPECT_EQ(Lines(d.run.output), (std::vector<std::string>{"size 32 16", "empty 0"})) << d.run.output;
    const Picture& p = d.shot;
    ASSERT_EQ(p.width, 160) << d.run.log;
    constexpr uint32_t kOrange = 0xFFA040;  // c_orange is 0x40A0FF (blue, green, red)
    ExpectSpots(p, {
        {"layer's first pixel", 100, 60, kOrange},
        {"layer's last pixel", 131, 75, kOrange},
        {"right of the layer (not tiled)", 133, 70, kRoomColour},
        {"below the layer", 110, 77, kRoomColour},
        {"tile", 10, 10, kOrange},
        {"tile's last pixel", 17, 17, kOrange},
        {"beside the tile", 19, 12, kRoomColour},
    });
}

// Arguments of the integer kinds a game can make (int64, ptr) count as the
// numbers they hold in the drawing, text, tile and surface built-ins: the
// shapes, the sprite, the tile and the text land where the same reals would
// put them, and a number given as text is drawn in its text form.
TEST(ScreenE2E, IntegerKindArgumentsDrawLikeTheRealsTheyHold)
{
    GameBuilder b;
    YellowSprite(b);
    const int a = b.Object("obj_fwl_integers");
    b.On(a, EVENT_CREATE, 0, R"(
        steps = 0;
        bg = background_create_colour(32, 16, c_orange);
        tile_add(int64(bg), int64(0), 0, ptr(8), int64(8), int64(10), ptr(40), int64(0));
        surf = surface_create(int64(6), ptr(4));
        show_debug_message("surface " + string(surface_get_width(int64(surf))) + " "
                           + string(surface_get_height(ptr(surf))));
        show_debug_message("red " + string(colour_get_red(int64(c_orange))));
        show_debug_message("rgb " + string(make_colour_rgb(int64(1), ptr(2), int64(3))));
    )");
    b.On(a, EVENT_DRAW, ev_draw_normal, R"(
        draw_set_colour(int64(c_red));
        draw_rectangle(int64(10), ptr(10), int64(29), int64(29), int64(0));
        draw_sprite_ext(spr_fwl_yellow, int64(0), int64(60), ptr(10), int64(1), int64(1), int64(0),
                        int64(c_white), int64(1));
        draw_set_colour(c_white);
        draw_text(int64(20), ptr(60), int64(42));
    )");
    b.On(a, EVENT_DRAW, ev_gui, R"(
        steps += 1;
        if (steps == 3) {
            show_debug_message("text " + string(string_width_ext(int64(42), -1, -1)) + " "
                               + string(string_width("42")) + " " + string(string_height("42")));
            screen_save("shot.png");
            game_end();
        }
    )");
    Drawn d = RunInSmallRoom(b, a, "room_fwl_integers");
    ASSERT_TRUE(d.run.finished);
    const std::vector<std::string> lines = Lines(d.run.output);
    ASSERT_EQ(lines.size(), 4u) << d.run.output;
    EXPECT_EQ(lines[0], "surface 6 4");
    EXPECT_EQ(Printed(d.run.output, "red"), 0xFF) << d.run.output;
    EXPECT_EQ(Printed(d.run.output, "rgb"), 0x030201) << d.run.output;
    const Picture& p = d.shot;
    ASSERT_EQ(p.width, 160) << d.run.log;
    constexpr uint32_t kOrange = 0xFFA040;
    ExpectSpots(p, {
        {"filled rectangle", 20, 20, 0xFF0000},
        {"filled rectangle's corner", 10, 10, 0xFF0000},
        {"outside the filled rectangle", 31, 20, kRoomColour},
        {"sprite", 60, 10, 0xFFFF00},
        {"sprite's last pixel", 67, 17, 0xFFFF00},
        {"beside the sprite", 69, 13, kRoomColour},
        {"tile", 10, 40, kOrange},
        {"tile's last pixel", 17, 47, kOrange},
        {"beside the tile", 19, 44, kRoomColour},
    });

    // The text "42": as wide as the string, white inside its box only.
    const std::string& text = lines[3];
    long fromNumber = 0, fromString = 0, height = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "text %ld %ld %ld", &fromNumber, &fromString, &height), 3) << d.run.output;
    EXPECT_EQ(fromNumber, fromString);
    ASSERT_GT(fromString, 5);
    const WhitePixels white = CountWhite(p, 55, 100, 20, 60, fromString, height);
    EXPECT_GT(white.inside, 10);
    EXPECT_EQ(white.outside, 0);
}

// A 200 x 100 room, red on the left half and blue on the right, with a white
// square; view 0 shows the left half (100 x 100) in a 200 x 200 port, so the
// window shows the left half at twice its size and nothing of the right.
TEST(ScreenE2E, AViewOfHalfTheRoomIsScaledToTheWindow)
{
    GameBuilder b;
    b.game.general->width = 200;
    b.game.general->height = 200;
    const int a = b.Object("obj_fwl_halves");
    b.On(a, EVENT_CREATE, 0, "steps = 0;");
    b.On(a, EVENT_DRAW, ev_draw_normal, R"(
        draw_set_colour(c_red);
        draw_rectangle(0, 0, 99, 99, false);
        draw_set_colour(c_blue);
        draw_rectangle(100, 0, 199, 99, false);
        draw_set_colour(c_white);
        draw_rectangle(20, 20, 29, 29, false);
        // Read in the view's own pass: room positions map through view 0.
        if (steps == 2) {
            show_debug_message("view_room_square " + string(draw_getpixel(25, 25)));
            show_debug_message("view_room_red " + string(draw_getpixel(90, 90)));
        }
    )");
    b.On(a, EVENT_DRAW, ev_gui, R"(
        steps += 1;
        if (steps == 3) {
            screen_save("shot.png");
            game_end();
        }
    )");
    const int room = b.HalfViewRoom("room_fwl_halves");
    b.game.rooms[(size_t)room].colour = 0;
    b.Place(room, a);

    Drawn d = RunAndReadShot(b);
    ASSERT_TRUE(d.run.finished) << d.run.log;
    EXPECT_EQ(d.run.exitCode, 0) << d.run.log;
    EXPECT_EQ(Printed(d.run.output, "view_room_square"), 0xFFFFFF) << d.run.output;
    EXPECT_EQ(Printed(d.run.output, "view_room_red"), 0x0000FF) << d.run.output;

    const Picture& p = d.shot;
    ASSERT_EQ(p.width, 200) << d.run.log;
    ASSERT_EQ(p.height, 200);
    int white = 0, blue = 0, red = 0;
    int left = 200, top = 200, right = -1, bottom = -1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const uint32_t c = p.At(x, y);
            if (c == 0x0000FF) ++blue;
            if (c == 0xFF0000) ++red;
            if (c != 0xFFFFFF) continue;
            ++white;
            left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
        }
    // The square of room pixels 20..29 covers window pixels 40..59.
    EXPECT_EQ(white, 400);
    EXPECT_EQ(left, 40);
    EXPECT_EQ(top, 40);
    EXPECT_EQ(right, 59);
    EXPECT_EQ(bottom, 59);
    EXPECT_EQ(red, 200 * 200 - 400);
    EXPECT_EQ(blue, 0);
}

// A surface's pixels go into a buffer (rows a gap apart) and a buffer's
// bytes into a surface, in the texture's byte order: blue, green, red, alpha.
// (Buffer kinds and types by number: 0 fixed, 1 u8, 5 u32.)
TEST(ScreenE2E, BufferGetAndSetSurfaceMovePixelsBothWays)
{
    GameBuilder b;
    const int a = b.Object("obj_fwl_pixels");
    b.On(a, EVENT_DRAW, ev_gui, R"(
        surf = surface_create(4, 2);
        surface_set_target(surf);
        draw_clear(c_red);
        surface_reset_target();
        buf = buffer_create(40, 0, 1);
        buffer_fill(buf, 0, 1, 7, 40);
        buffer_get_surface(buf, surf, 0, 0, 8);
        s = "";
        for (i = 0; i < 4; i += 1) s += string(buffer_peek(buf, i, 1)) + " ";
        show_debug_message("first pixel " + s);
        show_debug_message("gap " + string(buffer_peek(buf, 16, 1)) + " " + string(buffer_peek(buf, 23, 1)));
        show_debug_message("second row " + string(buffer_peek(buf, 26, 1)) + " " + string(buffer_peek(buf, 39, 1)));
        for (i = 0; i < 8; i += 1) buffer_poke(buf, 4 + 4 * i, 5, $FF00FF00);
        buffer_set_surface(buf, surf, 0, 4, 0);
        show_debug_message("written " + string(surface_getpixel(surf, 0, 0)) + " " + string(surface_getpixel(surf, 3, 1)));
        small = buffer_create(31, 0, 1);
        buffer_fill(small, 0, 1, 7, 31);
        buffer_get_surface(small, surf, 0, 0, 0);
        show_debug_message("too small " + string(buffer_peek(small, 0, 1)));
        game_end();
    )");
    const int room = b.Room("room_fwl_pixels", std::nullopt);
    b.Place(room, a);
    RunOutcome r = b.Run();
    ASSERT_TRUE(r.finished) << r.log;
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(Lines(r.output), (std::vector<std::string>{"first pixel 0 0 255 255 ", "gap 7 7", "second row 255 255",
                                                         "written 65280 65280", "too small 7"}))
        << r.output << r.log;
}

// A game with "splash.png" beside it shows the image before its first room,
// in the middle of the window with bars beside it when their shapes differ;
// -headless shows none. The room's creation code, which runs before the
// room's first frame is drawn, saves the screen the start-up left.
TEST(ScreenE2E, TheSplashImageBesideTheGameIsShownBeforeTheFirstRoom)
{
    for (bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "-headless" : "plain");
        GameBuilder b;
        b.game.general->width = 160;
        b.game.general->height = 120;
        b.Room("room_fwl_first", std::string("screen_save(\"shot.png\"); game_end();"));
        runner_e2e::Folder folder;
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(fwpack::BuildDataFile(b.game, &bytes, &error)) << error;
        const std::string game = folder.Put("game.win", bytes);
        folder.Put("splash.png", EncodePng(30, 30, std::vector<uint32_t>(30 * 30, 0xFF00FFFF)));
        std::vector<std::string> args = {"-game", game, "-debugoutput", folder.dir + "/debug.log"};
        if (headless) args.insert(args.begin(), "-headless");
        setenv("XDG_DATA_HOME", (folder.dir + "/data").c_str(), 1);
        RunOutcome r = runner_e2e::RunProgram(fwtest::RunnerExe(), folder.dir, args);
        unsetenv("XDG_DATA_HOME");
        ASSERT_TRUE(r.finished) << r.log;
        EXPECT_EQ(r.exitCode, 0) << r.log << r.err;
        Picture p = ReadPng(folder.dir + "/data/game/shot.png");
        ASSERT_EQ(p.width, 160) << r.log;
        ASSERT_EQ(p.height, 120) << r.log;
        // A square image in a 4:3 window spans x 20..139.
        const uint32_t image = headless ? 0x000000 : 0xFF00FF;
        EXPECT_EQ(p.At(10, 60), 0x000000u);
        EXPECT_EQ(p.At(22, 2), image);
        EXPECT_EQ(p.At(80, 60), image);
        EXPECT_EQ(p.At(137, 117), image);
        EXPECT_EQ(p.At(150, 60), 0x000000u);
    }
}

// A dark room of the given size holding the object, whose step moves on to a
// room that saves the screen the overlay was drawn on and ends the game
// (after running the given code first).
Drawn RunOverlayRoom(GameBuilder& b, int object, int width, int height, const std::string& afterCode = "")
{
    const int room = b.Room("room_fwl_overlay", std::nullopt);
    b.game.rooms[(size_t)room].width = width;
    b.game.rooms[(size_t)room].height = height;
    b.game.rooms[(size_t)room].colour = 0;
    b.Place(room, object);
    b.Room("room_fwl_after", afterCode + "screen_save(\"shot.png\"); game_end();");
    return RunAndReadShot(b);
}

// The debug overlay draws its frame-rate line in the built-in font on top of
// the frame. The overlay is drawn when the frame's scene ends, after the
// events; the creation code of the room the frame goes to runs after that
// and saves what the frame left.
TEST(ScreenE2E, TheDebugOverlayWritesItsLineInTheBuiltInFont)
{
    GameBuilder b;
    b.game.general->width = 320;
    b.game.general->height = 120;
    const int a = b.Object("obj_fwl_overlay");
    b.On(a, EVENT_CREATE, 0, "steps = 0; show_debug_overlay(true);");
    b.On(a, EVENT_STEP, ev_step_normal, "steps += 1; if (steps == 3) room_goto(room_fwl_after);");
    Drawn d = RunOverlayRoom(b, a, 320, 120);
    ASSERT_TRUE(d.run.finished) << d.run.log;
    ASSERT_EQ(d.shot.width, 320) << d.run.log;
    // The line's letters: white strokes with the dark room between them (a
    // missing font image would leave nothing, or solid boxes).
    int white = 0, dark = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 200; ++x) {
            const uint32_t c = d.shot.At(x, y);
            white += c == 0xFFFFFF;
            dark += c == 0x000000;
        }
    EXPECT_GT(white, 40);
    EXPECT_GT(dark, 2 * white);
}

// A game that turns alpha blending off keeps it off in the frames after one
// the debug overlay was drawn on: a half-transparent lime square drawn into a
// black surface each frame reads full lime (the alpha is written, not
// blended), with the overlay shown as without it.
void BlendingOffGame(GameBuilder& b, bool overlay)
{
    const int a = b.Object("obj_fwl_unblended");
    b.On(a, EVENT_CREATE, 0,
         std::string("f = 0; draw_enable_alphablend(false);") + (overlay ? " show_debug_overlay(true);" : ""));
    b.On(a, EVENT_DRAW, ev_draw_normal, R"(
        s = surface_create(8, 8);
        surface_set_target(s);
        draw_clear(c_black);
        draw_set_alpha(0.5);
        draw_set_colour(c_lime);
        draw_rectangle(0, 0, 7, 7, false);
        draw_set_alpha(1);
        surface_reset_target();
        show_debug_message(string(f) + " " + string(surface_getpixel(s, 4, 4)));
        surface_free(s);
        f += 1;
        if (f == 3) game_end();)");
    b.Place(b.Room("rm", std::nullopt), a, 0, 0);
}

void BlendingOffWithOverlay(GameBuilder& b) { BlendingOffGame(b, true); }
void BlendingOffWithoutOverlay(GameBuilder& b) { BlendingOffGame(b, false); }

const GameCase kBlendingOffCases[] = {
    {"WithTheOverlay", BlendingOffWithOverlay, {"0 65280", "1 65280", "2 65280"}},
    {"WithoutTheOverlay", BlendingOffWithoutOverlay, {"0 65280", "1 65280", "2 65280"}},
};

class AlphaBlendingOff : public ::testing::TestWithParam<GameCase> {};
TEST_P(AlphaBlendingOff, StaysOffFrameAfterFrame) { RunCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(ScreenE2E, AlphaBlendingOff, ::testing::ValuesIn(kBlendingOffCases), CaseName);

// The audio channel view is the game's page of the overlay: with a looping
// sound playing and audio_debug on, each playing voice gets a line from
// y 100 with a white 100-pixel block per queued buffer, and a blue one-pixel
// marker cut into the first at the share of the buffer played. The sound
// plays on in real time while the frame is drawn, so the marker's place
// depends on how long the frame took: the game prints the voice's position
// in samples just before the frame is drawn and just after, and the marker
// lies between the two.
TEST(ScreenE2E, TheAudioDebugViewDrawsAPlayingVoicesBuffer)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    constexpr int kRate = 11025;
    constexpr double kSeconds = 2.0;
    constexpr long kFrames = (long)(kRate * kSeconds);
    constexpr int kLineTop = 100, kLineHeight = 14, kBlock = 100;
    GameBuilder b;
    b.game.general->width = 640;
    b.game.general->height = 160;
    fwpack::Sound snd;
    snd.name = "snd_fwl_tone";
    snd.audio = 0;
    b.game.sounds.push_back(snd);
    fwpack::AudioEntry tone;
    tone.bytes = fwpack::MakeToneWav(kRate, kSeconds, 440.0, 0.3);
    b.game.audio.push_back(tone);
    b.game.options->flags |= 0x4; // the new audio engine
    const int a = b.Object("obj_fwl_audio_view");
    b.On(a, EVENT_CREATE, 0,
         "steps = 0; global.fwl_voice = audio_play_sound(snd_fwl_tone, 0, true); audio_debug(true);");
    b.On(a, EVENT_STEP, ev_step_normal,
         "steps += 1; if (steps == 3) { show_debug_message(\"before \" + "
         "string(floor(audio_sound_get_track_position(global.fwl_voice) * 11025))); room_goto(room_fwl_after); }");
    Drawn d = RunOverlayRoom(b, a, 640, 160,
                             "show_debug_message(\"after \" + "
                             "string(ceil(audio_sound_get_track_position(global.fwl_voice) * 11025))); ");
    ASSERT_TRUE(d.run.finished) << d.run.log;
    ASSERT_EQ(d.shot.width, 640) << d.run.log;
    const long before = Printed(d.run.output, "before"), after = Printed(d.run.output, "after");
    ASSERT_GE(before, 0) << d.run.output;
    ASSERT_GE(after, 0) << d.run.output;

    // The marker: the one column blue through the whole line.
    std::vector<int> markers;
    for (int x = 0; x < 640; ++x) {
        bool blue = true;
        for (int y = kLineTop; y < kLineTop + kLineHeight; ++y) blue = blue && d.shot.At(x, y) == 0x0000FF;
        if (blue) markers.push_back(x);
    }
    ASSERT_EQ(markers.size(), 1u) << d.run.log;
    const int marker = markers[0];
    // The block: the widest span of white (and the marker) through the
    // marker in a row of the line; the sound is one buffer, so one block.
    int left = marker, widest = 0;
    for (int y = kLineTop; y < kLineTop + kLineHeight; ++y) {
        auto inBlock = [&](int x) { return x == marker || d.shot.At(x, y) == 0xFFFFFF; };
        int l = marker, r = marker;
        while (l > 0 && inBlock(l - 1)) --l;
        while (r < 639 && inBlock(r + 1)) ++r;
        if (r - l + 1 > widest) widest = r - l + 1, left = l;
    }
    EXPECT_EQ(widest, kBlock) << d.run.log;
    // The marker's column in the block: the share of the sound played when
    // the view read the voice, between the two printed positions (a loop
    // may have wrapped between them), give or take the pixel it rounds to.
    const int at = marker - left;
    const int from = (int)(before * kBlock / kFrames) - 1, to = (int)((after * kBlock + kFrames - 1) / kFrames) + 1;
    if (before <= after) EXPECT_TRUE(at >= from && at <= to) << at << " not in " << from << ".." << to;
    else EXPECT_TRUE(at >= from || at <= to) << at << " not in " << from << "..wrap.." << to;
    // Above the line the room stays dark.
    for (int x = 0; x < 640; x += 7) EXPECT_EQ(d.shot.At(x, 60), 0x000000u) << x;
}

// The runner's line of the overlay's corner menu ends in "*" when an object
// of the data file carried the marker bit in its sprite field, and in a
// blank otherwise. The menu is opened by its tap sequence, played back from
// an input recording: one release of the left button per step, at the
// middle of each cell of a 10 x 10 grid over the 640 x 200 window.
TEST(ScreenE2E, TheMenusRunnerLineShowsTheLoadersMark)
{
    constexpr int kW = 640, kH = 200, kFrame = 3034;
    std::vector<uint8_t> playback;
    const int cells[7][2] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 0}, {9, 9}, {5, 5}};
    for (const auto& c : cells) {
        std::vector<uint8_t> frame(kFrame, 0);
        frame[2938] = 1; // button 1 of mouse 0 released in this step
        const int32_t x = c[0] * kW / 10 + kW / 20, y = c[1] * kH / 10 + kH / 20;
        std::memcpy(&frame[3026], &x, 4);
        std::memcpy(&frame[3030], &y, 4);
        playback.insert(playback.end(), frame.begin(), frame.end());
    }
    // The rightmost light pixel of the runner's line (rows 40 to 55), or -1.
    auto lineEnd = [&](bool marked) {
        GameBuilder b;
        b.game.general->width = kW;
        b.game.general->height = kH;
        fwpack::Object o;
        o.name = "obj_fwl_marked";
        o.sprite = marked ? (int32_t)0x80000000u : -1; // never placed
        b.game.objects.push_back(o);
        const int a = b.Object("obj_fwl_taps");
        b.On(a, EVENT_CREATE, 0, "steps = 0;");
        b.On(a, EVENT_STEP, ev_step_normal, "steps += 1; if (steps == 10) room_goto(room_fwl_after);");
        const int room = b.Room("room_fwl_menu", std::nullopt);
        b.game.rooms[(size_t)room].width = kW;
        b.game.rooms[(size_t)room].height = kH;
        b.game.rooms[(size_t)room].colour = 0;
        b.Place(room, a);
        b.Room("room_fwl_after", std::string("screen_save(\"shot.png\"); game_end();"));
        runner_e2e::Folder folder;
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(fwpack::BuildDataFile(b.game, &bytes, &error)) << error;
        const std::string game = folder.Put("game.win", bytes);
        const std::string taps = folder.Put("taps.rec", playback);
        setenv("XDG_DATA_HOME", (folder.dir + "/data").c_str(), 1);
        RunOutcome r = runner_e2e::RunGame(folder.dir, game, {"-playback", taps});
        unsetenv("XDG_DATA_HOME");
        EXPECT_TRUE(r.finished) << r.log;
        EXPECT_EQ(r.exitCode, 0) << r.log << r.err;
        Picture p = ReadPng(folder.dir + "/data/game/shot.png");
        EXPECT_EQ(p.width, kW) << r.log;
        if (p.width != kW) return -1;
        // The menu's strip darkens the top: the line is drawn on it.
        int end = -1, light = 0;
        for (int y = 40; y < 56; ++y)
            for (int x = 0; x < kW; ++x)
                if ((p.At(x, y) & 0xFF) > 0x80) {
                    ++light;
                    end = std::max(end, x);
                }
        EXPECT_GT(light, 100) << "no runner line: the menu did not open";
        return end;
    };
    const int plain = lineEnd(false), marked = lineEnd(true);
    ASSERT_GT(plain, kW / 2);
    // The star (10 pixels wide, a blank 7) reaches past the closing bracket.
    EXPECT_GE(marked, plain + 4) << marked << " " << plain;
}

// The timing bar (rows 10 to 20 under the frame-rate line) measures the
// game's frames: a frame that ends while the debugger holds the game paused
// draws the line without it. The game's step holds the frame until the
// debugger writes 1 into its list (after pausing the game, in the first
// run); the frame then moves on to a room that saves the screen it left.
TEST(ScreenE2E, TheTimingBarIsLeftOutWhileTheDebuggerHoldsTheGame)
{
    using namespace debug_peer;
    auto barPixels = [](bool pause) {
        GameBuilder b;
        b.game.general->width = 320;
        b.game.general->height = 120;
        const int a = b.Object("obj_fwl_held");
        b.On(a, EVENT_CREATE, 0,
             "steps = 0; global.fwl_control = ds_list_create(); ds_list_add(global.fwl_control, 0);");
        // The frame that moves on to the next room draws no room: the
        // overlay is switched on in it, so that it is the only one on the
        // screen.
        b.On(a, EVENT_STEP, ev_step_normal,
             "steps += 1; if (steps == 3) { show_debug_overlay(true); show_debug_message(\"holding\");"
             "var t; t = current_time;"
             "while (ds_list_find_value(global.fwl_control, 0) == 0 && current_time - t < " +
                 std::to_string(fwtest::kHangMs) + ") {}"
             "room_goto(room_fwl_after); }");
        const int room = b.Room("room_fwl_overlay", std::nullopt);
        b.game.rooms[(size_t)room].width = 320;
        b.game.rooms[(size_t)room].height = 120;
        b.game.rooms[(size_t)room].colour = 0;
        b.Place(room, a);
        b.Room("room_fwl_after", std::string("screen_save(\"shot.png\"); game_end();"));
        runner_e2e::Folder folder;
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(fwpack::BuildDataFile(b.game, &bytes, &error)) << error;
        const std::string game = folder.Put("game.win", bytes);
        setenv("XDG_DATA_HOME", (folder.dir + "/data").c_str(), 1);
        runner_e2e::RunningProgram running = runner_e2e::StartProgram(
            fwtest::RunnerExe(), folder.dir, runner_e2e::GameArgs(folder.dir, game, {"-debuglink", "0"}));
        unsetenv("XDG_DATA_HOME");
        int bar = -1;
        auto log = [&] { return runner_e2e::Slurp(folder.dir + "/debug.log"); };
        auto output = [&] { return runner_e2e::Slurp(folder.dir + "/output.log"); };
        const std::string marker = "Debugger link listening on port ";
        Peer peer;
        auto paused = [&](uint32_t want) {
            return WaitFor([&] {
                Reader r = Ask(peer, Request(1, Words({0, 0})));
                r.at = 12;
                return r.U32() == want;
            });
        };
        bool linked = WaitFor([&] { return log().find(marker) != std::string::npos; });
        EXPECT_TRUE(linked) << log();
        if (linked) {
            const std::string text = log();
            const int port = std::atoi(text.c_str() + text.find(marker) + marker.size());
            linked = peer.Connect(port) && peer.Receive(NET_CONNECT_STRING_SIZE).size() == (size_t)NET_CONNECT_STRING_SIZE;
            if (linked) peer.Send(Answer());
            linked = linked && peer.Receive(NET_REPLY_SIZE).size() == (size_t)NET_REPLY_SIZE;
            EXPECT_TRUE(linked) << log();
        }
        // The step holds its frame: pause the game there, then let the step go on.
        const bool holding = linked && WaitFor([&] { return output().find("holding") != std::string::npos; });
        EXPECT_TRUE(holding) << output() << log();
        if (holding) {
            if (pause) {
                peer.Send(Request(3));
                EXPECT_TRUE(paused(1));
            }
            double one = 1.0;
            uint64_t bits;
            std::memcpy(&bits, &one, 8);
            Reader r = Ask(peer, Request(16, Words({0, 0, 0, 0, 0, (uint32_t)bits, (uint32_t)(bits >> 32)})));
            EXPECT_EQ(r.bytes, Words({DEBUG_PACKET_MAGIC, 16, 16, 1}));
            // The screen is saved by the next room's code, then the game ends
            // once it runs on.
            const std::string shot = folder.dir + "/data/game/shot.png";
            EXPECT_TRUE(WaitFor([&] { return ReadPng(shot).width == 320; })) << log();
            if (pause) peer.Send(Request(4));
            RunOutcome outcome = runner_e2e::FinishProgram(running);
            EXPECT_TRUE(outcome.finished) << outcome.log;
            EXPECT_EQ(outcome.exitCode, 0) << outcome.log << outcome.err;
            Picture p = ReadPng(shot);
            if (p.width == 320) {
                // Rows below the frame-rate line's letters, right of them.
                bar = 0;
                for (int y = 17; y < 20; ++y)
                    for (int x = 160; x < 320; ++x) bar += p.At(x, y) != 0x000000;
            }
        } else {
            kill(running.pid, SIGKILL);
            runner_e2e::FinishProgram(running);
        }
        return bar;
    };
    // Not paused: the frame held for a while spans the whole bar.
    EXPECT_GT(barPixels(false), 400);
    EXPECT_EQ(barPixels(true), 0);
}

} // namespace

// A room that draws no background colour, with the window colour lime: where
// the application surface goes over the whole window, what the window shows
// is the surface's own pixels (the red square of the draw event, the
// surface's untouched black elsewhere), never the window colour cleared under
// it nor what a post-draw event drew there; with the surface's drawing turned
// off the window colour is all there is.
TEST(ScreenE2E, TheWindowColourShowsOnlyWhereTheApplicationSurfaceIsNotDrawn)
{
    constexpr uint32_t kLime = 0x00FF00, kRed = 0xFF0000;
    struct Case {
        const char* what;
        const char* create;
        const char* postDraw;  // nullptr: no post-draw event
        uint32_t square, elsewhere;
    } cases[] = {
        {"the surface drawn over the window", "", nullptr, kRed, 0x000000},
        {"a post-draw event's drawing under the surface", "", "draw_set_colour(c_blue); draw_rectangle(0, 0, 159, 119, false);",
         kRed, 0x000000},
        {"the surface not drawn", "application_surface_draw_enable(false);", nullptr, kLime, kLime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameBuilder b;
        const int a = b.Object("obj_fwl_paint");
        b.On(a, EVENT_CREATE, 0, std::string("steps = 0; window_set_colour(c_lime); ") + c.create);
        b.On(a, EVENT_DRAW, ev_draw_normal, "draw_set_colour(c_red); draw_rectangle(10, 10, 29, 29, false);");
        if (c.postDraw != nullptr) b.On(a, EVENT_DRAW, ev_draw_post, c.postDraw);
        b.On(a, EVENT_DRAW, ev_gui, "steps += 1; if (steps == 3) { screen_save(\"shot.png\"); game_end(); }");
        b.game.general->width = 160;
        b.game.general->height = 120;
        const int room = b.Room("room_fwl_nocolour", std::nullopt);
        b.game.rooms[(size_t)room].width = 160;
        b.game.rooms[(size_t)room].height = 120;
        b.game.rooms[(size_t)room].showColour = false;
        b.Place(room, a);
        Drawn d = RunAndReadShot(b);
        ASSERT_TRUE(d.run.finished) << d.run.log;
        ASSERT_EQ(d.shot.width, 160) << d.run.log;
        ASSERT_EQ(d.shot.height, 120);
        ExpectSpots(d.shot, {{"the square", 20, 20, c.square}, {"elsewhere", 150, 100, c.elsewhere},
                             {"a corner", 0, 0, c.elsewhere}});
    }
}
