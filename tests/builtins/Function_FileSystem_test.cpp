// Whole files and folders, the file search, file names, programs and the
// command line, with a game folder and a save area of their own.
#include "FileBuiltinTest.h"

#include "base/FileFind.h"
#include "runner/control/Run_Args.h"

#include <set>

namespace {

using FileSystem = FileBuiltinTest;

TEST_F(FileSystem, ExistsLooksInTheSaveAreaAndTheGameFolder)
{
    Put(game + "/g.txt", "g");
    Put(save + "/s.txt", "s");
    Put(root + "/g.txt", "outside both");
    mkdir((save + "/folder").c_str(), 0777);
    struct Case {
        const char* name;
        double exists;
    } cases[] = {{"g.txt", 1}, {"s.txt", 1}, {"none.txt", 0}, {"folder", 0}, {"../game/g.txt", 1}, {"../g.txt", 0}, {"", 0}};
    for (const Case& c : cases) EXPECT_EQ(Real("file_exists", {S(c.name)}), c.exists) << c.name;
    // A number in place of the name answers 0.
    EXPECT_EQ(Real("file_exists", {R(1)}), 0);
}

TEST_F(FileSystem, DeleteAndRenameWorkOnlyInTheSaveArea)
{
    Put(game + "/game.txt", "g");
    Put(save + "/mine.txt", "m");
    // Game files can be neither deleted nor renamed. Both calls return 0 and leave the file where
    // it was.
    EXPECT_EQ(Real("file_delete", {S("game.txt")}), 0);
    EXPECT_TRUE(Exists(game + "/game.txt"));
    EXPECT_EQ(Real("file_rename", {S("game.txt"), S("other.txt")}), 0);
    EXPECT_TRUE(Exists(game + "/game.txt"));

    EXPECT_EQ(Real("file_rename", {S("mine.txt"), S("renamed.txt")}), 1);
    EXPECT_EQ(Get(save + "/renamed.txt"), "m");
    EXPECT_FALSE(Exists(save + "/mine.txt"));
    // A target that climbs out of the save area is refused and nothing is written in the root.
    EXPECT_EQ(Real("file_rename", {S("renamed.txt"), S("../escaped.txt")}), 0);
    EXPECT_FALSE(Exists(root + "/escaped.txt"));
    EXPECT_EQ(Real("file_delete", {S("renamed.txt")}), 1);
    EXPECT_FALSE(Exists(save + "/renamed.txt"));
    // Deleting a second time finds nothing and returns 0.
    EXPECT_EQ(Real("file_delete", {S("renamed.txt")}), 0);
}

TEST_F(FileSystem, CopyFromTheGameIntoAMissingSaveFolder)
{
    Put(game + "/level.dat", std::string("L\0V", 3));
    // Copying returns 0 on success. The missing folders copies/a are made inside the save area,
    // and the embedded NUL is kept, so all three bytes arrive.
    EXPECT_EQ(Real("file_copy", {S("level.dat"), S("copies/a/level.dat")}), 0);
    EXPECT_EQ(Get(save + "/copies/a/level.dat"), std::string("L\0V", 3));
    // The save-area copy is now the source that wins.
    Put(save + "/level.dat", "saved");
    // With the same name in both places, the save-area file is the one copied.
    EXPECT_EQ(Real("file_copy", {S("level.dat"), S("b.dat")}), 0);
    EXPECT_EQ(Get(save + "/b.dat"), "saved");
}

TEST_F(FileSystem, CopyOntoItselfKeepsTheFile)
{
    Put(save + "/self.txt", "keep me");
    // Copying a file onto itself returns 0 and keeps its content instead of emptying it.
    EXPECT_EQ(Real("file_copy", {S("self.txt"), S("self.txt")}), 0);
    EXPECT_EQ(Get(save + "/self.txt"), "keep me");
}

TEST_F(FileSystem, CopyFailures)
{
    // A failed copy returns -1 and logs which side could not be opened.
    EXPECT_EQ(Real("file_copy", {S("missing.txt"), S("x.txt")}), -1);
    EXPECT_NE(m_Log.text.find("Unable to open source file missing.txt\n"), std::string::npos) << m_Log.text;
    Put(game + "/src.txt", "s");
    EXPECT_EQ(Real("file_copy", {S("src.txt"), S("/etc/fw_never.txt")}), -1);
    EXPECT_NE(m_Log.text.find("Unable to open destination file /etc/fw_never.txt\n"), std::string::npos);
    // The refused absolute destination was not created.
    EXPECT_FALSE(Exists("/etc/fw_never.txt"));
}

TEST_F(FileSystem, Directories)
{
    mkdir((game + "/gamedir").c_str(), 0777);
    // Existence checks look in the game folder too, but creation goes into the save area and makes
    // every missing level, returning 1.
    EXPECT_EQ(Real("directory_exists", {S("gamedir")}), 1);
    EXPECT_EQ(Real("directory_exists", {S("made")}), 0);
    EXPECT_EQ(Real("directory_create", {S("made/deep/er")}), 1);
    EXPECT_TRUE(IsDir(save + "/made/deep/er"));
    EXPECT_EQ(Real("directory_exists", {S("made/deep")}), 1);
    Put(save + "/made/deep/file.txt", "x");
    // Destroying removes the folder with all its content, including the file two levels down.
    Call("directory_destroy", {S("made")});
    EXPECT_FALSE(Exists(save + "/made"));
    // A folder of the game is never removed, and nothing outside the save area is made.
    Call("directory_destroy", {S("gamedir")});
    EXPECT_TRUE(IsDir(game + "/gamedir"));
    EXPECT_EQ(Real("directory_create", {S("../outside")}), 0);
    EXPECT_FALSE(Exists(root + "/outside"));
    // Destroying a folder that does not exist reports nothing.
    Call("directory_destroy", {S("never-there")});
    EXPECT_TRUE(NothingReported());
}

TEST_F(FileSystem, FindByAttributes)
{
    Put(save + "/plain.txt", "p");
    Put(save + "/.hidden.txt", "h");
    Put(game + "/plain.txt", "both places");
    Put(game + "/game.txt", "g");
    mkdir((save + "/folder.txt").c_str(), 0777);
    struct Case {
        double attributes;
        std::set<std::string> names;
    } cases[] = {
        {0, {"plain.txt", ".hidden.txt", "game.txt"}},
        {FILE_ATTR_DIRECTORY, {"plain.txt", ".hidden.txt", "game.txt", "folder.txt"}},
        {FILE_ATTR_HIDDEN, {".hidden.txt"}},
        {FILE_ATTR_HIDDEN | FILE_ATTR_DIRECTORY, {".hidden.txt", "folder.txt"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> found;
        for (std::string n = Text("file_find_first", {S("*.txt"), R(c.attributes)}); n != "<none>" && found.size() < 100;
             n = Text("file_find_next", {}))
            found.push_back(n);
        std::set<std::string> unique(found.begin(), found.end());
        EXPECT_EQ(unique.size(), found.size()) << "a name in both places is listed once";
        EXPECT_EQ(unique, c.names) << c.attributes;
        EXPECT_EQ(Text("file_find_next", {}), "<none>");
    }
}

TEST_F(FileSystem, FindCloseAndEmptySearches)
{
    Put(save + "/a.sav", "1");
    Put(save + "/b.sav", "2");
    EXPECT_NE(Text("file_find_first", {S("*.sav"), R(0)}), "<none>");
    Call("file_find_close", {});
    // Closing ends the search, so the next call finds nothing even though b.sav was still
    // unlisted.
    EXPECT_EQ(Text("file_find_next", {}), "<none>");
    EXPECT_EQ(Text("file_find_first", {S("*.none"), R(0)}), "<none>");
    EXPECT_EQ(Text("file_find_next", {}), "<none>");
    // A pattern that climbs out of the roots finds nothing, whatever attribute mask is given.
    EXPECT_EQ(Text("file_find_first", {S("../*"), R(0x10)}), "<none>") << "no search outside the two roots";
}

TEST_F(FileSystem, Attributes)
{
    Put(save + "/a.txt", "a");
    Put(game + "/.g", "g");
    EXPECT_EQ(Real("file_attributes", {S("a.txt")}), FILE_ATTR_ARCHIVE);
    // A dot-named file counts as hidden and also has the archive flag. The second argument is
    // optional.
    EXPECT_EQ(Real("file_attributes", {S(".g"), R(0)}), FILE_ATTR_ARCHIVE | FILE_ATTR_HIDDEN);
    EXPECT_EQ(Real("file_attributes", {S("none")}), 0);
    EXPECT_EQ(Real("file_attributes", {R(2)}), 0);
}

TEST_F(FileSystem, FileNameParts)
{
    Put(save + "/saved.txt", "x");
    Put(game + "/shipped.txt", "x");
    struct Case {
        const char* path;
        const char* name;
        const char* dir;
        const char* folder;  // filename_path
        const char* drive;
        const char* ext;
    } cases[] = {
        {"C:\\dir\\file.txt", "file.txt", "C:\\dir", "C:\\dir\\", "C:", ".txt"},
        {"dir/sub/file.tar.gz", "file.tar.gz", "dir/sub", "dir/sub/", "", ".gz"},
        {"noext", "noext", "", "", "", ""},
        {"missing.txt", "missing.txt", "", "", "", ".txt"},
        {".hidden", ".hidden", "", "", "", ".hidden"},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text("filename_name", {S(c.path)}), c.name) << c.path;
        EXPECT_EQ(Text("filename_dir", {S(c.path)}), c.dir) << c.path;
        EXPECT_EQ(Text("filename_path", {S(c.path)}), c.folder) << c.path;
        EXPECT_EQ(Text("filename_drive", {S(c.path)}), c.drive) << c.path;
        EXPECT_EQ(Text("filename_ext", {S(c.path)}), c.ext) << c.path;
    }
    // A bare name that exists gives the folder it was found in.
    EXPECT_EQ(Text("filename_path", {S("saved.txt")}), save + "/");
    EXPECT_EQ(Text("filename_dir", {S("saved.txt")}), save);
    EXPECT_EQ(Text("filename_path", {S("shipped.txt")}), game + "/");
    // A number in place of the path gives no text.
    for (const char* f : {"filename_name", "filename_drive", "filename_ext"})
        EXPECT_EQ(Text(f, {R(1)}), "<none>") << f;
    EXPECT_TRUE(NothingReported());
}

TEST_F(FileSystem, FilenamePathAndDirWithoutTextAreFatal)
{
    struct Case {
        const char* name;
        TestValue argument;
        const char* message;
    } cases[] = {
        {"filename_path", R(0), "null string passed to filename_path"},
        {"filename_path", NoText(), "null string passed to filename_path"},
        {"filename_dir", NoText(), "null string passed to filename_dir"},
        {"filename_dir", R(0), "null string passed to filename_dir"},
    };
    // A fatal error ends the game, so later reports are dropped: the error
    // raised is read directly.
    for (const Case& c : cases) {
        // The flag is cleared for every case, so each call must raise the error again.
        g_RuntimeErrorRaised = false;
        Call(c.name, {c.argument});
        EXPECT_TRUE(g_RuntimeErrorRaised) << c.name;
        EXPECT_STREQ(g_RuntimeErrorText, c.message);
    }
}

TEST_F(FileSystem, ChangeExtension)
{
    struct Case {
        const char* path;
        const char* ext;
        const char* result;
    } cases[] = {
        {"a.txt", ".png", "a.png"},
        {"a.txt", "png", "apng"},
        {"a", "png", "a.png"},
        {"a", ".png", "a.png"},
        {"a", "", "a"},
        {"a.b.c", ".d", "a.b.d"},
        {"a.txt", "", "a"},
        {"saves.v2/slot", ".sav", "saves.v2/slot.sav"},
        {"saves.v2\\slot.old", ".sav", "saves.v2\\slot.sav"},
        {"", "x", ".x"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text("filename_change_ext", {S(c.path), S(c.ext)}), c.result) << c.path;
    // A non-string in either position gives no text.
    EXPECT_EQ(Text("filename_change_ext", {R(1), S(".x")}), "<none>");
    EXPECT_EQ(Text("filename_change_ext", {S("a"), R(1)}), "<none>");
}

TEST_F(FileSystem, ExecuteProgramPassesArgumentsAsTheyAreWithoutAShell)
{
    // A shell would split at the semicolon and run the substitution; the
    // program gets each quoted group as one argument instead.
    EXPECT_EQ(Real("execute_program", {S("/usr/bin/touch"), S("\"$(echo pwned) x\" a;b"), R(1)}), 0);
    // The program ran in the game folder, the working folder, and the quoted group arrived as one
    // argument.
    EXPECT_TRUE(Exists(game + "/$(echo pwned) x"));
    EXPECT_TRUE(Exists(game + "/a;b"));
    EXPECT_FALSE(Exists(game + "/pwned x"));
    EXPECT_FALSE(Exists(game + "/a"));
    // A program that cannot be started returns -1 and logs its name.
    EXPECT_EQ(Real("execute_program", {S("/nonexistent/program"), S(""), R(1)}), -1);
    EXPECT_NE(m_Log.text.find("Cannot execute /nonexistent/program\n"), std::string::npos) << m_Log.text;
}

TEST_F(FileSystem, ExecuteShellFailuresAndMissingFile)
{
    // A number as the target returns 0.
    EXPECT_EQ(Real("execute_shell", {R(0), S("")}), 0);
    // A target that cannot be opened returns -1 and is logged.
    EXPECT_EQ(Real("execute_shell", {S("ftp://example.invalid/"), S("")}), -1);
    EXPECT_NE(m_Log.text.find("Cannot execute ftp://example.invalid/\n"), std::string::npos) << m_Log.text;
}

TEST_F(FileSystem, EnvironmentAndParameters)
{
    setenv("FW_FILE_TEST_VAR", "value 1", 1);
    unsetenv("FW_FILE_TEST_UNSET");
    EXPECT_EQ(Text("environment_get_variable", {S("FW_FILE_TEST_VAR")}), "value 1");
    // An unset variable gives no text.
    EXPECT_EQ(Text("environment_get_variable", {S("FW_FILE_TEST_UNSET")}), "<none>");

    Run_ClearCommandArgs();
    for (const char* token : {"/opt/game/runner", "-game", "my game.win", "extra"}) Run_AppendCommandArg(token);
    double count = Real("parameter_count", {});
    // The program path is counted as parameter 0, so four tokens give a count of 4.
    ASSERT_EQ(count, 4);
    EXPECT_EQ(Text("parameter_string", {R(0)}), "/opt/game/runner");
    EXPECT_EQ(Text("parameter_string", {R(2)}), "my game.win");
    // Indexes at the count or below 0 give no text.
    EXPECT_EQ(Text("parameter_string", {R(count)}), "<none>");
    EXPECT_EQ(Text("parameter_string", {R(-1)}), "<none>");
    // The arguments are cleared again so later tests start without them.
    Run_ClearCommandArgs();
}

} // namespace
