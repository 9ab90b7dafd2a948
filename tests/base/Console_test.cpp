#include "base/Console.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the recording sink has received; appended under the console's lock.
std::string s_Sunk;
void RecordLine(const char* line) { s_Sunk += line; }

bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Points the two log settings at files in a fresh folder and restores the
// settings afterwards.
class ConsoleTest : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/fw_console_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_Dir = tmpl;
        m_OutputLog = m_Dir + "/output.log";
        m_DebugLog = m_Dir + "/debug.log";
    }
    void TearDown() override
    {
        Console_SetSink(nullptr);
        s_Sunk.clear();
        g_Headless = false;
        g_LogFiles.outputEnabled = g_LogFiles.debugEnabled = false;
        std::free(g_LogFiles.outputName);
        std::free(g_LogFiles.debugName);
        g_LogFiles.outputName = g_LogFiles.debugName = nullptr;
        std::string cmd = "rm -rf '" + m_Dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    void SetLogs(const std::string& output, const std::string& debug)
    {
        std::free(g_LogFiles.outputName);
        std::free(g_LogFiles.debugName);
        g_LogFiles.outputName = output.empty() ? nullptr : strdup(output.c_str());
        g_LogFiles.debugName = debug.empty() ? nullptr : strdup(debug.c_str());
        g_LogFiles.outputEnabled = !output.empty();
        g_LogFiles.debugEnabled = !debug.empty();
    }

    std::string m_Dir, m_OutputLog, m_DebugLog;
};

} // namespace

TEST_F(ConsoleTest, PercentSignsReachTheLogUnchanged)
{
    SetLogs("", m_DebugLog);
    testing::internal::CaptureStdout();
    g_DebugConsole->Output("%d%%\n", 50);
    // A text argument holding conversions is never read as a format again.
    g_DebugConsole->Output("%s", "100%s done %d%%\n");
    g_DebugConsole->Output("next\n");
    std::string expected = "50%\n100%s done %d%%\nnext\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    EXPECT_EQ(ReadFile(m_DebugLog), expected);
}

TEST_F(ConsoleTest, EachConsoleWritesOnlyItsOwnLog)
{
    SetLogs(m_OutputLog, m_DebugLog);
    g_DebugConsole->Output("debug %d\n", 1);
    g_OutputConsole->Output("output %s\n", "one");
    g_DebugConsole->Output("debug %d\n", 2);
    EXPECT_EQ(ReadFile(m_DebugLog), "debug 1\ndebug 2\n");
    EXPECT_EQ(ReadFile(m_OutputLog), "output one\n");

    // A log that is named but not switched on receives nothing.
    SetLogs(m_OutputLog + ".off", m_DebugLog + ".off");
    g_LogFiles.outputEnabled = g_LogFiles.debugEnabled = false;
    testing::internal::CaptureStdout();
    g_DebugConsole->Output("only stdout\n");
    g_OutputConsole->Output("only stdout\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "only stdout\nonly stdout\n");
    EXPECT_FALSE(Exists(m_OutputLog + ".off"));
    EXPECT_FALSE(Exists(m_DebugLog + ".off"));
}

TEST_F(ConsoleTest, HeadlessWritesNothingToStdoutButStillLogs)
{
    SetLogs(m_OutputLog, m_DebugLog);
    g_Headless = true;
    testing::internal::CaptureStdout();
    g_DebugConsole->Output("step %d\n", 7);
    g_OutputConsole->Output("error %s\n", "x");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ReadFile(m_DebugLog), "step 7\n");
    EXPECT_EQ(ReadFile(m_OutputLog), "error x\n");
}

TEST_F(ConsoleTest, LongMessageIsWholeOnStdoutAndCutInTheLog)
{
    SetLogs(m_OutputLog, "");
    std::string message(5000, 'x');
    message[0] = 'A';
    message[4094] = 'B';
    message[4095] = 'C';
    testing::internal::CaptureStdout();
    g_OutputConsole->Output("%s", message.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), message);
    std::string logged = ReadFile(m_OutputLog);
    ASSERT_EQ(logged.size(), 4095u);
    EXPECT_EQ(logged, message.substr(0, 4095));
    EXPECT_EQ(logged.back(), 'B');
}

