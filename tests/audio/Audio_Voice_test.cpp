// Voices on the loopback device: what a played sound puts into the mix,
// gains and fades, stopping, pausing, choosing a voice by priority, the
// track position and the sound length.
#include "AudioLoopback.h"

#include "audio/AudioHost.h"
#include "audio/Audio_Emitter.h"

namespace {

using namespace audio_test;

// Adds nothing to AudioEngineTest; each test starts on a freshly opened loopback device with no
// voices.
class AudioVoices : public AudioEngineTest {};

TEST_F(AudioVoices, APlayedSoundIsHeardAndAStopSilencesIt)
{
    LoadTones(1);
    EXPECT_EQ(m_Loopback.RenderPeak(), 0.0f);
    int32_t v = Audio_PlaySimpleSound(0, 1.0f, 0);
    EXPECT_EQ(v, (int32_t)AUDIO_FIRST_VOICE_ID);
    EXPECT_TRUE(Audio_IsPlaying(v));
    // Audio_IsPlaying takes a sound index as well as a voice id; 0 here asks whether any voice of
    // sound 0 still plays.
    EXPECT_TRUE(Audio_IsPlaying(0));
    EXPECT_GT(m_Loopback.RenderPeak(), 0.1f);

    Audio_StopSound(v);
    // A soft stop silences the voice at once and frees it at the next tick.
    m_Loopback.RenderPeak();
    EXPECT_LT(m_Loopback.RenderPeak(), 1e-4f);
    EXPECT_FALSE(Audio_IsPlaying(v));  // no longer found by its id
    // The stopped voice keeps its pool slot, still active, with a one-tick countdown and the
    // soft-stop priority, until Audio_Tick frees it.
    SAudioVoice* voice = g_AudioVoices[0];
    EXPECT_EQ(voice->stopCountdown, 1);
    EXPECT_EQ(voice->priority, AUDIO_SOFT_STOP_PRIORITY);
    Audio_Tick();
    EXPECT_EQ(voice->active, 0);
    EXPECT_FALSE(Audio_IsPlaying(0));
}

TEST_F(AudioVoices, VoiceIdsCountUpAndAreNeverReused)
{
    LoadTones(2);
    // Ids count up from AUDIO_FIRST_VOICE_ID, so the first two plays get 400001 and 400002.
    EXPECT_EQ(Audio_PlaySimpleSound(0, 1.0f, 0), 400001);
    EXPECT_EQ(Audio_PlaySimpleSound(1, 1.0f, 1), 400002);
    // Freeing both voices does not rewind the counter: the next play reuses slot 0 but gets
    // 400003.
    Audio_StopAll(true);
    EXPECT_EQ(Audio_PlaySimpleSound(0, 1.0f, 0), 400003);
    EXPECT_EQ(g_AudioVoices[0]->voiceId, 400003u);  // the first voice again, a new id
}

// A game started again in the same process (after a shutdown) gets the
// engine the first start-up had: as many sources and voice ids from the
// first again, even after the channel count was changed.
TEST_F(AudioVoices, ASecondStartUpBeginsAsTheFirst)
{
    LoadTones(1);
    // The channel count and listener mask are changed before the close, so the restart must undo
    // both.
    Audio_SetChannelCount(6);
    g_AudioDefaultListenerMask = 6; // as audio_set_listener_mask sets it
    EXPECT_EQ(Audio_PlaySimpleSound(0, 1.0f, 0), (int32_t)AUDIO_FIRST_VOICE_ID);
    // Close then Open stands for a shutdown followed by a new game in the same process.
    m_Loopback.Close();
    ASSERT_TRUE(m_Loopback.Open()) << "sources after a restart: " << g_AudioSourceCount;
    LoadTones(1);
    // The SetChannelCount(6) is gone: the voice limit again equals the number of sources opened.
    EXPECT_EQ(g_AudioVoiceLimit, g_AudioSourceCount);
    int32_t voice = Audio_PlaySimpleSound(0, 1.0f, 0);
    EXPECT_EQ(voice, (int32_t)AUDIO_FIRST_VOICE_ID);
    // The mask of 6 set before the restart does not carry over to new voices.
    EXPECT_EQ(Audio_GetVoiceListenerMask(voice), AUDIO_FIRST_LISTENER_MASK);
}

TEST_F(AudioVoices, PlayingNoSoundLogsAndGivesZero)
{
    LoadTones(2);
    // None of these ids names one of the two loaded sounds: a negative, the first index past them,
    // larger values, and the first voice id while no voice exists.
    for (int32_t id : {-1, 2, 99999, 100000, 200000, 300005, 400000, 400001}) {
        m_Log.text.clear();
        EXPECT_EQ(Audio_PlaySimpleSound(id, 1.0f, 0), 0) << id;
        EXPECT_EQ(m_Log.text, "Error: no sound exists for soundid " + std::to_string(id) + "\n");
        // Audio_PlaySoundAt also gives 0 for each of these ids; its log is not checked.
        EXPECT_EQ(Audio_PlaySoundAt(id, 0, 0, 0, 100, 1000, 1, 0, 1), 0) << id;
    }
    // No failed call leaves a voice allocated.
    EXPECT_EQ(g_AudioVoiceCount, 0);
}

TEST_F(AudioVoices, GainScalesTheLevel)
{
    LoadTones(1);
    const float gains[] = {1.0f, 0.5f, 0.25f, 0.0f};
    float full = 0;
    for (float gain : gains) {
        // Each round starts on a fresh voice, so the sound gain set next is the only gain in
        // effect.
        Audio_StopAll(true);
        Audio_SetSoundGain(0, gain, 0);
        int32_t v = Audio_PlaySimpleSound(0, 1.0f, 1);
        m_Loopback.RenderPeak(4096);  // past the mixer's gain ramp
        float peak = m_Loopback.RenderPeak(4096);
        // The rows must start with gain 1, whose peak becomes the reference. For example, gain
        // 0.25 expects 0.25 of it, then 0.125 once the voice gain of 0.5 applies, within 3% of
        // full.
        if (gain == 1.0f) full = peak;
        EXPECT_NEAR(peak, full * gain, full * 0.03f) << "sound gain " << gain;
        // The voice's own gain multiplies in.
        Audio_SetSoundGain(v, 0.5f, 0);
        m_Loopback.RenderPeak(4096);
        EXPECT_NEAR(m_Loopback.RenderPeak(4096), full * gain * 0.5f, full * 0.03f) << "voice gain 0.5, sound " << gain;
    }
}

TEST_F(AudioVoices, SettingTheCurrentGainWritesNothing)
{
    LoadTones(1);
    int32_t v = Audio_PlaySimpleSound(0, 1.0f, 1);
    // The AL source behind the voice, read directly to see what the engine wrote.
    uint32_t source = Audio_VoiceSource(g_AudioVoices[0]);
    // A value the engine never set, so any write by the next calls would replace it.
    alSourcef(source, AL_GAIN, 0.3f);
    // Voice and sound are both already at 1.0, so neither call may touch the source.
    Audio_SetSoundGain(v, 1.0f, 0);
    Audio_SetSoundGain(0, 1.0f, 0);
    float gain = 0;
    alGetSourcef(source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.3f);
    // Another value does reach the source.
    Audio_SetSoundGain(v, 0.5f, 0);
    alGetSourcef(source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.5f);
}

// A roomSpeed of -1 installs a room that reports speed 0.
struct FadeCase {
    const char* name;
    int32_t roomSpeed;  // 0: no room
    int32_t ms;
    // Worked rows: at speed 60 a frame is 1000/60 = 16 ms, so 1000 ms gives 62 frames and 10 ms
    // gives 1 (at least 1). At speed 2000 the frame length is raised to 1 ms, so 5 ms gives 5
    // frames. Without a room, 1000 ms gives 30 frames.
    int32_t frames;
};

// Frame length = 1000 / speed (at least 1 ms), frames = time / frame length
// (at least 1); 30 frames a second without a room.
const FadeCase kFades[] = {
    {"Room60Second", 60, 1000, 62}, {"Room60TenMs", 60, 10, 1},  {"NoRoomSecond", 0, 1000, 30},
    {"Room30Zero", 30, 0, 1},       {"Fast2000", 2000, 5, 5},    {"SpeedZero", -1, 1000, 1},
};

// The speed the fake host reports as the room's.
int32_t s_RoomSpeed = 0;

class AudioFades : public AudioEngineTest, public testing::WithParamInterface<FadeCase> {
protected:
    void TearDown() override
    {
        // Clears the room-speed hook so a row's room does not leak into later tests.
        g_AudioHost = {};
        AudioEngineTest::TearDown();
    }
};

TEST_P(AudioFades, SoundAndVoiceFadesRunTheirFramesThenStop)
{
    const FadeCase& c = GetParam();
    // Without a room the table stays empty, as before the game fills it.
    if (c.roomSpeed != 0) {
        // The hook is a capture-free lambda, so the speed reaches it through the file-level
        // s_RoomSpeed.
        s_RoomSpeed = c.roomSpeed == -1 ? 0 : c.roomSpeed;
        g_AudioHost.roomSpeed = [] { return s_RoomSpeed; };
    }
    EXPECT_EQ(Audio_FadeFrames(c.ms), c.frames);
    LoadTones(1);
    int32_t v = Audio_PlaySimpleSound(0, 1.0f, 1);
    SAudioSound* s = g_AudioSounds.items[0];
    SAudioVoice* voice = g_AudioVoices[0];
    // With 0 ms no fade is started; only the frame count and the ticks run.
    if (c.ms != 0) {
        Audio_SetSoundGain(0, 0.5f, c.ms);
        Audio_SetSoundGain(v, 0.0f, c.ms);
        EXPECT_EQ(s->fadeFrames, c.frames);
        // The sound fades from 1.0 to 0.5 in equal steps, for example -0.5 / 62 per tick at speed
        // 60.
        EXPECT_FLOAT_EQ(s->fadeDelta, (0.5f - 1.0f) / (float)c.frames);
        EXPECT_FLOAT_EQ(voice->fadeDelta, -1.0f / (float)c.frames);
        EXPECT_FLOAT_EQ(s->gain, 1.0f);  // the tick moves it
    }
    // Exactly c.frames ticks must land each gain on its target.
    for (int32_t i = 0; i < c.frames; ++i) Audio_Tick();
    uint32_t source = Audio_VoiceSource(voice);
    float alGain = -1;
    alGetSourcef(source, AL_GAIN, &alGain);
    if (c.ms != 0) {
        EXPECT_NEAR(s->gain, 0.5f, 1e-5f);
        EXPECT_NEAR(voice->gain, 0.0f, 1e-5f);
        EXPECT_EQ(s->fadeFrames, 0);
        // The source's gain follows the voice gain, which has reached 0.
        EXPECT_NEAR(alGain, 0.0f, 1e-5f);
        // With fadeFrames at 0, further ticks leave the gains where they are.
        Audio_Tick();  // stays put
        EXPECT_NEAR(s->gain, 0.5f, 1e-5f);
    }
}

// Each row is named by FadeCase::name.
INSTANTIATE_TEST_SUITE_P(Rows, AudioFades, testing::ValuesIn(kFades),
                         [](const testing::TestParamInfo<FadeCase>& i) { return std::string(i.param.name); });

TEST_F(AudioVoices, AFadeOverTicksLowersTheHeardLevelAndClampsAtZero)
{
    LoadTones(1);
    int32_t v = Audio_PlaySimpleSound(0, 1.0f, 1);
    m_Loopback.RenderPeak(4096);
    float full = m_Loopback.RenderPeak(4096);
    // 30 frames without a room: 4 frames of -0.5 each would go below 0.
    Audio_SetSoundGain(v, -1.0f, 4 * 33);
    // 132 ms is 4 frames at 30 a second, so the gain steps 1 → 0.5 → 0 and would then go negative;
    // each heard level may only stay equal or fall.
    float last = full;
    for (int i = 0; i < 4; ++i) {
        Audio_Tick();
        // The first render gets past the mixer's gain ramp, as in GainScalesTheLevel.
        m_Loopback.RenderPeak(4096);
        float peak = m_Loopback.RenderPeak(4096);
        EXPECT_LE(peak, last + 1e-4f) << "frame " << i;
        last = peak;
    }
    // The steps below zero were clamped, not stored.
    EXPECT_EQ(g_AudioVoices[0]->gain, 0.0f);
    EXPECT_LT(last, 1e-4f);
}

struct StealCase {
    const char* name;
    int32_t channels;
    // Each priority is a voice of sound 0 filling one channel; a soft-stopped entry is played at 9
    // first.
    std::vector<float> priorities;  // one playing voice each; -1 marks a soft-stopped voice
    float request;
    // Worked: in {5, 3, 3, 7} with request 4, both 3s are below it and the first, index 1, is
    // taken. An equal priority is never taken, as the AllEqualRequestEqual row shows.
    int32_t stolen;                 // the voice index taken, or -1 for none
};

const StealCase kSteals[] = {
    {"AllEqualRequestEqual", 128, std::vector<float>(128, 5.0f), 5.0f, -1},
    {"AllEqualRequestHigher", 128, std::vector<float>(128, 5.0f), 6.0f, 0},
    {"LowestFirstOfEqual", 4, {5, 3, 3, 7}, 4.0f, 1},
    {"LowestOfSeveralBelow", 4, {5, 3, 2, 7}, 6.0f, 2},
    {"NothingLower", 4, {5, 3, 3, 7}, 3.0f, -1},
    {"SoftStoppedGoesFirst", 4, {0, 1, -1, 0}, 0.0f, 2},
    {"NegativeRequest", 4, {0, 0, 0, 0}, -2.0f, -1},
};

class AudioSteal : public AudioEngineTest, public testing::WithParamInterface<StealCase> {};

TEST_P(AudioSteal, TheLowestPriorityBelowTheRequestIsTaken)
{
    const StealCase& c = GetParam();
    LoadTones(2);
    // The voice limit equals the number of priorities, so the pool is full when sound 1 asks.
    Audio_SetChannelCount(c.channels);
    ASSERT_EQ(g_AudioVoiceLimit, c.channels);
    std::vector<int32_t> ids;
    for (float p : c.priorities) ids.push_back(Audio_PlaySimpleSound(0, p < 0 ? 9.0f : p, 1));
    for (size_t i = 0; i < c.priorities.size(); ++i)
        if (c.priorities[i] < 0) Audio_StopSound(ids[i]);
    // Sound 1 differs from the fillers, so the slot taken is recognised by its soundId.
    int32_t v = Audio_PlaySimpleSound(1, c.request, 0);
    if (c.stolen < 0) {
        EXPECT_EQ(v, -1);
        // Finding no voice to take gives -1 without logging an error.
        EXPECT_EQ(m_Log.text.find("Error"), std::string::npos) << m_Log.text;
        return;
    }
    ASSERT_GT(v, 0);
    EXPECT_EQ(g_AudioVoices[c.stolen]->voiceId, (uint32_t)v);
    EXPECT_EQ(g_AudioVoices[c.stolen]->soundId, 1u);
    // The taken voice's old id no longer plays, while every other voice that was not soft-stopped
    // still does.
    EXPECT_FALSE(Audio_IsPlaying(ids[(size_t)c.stolen]));
    for (size_t i = 0; i < ids.size(); ++i)
        if ((int32_t)i != c.stolen && c.priorities[i] >= 0) { EXPECT_TRUE(Audio_IsPlaying(ids[i])) << i; }
}

INSTANTIATE_TEST_SUITE_P(Rows, AudioSteal, testing::ValuesIn(kSteals),
                         [](const testing::TestParamInfo<StealCase>& i) { return std::string(i.param.name); });

TEST_F(AudioVoices, AVoiceWhoseSoundEndedIsReusedBeforeANewOne)
{
    LoadTones(2);
    Audio_PlaySimpleSound(0, 1.0f, 0);
    // kRate + 4096 frames runs past the end of the one-second tone.
    m_Loopback.RenderPeak(kRate + 4096);  // the one-second tone has ended
    EXPECT_FALSE(Audio_IsPlaying(0));
    Audio_PlaySimpleSound(1, 1.0f, 0);
    // The ended voice's slot is taken again, so the count stays at 1.
    EXPECT_EQ(g_AudioVoiceCount, 1);
}

TEST_F(AudioVoices, PauseSilencesAndResumeContinues)
{
    LoadTones(1);
    int32_t v = Audio_PlaySimpleSound(0, 1.0f, 1);
    // Pausing by sound index pauses that sound's voice, found here through its voice id.
    Audio_PauseSound(0);
    EXPECT_TRUE(Audio_IsPaused(v));
    EXPECT_TRUE(Audio_IsPlaying(v));  // paused counts as playing
    m_Loopback.RenderPeak();
    EXPECT_LT(m_Loopback.RenderPeak(), 1e-4f);
    Audio_ResumeAll();
    EXPECT_FALSE(Audio_IsPaused(v));
    EXPECT_GT(m_Loopback.RenderPeak(), 0.1f);
}

TEST_F(AudioVoices, PitchIsClamped)
{
    LoadTones(1);
    // Each pair is asked → stored: zero and negative pitches rise to the small minimum, and 1000
    // falls to 256.
    const std::pair<float, float> cases[] = {{0.0f, 0.0039f}, {-3.0f, 0.0039f}, {1000.0f, 256.0f}, {1.5f, 1.5f}};
    int32_t v = Audio_PlaySimpleSound(0, 1.0f, 1);
    for (auto [asked, stored] : cases) {
        Audio_SetPitch(0, asked);
        EXPECT_FLOAT_EQ((float)Audio_GetPitch(0), stored) << asked;
        Audio_SetPitch(v, asked);
        EXPECT_FLOAT_EQ((float)Audio_GetPitch(v), stored) << asked;
        float pitch = 0;
        // The voice's AL source gets the clamped pitch too.
        alGetSourcef(Audio_VoiceSource(g_AudioVoices[0]), AL_PITCH, &pitch);
        EXPECT_FLOAT_EQ(pitch, stored);
    }
}

TEST_F(AudioVoices, LengthAndStartPosition)
{
    LoadTones(1);
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(0), 1.0f);
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(7), -1.0f);
    // Positions at or past the one-second length leave the earlier 0.5 in place; a negative one
    // gives 0.
    const std::pair<float, float> positions[] = {{0.5f, 0.5f}, {1.0f, 0.5f}, {2.0f, 0.5f}, {-1.0f, 0.0f}};
    for (auto [asked, kept] : positions) {
        Audio_SetTrackPos(0, asked);
        EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), kept) << asked;
    }
    Audio_SetTrackPos(0, 0.75f);
    // A new voice starts from the sound's set position.
    int32_t v = Audio_PlaySimpleSound(0, 1.0f, 0);
    EXPECT_NEAR(Audio_GetTrackPos(v), 0.75f, 0.01f);
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(v), 1.0f);
    // Id 200000 is a sound queue, which refuses a set position.
    Audio_SetTrackPos(200000, 1.0f);
    EXPECT_TRUE(Logged("Error: audio_sound_set_track_position not supported on sound queues.\n"));
}

