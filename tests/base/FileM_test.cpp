/*
 * Tests the path and process helpers. The path helpers split path strings and treat both slash and
 * backslash as separators. The folder helpers create and delete trees, and deletion removes links
 * without touching what they point to. The temporary-folder helpers create a private, uniquely
 * named folder that FileM_Shutdown removes. The process helpers start programs with arguments
 * split by the helper's own quoting rules, never through a shell. Each string-returning helper
 * gives back a memory-manager block, which Take copies and frees. Tests that change the working
 * folder return to "/" afterwards so that no later test runs inside a scratch folder that has
 * already been removed.
 */
#include "base/FileM.h"

#include "base/MemoryManager.h"
#include "base/Timing.h"
#include "FileTestSupport.h"
#include "common/HangLimit.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

// Runs a path-string helper and hands back its result as a std::string.
std::string Take(char* text)
{
    // A null result becomes "(null)" so that a failing helper shows up as an ordinary mismatch in
    // the comparison rather than a crash.
    std::string s = text ? text : "(null)";
    MemoryManager_Free(text);
    return s;
}

TEST(FileMPaths, SplittingPathStrings)
{
    // The drive part is only a leading "C:" form, and the extension runs from the last dot of the
    // name part, so "x.tar.gz" gives ".gz".
    struct {
        const char* path;
        const char* directory;
        const char* name;
        const char* drive;
        const char* extension;
    } cases[] = {
        {"a/b\\c.txt", "a/b", "c.txt", "", ".txt"},
        {"c.txt", "", "c.txt", "", ".txt"},
        {"\\c.txt", "", "c.txt", "", ".txt"},
        {"dir\\", "dir", "", "", ""},
        {"a\\b/c", "a", "b/c", "", ""},          // the last backslash wins over a later slash
        {"/home/u/save.dat", "/home/u", "save.dat", "", ".dat"},
        {"C:\\games\\x.tar.gz", "C:\\games", "x.tar.gz", "C:", ".gz"},
        {"d.ir/file", "d.ir", "file", "", ""},   // a dot in a folder is no extension
        {"", "", "", "", ""},
        {"\xC3\xA9t\xC3\xA9/\xC3\xA9.txt", "\xC3\xA9t\xC3\xA9", "\xC3\xA9.txt", "", ".txt"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Take(FileM_ExtractDirectory(c.path)), c.directory);
        EXPECT_EQ(Take(FileM_ExtractName(c.path)), c.name);
        EXPECT_EQ(Take(FileM_ExtractDrive(c.path)), c.drive);
        EXPECT_EQ(Take(FileM_ExtractExtension(c.path)), c.extension);
    }
}

TEST(FileMPaths, FindLastCharAndStripTrailingSeparator)
{
    const char* text = "a\\b\\c";
    // The backslashes in "a\\b\\c" sit at offsets 1 and 3, so the last one is at text + 3; a
    // character that does not occur, including any character in empty text, gives null.
    EXPECT_EQ(FileM_FindLastChar(text, '\\'), text + 3);
    EXPECT_EQ(FileM_FindLastChar(text, '/'), nullptr);
    EXPECT_EQ(FileM_FindLastChar("", 'a'), nullptr);

    struct {
        const char* in;
        const char* out;
    } cases[] = {{"dir\\", "dir"}, {"dir/", "dir"}, {"\\", "\\"}, {"/", "/"}, {"a\\\\", "a\\"}, {"abc", "abc"}};
    for (auto& c : cases) {
        // The function edits its argument in place, so each case is copied into a writable buffer
        // first; string literals may not be modified.
        char buf[16];
        std::strcpy(buf, c.in);
        EXPECT_STREQ(FileM_StripTrailingBackslash(buf), c.out) << c.in;
    }
}

