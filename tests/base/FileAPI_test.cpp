/*
 * Tests the FOpen file layer over a scratch game folder and save folder. Reads look in the game
 * folder before the save area. Writes land in the save area, and only when FOpen_Close runs. The
 * fixture points LoadSave at both folders, swaps in a console that captures log text and changes
 * into the game folder; TearDown undoes all three. The cases pin down byte order mark skipping,
 * line feed conversion, ReadReal parsing, seek clamping and 32-bit size limits.
 */
#include "base/FOpen.h"

#include "base/LoadSave.h"
#include "FileTestSupport.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

class FileAPITest : public ::testing::Test {
protected:
    void SetUp() override
    {
        game = root / "game";
        save = root / "save";
        MakeDir(game);
        MakeDir(save);
        // Both folders are passed with a trailing slash.
        LoadSave_SetFoldersForTest((game + "/").c_str(), (save + "/").c_str());
        // The global console is kept so TearDown can restore it; meanwhile log lines collect in
        // console.text.
        previous = g_DebugConsole;
        g_DebugConsole = &console;
        ASSERT_EQ(chdir(game.c_str()), 0);
    }
    void TearDown() override
    {
        g_DebugConsole = previous;
        LoadSave_SetFoldersForTest(nullptr, nullptr);
        // Leaves the scratch folder so the process does not stay inside it.
        chdir("/");
    }
    // Every byte from the position to the end, read one at a time.
    static std::string Rest(SFOpenFile* f)
    {
        std::string s;
        while (!FOpen_AtEnd(f)) s += (char)FOpen_ReadByte(f);
        return s;
    }

    ScratchFolder root;
    std::string game, save;
    CaptureConsole console;
    tagIConsole* previous = nullptr;
};

TEST_F(FileAPITest, TextModeSkipsAByteOrderMarkOnly)
{
    WriteText(game + "/bom.txt", "\xEF\xBB\xBF" "12");
    WriteText(game + "/short.txt", "\xEF\xBB");
    // Only mode "rt" strips the three-byte mark. "r" and "rb" keep it, and a file holding just two
    // of its bytes is returned whole.
    struct {
        const char* name;
        const char* mode;
        std::string expected;
    } cases[] = {
        {"bom.txt", "rt", "12"},
        {"bom.txt", "rb", "\xEF\xBB\xBF" "12"},
        {"bom.txt", "r", "\xEF\xBB\xBF" "12"},
        {"short.txt", "rt", "\xEF\xBB"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.mode);
        SFOpenFile* f = FOpen_Open(c.name, c.mode);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(Rest(f), c.expected);
        EXPECT_TRUE(FOpen_Close(f));
    }
}

TEST_F(FileAPITest, ReadOnlyOpenOfAMissingFileGivesNull)
{
    // Read-only opens of a missing file or a null name give null and create nothing in the save
    // area.
    EXPECT_EQ(FOpen_Open("missing.txt", "r"), nullptr);
    EXPECT_EQ(FOpen_Open("missing.txt", "rb"), nullptr);
    EXPECT_EQ(FOpen_Open(nullptr, "r"), nullptr);
    EXPECT_FALSE(Exists(save + "/missing.txt"));
}

TEST_F(FileAPITest, AppendStartsAtTheEndOrEmpty)
{
    // A new file opened for append starts at 0 and is created in the save area.
    SFOpenFile* f = FOpen_Open("new.txt", "a");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FOpen_Tell(f), 0);
    FOpen_WriteText(f, "x");
    EXPECT_TRUE(FOpen_Close(f));
    EXPECT_EQ(ReadText(save + "/new.txt"), "x");

    WriteText(save + "/log.txt", "old");
    // An existing save file opened with "ab+" starts at its size, 3, so the write goes after
    // "old".
    f = FOpen_Open("log.txt", "ab+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FOpen_Tell(f), 3);
    FOpen_Write("new", 1, 3, f);
    EXPECT_TRUE(FOpen_Close(f));
    EXPECT_EQ(ReadText(save + "/log.txt"), "oldnew");
}

TEST_F(FileAPITest, WriteModeReplacesTheFileOnClose)
{
    WriteText(save + "/w.txt", "previous contents");
    SFOpenFile* f = FOpen_Open("w.txt", "w");
    ASSERT_NE(f, nullptr);
    // "w" starts at size 0 even though the file already holds text.
    EXPECT_EQ(FOpen_GetSize(f), 0);
    // Nothing reaches the disk before the close.
    FOpen_Write("abc", 1, 3, f);
    EXPECT_EQ(ReadText(save + "/w.txt"), "previous contents");
    EXPECT_TRUE(FOpen_Close(f));
    EXPECT_EQ(ReadText(save + "/w.txt"), "abc");

    // Opening with "wb" and closing without a write still leaves an empty file.
    f = FOpen_Open("w.txt", "wb");
    EXPECT_TRUE(FOpen_Close(f));
    EXPECT_TRUE(Exists(save + "/w.txt"));
    EXPECT_EQ(ReadText(save + "/w.txt"), "");
}

