// Buffer sounds, play queues and recording through the built-ins, with the
// engine on the loopback device: sound lengths from buffer ranges, refused
// formats and ranges, buffers kept while a sound uses them, queued pieces
// played in order and reported through event 74, and the recorder calls
// (the null driver has no capture device).
#include "audio/AudioLoopback.h"

#include "builtins/Register.h"
#include "audio/Audio_Queue.h"
#include "audio/Audio_Voice.h"
#include "base/Buffer.h"
#include "base/DS_Map.h"
#include "base/BufferTable.h"
#include "builtins/BuiltinCall.h"

#include <cmath>

namespace {

using namespace audio_test;

constexpr double kU8 = 1, kS16 = 4, kMono = 0, kStereo = 1, k3D = 2;

class AudioQueues : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        InitSoundFunctions();
        InitBufferFunctions();
        ASSERT_TRUE(m_Loopback.Open());
        m_Log.text.clear();
    }
    void TearDown() override
    {
        m_Loopback.Close();
        BufferTable_FreeAll();
        BuiltinTest::TearDown();
    }

    // A buffer of `bytes` bytes holding a 16-bit square wave of `level`
    // (0: silence), or unsigned 8-bit samples when `u8`.
    int Buffer(int bytes, int16_t level = 8000, bool u8 = false)
    {
        // The table hands out the id of a new buffer of `bytes` bytes; the function then
        // overwrites every byte itself, so the created buffer's initial contents do not matter.
        int id = BufferTable_Create(bytes, 0, 1);
        IBuffer* b = BufferTable_Get(id);
        uint8_t* d = b->GetData();
        // Unsigned 8-bit samples sit around 128: each run of 20 bytes (20 samples) is 188 or 68,
        // so one period spans 40 samples.
        if (u8) {
            for (int i = 0; i < bytes; ++i) d[i] = (uint8_t)(128 + ((i / 20) % 2 ? 60 : -60));
        } else {
            // The bound `i + 1 < bytes` stops before an odd last byte, so every memcpy writes two
            // bytes inside the buffer. The sign flips every 40 bytes, which is 20 samples, so a
            // level of 0 gives all-zero silence.
            for (int i = 0; i + 1 < bytes; i += 2) {
                int16_t s = (int16_t)(((i / 40) % 2) ? level : -level);
                std::memcpy(d + i, &s, 2);
            }
        }
        return id;
    }

    // The maps of event 74 posted so far, in order: (queue, buffer, shutdown).
    std::vector<std::array<double, 3>> QueueEvents()
    {
        std::vector<std::array<double, 3>> out;
        TestValue q = S("queue_id"), b = S("buffer_id"), s = S("queue_shutdown");
        // Map indices 0 to 511 are scanned, and empty slots are skipped. A map counts only when it
        // holds all three keys, so other maps are ignored, and the result follows map index order.
        for (int i = 0; i < 512; ++i) {
            CDS_Map* m = DS_MapFromIndex(i);
            if (!m) continue;
            SMapEntry* eq = m->Find(&q.v);
            SMapEntry* eb = m->Find(&b.v);
            SMapEntry* es = m->Find(&s.v);
            if (eq && eb && es) out.push_back({eq->m_Value.val, eb->m_Value.val, es->m_Value.val});
        }
        return out;
    }

    AudioLoopback m_Loopback;
};

