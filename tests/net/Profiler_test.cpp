// The profiler: the call tree of blocks, the debugger's transfer with its
// frame records, and the text report.
#include "base/Buffer.h"
#include "base/Console.h"
#include "base/LoadSave.h"
#include "base/Profiler.h"
#include "common/CaptureConsole.h"
#include "net/Profiler_Report.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies the bytes written so far, up to the buffer's current position, into 32-bit words. The
// position is divided by 4 with truncation, so a trailing partial word would be dropped.
std::vector<uint32_t> WordsOf(IBuffer& b)
{
    std::vector<uint32_t> w((size_t)b.GetPosition() / 4);
    std::memcpy(w.data(), b.GetData(), w.size() * 4);
    return w;
}

// Every test reads what the profiler logs, and every test starts from an uninitialised profiler.
// The idle test depends on that, because it calls BeginFrame before any Init.
class ProfilerTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_Saved = g_DebugConsole;
        // Sends the debug console into m_Log so the tests can search the logged lines.
        g_DebugConsole = &m_Log;
    }
    void TearDown() override
    {
        // Frees the profiler so that its state does not leak into the next test.
        g_Profiler.Free();
        g_DebugConsole = m_Saved;
    }
    // Reads a whole file into a string. A file that cannot be opened reads as an empty string, so
    // a missing report simply fails the find checks.
    static std::string Read(const std::string& path)
    {
        std::ifstream f(path);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    TCaptureConsole m_Log;
    tagIConsole* m_Saved = nullptr;
};

TEST_F(ProfilerTest, BlocksFormATreeAndTheTransferCarriesItWithTheFrameRecords)
{
    g_Profiler.Init(nullptr, 0);
    g_Profiler.SetEnabled(true);
    g_Profiler.BeginFrame();
    ASSERT_EQ(g_ProfilerActive, 1);
    g_Profiler.BeginBlock(PROFILE_KIND_CODE, 5);  // a script
    g_Profiler.BeginBlock(PROFILE_KIND_PHASE, 0); // a phase inside it
    g_Profiler.EndBlock();
    g_Profiler.EndBlock();
    g_Profiler.BeginBlock(PROFILE_KIND_BUILTIN, 3);
    g_Profiler.EndBlock();
    g_Profiler.EndBlock(); // nothing open: changes nothing
    g_Profiler.EndFrame();

    Buffer_Standard b(64, eBuffer_Grow, 1);
    g_Profiler.WriteToBuffer(&b);
    std::vector<uint32_t> w = WordsOf(b);
    // The transfer is laid out as follows. There are 5 header words, then 4 samples of 5 words
    // each, then 1 word that marks the frame records. After that come 3 more words, then 4 frame
    // samples of 3 words each, for 41 words in all.
    ASSERT_EQ(w.size(), 5u + 4 * 5 + 1 + 3 + 4 * 3);
    EXPECT_EQ(w[0], 1u); // frames
    EXPECT_EQ(w[4], 4u); // samples: the root, the script, the phase, the built-in
    // In each sample, word 0 is the key, word 1 is the call count, word 3 is the first child and
    // word 4 is the next sibling. Word 2 is not checked. A value of -1 means there is none.
    struct Sample {
        uint32_t key, calls;
        int32_t child, next;
    } expected[] = {{0, 0, 1, -1}, {100005, 1, 2, 3}, {600000, 1, -1, -1}, {3, 1, -1, -1}};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const uint32_t* s = &w[5 + 5 * i];
        EXPECT_EQ(s[0], expected[i].key);
        EXPECT_EQ(s[1], expected[i].calls);
        EXPECT_EQ((int32_t)s[3], expected[i].child);
        EXPECT_EQ((int32_t)s[4], expected[i].next);
    }
    // The frame section starts at word 25, which is 5 + 4 * 5.
    const uint32_t* frames = &w[25];
    EXPECT_EQ(frames[0], 1u); // frame records follow
    EXPECT_EQ(frames[3], 4u); // sample count of the one frame
    EXPECT_EQ(frames[4 + 3], 100005u);
    // In the 3-word frame sample, the third word packs the next sibling into the high 16 bits and
    // the first child into the low 16 bits.
    EXPECT_EQ(frames[4 + 3 + 2], (3u << 16) | 2u); // next sibling 3, first child 2
    EXPECT_EQ(frames[4 + 6], 600000u);

    // The transfer reset the profile: right after it only s32 0.
    Buffer_Standard again(16, eBuffer_Grow, 1);
    g_Profiler.WriteToBuffer(&again);
    EXPECT_EQ(WordsOf(again), std::vector<uint32_t>{0});
}