// A message cut to the buffer keeps its own line break at the end of the cut
// text, in the log and the sink alike; one that fits, or has none, is as it was.
TEST_F(ConsoleTest, ACutMessageKeepsItsLineBreak)
{
    struct Case {
        size_t text;       // characters before the ending
        const char* end;   // the message's own ending
        std::string logged; // what reaches the log of that message
    };
    const size_t kKept = CONSOLE_BUFFER_SIZE - 1;
    const Case kCases[] = {
        {kKept - 1, "\n", std::string(kKept - 1, 'x') + "\n"},     // fits exactly
        {kKept, "\n", std::string(kKept - 1, 'x') + "\n"},         // one byte too long
        {5000, "\n", std::string(kKept - 1, 'x') + "\n"},
        {5000, "\r\n", std::string(kKept - 2, 'x') + "\r\n"},
        {kKept - 1, "\r\n", std::string(kKept - 2, 'x') + "\r\n"}, // the line feed is the one cut off
        {5000, "", std::string(kKept, 'x')},                      // no line break to keep
        {5000, "\n\n", std::string(kKept - 1, 'x') + "\n"},
    };
    for (const Case& c : kCases) {
        for (bool debug : {false, true}) {
            tagIConsole* console = debug ? g_DebugConsole : g_OutputConsole;
            const std::string& log = debug ? m_DebugLog : m_OutputLog;
            SetLogs(debug ? "" : log, debug ? log : "");
            std::remove(log.c_str());
            s_Sunk.clear();
            Console_SetSink(RecordLine);
            std::string message = std::string(c.text, 'x') + c.end;
            testing::internal::CaptureStdout();
            console->Output("%s", message.c_str());
            console->Output("next\n");
            EXPECT_EQ(testing::internal::GetCapturedStdout(), message + "next\n");
            std::string logged = ReadFile(log);
            EXPECT_EQ(logged, c.logged + "next\n") << c.text << " + " << std::strlen(c.end) << " debug " << debug;
            EXPECT_EQ(s_Sunk, logged);
        }
    }
}