// The expected length is bytes divided by the bytes per sample, the channel count and the rate
// actually used. For example, 176400 bytes of stereo 16-bit at 44100 gives 176400 / 4 / 44100 =
// 1.0 s, and a 3D layout at 8-bit gives 8000 / 1 / 8000 = 1.0 s, so it counts as one channel.
TEST_F(AudioQueues, BufferSoundLengthsFollowRateChannelsAndSampleSize)
{
    struct Case {
        int bytes;
        double type, rate, offset, length, layout;
        float seconds;
        // The frequency the OpenAL buffer ends up with, which differs from `rate` when the rate is
        // clamped: 4000 bytes at 500 is 2000 samples, or 2.0 s at 1000; 192000 bytes at 96000 is
        // 96000 samples, or 2.0 s at 48000.
        int alRate;
    } cases[] = {
        {176400, kS16, 44100, 0, 0, kStereo, 1.0f, 44100},
        {176400, kS16, 44100, 0, 88200, kMono, 1.0f, 44100},
        {8000, kU8, 8000, 0, 0, k3D, 1.0f, 8000},
        {4000, kS16, 500, 0, 0, kMono, 2.0f, 1000},       // raised to 1000
        {192000, kS16, 96000, 0, 0, kMono, 2.0f, 48000},  // lowered to 48000
        {10000, kS16, 10000, -50, 0, kMono, 0.5f, 10000}, // a negative offset counts from 0
        {10000, kS16, 10000, 4000, 0, kMono, 0.3f, 10000},
    };
    for (const Case& c : cases) {
        int buf = Buffer(c.bytes);
        double id = Real("audio_create_buffer_sound", {R(buf), R(c.type), R(c.rate), R(c.offset), R(c.length), R(c.layout)});
        // The test only requires the id to be at least 100000; the log is printed so a refusal
        // shows its reason.
        ASSERT_GE(id, 100000.0) << c.bytes << " " << c.rate << " " << m_Log.text;
        EXPECT_NEAR(Real("audio_sound_length", {R(id)}), c.seconds, 1e-5) << c.bytes << " " << c.rate;
        SAudioSound* s = Audio_GetSound((int32_t)id);
        ALint rate = 0;
        // The rate is read back from the OpenAL buffer behind the sound, not from anything the
        // built-in returns.
        alGetBufferi(s->alBuffer, AL_FREQUENCY, &rate);
        EXPECT_EQ(rate, c.alRate);
        // While its buffer sound exists, the source buffer is expected to have m_Spare set to 1.
        EXPECT_EQ(BufferTable_Get(buf)->m_Spare, 1);
    }
}

