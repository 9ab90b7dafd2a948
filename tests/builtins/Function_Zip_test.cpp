// zip_unzip: archives made with libzip in the test, unpacked into the save
// area; names that would leave the target folder are refused.
#include "FileBuiltinTest.h"

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The fixture builds its test archives directly with libzip, so every entry name reaches the
// archive exactly as the test writes it.
class ZipBuiltinTest : public FileBuiltinTest {
protected:
    // Writes an archive holding the entries (a name ending in "/" is a folder).
    static void MakeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
    {
        int error = 0;
        // ZIP_TRUNCATE discards any archive already at the path, so a reused name such as pack.zip
        // starts empty.
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        for (const auto& [name, bytes] : entries) {
            if (!name.empty() && name.back() == '/') {
                // A folder entry carries no data; ZIP_FL_ENC_RAW stores the name bytes without
                // encoding conversion, which keeps names with ".." or a leading slash as written.
                zip_dir_add(z, name.c_str(), ZIP_FL_ENC_RAW);
                continue;
            }
            // The archive frees the copy once written (an empty entry needs none).
            char* copy = nullptr;
            if (!bytes.empty()) {
                copy = (char*)malloc(bytes.size());
                memcpy(copy, bytes.data(), bytes.size());
            }
            // The last argument tells libzip to free the malloc'd copy; an empty entry passes a
            // null pointer with length zero, so nothing is handed over.
            zip_source_t* s = zip_source_buffer(z, copy, bytes.size(), copy != nullptr);
            ASSERT_GE(zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_RAW), 0) << name;
        }
        ASSERT_EQ(zip_close(z), 0);
    }
};

TEST_F(ZipBuiltinTest, UnpacksEveryEntryIntoTheSaveAreaFolder)
{
    MakeArchive(save + "/pack.zip", {{"a.txt", "alpha"}, {"sub/", ""}, {"sub/b.txt", "beta"}, {"empty.txt", ""}});
    // The result is 4 although only two files are written: the folder entry and the empty entry
    // are counted too.
    EXPECT_EQ(Real("zip_unzip", {S("pack.zip"), S("out")}), 4);
    EXPECT_EQ(Get(save + "/out/a.txt"), "alpha");
    EXPECT_EQ(Get(save + "/out/sub/b.txt"), "beta");
    EXPECT_FALSE(Exists(save + "/out/empty.txt")); // an empty entry writes no file
}

TEST_F(ZipBuiltinTest, AnArchiveAmongTheGamesFilesIsReadFromThere)
{
    MakeArchive(game + "/shipped.zip", {{"c.txt", "gamma"}});
    // The archive is found in the game folder, but its output still goes under the save area.
    EXPECT_EQ(Real("zip_unzip", {S("shipped.zip"), S("dest")}), 1);
    EXPECT_EQ(Get(save + "/dest/c.txt"), "gamma");
    EXPECT_FALSE(Exists(game + "/dest"));
}

TEST_F(ZipBuiltinTest, EntryNamesThatLeaveTheFolderAreRefused)
{
    MakeArchive(save + "/evil.zip", {{"../escaped.txt", "x"},
                                     {"sub/../../escaped2.txt", "x"},
                                     {"/tmp/fw_absolute_entry.txt", "x"},
                                     {"ok.txt", "fine"}});
    // Still 4, the archive's entry count, although three of the names are refused and only ok.txt
    // is written.
    EXPECT_EQ(Real("zip_unzip", {S("evil.zip"), S("out")}), 4);
    EXPECT_EQ(Get(save + "/out/ok.txt"), "fine");
    EXPECT_FALSE(Exists(save + "/escaped.txt"));
    // "sub/../../escaped2.txt" climbs from out back to the save area, so both the save area and
    // the root above it are checked.
    EXPECT_FALSE(Exists(root + "/escaped2.txt"));
    EXPECT_FALSE(Exists(save + "/escaped2.txt"));
    EXPECT_FALSE(Exists("/tmp/fw_absolute_entry.txt"));
}

TEST_F(ZipBuiltinTest, ADestinationOutsideTheSaveAreaUnpacksNothing)
{
    MakeArchive(save + "/pack.zip", {{"a.txt", "alpha"}});
    // A destination that climbs out of the save area makes the call return 0 and creates nothing
    // under the root.
    EXPECT_EQ(Real("zip_unzip", {S("pack.zip"), S("../../outside")}), 0);
    EXPECT_FALSE(Exists(root + "/outside"));
}

TEST_F(ZipBuiltinTest, ArgumentFaultsAndMissingArchives)
{
    struct Case {
        const char* name;
        std::vector<TestValue> args;
        const char* message;
    } cases[] = {
        {"one argument", {S("pack.zip")}, "Wrong number of arguments to function or script."},
        {"three arguments", {S("a"), S("b"), S("c")}, "Wrong number of arguments to function or script."},
        {"real archive", {R(1), S("out")}, "Wrong type of arguments to zip_unzip()"},
        {"real folder", {S("pack.zip"), R(2)}, "Wrong type of arguments to zip_unzip()"},
        {"missing archive", {S("nothing.zip"), S("out")}, "for decompression"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each fault makes the call return 0 and report its message to the console.
        EXPECT_EQ(Real("zip_unzip", c.args), 0);
        EXPECT_TRUE(Reported(c.message));
    }
}

} // namespace
