// Sync groups on the loopback device: members mixed into the group's own
// source, the member limit, requests on empty or invalid groups, refused
// sounds, and the saturating gain ramp of the mix.
#include "OggFiles.h"

#include "audio/Audio_Sync.h"

namespace {

using namespace audio_test;

TEST(SyncMix, SamplesAddWithARampedGainAndSaturateSymmetrically)
{
    struct Case {
        int16_t existing, sample;
        float from, to;
        int16_t expected;
    } cases[] = {
        {32767, 32767, 1.0f, 1.0f, 32767},    {-32768, -32768, 1.0f, 1.0f, -32767},
        {-30000, -30000, 1.0f, 1.0f, -32767}, {1000, 2000, 0.5f, 0.5f, 2000},
        {0, -32768, 1.0f, 1.0f, -32767},      {100, 1001, 0.5f, 0.5f, 600},  // truncated toward 0
    };
    for (const Case& c : cases) {
        int16_t into = c.existing;
        Audio_MixRamp(&into, &c.sample, 1, c.from, c.to);
        EXPECT_EQ(into, c.expected) << c.existing << " + " << c.sample;
    }
    // A ramp from 0 to 1 over a piece rises steadily, never jumping.
    std::vector<int16_t> mix(1000, 0), samples(1000, 10000);
    Audio_MixRamp(mix.data(), samples.data(), 1000, 0.0f, 1.0f);
    EXPECT_EQ(mix[0], 0);
    for (int i = 1; i < 1000; ++i) {
        EXPECT_GE(mix[i], mix[i - 1]);
        EXPECT_LE(mix[i] - mix[i - 1], 11);
    }
    EXPECT_GE(mix[999], 9980);
}

class SyncGroups : public OggEngineTest {};

TEST_F(SyncGroups, MembersPlayMixedOnTheGroupsOwnSource)
{
    LoadSounds({{102, Tone(44100, 1, 1.0, 440.0)}, {102, Tone(44100, 1, 0.25, 660.0)}});
    int32_t g = Audio_CreateSyncGroup(true);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(Audio_PlayInSyncGroup(g, 0), 0);
    EXPECT_EQ(Audio_PlayInSyncGroup(g, 1), 1);
    EXPECT_EQ(g_AudioVoiceCount, 0);  // members are not voices
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(g));
    Audio_StartSyncGroup(g);
    EXPECT_TRUE(Audio_SyncGroupIsPlaying(g));
    COggSyncGroup* group = Audio_GetSyncGroup(g);
    ASSERT_TRUE(WaitFor([&] { return SourceState(group->source) == AL_PLAYING; }));
    // Both tones of amplitude 0.5 add up to more than one alone.
    float peak = m_Loopback.RenderPeak(4096);
    EXPECT_GT(peak, 0.4f);
    EXPECT_NEAR(Audio_SyncGroupTrackPosition(g), 4096.0f / 44100.0f, 0.01f);

    // The short member wraps: looping keeps both in the mix past its end.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(WaitRefilled(group->source)) << i;
        m_Loopback.RenderPeak(1024);
    }
    ASSERT_TRUE(WaitRefilled(group->source));
    EXPECT_GT(m_Loopback.RenderPeak(2048), 0.4f);

    // The group's worker carries out each request on its next pass.
    Audio_PauseSyncGroup(g);
    EXPECT_TRUE(WaitFor([&] { return SourceState(group->source) == AL_PAUSED; }));
    EXPECT_LT(m_Loopback.RenderPeak(), 1e-4f);
    Audio_ResumeSyncGroup(g);
    EXPECT_TRUE(WaitFor([&] { return SourceState(group->source) == AL_PLAYING; }));
    EXPECT_GT(m_Loopback.RenderPeak(), 0.2f);
    Audio_StopSyncGroup(g);
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(g));
    // Stopped and emptied: a source that only ran dry keeps its pieces.
    EXPECT_TRUE(WaitFor([&] {
        ALint queued = -1;
        alGetSourcei(group->source, AL_BUFFERS_QUEUED, &queued);
        return SourceState(group->source) == AL_STOPPED && queued == 0;
    }));
    EXPECT_LT(m_Loopback.RenderPeak(), 1e-4f);
    Audio_DestroySyncGroup(g);
    EXPECT_EQ(Audio_GetSyncGroup(g), nullptr);
    EXPECT_EQ(Audio_CreateSyncGroup(false), 0);  // the slot is taken again
}

TEST_F(SyncGroups, TheTrackPositionFollowsTheMixAcrossPieces)
{
    // Eight members make the mixing of each piece take a while; the
    // position is read all through it, while nothing is rendered.
    std::vector<uint8_t> tone = Tone(44100, 1, 1.0);
    LoadSounds(std::vector<OggSound>(8, OggSound(102, tone)));
    int32_t g = Audio_CreateSyncGroup(true);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(Audio_PlayInSyncGroup(g, i), i);
    Audio_StartSyncGroup(g);
    COggSyncGroup* group = Audio_GetSyncGroup(g);
    ASSERT_TRUE(WaitFor([&] { return SourceState(group->source) == AL_PLAYING; }));
    // Twelve slices of 8192 frames: three pieces of 32768 frames finish.
    int rendered = 0;
    float worst = 0.0f;
    for (int i = 0; i < 12; ++i) {
        m_Loopback.RenderPeak(8192);
        rendered += 8192;
        ASSERT_TRUE(WaitFor([&] {
            float error = std::fabs(Audio_SyncGroupTrackPosition(g) - (float)rendered / 44100.0f);
            worst = std::max(worst, error);
            return Refilled(group->source);
        })) << i;
    }
    EXPECT_LT(worst, 0.01f);
}

TEST_F(SyncGroups, TheThirtyThirdMemberIsRefused)
{
    LoadSounds({{102, Tone(22050, 1, 0.2)}});
    int32_t g = Audio_CreateSyncGroup(false);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(Audio_PlayInSyncGroup(g, 0), i);
    EXPECT_EQ(Audio_PlayInSyncGroup(g, 0), -1);
    EXPECT_TRUE(Logged("Too many sounds added to sync group, not adding this one.\n"));
    EXPECT_EQ(Audio_GetSyncGroup(g)->memberCount, 32);
}

TEST_F(SyncGroups, EmptyInvalidGroupsAndRefusedSounds)
{
    LoadTones(1);
    LoadSounds({{102, Tone(22050, 1, 0.2)}});
    int32_t g = Audio_CreateSyncGroup(false);
    Audio_StartSyncGroup(g);  // no members: nothing starts
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(g));
    EXPECT_EQ(Audio_SyncGroupTrackPosition(5), -1.0f);
    EXPECT_EQ(Audio_SyncGroupTrackPosition(-1), -1.0f);
    EXPECT_FALSE(Audio_SyncGroupIsPlaying(5));
    Audio_StartSyncGroup(5);
    Audio_DestroySyncGroup(5);

    struct Case {
        int32_t sound;
        const char* message;
    } cases[] = {{42, "Error: no sound exists for soundid 42\n"}};
    for (const Case& c : cases) {
        m_Log.text.clear();
        EXPECT_EQ(Audio_PlayInSyncGroup(g, c.sound), -1);
        EXPECT_TRUE(Logged(c.message)) << m_Log.text;
    }
    // A sound played from a buffer cannot be a layer.
    Audio_GetSound(0)->compressed = 0;
    EXPECT_EQ(Audio_PlayInSyncGroup(g, 0), -1);
    EXPECT_TRUE(Logged("Error: cannot play uncompressed sounds in a sync group\n"));
}

} // namespace
