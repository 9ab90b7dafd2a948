// The listener and the emitters on the loopback device: the table of
// emitters, their settings, voices played on them, and the level that the
// distance model gives a sound at a distance.
#include "AudioLoopback.h"

#include "base/DS_Map.h"

namespace {

using namespace audio_test;

class AudioEmitters : public AudioEngineTest {};

// After the emitter is freed, Audio_CreateEmitter hands out the same slot 0 with every setting
// back at its default: gain 1, pitch 1, falloff 100, 100000 and 1, value 0 and listener mask 1, so
// nothing set before the free carries over.
TEST_F(AudioEmitters, AFreedEmitterIsHandedOutAgainWithItsDefaults)
{
    int32_t e = Audio_CreateEmitter();
    EXPECT_EQ(e, 0);
    Audio_SetEmitterGain(e, 0.5f);
    Audio_SetEmitterPitch(e, 2.0f);
    Audio_SetEmitterFalloff(e, 10, 20, 3);
    Audio_SetEmitterPosition(e, 1, 2, 3);
    Audio_SetEmitterListenerMask(e, 6);
    Audio_FreeEmitter(e);
    EXPECT_FALSE(Audio_EmitterExists(e));
    EXPECT_EQ(Audio_CreateEmitter(), e);
    SAudioEmitter* r = g_AudioEmitters[e];
    EXPECT_EQ(r->gain, 1.0f);
    EXPECT_EQ(r->pitch, 1.0f);
    EXPECT_EQ(r->falloffRef, 100.0f);
    EXPECT_EQ(r->falloffMax, 100000.0f);
    EXPECT_EQ(r->falloffFactor, 1.0f);
    EXPECT_EQ(Audio_GetEmitterValue(e, 0), 0.0);
    EXPECT_EQ(Audio_GetEmitterListenerMask(e), 1u);
}

// Nine creations hand out ids 0 through 8, and after them g_AudioEmitterCount reads 16, two steps
// of eight.
TEST_F(AudioEmitters, TheTableGrowsByEight)
{
    int32_t last = -1;
    for (int i = 0; i < 9; ++i) last = Audio_CreateEmitter();
    EXPECT_EQ(last, 8);
    EXPECT_EQ(g_AudioEmitterCount, 16);
}

TEST_F(AudioEmitters, SettersIgnoreNegativeValuesAndInvalidIds)
{
    int32_t e = Audio_CreateEmitter();
    Audio_SetEmitterGain(e, -1.0f);
    Audio_SetEmitterPitch(e, -1.0f);
    EXPECT_EQ(Audio_GetEmitterGain(e), 1.0);
    EXPECT_EQ(Audio_GetEmitterPitch(e), 1.0);
    Audio_SetEmitterGain(e, 0.0f);
    EXPECT_EQ(Audio_GetEmitterGain(e), 0.0);
    // Only emitter 0 exists here, so 1 and 8 are inside or near the table but unused, and -1 and
    // 100 are outside it; each getter then returns its fallback, and the gain fallback is 0 while
    // a live emitter starts at 1.
    for (int32_t bad : {-1, 1, 8, 100}) {
        Audio_SetEmitterPosition(bad, 1, 1, 1);
        EXPECT_EQ(Audio_GetEmitterGain(bad), 0.0) << bad;
        EXPECT_EQ(Audio_GetEmitterPitch(bad), 1.0) << bad;
        EXPECT_EQ(Audio_GetEmitterValue(bad, 0), 0.0) << bad;
        EXPECT_EQ(Audio_GetEmitterListenerMask(bad), 1u) << bad;
        EXPECT_FALSE(Audio_EmitterExists(bad));
    }
    LoadTones(1);
    m_Log.text.clear();
    // An id beyond the table fails silently with -1, whereas the freed emitter 0, which is still
    // inside the table, fails with a logged message.
    EXPECT_EQ(Audio_PlaySound(100, 0, 0, 1), -1);  // outside the table: no message
    EXPECT_EQ(m_Log.text, "");
    Audio_FreeEmitter(e);
    EXPECT_EQ(Audio_PlaySound(e, 0, 0, 1), -1);
    EXPECT_EQ(m_Log.text, "Audio_PlaySound Attempting to play sound on inactive emitter 0\n");
}

// Only listener 0 is kept: the position given to listener 1 is dropped, and
// Audio_GetListenerData(1) returns -1 instead of a map index.
TEST_F(AudioEmitters, ListenerZeroOnly)
{
    Audio_SetListenerPosition(1, 5, 5, 5);
    Audio_SetListenerPosition(0, 1, 2, 3);
    Audio_SetListenerOrientation(0, 0, 0, -1, 0, 1, 0);
    EXPECT_EQ(Audio_GetListenerData(1), -1);
    int32_t map = Audio_GetListenerData(0);
    CDS_Map* m = DS_MapFromIndex(map);
    ASSERT_NE(m, nullptr);
    const std::pair<const char*, double> expected[] = {{"x", 1}, {"y", 2}, {"z", 3}, {"lookat_z", -1}, {"up_y", 1}, {"vx", 0}};
    for (auto [key, value] : expected) {
        // The lookup key is a temporary string value, released right after Find returns.
        SValue k = SValue_Real(0);
        SValue_SetString(&k, key);
        SMapEntry* entry = m->Find(&k);
        SValue_Free(&k);
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_EQ(entry->m_Value.val, value) << key;
    }
    // A negative master gain is clamped to 0, both in the stored value and in the AL listener
    // gain.
    Audio_SetMasterGain(0, -5.0f);
    EXPECT_EQ(Audio_GetMasterGain(0), 0.0);
    float gain = -1;
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.0f);
    // Setting listener 1's gain changes nothing, and reading it back gives 0.
    Audio_SetMasterGain(1, 0.5f);
    EXPECT_EQ(Audio_GetMasterGain(1), 0.0);
    EXPECT_EQ(Audio_GetListenerInfo(1), -1);
    EXPECT_GE(Audio_GetListenerInfo(0), 0);
}

