// The font table read from a FONT chunk written by fwpack: the record's
// fields, glyph look-ups, empty slots, names, the closing character table,
// and malformed chunks refused with a message (in-process, and by the built
// runner, which stops with exit code 1).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "FontTestSupport.h"
#include "GameDescription.h"
#include "runner/RunnerProcess.h"

namespace {

using font_test::Build;
using font_test::FontGame;
using font_test::LoadFonts;

// ReadU32 and WriteU32 reach words in host byte order; at + 4 must lie inside the vector.
uint32_t ReadU32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}
void WriteU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// Gives the offset of the FONT chunk's body, and its length if asked. If the chunk is missing it
// records a failure and returns 0.
size_t FontBody(const std::vector<uint8_t>& b, uint32_t* length = nullptr)
{
    size_t body = 0;
    uint32_t l = 0;
    EXPECT_TRUE(fwpack::FindChunk(b, "FONT", &body, &l));
    if (length) *length = l;
    return body;
}

TEST(FontLoad, RecordsGlyphsSlotsAndNames)
{
    // The second font tests the optional parts: no face name, page -1 for no page entry, a scale,
    // and charset and antialias of 0.
    fwpack::Font second = font_test::BlockFont("fnt_wide");
    second.faceName.reset();
    second.page = -1;
    second.xscale = 2.0f;
    second.charset = 0;
    second.antialias = 0;
    // A font that is not present leaves slot 1 empty in the loaded table.
    fwpack::Font empty;
    empty.present = false;
    fwpack::Game g = FontGame({font_test::BlockFont(), empty, second});
    g.fontCharTable = fwpack::DefaultFontCharTable();
    // One entry is changed from the default so the test can check that the table is read back from
    // the chunk.
    g.fontCharTable[65] = 0x263A;
    std::vector<uint8_t> file = Build(g);
    ASSERT_TRUE(LoadFonts(file)) << Font_LoadError();

    ASSERT_EQ(g_Fonts.count, 3);
    EXPECT_TRUE(Font_Exists(0));
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_TRUE(Font_Exists(2));
    EXPECT_FALSE(Font_Exists(3));
    EXPECT_STREQ(Font_GetName(0), "fnt_blocks");
    EXPECT_STREQ(Font_GetName(1), "<undefined>");
    EXPECT_EQ(Font_Find("fnt_wide"), 2);
    EXPECT_EQ(Font_Find("FNT_WIDE"), -1); // names are case-sensitive
    EXPECT_EQ(Font_Find("nothing"), -1);

    CFontFW* f = Font_Get(0);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetFontName(), "Blocks");
    EXPECT_EQ(f->GetSize(), 9);
    EXPECT_TRUE(f->IsBold());
    EXPECT_FALSE(f->IsItalic());
    EXPECT_EQ(f->GetFirst(), 65);
    EXPECT_EQ(f->GetLast(), 90);
    EXPECT_EQ(f->m_Charset, 2);
    EXPECT_EQ(f->m_AntiAlias, 3); // stored as level + 1
    EXPECT_EQ(f->m_TextureWidth, 32);
    EXPECT_EQ(f->m_TextureHeight, 16);
    EXPECT_EQ(f->m_LineHeight, 8); // the tallest glyph
    EXPECT_EQ(f->m_GlyphCount, 5);
    ASSERT_NE(f->m_pPageEntry, nullptr);

    // Glyphs are sorted by character whatever order the record lists them in.
    for (int32_t i = 1; i < f->m_GlyphCount; ++i)
        EXPECT_LT(f->m_ppGlyphs[i - 1]->character, f->m_ppGlyphs[i]->character);
    // A missing character has no glyph and a shift of 0. This covers 'Z', past the glyphs, and the
    // extremes 0 and 0xFFFF.
    struct Case {
        uint16_t character;
        bool found;
        int shift, offset;
    } cases[] = {{'A', true, 5, 0}, {'B', true, 7, 1}, {'C', true, 3, 0}, {'1', true, 4, 0},
                 {'Z', false, 0, 0}, {0, false, 0, 0}, {0xFFFF, false, 0, 0}};
    for (const Case& c : cases) {
        const SFontGlyph* glyph = f->FindGlyph(c.character);
        EXPECT_EQ(glyph != nullptr, c.found) << c.character;
        EXPECT_EQ(f->GetShift(c.character), c.shift) << c.character;
        if (glyph) { EXPECT_EQ(glyph->offset, c.offset); }
    }
    // The text is 0-terminated, and 'Z' adds nothing to the width.
    const uint16_t text[] = {'A', 'B', 'Z', 'C', 0};
    EXPECT_EQ(f->TextWidth(text), 5 + 7 + 3); // no glyph counts 0

    // The second font: no face name and no page entry; a scale of 2 does not
    // change what text measures.
    CFontFW* wide = Font_Get(2);
    EXPECT_EQ(wide->GetFontName(), nullptr);
    EXPECT_EQ(wide->m_pPageEntry, nullptr);
    EXPECT_EQ(wide->m_Charset, 0);
    EXPECT_EQ(wide->m_AntiAlias, 0);
    EXPECT_EQ(wide->m_XScale, 2.0f);
    EXPECT_EQ(wide->TextWidth(text), 15);
    // With no page entry the font has no texture, so -1.
    EXPECT_EQ(wide->GetTexture(), -1);
    const uint16_t one[] = {'A', 0}, many[] = {'C', 'C', 'C', 0};
    // The line height is the same for one character as for several, so it does not depend on the
    // text.
    EXPECT_EQ(wide->GetLineHeight(one), wide->GetLineHeight(many));

    // The chunk's last 512 bytes are the sprite fonts' character table.
    EXPECT_EQ(g_FontCharTable[65], 0x263A);
    // Entries left at the default map character 66 to itself and 200 to '?'.
    EXPECT_EQ(g_FontCharTable[66], 66);
    EXPECT_EQ(g_FontCharTable[200], '?');

    // A second load starts from an empty table.
    std::vector<uint8_t> again = Build(FontGame());
    ASSERT_TRUE(LoadFonts(again));
    EXPECT_EQ(g_Fonts.count, 1);
    Font_Shutdown();
    EXPECT_EQ(g_Fonts.count, 0);
}

