// The SPRT chunk read into the sprite table: records as the writer makes
// them (sizes, boxes, flags, frames on page entries, packed masks), and
// malformed chunks, each of which must be refused with a reason and leave
// nothing read out of bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DataFileWriter.h"
#include "GameDescription.h"
#include "assets/Sprite_Main.h"

namespace {

struct Loaded {
    std::vector<uint8_t> file;
    bool ok = false;
    std::string error;
};

// EXPECT rather than ASSERT because an ASSERT can only return from a void function; on a failed
// build the error text is logged and the test goes on with whatever bytes were produced, so later
// chunk lookups fail too.
std::vector<uint8_t> Build(const fwpack::Game& game)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(fwpack::BuildDataFile(game, &bytes, &error)) << error;
    return bytes;
}

// Hands the file's SPRT chunk to the reader as the runner's dispatcher does.
bool LoadChunk(const std::vector<uint8_t>& file)
{
    // The reader gets the chunk body and its length, plus the whole file and its size, because
    // records, names and page entries are found by offsets counted from the start of the file, not
    // from the chunk.
    size_t body;
    uint32_t length;
    if (!fwpack::FindChunk(file, "SPRT", &body, &length)) {
        ADD_FAILURE() << "no SPRT chunk";
        return false;
    }
    return Sprite_Load(file.data() + body, length, file.data(), file.size());
}

uint32_t Word(const std::vector<uint8_t>& file, size_t at)
{
    // memcpy reads the word in native byte order without an aligned load; the caller must keep at
    // + 4 within the file.
    uint32_t v;
    std::memcpy(&v, &file[at], 4);
    return v;
}

void PutWord(std::vector<uint8_t>& file, size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); }

// The file offset of sprite i's record.
size_t RecordAt(const std::vector<uint8_t>& file, uint32_t i)
{
    // The chunk body starts with the record count, then one file offset per record: record 2's
    // offset is the word at body + 12.
    size_t body;
    uint32_t length;
    EXPECT_TRUE(fwpack::FindChunk(file, "SPRT", &body, &length));
    return Word(file, body + 4 + 4 * i);
}

fwpack::TexturePage Page(int16_t w, int16_t h)
{
    // Fields in the same order as an STexturePageEntry: a w x h rectangle at (0, 0) of the page,
    // placed at offset (0, 0) of a w x h frame, so nothing is trimmed.
    fwpack::TexturePage p;
    int16_t fields[10] = {0, 0, w, h, 0, 0, w, h, w, h};
    std::memcpy(p.fields, fields, sizeof fields);
    return p;
}

// Three slots: a 9 x 2 sprite with one precise mask and two frames, an
// empty slot, and a 32 x 32 sprite with three frames and three rectangle masks.
fwpack::Game ThreeSlots()
{
    fwpack::Game g;
    // Frame numbers below are indices into this page list; -1 writes offset 0, so that frame has
    // no entry.
    g.texturePages = {Page(9, 2), Page(9, 2), Page(32, 32)};
    fwpack::Sprite a;
    a.name = "spr_bar";
    a.width = 9;
    a.height = 2;
    a.xorigin = 4;
    a.yorigin = 1;
    a.bboxLeft = 0, a.bboxTop = 0, a.bboxRight = 8, a.bboxBottom = 1;
    a.bboxMode = 2;
    a.smooth = true;
    a.frames = {0, 1};
    a.maskKind = fwpack::MaskKind::Precise;
    // One mask for two frames, so the reader treats it as shared; '#' marks a set pixel.
    a.masks = {{"#.......#", ".#######."}};
    fwpack::Sprite gap;
    gap.present = false;
    fwpack::Sprite c;
    c.name = "spr_Square";
    c.width = c.height = 32;
    c.xorigin = c.yorigin = 16;
    c.bboxLeft = 2, c.bboxTop = 3, c.bboxRight = 29, c.bboxBottom = 28;
    c.precise = false;
    c.transparent = false;
    // With separate rectangle masks and no mask strings, each of the three frames gets a mask
    // built from the box (2, 3) to (29, 28).
    c.frames = {2, -1, 2};
    c.maskKind = fwpack::MaskKind::Rectangle;
    c.separateMasks = true;
    g.sprites = {a, gap, c};
    return g;
}

