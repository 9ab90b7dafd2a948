/*
 * Tests the bulk operations of the buffer classes: copying between buffers and raw memory, filling
 * regions with repeated values, Base64 and digest output, and loading and saving files. Most tests
 * build a Buffer_Standard of a given kind (fixed, wrapping or growing), seed its bytes directly
 * through GetData and compare the whole content afterwards. The file tests use the TempFolders
 * fixture, which points LoadSave at a fresh game folder and save folder for each test and clears
 * that setting again before deleting them.
 */
#include "base/Buffer.h"
#include "base/LoadSave.h"
#include "base/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Copies all GetSize() bytes so a test can compare the complete buffer content in one expectation.
std::vector<uint8_t> Bytes(const IBuffer& b)
{
    return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetSize());
}

void FillSequence(IBuffer& b, int first)
{
    // Byte i gets first + i, truncated to 8 bits, so a copied byte shows which source offset it
    // came from.
    for (int i = 0; i < b.GetSize(); ++i) b.GetData()[i] = (uint8_t)(first + i);
}

std::string TextOf(SValue* v)
{
    // Frees the SValue after copying its text, so the caller can pass the same SValue to the next
    // encode or digest call.
    EXPECT_TRUE(SValue_IsString(v));
    std::string s = v->str ? v->str : "";
    SValue_Free(v);
    return s;
}

// Gives each test its own scratch tree with a game folder and a save folder, so tests never see
// files left behind by other tests.
class TempFolders : public ::testing::Test {
protected:
    std::string root, game, save;
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so the template has to be a writable array and not
        // a string literal.
        char tmpl[] = "/tmp/fwbufXXXXXX";
        root = mkdtemp(tmpl);
        game = root + "/game/";
        save = root + "/save/";
        std::string cmd = "mkdir -p " + game + " " + save;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // Load and Save resolve names through these two folders, and relative paths start from the
        // game folder.
        LoadSave_SetFoldersForTest(game.c_str(), save.c_str());
        LoadSave_SetWorkingDirectory(game.c_str());
    }
    void TearDown() override
    {
        // The folder settings are cleared before the tree is removed, so no later test resolves
        // names into a deleted directory.
        LoadSave_SetFoldersForTest(nullptr, nullptr);
        LoadSave_SetWorkingDirectory(nullptr);
        std::string cmd = "rm -rf " + root;
        (void)std::system(cmd.c_str());
    }
    void Put(const std::string& path, const std::string& bytes)
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the test loads it.
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

} // namespace

TEST(BufferBulk, CopyFromWrappingSourceIntoFixedTarget)
{
    Buffer_Standard src(10, eBuffer_Wrap, 1);
    FillSequence(src, 0);
    Buffer_Standard dst(8, eBuffer_Fixed, 1);
    // Eight bytes read from offset 6 of the 10-byte wrapping source come from 6..9 and then 0..3.
    src.Copy(6, 8, &dst, 0);
    EXPECT_EQ(Bytes(dst), (std::vector<uint8_t>{6, 7, 8, 9, 0, 1, 2, 3}));
}

TEST(BufferBulk, CopyIntoWrappingTargetReturnsEndOffset)
{
    Buffer_Standard dst(6, eBuffer_Wrap, 1);
    const uint8_t src[4] = {1, 2, 3, 4};
    // Bytes 1 and 2 land at 4 and 5, bytes 3 and 4 wrap to 0 and 1, and the return value is the
    // end offset (4 + 4) mod 6 = 2.
    EXPECT_EQ(IBuffer_CopyFromMemory(&dst, src, 4, 0, 4, 4, false, true, false), 2);
    EXPECT_EQ(Bytes(dst), (std::vector<uint8_t>{3, 4, 0, 0, 1, 2}));
}