// message is a piece that Font_LoadError must contain for the case to pass.
struct Malformed {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> mutate;
    const char* message;
};

std::vector<Malformed> MalformedCases()
{
    // The record of font 0 and its glyph offsets.
    auto record = [](const std::vector<uint8_t>& b) { return (size_t)ReadU32(b, FontBody(b) + 4); };
    return {
        {"count larger than the chunk", [](std::vector<uint8_t>& b) { WriteU32(b, FontBody(b), 100000); },
         "count 100000 is larger"},
        {"chunk without its character table",
         [](std::vector<uint8_t>& b) {
             // Builds a new file whose FONT chunk is 300 zero bytes, fewer than the count word
             // plus the 512-byte character table.
             fwpack::Game g = FontGame({});
             g.raw.push_back({"FONT", std::vector<uint8_t>(300, 0)});
             b = Build(g);
         },
         "shorter than its count and character table"},
        {"record outside the file", [](std::vector<uint8_t>& b) { WriteU32(b, FontBody(b) + 4, 0xFFFFFF00u); },
         "record or name of font 0"},
        {"name outside the file", [record](std::vector<uint8_t>& b) { WriteU32(b, record(b), 0x7FFFFFF0u); },
         "record or name of font 0"},
        {"face name outside the file", [record](std::vector<uint8_t>& b) { WriteU32(b, record(b) + 4, (uint32_t)b.size() - 2); },
         "face name"},
        {"page entry outside the file", [record](std::vector<uint8_t>& b) { WriteU32(b, record(b) + 28, (uint32_t)b.size() - 10); },
         "page entry"},
        {"glyph count past the file", [record](std::vector<uint8_t>& b) { WriteU32(b, record(b) + 40, 0x40000000u); },
         "more than the file holds"},
        {"glyph outside the file", [record](std::vector<uint8_t>& b) { WriteU32(b, record(b) + 44 + 8, (uint32_t)b.size() - 6); },
         "glyph 2 of the font record"},
    };
}

