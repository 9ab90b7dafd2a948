// Ogg-played sounds on the loopback device: whole-sound decoding, headers,
// streaming channels (start, end, loop, seek, pause before start, stop then
// start), failures that reach the console, the decoder's memory callbacks and
// the scripts' streams.
#include "OggFiles.h"

#include <AL/al.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace audio_test;

// The peak a full tone of amplitude 0.5 on a centred mono source reaches in
// the stereo mix (the panning law spreads it over both sides).
constexpr float kLoud = 0.305f;

class OggStreaming : public OggEngineTest {};

ALint BufferInt(ALuint buffer, ALenum what)
{
    ALint v = 0;
    alGetBufferi(buffer, what, &v);
    return v;
}

TEST_F(OggStreaming, DecodedOnLoadSoundsBecomeOneBufferOfTheWholeSound)
{
    LoadSounds({{103, Tone(22050, 1, 1.0)}, {103, Tone(44100, 2, 0.5)}});
    struct Case {
        int id;
        int rate, channels;
        double seconds;
    } cases[] = {{0, 22050, 1, 1.0}, {1, 44100, 2, 0.5}};
    for (const Case& c : cases) {
        SAudioSound* s = Audio_GetSound(c.id);
        ASSERT_NE(s->alBuffer, 0u) << c.id;
        EXPECT_EQ(BufferInt(s->alBuffer, AL_FREQUENCY), c.rate);
        EXPECT_EQ(BufferInt(s->alBuffer, AL_CHANNELS), c.channels);
        EXPECT_EQ(BufferInt(s->alBuffer, AL_SIZE), (int)(c.rate * c.seconds) * 2 * c.channels);
        EXPECT_NEAR(Audio_GetSoundLength(c.id), c.seconds, 1e-4);
    }
    EXPECT_TRUE(Logged("Decoding ogg"));
    EXPECT_FALSE(Logged("unexpected decompressed size"));
    int32_t v = Audio_PlaySimpleSound(0, 1.0f, 0);
    EXPECT_TRUE(Audio_IsPlaying(v));
    EXPECT_NEAR(m_Loopback.RenderPeak(4096), kLoud, 0.03f);
}

TEST_F(OggStreaming, HeadersGiveLengthRateAndChannelsOfStreamedAndCompressedSounds)
{
    std::vector<uint8_t> stereo = Tone(44100, 2, 0.75);
    std::ofstream(m_Game.File("music.ogg"), std::ios::binary).write((const char*)stereo.data(), stereo.size());
    LoadSounds({{102, Tone(22050, 1, 1.5)}, {100, {}, "music.ogg"}});
    struct Case {
        int id;
        float length;
        int rate, channels;
    } cases[] = {{0, 1.5f, 22050, 1}, {1, 0.75f, 44100, 2}};
    for (const Case& c : cases) {
        EXPECT_NEAR(Audio_GetSoundLength(c.id), c.length, 1e-4) << c.id;
        SAudioSound* s = Audio_GetSound(c.id);
        EXPECT_EQ(s->sampleRate, c.rate);
        EXPECT_EQ(s->channels, c.channels);
        EXPECT_EQ(s->pcmTotal, (int64_t)(c.length * c.rate + 0.5f));
    }
    EXPECT_EQ(Audio_GetSound(1)->pResolvedPath, m_Game.File("music.ogg"));
}

TEST_F(OggStreaming, AStreamedSoundIsHeardAndItsVoiceIsReleasedAfterTheEnd)
{
    std::vector<uint8_t> tone = Tone(44100, 1, 0.4);
    std::ofstream(m_Game.File("s.ogg"), std::ios::binary).write((const char*)tone.data(), tone.size());
    LoadSounds({{102, tone}, {100, {}, "s.ogg"}});
    for (int id : {0, 1}) {
        int32_t v = Audio_PlaySimpleSound(id, 1.0f, 0);
        SAudioVoice* voice = Audio_FindVoice(v);
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->oggPlayed, 1);
        ASSERT_TRUE(WaitPlaying(voice->sourceIndex));
        EXPECT_NEAR(m_Loopback.RenderPeak(4096), kLoud, 0.03f) << id;
        EXPECT_TRUE(RunUntil([&] { return !Audio_IsPlaying(v); })) << id;
        EXPECT_EQ(voice->active, 0);
        EXPECT_LT(m_Loopback.RenderPeak(4096), 1e-4f);
    }
}

