// Sprites and backgrounds from files, pages and web addresses in whole
// games: each game draws what it loaded onto a surface and prints
// surface_getpixel at known places, which the test compares with the source
// image's own pixels (decoded here with libpng, or made here).
#include "GameBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "base/Image_TestEncode.h"
#include "common/VectorData.h"
#include "net/HttpTestServer.h"

#include <zlib.h>

namespace {

using namespace e2e;


std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// RGBA pixels as a PNG file.
std::vector<uint8_t> Png(int w, int h, const std::vector<uint32_t>& rgba)
{
    imagetest::PNGSpec spec;
    spec.width = w;
    spec.height = h;
    spec.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (uint32_t c : rgba)
        for (int k = 0; k < 4; ++k) spec.samples.push_back((uint16_t)((c >> (8 * k)) & 0xFF));
    return Bytes(imagetest::EncodePNG(spec));
}

// RGBA as bytes r, g, b, a in a word.
uint32_t Rgba(int r, int g, int b, int a = 255) { return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16 | (uint32_t)a << 24; }

// What surface_getpixel gives for a pixel drawn over black: the colour
// scaled by its alpha, as 0xBBGGRR.
int64_t OverBlack(uint32_t rgba)
{
    const int a = (int)(rgba >> 24);
    int64_t out = 0;
    for (int k = 0; k < 3; ++k) out |= (int64_t)((((rgba >> (8 * k)) & 0xFF) * a + 127) / 255) << (8 * k);
    return out;
}

bool Near(int64_t got, int64_t want, int tolerance)
{
    for (int k = 0; k < 3; ++k)
        if (std::abs((int)((got >> (8 * k)) & 0xFF) - (int)((want >> (8 * k)) & 0xFF)) > tolerance) return false;
    return true;
}

struct Probe {
    int x, y;
    int64_t want;
    int tolerance = 1;
};

// Script lines printing each probe as "p X Y VALUE".
std::string ProbeCode(const std::vector<Probe>& probes)
{
    std::string code;
    for (const Probe& p : probes) {
        const std::string x = std::to_string(p.x), y = std::to_string(p.y);
        code += "show_debug_message(\"p " + x + " " + y + " \" + string(surface_getpixel(surf, " + x + ", " + y + ")));\n";
    }
    return code;
}

void CheckProbes(const std::vector<Probe>& probes, const std::string& output)
{
    size_t matched = 0;
    for (const std::string& line : Lines(output)) {
        int x, y;
        long long got;
        if (std::sscanf(line.c_str(), "p %d %d %lld", &x, &y, &got) != 3) continue;
        for (const Probe& p : probes)
            if (p.x == x && p.y == y) {
                ++matched;
                EXPECT_TRUE(Near(got, p.want, p.tolerance))
                    << "pixel " << x << "," << y << " got " << std::hex << got << " want " << p.want;
            }
    }
    EXPECT_EQ(matched, probes.size()) << output;
}

// How many lines of the log are exactly `line`.
int LogLineCount(const std::string& log, const std::string& line)
{
    int n = 0;
    for (const std::string& l : Lines(log)) n += l == line;
    return n;
}

RunOutcome RunWithFiles(GameBuilder& b, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files)
{
    runner_e2e::Folder folder;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!fwpack::BuildDataFile(b.game, &bytes, &error)) {
        ADD_FAILURE() << "data file not written: " << error;
        return RunOutcome{};
    }
    for (const auto& [name, data] : files) folder.Put(name, data);
    return runner_e2e::RunGame(folder.dir, folder.Put("game.win", bytes));
}

// One object whose draw event runs `draw` once into a surface `surf` of
// 128 x 64 cleared to opaque black, prints the probes, and ends the game.
void PaintOnce(GameBuilder& b, const std::string& create, const std::string& draw, const std::vector<Probe>& probes)
{
    const int o = b.Object("obj_painter");
    b.On(o, EVENT_CREATE, 0, "surf = -1; painted = false;\n" + create);
    b.On(o, EVENT_DRAW, ev_draw_normal,
         "if (painted) exit;\n"
         "if (!surface_exists(surf)) surf = surface_create(128, 64);\n"
         "surface_set_target(surf);\n"
         "draw_clear_alpha(c_black, 1);\n" +
             draw + "\nsurface_reset_target();\n" + ProbeCode(probes) + "painted = true;\nroom = rm_end;\n");
    const int r = b.Room("rm", std::nullopt);
    b.Room("rm_end", std::string("show_debug_message(\"done\");"));
    b.Place(r, o, 0, 0);
}

// The strip image: 31 x 4, colour by position, one transparent pixel.
uint32_t StripPixel(int x, int y)
{
    if (x == 5 && y == 2) return Rgba(255, 255, 255, 0);
    return Rgba(8 * x, 60 * y, 255 - 8 * x);
}

std::vector<uint8_t> StripPng()
{
    std::vector<uint32_t> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 31; ++x) px.push_back(StripPixel(x, y));
    return Png(31, 4, px);
}

// A real image of a Debian package (git's web front end), decoded here
// with libpng's own reader as the reference.
const char* kLogo = "/usr/share/gitweb/static/git-logo.png";

