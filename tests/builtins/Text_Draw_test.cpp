// Text drawn on llvmpipe and read back as pixels: the block font of a FONT
// chunk (glyphs at pen + offset, alignment, separation, scale, rotation,
// colour gradients), a sprite font, a real TrueType font through the glyph
// cache (including a cache too small for the text, which must still draw
// the same pixels), and the texture built-ins over page entries.
#include <algorithm>
#include <functional>

#include "assets/DrawTestSupport.h"
#include "assets/FontTestSupport.h"
#include "builtins/draw2d/Function_Graphics.h"
#include "assets/Graphics_Text.h"
#include "builtins/BuiltinCall.h"
#include <cstring>
#include "graphics/TextureFixture.h"
#include "runner/world/Instance_Class.h"
#include "script/Code_Function.h"

namespace {

constexpr uint32_t BLACK = 0xFF000000u, RED = 0xFFFF0000u, GREEN = 0xFF00FF00u, BLUE = 0xFF0000FFu;
constexpr uint32_t WHITE = 0xFFFFFFFFu;

struct Rect {
    int left, top, right, bottom; // right and bottom exclusive
};

class TextDrawTest : public TextureDrawTest {
protected:
    void SetUp() override
    {
        TextureDrawTest::SetUp();
        Sprite_Reset();
        m_File = font_test::Build(font_test::FontGame({font_test::BlockFont(), WideFont()}));
        ASSERT_TRUE(font_test::LoadFonts(m_File)) << Font_LoadError();
        // Both fonts share the file's one page entry; it names the page made here.
        const int page = font_test::MakeBlockPage();
        ASSERT_GE(page, 0);
        Font_Get(0)->m_pPageEntry->texture = (int16_t)page;
        InitTextureTextFunctions();
        Text_SetFont(0);
        GR_SetColour(0x0000FF); // red
        Clear();
    }
    void TearDown() override
    {
        Font_Shutdown();
        Text_Shutdown();
        Sprite_DeleteAll();
        Code_Function_FreeAll();
        TextureDrawTest::TearDown();
    }
    static fwpack::Font WideFont()
    {
        fwpack::Font f = font_test::BlockFont("fnt_wide");
        f.xscale = 2.0f;
        return f;
    }
    void Clear() { GR_D3D_Clear((int)BLACK, 1.0f, 0, 1); }

    // The pixels inside the rectangles have `colour`, all others black.
    int Expect(const std::vector<Rect>& rects, uint32_t colour = RED)
    {
        return Compare([&](float x, float y) {
            for (const Rect& r : rects)
                if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return colour;
            return BLACK;
        });
    }

    // Scaled glyphs keep the half-pixel bias unscaled, so their edge pixels
    // may sample either side: the rectangles' cores must have `colour`,
    // everything a pixel away from them must be black.
    int ExpectLoosely(const std::vector<Rect>& rects, uint32_t colour = RED)
    {
        auto px = Read();
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                bool core = false, near = false;
                for (const Rect& r : rects) {
                    core |= x > r.left && x < r.right - 1 && y > r.top && y < r.bottom - 1;
                    near |= x >= r.left - 1 && x <= r.right && y >= r.top - 1 && y <= r.bottom;
                }
                const uint32_t got = px[y * W + x];
                if ((core && got != colour) || (!near && got != BLACK))
                    if (wrong++ < 4) ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " got " << got;
            }
        return wrong;
    }

    // A built-in called as scripts do; the result stays in `result`.
    void Call(const char* name, std::vector<TestValue> args, SValue* result, CInstance* self = nullptr)
    {
        CallBuiltinInto(result, name, std::move(args), self, self);
    }
    void Call(const char* name, std::vector<TestValue> args)
    {
        TestValue r;
        Call(name, std::move(args), &r.v);
    }
    static std::vector<double> Reals(SValue* array, int count)
    {
        std::vector<double> out;
        for (int i = 0; i < count; ++i) {
            SValue v{};
            SValue_GetIndexed(&v, array, i);
            out.push_back(v.val);
        }
        return out;
    }

    std::vector<uint8_t> m_File;
};