// The cut never ends inside a UTF-8 character: one it would split is left out
// whole, with or without the line break after it. Bytes that are no UTF-8
// (continuation bytes with no lead byte) are cut where they fall.
TEST_F(ConsoleTest, ACutMessageEndsAtAWholeCharacter)
{
    struct Case {
        size_t text;        // ASCII bytes first
        std::string tail;   // then these
        std::string end;    // and the message's own ending
        std::string logged; // what reaches the log of that message
    };
    const size_t kKept = CONSOLE_BUFFER_SIZE - 1;
    const std::string e2 = "\xC3\xA9", e3 = "\xE2\x82\xAC", e4 = "\xF0\x9F\x98\x80";
    const std::string x = "x";
    auto xs = [](size_t n) { return std::string(n, 'x'); };
    const Case kCases[] = {
        {kKept - 2, e2, "", xs(kKept - 2) + e2},            // fits exactly
        {kKept - 1, e2, "", xs(kKept - 1)},                 // split after its first byte
        {kKept - 2, e3, "", xs(kKept - 2)},                 // split after two of three
        {kKept - 3, e4, "", xs(kKept - 3)},                 // split after three of four
        {kKept - 1, e4, "", xs(kKept - 1)},                 // split after one of four
        {kKept - 4, e4 + e4, "", xs(kKept - 4) + e4},       // the cut falls between two
        {kKept - 2, e2, "\n", xs(kKept - 2) + "\n"},        // the line break takes its place
        {kKept - 3, e2, "\n", xs(kKept - 3) + e2 + "\n"},
        {kKept - 4, e3, "\r\n", xs(kKept - 4) + "\r\n"},
        {kKept - 2, e2 + x, "\n", xs(kKept - 2) + "\n"},
        {kKept - 1, "\x80\x80\x80\x80", "", xs(kKept - 1) + "\x80"}, // no lead byte
    };
    for (const Case& c : kCases) {
        SetLogs("", m_DebugLog);
        std::remove(m_DebugLog.c_str());
        s_Sunk.clear();
        Console_SetSink(RecordLine);
        std::string message = xs(c.text) + c.tail + c.end;
        testing::internal::CaptureStdout();
        g_DebugConsole->Output("%s", message.c_str());
        g_DebugConsole->Output("next\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), message + "next\n");
        std::string logged = ReadFile(m_DebugLog);
        EXPECT_EQ(logged, c.logged + "next\n") << c.text << " + " << c.tail.size() << " + " << c.end.size();
        EXPECT_EQ(s_Sunk, logged);
    }
}

TEST_F(ConsoleTest, BothLogsInOneFileKeepTheOrderOfLogging)
{
    SetLogs(m_OutputLog, m_OutputLog);
    g_DebugConsole->Output("d1\n");
    g_OutputConsole->Output("o1\n");
    g_DebugConsole->Output("d2\n");
    g_OutputConsole->Output("o2\n");
    EXPECT_EQ(ReadFile(m_OutputLog), "d1\no1\nd2\no2\n");
}

TEST_F(ConsoleTest, NullFormatWritesNothingAnywhere)
{
    SetLogs(m_OutputLog, m_DebugLog);
    const char* none = nullptr;
    testing::internal::CaptureStdout();
    g_DebugConsole->Output(none);
    g_OutputConsole->Output(none);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(Exists(m_OutputLog));
    EXPECT_FALSE(Exists(m_DebugLog));
}

TEST_F(ConsoleTest, LogThatCannotBeOpenedIsSkippedAndTriedAgain)
{
    // The log's folder does not exist yet: the line still reaches stdout.
    std::string log = m_Dir + "/later/debug.log";
    SetLogs("", log);
    testing::internal::CaptureStdout();
    g_DebugConsole->Output("lost\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "lost\n");
    ASSERT_EQ(mkdir((m_Dir + "/later").c_str(), 0700), 0);
    g_DebugConsole->Output("kept\n");
    EXPECT_EQ(ReadFile(log), "kept\n");
}

TEST_F(ConsoleTest, SinkReceivesEveryLineOfBothConsolesAsLogged)
{
    SetLogs(m_OutputLog, m_DebugLog);
    g_Headless = true; // the sink is fed also when nothing is echoed
    Console_SetSink(RecordLine);
    std::string message(5000, 'x');
    g_DebugConsole->Output("step %d%%\n", 7);
    g_OutputConsole->Output("%s", message.c_str());
    EXPECT_EQ(s_Sunk, "step 7%\n" + message.substr(0, CONSOLE_BUFFER_SIZE - 1));
    EXPECT_EQ(s_Sunk, ReadFile(m_DebugLog) + ReadFile(m_OutputLog));

    // Without a sink the lines still reach the logs, and nothing else.
    Console_SetSink(nullptr);
    s_Sunk.clear();
    g_DebugConsole->Output("after\n");
    EXPECT_EQ(s_Sunk, "");
    EXPECT_EQ(ReadFile(m_DebugLog), "step 7%\nafter\n");
}

TEST_F(ConsoleTest, LinesFromManyThreadsAreNeverInterleaved)
{
    SetLogs("", m_DebugLog);
    g_Headless = true;
    Console_SetSink(RecordLine);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            std::string line(300, (char)('a' + t));
            for (int i = 0; i < 200; ++i) g_DebugConsole->Output("%s\n", line.c_str());
        });
    for (std::thread& t : threads) t.join();
    // Both the log and the sink hold 800 whole lines.
    for (const std::string& text : {ReadFile(m_DebugLog), s_Sunk}) {
        std::istringstream in(text);
        std::string line;
        int lines = 0;
        while (std::getline(in, line)) {
            ASSERT_EQ(line.size(), 300u);
            ASSERT_EQ(line.find_first_not_of(line[0]), std::string::npos);
            ++lines;
        }
        EXPECT_EQ(lines, 800);
    }
}