bool ReadPngRgba(const std::string& path, int* w, int* h, std::vector<uint32_t>* out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    out->resize((size_t)image.width * image.height);
    if (!png_image_finish_read(&image, nullptr, out->data(), 0, nullptr)) return false;
    *w = (int)image.width;
    *h = (int)image.height;
    return true;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(SpriteE2E, SpritesFromImageFilesDrawTheirPixels)
{
    int lw = 0, lh = 0;
    std::vector<uint32_t> logo;
    if (!ReadPngRgba(kLogo, &lw, &lh, &logo)) GTEST_SKIP() << kLogo << " is not installed";

    imagetest::JPEGSpec jpeg;
    jpeg.width = jpeg.height = 16;
    jpeg.quality = 100;
    for (int i = 0; i < 256; ++i) jpeg.samples.insert(jpeg.samples.end(), {200, 60, 30});
    imagetest::GIFSpec gif;
    gif.width = gif.height = 4;
    gif.globalMap = {{10, 20, 250}, {240, 200, 0}};
    imagetest::GIFImage frame;
    frame.width = frame.height = 4;
    for (int i = 0; i < 16; ++i) frame.indexes.push_back((uint8_t)((i + i / 4) % 2));
    gif.images = {frame};

    std::vector<Probe> probes;
    // Strip frames at 0, 10, 20 put every pixel back at its own place; the
    // 31st column is dropped; the transparent pixel shows black.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {3, 1}, {9, 3}, {10, 0}, {17, 2}, {29, 3}, {5, 2}})
        probes.push_back({x, y, OverBlack(StripPixel(x, y))});
    probes.push_back({30, 1, 0});
    // Loaded with the background removed: the bottom-left colour goes.
    probes.push_back({0, 8, 0});
    probes.push_back({1, 8, OverBlack(StripPixel(1, 3))});
    for (int y = 0; y < lh; y += 5)
        for (int x = 0; x < lw; x += 7) probes.push_back({x, 10 + y, OverBlack(logo[(size_t)(y * lw + x)])});
    probes.push_back({85, 15, 0x1E3CC8, 3});
    probes.push_back({100, 10, 0xFA140A, 0});
    probes.push_back({101, 10, 0x00C8F0, 0});
    probes.push_back({100, 11, 0x00C8F0, 0});

    GameBuilder b;
    PaintOnce(b,
              "s = sprite_add(\"strip.png\", 3, false, false, 0, 0);\n"
              "k = sprite_add(\"strip.png\", 3, true, false, 0, 0);\n"
              "l = sprite_add(\"logo.png\", 1, false, false, 0, 0);\n"
              "j = sprite_add(\"pic.jpg\", 1, false, false, 0, 0);\n"
              "g = sprite_add(\"pic.gif\", 0, false, false, 0, 0);\n"
              "show_debug_message(\"strip \" + string(sprite_get_number(s)) + \" \" + string(sprite_get_width(s)) + \"x\""
              " + string(sprite_get_height(s)));\n"
              "show_debug_message(\"logo \" + string(sprite_get_width(l)) + \"x\" + string(sprite_get_height(l)));\n"
              "show_debug_message(\"gif \" + string(sprite_get_number(g)) + \" \" + string(sprite_get_width(g)));\n"
              "show_debug_message(\"bmp \" + string(sprite_add(\"bad.bmp\", 1, false, false, 0, 0)));\n"
              "show_debug_message(\"json \" + string(sprite_add(\"NOT.JSON\", 1, false, false, 0, 0)));\n"
              "show_debug_message(\"missing \" + string(sprite_add(\"nothere.png\", 1, false, false, 0, 0)));\n",
              "for (i = 0; i < 3; i += 1) { draw_sprite(s, i, 10 * i, 0); draw_sprite(k, i, 10 * i, 5); }\n"
              "draw_sprite(l, 0, 0, 10);\n"
              "draw_sprite(j, 0, 80, 10);\n"
              "draw_sprite(g, 0, 100, 10);",
              probes);
    const std::string bmp = "BM\x3a\0\0\0\0\0\0\0\x36\0\0\0";
    RunOutcome r = RunWithFiles(b, {{"strip.png", StripPng()},
                                    {"logo.png", ReadFile(kLogo)},
                                    {"pic.jpg", Bytes(imagetest::EncodeJPEG(jpeg))},
                                    {"pic.gif", Bytes(imagetest::EncodeGIF(gif))},
                                    {"bad.bmp", Bytes(std::string(bmp.data(), 14))},
                                    {"NOT.JSON", Bytes("{\"bones\": 1}")}});
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    const std::vector<std::string> lines = Lines(r.output);
    const std::vector<std::string> head = {"strip 3 10x4", "logo " + std::to_string(lw) + "x" + std::to_string(lh),
                                           "gif 1 4", "bmp -1", "json -1", "missing -1"};
    ASSERT_GE(lines.size(), head.size()) << r.output;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + (long)head.size()), head) << r.output;
    EXPECT_EQ(lines.back(), "done");
    CheckProbes(probes, r.output);
}

// A data-file sprite whose 8 x 8 frame is trimmed to a 4 x 4 rectangle at
// (2, 3), lying at (8, 8) of a 16 x 16 page.
uint32_t PagePixel(int x, int y) { return Rgba(40 + 50 * x, 200 - 40 * y, 90); }

int32_t TrimmedPageSprite(GameBuilder& b)
{
    std::vector<uint32_t> page(256, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) page[(size_t)((8 + y) * 16 + 8 + x)] = PagePixel(x, y);
    fwpack::Texture t;
    t.image = Png(16, 16, page);
    b.game.textures.push_back(t);
    fwpack::TexturePage entry;
    const int16_t fields[10] = {8, 8, 4, 4, 2, 3, 4, 4, 8, 8};
    std::memcpy(entry.fields, fields, sizeof fields);
    b.game.texturePages.push_back(entry);
    fwpack::Sprite s;
    s.name = "spr_page";
    s.width = s.height = 8;
    s.bboxLeft = 2;
    s.bboxTop = 3;
    s.bboxRight = 5;
    s.bboxBottom = 6;
    s.frames = {0};
    b.game.sprites.push_back(s);
    return (int32_t)b.game.sprites.size() - 1;
}

