// The sound device and the legacy slots on a real OpenAL device (the null
// driver): four sources per sound used in turn, fades over frames and the
// master volume.
#include "audio/SoundHardware.h"

#include "AudioLoopback.h"

#include "audio/AudioHost.h"

namespace {

using namespace audio_test;

// Each test gets the legacy sound layer on the null driver, with one 30-second 440 Hz tone loaded
// as kind 0 into m_Slot. Console output goes to m_Log, so a failed load can be shown and load
// errors searched for.
class LegacySound : public testing::Test {
protected:
    void SetUp() override
    {
        m_Saved = g_DebugConsole;
        g_DebugConsole = &m_Log;
        // TheDeviceOpensWithoutTheEngine checks this choice through g_UseNewAudio being false.
        Audio_SelectSystem(false);
        UseNullAudioDriver();
        SoundHW_Create();
        m_Wave = fwpack::MakeToneWav(22050, 30.0, 440.0, 0.5);
        m_Slot = SoundHW_LoadFromMemory(m_Wave.data(), (uint32_t)m_Wave.size(), 0);
        // Every test reads the tone's sources: without them it stops here.
        ASSERT_NE(g_SoundSlots[m_Slot].pSound, nullptr) << "the tone did not load: " << m_Log.text;
    }
    void TearDown() override
    {
        SoundHW_Quit();
        // Clearing the host table drops any room-speed callback a fade case installed, so it
        // cannot reach the next test.
        g_AudioHost = {};
        g_DebugConsole = m_Saved;
    }

    // Reads the OpenAL state of one of the tone's sources, indexed 0 to 3.
    ALint State(int source)
    {
        ALint state = 0;
        alGetSourcei(g_SoundSlots[m_Slot].pSound->sources[source], AL_SOURCE_STATE, &state);
        return state;
    }