TEST_F(AudioVoices, ChannelCountChangesRebuildThePool)
{
    LoadTones(1);
    Audio_PlaySimpleSound(0, 1.0f, 1);
    // A count of 1 is raised to 2 sources, and rebuilding the pool drops the playing voice.
    Audio_SetChannelCount(1);
    EXPECT_EQ(g_AudioSourceCount, 2);
    EXPECT_EQ(g_AudioVoiceCount, 0);
    EXPECT_EQ(m_Log.text, "Audio setting channel count to 2\n");
    m_Log.text.clear();
    // Asking for the count already in force logs nothing.
    Audio_SetChannelCount(2);
    EXPECT_EQ(m_Log.text, "");
    // Rebuilding the pool does not reset the voice id counter.
    EXPECT_EQ(Audio_PlaySimpleSound(0, 1.0f, 1), 400002);
}

TEST_F(AudioVoices, ExistsAndType)
{
    LoadTones(2);
    int32_t v = Audio_PlaySimpleSound(1, 1.0f, 1);
    // Rows of id, exists, type: loaded sounds are type 0, a playing voice exists but has type -1,
    // and the id after it names nothing.
    const std::tuple<int32_t, bool, int32_t> cases[] = {
        {0, true, 0}, {1, true, 0}, {2, false, -1}, {-1, false, -1}, {100000, false, -1}, {v, true, -1}, {v + 1, false, -1},
    };
    for (auto [id, exists, type] : cases) {
        EXPECT_EQ(Audio_Exists(id), exists) << id;
        EXPECT_EQ(Audio_GetSoundType(id), type) << id;
    }
}