TEST_F(AudioEmitters, AnUnknownFalloffModelKeepsTheCurrentOne)
{
    // Model 3 maps to AL_LINEAR_DISTANCE; the unknown model 7 only logs and leaves that model in
    // place.
    Audio_SetFalloffModel(3);
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE);
    Audio_SetFalloffModel(7);
    EXPECT_EQ(m_Log.text, "Attempting to set audio falloff to unknown model\n");
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE);
}

TEST_F(AudioEmitters, AVoiceThatPlayedToItsEndIsDroppedAtTheNextTick)
{
    LoadTones(1);
    int32_t e = Audio_CreateEmitter();
    // Playing on an emitter links both ways: the voice appears in the emitter's voices array and
    // points back through pEmitter.
    int32_t v = Audio_PlaySound(e, 0, 0, 1);
    ASSERT_GT(v, 0);
    SAudioEmitter* r = g_AudioEmitters[e];
    ASSERT_EQ(r->voiceCount, 1);
    EXPECT_EQ(r->voices[0], g_AudioVoices[0]);
    EXPECT_EQ(g_AudioVoices[0]->pEmitter, r);
    Audio_Tick();
    EXPECT_EQ(r->voices[0], g_AudioVoices[0]);  // still playing
    // Rendering kRate plus 4096 frames runs the tone past its end; only the next Audio_Tick clears
    // both links and the active flag.
    m_Loopback.RenderPeak(kRate + 4096);
    Audio_Tick();
    EXPECT_EQ(r->voices[0], nullptr);
    EXPECT_EQ(g_AudioVoices[0]->active, 0);
    EXPECT_EQ(g_AudioVoices[0]->pEmitter, nullptr);
}

TEST_F(AudioEmitters, FreeingAnEmitterStopsItsVoices)
{
    LoadTones(1);
    int32_t e = Audio_CreateEmitter();
    int32_t v = Audio_PlaySound(e, 0, 1, 1);
    // Freeing the emitter stops its voice at once, but the voice slot and the emitter's entry are
    // cleared only at the next tick.
    Audio_FreeEmitter(e);
    EXPECT_FALSE(Audio_IsPlaying(v));
    Audio_Tick();
    EXPECT_EQ(g_AudioVoices[0]->active, 0);
    EXPECT_EQ(g_AudioEmitters[e]->voices[0], nullptr);
}

