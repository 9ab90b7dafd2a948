/*
 * Tests the command-line tokenizer, the option parser and the argument-vector joiner through the
 * process-wide globals that they set. Tokens collects what Main_NextArgument lists in
 * g_CommandArgs. ResetOptions frees the string options and clears the flags that a parse leaves in
 * place, so that each case of a table starts fresh. Since some options survive from one parse to
 * the next, a test that does not reset them sees what earlier tests set.
 */
#include "app/CommandLine.h"

#include "audio/Audio_Main.h"
#include "base/Console.h"
#include "base/GamePaths.h"
#include "base/MemoryManager.h"
#include "common/KeepGlobal.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/overlay/Graphics_Overlay.h"
#include "net/zzSocket.h"
#include "runner/input/IO_Input.h"
#include "script/Code_Exec.h"
#include "script/ExtDLL.h"
#include "script/VM.h"

#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

namespace {

// Tokens that the tokenizer reads from text, one Main_NextArgument call at a
// time, as the option parser walks it.
std::vector<std::string> Tokens(const char* text)
{
    // The list is cleared so that only this text's tokens are returned. The loop relies on every
    // call moving the position forward until the terminator is reached.
    Run_ClearCommandArgs();
    int pos = 0;
    while (text[pos] != 0) pos = Main_NextArgument(pos, text);
    // The tokens are copied out of the list because the next clear discards them.
    std::vector<std::string> out;
    for (int i = 0; i < g_CommandArgs.count; ++i) out.push_back(g_CommandArgs.args[i]);
    return out;
}

void FreeText(char*& text)
{
    // The pointer is set to null so that a later parse or reset does not free it a second time.
    if (text) MemoryManager_Free(text);
    text = nullptr;
}

// Back to the state of a fresh process, so the cases of a table do not see
// each other's options.
void ResetOptions()
{
    Run_ClearCommandArgs();
    FreeText(g_GameFileName);
    FreeText(g_LaunchArgs);
    FreeText(g_ExitGameName);
    FreeText(g_DirOption);
    FreeText(g_IORecordFileName);
    FreeText(g_ProfileDumpName);
    FreeText(g_LogFiles.outputName);
    FreeText(g_LogFiles.debugName);
    // A parse does not reset these options itself (see
    // EveryParseResetsSomeOptionsAndKeepsTheOthers), so they are cleared here.
    g_LogFiles.outputEnabled = g_LogFiles.debugEnabled = false;
    g_TraceCalls = g_NoErrorDialogs = g_ExternalCallsDisabled = false;
    g_DeviceSwitches = SDeviceSwitches{};
    g_NetSettings.debug = false;
    g_ProfileDumpInterval = 0;
}

std::string Text(const char* text)
{
    // This turns a null into comparable text, so EXPECT_EQ never builds a std::string from a null
    // pointer.
    return text ? text : "<null>";
}

} // namespace

TEST(CommandLine, TokensSplitAtSeparatorsOutsideQuotes)
{
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"-game \"/My Games/x.win\" -debug", {"-game", "/My Games/x.win", "-debug"}},
        {"a\tb\x01" "c\x1f" "d", {"a", "b", "c", "d"}},          // every byte 1..32 separates
        {"ab\"c d\"e", {"abc de"}},                              // quotes toggle mid-token
        {"  a   b   ", {"a", "b"}},                              // trailing separators read nothing
        {"\"\" x", {"", "x"}},                                   // an empty quoted token is a token
        {"\"open quote to the end", {"open quote to the end"}},  // unterminated quote
        {"Spiel/\xc3\x84rger.win x", {"Spiel/\xc3\x84rger.win", "x"}}, // non-ASCII stays in the token
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Tokens(c.text), c.tokens);
    }
}