TEST(FontLoad, MalformedChunksAreRefusedWithTheReason)
{
    for (const Malformed& c : MalformedCases()) {
        SCOPED_TRACE(c.what);
        // Each case spoils a freshly built file, and SCOPED_TRACE names it in any failure.
        std::vector<uint8_t> file = Build(FontGame());
        c.mutate(file);
        EXPECT_FALSE(LoadFonts(file));
        EXPECT_NE(std::string(Font_LoadError()).find(c.message), std::string::npos) << Font_LoadError();
    }
}

TEST(FontLoad, TheRunnerStopsOnAMalformedFontChunk)
{
    using namespace runner_e2e;
    // Two of the cases through the whole runner (each run starts a process;
    // every case is checked in-process above): the chunk's own count, and a
    // glyph record deep inside a font.
    const std::vector<Malformed> all = MalformedCases();
    // front() spoils the chunk's count and back() a glyph offset.
    for (const Malformed& c : {all.front(), all.back()}) {
        SCOPED_TRACE(c.what);
        Folder folder;
        std::vector<uint8_t> file = Build(FontGame());
        c.mutate(file);
        RunOutcome r = RunGame(folder.dir, folder.Put("game.win", file));
        // The run must have ended before its exit code and error text mean anything.
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 1);
        // The runner prints a shared prefix and then the loader's own reason.
        EXPECT_NE(r.err.find("the FONT chunk is malformed: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // The same file unharmed loads and runs to its end.
    Folder folder;
    // A control run: the unspoiled file exits 0, so the exit code of 1 above comes from the
    // spoiled chunk.
    RunOutcome r = RunGame(folder.dir, folder.Put("game.win", Build(FontGame())));
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

} // namespace

namespace {

TEST(FontLoad, FontsFromAJsonDescription)
{
    // The null entry leaves slot 0 empty. Each glyph is seven numbers in BlockGlyphs' order, and
    // '1' comes before '0' to test the sort. font_chars fills only the table's first three
    // entries.
    const char* json = R"({
        "texture_pages": [{"fields": [0, 0, 32, 16, 0, 0, 32, 16, 32, 16]}],
        "fonts": [null, {"name": "fnt_json", "face": "Mono", "size": 14, "italic": 1, "first": 48, "last": 57,
                         "antialias": 2, "page": 0, "xscale": 1.5, "yscale": 0.5,
                         "glyphs": [[49, 5, 0, 3, 9, 4, 1], [48, 0, 0, 4, 10, 5, 0]]}],
        "font_chars": [7, 8, 9]
    })";
    fwpack::Game game;
    std::string error;
    ASSERT_TRUE(fwpack::ParseGameDescription(json, "", &game, &error)) << error;
    std::vector<uint8_t> file = Build(game);
    ASSERT_TRUE(LoadFonts(file)) << Font_LoadError();
    ASSERT_EQ(g_Fonts.count, 2);
    EXPECT_FALSE(Font_Exists(0));
    const CFontFW* f = Font_Get(Font_Find("fnt_json"));
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetFontName(), "Mono");
    EXPECT_EQ(f->GetSize(), 14);
    EXPECT_TRUE(f->IsItalic());
    EXPECT_EQ(f->GetFirst(), 48);
    EXPECT_EQ(f->GetLast(), 57);
    // An antialias of 2 in the description reads back as 1.
    EXPECT_EQ(f->m_AntiAlias, 1);
    EXPECT_EQ(f->m_XScale, 1.5f);
    EXPECT_EQ(f->m_YScale, 0.5f);
    // The '0' glyph is 10 tall, the tallest.
    EXPECT_EQ(f->m_LineHeight, 10);
    ASSERT_EQ(f->m_GlyphCount, 2);
    EXPECT_EQ(f->m_ppGlyphs[0]->character, '0');
    // After sorting, index 1 is the '1' glyph, which keeps its offset of 1.
    EXPECT_EQ(f->m_ppGlyphs[1]->offset, 1);
    EXPECT_EQ(g_FontCharTable[1], 8);
    EXPECT_EQ(g_FontCharTable[3], '?'); // the rest of the table as usual

    fwpack::Game bad;
    // A glyph of six numbers is refused, and the error names the expected form.
    EXPECT_FALSE(fwpack::ParseGameDescription(R"({"fonts": [{"glyphs": [[65, 0, 0, 4, 8, 5]]}]})", "", &bad, &error));
    EXPECT_NE(error.find("each glyph is"), std::string::npos) << error;
}

} // namespace