TEST(SpriteE2E, DataFileSpritesAreReadBackForCopiesMergesAlphaAndSaves)
{
    std::vector<Probe> probes;
    // Rows of 8 x 8 frames at y 0: the source (0), the duplicate's merged
    // frame 1 (10), the saved and re-added frame (20), the duplicate with
    // alpha from its own brightness (30), the source again (40), and the
    // frame the source got from the surface (50).
    for (int base : {0, 10, 20, 40}) {
        for (auto [x, y] : std::vector<std::pair<int, int>>{{2, 3}, {5, 3}, {2, 6}, {5, 6}, {3, 4}})
            probes.push_back({base + x, y, OverBlack(PagePixel(x - 2, y - 3))});
        probes.push_back({base + 1, 3, 0});  // outside the trimmed rectangle
        probes.push_back({base + 6, 7, 0});
    }
    for (auto [x, y] : std::vector<std::pair<int, int>>{{2, 3}, {5, 6}}) {
        const uint32_t c = PagePixel(x - 2, y - 3);
        const int mean = (int)(((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3);
        probes.push_back({30 + x, y, OverBlack((c & 0xFFFFFF) | (uint32_t)mean << 24), 2});
    }
    probes.push_back({50, 0, 0x00FF00});
    probes.push_back({57, 7, 0x00FF00});

    GameBuilder b;
    TrimmedPageSprite(b);
    PaintOnce(b,
              "d = sprite_duplicate(spr_page);\n"
              "sprite_merge(d, d);\n"
              "show_debug_message(\"dup \" + string(sprite_get_number(d)) + \" \" + string(sprite_get_width(d)) + \"x\""
              " + string(sprite_get_height(d)));\n"
              "sprite_save(d, 1, \"saved.png\");\n"
              "saved = sprite_add(\"saved.png\", 1, false, false, 0, 0);\n"
              "a = sprite_duplicate(spr_page);\n"
              "sprite_set_alpha_from_sprite(a, a);\n"
              "show_debug_message(\"saved \" + string(sprite_get_width(saved)) + \"x\" + string(sprite_get_height(saved)));\n",
              "draw_sprite(spr_page, 0, 0, 0);\n"
              "draw_sprite(d, 1, 10, 0);\n"
              "draw_sprite(saved, 0, 20, 0);\n"
              "draw_sprite(a, 0, 30, 0);\n"
              "draw_sprite(spr_page, 0, 40, 0);\n"
              "surface_reset_target();\n"
              "g = surface_create(8, 8);\n"
              "surface_set_target(g); draw_clear_alpha(c_lime, 1); surface_reset_target();\n"
              "sprite_add_from_surface(spr_page, g, 0, 0, 8, 8, false, false);\n"
              "show_debug_message(\"added \" + string(sprite_get_number(spr_page)));\n"
              "surface_set_target(surf);\n"
              "draw_sprite(spr_page, 1, 50, 0);",
              probes);
    RunOutcome r = RunWithFiles(b, {});
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    const std::vector<std::string> lines = Lines(r.output);
    const std::vector<std::string> head = {"dup 2 8x8", "saved 8x8", "added 2"};
    ASSERT_GE(lines.size(), head.size()) << r.output;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + (long)head.size()), head) << r.output;
    CheckProbes(probes, r.output);
}

TEST(SpriteE2E, VectorSpritesFromTheDataFileAndFromFilesDrawTheirShapes)
{
    using namespace vector_test;
    // Data file: a red 10 x 6 rectangle at (2, 2) in a 20 x 10 sprite.
    std::vector<uint8_t> record = SolidRectangle(2, 2, 12, 8, vector_test::Rgba(255, 0, 0), 20, 10);
    // File: two frames, a green square then a blue one, the second moved 4 pixels right.
    Shape green, blue;
    Fill fg, fb;
    fg.colour = vector_test::Rgba(0, 255, 0);
    fb.colour = vector_test::Rgba(0, 0, 255);
    green.fills = {fg};
    green.subshapes = {Rectangle(0, 0, 8, 8)};
    blue.id = 2;
    blue.fills = {fb};
    blue.subshapes = {Rectangle(0, 0, 8, 8)};
    Writer w;
    w.Header(2);
    w.ShapeItem(green);
    w.ShapeItem(blue);
    Instance second;
    second.item = 1;
    second.matrix[2] = 4;
    w.Bounds(16, 8, {{Instance{}}, {second}});

    GameBuilder b;
    fwpack::Sprite v;
    v.name = "spr_vector";
    v.specialKind = 1;
    v.specialData = record;
    v.precise = false;
    b.game.sprites.push_back(v);
    const std::vector<Probe> probes = {
        {12, 12, 0x0000FF}, {21, 17, 0x0000FF}, {11, 12, 0}, {22, 12, 0}, {12, 18, 0},  // red, edges
        {40, 10, 0x00FF00}, {47, 17, 0x00FF00}, {48, 10, 0},                                // green frame 0
        {64, 10, 0}, {66, 10, 0xFF0000}, {73, 17, 0xFF0000}, {74, 17, 0},                // blue frame 1
    };
    PaintOnce(b,
              "f = sprite_add(\"shapes.zzs\", 1, false, false, 0, 0);\n"
              "show_debug_message(\"vector \" + string(sprite_get_number(spr_vector)) + \" \""
              " + string(sprite_get_width(spr_vector)) + \" file \" + string(sprite_get_number(f)) + \" \""
              " + string(sprite_get_width(f)));\n",
              "draw_sprite(spr_vector, 0, 10, 10);\n"
              "draw_sprite(f, 0, 40, 10);\n"
              "draw_sprite(f, 1, 62, 10);",
              probes);
    RunOutcome r = RunWithFiles(b, {{"shapes.zzs", w.bytes}});
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    const std::vector<std::string> lines = Lines(r.output);
    ASSERT_FALSE(lines.empty()) << r.output;
    EXPECT_EQ(lines[0], "vector 1 20 file 2 16");
    CheckProbes(probes, r.output);
}

