// Unpacking zip archives into the save area: entries are written under the
// destination, refused names write nothing anywhere, folder entries write no
// file, empty entries write no file, oversized entries are skipped. The archives
// are made by python3's zipfile module.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "base/LoadSave.h"
#include "common/CaptureConsole.h"
#include "runner/files/Zip_Extract.h"

namespace {

// Each test gets a fresh temporary root holding save and game folders, with the console captured
// in m_Log. TearDown undoes both and deletes the root.
class ZipExtract : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable array. root
        // then takes the resulting path.
        char pattern[] = "/tmp/fwzipXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        save = root + "/save";
        game = root + "/game";
        mkdir(save.c_str(), 0755);
        mkdir(game.c_str(), 0755);
        // TearDown undoes this call by passing nullptr for both folders.
        LoadSave_SetFoldersForTest(game.c_str(), save.c_str());
        dest = save + "/out";
        // The previous console is kept so TearDown can put it back. Meanwhile every message lands
        // in m_Log.text, which the tests search for refusal and error texts.
        m_Saved = g_DebugConsole;
        g_DebugConsole = &m_Log;
    }
    void TearDown() override
    {
        g_DebugConsole = m_Saved;
        LoadSave_SetFoldersForTest(nullptr, nullptr);
        std::string command = "rm -rf '" + root + "'";
        // ASSERT makes a failed cleanup fail the test.
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Writes an archive with python3: entries given as Python source of a
    // list of (name, bytes) pairs.
    std::string MakeZip(const std::string& entries, const std::string& after = "")
    {
        // Every call writes the same a.zip and make.py, so a second call in one test replaces the
        // first archive. The after text is appended as top-level Python that runs once the with
        // block has closed the archive, which lets a test patch the finished bytes.
        std::string path = root + "/a.zip";
        std::string script = root + "/make.py";
        // The ofstream is a temporary, so it is flushed and closed at the end of this statement,
        // before python3 reads the script.
        std::ofstream(script) << "import zipfile\n"
                              << "with zipfile.ZipFile('" << path << "', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                              << "    for name, data in " << entries << ":\n"
                              << "        z.writestr(zipfile.ZipInfo(name), data, zipfile.ZIP_DEFLATED)\n"
                              << after;
        std::string command = "python3 '" + script + "'";
        // EXPECT rather than ASSERT is used here because ASSERT returns void, and this function
        // returns std::string.
        EXPECT_EQ(std::system(command.c_str()), 0);
        return path;
    }
    static bool Exists(const std::string& path)
    {
        struct stat st;
        // lstat does not follow symlinks, so a link left in the tree counts as existing even when
        // its target does not.
        return lstat(path.c_str(), &st) == 0;
    }
    static std::string Read(const std::string& path)
    {
        // A missing file reads as an empty string, which differs from every non-empty content
        // checked here.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string root, save, game, dest;
    TCaptureConsole m_Log;
    tagIConsole* m_Saved = nullptr;
};

// Eleven entries are used: plain files, a folder entry with its file, an empty file, a case twin,
// and names that climb out, are absolute, hold a backslash or are bare dots.
TEST_F(ZipExtract, WritesSafeEntriesAndRefusesTheRest)
{
    std::string zip = MakeZip("[('ok.txt', b'hello'), ('dir/', b''), ('dir/inner.txt', b'inner'),"
                              " ('empty.txt', b''), ('OK.TXT', b'upper case twin'),"
                              " ('../evil.txt', b'x'), ('/tmp/abs-fw.txt', b'x'), ('a\\\\b.txt', b'x'),"
                              " ('sub/../../up.txt', b'x'), ('..', b'x'), ('fine..name.txt', b'dots')]");
    // There are four slots of 128 bytes for eleven entries. The 'z' fill shows which bytes the
    // call wrote.
    char names[4][128];
    std::memset(names, 'z', sizeof names);
    int32_t n = Zip_Extract(zip.c_str(), dest.c_str(), 4, 128, &names[0][0]);
    EXPECT_EQ(n, 11); // every entry counts, refused ones too

    struct {
        const char* path;
        const char* content; // null: must not exist
    } expect[] = {
        {"/out/ok.txt", "hello"},
        {"/out/OK.TXT", "upper case twin"}, // its own size, not its twin's
        {"/out/dir/inner.txt", "inner"},
        {"/out/empty.txt", nullptr}, // an empty entry writes no file
        {"/out/fine..name.txt", "dots"},
        {"/evil.txt", nullptr},
        {"/out/a\\b.txt", nullptr},
        {"/up.txt", nullptr},
        {"/../up.txt", nullptr},
    };
    for (auto e : expect) {
        std::string path = save + e.path;
        if (e.content) {
            ASSERT_TRUE(Exists(path)) << e.path;
            EXPECT_EQ(Read(path), e.content) << e.path;
        } else {
            EXPECT_FALSE(Exists(path)) << e.path;
        }
    }
    // An absolute name must not be written at its own path outside the save area either.
    EXPECT_FALSE(Exists("/tmp/abs-fw.txt"));
    // The climbing name ../evil.txt is checked both at save/evil.txt (in the table) and one level
    // higher, under root.
    EXPECT_FALSE(Exists(root + "/evil.txt"));
    // The folder entry made nothing of its own beyond the folder its file needed.
    struct stat st;
    ASSERT_EQ(stat((dest + "/dir").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    EXPECT_STREQ(names[0], (dest + "/ok.txt").c_str());
    // Slot 1 holds the folder entry with its trailing slash. So the slots follow entry order and
    // include entries that write no file.
    EXPECT_STREQ(names[1], (dest + "/dir/").c_str());
    EXPECT_NE(m_Log.text.find("Refusing entry name '../evil.txt'"), std::string::npos) << m_Log.text;
}

TEST_F(ZipExtract, EmptyEntriesWriteNoFileStoredOrDeflated)
{
    // Both methods are tried because an empty entry's compressed data differs between them. A
    // stored entry has no data bytes, while a deflated one can still carry an end-of-stream block.
    for (const char* method : {"ZIP_STORED", "ZIP_DEFLATED"}) {
        SCOPED_TRACE(method);
        std::string path = root + "/e.zip", script = root + "/e.py";
        std::ofstream(script) << "import zipfile\n"
                              << "with zipfile.ZipFile('" << path << "', 'w', zipfile." << method << ") as z:\n"
                              << "    z.writestr('none.bin', b'')\n"
                              << "    z.writestr('sub/none.txt', b'')\n"
                              << "    z.writestr('one.bin', b'1')\n";
        ASSERT_EQ(std::system(("python3 '" + script + "'").c_str()), 0);
        // A folder per method keeps the second pass from seeing the first pass's files.
        std::string out = save + "/" + method;
        // Passing zero slots and a null array asks for no names, yet the count still covers all
        // three entries.
        EXPECT_EQ(Zip_Extract(path.c_str(), out.c_str(), 0, 0, nullptr), 3);
        EXPECT_FALSE(Exists(out + "/none.bin"));
        EXPECT_FALSE(Exists(out + "/sub/none.txt"));
        // The folder named in sub/none.txt is not made when its only file is empty.
        EXPECT_FALSE(Exists(out + "/sub"));
        EXPECT_EQ(Read(out + "/one.bin"), "1");
    }
}

TEST_F(ZipExtract, NameSlotsAreCutToTheStride)
{
    std::string zip = MakeZip("[('a-rather-long-entry-name.txt', b'x')]");
    char names[2][16];
    std::memset(names, 'z', sizeof names);
    EXPECT_EQ(Zip_Extract(zip.c_str(), dest.c_str(), 2, 16, &names[0][0]), 1);
    // A 16-byte stride keeps 15 characters and a terminator. The full path dest +
    // "/a-rather-long-entry-name.txt" is far longer than that.
    EXPECT_EQ(std::strlen(names[0]), 15u);
    // The 'z' fill is untouched in slot 1 because there is only one entry.
    EXPECT_EQ(names[1][0], 'z'); // only as many slots as entries
}

TEST_F(ZipExtract, UnopenableArchiveGivesZero)
{
    std::string path = root + "/missing.zip";
    // A path that does not exist gives 0 and logs the open failure.
    EXPECT_EQ(Zip_Extract(path.c_str(), dest.c_str(), 0, 0, nullptr), 0);
    EXPECT_NE(m_Log.text.find("Unable to open " + path + " for decompression"), std::string::npos);
    std::ofstream(root + "/junk.zip") << "not a zip at all";
    // A file that exists but is not an archive also gives 0.
    EXPECT_EQ(Zip_Extract((root + "/junk.zip").c_str(), dest.c_str(), 0, 0, nullptr), 0);
}

// In the archive, the local header's uncompressed size is at bytes 22 to 25 and the central
// record's is at bytes 24 to 27 past its PK\x01\x02 signature. Both are replaced, so either record
// gives the same claim of 268435457 bytes.
TEST_F(ZipExtract, OversizedEntryIsSkipped)
{
    // The first entry's records (local and central) claim 256 MiB + 1; the
    // size is taken from the entry's own record, so nothing of it is read or
    // allocated.
    std::string zip = MakeZip("[('big.bin', b'x'), ('small.txt', b'kept')]",
                              "import struct\n"
                              "p = '" + root + "/a.zip'\n"
                              "b = bytearray(open(p, 'rb').read())\n"
                              "big = struct.pack('<I', 256 * 1024 * 1024 + 1)\n"
                              "b[22:26] = big\n"
                              "c = b.index(b'PK\\x01\\x02')\n"
                              "b[c + 24:c + 28] = big\n"
                              "open(p, 'wb').write(b)\n");
    // Both entries count. The skipped one writes nothing, and the entry after it is still
    // extracted.
    EXPECT_EQ(Zip_Extract(zip.c_str(), dest.c_str(), 0, 0, nullptr), 2);
    EXPECT_FALSE(Exists(dest + "/big.bin"));
    EXPECT_EQ(Read(dest + "/small.txt"), "kept");
    EXPECT_NE(m_Log.text.find("too large"), std::string::npos);
}

// The cases match the refusals of the extraction test: empty, absolute, any '..' path part, any
// backslash, or null. './a' and dots inside a part are accepted.
TEST(ZipEntryName, SafeNamesTable)
{
    struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"a.txt", true},   {"d/e/f.txt", true}, {"d/", true},       {"a..b", true},      {"./a", true},
        {"", false},       {"/a", false},       {"..", false},      {"../a", false},     {"a/..", false},
        {"a/../b", false}, {"a\\b", false},     {"\\a", false},     {nullptr, false},
    };
    // A null char* cannot be streamed, hence the "(null)" label.
    for (auto c : cases) EXPECT_EQ(Zip_EntryNameSafe(c.name), c.safe) << (c.name ? c.name : "(null)");
}

} // namespace
