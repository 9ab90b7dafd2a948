// Text layout without a device: lines split at "#", CR and LF and at a
// maximum width, and the text built-ins that measure and set the state,
// all measured with the built-in font (its glyph table is fixed: "A" and
// "B" are 11 wide, "C" 10, a space 7, every line 15 high).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/FontTestSupport.h"
#include "builtins/draw2d/Function_Graphics.h"
#include "assets/Graphics_Text.h"
#include "assets/Sprite_Main.h"
#include "builtins/BuiltinCall.h"
#include "graphics/primitives/Graphics_Primitive.h"

namespace {

std::vector<std::u16string> Split(const char* text, int32_t width)
{
    TStringList list;
    Text_SplitLines(text, width, &list);
    std::vector<std::u16string> out;
    for (TStringNode* n = list.first; n; n = n->next) out.emplace_back((const char16_t*)n->line);
    EXPECT_EQ((int32_t)out.size(), list.count);
    return out;
}

TEST(TextLayout, LinesBreakAtHashesAndLineBreaks)
{
    struct Case {
        const char* text;
        std::vector<std::u16string> lines;
    } cases[] = {
        {"A#B", {u"A", u"B"}},
        {"A\\#B", {u"A#B"}},     // an escaped "#" shows, its backslash does not
        {"A\r\nB", {u"A", u"B"}}, // CR LF is one break
        {"A\n\rB", {u"A", u"B"}}, // and so is LF CR
        {"A\n\nB", {u"A", u"", u"B"}},
        {"A\r\n\r\nB", {u"A", u"", u"B"}},
        {"A##B", {u"A", u"", u"B"}},
        {"A\n", {u"A"}}, // no empty last line
        {"#", {u""}},
        {"", {}},
        {"\xC3\xA9t\xC3\xA9#x", {u"\u00E9t\u00E9", u"x"}}, // UTF-8 decoded
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.text, -1), c.lines) << c.text;
    // Any negative width means no wrapping, as does exactly 10,000,000.
    EXPECT_EQ(Split("AAAA AAAA", -7), std::vector<std::u16string>{u"AAAA AAAA"});
    EXPECT_EQ(Split("AAAA AAAA", TEXT_NO_WRAP), std::vector<std::u16string>{u"AAAA AAAA"});
}

TEST(TextLayout, WrappingBreaksAtSpacesAndInsideLongWords)
{
    struct Case {
        const char* text;
        int32_t width;
        std::vector<std::u16string> lines;
    } cases[] = {
        {"AAA AAA", 40, {u"AAA", u"AAA"}},        // the space at the break is consumed
        {"AAA AAA", 44, {u"AAA", u"AAA"}},
        {"AAA AAA", 80, {u"AAA AAA"}},
        {"AAAAA", 25, {u"AA", u"AA", u"A"}},        // broken at the last character that fits
        {"AA   B", 30, {u"AA", u"  B"}},            // trailing spaces dropped
        {"A#BB B", 30, {u"A", u"BB", u"B"}},
        {"A\nB", 100, {u"A\nB"}},                   // line feeds are plain characters here
        {"AB", 0, {}},                              // nothing fits
        {"AB", 5, {}},                              // not even the first character
        {"   ", 30, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.text, c.width), c.lines) << c.text << " in " << c.width;
}

class TextBuiltinTest : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        InitTextureTextFunctions();
        Sprite_Reset();
        Font_Init();
    }
    void TearDown() override
    {
        Font_Shutdown();
        Text_Shutdown();
        Sprite_DeleteAll();
        BuiltinTest::TearDown();
    }
};

TEST_F(TextBuiltinTest, WidthsAndHeights)
{
    struct Case {
        const char* name;
        std::vector<TestValue> args;
        double expected;
    } cases[] = {
        {"string_width", {S("AB#ABC")}, 32},
        {"string_width", {S("")}, 0},
        {"string_height", {S("A#B")}, 30}, // separation -1: the line height per line
        {"string_height", {S("A")}, 15},
        {"string_height", {S("")}, 0},
        {"string_height_ext", {S("A#B#C"), R(20), R(-1)}, 15 + 2 * 20},
        {"string_height_ext", {S("AAA AAA"), R(-1), R(40)}, 30},
        {"string_width_ext", {S("AAA AAA"), R(-1), R(40)}, 33},
        {"string_width_ext", {S("AAA AAA"), R(99), R(-1)}, 73}, // the separation changes no width
        {"string_width_ext", {S("AB"), R(-1), R(0)}, 0},
        {"string_height_ext", {S("AB"), R(-1), R(0)}, 0},
        {"string_width_ext", {R(12), R(-1), R(-1)}, 20}, // "12" from a number
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Real(c.name, c.args), c.expected) << c.name;
        EXPECT_TRUE(NothingReported()) << c.name;
    }
    // The "#" rewrite leaves the script's own string alone.
    TestValue text = S("A#B");
    Real("string_width", {text});
    EXPECT_STREQ(text.v.str, "A#B");
}