// A vector sprite's bitmap of JPEG colours with a packed alpha plane: the
// plane, inflated, gives each pixel its alpha (here the left texel opaque,
// the right one clear), so over black the right half stays black.
TEST(SpriteE2E, AVectorBitmapWithAPackedAlphaPlaneDrawsItsAlpha)
{
    using namespace vector_test;
    imagetest::JPEGSpec jpeg;
    jpeg.width = 2;
    jpeg.height = 1;
    jpeg.quality = 100;
    jpeg.samples = {200, 60, 30, 200, 60, 30};
    const std::string colours = imagetest::EncodeJPEG(jpeg);
    ASSERT_FALSE(colours.empty());
    const uint8_t plane[2] = {255, 0};
    uLongf packedLength = compressBound(sizeof plane);
    std::vector<uint8_t> packed(packedLength);
    ASSERT_EQ(compress(packed.data(), &packedLength, plane, sizeof plane), Z_OK);
    packed.resize(packedLength);

    Writer w;
    w.Header(2);
    // Item 0: the bitmap (kind 2: JPEG, then the packed alpha plane).
    w.U32(2);
    w.U32(5);
    w.U32(2);
    w.U32(2);
    w.U32(1);
    w.U32((uint32_t)colours.size());
    w.U32((uint32_t)packed.size());
    w.U32(0);
    w.bytes.insert(w.bytes.end(), colours.begin(), colours.end());
    w.bytes.insert(w.bytes.end(), packed.begin(), packed.end());
    while (w.bytes.size() % 4) w.bytes.push_back(0);
    // Item 1: a 20 x 10 rectangle filled with it, a texel per 10 pixels.
    Shape shape;
    Fill bitmap;
    bitmap.type = 3;
    bitmap.bitmapKind = 1;  // clamp
    bitmap.bitmapId = 5;
    bitmap.matrix[0] = 1.0f / 200.0f;
    bitmap.matrix[4] = 1.0f / 200.0f;
    shape.id = 6;
    shape.fills = {bitmap};
    shape.subshapes = {Rectangle(0, 0, 20, 10, 0)};
    w.ShapeItem(shape);
    Instance in;
    in.item = 1;
    w.Bounds(20, 10, {{in}});

    GameBuilder b;
    const std::vector<Probe> probes = {{3, 5, 0x1E3CC8, 3}, {16, 5, 0}};
    PaintOnce(b, "v = sprite_add(\"alpha.zzs\", 1, false, false, 0, 0);\n", "draw_sprite(v, 0, 0, 0);", probes);
    RunOutcome r = RunWithFiles(b, {{"alpha.zzs", w.bytes}});
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    CheckProbes(probes, r.output);
    // The plane went through the stream inflation, which says so.
    EXPECT_NE(r.log.find("ZDecompressStream " + std::to_string(packed.size()) + "\nDone ZDecompressStream\n"),
              std::string::npos)
        << r.log;
}

TEST(SpriteE2E, SpritesAndBackgroundsFromWebAddressesArriveWithTheImageLoadedEvent)
{
    std::vector<uint32_t> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) px.push_back(x < 3 ? Rgba(250, 20 * y, 0) : Rgba(0, 30, 200));
    const std::string png = [&] {
        std::vector<uint8_t> bytes = Png(6, 4, px);
        return std::string(bytes.begin(), bytes.end());
    }();
    HttpTestServer server([&](const HttpTestRequest& q) {
        HttpTestResponse r;
        if (q.path == "/pic.png") r.body = png;
        else r.status = 404;
        return r;
    });
    std::vector<Probe> probes;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            // The sprite's two frames (3 wide) side by side, then the background.
            probes.push_back({x, y, OverBlack(px[(size_t)(y * 6 + x)])});
            probes.push_back({20 + x, y, OverBlack(px[(size_t)(y * 6 + x)])});
        }

    GameBuilder b;
    const int o = b.Object("obj_loader");
    b.On(o, EVENT_CREATE, 0,
         "surf = -1; arrived = 0;\n"
         "s = sprite_add(\"" + server.Url("/pic.png") + "\", 2, false, false, 0, 0);\n"
         "bg = background_add(\"" + server.Url("/pic.png") + "\", false, false);\n"
         "missing = sprite_add(\"" + server.Url("/none.png") + "\", 1, false, false, 0, 0);\n"
         "show_debug_message(\"before \" + string(sprite_get_number(s)) + \" \" + string(background_get_width(bg)));\n");
    b.On(o, EVENT_OTHER, ev_image_loaded,
         "arrived += 1;\n"
         "rid = ds_map_find_value(async_load, \"id\");\n"
         "if (rid == missing) show_debug_message(\"missing \" + string(ds_map_find_value(async_load, \"http_status\")));\n");
    b.On(o, EVENT_DRAW, ev_draw_normal,
         "if (arrived < 3) exit;\n"
         "if (!surface_exists(surf)) surf = surface_create(64, 16);\n"
         "surface_set_target(surf);\n"
         "draw_clear_alpha(c_black, 1);\n"
         "draw_sprite(s, 0, 0, 0);\n"
         "draw_sprite(s, 1, 3, 0);\n"
         "draw_background(bg, 20, 0);\n"
         "surface_reset_target();\n"
         "show_debug_message(\"after \" + string(sprite_get_number(s)) + \" \" + string(sprite_get_width(s)) + \" \""
         " + string(background_get_width(bg)));\n" +
             ProbeCode(probes) + "arrived = -100;\nroom = rm_end;\n");
    const int r = b.Room("rm", std::nullopt);
    b.Room("rm_end", std::string("show_debug_message(\"done\");"));
    b.Place(r, o, 0, 0);
    RunOutcome out = RunWithFiles(b, {});
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.err << out.log;
    const std::vector<std::string> lines = Lines(out.output);
    ASSERT_GE(lines.size(), 3u) << out.output;
    EXPECT_EQ(lines[0], "before 0 0");
    EXPECT_EQ(lines[1], "missing 404");
    EXPECT_EQ(lines[2], "after 2 3 6");
    CheckProbes(probes, out.output);
}