TEST_F(ProfilerTest, IdleDisabledAndPausedRecordNothing)
{
    // Without Init, BeginFrame leaves g_ProfilerActive at 0.
    g_Profiler.BeginFrame(); // never initialised
    EXPECT_EQ(g_ProfilerActive, 0);
    g_Profiler.Init(nullptr, 0);
    g_Profiler.BeginFrame(); // not enabled
    EXPECT_EQ(g_ProfilerActive, 0);
    g_Profiler.SetEnabled(true);
    g_Profiler.BeginFrame();
    EXPECT_EQ(g_ProfilerActive, 1);
    Buffer_Standard b(16, eBuffer_Grow, 1);
    // Only a frame that has ended is transferred. While a frame is still open, the transfer holds
    // just the zero count.
    g_Profiler.WriteToBuffer(&b); // a frame in progress
    EXPECT_EQ(WordsOf(b), std::vector<uint32_t>{0});
    g_Profiler.SetPaused(true);
    // Pausing clears the active flag at once, even in the middle of a frame, and BeginFrame does
    // not set it again until the profiler is unpaused.
    EXPECT_EQ(g_ProfilerActive, 0);
    g_Profiler.EndFrame();
    g_Profiler.BeginFrame();
    EXPECT_EQ(g_ProfilerActive, 0);
    g_Profiler.SetPaused(false);
    g_Profiler.BeginFrame();
    // Disabling the profiler also clears the flag while a frame is open.
    g_Profiler.SetEnabled(false);
    EXPECT_EQ(g_ProfilerActive, 0);
}

TEST_F(ProfilerTest, TheReportMergesSamplesOfOneKeyAndCountsEmptyFrames)
{
    char tmpl[] = "/tmp/fw_profile_XXXXXX";
    // mkdtemp rewrites tmpl in place with the directory it made, so the later rmdir removes that
    // same directory.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string path = std::string(tmpl) + "/report.txt";
    g_Profiler.Init(path.c_str(), 0);
    g_Profiler.BeginFrame();
    // One phase reached from two places: two samples, one row.
    g_Profiler.BeginBlock(PROFILE_KIND_PHASE, 10);
    // Phase 4 is nested first under phase 10 and then under phase 8. This gives two samples with
    // the same key, and the report must merge them into one row.
    g_Profiler.BeginBlock(PROFILE_KIND_PHASE, 4);
    g_Profiler.EndBlock();
    g_Profiler.EndBlock();
    g_Profiler.BeginBlock(PROFILE_KIND_PHASE, 8);
    g_Profiler.BeginBlock(PROFILE_KIND_PHASE, 4);
    g_Profiler.EndBlock();
    g_Profiler.EndBlock();
    // An id with no built-in behind it still gets a row, and its name is printed as "<?>".
    g_Profiler.BeginBlock(PROFILE_KIND_BUILTIN, 0x0FFFFFF); // no such built-in
    g_Profiler.EndBlock();
    g_Profiler.EndFrame();
    // The empty frame still counts, so the frame count is 2.
    g_Profiler.BeginFrame(); // a frame without blocks
    g_Profiler.EndFrame();
    Profiler_Dump();

    std::string text = Read(path);
    EXPECT_NE(m_Log.text.find("Dumping profile data to " + path + "\n"), std::string::npos);
    EXPECT_NE(text.find("(Win32)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Frame Count:                   2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nCALL                                               MS/FRAME     MS/CALL      CALLS/FRAME\n"),
              std::string::npos)
        << text;
    size_t step = text.find("[HandleStep]");
    ASSERT_NE(step, std::string::npos) << text;
    EXPECT_EQ(text.find("[HandleStep]", step + 1), std::string::npos); // one row
    std::string row = text.substr(step, text.find('\n', step) - step);
    // The last column is calls per frame: 2 calls over 2 frames prints 1.000.
    EXPECT_EQ(row.substr(row.size() - 5), "1.000"); // 2 calls in 2 frames
    EXPECT_NE(text.find("\n<?> "), std::string::npos);
    std::remove(path.c_str());
    rmdir(tmpl);
}