TEST(SpriteLoad, RecordsFillTheTable)
{
    std::vector<uint8_t> file = Build(ThreeSlots());
    ASSERT_TRUE(LoadChunk(file)) << Sprite_LoadError();
    // The empty slot still counts, and the table is no larger than needed.
    ASSERT_EQ(g_Sprites.count, 3);
    EXPECT_EQ(g_Sprites.capacity, 3);

    CSprite* a = Sprite_Get(0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->m_pName, "spr_bar");
    EXPECT_EQ(a->m_Index, 0);
    EXPECT_EQ(a->m_Width, 9);
    EXPECT_EQ(a->m_Height, 2);
    EXPECT_EQ(a->m_XOrigin, 4);
    EXPECT_EQ(a->m_YOrigin, 1);
    EXPECT_EQ(a->m_BBoxRight, 8);
    EXPECT_EQ(a->m_BBoxBottom, 1);
    EXPECT_EQ(a->m_BBoxMode, 2);
    EXPECT_EQ(a->m_Smooth, 1);
    EXPECT_EQ(a->m_Transparent, 1);
    EXPECT_EQ(a->m_Precise, 1);
    EXPECT_EQ(a->m_FrameCount, 2);
    EXPECT_EQ(a->m_Kind, SPRITE_KIND_BITMAP);
    // One mask for two frames: shared; row 0 has pixel 8 as the top bit of
    // its second byte.
    EXPECT_EQ(a->m_MasksBuilt, 1);
    EXPECT_EQ(a->m_MaskCount, 1);
    EXPECT_EQ(a->m_SeparateMasks, 0);
    // Unpacked to one byte per pixel, row after row: 9 x 2 gives 18 bytes, row 0 from "#.......#"
    // and row 1 from ".#######.".
    const uint8_t expected[18] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0};
    ASSERT_EQ(a->m_pMasks[0].size, 18);
    EXPECT_EQ(std::memcmp(a->m_pMasks[0].bits, expected, 18), 0);
    // The frames point at the data file's own entries.
    const STexturePageEntry* e = a->GetPageEntry(1);
    ASSERT_NE(e, nullptr);
    // The entry lies inside the file buffer and the sprite does not own it, so the file's bytes
    // must stay alive while the sprite draws from them.
    EXPECT_GE((const uint8_t*)e, file.data());
    EXPECT_LT((const uint8_t*)e, file.data() + file.size());
    EXPECT_EQ(e->width, 9);
    EXPECT_EQ(a->m_OwnsPageEntries, 0);

    EXPECT_EQ(Sprite_Get(1), nullptr);
    EXPECT_FALSE(Sprite_Exists(1));
    EXPECT_STREQ(Sprite_GetName(1), "<undefined>");

    CSprite* c = Sprite_Get(2);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_Precise, 0);
    EXPECT_EQ(c->m_Transparent, 0);
    EXPECT_EQ(c->m_MaskCount, 3);
    EXPECT_EQ(c->m_SeparateMasks, 1);
    EXPECT_EQ(c->GetPageEntry(1), nullptr);  // offset 0: no entry
    // Index -1 gives the same entry as frame 2, the last of three.
    EXPECT_EQ(c->GetPageEntry(-1), c->GetPageEntry(2));
    // Mask bytes are indexed y * 32 + x, so (2, 3), the box's top-left corner, is byte 98.
    EXPECT_EQ(c->m_pMasks[2].bits[3 * 32 + 2], 1);  // the box's corner
    EXPECT_EQ(c->m_pMasks[2].bits[2 * 32 + 2], 0);  // just above it
    // 32 x 32 with the origin in the middle: sqrt(512) = 22.63 rounds up.
    EXPECT_EQ(c->m_CullRadius, 23);
}

TEST(SpriteLoad, FindIsExactAndSkipsEmptySlots)
{
    ASSERT_TRUE(LoadChunk(Build(ThreeSlots())));
    // The match is case-sensitive, and an empty name matches nothing.
    EXPECT_EQ(Sprite_Find("spr_Square"), 2);
    EXPECT_EQ(Sprite_Find("spr_square"), -1);
    EXPECT_EQ(Sprite_Find("spr_bar"), 0);
    EXPECT_EQ(Sprite_Find(""), -1);
    ASSERT_TRUE(Sprite_Delete(0));
    // A deleted slot drops out of the search and reads back as an empty slot.
    EXPECT_EQ(Sprite_Find("spr_bar"), -1);
    EXPECT_STREQ(Sprite_GetName(0), "<undefined>");
}

