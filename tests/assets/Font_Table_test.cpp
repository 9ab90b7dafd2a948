// The font table at run time and the kinds of font made there: sprite fonts
// (characters, the added space, proportional widths, the character table of
// font_add_sprite), FreeType fonts read from a real TrueType file (metrics,
// the first/last clamp, a missing file), appending, replacing and deleting.
#include <gtest/gtest.h>

#include "FontTestSupport.h"
#include "assets/Sprite_Main.h"
#include "base/MemoryManager.h"
#include "common/CaptureConsole.h"

namespace {

// A sprite of `frames` frames of w x h whose frame i is cropped to the
// columns [left[i], left[i] + width[i]) (page entries, no texture).
int32_t CroppedSprite(int32_t frames, int w, int h, const std::vector<int>& left, const std::vector<int>& width)
{
    const int32_t index = Sprite_AddEmpty();
    CSprite* s = Sprite_Get(index);
    s->m_FrameCount = frames;
    s->m_Width = w;
    s->m_Height = h;
    s->m_OwnsPageEntries = 1;
    s->m_PageEntryCount = frames;
    s->m_ppPageEntries = (STexturePageEntry**)MemoryManager_Alloc((size_t)frames * sizeof(STexturePageEntry*));
    for (int f = 0; f < frames; ++f) {
        auto* e = (STexturePageEntry*)MemoryManager_Alloc(sizeof(STexturePageEntry));
        const int l = f < (int)left.size() ? left[f] : 0, cw = f < (int)width.size() ? width[f] : w;
        *e = STexturePageEntry{0, 0, (int16_t)cw, (int16_t)h, (int16_t)l, 0, (int16_t)cw, (int16_t)h, (int16_t)w,
                               (int16_t)h, 0};
        s->m_ppPageEntries[f] = e;
    }
    return index;
}

class FontTableTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_Saved = g_DebugConsole;
        g_DebugConsole = &m_Log;
        Sprite_Reset();
        Font_Init();
        for (int i = 0; i < 256; ++i) g_FontCharTable[i] = i < 128 ? (uint16_t)i : (uint16_t)'?';
    }
    void TearDown() override
    {
        Font_Shutdown();
        Sprite_DeleteAll();
        g_DebugConsole = m_Saved;
    }
    TCaptureConsole m_Log;
    tagIConsole* m_Saved = nullptr;
};

std::vector<uint16_t> Characters(const CFontFW* f)
{
    std::vector<uint16_t> out;
    for (int32_t i = 0; i < f->m_GlyphCount; ++i) out.push_back(f->m_ppGlyphs[i]->character);
    return out;
}

TEST_F(FontTableTest, SpriteFontsGetOneGlyphPerFrameAndASpace)
{
    // Frames 0..4 cropped to widths 3, 5, 4, 6, 7 starting at columns 1, 0, 2, 0, 0.
    const int32_t s = CroppedSprite(5, 8, 10, {1, 0, 2, 0, 0}, {3, 5, 4, 6, 7});
    struct Case {
        const char* characters;
        bool proportional;
        int separation;
        std::vector<uint16_t> expected; // sorted characters
        int spaceShift;                 // -1: not checked
    } cases[] = {
        // Three characters over five frames: frames 3 and 4 get none; the
        // added space advances as far as the widest of the three.
        {"ABC", true, 1, {' ', 'A', 'B', 'C'}, 6},
        {"ABC", false, 2, {' ', 'A', 'B', 'C'}, 10},
        // A space among the characters takes its own frame's width.
        {"A B", true, 0, {' ', 'A', 'B'}, 5},
        // More characters than frames: the frames decide.
        {"CBAXYZW", false, 0, {' ', 'A', 'B', 'C', 'X', 'Y'}, 8},
        // No characters: only the added space, whose shift says "none".
        {"", true, 0, {' '}, -999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.characters);
        const int32_t index = Font_AddSpriteExt(s, c.characters, c.proportional, c.separation);
        CFontFW* f = Font_Get(index);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(Characters(f), c.expected);
        EXPECT_EQ(f->m_Sprite, s);
        EXPECT_EQ(f->m_LineHeight, 10);
        EXPECT_EQ(f->GetFirst(), c.expected.front());
        EXPECT_EQ(f->GetLast(), c.expected.front() + (int)c.expected.size());
        if (c.spaceShift != -1) { EXPECT_EQ(f->GetShift(' '), c.spaceShift); }
    }
    // Proportional glyphs: the frame's cropped columns plus the separation,
    // drawn shifted left by the crop's start.
    CFontFW* f = Font_Get(0);
    const SFontGlyph* b = f->FindGlyph('B');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 1); // the frame
    EXPECT_EQ(b->shift, 1 + 5);
    EXPECT_EQ(f->FindGlyph('A')->offset, -1);
    EXPECT_EQ(f->FindGlyph('C')->shift, 1 + 4);
    EXPECT_EQ(f->FindGlyph('C')->offset, -2);
    // Not proportional: the sprite's whole width.
    EXPECT_EQ(Font_Get(1)->GetShift('A'), 8 + 2);
}