    TCaptureConsole m_Log;
    tagIConsole* m_Saved = nullptr;
    std::vector<uint8_t> m_Wave;
    int32_t m_Slot = -1;
};

TEST_F(LegacySound, TheDeviceOpensWithoutTheEngine)
{
    EXPECT_NE(alcGetCurrentContext(), nullptr);
    EXPECT_FALSE(g_UseNewAudio);
    ASSERT_NE(g_SoundSlots[m_Slot].pSound, nullptr);
    EXPECT_EQ(m_Log.text.find("Error"), std::string::npos) << m_Log.text;
}

// Starts take the four sources in turn. After four starts nextSource has wrapped to 0, so the
// fifth start restarts source 0 and moves nextSource to 1. Stop halts all four, and a slot five
// past the tone's reports not playing.
TEST_F(LegacySound, FiveStartsUseFourSourcesAndRestartTheFirst)
{
    SLoadedSound* s = g_SoundSlots[m_Slot].pSound;
    for (int i = 0; i < 4; ++i) SoundHW_Play(nullptr, m_Slot, false);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(State(i), AL_PLAYING) << i;
    EXPECT_EQ(s->nextSource, 0);
    SoundHW_Play(nullptr, m_Slot, false);
    EXPECT_EQ(s->nextSource, 1);
    EXPECT_TRUE(SoundHW_IsPlaying(nullptr, m_Slot));
    SoundHW_Stop(nullptr, m_Slot);
    for (int i = 0; i < 4; ++i) EXPECT_NE(State(i), AL_PLAYING) << i;
    EXPECT_FALSE(SoundHW_IsPlaying(nullptr, m_Slot));
    EXPECT_FALSE(SoundHW_IsPlaying(nullptr, m_Slot + 5));
}

// One fade row: SoundHW_SetVolume towards target over ms must set fadeFrames to frames, and that
// many ticks must leave the gain at end. With room speed 60 a second is 62 frames, and with no
// room it is 30. A 0 ms fade still takes one frame, and targets outside 0 to 1 end at the nearer
// bound.
struct LegacyFadeCase {
    const char* name;
    int32_t roomSpeed;  // 0: no room
    int32_t ms;
    double target;
    int32_t frames;
    float end;          // the gain after the frames
};

const LegacyFadeCase kLegacyFades[] = {
    {"Second60", 60, 1000, 0.5, 62, 0.5f},
    {"SecondNoRoom", 0, 1000, 0.0, 30, 0.0f},
    {"ZeroTakesAFrame", 60, 0, 0.25, 1, 0.25f},
    {"FastRoom", 5000, 3, 0.75, 3, 0.75f},
    {"BelowZeroStopsAtZero", 30, 66, -3.0, 2, 0.0f},
    {"AboveOneStopsAtOne", 30, 66, 3.0, 2, 1.0f},
};

// The speed the fake host reports as the room's.
int32_t s_RoomSpeed = 0;

class LegacyFades : public LegacySound, public testing::WithParamInterface<LegacyFadeCase> {};

TEST_P(LegacyFades, AFadeRunsItsFramesAndReachesPlayingSources)
{
    const LegacyFadeCase& c = GetParam();
    // Without a room the table stays empty, as before the game fills it.
    if (c.roomSpeed) {
        s_RoomSpeed = c.roomSpeed;
        // The callback captures nothing, so the row's speed reaches it through s_RoomSpeed.
        g_AudioHost.roomSpeed = [] { return s_RoomSpeed; };
    }
    SLoadedSound* s = g_SoundSlots[m_Slot].pSound;
    SoundHW_Play(nullptr, m_Slot, true);
    SoundHW_SetVolume(m_Slot, c.target, c.ms);
    EXPECT_EQ(s->fadeFrames, c.frames);
    // Exactly fadeFrames ticks must finish the fade: fadeFrames reaches 0 and source 0's OpenAL
    // gain matches the slot's gain.
    for (int i = 0; i < c.frames; ++i) SoundHW_Tick();
    EXPECT_NEAR(s->gain, c.end, 1e-5f);
    EXPECT_EQ(s->fadeFrames, 0);
    float gain = -1;
    alGetSourcef(s->sources[0], AL_GAIN, &gain);
    EXPECT_NEAR(gain, c.end, 1e-5f);
}

// Names each instance after its row.
INSTANTIATE_TEST_SUITE_P(Rows, LegacyFades, testing::ValuesIn(kLegacyFades),
                         [](const testing::TestParamInfo<LegacyFadeCase>& i) { return std::string(i.param.name); });

// Setting the master volume to 0.5 after source 0 started leaves source 0 at gain 1. The next
// start, on source 1, takes 0.5. A 0 ms fade to 1.0 ticked once then brings source 0 to 1.0 times
// 0.5.
TEST_F(LegacySound, TheMasterVolumeReachesSoundsOnlyWhenStartedOrFaded)
{
    SLoadedSound* s = g_SoundSlots[m_Slot].pSound;
    SoundHW_Play(nullptr, m_Slot, true);
    SoundHW_SetMasterVolume(0.5f);
    float gain = -1;
    alGetSourcef(s->sources[0], AL_GAIN, &gain);
    EXPECT_EQ(gain, 1.0f);
    SoundHW_Play(nullptr, m_Slot, true);
    alGetSourcef(s->sources[1], AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.5f);
    SoundHW_SetVolume(m_Slot, 1.0, 0);
    SoundHW_Tick();
    alGetSourcef(s->sources[0], AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.5f);
}

// A RIFF header with no valid body still takes the next slot, m_Slot + 1, but leaves pSound null
// and logs an ALUT error. Playing that slot does nothing.
TEST_F(LegacySound, AnImageFreealutCannotReadLeavesTheSlotEmpty)
{
    const uint8_t junk[] = {'R', 'I', 'F', 'F', 1, 2, 3};
    int32_t slot = SoundHW_LoadFromMemory(junk, sizeof junk, 0);
    EXPECT_EQ(slot, m_Slot + 1);
    EXPECT_EQ(g_SoundSlots[slot].pSound, nullptr);
    EXPECT_NE(m_Log.text.find("ALUT error on load"), std::string::npos) << m_Log.text;
    SoundHW_Play(nullptr, slot, false);
    EXPECT_FALSE(SoundHW_IsPlaying(nullptr, slot));
    // A music slot gets no loaded sound; kind 3 is stored as music.
    int32_t music = SoundHW_LoadFromMemory(m_Wave.data(), (uint32_t)m_Wave.size(), 3);
    EXPECT_EQ(g_SoundSlots[music].kind, 1);
    EXPECT_EQ(g_SoundSlots[music].pSound, nullptr);
}

} // namespace