// Replacing backgrounds from files and web addresses: a file's image is in
// place at once (1), a missing or undecodable file gives 0 and leaves the
// background as it was; a web address gives 0 at once and its image
// arrives with the image loaded event of the background's index, when it
// decodes.
TEST(SpriteE2E, BackgroundsAreReplacedFromFilesAndWebAddresses)
{
    std::vector<uint32_t> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) px.push_back(x < 3 ? Rgba(250, 20 * y, 0) : Rgba(0, 30 + 40 * y, 200));
    const std::vector<uint8_t> pngBytes = Png(6, 4, px);
    const std::string png(pngBytes.begin(), pngBytes.end());
    HttpTestServer server([&](const HttpTestRequest& q) {
        HttpTestResponse r;
        if (q.path == "/pic.png") r.body = png;
        else if (q.path == "/bad.png") r.body = "not an image at all";
        else r.status = 404;
        return r;
    });
    std::vector<Probe> probes;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            probes.push_back({x, y, OverBlack(px[(size_t)(y * 6 + x)])});       // from the web address
            probes.push_back({10 + x, y, OverBlack(px[(size_t)(y * 6 + x)])});  // from the file
        }
    // The failed replacements keep their colour squares; nothing beside them.
    probes.push_back({20, 0, 0x00FF00, 0});
    probes.push_back({22, 2, 0x00FF00, 0});
    probes.push_back({23, 2, 0, 0});
    probes.push_back({30, 0, 0xFF0000, 0});
    probes.push_back({34, 4, 0xFF0000, 0});
    probes.push_back({35, 4, 0, 0});

    const std::string pic = server.Url("/pic.png"), bad = server.Url("/bad.png");
    GameBuilder b;
    const int o = b.Object("obj_replacer");
    b.On(o, EVENT_CREATE, 0,
         "surf = -1; arrived = 0; steps = 0;\n"
         "w = background_create_colour(4, 4, c_red);\n"
         "show_debug_message(\"web \" + string(background_replace(w, \"" + pic + "\", false, false)) + \" \""
         " + string(background_get_width(w)));\n"
         "f = background_create_colour(2, 2, c_red);\n"
         "show_debug_message(\"file \" + string(background_replace(f, \"pic.png\", false, false)) + \" \""
         " + string(background_get_width(f)));\n"
         "k = background_create_colour(3, 3, c_lime);\n"
         "show_debug_message(\"undecodable \" + string(background_replace(k, \"bad.png\", false, false)) + \" \""
         " + string(background_get_width(k)));\n"
         "show_debug_message(\"missing \" + string(background_replace(k, \"nothere.png\", false, false)) + \" \""
         " + string(background_get_width(k)));\n"
         "show_debug_message(\"add undecodable \" + string(background_add(\"bad.png\", false, false)));\n"
         "u = background_create_colour(5, 5, c_blue);\n"
         "show_debug_message(\"web undecodable \" + string(background_replace(u, \"" + bad + "\", false, false)));\n");
    b.On(o, EVENT_OTHER, ev_image_loaded,
         "arrived += 1;\n"
         "rid = ds_map_find_value(async_load, \"id\");\n"
         "if (rid == w) show_debug_message(\"loaded \" + string(ds_map_find_value(async_load, \"status\")) + \" \""
         " + string(ds_map_find_value(async_load, \"http_status\")));\n");
    b.On(o, EVENT_DRAW, ev_draw_normal,
         "steps += 1;\n"
         "if (arrived < 2 && steps < 150) exit;\n"
         "if (!surface_exists(surf)) surf = surface_create(64, 16);\n"
         "surface_set_target(surf);\n"
         "draw_clear_alpha(c_black, 1);\n"
         "draw_background(w, 0, 0);\n"
         "draw_background(f, 10, 0);\n"
         "draw_background(k, 20, 0);\n"
         "draw_background(u, 30, 0);\n"
         "surface_reset_target();\n"
         "show_debug_message(\"after \" + string(background_get_width(w)) + \"x\" + string(background_get_height(w))"
         " + \" \" + string(background_get_width(u)));\n" +
             ProbeCode(probes) + "arrived = -100; steps = -100000;\nroom = rm_end;\n");
    const int r = b.Room("rm", std::nullopt);
    b.Room("rm_end", std::string("show_debug_message(\"done\");"));
    b.Place(r, o, 0, 0);
    RunOutcome out = RunWithFiles(b, {{"pic.png", pngBytes}, {"bad.png", Bytes("not an image either")}});
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.err << out.log;
    const std::vector<std::string> lines = Lines(out.output);
    const std::vector<std::string> head = {"web 0 4",         "file 1 6",          "undecodable 0 3", "missing 0 3",
                                           "add undecodable -1", "web undecodable 0", "loaded 0 200",    "after 6x4 5"};
    ASSERT_GE(lines.size(), head.size()) << out.output;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + (long)head.size()), head) << out.output;
    EXPECT_EQ(lines.back(), "done");
    CheckProbes(probes, out.output);
    // Each image that did not decode is named on the console: the file twice
    // (replace, add), the web address once.
    EXPECT_EQ(LogLineCount(out.log, "Failed to decode background data in bad.png"), 2) << out.log;
    EXPECT_EQ(LogLineCount(out.log, "Failed to decode background data in " + bad), 1) << out.log;
}

// The data file's BGND chunk of one background, "bg_page", on the first
// page entry: its offsets are from the start of the file, so the file is
// built once to find where the chunk and the entry lie, then again with them
// filled in (the sizes, and so the places, stay the same).
bool WithPageBackground(GameBuilder& b, std::vector<uint8_t>* bytes, std::string* error)
{
    b.game.raw.push_back({"BGND", std::vector<uint8_t>(44, 0)});
    if (!fwpack::BuildDataFile(b.game, bytes, error)) return false;
    size_t body = 0, pages = 0;
    uint32_t length = 0, pagesLength = 0;
    if (!fwpack::FindChunk(*bytes, "BGND", &body, &length) || !fwpack::FindChunk(*bytes, "TPAG", &pages, &pagesLength)) {
        *error = "no BGND or TPAG chunk";
        return false;
    }
    uint32_t entry;
    std::memcpy(&entry, &(*bytes)[pages + 4], 4);
    const uint32_t at = (uint32_t)body;
    // Count, the record's offset; the record (name, three flags, entry); the
    // name's length and its text.
    const uint32_t words[8] = {1, at + 8, at + 32, 0, 0, 0, entry, 7};
    std::vector<uint8_t>& chunk = b.game.raw.back().body;
    std::memcpy(chunk.data(), words, sizeof words);
    std::memcpy(chunk.data() + 32, "bg_page", 8);
    return fwpack::BuildDataFile(b.game, bytes, error);
}

