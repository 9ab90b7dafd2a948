// The legacy music and CD audio through the media command layer: the command
// strings sent and their order, MP3 files (encoded at test time) really
// heard on the loopback device, failures logged with their texts, and the
// CD's position replies.
#include "audio/AudioLoopback.h"
#include "audio/OggFiles.h"

#include "audio/MCI_Device.h"
#include "audio/MCI_Music.h"
#include "audio/SoundHardware.h"
#include "common/TestPaths.h"

namespace {

using namespace audio_test;

// Points at the running test's m_Sent, and is null outside a test so Record drops commands.
std::vector<std::string>* s_Sent = nullptr;
void Record(const char* command)
{
    if (s_Sent) s_Sent->push_back(command);
}

class MusicAndCD : public AudioEngineTest {
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        s_Sent = &m_Sent;
        // Every command string sent to the media layer is recorded, in order.
        g_MCICommandHook_TestSeam = Record;
        m_Log.text.clear();
    }
    void TearDown() override
    {
        g_MCICommandHook_TestSeam = nullptr;
        s_Sent = nullptr;
        // Shutdown closes any open alias, so the next test again starts at MediaFile1.
        MP3_Shutdown();
        AudioEngineTest::TearDown();
    }
    // Encodes a 440 Hz MP3 at 44100 Hz in the temp folder; a failed encode fails the test, but the
    // path is still returned.
    std::string Tone(const char* name, double seconds)
    {
        std::string path = m_Folder.File(name);
        EXPECT_TRUE(WriteMp3Tone(path, 44100, seconds, 440.0));
        return path;
    }
    // Polls the current alias's mode, rendering 1024 frames and sleeping 5 ms per step so playback
    // advances.
    bool WaitMode(const char* mode)
    {
        return StepUntil(
            [&] {
                char reply[64];
                char command[64];
                snprintf(command, sizeof command, "status MediaFile%d mode", MP3_AliasNumber());
                MCI_SendString(command, reply, sizeof reply);
                return std::string(reply) == mode;
            },
            [&] {
                m_Loopback.RenderPeak(1024);
                usleep(5000);
            });
    }

    TempFolder m_Folder;
    std::vector<std::string> m_Sent;
};

TEST_F(MusicAndCD, AnMP3IsHeardAndTheNextOneClosesItFirst)
{
    std::string first = Tone("first.mp3", 2.0), second = Tone("second.mp3", 2.0);
    // A volume of 0.5 is sent as 500, as the last expected command shows.
    g_MusicVolume = 0.5f;
    MP3_Play(first.c_str(), false);
    std::vector<std::string> expected = {
        "open \"" + first + "\" type mpegvideo alias MediaFile1",
        "set MediaFile1 time format milliseconds",
        "set MediaFile1 seek exactly on",
        "play MediaFile1",
        "setaudio MediaFile1 volume to 500",
    };
    EXPECT_EQ(m_Sent, expected);
    EXPECT_EQ(m_Log.text, "");
    EXPECT_TRUE(MP3_IsPlaying());
    // A tone of amplitude 0.49 at half volume.
    float peak = 0;
    // Renders until the level shows, then keeps the highest peak reached.
    StepUntil([&] { return peak >= 0.05f; },
              [&] {
                  usleep(5000);
                  peak = std::max(peak, m_Loopback.RenderPeak(2048));
              });
    EXPECT_GT(peak, 0.1f);
    EXPECT_LT(peak, 0.25f);

    m_Sent.clear();
    // Stop asks for the mode first, then seeks, stops and closes the playing alias.
    MP3_Stop();
    MP3_Play(second.c_str(), true);
    ASSERT_GE(m_Sent.size(), 5u);
    EXPECT_EQ(m_Sent[0], "status MediaFile1 mode");
    EXPECT_EQ(m_Sent[1], "seek MediaFile1 to start");
    EXPECT_EQ(m_Sent[2], "stop MediaFile1");
    EXPECT_EQ(m_Sent[3], "close MediaFile1");
    EXPECT_EQ(m_Sent[4], "open \"" + second + "\" type mpegvideo alias MediaFile1");  // numbering starts again
    // The four commands after the open follow the same order as before, and the repeating play
    // comes last.
    EXPECT_EQ(m_Sent[7], "play MediaFile1 repeat");
}