TEST(CommandLine, NextArgumentReturnsThePositionThatEndedTheToken)
{
    // Two spaces are skipped and "ab" ends at the space at index 4. The next call skips to the
    // quote at 6, reads "c d", and ends past the closing quote at 11, which is the length of the
    // text.
    const char* text = "  ab  \"c d\"";
    int pos = Main_NextArgument(0, text);
    EXPECT_EQ(pos, 4);
    EXPECT_STREQ(g_CommandToken, "ab");
    pos = Main_NextArgument(pos, text);
    EXPECT_EQ(pos, (int)std::strlen(text));
    EXPECT_STREQ(g_CommandToken, "c d");
    // At the end, and for a null text, nothing is read and the position stays.
    EXPECT_EQ(Main_NextArgument(pos, text), pos);
    EXPECT_STREQ(g_CommandToken, "");
    // With a null text, the position passed in (3) comes straight back.
    EXPECT_EQ(Main_NextArgument(3, nullptr), 3);
}

TEST(CommandLine, OverlongTokenIsCutAndTheNextTokenIsIntact)
{
    // 5000 characters exceed COMMAND_TOKEN_SIZE, so the token keeps COMMAND_TOKEN_SIZE - 1 of
    // them, leaving room for the terminator. The rest of the run is skipped, and "next" is read
    // whole.
    std::string text(5000, 'x');
    text += " next";
    std::vector<std::string> tokens = Tokens(text.c_str());
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0], std::string(COMMAND_TOKEN_SIZE - 1, 'x'));
    EXPECT_EQ(tokens[1], "next");
}

TEST(CommandLine, AtMostHundredTokensAreListedButLaterOptionsStillApply)
{
    // Tokens t0 to t149 fill the list; "t99" is the 100th, so it is the last one listed. "-trace"
    // is the 151st token, past the list, and it must still take effect.
    std::string text;
    for (int i = 0; i < 150; ++i) {
        text += 't';
        text += std::to_string(i);
        text += ' ';
    }
    text += "-trace";
    Main_ParseCommandLine(text.c_str());
    EXPECT_EQ(g_CommandArgs.count, COMMAND_MAX_ARGS);
    EXPECT_STREQ(g_CommandArgs.args[COMMAND_MAX_ARGS - 1], "t99");
    EXPECT_TRUE(g_TraceCalls);
}