TEST_F(AudioQueues, BufferSoundsRefuseWhatTheyCannotPlay)
{
    int buf = Buffer(1000);
    // This buffer has zero bytes, to reach the empty-buffer refusal rather than the invalid-id
    // one.
    int empty = BufferTable_Create(0, 1, 1);
    struct Case {
        const char* what;
        std::vector<TestValue> args;
        std::string message;
    } cases[] = {
        {"float samples", {R(buf), R(9), R(8000), R(0), R(0), R(kMono)},
         "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)"},
        {"no buffer", {R(77), R(kS16), R(8000), R(0), R(0), R(kMono)},
         "audio_create_buffer_sound: Invalid buffer id: 77\n"},
        {"an empty buffer", {R(empty), R(kS16), R(8000), R(0), R(0), R(kMono)},
         "audio_create_buffer_sound: not queueing data, buffer " + std::to_string(empty) + " is empty\n"},
        {"five channels", {R(buf), R(kS16), R(8000), R(0), R(0), R(5)},
         "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d"},
        {"past the end", {R(buf), R(kS16), R(8000), R(600), R(500), R(kMono)},
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 600 length 500"},
        {"a negative length", {R(buf), R(kS16), R(8000), R(0), R(-400), R(kMono)},
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 0 length -400"},
        {"a string for the buffer", {S("b"), R(kS16), R(8000), R(0), R(0), R(kMono)}, "Illegal argument type"},
    };
    for (const Case& c : cases) {
        m_Log.text.clear();
        // Every refusal returns -1, and the loop only checks that the message appears somewhere in
        // the log, which is cleared before each case.
        EXPECT_EQ(Real("audio_create_buffer_sound", c.args), -1.0) << c.what;
        EXPECT_NE(m_Log.text.find(c.message), std::string::npos) << c.what << ": " << m_Log.text;
    }
    // None of the refused calls may leave a buffer sound behind, nor mark the shared buffer as in
    // use.
    EXPECT_EQ(g_AudioBufferSounds.count, 0);
    EXPECT_EQ(BufferTable_Get(buf)->m_Spare, 0);
}

TEST_F(AudioQueues, ABufferInUseIsKeptUntilItsSoundIsFreed)
{
    int buf = Buffer(8000);
    double id = Real("audio_create_buffer_sound", {R(buf), R(kS16), R(8000), R(0), R(0), R(kMono)});
    double v = Real("audio_play_sound", {R(id), R(0), R(1)});
    EXPECT_GT(m_Loopback.RenderPeak(), 0.1f);
    // Deleting the buffer while its sound exists has no effect; the buffer is still in the table
    // afterwards.
    Real("buffer_delete", {R(buf)});
    ASSERT_NE(BufferTable_Get(buf), nullptr);  // refused
    // Freeing a buffer sound that is playing returns 1 and stops its voice at once, so the next
    // render is silent.
    EXPECT_EQ(Real("audio_free_buffer_sound", {R(id)}), 1.0);
    EXPECT_EQ(Real("audio_is_playing", {R(v)}), 0.0);  // stopped hard
    EXPECT_LT(m_Loopback.RenderPeak(), 1e-4f);
    // A second free of the same id, and a free of an id never handed out, both return 0.
    EXPECT_EQ(Real("audio_free_buffer_sound", {R(id)}), 0.0);
    EXPECT_EQ(Real("audio_free_buffer_sound", {R(5)}), 0.0);
    // Once the sound is gone, deleting the buffer succeeds.
    Real("buffer_delete", {R(buf)});
    EXPECT_EQ(BufferTable_Get(buf), nullptr);
    // The emptied slot is taken again.
    EXPECT_EQ(Real("audio_create_buffer_sound", {R(Buffer(100)), R(kS16), R(8000), R(0), R(0), R(kMono)}), id);
}

TEST_F(AudioQueues, QueuedPiecesPlayInOrderAndAreReportedAsTheyEnd)
{
    double q = Real("audio_create_play_queue", {R(kS16), R(44100), R(kMono)});
    // The first queue is expected to get exactly 200000 and to log its creation.
    EXPECT_EQ(q, 200000.0);
    EXPECT_NE(m_Log.text.find("create queue 200000\n"), std::string::npos);
    // Three pieces of 0.05 s: loud, silent, loud.
    int pieces[] = {Buffer(2205 * 2, 8000), Buffer(2205 * 2, 0), Buffer(2205 * 2, 8000)};
    double voice = 0;
    // Each audio_queue_sound call returns a voice id; only the last one is kept and checked.
    for (int b : pieces) voice = Real("audio_queue_sound", {R(q), R(b), R(0), R(0)});
    EXPECT_GE(voice, 400001.0);
    // Rendering before play must stay silent: queueing alone starts nothing.
    EXPECT_EQ(m_Loopback.RenderPeak(), 0.0f);  // queued, not started
    double v = Real("audio_play_sound", {R(q), R(0), R(0)});
    EXPECT_GE(v, 400001.0);
    // Playing a queue that is already playing returns -1.
    EXPECT_EQ(Real("audio_play_sound", {R(q), R(0), R(0)}), -1.0);  // already playing

    // 0.05 s of output is 2205 frames: loud, then silent, then loud.
    EXPECT_GT(m_Loopback.RenderPeak(2000), 0.1f);
    m_Loopback.RenderPeak(400);
    EXPECT_LT(m_Loopback.RenderPeak(1600), 1e-3f);
    m_Loopback.RenderPeak(600);
    EXPECT_GT(m_Loopback.RenderPeak(1600), 0.1f);
    // Rendering to frame 8200 passes the end of the last piece at 6615, so the tick that follows
    // reports all three pieces.
    m_Loopback.RenderPeak(2000);
    Audio_Tick();
    auto events = QueueEvents();
    ASSERT_EQ(events.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i][0], q);
        EXPECT_EQ(events[i][1], pieces[i]);
        EXPECT_EQ(events[i][2], 0.0);
        // Each event carries the queue id and the buffer id in queue order, with shutdown 0, and
        // the buffer is no longer marked in use.
        EXPECT_EQ(BufferTable_Get(pieces[i])->m_Spare, 0);  // its buffer sound is gone
    }
    // Slot 0 of the buffer sound table is emptied once its piece has been reported.
    EXPECT_EQ(g_AudioBufferSounds.items[0], nullptr);
}