TEST_F(FontTableTest, AddSpriteUsesTheCharacterTableAndReplaceSpriteTheCodes)
{
    const int32_t s = CroppedSprite(3, 4, 4, {}, {});
    g_FontCharTable[65] = 0x00E9; // e acute for the first frame
    g_FontCharTable[66] = 'X';
    const int32_t added = Font_AddSprite(s, 65, false, 0);
    EXPECT_EQ(Characters(Font_Get(added)), (std::vector<uint16_t>{' ', 'C', 'X', 0x00E9}));
    // The frame of each glyph follows the table order, not the sorted one.
    EXPECT_EQ(Font_Get(added)->FindGlyph(0x00E9)->width, 0);
    EXPECT_EQ(Font_Get(added)->FindGlyph('X')->width, 1);
    ASSERT_TRUE(Font_ReplaceSprite(added, s, 65, false, 0));
    EXPECT_EQ(Characters(Font_Get(added)), (std::vector<uint16_t>{' ', 'A', 'B', 'C'}));
    EXPECT_STREQ(Font_GetName(added), "__newfont0"); // replacing keeps the name
    // Frames past the table's end get no character from it.
    const int32_t high = Font_AddSprite(s, 254, false, 0);
    EXPECT_EQ(Characters(Font_Get(high)), (std::vector<uint16_t>{' ', '?', '?'})); // entries 254 and 255 only
    // A sprite that does not exist leaves a cleared font in the slot.
    const int32_t none = Font_AddSpriteExt(99, "AB", true, 0);
    EXPECT_TRUE(Font_Exists(none));
    EXPECT_EQ(Font_Get(none)->m_GlyphCount, 0);
    EXPECT_EQ(Font_Get(none)->m_Sprite, -1);
    EXPECT_FALSE(Font_ReplaceSpriteExt(17, s, "AB", true, 0));
}

TEST_F(FontTableTest, AppendingGrowsByFiveAndDeletingEmptiesTheSlot)
{
    const int32_t s = CroppedSprite(1, 4, 4, {}, {});
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Font_AddSpriteExt(s, "A", false, 0), i);
        EXPECT_EQ(g_Fonts.capacity, i < 5 ? 5 : 10);
    }
    EXPECT_STREQ(Font_GetName(5), "__newfont5");
    EXPECT_EQ(Font_Find("__newfont3"), 3);
    EXPECT_TRUE(Font_Delete(3));
    EXPECT_FALSE(Font_Delete(3));
    EXPECT_FALSE(Font_Delete(-1));
    EXPECT_FALSE(Font_Delete(6));
    EXPECT_FALSE(Font_Exists(3));
    EXPECT_EQ(Font_Get(3), nullptr);
    EXPECT_EQ(Font_Find("__newfont3"), -1);
    EXPECT_STREQ(Font_GetName(3), "<undefined>");
    EXPECT_EQ(Font_AddSpriteExt(s, "A", false, 0), 6); // indexes stay stable
    // A deleted slot can be replaced into again.
    EXPECT_TRUE(Font_ReplaceSpriteExt(3, s, "B", false, 0));
    EXPECT_TRUE(Font_Exists(3));
}