// The level of a sound at distance d relative to its level at the
// reference distance, by model.
struct FalloffCase {
    const char* name;
    int32_t model;
    float reference, maximum, factor, distance;
    float ratio;
};

// Rows follow the OpenAL distance formulas. With inverse, ref/(ref+factor*(d-ref)) gives
// 100/200=0.5, 100/400=0.25 and 100/300=1/3. The clamped row caps d at the maximum of 200, which
// gives 0.5. With linear, 1-factor*(d-ref)/(max-ref) gives 1-200/400=0.5, and at 900 the distance
// is capped at 500, which gives 0. With the exponent model, (d/ref)^-factor gives 2^-2=0.25.
const FalloffCase kFalloffs[] = {
    {"InverseTwice", 1, 100, 100000, 1, 200, 0.5f},
    {"InverseFourTimes", 1, 100, 100000, 1, 400, 0.25f},
    {"InverseFactorTwo", 1, 100, 100000, 2, 200, 1.0f / 3.0f},
    {"InverseClampedBeyondMaximum", 2, 100, 200, 1, 400, 0.5f},
    {"LinearHalfway", 3, 100, 500, 1, 300, 0.5f},
    {"LinearClampedPastMaximum", 4, 100, 500, 1, 900, 0.0f},
    {"ExponentSquare", 5, 100, 100000, 2, 200, 0.25f},
    {"NoneIgnoresDistance", 0, 100, 100000, 1, 400, 1.0f},
};

class AudioFalloff : public AudioEngineTest, public testing::WithParamInterface<FalloffCase> {};

TEST_P(AudioFalloff, TheLevelFollowsTheModel)
{
    const FalloffCase& c = GetParam();
    LoadTones(1);
    Audio_SetFalloffModel(c.model);
    // Straight ahead of the listener ("at" is +z), so both channels pan alike.
    int32_t near = Audio_PlaySoundAt(0, 0, 0, c.reference, c.reference, c.maximum, c.factor, 1, 1);
    // The first block is thrown away so that the start of the voice does not affect the measured
    // peak; the second block becomes the full-level reference.
    m_Loopback.RenderPeak(4096);
    float reference = m_Loopback.RenderPeak(4096);
    ASSERT_GT(reference, 0.05f);
    Audio_StopAll(true);
    Audio_PlaySoundAt(0, 0, 0, c.distance, c.reference, c.maximum, c.factor, 1, 1);
    m_Loopback.RenderPeak(4096);
    EXPECT_NEAR(m_Loopback.RenderPeak(4096) / reference, c.ratio, 0.02f);
    EXPECT_GT(near, 0);

    // The same through an emitter that moves away: the tick carries its
    // position to the voice.
    Audio_StopAll(true);
    int32_t e = Audio_CreateEmitter();
    Audio_SetEmitterFalloff(e, c.reference, c.maximum, c.factor);
    // Starting at the reference distance should match the direct reference. A later position
    // change reaches the playing voice only through the Audio_Tick that follows it.
    Audio_SetEmitterPosition(e, 0, 0, c.reference);
    Audio_PlaySound(e, 0, 1, 1);
    m_Loopback.RenderPeak(4096);
    EXPECT_NEAR(m_Loopback.RenderPeak(4096) / reference, 1.0f, 0.02f);
    Audio_SetEmitterPosition(e, 0, 0, c.distance);
    Audio_Tick();
    m_Loopback.RenderPeak(4096);
    EXPECT_NEAR(m_Loopback.RenderPeak(4096) / reference, c.ratio, 0.02f);
    // Half the emitter's gain halves the level.
    Audio_SetEmitterGain(e, 0.5f);
    Audio_Tick();
    m_Loopback.RenderPeak(4096);
    EXPECT_NEAR(m_Loopback.RenderPeak(4096) / reference, c.ratio * 0.5f, 0.02f);
}

// Each instance is named after its row, so a failure names the case, for example
// Rows/AudioFalloff.TheLevelFollowsTheModel/InverseTwice.
INSTANTIATE_TEST_SUITE_P(Rows, AudioFalloff, testing::ValuesIn(kFalloffs),
                         [](const testing::TestParamInfo<FalloffCase>& i) { return std::string(i.param.name); });

} // namespace