TEST(BufferBulk, CopyFromMemoryRefusals)
{
    Buffer_Standard fixed(4, eBuffer_Fixed, 1);
    const uint8_t src[4] = {1, 2, 3, 4};
    // A null buffer, null source, zero source size or a start offset at the end of a fixed buffer
    // each give -1 and copy nothing.
    EXPECT_EQ(IBuffer_CopyFromMemory(nullptr, src, 4, 0, 4, 0, false, false, false), -1);
    EXPECT_EQ(IBuffer_CopyFromMemory(&fixed, nullptr, 4, 0, 4, 0, false, false, false), -1);
    EXPECT_EQ(IBuffer_CopyFromMemory(&fixed, src, 0, 0, 4, 0, false, false, false), -1);
    EXPECT_EQ(IBuffer_CopyFromMemory(&fixed, src, 4, 0, 4, 4, false, false, false), -1);
    // Cut to fit: two bytes land at 2 and 3.
    EXPECT_EQ(IBuffer_CopyFromMemory(&fixed, src, 4, 0, -1, 2, false, false, false), 4);
    EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{0, 0, 1, 2}));

    uint8_t target[3] = {};
    EXPECT_EQ(IBuffer_CopyMemoryWrapped(target, 3, src, 4, 2, 4, 1, true, true), 2);
    EXPECT_EQ(std::vector<uint8_t>(target, target + 3), (std::vector<uint8_t>{1, 2, 4})); // 3,4 at 1,2 then 1,2 at 0,1
}

TEST(BufferBulk, FillTable)
{
    struct Case {
        int size, alignment, offset, fillSize, type;
        double value;
        int stride;
        std::vector<uint8_t> expected;
    } cases[] = {
        // Two whole 4-byte elements fit into 10 bytes; the last 2 stay.
        {10, 1, 0, 10, eBuffer_U32, (double)0x01010101, -1, {1, 1, 1, 1, 1, 1, 1, 1, 9, 9}},
        // Alignment 4: the element lands on 4, the gaps around it are zeroed.
        {8, 4, 1, 5, eBuffer_U8, 7, -1, {9, 0, 0, 0, 7, 0, 9, 9}},
        // A stride of 3 with one-byte elements: element, two zeroed bytes.
        {7, 1, 0, 7, eBuffer_U8, 5, 3, {5, 0, 0, 5, 0, 0, 5}},
        // Negative offsets do nothing in a buffer that does not wrap.
        {4, 1, -1, 2, eBuffer_U8, 5, -1, {9, 9, 9, 9}},
    };
    // Every byte is set to 9 first, so bytes the fill leaves alone show up as 9 in the expected
    // table.
    for (const Case& c : cases) {
        Buffer_Standard b(c.size, eBuffer_Fixed, c.alignment);
        for (int i = 0; i < c.size; ++i) b.GetData()[i] = 9;
        SValue v = SValue_Real(c.value);
        b.Fill(c.offset, c.fillSize, c.type, &v, c.stride, true);
        EXPECT_EQ(Bytes(b), c.expected) << c.offset << " " << c.type;
    }
}

TEST(BufferBulk, FillWithTextRepeatsIt)
{
    Buffer_Standard b(7, eBuffer_Fixed, 1);
    SValue v = SValue_Real(0);
    SValue_SetString(&v, "ab");
    b.Fill(0, -1, eBuffer_Text, &v, -1, true);
    // Only the first six bytes are checked: three whole copies of "ab" fit into 7 bytes.
    EXPECT_EQ(std::string((char*)b.GetData(), 6), "ababab");
    SValue_Free(&v);
}

TEST(BufferBulk, Base64RoundTrip)
{
    struct { const char* text; int bytes; } cases[] = {{"Zm9v", 3}, {"Zm8=", 2}, {"Zg==", 1}, {"Zm9vYg", 4}};
    for (auto c : cases) {
        Buffer_Standard b(0, eBuffer_Grow, 1);
        // Decoding into a default-constructed buffer returns 1 and sizes it to the decoded length;
        // the unpadded "Zm9vYg" still gives 4 bytes.
        IBuffer fresh;
        EXPECT_EQ(fresh.Base64Decode(c.text, 0, -1), 1);
        EXPECT_EQ(fresh.GetSize(), c.bytes) << c.text;
    }
    Buffer_Standard b(6, eBuffer_Fixed, 1);
    std::memcpy(b.GetData(), "foobar", 6);
    SValue out = SValue_Real(0);
    b.Base64Encode(&out, 0, -1);
    EXPECT_EQ(TextOf(&out), "Zm9vYmFy");
    // The region of 2 bytes from offset 3 is "ba", which encodes with one padding character.
    b.Base64Encode(&out, 3, 2);
    EXPECT_EQ(TextOf(&out), "YmE=");
}