TEST(FileMFolders, CreateDirectoryTreeMakesEveryMissingFolder)
{
    ScratchFolder root;
    // The target mixes slashes with backslashes and ends in a separator, yet both levels must be
    // created.
    std::string target = root / "one\\two\\";
    EXPECT_TRUE(FileM_CreateDirectoryTree(target.c_str()));
    EXPECT_TRUE(FileM_DirectoryExists((root / "one").c_str()));
    EXPECT_TRUE(FileM_DirectoryExists((root / "one/two").c_str()));
    // An existing folder, a drive, the root.
    EXPECT_TRUE(FileM_CreateDirectoryTree((root / "one/two").c_str()));
    EXPECT_TRUE(FileM_CreateDirectoryTree("C:"));
    EXPECT_TRUE(FileM_CreateDirectoryTree("/"));
    // A relative single name has no parent to make it in.
    ASSERT_EQ(chdir(root.path.c_str()), 0);
    EXPECT_FALSE(FileM_CreateDirectoryTree("single"));
    EXPECT_FALSE(FileM_CreateDirectoryTree(""));
    EXPECT_FALSE(FileM_CreateDirectoryTree(nullptr));
    // A file in the way.
    WriteText(root / "file", "x");
    EXPECT_FALSE(FileM_CreateDirectoryTree((root / "file/sub").c_str()));
    // Goes back to "/" so that the current folder is not the one the ScratchFolder destructor is
    // about to remove.
    chdir("/");
}

TEST(FileMFolders, ExistenceTests)
{
    ScratchFolder root;
    WriteText(root / "f.txt", "x");
    struct {
        std::string path;
        bool file, folder;
    } cases[] = {
        {root / "f.txt", true, false},
        {root.path, false, true},
        {root / "missing", false, false},
        {"/dev/null", false, false},
        {"", false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileM_FileExists(c.path.c_str()), c.file);
        EXPECT_EQ(FileM_DirectoryExists(c.path.c_str()), c.folder);
    }
    ASSERT_EQ(chdir(root.path.c_str()), 0);
    char real[4096];
    // realpath resolves any link on the way to the scratch folder, which matches how the working
    // folder is reported.
    ASSERT_NE(realpath(root.path.c_str(), real), nullptr);
    EXPECT_EQ(Take(FileM_GetCurrentDirectory()), real);
    chdir("/");
}

// A tree with read-only files and folders, and links that lead out of it.
void BuildTree(const ScratchFolder& root, const std::string& outside)
{
    MakeDir(root / "t");
    MakeDir(root / "t/sub");
    MakeDir(root / "t/sub/deeper");
    WriteText(root / "t/a.txt", "a");
    WriteText(root / "t/sub/ro.txt", "r");
    WriteText(root / "t/sub/deeper/ro2.txt", "r");
    chmod((root / "t/sub/ro.txt").c_str(), 0444);
    chmod((root / "t/sub/deeper/ro2.txt").c_str(), 0444);
    // A folder without write permission that holds a read-only file, so the deletion must succeed
    // despite both permissions.
    chmod((root / "t/sub/deeper").c_str(), 0555);
    // Both links lead into the other scratch folder; deleting the tree must remove the links
    // themselves and leave their targets alone.
    symlink(outside.c_str(), (root / "t/link_to_folder").c_str());
    symlink((outside + "/keep.txt").c_str(), (root / "t/sub/link_to_file").c_str());
}

TEST(FileMFolders, DeleteTreeRemovesEverythingButNeverFollowsLinks)
{
    ScratchFolder root, outside;
    WriteText(outside / "keep.txt", "keep");
    MakeDir(outside / "folder");
    BuildTree(root, outside.path);
    EXPECT_TRUE(FileM_DeleteTree((root / "t").c_str()));
    EXPECT_FALSE(Exists(root / "t"));
    EXPECT_EQ(ReadText(outside / "keep.txt"), "keep");
    EXPECT_TRUE(Exists(outside / "folder"));
}