TEST_F(OggStreaming, ALoopingSoundShorterThanOneBufferKeepsPlaying)
{
    // 0.1 s of 22050 Hz mono is 4410 bytes: each 64 KB piece reads it over
    // and over from its start.
    LoadSounds({{102, Tone(22050, 1, 0.1)}});
    int32_t v = Audio_PlaySimpleSound(0, 1.0f, 1);
    int32_t channel = Audio_FindVoice(v)->sourceIndex;
    ASSERT_TRUE(WaitPlaying(channel));
    // About three seconds of frames: far past the sound and past several
    // pieces, every slice still loud.
    float quietest = 1.0f;
    for (int i = 0; i < 130; ++i) {
        ASSERT_TRUE(WaitRefilled(g_AudioSources[channel])) << i;
        quietest = std::min(quietest, m_Loopback.RenderPeak(1024));
        Audio_Tick();
    }
    EXPECT_GT(quietest, kLoud - 0.03f);
    EXPECT_TRUE(Audio_IsPlaying(v));
    EXPECT_GT(Audio_GetTrackPos(v), 0.0f);
    EXPECT_LT(Audio_GetTrackPos(v), 0.1f + 1e-4f);  // modulo the length
}

TEST_F(OggStreaming, SeekingMovesTheTrackPosition)
{
    LoadSounds({{102, Tone(22050, 1, 2.0)}});
    int32_t v = Audio_PlaySimpleSound(0, 1.0f, 0);
    int32_t channel = Audio_FindVoice(v)->sourceIndex;
    ASSERT_TRUE(WaitPlaying(channel));
    m_Loopback.RenderPeak(4410);  // 0.1 s of output
    EXPECT_NEAR(Audio_GetTrackPos(v), 0.1f, 0.01f);
    // The position reads 1.5 from the seek on: while the streaming thread
    // has not taken it (held off here), while it stops, empties and refills
    // the source, and once the source plays again. Nothing is rendered
    // meanwhile, so no read may move.
    COggThread* t = g_OggAudio.ThreadOf(channel);
    t->lock->Lock();
    Audio_SetTrackPos(v, 1.5f);
    float lowest = Audio_GetTrackPos(v), highest = lowest;
    t->lock->Unlock();
    EXPECT_TRUE(WaitFor([&] {
        float p = Audio_GetTrackPos(v);
        lowest = std::min(lowest, p);
        highest = std::max(highest, p);
        return CommandTaken(channel);
    }));
    EXPECT_NEAR(lowest, 1.5f, 0.001f);
    EXPECT_NEAR(highest, 1.5f, 0.001f);
    EXPECT_EQ(SourceState(g_AudioSources[channel]), AL_PLAYING);
    EXPECT_NEAR(Audio_GetTrackPos(v), 1.5f, 0.001f);
    m_Loopback.RenderPeak(8820);
    EXPECT_NEAR(Audio_GetTrackPos(v), 1.7f, 0.05f);
}

TEST_F(OggStreaming, ASeekInTheFrameOfAStopLeavesTheSoundStopped)
{
    // Looping: the sound never ends by itself.
    LoadSounds({{102, Tone(22050, 1, 2.0)}});
    int32_t v = Audio_PlaySimpleSound(0, 1.0f, 1);
    int32_t channel = Audio_FindVoice(v)->sourceIndex;
    ASSERT_TRUE(WaitPlaying(channel));
    // The streaming thread takes neither before both are left.
    COggThread* t = g_OggAudio.ThreadOf(channel);
    t->lock->Lock();
    Audio_StopAll(true);
    Audio_SetTrackPos(v, 0.5f);
    t->lock->Unlock();
    EXPECT_TRUE(RunUntil([&] { return !Audio_IsPlaying(v); }));
    EXPECT_LT(m_Loopback.RenderPeak(4096), 1e-4f);
}

