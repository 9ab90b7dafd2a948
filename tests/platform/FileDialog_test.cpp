/*
 * Tests the game-file dialog against a fake zenity script that is the only program on PATH. The
 * script records each argument it gets on its own line, then runs a shell answer set by each case.
 * Each case writes the script with FakeZenity, calls the dialog and reads the recorded arguments
 * back with Args. The cases check which printed paths count as chosen, that the filter is passed
 * as separate arguments, that a too-small buffer yields nothing, and that no dialog runs without a
 * display.
 */
#include "platform/FileDialog.h"

#include "base/Console.h"
#include "base/MemoryManager.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A stand-in "zenity" on PATH: it records its arguments, one a line, and
// answers with the script's text. A display is pretended.
class FileDialog : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/fw_dialog_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder = tmpl;
        // PATH holds only the temporary folder, so the only zenity found is the one FakeZenity
        // writes, and there is none before it is written.
        setenv("PATH", folder.c_str(), 1);
        setenv("DISPLAY", ":99", 1);
        g_Headless = false;
        // The space in the game's name checks that the printed path is taken whole.
        game = folder + "/my game.win";
        FILE* f = std::fopen(game.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    void TearDown() override { std::system(("/bin/rm -rf '" + folder + "'").c_str()); }

    void FakeZenity(const std::string& answer)
    {
        std::string path = folder + "/zenity";
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The %% leaves a literal % in the script for sh's printf; the per-case answer runs only
        // after the arguments are saved.
        std::fprintf(f, "#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done > '%s/args'\n%s\n", folder.c_str(),
                     answer.c_str());
        std::fclose(f);
        chmod(path.c_str(), 0755);
    }
    std::string Args()
    {
        FILE* f = std::fopen((folder + "/args").c_str(), "r");
        // A missing args file means the script was never started.
        if (!f) return "<not run>";
        std::string out;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, f)) out += buffer;
        std::fclose(f);
        return out;
    }

    std::string folder;
    std::string game;
};

} // namespace

TEST_F(FileDialog, AnswersOfTheDialog)
{
    // Only a printed path naming an existing regular file counts as chosen; a missing file, a
    // folder, a cancel or empty output gives null.
    struct Case {
        const char* name;
        std::string script; // after the arguments are recorded
        bool chosen;
    } cases[] = {
        {"an existing file", "echo '" + game + "'", true},
        {"cancelled", "exit 1", false},
        {"a file that does not exist", "echo '" + folder + "/gone.win'", false},
        {"a folder", "echo '" + folder + "'", false},
        {"nothing printed", "exit 0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeZenity(c.script);
        char* path = Platform_ChooseGameFile();
        EXPECT_EQ(path != nullptr, c.chosen);
        if (path) {
            EXPECT_EQ(std::string(path), game);
            MemoryManager_Free(path);
        }
    }
}

TEST_F(FileDialog, ArgumentsAreAVectorNotAShellLine)
{
    FakeZenity("exit 1");
    const char filter[] = "Games $(touch pwned) (*.win)\0*.win;*.*\0";
    char buffer[256];
    EXPECT_FALSE(Platform_OpenFileDialog(nullptr, filter, buffer, sizeof buffer));
    // The filter's description and pattern pair becomes one --file-filter argument, with ';'
    // turned into a space and *.* into *. The $(...) text arrives unexpanded, so no pwned file
    // appears.
    EXPECT_EQ(Args(), "--file-selection\n--title=Open\n--file-filter=Games $(touch pwned) (*.win) | *.win *\n");
    EXPECT_NE(access((folder + "/pwned").c_str(), F_OK), 0);
    EXPECT_NE(access("pwned", F_OK), 0);
}

TEST_F(FileDialog, APathThatDoesNotFitIsNotChosen)
{
    FakeZenity("echo '" + game + "'");
    char buffer[8];
    // The path is longer than 8 bytes, so the call fails and leaves the buffer as an empty string.
    EXPECT_FALSE(Platform_OpenFileDialog(nullptr, nullptr, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
}

TEST_F(FileDialog, NoDialogWhenNobodyCanAnswer)
{
    FakeZenity("echo '" + game + "'");
    struct Case {
        const char* name;
        bool headless;
        const char* display;
    } cases[] = {
        {"headless", true, ":99"},
        {"no display", false, nullptr},
        {"empty display", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_Headless = c.headless;
        if (c.display) setenv("DISPLAY", c.display, 1);
        else unsetenv("DISPLAY");
        // Both display variables are cleared, so neither can make a dialog possible.
        unsetenv("WAYLAND_DISPLAY");
        EXPECT_EQ(Platform_ChooseGameFile(), nullptr);
        EXPECT_EQ(Args(), "<not run>");
    }
}

TEST_F(FileDialog, NoZenityReportsCancel)
{
    // PATH holds only the empty folder.
    EXPECT_EQ(Platform_ChooseGameFile(), nullptr);
}
