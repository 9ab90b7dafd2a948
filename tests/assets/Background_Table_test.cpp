// The background table read from a BGND chunk: names, look-ups, sizes from
// the page entry, empty slots, malformed chunks refused, and the slots that
// run-time backgrounds, duplicates and deletes make.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "assets/Background_Main.h"

namespace {

// Appends 32-bit words and strings to a byte vector and hands back the offset of each one. The
// loader gets this vector as the whole file, so records can refer to names and entries by these
// offsets. The eight zero bytes at the front keep every built item away from offset 0, which the
// chunk uses for an empty slot.
struct FileBuilder {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0); // a stand-in for the file header
    // Returns the offset where the word starts, so a later Patch can rewrite it.
    uint32_t U32(uint32_t v)
    {
        const uint32_t at = (uint32_t)bytes.size();
        bytes.resize(at + 4);
        std::memcpy(&bytes[at], &v, 4);
        return at;
    }
    // Rewrites a word that is already written; at + 4 must not run past the vector's end, because
    // nothing checks it.
    void Patch(uint32_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
    // A string as the data file stores it: its length, the bytes, a 0; the
    // offset of its first character.
    uint32_t Text(const char* s)
    {
        // The length word counts the characters only, not the closing 0 that the next line also
        // copies.
        U32((uint32_t)std::strlen(s));
        const uint32_t at = (uint32_t)bytes.size();
        bytes.insert(bytes.end(), s, s + std::strlen(s) + 1);
        return at;
    }
};

// A BGND chunk of two backgrounds and an empty slot between them.
struct Chunk {
    // body is the offset of the chunk's count word, length is the chunk's size from there, and
    // recordOffsetAt holds where each slot's record offset sits, so the malformed cases can spoil
    // them.
    FileBuilder f;
    uint32_t body = 0, length = 0;
    uint32_t recordOffsetAt[3] = {};
    Chunk()
    {
        const uint32_t sky = f.Text("bg_sky"), wall = f.Text("bg_wall");
        // The loaded widths and heights come from this entry's 48 and 24, not from its 32 x 16.
        const STexturePageEntry e{0, 0, 32, 16, 0, 0, 32, 16, 48, 24, 0};
        const uint32_t entry = (uint32_t)f.bytes.size();
        // Copies eleven 16-bit fields, 22 bytes, then pads to a word boundary so the records after
        // it stay aligned.
        f.bytes.insert(f.bytes.end(), reinterpret_cast<const uint8_t*>(&e), reinterpret_cast<const uint8_t*>(&e) + 22);
        while (f.bytes.size() % 4) f.bytes.push_back(0);
        // A record is the name's offset, three words, and the page entry's offset at +16. bg_wall
        // writes 0 there, so it has no entry and its width reads 0.
        const uint32_t r1 = f.U32(sky);
        f.U32(1), f.U32(0), f.U32(1), f.U32(entry);
        const uint32_t r2 = f.U32(wall);
        f.U32(0), f.U32(1), f.U32(0), f.U32(0);
        // The chunk proper is the count of 3 and then three record offsets. The middle offset of 0
        // leaves slot 1 empty.
        body = f.U32(3);
        recordOffsetAt[0] = f.U32(r1);
        recordOffsetAt[1] = f.U32(0);
        recordOffsetAt[2] = f.U32(r2);
        // The chunk covers only the count and offsets; records, names and the entry lie before it
        // and are reached through file-wide offsets.
        length = (uint32_t)f.bytes.size() - body;
    }
    // The chunk and the whole file are both passed, so offsets inside the chunk resolve from the
    // file's start.
    bool Load() { return Background_Load(f.bytes.data() + body, length, f.bytes.data(), f.bytes.size()); }
};

class BackgroundTable : public testing::Test {
protected:
    // g_Backgrounds is global; resetting it here keeps each test from seeing the slots of the one
    // before.
    void TearDown() override { Background_Reset(); }
};

TEST_F(BackgroundTable, ChunkRecordsTakeTheirSizeFromThePageEntry)
{
    Chunk c;
    ASSERT_TRUE(c.Load()) << Background_LoadError();
    // The count includes the empty slot.
    EXPECT_EQ(g_Backgrounds.count, 3);
    EXPECT_EQ(Background_Find("bg_sky"), 0);
    EXPECT_EQ(Background_Find("bg_wall"), 2);
    EXPECT_EQ(Background_Find("BG_SKY"), -1);
    EXPECT_EQ(Background_GetWidth(0), 48);
    EXPECT_EQ(Background_GetHeight(0), 24);
    EXPECT_EQ(Background_GetWidth(2), 0); // no page entry
    EXPECT_TRUE(Background_Get(0)->m_Transparent);
    EXPECT_TRUE(Background_Get(2)->m_Smooth);
    EXPECT_FALSE(Background_Exists(1));
    // The indexes are one before the table, the empty slot, and one past the end.
    for (int32_t bad : {-1, 1, 3}) EXPECT_STREQ(Background_GetName(bad), "<undefined>") << bad;
}

TEST_F(BackgroundTable, MalformedChunksAreRefused)
{
    struct Case {
        const char* name;
        void (*spoil)(Chunk&);
    } cases[] = {
        {"count beyond the chunk", [](Chunk& c) { c.f.Patch(c.body, 1000); }},
        {"record outside the file", [](Chunk& c) { c.f.Patch(c.recordOffsetAt[0], 0xFFFFFF00u); }},
        {"page entry outside the file",
         [](Chunk& c) {
             uint32_t record;
             std::memcpy(&record, &c.f.bytes[c.recordOffsetAt[0]], 4);
             // Points bg_sky's page entry 10 bytes before the file's end, so its 22 bytes run past
             // it.
             c.f.Patch(record + 16, (uint32_t)c.f.bytes.size() - 10);
         }},
        {"name outside the file",
         [](Chunk& c) {
             uint32_t record;
             std::memcpy(&record, &c.f.bytes[c.recordOffsetAt[2]], 4);
             c.f.Patch(record, 0x7FFFFFFFu);
         }},
    };
    for (const Case& k : cases) {
        // Each case spoils a fresh chunk, so no damage carries over to the next case.
        Chunk c;
        k.spoil(c);
        EXPECT_FALSE(c.Load()) << k.name;
        EXPECT_STRNE(Background_LoadError(), "") << k.name;
    }
}

TEST_F(BackgroundTable, RunTimeSlotsAreAppendedAndDeletesLeaveAGap)
{
    Chunk c;
    ASSERT_TRUE(c.Load());
    // Run-time slots go after the loaded ones, and the name is built from the new index.
    const int32_t added = Background_AddEmpty();
    EXPECT_EQ(added, 3);
    EXPECT_STREQ(Background_GetName(added), "__newbackground3");
    const int32_t copy = Background_Duplicate(0);
    EXPECT_EQ(copy, 4);
    // The copy shares the original's page entry, so its width also reads 48.
    EXPECT_EQ(Background_Get(copy)->m_pPageEntry, Background_Get(0)->m_pPageEntry);
    EXPECT_EQ(Background_GetWidth(copy), 48);
    // Duplicating the empty slot fails with -1.
    EXPECT_EQ(Background_Duplicate(1), -1);
    EXPECT_TRUE(Background_Assign(1, 2)); // into an empty slot
    EXPECT_TRUE(Background_Exists(1));
    // Source 7 lies past the five slots, so nothing is assigned.
    EXPECT_FALSE(Background_Assign(0, 7));
    EXPECT_TRUE(Background_Delete(0));
    // Deleting empties the slot without shrinking the table, so the count below stays 5 and later
    // indexes keep their places.
    EXPECT_FALSE(Background_Delete(0));
    EXPECT_EQ(Background_Find("bg_sky"), -1);
    EXPECT_EQ(g_Backgrounds.count, 5);
    EXPECT_FALSE(Background_Get(2)->DrawStretched(0, 0, 0, 10, 0xFFFFFF, 1)); // a width of 0 draws nothing
}

} // namespace