TEST_F(TextBuiltinTest, NonStringsAreRefusedByTheMeasuringBuiltins)
{
    EXPECT_EQ(Real("string_width", {R(5)}), -1);
    EXPECT_TRUE(Reported("string_width: parameter is not a string!"));
    EXPECT_EQ(Real("string_height", {R(5)}), -1);
    EXPECT_TRUE(Reported("string_height: parameter is not a string!"));
}

TEST_F(TextBuiltinTest, FontAndAlignmentState)
{
    struct Case {
        const char* name;
        double value;
        const int32_t* state;
        int32_t expected;
    } cases[] = {
        {"draw_set_halign", 1, &g_TextHAlign, 1}, {"draw_set_halign", 2, &g_TextHAlign, 2},
        {"draw_set_halign", 7, &g_TextHAlign, 0}, {"draw_set_halign", -1, &g_TextHAlign, 0},
        {"draw_set_halign", 1.7, &g_TextHAlign, 1}, // floored
        {"draw_set_valign", 2, &g_TextVAlign, 2}, {"draw_set_valign", 3, &g_TextVAlign, 0},
        {"draw_set_font", 0, &g_TextFont, -1}, // no such font: the built-in one
    };
    for (const Case& c : cases) {
        Real(c.name, {R(c.value)});
        EXPECT_EQ(*c.state, c.expected) << c.name << "(" << c.value << ")";
    }
    EXPECT_NE(g_TextDefaultFont, nullptr);

    // A sprite font as the current font measures with its own glyphs; once
    // deleted, the built-in font measures again while the index stays.
    const int32_t s = Sprite_AddEmpty();
    Sprite_Get(s)->m_FrameCount = 2;
    Sprite_Get(s)->m_Width = 4;
    Sprite_Get(s)->m_Height = 6;
    const int32_t f = Font_AddSpriteExt(s, "AB", false, 1);
    Real("draw_set_font", {R(f)});
    EXPECT_EQ(g_TextFont, f);
    EXPECT_EQ(Real("string_width", {S("ABA")}), 15);
    EXPECT_EQ(Real("string_height", {S("A#B")}), 12);
    Font_Delete(f);
    EXPECT_EQ(Real("string_width", {S("ABA")}), 33);
    EXPECT_EQ(g_TextFont, f);

    // The end of a game puts everything back.
    GR_SetColour(0xFF);
    Text_ResetState();
    EXPECT_EQ(g_TextFont, -1);
    EXPECT_EQ(g_TextHAlign, 0);
    EXPECT_EQ(g_TextVAlign, 0);
    EXPECT_EQ(g_DrawColour, 0xFF000000u);
    EXPECT_EQ(g_DrawAlpha, 255);
}

TEST_F(TextBuiltinTest, TextureQueriesOfMissingResourcesReport)
{
    struct Case {
        const char* name;
        std::vector<TestValue> args;
        const char* message;
        double result;
    } cases[] = {
        {"font_get_texture", {R(3)}, "trying to get texture from non-existing font", 0},
        {"font_get_uvs", {R(3), R(0)}, "trying to get texture from non-existing font", 0},
        {"sprite_get_texture", {R(3), R(0)}, "Trying to get texture from non-existing sprite.", 0},
        {"sprite_get_uvs", {R(3), R(0)}, "Trying to get texture from non-existing sprite.", 0},
        {"background_get_texture", {R(3)}, "Trying to get texture from non-existing background.", 0},
        {"background_get_uvs", {R(3), R(0)}, "Trying to get texture from non-existing background.", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Real(c.name, c.args), c.result) << c.name;
        EXPECT_TRUE(Reported(c.message)) << c.name;
    }
    // Vector and skeleton sprites have no texture to give.
    const int32_t s = Sprite_AddEmpty();
    Sprite_Get(s)->m_FrameCount = 1;
    Sprite_Get(s)->m_Kind = SPRITE_KIND_VECTOR;
    EXPECT_EQ(Real("sprite_get_texture", {R(s), R(0)}), -1);
    EXPECT_TRUE(Reported("sprite_get_texture: not supported for vector sprites"));
    EXPECT_EQ(Real("sprite_get_uvs", {R(s), R(0)}), 0);
    EXPECT_TRUE(Reported("sprite_get_uvs: not supported for vector sprites"));
    Sprite_Get(s)->m_Kind = SPRITE_KIND_SKELETON;
    EXPECT_EQ(Real("sprite_get_texture", {R(s), R(0)}), -1);
    EXPECT_TRUE(Reported("sprite_get_texture: not supported for skeleton based sprites"));
    Sprite_Get(s)->m_Kind = SPRITE_KIND_BITMAP;
}

} // namespace