// A copy of a background of the data file holds the page's pixels as its
// own: it draws as the original does, and taking its alpha from a
// background works on it (the page, drawn again, keeps its pixels).
TEST(SpriteE2E, DuplicatesOfDataFileBackgroundsOwnTheirPixels)
{
    GameBuilder b;
    // The trimmed 8 x 8 page image of the sprite test, used by the background.
    TrimmedPageSprite(b);
    std::vector<Probe> probes;
    for (int base : {0, 10, 30}) {
        for (auto [x, y] : std::vector<std::pair<int, int>>{{2, 3}, {5, 3}, {2, 6}, {5, 6}, {3, 4}})
            probes.push_back({base + x, y, OverBlack(PagePixel(x - 2, y - 3))});
        probes.push_back({base + 1, 3, 0});  // outside the trimmed rectangle
        probes.push_back({base + 6, 7, 0});
    }
    for (auto [x, y] : std::vector<std::pair<int, int>>{{2, 3}, {5, 6}, {4, 5}}) {
        const uint32_t c = PagePixel(x - 2, y - 3);
        const int mean = (int)(((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3);
        probes.push_back({20 + x, y, OverBlack((c & 0xFFFFFF) | (uint32_t)mean << 24), 2});
    }
    PaintOnce(b,
              "d = background_duplicate(0);\n"
              "a = background_duplicate(0);\n"
              "background_set_alpha_from_background(a, a);\n"
              "show_debug_message(\"copies \" + string(d) + \" \" + string(a) + \" \" + string(background_get_width(d))"
              " + \"x\" + string(background_get_height(d)) + \" \" + background_get_name(0));\n",
              "draw_background(0, 0, 0);\n"
              "draw_background(d, 10, 0);\n"
              "draw_background(a, 20, 0);\n"
              "draw_background(0, 30, 0);",
              probes);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(WithPageBackground(b, &bytes, &error)) << error;
    runner_e2e::Folder folder;
    RunOutcome r = runner_e2e::RunGame(folder.dir, folder.Put("game.win", bytes));
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    const std::vector<std::string> lines = Lines(r.output);
    ASSERT_FALSE(lines.empty()) << r.output;
    EXPECT_EQ(lines[0], "copies 1 2 8x8 bg_page");
    CheckProbes(probes, r.output);
    EXPECT_EQ(r.log.find("Both bitmaps need to be duplicated first"), std::string::npos) << r.log;
}

// An image wider than the largest texture (8192: a texture's record holds no
// more) becomes an opaque blue background of the sizes cut to that limit,
// and the console says why; a background just at the limit keeps its image.
TEST(SpriteE2E, BackgroundsLargerThanTheLargestTextureBecomeBlue)
{
    auto stripe = [](int w, uint32_t left, uint32_t right) {
        std::vector<uint32_t> px;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < w; ++x) px.push_back(x < w / 2 ? left : right);
        return Png(w, 2, px);
    };
    const std::vector<Probe> probes = {
        {0, 0, 0xFF0000, 0}, {127, 1, 0xFF0000, 0}, {0, 2, 0, 0},   // the wide one: blue, 2 rows
        {0, 10, 0x0000FF, 0}, {127, 11, 0x0000FF, 0}, {0, 12, 0, 0}, // at the limit: its own left half
    };
    GameBuilder b;
    PaintOnce(b,
              "wide = background_add(\"wide.png\", false, false);\n"
              "fits = background_add(\"fits.png\", false, false);\n"
              "show_debug_message(\"wide \" + string(background_get_width(wide)) + \"x\""
              " + string(background_get_height(wide)) + \" fits \" + string(background_get_width(fits)));\n",
              "draw_background(wide, 0, 0);\n"
              "draw_background(fits, 0, 10);",
              probes);
    RunOutcome r = RunWithFiles(b, {{"wide.png", stripe(9000, Rgba(255, 0, 0), Rgba(0, 255, 0))},
                                    {"fits.png", stripe(8192, Rgba(255, 0, 0), Rgba(0, 255, 0))}});
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    const std::vector<std::string> lines = Lines(r.output);
    ASSERT_FALSE(lines.empty()) << r.output;
    EXPECT_EQ(lines[0], "wide 8192x2 fits 8192");
    CheckProbes(probes, r.output);
    EXPECT_EQ(LogLineCount(r.log, "Error creating background: image width or height exceeds maximum texture size of 8192"),
              1)
        << r.log;
}


// Every "p X Y VALUE" line of the output, by place.
std::map<std::pair<int, int>, int64_t> ProbedValues(const std::string& output)
{
    std::map<std::pair<int, int>, int64_t> values;
    for (const std::string& line : Lines(output)) {
        int x, y;
        long long got;
        if (std::sscanf(line.c_str(), "p %d %d %lld", &x, &y, &got) == 3) values[{x, y}] = got;
    }
    return values;
}

// An image with its own alpha (0, 50, 128, 255) and the key colour, magenta,
// at the bottom left, also with alpha 50 and 0 elsewhere.
constexpr int kKeyedW = 6, kKeyedH = 2;
uint32_t KeyedPixel(int x, int y)
{
    static const uint32_t px[kKeyedH][kKeyedW] = {
        {Rgba(255, 0, 0), Rgba(0, 255, 0, 0), Rgba(0, 0, 255, 50), Rgba(255, 0, 255, 50), Rgba(255, 255, 255),
         Rgba(255, 255, 0, 128)},
        {Rgba(255, 0, 255), Rgba(0, 255, 255, 0), Rgba(255, 0, 0, 50), Rgba(0, 255, 0), Rgba(255, 0, 255, 0),
         Rgba(0, 0, 255)},
    };
    return px[y][x];
}

// An image loaded with its background removed is opaque but for the
// pixels of the bottom-left colour: the file's own alpha does not count
// (a pixel of alpha 0 and another colour shows, alpha 50 becomes opaque),
// for backgrounds as for sprites, added or replaced. Without removal the
// file's alpha stays, and smoothing (which softens the edges of removed
// pixels) changes nothing.
TEST(SpriteE2E, BackgroundsWithTheBackgroundRemovedAreOpaqueButForTheKeyColour)
{
    struct Row {
        const char* what;
        int y;           // drawn at (0, y), the sprite beside it at (10, y)
        bool removeback, smooth;
    };
    const Row rows[] = {
        {"added keyed", 0, true, false},
        {"added keyed smooth", 4, true, true},
        {"added plain", 8, false, false},
        {"added plain smooth", 12, false, true},
        {"replaced keyed", 16, true, false},
        {"replaced keyed smooth", 20, true, true},
        {"replaced plain smooth", 24, false, true},
    };
    std::vector<uint32_t> px;
    for (int y = 0; y < kKeyedH; ++y)
        for (int x = 0; x < kKeyedW; ++x) px.push_back(KeyedPixel(x, y));
    const uint32_t key = Rgba(255, 0, 255) & 0xFFFFFF;

    std::string create, draw;
    std::vector<Probe> probes;
    for (const Row& row : rows) {
        const std::string flags = std::string(row.removeback ? "true" : "false") + ", " + (row.smooth ? "true" : "false");
        const std::string y = std::to_string(row.y);
        if (std::string(row.what).rfind("added", 0) == 0) {
            create += "b" + y + " = background_add(\"keyed.png\", " + flags + ");\n";
        } else {
            create += "b" + y + " = background_create_colour(3, 3, c_white);\n"
                      "show_debug_message(\"replace " + y + " \" + string(background_replace(b" + y +
                      ", \"keyed.png\", " + flags + ")));\n";
        }
        create += "s" + y + " = sprite_add(\"keyed.png\", 1, " + flags + ", 0, 0);\n";
        draw += "draw_background(b" + y + ", 0, " + y + ");\ndraw_sprite(s" + y + ", 0, 10, " + y + ");\n";
        for (int py = 0; py < kKeyedH; ++py)
            for (int x = 0; x < kKeyedW; ++x) {
                const uint32_t c = KeyedPixel(x, py);
                int64_t want = OverBlack(c);
                if (row.removeback) want = (c & 0xFFFFFF) == key ? 0 : OverBlack(c | 0xFF000000u);
                // Smoothed pixels are compared with the sprite's below.
                probes.push_back({x, row.y + py, want, row.smooth && row.removeback ? 255 : 1});
                probes.push_back({10 + x, row.y + py, want, row.smooth && row.removeback ? 255 : 1});
            }
    }
    GameBuilder b;
    PaintOnce(b, create, draw, probes);
    RunOutcome r = RunWithFiles(b, {{"keyed.png", Png(kKeyedW, kKeyedH, px)}});
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    EXPECT_NE(r.output.find("replace 16 1\nreplace 20 1\nreplace 24 1\n"), std::string::npos) << r.output;
    CheckProbes(probes, r.output);
    // A background is drawn as the sprite loaded with the same flags; with
    // smoothing the edges next to removed pixels are softened, so some pixel
    // is neither black nor its full colour.
    const auto values = ProbedValues(r.output);
    for (const Row& row : rows) {
        bool softened = false;
        for (int py = 0; py < kKeyedH; ++py)
            for (int x = 0; x < kKeyedW; ++x) {
                const auto bg = values.find({x, row.y + py}), sprite = values.find({10 + x, row.y + py});
                if (bg == values.end() || sprite == values.end()) continue;
                EXPECT_EQ(bg->second, sprite->second) << row.what << " pixel " << x << "," << py;
                const uint32_t c = KeyedPixel(x, py);
                softened |= bg->second != 0 && bg->second != OverBlack(c | 0xFF000000u);
            }
        if (row.smooth && row.removeback) {
            EXPECT_TRUE(softened) << row.what;
        }
    }
}


// Colour by place, different in every column of a wide image (or row of a
// tall one) up to 65535, never the plain blue of a refused size.
uint32_t BigPixel(int along, int across) { return Rgba(along & 0xFF, (along >> 8) & 0xFF, 100 + 50 * across); }

std::vector<uint8_t> BigPng(int w, int h)
{
    std::vector<uint32_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.push_back(w >= h ? BigPixel(x, y) : BigPixel(y, x));
    return Png(w, h, px);
}

// A small PNG whose header declares the size: the pixels are not there.
std::vector<uint8_t> DeclaredPng(uint32_t w, uint32_t h)
{
    std::vector<uint8_t> small = Png(7, 5, std::vector<uint32_t>(35, Rgba(10, 20, 30)));
    std::string file(small.begin(), small.end());
    imagetest::PatchIHDR(file, 0, w);
    imagetest::PatchIHDR(file, 4, h);
    return Bytes(file);
}

// Image files with a side above the largest texture (8192) load: a
// background added or replaced from one is an opaque blue image of the sizes
// cut to that limit, and the console says why, however far the side goes
// beyond the limit (16384, 20000, across or down). A sprite keeps the
// image's size and pixels, and a strip of such an image splits into frames
// that each fit. Files whose header declares more pixels than the runner
// decodes are refused before their pixels are made, and nothing changes.
TEST(SpriteE2E, ImagesWithASideAboveTheLargestTextureLoad)
{
    const std::vector<Probe> probes = {
        // Backgrounds from 16384 x 2 and 20000 x 2, added at y 0 and 6,
        // replaced at 3 and 9: blue, two rows.
        {0, 0, 0xFF0000, 0}, {127, 1, 0xFF0000, 0}, {0, 2, 0, 0},
        {0, 3, 0xFF0000, 0}, {127, 4, 0xFF0000, 0}, {0, 5, 0, 0},
        {0, 6, 0xFF0000, 0}, {127, 7, 0xFF0000, 0}, {0, 8, 0, 0},
        {0, 9, 0xFF0000, 0}, {127, 10, 0xFF0000, 0}, {0, 11, 0, 0},
        // Sprites from 16384 x 2, 20000 x 2 (added, replaced): the image's own left end.
        {0, 12, OverBlack(BigPixel(0, 0))}, {3, 13, OverBlack(BigPixel(3, 1))},
        {0, 15, OverBlack(BigPixel(0, 0))}, {3, 16, OverBlack(BigPixel(3, 1))},
        {0, 18, OverBlack(BigPixel(0, 0))}, {3, 19, OverBlack(BigPixel(3, 1))},
        // The 20000 x 2 strip in four frames of 5000, each drawn at x 0.
        {0, 21, OverBlack(BigPixel(0, 0))}, {2, 22, OverBlack(BigPixel(2, 1))},
        {0, 24, OverBlack(BigPixel(5000, 0))}, {2, 25, OverBlack(BigPixel(5002, 1))},
        {0, 27, OverBlack(BigPixel(10000, 0))}, {2, 28, OverBlack(BigPixel(10002, 1))},
        {0, 30, OverBlack(BigPixel(15000, 0))}, {2, 31, OverBlack(BigPixel(15002, 1))},
        // From 2 x 20000 at x 100 (added), 104 (replaced): blue, two columns;
        // the sprite at 110 its own top end.
        {100, 34, 0xFF0000, 0}, {101, 63, 0xFF0000, 0}, {102, 40, 0, 0},
        {104, 34, 0xFF0000, 0}, {105, 63, 0xFF0000, 0}, {106, 40, 0, 0},
        {110, 34, OverBlack(BigPixel(0, 0))}, {111, 63, OverBlack(BigPixel(29, 1))},
        // The background the refused files did not replace: red, 3 x 3.
        {0, 40, 0x0000FF, 0}, {2, 42, 0x0000FF, 0}, {3, 42, 0, 0},
    };
    auto size = [](const std::string& kind, const std::string& v) {
        return "string(" + kind + "_get_width(" + v + ")) + \"x\" + string(" + kind + "_get_height(" + v + "))";
    };
    std::string create;
    for (const char* name : {"w16384", "w20000", "h20000"}) {
        const std::string f = std::string("\"") + name + ".png\"", n = name;
        create += "ba_" + n + " = background_add(" + f + ", false, false);\n"
                  "br_" + n + " = background_create_colour(3, 3, c_red);\n"
                  "r = background_replace(br_" + n + ", " + f + ", false, false);\n"
                  "s_" + n + " = sprite_add(" + f + ", 1, false, false, 0, 0);\n"
                  "show_debug_message(\"" + n + " add \" + " + size("background", "ba_" + n) + " + \" replace \""
                  " + string(r) + \" \" + " + size("background", "br_" + n) + " + \" sprite \" + " +
                  size("sprite", "s_" + n) + ");\n";
    }
    create += "sr = sprite_add(\"w16384.png\", 1, false, false, 0, 0);\n"
              "r = sprite_replace(sr, \"w20000.png\", 1, false, false, 0, 0);\n"
              "strip = sprite_add(\"w20000.png\", 4, false, false, 0, 0);\n"
              "show_debug_message(\"sprite replace \" + string(r) + \" \" + " + size("sprite", "sr") +
              " + \" strip \" + string(sprite_get_number(strip)) + \" \" + " + size("sprite", "strip") + ");\n"
              "kept = background_create_colour(3, 3, c_red);\n"
              "ks = sprite_add(\"w16384.png\", 1, false, false, 0, 0);\n";
    for (const char* name : {"huge", "many", "long"}) {
        const std::string f = std::string("\"") + name + ".png\"";
        create += "show_debug_message(\"" + std::string(name) + " \" + string(background_add(" + f +
                  ", false, false)) + \" \" + string(background_replace(kept, " + f + ", true, false)) + \" \""
                  " + string(sprite_add(" + f + ", 1, false, false, 0, 0)) + \" \" + string(sprite_replace(ks, " +
                  f + ", 1, false, false, 0, 0)) + \" \" + " + size("background", "kept") + " + \" \" + " +
                  size("sprite", "ks") + ");\n";
    }
    GameBuilder b;
    PaintOnce(b, create,
              "draw_background(ba_w16384, 0, 0); draw_background(br_w16384, 0, 3);\n"
              "draw_background(ba_w20000, 0, 6); draw_background(br_w20000, 0, 9);\n"
              "draw_sprite(s_w16384, 0, 0, 12); draw_sprite(s_w20000, 0, 0, 15); draw_sprite(sr, 0, 0, 18);\n"
              "for (i = 0; i < 4; i += 1) draw_sprite(strip, i, 0, 21 + 3 * i);\n"
              "draw_background(kept, 0, 40);\n"
              "draw_background(ba_h20000, 100, 34); draw_background(br_h20000, 104, 34);\n"
              "draw_sprite(s_h20000, 0, 110, 34);",
              probes);
    RunOutcome r = RunWithFiles(b, {{"w16384.png", BigPng(16384, 2)},
                                    {"w20000.png", BigPng(20000, 2)},
                                    {"h20000.png", BigPng(2, 20000)},
                                    {"huge.png", DeclaredPng(100000, 100000)},  // 10^10 pixels
                                    {"many.png", DeclaredPng(8193, 8192)},      // just above 2^26 pixels
                                    {"long.png", DeclaredPng(1u << 21, 2)}});   // one side beyond any image file's
    ASSERT_TRUE(r.finished) << r.output << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log;
    const std::vector<std::string> lines = Lines(r.output);
    const std::vector<std::string> head = {
        "w16384 add 8192x2 replace 1 8192x2 sprite 16384x2",
        "w20000 add 8192x2 replace 1 8192x2 sprite 20000x2",
        "h20000 add 2x8192 replace 1 2x8192 sprite 2x20000",
        "sprite replace 1 20000x2 strip 4 5000x2",
        "huge -1 0 -1 0 3x3 16384x2",
        "many -1 0 -1 0 3x3 16384x2",
        "long -1 0 -1 0 3x3 16384x2",
    };
    ASSERT_GE(lines.size(), head.size()) << r.output;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + (long)head.size()), head) << r.output;
    EXPECT_EQ(lines.back(), "done");
    CheckProbes(probes, r.output);
    EXPECT_EQ(LogLineCount(r.log, "Error creating background: image width or height exceeds maximum texture size of 8192"),
              6)
        << r.log;
    for (const char* name : {"huge", "many", "long"})
        EXPECT_EQ(LogLineCount(r.log, std::string("Failed to decode background data in ") + name + ".png"), 2) << r.log;
}

} // namespace