TEST(SpriteLoad, CullRadiusWithTheOriginAtACorner)
{
    fwpack::Game g;
    fwpack::Sprite s;
    s.width = s.height = 32;
    g.sprites = {s};
    ASSERT_TRUE(LoadChunk(Build(g)));
    EXPECT_EQ(Sprite_Get(0)->m_CullRadius, 46);  // sqrt(2048) = 45.25
    EXPECT_EQ(Sprite_Get(0)->m_MasksBuilt, 0);
}

TEST(SpriteLoad, ALaterLoadReplacesTheTable)
{
    ASSERT_TRUE(LoadChunk(Build(ThreeSlots())));
    fwpack::Game g;
    g.sprites = {fwpack::Sprite{}};
    ASSERT_TRUE(LoadChunk(Build(g)));
    // The second table has one slot; nothing from the first load survives.
    EXPECT_EQ(g_Sprites.count, 1);
    EXPECT_EQ(Sprite_Find("spr_bar"), -1);
}

struct MalformedCase {
    const char* what;
    // Edits the built file in place; the message is a substring that the reader's error text must
    // contain.
    std::function<void(std::vector<uint8_t>&)> mutate;
    const char* message;
};

TEST(SpriteLoad, MalformedChunksAreRefusedWithAReason)
{
    const MalformedCase cases[] = {
        {"count larger than the chunk holds",
         [](std::vector<uint8_t>& f) {
             size_t body;
             uint32_t length;
             fwpack::FindChunk(f, "SPRT", &body, &length);
             // 1073741824 offsets would need 4 GiB of table, far past the chunk's length.
             PutWord(f, body, 0x40000000);
         },
         "count 1073741824 is larger"},
        {"record offset past the end of the file",
         [](std::vector<uint8_t>& f) {
             size_t body;
             uint32_t length;
             fwpack::FindChunk(f, "SPRT", &body, &length);
             // Record 0's offset now points 100 bytes past the last byte.
             PutWord(f, body + 4, (uint32_t)f.size() + 100);
         },
         "lies outside the file"},
        {"record whose fixed fields run past the end",
         [](std::vector<uint8_t>& f) {
             // The last 8 bytes of the file hold a name offset pointing at a
             // real name; the rest of the record is missing.
             uint32_t name = Word(f, RecordAt(f, 0));
             f.resize(f.size() + 8, 0);
             PutWord(f, f.size() - 8, name);
             PutWord(f, 4, (uint32_t)f.size() - 8);
             size_t body;
             uint32_t length;
             fwpack::FindChunk(f, "SPRT", &body, &length);
             // Record 0 now starts at the appended 8 bytes: a valid name word and four zero bytes,
             // while the fixed fields read by the other cases reach at least 72 bytes into the
             // record.
             PutWord(f, body + 4, (uint32_t)f.size() - 8);
         },
         "runs past the end of the file"},
        {"name outside the file",
         [](std::vector<uint8_t>& f) { PutWord(f, RecordAt(f, 0), 0xFFFFFFF0u); },
         "lies outside the file"},
        {"frame count too large",
         [](std::vector<uint8_t>& f) { PutWord(f, RecordAt(f, 0) + 56, 0x3FFFFFFF); },
         "frame offsets run past the end"},
        {"negative frame count",
         [](std::vector<uint8_t>& f) { PutWord(f, RecordAt(f, 0) + 56, (uint32_t)-7); },
         "frame count -7 is negative"},
        {"page entry past the end of the file",
         [](std::vector<uint8_t>& f) { PutWord(f, RecordAt(f, 0) + 60, (uint32_t)f.size() - 10); },
         "page entry of frame 0"},
        {"mask count too large",
         [](std::vector<uint8_t>& f) { PutWord(f, RecordAt(f, 0) + 68, 0x7FFFFFFF); },
         "masks of 9 x 2 pixels run past the end"},
        {"masks of a frame larger than the file",
         [](std::vector<uint8_t>& f) {
             // Packed rows of 2^20 pixels take 131072 bytes each, times 4096 rows is 512 MiB per
             // mask; the pixel count, 2^32, does not fit in 32 bits, yet the reader must still
             // report the masks as too long.
             PutWord(f, RecordAt(f, 0) + 4, 1 << 20);
             PutWord(f, RecordAt(f, 0) + 8, 1 << 12);
         },
         "masks of 1048576 x 4096 pixels run past the end"},
        {"masks of a frame with no pixels",
         [](std::vector<uint8_t>& f) { PutWord(f, RecordAt(f, 0) + 4, 0); },
         "its size is 0 x 2"},
        {"negative size with masks",
         [](std::vector<uint8_t>& f) { PutWord(f, RecordAt(f, 0) + 8, (uint32_t)-2); },
         "its size is 9 x -2"},
        {"special kind that is neither vector nor skeleton",
         [](std::vector<uint8_t>& f) {
             // A frame count of -1 marks a special record whose kind is the word at offset 64; 7
             // is neither of the known kinds.
             PutWord(f, RecordAt(f, 0) + 56, (uint32_t)-1);
             PutWord(f, RecordAt(f, 0) + 64, 7);
         },
         "special kind 7"},
        {"chunk too short for its count",
         [](std::vector<uint8_t>& f) {
             // Rename the chunk's neighbours away: only the length word matters.
             size_t body;
             uint32_t length;
             fwpack::FindChunk(f, "SPRT", &body, &length);
             // The word just before the body is the chunk's length; 2 bytes cannot hold even the
             // 4-byte count.
             PutWord(f, body - 4, 2);
         },
         "too short for its count"},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.what);
        fwpack::Game g;
        g.texturePages = {Page(9, 2)};
        fwpack::Sprite s;
        s.name = "spr_bar";
        s.width = 9;
        s.height = 2;
        // The base file: one 9 x 2 sprite, two frames on page 0 and two precise masks, at 2 packed
        // bytes per row, so 4 bytes each.
        s.frames = {0, 0};
        s.maskKind = fwpack::MaskKind::Precise;
        s.masks = {{"#########", "#########"}};
        g.sprites = {s};
        std::vector<uint8_t> file = Build(g);
        c.mutate(file);
        size_t body;
        uint32_t length;
        ASSERT_TRUE(fwpack::FindChunk(file, "SPRT", &body, &length));
        // Some edits leave the chunk claiming more bytes than remain, so the length passed never
        // reaches past the buffer's end.
        if (length > file.size() - body) length = (uint32_t)(file.size() - body);
        EXPECT_FALSE(Sprite_Load(file.data() + body, length, file.data(), file.size()));
        EXPECT_NE(std::string(Sprite_LoadError()).find(c.message), std::string::npos) << Sprite_LoadError();
        // What was read is whole and goes cleanly.
        Sprite_Reset();
        EXPECT_EQ(g_Sprites.count, 0);
    }
}