TEST(CommandLine, OptionsOfTheTable)
{
    struct Case {
        const char* name;
        const char* line;
        std::function<void()> check;
    } cases[] = {
        {"quoted game path, then -debug ignored", "fwrunner -game \"/My Games/a b.win\" -debug",
         [] {
             EXPECT_EQ(Text(g_GameFileName), "/My Games/a b.win");
             // -debug sets the FPS overlay only while no game is named, and here -game came first.
             EXPECT_EQ(g_DebugOverlayFlags, 0u);
         }},
        {"-debug before any game", "fwrunner -debug", [] { EXPECT_EQ(g_DebugOverlayFlags, OVERLAY_FPS); }},
        {"-debug then -audiodebug", "-debug -audiodebug",
         [] { EXPECT_EQ(g_DebugOverlayFlags, OVERLAY_FPS | OVERLAY_AUDIO_CHANNELS); }},
        {"-game at the end gives an empty name", "fwrunner -game",
         [] {
             ASSERT_NE(g_GameFileName, nullptr);
             EXPECT_STREQ(g_GameFileName, "");
         }},
        {"empty game name then -debug: a game is named", "-game \"\" -debug",
         [] { EXPECT_EQ(g_DebugOverlayFlags, 0u); }},
        {"the later of two arguments wins", "-output a.txt -output b.txt -debugoutput d.txt",
         [] {
             EXPECT_TRUE(g_LogFiles.outputEnabled);
             EXPECT_EQ(Text(g_LogFiles.outputName), "b.txt");
             EXPECT_TRUE(g_LogFiles.debugEnabled);
             EXPECT_EQ(Text(g_LogFiles.debugName), "d.txt");
         }},
        {"launch URL with slashes and a trailing slash", "fwrunner fwplayer://level/2/",
         [] { EXPECT_EQ(Text(g_LaunchArgs), "level/2"); }},
        {"launch URL without slashes", "fwplayer:abc", [] { EXPECT_EQ(Text(g_LaunchArgs), "abc"); }},
        {"no colon: an ordinary token", "fwplayerabc",
         [] {
             // Without a colon, the token is not a launch URL, and it is listed like any other
             // token.
             EXPECT_EQ(g_LaunchArgs, nullptr);
             EXPECT_EQ(g_CommandArgs.count, 1);
         }},
        {"scheme and two slashes only", "fwplayer://", [] { EXPECT_EQ(Text(g_LaunchArgs), "/"); }},
        {"a later launch URL replaces the earlier", "fwplayer:one fwplayer:two",
         [] { EXPECT_EQ(Text(g_LaunchArgs), "two"); }},
        {"options are case-sensitive", "-DEBUG -Trace -HEADLESS",
         [] {
             EXPECT_EQ(g_DebugOverlayFlags, 0u);
             EXPECT_FALSE(g_TraceCalls);
             EXPECT_FALSE(g_Headless);
         }},
        {"flag options", "-trace -ext -noerrors -oldexec -noaudio -inawindow -steam -software -intel -networkdebug -vanillaGFX",
         [] {
             EXPECT_TRUE(g_TraceCalls);
             EXPECT_TRUE(g_ExtCallsSkipped);
             EXPECT_TRUE(g_NoErrorDialogs);
             // -oldexec turns byte code off, and -steam sets the flag that disables external
             // calls.
             EXPECT_FALSE(g_UseByteCode);
             EXPECT_TRUE(g_NoAudio);
             EXPECT_TRUE(g_InAWindow);
             EXPECT_TRUE(g_ExternalCallsDisabled);
             EXPECT_TRUE(g_DeviceSwitches.softwareVertexProcessing);
             EXPECT_TRUE(g_DeviceSwitches.intelWorkarounds);
             EXPECT_TRUE(g_NetSettings.debug);
             EXPECT_TRUE(g_DeviceSwitches.vanillaGFX);
         }},
        {"options with arguments", "-exit back.win -dir /tmp/d -record in.rec -profiledump prof.txt 25",
         [] {
             EXPECT_EQ(Text(g_ExitGameName), "back.win");
             EXPECT_EQ(Text(g_DirOption), "/tmp/d");
             EXPECT_TRUE(g_IORecord);
             // -record sets recording only.
             EXPECT_FALSE(g_IOPlayback);
             EXPECT_EQ(Text(g_IORecordFileName), "in.rec");
             EXPECT_EQ(Text(g_ProfileDumpName), "prof.txt");
             EXPECT_EQ(g_ProfileDumpInterval, 25);
         }},
        {"playback shares the record file name", "-record a.rec -playback b.rec",
         [] {
             EXPECT_TRUE(g_IOPlayback);
             // -playback stores its file in the same name that -record used, so the later option
             // wins.
             EXPECT_EQ(Text(g_IORecordFileName), "b.rec");
         }},
        {"-profiledump at the end reads empty arguments", "-profiledump",
         [] {
             // At the end of the line, the option's arguments read as empty: an empty file name
             // and an interval of 0.
             EXPECT_EQ(Text(g_ProfileDumpName), "");
             EXPECT_EQ(g_ProfileDumpInterval, 0);
         }},
        {"option arguments are listed too", "fwrunner -game g.win other",
         [] {
             // The game name is listed as well, so four tokens are listed, not three.
             ASSERT_EQ(g_CommandArgs.count, 4);
             EXPECT_STREQ(g_CommandArgs.args[0], "fwrunner");
             EXPECT_STREQ(g_CommandArgs.args[2], "g.win");
             EXPECT_STREQ(g_CommandArgs.args[3], "other");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetOptions();
        Main_ParseCommandLine(c.line);
        c.check();
    }
    // This leaves the globals clean for the tests that follow.
    ResetOptions();
}

TEST(CommandLine, DebugIsIgnoredWhenDataWinWasFound)
{
    // A game name that is already set before the parse also suppresses -debug.
    g_GameFileName = MemStrDup("/games/data.win");
    Main_ParseCommandLine("fwrunner -debug");
    EXPECT_EQ(g_DebugOverlayFlags, 0u);
}

TEST(CommandLine, EveryParseResetsSomeOptionsAndKeepsTheOthers)
{
    Main_ParseCommandLine("-trace -ext -record r.rec -playback p.rec -noaudio -inawindow -oldexec -audiodebug -steam");
    // An empty parse clears the recording, playback, audio, window and ext flags, turns byte code
    // back on, clears the overlay flags and empties the list.
    Main_ParseCommandLine("");
    EXPECT_FALSE(g_ExtCallsSkipped);
    EXPECT_FALSE(g_IORecord);
    EXPECT_FALSE(g_IOPlayback);
    EXPECT_FALSE(g_NoAudio);
    EXPECT_FALSE(g_InAWindow);
    EXPECT_TRUE(g_UseByteCode);
    EXPECT_EQ(g_DebugOverlayFlags, 0u);
    EXPECT_EQ(g_CommandArgs.count, 0);
    // Kept from the earlier parse.
    EXPECT_TRUE(g_TraceCalls);
    // -steam set this, and it is not reset by a parse.
    EXPECT_TRUE(g_ExternalCallsDisabled);
    EXPECT_EQ(Text(g_IORecordFileName), "p.rec");
}

TEST(CommandLine, NullTextOnlyResetsAndKeepsTheListedTokens)
{
    Main_ParseCommandLine("a b -noaudio");
    // A null text resets the flags but leaves the list of the previous parse untouched.
    Main_ParseCommandLine(nullptr);
    EXPECT_FALSE(g_NoAudio);
    EXPECT_EQ(g_CommandArgs.count, 3);
}

TEST(CommandLine, HeadlessAndLogFilesReachTheConsoles)
{
    KeepGlobal keepHeadless(g_Headless);
    char path[] = "/tmp/fw_cmdline_XXXXXX";
    // mkstemp creates a unique file. It is closed at once because the parser opens the log file by
    // its path.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The path is quoted so that any separator byte in it cannot split it into two tokens.
    std::string line = std::string("-headless -debugoutput \"") + path + "\"";
    Main_ParseCommandLine(line.c_str());
    EXPECT_TRUE(g_Headless);
    testing::internal::CaptureStdout();
    g_DebugConsole->Output("to the log %d%%\n", 5);
    // In headless mode, with debug output sent to a file, nothing of the debug console's output
    // reaches stdout.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    FILE* f = std::fopen(path, "r");
    ASSERT_NE(f, nullptr);
    char buffer[64] = {};
    ASSERT_NE(std::fgets(buffer, sizeof buffer, f), nullptr);
    std::fclose(f);
    unlink(path);
    // The file holds the formatted line, with %d filled in and %% written as a single %.
    EXPECT_STREQ(buffer, "to the log 5%\n");
}

TEST(CommandLine, ArgumentVectorSurvivesTheTripThroughTheCommandLine)
{
    struct Case {
        std::vector<const char*> argv;
        std::vector<std::string> tokens;
    } cases[] = {
        {{"/opt/fw/fwrunner", "-game", "/home/p/My Games/a.win"}, {"/opt/fw/fwrunner", "-game", "/home/p/My Games/a.win"}},
        {{"fwrunner", "", "x"}, {"fwrunner", "", "x"}},                  // empty arguments keep their place
        {{"fwrunner", "tab\there", "new\nline"}, {"fwrunner", "tab\there", "new\nline"}},
        {{"fwrunner", "\xc3\xa9t\xc3\xa9 1"}, {"fwrunner", "\xc3\xa9t\xc3\xa9 1"}},
        {{"fwrunner", "say \"hi\""}, {"fwrunner", "say hi"}},           // quotes cannot be carried
        {{"fwrunner", "\"\""}, {"fwrunner", ""}},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const char* a : c.argv) argv.push_back(const_cast<char*>(a));
        // Joining and then tokenizing must give the arguments back. Tab and newline, being
        // separator bytes, survive, while embedded quotes are lost. The line comes from
        // MemoryManager and is freed once the case is done.
        char* line = Main_BuildCommandLine(static_cast<int>(argv.size()), argv.data());
        SCOPED_TRACE(line);
        EXPECT_EQ(Tokens(line), c.tokens);
        MemoryManager_Free(line);
    }
}