TEST(BufferBulk, DigestsOfRegions)
{
    Buffer_Standard b(3, eBuffer_Fixed, 1);
    std::memcpy(b.GetData(), "abc", 3);
    SValue out = SValue_Real(0);
    b.MD5(&out, 0, -1);
    EXPECT_EQ(TextOf(&out), "900150983cd24fb0d6963f7d28e17f72");
    b.SHA1(&out, 0, -1);
    EXPECT_EQ(TextOf(&out), "a9993e364706816aba3e25717850c26c9cd0d89d");

    // A wrapping buffer runs on from byte 0: "bca" then "bc" again.
    Buffer_Standard w(3, eBuffer_Wrap, 1);
    std::memcpy(w.GetData(), "abc", 3);
    w.MD5(&out, 1, 5);
    EXPECT_EQ(TextOf(&out), "7b928db08d88cdb7d79fdd8c1bdc9844");

    Buffer_Standard empty(0, eBuffer_Fixed, 1);
    SValue untouched = SValue_Real(5);
    // An empty region leaves the output value as it was, still the real 5, while SHA1 of the same
    // empty buffer still gives the digest of no input.
    empty.MD5(&untouched, 0, -1);
    EXPECT_EQ(untouched.val, 5);
    empty.SHA1(&out, 0, -1);
    EXPECT_EQ(TextOf(&out), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST_F(TempFolders, LoadPrefersTheSaveArea)
{
    Put(game + "data.bin", "game");
    Put(save + "data.bin", "save");
    Buffer_Standard b(0, eBuffer_Grow, 1);
    // The same name exists in both folders and the save folder's copy is loaded.
    EXPECT_EQ(b.Load("data.bin", 0, -1, 0), 1);
    EXPECT_EQ(std::string((char*)b.GetData(), b.GetSize()), "save");
}

TEST_F(TempFolders, LoadRefusesWebNamesWithoutTouchingFiles)
{
    // A file named "HTTP:" exists in the game folder, yet both web-style names below still load
    // nothing and return 0.
    Put(game + "HTTP:", "x");
    Buffer_Standard b(4, eBuffer_Grow, 1);
    EXPECT_EQ(b.Load("http://example/x", 0, -1, 0), 0);
    EXPECT_EQ(b.Load("https://example/x", 0, -1, 0), 0);
    EXPECT_EQ(b.Load("missing.bin", 0, -1, 0), 0);
}

TEST_F(TempFolders, LoadGrowsAGrowingBuffer)
{
    Put(game + "ten.bin", "0123456789");
    Buffer_Standard b(4, eBuffer_Grow, 1);
    // The content is placed from offset 2, so the growing buffer ends up 2 + 10 = 12 bytes long.
    EXPECT_EQ(b.Load("ten.bin", 0, -1, 2), 1);
    EXPECT_EQ(b.GetSize(), 12);
    EXPECT_EQ(std::string((char*)b.GetData() + 2, 10), "0123456789");
}

TEST_F(TempFolders, SaveWritesTheRegion)
{
    Buffer_Standard b(6, eBuffer_Fixed, 1);
    std::memcpy(b.GetData(), "abcdef", 6);
    // Offset 1 and size 3 select "bcd"; the file is looked for in the save folder, not the game
    // folder.
    ASSERT_TRUE(b.Save("out.bin", 1, 3));
    std::ifstream in(save + "out.bin", std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "bcd");
}