TEST_F(TextDrawTest, GlyphsLandAtThePenPlusTheirOffset)
{
    struct Case {
        const char* what;
        std::function<void()> draw;
        std::vector<Rect> rects;
        bool loose = false;
    } cases[] = {
        {"left, top", [] { Text_Draw(10, 10, "AB", -1, -1); }, {{10, 10, 14, 18}, {16, 10, 22, 18}}},
        {"unknown characters are skipped without advancing",
         [] { Text_Draw(10, 10, "AZ B", -1, -1); },
         {{10, 10, 14, 18}, {16, 10, 22, 18}}},
        {"centre, odd width 3: offset -1",
         [] {
             Text_SetHAlign(1);
             Text_Draw(20, 10, "C", -1, -1);
         },
         {{19, 10, 21, 16}}},
        {"centre, width 8",
         [] {
             Text_SetHAlign(1);
             Text_Draw(30, 10, "AC", -1, -1);
         },
         {{26, 10, 30, 18}, {31, 10, 33, 16}}},
        {"right",
         [] {
             Text_SetHAlign(2);
             Text_Draw(20, 10, "C", -1, -1);
         },
         {{17, 10, 19, 16}}},
        {"middle: up by half of two lines of 8",
         [] {
             Text_SetVAlign(1);
             Text_Draw(10, 20, "A#C", -1, -1);
         },
         {{10, 12, 14, 20}, {10, 20, 12, 26}}},
        {"bottom", [] {
             Text_SetVAlign(2);
             Text_Draw(10, 30, "A#C", -1, -1);
         },
         {{10, 14, 14, 22}, {10, 22, 12, 28}}},
        {"separation 12, empty middle line",
         [] { Text_Draw(10, 5, "A##A", 12, -1); },
         {{10, 5, 14, 13}, {10, 29, 14, 37}}},
        {"wrapped at 9", [] { Text_Draw(10, 5, "AA", 9, 9); }, {{10, 5, 14, 13}, {10, 14, 14, 22}}},
        {"x scale 2 of the record: twice as wide and twice as far",
         [] {
             Text_SetFont(1);
             Text_Draw(10, 10, "AA", -1, -1);
         },
         {{10, 10, 18, 18}, {20, 10, 28, 18}}},
        {"transformed, scale 2 and 3, angle 0",
         [] { Text_DrawTransformed(10, 10, "AC", -1, -1, 2, 3, 0); },
         {{10, 10, 18, 34}, {20, 10, 24, 28}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        Text_SetHAlign(0);
        Text_SetVAlign(0);
        Text_SetFont(0);
        c.draw();
        if (c.loose) EXPECT_EQ(ExpectLoosely(c.rects), 0);
        else EXPECT_EQ(Expect(c.rects), 0);
    }
}

TEST_F(TextDrawTest, TheTextBuiltinsDrawValuesInTheirTextForm)
{
    struct Case {
        const char* what;
        std::vector<TestValue> args;
        std::vector<Rect> rects;
    } cases[] = {
        {"a number: 12", {R(10), R(10), R(12)}, {{10, 10, 13, 15}, {14, 10, 19, 15}}},
        {"1.5 with two decimals: nothing of it exists but 1", {R(10), R(10), R(1.5)}, {{10, 10, 13, 15}}},
        {"a string", {R(10), R(10), S("BA")}, {{11, 10, 17, 18}, {17, 10, 21, 18}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        Call("draw_text", c.args);
        EXPECT_EQ(Expect(c.rects), 0);
    }
    Clear();
    Call("draw_text_ext", {R(10), R(5), S("A#A"), R(12), R(-1)});
    EXPECT_EQ(Expect({{10, 5, 14, 13}, {10, 17, 14, 25}}), 0);
}

TEST_F(TextDrawTest, RotatedTextTurnsAboutThePen)
{
    // 90 degrees: the baseline runs up the screen, the glyph's height to the right.
    Call("draw_text_transformed", {R(20), R(30), S("A"), R(1), R(1), R(90)});
    auto px = Read();
    int inside = 0, outside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool core = x >= 21 && x < 27 && y >= 27 && y < 29;
            const bool near = x >= 19 && x < 29 && y >= 25 && y < 31;
            if (core) inside += px[y * W + x] == RED;
            else if (!near) outside += px[y * W + x] != BLACK;
        }
    EXPECT_EQ(inside, 6 * 2);
    EXPECT_EQ(outside, 0);
}

TEST_F(TextDrawTest, ColourGradientsRunAcrossTheLine)
{
    // Red on the left of the line, blue on the right, top and bottom alike.
    Call("draw_text_colour", {R(10), R(10), S("AA"), R(0x0000FF), R(0xFF0000), R(0xFF0000), R(0x0000FF), R(1)});
    auto px = Read();
    auto red = [](uint32_t c) { return (int)(c >> 16 & 0xFF); };
    auto blue = [](uint32_t c) { return (int)(c & 0xFF); };
    const uint32_t first = px[14 * W + 10], last = px[14 * W + 18];
    EXPECT_GT(red(first), 200);
    EXPECT_LT(blue(first), 60);
    EXPECT_GT(blue(last), 180);
    EXPECT_LT(red(last), 80);
    // Only the glyphs are drawn.
    EXPECT_EQ(px[14 * W + 14], BLACK);
    EXPECT_EQ(px[9 * W + 12], BLACK);
    EXPECT_EQ(px[18 * W + 12], BLACK);
}

TEST_F(TextDrawTest, SpriteFontsDrawTheFrameOfEachCharacter)
{
    GR_SetColour(0xFFFFFF);
    const int32_t s = draw_test::PageSprite({RED, GREEN, BLUE}, 3, 5);
    const int32_t font = Font_AddSpriteExt(s, "ABC", false, 1);
    Text_SetFont(font);
    Text_Draw(10, 10, "ACB", -1, -1);
    EXPECT_EQ(Compare([](float x, float y) {
                  if (y < 10 || y >= 15) return BLACK;
                  return x >= 10 && x < 13 ? RED : x >= 14 && x < 17 ? BLUE : x >= 18 && x < 21 ? GREEN : BLACK;
              }),
              0);
    // The added space advances as far as the widest glyph.
    Clear();
    Text_Draw(10, 10, "A C", -1, -1);
    EXPECT_EQ(Compare([](float x, float y) {
                  if (y < 10 || y >= 15) return BLACK;
                  return x >= 10 && x < 13 ? RED : x >= 18 && x < 21 ? BLUE : BLACK;
              }),
              0);
}

// A glyph as the table holds it, without looking it up (which caches it).
const SFontGlyph* Peek(const CFontFW* f, uint16_t c)
{
    for (int32_t i = 0; i < f->m_GlyphCount; ++i)
        if (f->m_ppGlyphs[i]->character == c) return f->m_ppGlyphs[i];
    return nullptr;
}

class FreeTypeDrawTest : public TextDrawTest {
protected:
    void SetUp() override
    {
        TextDrawTest::SetUp();
        if (!m_Folder.haveFont) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    }
    font_test::FontFolder m_Folder;
};

TEST_F(FreeTypeDrawTest, AGlyphIsRenderedInsideItsBox)
{
    GR_SetColour(0xFFFFFF);
    const int32_t font = Font_Add("sans.ttf", 24, false, false, 32, 127);
    CFontFW* f = Font_Get(font);
    ASSERT_GT(f->m_GlyphCount, 0);
    ASSERT_NE(f->m_ppCells, nullptr);
    Text_SetFont(font);
    Text_Draw(10, 5, "I", -1, -1);
    const SFontGlyph* g = f->FindGlyph('I');
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->x, -1); // drawing brought it into the cache
    const Rect box{10 + g->offset, 5, 10 + g->offset + g->width, 5 + g->height};
    auto px = Read();
    int lit = 0, stray = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool in = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
            if (px[y * W + x] != BLACK) (in ? lit : stray)++;
        }
    // The capital I is a solid bar: most of its box (below the ascender gap) lit.
    EXPECT_GT(lit, g->width * g->height / 2);
    EXPECT_EQ(stray, 0);
    // Measuring renders too.
    EXPECT_EQ(Peek(f, 'Q')->x, -1);
    Text_Width("Q", -1, -1);
    EXPECT_NE(Peek(f, 'Q')->x, -1);
}

TEST_F(FreeTypeDrawTest, ATooSmallCacheStillDrawsTheSamePixels)
{
    GR_SetColour(0xFFFFFF);
    const char* text = "ABCDEFGHKM";
    const int32_t font = Font_Add("sans.ttf", 10, false, false, 32, 127);
    CFontFW* f = Font_Get(font);
    ASSERT_NE(f->m_ppCells, nullptr);
    Text_SetFont(font);
    Text_Draw(1, 10, text, -1, -1);
    const std::vector<uint32_t> reference = Read();
    ASSERT_GT(std::count_if(reference.begin(), reference.end(), [](uint32_t c) { return c != BLACK; }), 20);

    // The same font with a cache of a few cells: each miss takes the cell
    // assigned longest ago, flushing the quads already drawn from it.
    Texture_Free(f->m_Texture);
    f->m_Cache.FreeCells();
    for (int32_t i = 0; i < f->m_GlyphCount; ++i) {
        f->m_ppGlyphs[i]->x = f->m_ppGlyphs[i]->y = -1;
        f->m_ppCells[i] = nullptr;
    }
    ASSERT_TRUE(f->m_Cache.Init(48, 48, f->m_Cache.face));
    f->m_Texture = f->m_Cache.texture;
    const int32_t cells = f->m_Cache.cellCount;
    ASSERT_GT(cells, 1);
    ASSERT_LT(cells, (int32_t)std::strlen(text));
    Clear();
    Text_Draw(1, 10, text, -1, -1);
    const std::vector<uint32_t> small = Read();
    int differing = 0;
    for (size_t i = 0; i < small.size(); ++i) differing += small[i] != reference[i];
    EXPECT_EQ(differing, 0);
    // The last `cells` characters hold the cells, the newest at the head.
    int cached = 0;
    for (const char* c = text; *c; ++c) cached += Peek(f, (uint16_t)*c)->x != -1;
    EXPECT_EQ(cached, cells);
    EXPECT_EQ(f->m_Cache.head->glyph->character, 'M');
    EXPECT_EQ(f->m_Cache.tail->glyph->character, (uint16_t)text[std::strlen(text) - cells]);
    // A cached glyph's lookup leaves the order alone.
    f->FindGlyph(f->m_Cache.tail->glyph->character);
    EXPECT_EQ(f->m_Cache.head->glyph->character, 'M');
}

TEST_F(TextDrawTest, TextureHandlesAndCoordinatesOfPageEntries)
{
    // A sprite of four 32 x 32 frames side by side from (64, 0) on a 256 x 256 page.
    const int page = Texture_Create(256, 256, false);
    const int32_t s = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Get(s);
    sprite->m_FrameCount = 4;
    sprite->m_Width = sprite->m_Height = 32;
    sprite->m_OwnsPageEntries = 1;
    sprite->m_PageEntryCount = 4;
    sprite->m_ppPageEntries = (STexturePageEntry**)MemoryManager_Alloc(4 * sizeof(STexturePageEntry*));
    for (int i = 0; i < 4; ++i) {
        sprite->m_ppPageEntries[i] = (STexturePageEntry*)MemoryManager_Alloc(sizeof(STexturePageEntry));
        *sprite->m_ppPageEntries[i] = STexturePageEntry{(int16_t)(64 + 32 * i), 0, 32, 32, 0, 0, 32, 32, 32, 32,
                                                        (int16_t)page};
    }
    TestValue uvs;
    FillStackWithStaleStrings(); // the array is built from values of its own
    Call("sprite_get_uvs", {R(s), R(0)}, &uvs.v);
    ASSERT_TRUE(SValue_IsArray(&uvs.v));
    EXPECT_EQ(Reals(&uvs.v, 8), (std::vector<double>{0.25, 0, 0.375, 0.125, 0, 0, 1, 1}));

    // A frame's handle stands for its page entry; -1 takes the instance's image_index, floored.
    CInstance self(0, 0, 100001, 0, false);
    self.image_index = 3.9f;
    TestValue handle;
    Call("sprite_get_texture", {R(s), R(-1)}, &handle.v, &self);
    ASSERT_EQ(SValue_Kind(&handle.v), (uint32_t)VALUE_PTR);
    EXPECT_EQ(Texture_EntryFromHandle(handle.v.ptr), sprite->m_ppPageEntries[3]);
    // Texture-id queries see a page entry's handle as outside the table.
    TestValue r;
    Call("texture_get_width", {handle}, &r.v);
    EXPECT_EQ(r.v.val, 1);
    Call("texture_exists", {handle}, &r.v);
    EXPECT_EQ(r.v.val, 0);
    Call("texture_exists", {R(page)}, &r.v);
    EXPECT_EQ(r.v.val, 1);

    // A frame that is a texture of its own has the whole texture.
    const int32_t own = Sprite_AddEmpty();
    Sprite_Get(own)->m_FrameCount = 1;
    Call("sprite_get_uvs", {R(own), R(0)}, &uvs.v);
    EXPECT_EQ(Reals(&uvs.v, 8), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));

    // The block font's page entry: 32 x 16 on its own 32 x 16 texture.
    Call("font_get_texture", {R(0)}, &handle.v);
    EXPECT_EQ(Texture_EntryFromHandle(handle.v.ptr), Font_Get(0)->m_pPageEntry);
    Call("font_get_uvs", {R(0), R(0)}, &uvs.v);
    EXPECT_EQ(Reals(&uvs.v, 4), (std::vector<double>{0, 0, 1, 1}));
    Font_Get(0)->m_pPageEntry->width = 16; // the cropped half is what the coordinates span
    Font_Get(0)->m_pPageEntry->cropWidth = 16;
    Call("font_get_uvs", {R(0), R(0)}, &uvs.v);
    EXPECT_EQ(Reals(&uvs.v, 4), (std::vector<double>{0, 0, 0.5, 1}));
}

} // namespace