TEST_F(ProfilerTest, ABareNameGoesToTheSaveAreaMissingFoldersAreMadeAndAnUnopenableFileIsLogged)
{
    char tmpl[] = "/tmp/fw_profile_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string save = std::string(tmpl) + "/";
    // Points the save area at the temporary directory, so a bare file name resolves inside it.
    LoadSave_SetFoldersForTest(save.c_str(), save.c_str());
    g_Profiler.Init("bare.txt", 5);
    Profiler_Dump();
    struct stat st;
    EXPECT_EQ(stat((save + "bare.txt").c_str(), &st), 0);
    std::remove((save + "bare.txt").c_str());

    // Neither folder exists yet. The dump must create both before it writes the file.
    g_Profiler.Init((save + "missing/folder/x.txt").c_str(), 0);
    std::string error;
    EXPECT_TRUE(Profiler_Dump(&error)) << error;
    EXPECT_EQ(stat((save + "missing/folder/x.txt").c_str(), &st), 0);
    std::system(("rm -rf '" + save + "missing'").c_str());

    // The folder cannot be created under /proc, so the dump returns false. It logs the failure and
    // fills error with a message that starts with the quoted path.
    g_Profiler.Init("/proc/fwl_none/x.txt", 0);
    EXPECT_FALSE(Profiler_Dump(&error));
    EXPECT_NE(m_Log.text.find("...FAILED to open file\n"), std::string::npos);
    EXPECT_EQ(error.rfind("Cannot write the profile to \"/proc/fwl_none/x.txt\": ", 0), 0u) << error;
    // Restores the default folders so that later tests do not write into a directory that has been
    // removed.
    LoadSave_SetFoldersForTest(nullptr, nullptr);
    rmdir(tmpl);
}

// Started for a dump file with an interval, the recorder writes the report
// itself at the end of a frame once the interval has passed.
TEST_F(ProfilerTest, AnIntervalDumpIsWrittenAtTheEndOfAFrameOnceItIsDue)
{
    char tmpl[] = "/tmp/fw_profile_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string path = std::string(tmpl) + "/report.txt";
    Profiler_Init(path.c_str(), 1);
    g_Profiler.BeginFrame();
    // The first EndFrame only records when the interval starts, so no report exists yet.
    g_Profiler.EndFrame(); // the first frame starts the interval
    struct stat st;
    EXPECT_NE(stat(path.c_str(), &st), 0);
    // Moving the last dump time far into the past makes the 1-second interval already elapsed at
    // the next EndFrame.
    g_Profiler.m_LastDumpTime = 1; // long past
    g_Profiler.BeginFrame();
    g_Profiler.EndFrame();
    // The automatic dump includes both frames.
    EXPECT_NE(Read(path).find("Frame Count:                   2\n"), std::string::npos);
    EXPECT_NE(m_Log.text.find("Dumping profile data to " + path + "\n"), std::string::npos);
    std::remove(path.c_str());
    rmdir(tmpl);
}

} // namespace