TEST_F(FileAPITest, ReadPlusOverwritesInPlace)
{
    WriteText(game + "/data.bin", "0123456789");
    SFOpenFile* f = FOpen_Open("data.bin", "r+");
    ASSERT_NE(f, nullptr);
    // Seek with origin 0 returns the new absolute position.
    EXPECT_EQ(FOpen_Seek(f, 4, 0), 4);
    EXPECT_EQ(FOpen_Write("ab", 1, 2, f), 2);
    EXPECT_TRUE(FOpen_Close(f));
    // Written into the save area; the game's own file stays.
    EXPECT_EQ(ReadText(save + "/data.bin"), "0123ab6789");
    EXPECT_EQ(ReadText(game + "/data.bin"), "0123456789");
}

TEST_F(FileAPITest, GameFolderIsReadBeforeTheSaveArea)
{
    WriteText(game + "/both.txt", "game");
    WriteText(save + "/both.txt", "save");
    WriteText(save + "/only_save.txt", "saved");
    // both.txt is in each folder, and the game copy wins.
    SFOpenFile* f = FOpen_Open("both.txt", "r");
    EXPECT_EQ(Rest(f), "game");
    FOpen_Close(f);
    f = FOpen_Open("only_save.txt", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Rest(f), "saved");
    FOpen_Close(f);
    // A full path into the save area names that file.
    f = FOpen_Open((save + "/both.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Rest(f), "save");
    FOpen_Close(f);
}

TEST_F(FileAPITest, WriteTextConvertsBareLineFeeds)
{
    // Each lone LF becomes CR LF, and an existing CR LF is kept. The return value counts bytes
    // after conversion: the 7 bytes of a\nb\r\nc\n write 9.
    struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"a\nb\r\nc\n", "a\r\nb\r\nc\r\n"},
        {"\nx", "\r\nx"},
        {"\r\n\r\n", "\r\n\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"plain", "plain"},
        {"", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case reopens t.txt with "w", which replaces the previous case's contents.
        SFOpenFile* f = FOpen_Open("t.txt", "w");
        EXPECT_EQ(FOpen_WriteText(f, c.text), (int)std::strlen(c.written));
        EXPECT_TRUE(FOpen_Close(f));
        EXPECT_EQ(ReadText(save + "/t.txt"), c.written);
    }
}

TEST_F(FileAPITest, ReadByteAtTheEndGives255AndMovesOn)
{
    WriteText(game + "/two.bin", "\x01\xFF");
    SFOpenFile* f = FOpen_Open("two.bin", "rb");
    EXPECT_EQ(FOpen_ReadByte(f), 1);
    // Past the end, ReadByte gives 255 but still advances, so Tell reports 3 for a two-byte file,
    // and the end counts as a line end.
    EXPECT_EQ(FOpen_ReadByte(f), 255);
    EXPECT_TRUE(FOpen_AtEnd(f));
    EXPECT_EQ(FOpen_ReadByte(f), 255);
    EXPECT_EQ(FOpen_Tell(f), 3);
    EXPECT_TRUE(FOpen_AtEnd(f));
    EXPECT_TRUE(FOpen_AtLineEnd(f));
    FOpen_Close(f);
}

TEST_F(FileAPITest, ReadRealParsesLikeTheCLibrary)
{
    struct {
        const char* contents;
        double value;
        int count;
        // Leading spaces, tabs and line breaks are skipped. The count is the number of characters
        // the number used, and the position stops right after it: "  \t-1.5e2x" skips 3, takes 6
        // and ends at 9. With no number, v becomes 0 and the count 0. Whitespace is still consumed
        // ("   " ends at 3), but "x12" stays at 0, and "1e" takes only the 1.
        int position; // after the call
    } cases[] = {
        {"  \t-1.5e2x", -150.0, 6, 9},
        {"42", 42.0, 2, 2},
        {"\r\n.5 7", 0.5, 2, 4},
        {"x12", 0.0, 0, 0},
        {"   ", 0.0, 0, 3},
        {"1e", 1.0, 1, 1},
        {"+3.25;", 3.25, 5, 5},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.contents);
        WriteText(game + "/n.txt", c.contents);
        SFOpenFile* f = FOpen_Open("n.txt", "r");
        ASSERT_NE(f, nullptr);
        double v = -99;
        EXPECT_EQ(FOpen_ReadReal(f, &v), c.count);
        EXPECT_DOUBLE_EQ(v, c.value);
        EXPECT_EQ(FOpen_Tell(f), c.position);
        FOpen_Close(f);
    }
}

TEST_F(FileAPITest, LineEndAndSeekOrigins)
{
    WriteText(game + "/lines.txt", "ab\r\ncd\nef");
    SFOpenFile* f = FOpen_Open("lines.txt", "r");
    ASSERT_NE(f, nullptr);
    struct {
        int offset, origin, position;
        bool lineEnd;
    } steps[] = {
        {2, 0, 2, true},    // on the CR
        {1, 1, 3, true},    // on the LF
        {1, 1, 4, false},   // on c
        {-100, 1, 0, false}, // clamped at the start
        {3, 2, 6, true},    // three back from the end: the lone LF
        {-5, 2, 9, true},   // a negative offset from the end is the end
        {4, 3, 9, true},    // an unknown origin leaves the position
        {20, 0, 20, true},  // past the end
    };
    for (auto& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.offset << " from " << s.origin);
        EXPECT_EQ(FOpen_Seek(f, s.offset, s.origin), s.position);
        EXPECT_EQ(FOpen_AtLineEnd(f), s.lineEnd);
    }
    // The position is 20, past the 9-byte end, so the read gets nothing.
    char buf[4];
    EXPECT_EQ(FOpen_Read(buf, 1, 4, f), 0);
    FOpen_Close(f);
}