// A queue made after another sound's voice was freed takes that voice: its
// pieces start unplayed, and none comes back before it has been heard.
TEST_F(AudioQueues, AQueueOnAFreedVoiceHandsBackItsPiecesOnlyAsTheyEnd)
{
    // 800 bytes of 16-bit mono at 8000 is 400 samples, or 0.05 s.
    int tone = Buffer(800);
    double id = Real("audio_create_buffer_sound", {R(tone), R(kS16), R(8000), R(0), R(0), R(kMono)});
    double first = Real("audio_play_sound", {R(id), R(0), R(0)});
    EXPECT_GT(m_Loopback.RenderPeak(), 0.1f);
    m_Loopback.RenderPeak(4000);  // the 0.05 s sound has ended
    Audio_Tick();
    EXPECT_EQ(Real("audio_is_playing", {R(first)}), 0.0);

    double q = Real("audio_create_play_queue", {R(kS16), R(44100), R(kMono)});
    int pieces[] = {Buffer(2205 * 2, 8000), Buffer(2205 * 2, 8000)};
    for (int b : pieces) Real("audio_queue_sound", {R(q), R(b), R(0), R(0)});
    // The queue reuses the single voice the ended sound left behind rather than adding another.
    EXPECT_EQ(g_AudioVoiceCount, 1);  // on the freed voice
    // Queued, not started: a tick hands nothing back.
    Audio_Tick();
    EXPECT_TRUE(QueueEvents().empty());
    EXPECT_GE(Real("audio_play_sound", {R(q), R(0), R(0)}), 400001.0);
    EXPECT_GT(m_Loopback.RenderPeak(2000), 0.1f);  // the first piece is heard
    // After 2000 frames the first piece (2205 frames) has not ended, so this tick posts nothing.
    Audio_Tick();
    EXPECT_TRUE(QueueEvents().empty());
    // A further 4410 frames brings the total to 6410, past the end of both pieces at 4410, so both
    // are reported in order.
    m_Loopback.RenderPeak(4410);
    Audio_Tick();
    auto events = QueueEvents();
    ASSERT_EQ(events.size(), 2u);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(events[i][1], pieces[i]);
}

// A queue that has played all its pieces has a stopped voice: a piece queued
// then waits unplayed until the queue is played again.
TEST_F(AudioQueues, APieceQueuedAfterTheQueueRanDryWaitsToBeHeard)
{
    double q = Real("audio_create_play_queue", {R(kS16), R(44100), R(kMono)});
    int first = Buffer(2205 * 2, 8000), second = Buffer(2205 * 2, 8000);
    Real("audio_queue_sound", {R(q), R(first), R(0), R(0)});
    Real("audio_play_sound", {R(q), R(0), R(0)});
    // The single piece lasts 2205 frames, so rendering 4410 frames runs the queue dry before the
    // tick.
    m_Loopback.RenderPeak(4410);
    Audio_Tick();
    ASSERT_EQ(QueueEvents().size(), 1u);
    Real("audio_queue_sound", {R(q), R(second), R(0), R(0)});
    Audio_Tick();
    EXPECT_EQ(QueueEvents().size(), 1u);  // not played yet
    Real("audio_play_sound", {R(q), R(0), R(0)});
    EXPECT_GT(m_Loopback.RenderPeak(2000), 0.1f);
    // 2000 + 2410 = 4410 frames from the second play, past the 2205 frames of the second piece.
    m_Loopback.RenderPeak(2410);
    Audio_Tick();
    auto events = QueueEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1][1], second);
}