// Commands left while the streaming thread is held off combine as the
// thread will take them.
TEST_F(OggStreaming, CommandsLeftBeforeTheThreadTakesThem)
{
    LoadSounds({{102, Tone(22050, 1, 2.0)}, {102, Tone(22050, 1, 2.0, 880.0)}});
    COggThread* t = StartedThread(0);
    ASSERT_TRUE(t && t->started);
    SOggChannel* c = g_OggAudio.Channel(0);

    // Pause before the start: the channel starts paused.
    t->lock->Lock();
    int32_t v = Audio_PlaySimpleSound(0, 1.0f, 0);
    Audio_PauseSound(v);
    EXPECT_EQ(c->command, OGG_CMD_START | OGG_CMD_PAUSED);
    // A seek before the start becomes a start at that position.
    Audio_SetTrackPos(v, 0.5f);
    EXPECT_EQ(c->command, OGG_CMD_START | OGG_CMD_PAUSED | OGG_CMD_POSITION);
    t->lock->Unlock();
    // The source plays and is paused at once: paused it stays.
    EXPECT_TRUE(WaitFor([&] { return CommandTaken(0); }));
    EXPECT_EQ(SourceState(g_AudioSources[0]), AL_PAUSED);
    EXPECT_NEAR(Audio_GetTrackPos(v), 0.5f, 0.01f);
    EXPECT_LT(m_Loopback.RenderPeak(), 1e-4f);

    // A resume before a start clears the paused bit again.
    Audio_StopVoice(Audio_FindVoice(v), true);
    EXPECT_TRUE(RunUntil([&] { return g_AudioVoices[0]->active == 0; }));
    t->lock->Lock();
    int32_t w = Audio_PlaySimpleSound(1, 1.0f, 0);
    Audio_PauseSound(w);
    Audio_ResumeSound(w);
    EXPECT_EQ(c->command, OGG_CMD_START);
    // A stop and a start in the same frame leave only the start.
    g_OggAudio.Stop(0);
    EXPECT_EQ(c->command, OGG_CMD_STOP);
    g_OggAudio.PlaySound(0, Audio_GetSound(1), false, 0.0f, -1);
    EXPECT_EQ(c->command, OGG_CMD_START);
    t->lock->Unlock();
    ASSERT_TRUE(WaitPlaying(0));
    EXPECT_GT(m_Loopback.RenderPeak(4096), kLoud - 0.03f);
    EXPECT_TRUE(Audio_IsPlaying(w));
}

TEST_F(OggStreaming, AStreamedFileThatHasGoneIsReportedOnceAndItsVoiceReleased)
{
    std::vector<uint8_t> tone = Tone(22050, 1, 1.0);
    std::string path = m_Game.File("gone.ogg");
    std::ofstream(path, std::ios::binary).write((const char*)tone.data(), tone.size());
    LoadSounds({{100, {}, "gone.ogg"}});
    COggThread* t = StartedThread(0);
    t->lock->Lock();
    int32_t v = Audio_PlaySimpleSound(0, 1.0f, 0);
    std::filesystem::remove(path);
    t->lock->Unlock();
    EXPECT_TRUE(RunUntil([&] { return !Audio_IsPlaying(v); }));
    std::string expected = "(0): Could not open Ogg file " + path + "\n";
    size_t at = m_Log.text.find(expected);
    EXPECT_NE(at, std::string::npos) << m_Log.text;
    EXPECT_EQ(m_Log.text.find(expected, at + 1), std::string::npos);
}

// The header pages of an Ogg file (granule position 0) without any audio:
// a stream that opens but decodes to no samples.
std::vector<uint8_t> HeadersOnly(const std::vector<uint8_t>& ogg)
{
    size_t at = 0;
    while (at + 27 <= ogg.size() && std::memcmp(&ogg[at], "OggS", 4) == 0) {
        int64_t granule;
        std::memcpy(&granule, &ogg[at + 6], 8);
        if (granule != 0) break;
        size_t segments = ogg[at + 26], body = 0;
        for (size_t i = 0; i < segments; ++i) body += ogg[at + 27 + i];
        at += 27 + segments + body;
    }
    return std::vector<uint8_t>(ogg.begin(), ogg.begin() + (std::ptrdiff_t)at);
}

TEST_F(OggStreaming, ALoopingStreamWithoutSamplesEndsAsAFailedStream)
{
    // Played looping, the stream would read nothing, seek to its start and
    // read nothing again for ever, and the shutdown would wait for its
    // thread; it ends instead.
    LoadSounds({{102, HeadersOnly(Tone(22050, 1, 1.0))}});
    int32_t v = Audio_PlaySimpleSound(0, 1.0f, 1);
    EXPECT_TRUE(RunUntil([&] { return !Audio_IsPlaying(v); }));
    EXPECT_TRUE(Logged("ogg stream yields no samples from its start")) << m_Log.text;
    EXPECT_LT(m_Loopback.RenderPeak(), 1e-4f);
}