TEST_F(FileAPITest, ReadsStopAtTheEndAndWritesGrow)
{
    SFOpenFile* f = FOpen_Open("grow.bin", "w+");
    ASSERT_NE(f, nullptr);
    int32_t words[3] = {1, 2, 3};
    // Read and Write return bytes, not items: 4 by 3 gives 12, and reading 3 words from 8 gets
    // only the 4 bytes left.
    EXPECT_EQ(FOpen_Write(words, 4, 3, f), 12);
    EXPECT_EQ(FOpen_GetSize(f), 12);
    FOpen_Seek(f, 8, 0);
    int32_t back[3] = {};
    EXPECT_EQ(FOpen_Read(back, 4, 3, f), 4);
    EXPECT_EQ(back[0], 3);
    // Writing past the end fills the gap with zeros.
    FOpen_Seek(f, 14, 0);
    EXPECT_EQ(FOpen_Write("z", 1, 1, f), 1);
    EXPECT_EQ(FOpen_GetSize(f), 15);
    // Sizes that do not fit 32 bits are refused, not wrapped.
    EXPECT_EQ(FOpen_Write(words, INT_MAX, 2, f), 0);
    EXPECT_EQ(FOpen_Write(words, 4, -1, f), 0);
    // From INT_MAX, a relative seek of another INT_MAX stays at INT_MAX instead of wrapping. A
    // one-byte write there would pass 32 bits, so it is refused and the size stays 15.
    FOpen_Seek(f, INT_MAX, 0);
    EXPECT_EQ(FOpen_Seek(f, INT_MAX, 1), INT_MAX);
    EXPECT_EQ(FOpen_Write(words, 1, 1, f), 0);
    EXPECT_EQ(FOpen_GetSize(f), 15);
    EXPECT_TRUE(FOpen_Close(f));
    std::string onDisk = ReadText(save + "/grow.bin");
    ASSERT_EQ(onDisk.size(), 15u);
    EXPECT_EQ(onDisk.substr(12), std::string("\0\0z", 3));
}

TEST_F(FileAPITest, RefusedNameFailsTheCloseWithTheLogLine)
{
    // A name outside the folders the layer allows still opens. The close then writes nothing,
    // returns false and logs the line checked below.
    SFOpenFile* f = FOpen_Open("/etc/fw_never_written", "w");
    ASSERT_NE(f, nullptr);
    FOpen_WriteText(f, "x");
    EXPECT_FALSE(FOpen_Close(f));
    EXPECT_FALSE(Exists("/etc/fw_never_written"));
    EXPECT_EQ(console.text, "Error! not allowing save with filename '/etc/fw_never_written'\n");
}

TEST_F(FileAPITest, ReadOnlyHandleNeverWrites)
{
    WriteText(game + "/ro.txt", "keep");
    SFOpenFile* f = FOpen_Open("ro.txt", "r");
    // Writes through a handle opened with "r" are dropped: the close succeeds and neither folder
    // changes.
    FOpen_Write("zzzz", 1, 4, f);
    EXPECT_TRUE(FOpen_Close(f));
    EXPECT_EQ(ReadText(game + "/ro.txt"), "keep");
    EXPECT_FALSE(Exists(save + "/ro.txt"));
}

TEST(FilePosition, LowWordOfA64BitPosition)
{
    // Only the low 32 bits are kept: 0x100000007 gives 7 and 0xFFFFFFFF gives -1.
    EXPECT_EQ(Platform_FilePosToInt(5), 5);
    EXPECT_EQ(Platform_FilePosToInt(0x100000007LL), 7);
    EXPECT_EQ(Platform_FilePosToInt(0xFFFFFFFFLL), -1);
}

} // namespace