TEST_F(AudioQueues, FreeingAQueueReportsItsRemainingPieces)
{
    // Two 8-bit pieces of 800 bytes at 8000 are queued but never played.
    double q = Real("audio_create_play_queue", {R(kU8), R(8000), R(kMono)});
    int pieces[] = {Buffer(800, 0, true), Buffer(800, 0, true)};
    for (int b : pieces) Real("audio_queue_sound", {R(q), R(b), R(0), R(0)});
    // Freeing the queue returns 1 and posts an event for every remaining piece, with shutdown set
    // to 1.
    EXPECT_EQ(Real("audio_free_play_queue", {R(q)}), 1.0);
    auto events = QueueEvents();
    ASSERT_EQ(events.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(events[i][1], pieces[i]);
        EXPECT_EQ(events[i][2], 1.0);
    }
    // Once the queue is freed, a second free returns 0, and queueing on it returns -1 with the
    // queue id in the message.
    EXPECT_EQ(Real("audio_free_play_queue", {R(q)}), 0.0);
    EXPECT_EQ(Real("audio_queue_sound", {R(q), R(pieces[0]), R(0), R(0)}), -1.0);
    EXPECT_NE(m_Log.text.find("audio_queue_buffer_sound : Invalid queue id: 200000\n"), std::string::npos);
    // A queue keeps its format for the pieces: a wrong piece is refused.
    double q2 = Real("audio_create_play_queue", {R(kS16), R(8000), R(kStereo)});
    // No buffer 99 was created in this test; the call returns -1, and the log names buffer sound
    // id -1.
    EXPECT_EQ(Real("audio_queue_sound", {R(q2), R(99), R(0), R(0)}), -1.0);
    EXPECT_NE(m_Log.text.find("audio_queue_buffer_sound : Invalid buffer sound id: -1\n"), std::string::npos);
}

TEST_F(AudioQueues, QueuesRefuseLayoutsAndFormatsAndTrackPositions)
{
    struct Case {
        double type, layout;
        const char* message;
    } cases[] = {
        {kS16, 3, "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d"},
        {2, kMono, "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)"},
    };
    for (const Case& c : cases) {
        m_Log.text.clear();
        EXPECT_EQ(Real("audio_create_play_queue", {R(c.type), R(8000), R(c.layout)}), -1.0);
        EXPECT_NE(m_Log.text.find(c.message), std::string::npos) << m_Log.text;
    }
    double q = Real("audio_create_play_queue", {R(kS16), R(8000), R(kMono)});
    // Setting a track position on a queue is refused with an error line; the call's result is not
    // checked.
    Real("audio_sound_set_track_position", {R(q), R(1)});
    EXPECT_NE(m_Log.text.find("Error: audio_sound_set_track_position not supported on sound queues.\n"),
              std::string::npos);
}

TEST_F(AudioQueues, RecordingWithoutCaptureDevices)
{
    double count = Real("audio_get_recorder_count", {});
    // The test only requires a count that is not negative; the cases below use it as the first
    // index past the end.
    EXPECT_GE(count, 0.0);
    struct Case {
        const char* name;
        double arg;
        double result;
        std::string message;
    } cases[] = {
        {"audio_get_recorder_info", -1, -1, "audio_get_recorder_info: device -1 not available\n"},
        {"audio_get_recorder_info", count, -1, "audio_get_recorder_info: device " + std::to_string((int)count) +
                                                   " not available\n"},
        {"audio_start_recording", count, -1, "audio_start_recording: device " + std::to_string((int)count) +
                                                 " out of range\n"},
        {"audio_stop_recording", 0, -1, "audio_stop_recording : recorder 0 is not currently recording\n"},
    };
    for (const Case& c : cases) {
        m_Log.text.clear();
        EXPECT_EQ(Real(c.name, {R(c.arg)}), c.result) << c.name;
        EXPECT_NE(m_Log.text.find(c.message), std::string::npos) << c.name << ": " << m_Log.text;
    }
    // This tick runs with no recorder active, and no assertion follows it.
    Audio_Tick();  // no recorder, nothing posted
}

} // namespace