TEST(FileMFolders, DeleteTreeRefusesALinkInPlaceOfTheFolder)
{
    ScratchFolder root, outside;
    WriteText(outside / "keep.txt", "keep");
    ASSERT_EQ(symlink(outside.path.c_str(), (root / "t").c_str()), 0);
    // When the path itself is a link, deletion is refused and returns false; a missing path also
    // returns false.
    EXPECT_FALSE(FileM_DeleteTree((root / "t").c_str()));
    EXPECT_EQ(ReadText(outside / "keep.txt"), "keep");
    EXPECT_FALSE(FileM_DeleteTree((root / "missing").c_str()));
}

TEST(FileMTemp, TemporaryFolderIsPrivateFreshAndRemoved)
{
    ScratchFolder base, outside;
    WriteText(outside / "keep.txt", "keep");
    // No temporary folder exists until one has been made.
    EXPECT_EQ(FileM_GetTempDirectory(), nullptr);

    ASSERT_TRUE(FileM_MakeTempDirectory(base.path.c_str()));
    std::string first = Take(FileM_GetTempDirectory());
    // rfind with position 0 tests the prefix: the name is the base folder, "/fw_ttt_" and a suffix
    // that makes it unique.
    EXPECT_EQ(first.rfind(base.path + "/fw_ttt_", 0), 0u) << first;
    struct stat st;
    ASSERT_EQ(lstat(first.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A second folder never reuses the name of one that exists.
    ASSERT_TRUE(FileM_MakeTempDirectory(base.path.c_str()));
    std::string second = Take(FileM_GetTempDirectory());
    EXPECT_NE(first, second);
    EXPECT_TRUE(Exists(first));

    // Shutdown deletes the folder with its contents, and not what links in it
    // lead to.
    WriteText(second + "/scratch.bin", "x");
    ASSERT_EQ(symlink(outside.path.c_str(), (second + "/out").c_str()), 0);
    // Only the most recent folder, second, is checked as removed here; first stays until the
    // scratch base is cleaned up.
    FileM_Shutdown();
    EXPECT_FALSE(Exists(second));
    EXPECT_EQ(ReadText(outside / "keep.txt"), "keep");
    EXPECT_EQ(FileM_GetTempDirectory(), nullptr);
}

TEST(FileMTemp, MissingBaseFolderIsCreated)
{
    ScratchFolder root;
    // The base folder a/b does not exist yet, and making the temporary folder creates it.
    ASSERT_TRUE(FileM_MakeTempDirectory((root / "a/b").c_str()));
    std::string made = Take(FileM_GetTempDirectory());
    EXPECT_EQ(made.rfind(root / "a/b/fw_ttt_", 0), 0u) << made;
    EXPECT_TRUE(FileM_DirectoryExists(made.c_str()));
    FileM_Shutdown();
}

TEST(FileMTemp, InitUsesTMPDIR)
{
    ScratchFolder base;
    setenv("TMPDIR", base.path.c_str(), 1);
    ASSERT_TRUE(FileM_Init());
    std::string made = Take(FileM_GetTempDirectory());
    EXPECT_EQ(made.rfind(base.path + "/fw_ttt_", 0), 0u) << made;
    FileM_Shutdown();
    EXPECT_FALSE(Exists(made));
}

TEST(FileMProcess, ArgumentsAreAVectorNeverAShell)
{
    ScratchFolder root;
    // Shell syntax in the arguments stays literal text: each word becomes
    // one file name in the folder the program runs in.
    EXPECT_TRUE(FileM_RunProcess("touch", "\"a b\" $(id) x;y `z` \\\"q", root.path.c_str(), true));
    for (const char* name : {"a b", "$(id)", "x;y", "`z`", "\"q"}) EXPECT_TRUE(Exists(root / name)) << name;
    // No file named "a" appears, which shows that the quotes kept "a b" together as one argument.
    EXPECT_FALSE(Exists(root / "a"));
}

TEST(FileMProcess, RelativeProgramIsFoundFromTheCallersFolder)
{
    ScratchFolder root;
    // From /usr, "bin/touch" resolves against the caller's working folder, not against the folder
    // the program is run in.
    ASSERT_EQ(chdir("/usr"), 0);
    EXPECT_TRUE(FileM_RunProcess("bin/touch", "made", root.path.c_str(), true));
    EXPECT_TRUE(Exists(root / "made"));
    chdir("/");
}

// While it waits for a program the runner keeps taking the window's messages:
// the program here can only finish once the installed pump has run.
TEST(FileMProcess, WaitingForAProgramPumpsMessages)
{
    ScratchFolder root;
    // The string is static so that the lambda, which captures nothing, can still reach it.
    static std::string s_Go;
    s_Go = root / "go";
    Timing_SetMessagePump([] {
        if (FILE* f = std::fopen(s_Go.c_str(), "w")) std::fclose(f);
    });
    EXPECT_TRUE(FileM_RunProcess(
        "sh", "-c \"n=0; while [ ! -e go ]; do n=$((n+1)); [ $n -gt 500 ] && exit; sleep 0.01; done; touch seen\"",
        root.path.c_str(), true));
    // The pump is removed so that later tests do not keep writing the file.
    Timing_SetMessagePump(nullptr);
    EXPECT_TRUE(Exists(root / "seen"));
}

TEST(FileMProcess, StartFailuresAreReported)
{
    EXPECT_FALSE(FileM_RunProcess(nullptr, nullptr, nullptr, true));
    EXPECT_FALSE(FileM_RunProcess("", nullptr, nullptr, true));
    // Null, empty and nonexistent programs all fail, and a program that cannot be found on the
    // search path is reported even when the caller does not wait for it.
    EXPECT_FALSE(FileM_RunProcess("/nonexistent/program", nullptr, nullptr, true));
    EXPECT_FALSE(FileM_RunProcess("fw-no-such-program-here", "x", nullptr, false));
    EXPECT_TRUE(FileM_RunProcess("true", nullptr, nullptr, false));
}

TEST(FileMProcess, ShellOpenRefusesOtherUrlSchemes)
{
    // Only URL schemes outside the accepted set are tried here, and each one is refused.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/x", "smb://host/share"})
        EXPECT_FALSE(FileM_ShellOpen(url, nullptr, nullptr)) << url;
    EXPECT_FALSE(FileM_ShellOpen(nullptr, nullptr, nullptr));
    EXPECT_FALSE(FileM_ShellOpen("/nonexistent/program", "", nullptr));
}

TEST(FileMProcess, ShellOpenRunsAProgramWithItsParameters)
{
    ScratchFolder root;
    // ShellOpen returns without waiting, so the files may not exist yet when it returns.
    EXPECT_TRUE(FileM_ShellOpen("/usr/bin/touch", "first \"second word\"", root.path.c_str()));
    // The program runs on its own; wait for its files (up to the hang limit).
    const auto deadline = std::chrono::steady_clock::now() + fwtest::kHangLimit;
    while (!(Exists(root / "first") && Exists(root / "second word")) && std::chrono::steady_clock::now() < deadline)
        usleep(10000);
    EXPECT_TRUE(Exists(root / "first"));
    EXPECT_TRUE(Exists(root / "second word"));
}

TEST(FileMProcess, SplitArguments)
{
    // Spaces and tabs separate words, quotes group words and may join onto neighbouring text, a
    // backslash makes the quote after it literal, and "" yields one empty argument.
    struct {
        const char* text;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"  a  b\t c ", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"y z\"w", {"xy zw"}},
        {"\\\"quoted\\\"", {"\"quoted\""}},
        {"\"\"", {""}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        char** argv = nullptr;
        int n = FileM_SplitArguments(c.text, &argv);
        std::vector<std::string> got(argv, argv + n);
        EXPECT_EQ(got, c.args);
        // The argument count is passed along so that every string, and the array itself, can be
        // freed.
        FileM_FreeArgv(argv, n);
    }
}

} // namespace