TEST_F(OggStreaming, MalformedOggDataIsRefusedWithAMessage)
{
    std::vector<uint8_t> good = Tone(22050, 1, 1.0);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"not Ogg at all", std::vector<uint8_t>(500, 0x41)},
        {"the first page only", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
        {"a page with a broken body", [&] {
             std::vector<uint8_t> b = good;
             for (size_t i = 40; i < b.size() && i < 400; ++i) b[i] ^= 0x5A;
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Audio_Shutdown();
        m_Log.text.clear();
        Audio_SelectSystem(true);
        Audio_Init(nullptr);
        LoadSounds({{103, c.bytes}, {102, c.bytes}});
        EXPECT_TRUE(Logged("opening ogg stream for")) << m_Log.text;
        EXPECT_EQ(Audio_GetSound(0)->alBuffer, 0u);
        EXPECT_EQ(Audio_GetSoundLength(1), -1.0f);  // no header could be read

        int32_t v = Audio_PlaySimpleSound(1, 1.0f, 0);
        EXPECT_TRUE(RunUntil([&] { return !Audio_IsPlaying(v); }));
        EXPECT_TRUE(Logged("ov_open_callbacks error")) << m_Log.text;
        EXPECT_LT(m_Loopback.RenderPeak(), 1e-4f);
    }
}

TEST(OggMemoryCallbacks, ReadAndSeekStayInsideTheData)
{
    uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    SAudioSound s;
    s.pOggData = data;
    s.oggSize = 10;
    SOggChannel c;
    c.current = &s;
    struct Seek {
        uint32_t from;
        int64_t offset;
        int whence;
        int result;
        uint32_t position;
    } seeks[] = {
        {5, 3, SEEK_SET, 0, 3},  {5, 2, SEEK_CUR, 0, 7},   {5, -4, SEEK_END, 0, 6},
        {5, 10, SEEK_SET, 0, 10}, {5, 11, SEEK_SET, -1, 10}, {5, 6, SEEK_CUR, -1, 10},
        {5, 1, SEEK_END, -1, 10}, {5, 0, 7, -1, 5},          {5, -6, SEEK_CUR, -1, 10},
        // Only the low 32 bits of the offset count.
        {5, (int64_t)1 << 32 | 2, SEEK_SET, 0, 2},
    };
    for (const Seek& k : seeks) {
        c.readPosition = k.from;
        EXPECT_EQ(OggMemory_Seek(&c, k.offset, k.whence), k.result) << k.offset << " " << k.whence;
        EXPECT_EQ(c.readPosition, k.position) << k.offset << " " << k.whence;
        EXPECT_EQ(OggMemory_Tell(&c), (long)k.position);
    }
    uint8_t out[16] = {};
    c.readPosition = 6;
    EXPECT_EQ(OggMemory_Read(out, 1, 16, &c), 4u);
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[3], 9);
    EXPECT_EQ(OggMemory_Read(out, 1, 16, &c), 0u);
    EXPECT_EQ(OggMemory_Close(&c), 0);
    c.current = nullptr;
}

TEST_F(OggStreaming, StreamsComeFromTheSaveAreaFirstThenTheGameFolder)
{
    std::vector<uint8_t> tone = Tone(22050, 1, 0.5);
    for (const std::string& p : {m_Game.File("both.ogg"), m_Game.File("save/both.ogg"), m_Game.File("game.ogg")})
        std::ofstream(p, std::ios::binary).write((const char*)tone.data(), tone.size());
    EXPECT_EQ(Audio_CreateStream("both.ogg"), 300000);
    EXPECT_EQ(Audio_CreateStream("game.ogg"), 300001);
    EXPECT_STREQ(Audio_GetSound(300000)->pResolvedPath, m_Game.File("save/both.ogg").c_str());
    EXPECT_STREQ(Audio_GetSound(300001)->pResolvedPath, m_Game.File("game.ogg").c_str());
    EXPECT_TRUE(Logged("create stream 300000\n"));
    EXPECT_EQ(Audio_CreateStream("none.ogg"), -1);
    EXPECT_TRUE(Logged("audio_create_stream : could not file file 'none.ogg'\n"));
    EXPECT_NEAR(Audio_GetSoundLength(300001), 0.0f, 1e-6);  // not read until asked for a position

    int32_t v = Audio_PlaySimpleSound(300001, 1.0f, 0);
    ASSERT_TRUE(WaitPlaying(Audio_FindVoice(v)->sourceIndex));
    EXPECT_GT(m_Loopback.RenderPeak(2048), kLoud - 0.03f);
    EXPECT_GE(Audio_GetTrackPos(v), 0.0f);
    EXPECT_NEAR(Audio_GetSound(300001)->length, 0.5f, 1e-4);

    struct Destroy {
        int32_t id;
        int32_t result;
        bool invalidMessage;
    } destroys[] = {{299999, -1, true}, {400000, -1, true}, {300001, 1, false}, {300001, -1, false}, {300005, -1, false}};
    for (const Destroy& d : destroys) {
        m_Log.text.clear();
        EXPECT_EQ(Audio_DestroyStream(d.id), d.result) << d.id;
        EXPECT_EQ(Logged("audio_destroy_stream : Invalid stream id: " + std::to_string(d.id) + "\n"), d.invalidMessage);
    }
    EXPECT_TRUE(RunUntil([&] { return g_AudioVoices[0]->active == 0; }));
    EXPECT_EQ(Audio_CreateStream("game.ogg"), 300001);  // the emptied slot is taken again
}

} // namespace