TEST(AudioSwitches, WithoutSoundEveryOperationGivesItsNeutralResult)
{
    TCaptureConsole log;
    tagIConsole* saved = g_DebugConsole;
    // The console is captured and restored at the end, along with g_NoAudio.
    g_DebugConsole = &log;
    bool savedNoAudio = g_NoAudio;
    g_NoAudio = true;
    Audio_SelectSystem(true);
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(ToneGame(1), &file, &error));
    ASSERT_TRUE(LoadChunks(file));  // the chunks are still read
    Audio_Init(nullptr);
    EXPECT_FALSE(g_UseNewAudio);
    EXPECT_EQ(Audio_PlaySimpleSound(0, 1, 0), -1);
    EXPECT_FALSE(Audio_Exists(0));
    EXPECT_EQ(Audio_GetSoundType(0), -1);
    EXPECT_EQ(Audio_GetGain(0), 0.0);
    EXPECT_EQ(Audio_GetPitch(0), 1.0);
    EXPECT_EQ(Audio_GetSoundLength(0), -1.0f);
    EXPECT_EQ(Audio_CreateEmitter(), -1);
    EXPECT_STREQ(Audio_GetName(0), "<undefined>");
    Audio_Tick();
    Audio_Shutdown();
    // Even with audio off, shutdown empties the sound table that loading filled.
    EXPECT_EQ(g_AudioSounds.count, 0);
    g_NoAudio = savedNoAudio;
    g_DebugConsole = saved;
}

} // namespace