TEST(SpriteLoad, TheRecordsMaskDataIsReadExactlyToTheFilesEnd)
{
    // A sprite whose masks are the last bytes of the file loads; one byte
    // less is refused.
    fwpack::Game g;
    fwpack::Sprite s;
    s.width = 8;
    s.height = 3;
    s.maskKind = fwpack::MaskKind::Precise;
    s.masks = {{"########", "#......#", "########"}};
    g.sprites = {s};
    g.general.reset();
    g.options.reset();
    std::vector<uint8_t> file = Build(g);
    size_t body;
    uint32_t length;
    ASSERT_TRUE(fwpack::FindChunk(file, "SPRT", &body, &length));
    // The SPRT chunk is the last one but for STRG: cut the file right behind
    // the three mask bytes and point the name at nothing.
    size_t record = RecordAt(file, 0);
    // Name offset 0: the sprite has no name to read.
    PutWord(file, record, 0);
    // With no frames, the frame count is at 56, the mask count at 60 and the masks from 64; an
    // 8-pixel row packs into one byte, so three rows end the record at 67.
    size_t end = record + 64 + 3;
    ASSERT_TRUE(Sprite_Load(file.data() + body, (uint32_t)(end - body), file.data(), end)) << Sprite_LoadError();
    // Byte 8 is (0, 1) of "#......#", set; byte 9 is (1, 1), clear.
    EXPECT_EQ(Sprite_Get(0)->m_pMasks[0].bits[8], 1);
    EXPECT_EQ(Sprite_Get(0)->m_pMasks[0].bits[9], 0);
    EXPECT_FALSE(Sprite_Load(file.data() + body, (uint32_t)(end - 1 - body), file.data(), end - 1));
}

