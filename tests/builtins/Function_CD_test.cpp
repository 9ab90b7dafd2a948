// The CD built-ins with no disc, through the media command layer: the
// command strings sent and their order, and the answers.
#include "audio/AudioLoopback.h"

#include "builtins/Register.h"
#include "audio/MCI_Device.h"
#include "audio/MCI_Music.h"
#include "builtins/BuiltinCall.h"

#include <string>
#include <vector>

namespace {

using namespace audio_test;

// s_Sent points at the running test's list only between SetUp and TearDown; Record drops commands
// while it is null.
std::vector<std::string>* s_Sent = nullptr;
void Record(const char* command)
{
    if (s_Sent) s_Sent->push_back(command);
}

class MusicAndCD : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        InitSoundFunctions();
        ASSERT_TRUE(m_Loopback.Open());
        s_Sent = &m_Sent;
        // The hook is installed after s_Sent is set and removed before it is cleared, so every
        // recorded command goes into a live list.
        g_MCICommandHook_TestSeam = Record;
        m_Log.text.clear();
    }
    void TearDown() override
    {
        g_MCICommandHook_TestSeam = nullptr;
        s_Sent = nullptr;
        MP3_Shutdown();
        m_Loopback.Close();
        BuiltinTest::TearDown();
    }

    AudioLoopback m_Loopback;
    std::vector<std::string> m_Sent;
};

TEST_F(MusicAndCD, WithNoDiscEveryQueryIsZeroAndPlayStopsAfterThePresenceTest)
{
    const char* queries[] = {"cd_present", "cd_number", "cd_playing", "cd_paused", "cd_track",
                             "cd_length",  "cd_position", "cd_track_position"};
    // With no disc present, every query answers 0.
    for (const char* q : queries) EXPECT_EQ(Real(q, {}), 0.0) << q;
    m_Sent.clear();
    EXPECT_EQ(Real("cd_track_length", {R(0)}), 0.0);
    EXPECT_EQ(m_Sent, std::vector<std::string>{"open cdaudio"});  // no time format touched
    m_Sent.clear();
    Real("cd_play", {R(1), R(3)});
    // With no disc, cd_play sends only the open and the presence query, then stops.
    EXPECT_EQ(m_Sent, (std::vector<std::string>{"open cdaudio", "status cdaudio media present"}));
    m_Sent.clear();
    Real("cd_init", {});
    // cd_init closes the device before opening it again.
    EXPECT_EQ(m_Sent, (std::vector<std::string>{"close cdaudio", "open cdaudio"}));
    EXPECT_EQ(Text("MCI_command", {S("status cdaudio media present")}), "false");
    EXPECT_EQ(Text("MCI_command", {S("status cdaudio mode")}), "not ready");
    EXPECT_EQ(Text("MCI_command", {R(5)}), "");  // not a string: nothing sent
    // A command the device does not know answers the empty string.
    EXPECT_EQ(Text("MCI_command", {S("fly me to the moon")}), "");
}

} // namespace