TEST_F(FontTableTest, FreeTypeFontsMeasureEveryCharacterOfTheFace)
{
    font_test::FontFolder folder;
    if (!folder.haveFont) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    const int32_t index = Font_Add("sans.ttf", 20, true, false, -5, 300);
    CFontFW* f = Font_Get(index);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetFontName(), "sans.ttf");
    EXPECT_EQ(f->GetFirst(), 0);
    EXPECT_EQ(f->GetLast(), 255);
    EXPECT_EQ(f->GetSize(), 20);
    EXPECT_TRUE(f->IsBold());
    EXPECT_EQ(f->m_AntiAlias, 3);
    // DejaVu Sans maps thousands of characters, far past "first" and "last".
    EXPECT_GT(f->m_GlyphCount, 3000);
    ASSERT_NE(f->FindGlyph(0x0416), nullptr); // Cyrillic Zhe
    const SFontGlyph* m = f->FindGlyph('M');
    const SFontGlyph* i = f->FindGlyph('i');
    ASSERT_NE(m, nullptr);
    ASSERT_NE(i, nullptr);
    EXPECT_GT(m->shift, i->shift);
    EXPECT_GT(m->width, 0);
    // At 20 pixels the face's line height lies between the size and twice it.
    EXPECT_GE(f->m_LineHeight, 20);
    EXPECT_LE(f->m_LineHeight, 40);
    // Without a device there is no cache: glyphs are not cached, metrics measure.
    EXPECT_EQ(m->x, -1);
    const uint16_t text[] = {'M', 'i', 0};
    EXPECT_EQ(f->TextWidth(text), m->shift + i->shift);
    EXPECT_FALSE(m_Log.text.find("FreeType ::") != std::string::npos) << m_Log.text;
}

TEST_F(FontTableTest, AMissingOrBrokenFontFileLeavesAFontWithoutGlyphs)
{
    font_test::FontFolder folder;
    {
        std::FILE* bad = std::fopen((folder.game + "broken.ttf").c_str(), "wb");
        ASSERT_NE(bad, nullptr);
        std::fputs("not a font at all", bad);
        std::fclose(bad);
    }
    struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"missing.ttf", "FreeType :: unable to find font file missing.ttf\n"},
        {"broken.ttf", ":: Unable to open font file broken.ttf\n"},
        {"../outside.ttf", "FreeType :: unable to find font file ../outside.ttf\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        m_Log.text.clear();
        const int32_t index = Font_Add(c.file, 12, false, false, 32, 127);
        ASSERT_TRUE(Font_Exists(index)); // the slot is taken all the same
        CFontFW* f = Font_Get(index);
        EXPECT_EQ(f->m_GlyphCount, 0);
        EXPECT_NE(m_Log.text.find(c.message), std::string::npos) << m_Log.text;
        const uint16_t text[] = {'A', 'B', 0};
        EXPECT_EQ(f->TextWidth(text), 0);
        EXPECT_EQ(f->FindGlyph('A'), nullptr);
    }
    EXPECT_FALSE(Font_Replace(40, "sans.ttf", 12, false, false, 32, 127));
    if (folder.haveFont) {
        ASSERT_TRUE(Font_Replace(0, "sans.ttf", 12, false, true, 32, 127));
        EXPECT_GT(Font_Get(0)->m_GlyphCount, 0);
        EXPECT_TRUE(Font_Get(0)->IsItalic());
        EXPECT_STREQ(Font_GetName(0), "__newfont0");
    }
}

} // namespace