TEST(SpriteLoad, AMalformedVectorRecordLeavesAnEmptyVectorSprite)
{
    // Vector data too short for its item count is refused by the vector
    // reader: the slot holds a vector sprite without frames, and the load
    // goes on.
    fwpack::Game g;
    fwpack::Sprite v;
    v.name = "spr_vector";
    // Kind 1 is read as a vector record, as the m_Kind check below shows.
    v.specialKind = 1;
    v.specialData = {0, 0, 0, 0};
    g.sprites = {v};
    ASSERT_TRUE(LoadChunk(Build(g))) << Sprite_LoadError();
    ASSERT_NE(Sprite_Get(0), nullptr);
    EXPECT_EQ(Sprite_Get(0)->m_Kind, SPRITE_KIND_VECTOR);
    EXPECT_EQ(Sprite_GetFrameCount(0), 0);
}

} // namespace

namespace {

TEST(SpriteLoad, SpritesFromTheWritersJsonDescription)
{
    const char* json = R"({
        "texture_pages": [{"texture": 0, "fields": [0, 0, 9, 2, 0, 0, 9, 2, 9, 2]}],
        "sprites": [
            {"name": "spr_a", "width": 9, "height": 2, "origin": [4, 1], "bbox": [0, 0, 8, 1], "precise": 1,
             "frames": [0, -1], "masks": [["#.......#", ".#"]]},
            null,
            {"name": "spr_b", "width": 4, "height": 4, "bbox": [1, 1, 2, 2], "bbox_mode": 2, "precise": 0,
             "frames": [0, 0], "mask_kind": "rectangle", "separate_masks": 1}
        ]})";
    fwpack::Game game;
    std::string error;
    // A null entry becomes an empty slot, and frame -1 has no page entry.
    ASSERT_TRUE(fwpack::ParseGameDescription(json, "", &game, &error)) << error;
    ASSERT_TRUE(LoadChunk(Build(game))) << Sprite_LoadError();
    ASSERT_EQ(g_Sprites.count, 3);
    CSprite* a = Sprite_Get(0);
    EXPECT_EQ(a->m_XOrigin, 4);
    EXPECT_EQ(a->m_YOrigin, 1);
    EXPECT_EQ(a->m_FrameCount, 2);
    EXPECT_NE(a->GetPageEntry(0), nullptr);
    EXPECT_EQ(a->GetPageEntry(1), nullptr);
    // The mask row ".#" is shorter than the width of 9, so the rest of the row is read as clear.
    const uint8_t row1[9] = {0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(a->m_pMasks[0].bits[8], 1);
    EXPECT_EQ(std::memcmp(a->m_pMasks[0].bits + 9, row1, 9), 0);
    EXPECT_FALSE(Sprite_Exists(1));
    CSprite* b = Sprite_Get(2);
    EXPECT_EQ(b->m_BBoxMode, 2);
    EXPECT_EQ(b->m_Precise, 0);
    ASSERT_EQ(b->m_MaskCount, 2);
    // Masks are indexed y * 4 + x; the box [1, 1, 2, 2] sets (1, 1) through (2, 2) and clears the
    // pixels around it.
    EXPECT_EQ(b->m_pMasks[1].bits[5], 1);   // (1, 1)
    EXPECT_EQ(b->m_pMasks[1].bits[4], 0);   // (0, 1)
    EXPECT_EQ(b->m_pMasks[1].bits[10], 1);  // (2, 2)
    EXPECT_EQ(b->m_pMasks[1].bits[11], 0);  // (3, 2)

    std::string bad;
    fwpack::Game ignored;
    // An unknown mask_kind value is refused, and the error names the key.
    EXPECT_FALSE(fwpack::ParseGameDescription(R"({"sprites": [{"mask_kind": "oval"}]})", "", &ignored, &bad));
    EXPECT_NE(bad.find("mask_kind"), std::string::npos);
}

} // namespace