TEST_F(MusicAndCD, MusicThatEndsByItselfStaysOpenAndTheNextAliasIsNew)
{
    std::string shortTone = Tone("short.mp3", 0.3);
    MP3_Play(shortTone.c_str(), false);
    EXPECT_TRUE(WaitMode("stopped"));
    EXPECT_FALSE(MP3_IsPlaying());
    m_Sent.clear();
    MP3_Stop();  // not active: nothing is stopped or closed
    EXPECT_EQ(m_Sent, std::vector<std::string>{"status MediaFile1 mode"});
    MP3_Play(shortTone.c_str(), true);
    // The ended music was never closed, so the next one gets a new alias number.
    EXPECT_EQ(MP3_AliasNumber(), 2);
    // Repeating music plays past its end.
    for (int i = 0; i < 30; ++i) {
        m_Loopback.RenderPeak(2048);
        usleep(3000);
    }
    EXPECT_TRUE(MP3_IsPlaying());

    // The game's end closes it; a game started after it in the process sends
    // nothing to the closed alias and opens its first music as MediaFile1.
    MP3_Shutdown();
    m_Log.text.clear();
    m_Sent.clear();
    // With no alias open, setting the volume sends nothing and logs no error.
    MP3_SetVolume(0.5f);
    EXPECT_TRUE(m_Sent.empty());
    EXPECT_EQ(m_Log.text.find("error"), std::string::npos) << m_Log.text;
    MP3_Play(shortTone.c_str(), false);
    EXPECT_EQ(MP3_AliasNumber(), 1);
}

TEST_F(MusicAndCD, FailuresAreLoggedWithTheirTexts)
{
    std::string garbage = m_Folder.File("noise.mp3");
    // Bytes that are no MP3 stream, so opening fails with a different text than a missing file.
    std::ofstream(garbage, std::ios::binary) << std::string(3000, '\x7f');
    struct Case {
        std::string path;
        std::string opening;
    } cases[] = {
        {m_Folder.File("missing.mp3"), "error opening mp3 file " + m_Folder.File("missing.mp3") + " - the file cannot be found\n"},
        {garbage, "error opening mp3 file " + garbage + " - the file cannot be played as MP3 audio\n"},
    };
    for (const Case& c : cases) {
        m_Log.text.clear();
        MP3_Play(c.path.c_str(), false);
        EXPECT_NE(m_Log.text.find(c.opening), std::string::npos) << m_Log.text;
        // The open failed, so each later command to the alias fails with the same "no device"
        // text.
        EXPECT_NE(m_Log.text.find("error playing file for " + c.path + " - no device or alias of that name is open\n"),
                  std::string::npos);
        EXPECT_NE(m_Log.text.find("error setting mp3 volume to "), std::string::npos);
        EXPECT_FALSE(MP3_IsPlaying());
        EXPECT_NE(m_Log.text.find("error getting mp3 status - no device or alias of that name is open\n"),
                  std::string::npos);
    }
}

TEST(CDReplies, PositionsInTrackMinuteSecondFrameForm)
{
    struct Case {
        const char* reply;
        int32_t track, position;
    } cases[] = {{"01:12:34:56", 1, 754000}, {"", 0, 0}, {"07:00", 7, 0}, {"10:59:59", 10, 3599000}, {"3", 3, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(CD_TrackOfReply(c.reply), c.track) << c.reply;
        EXPECT_EQ(CD_TrackPositionOfReply(c.reply), c.position) << c.reply;
    }
}

} // namespace
