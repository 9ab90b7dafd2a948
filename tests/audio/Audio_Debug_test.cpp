// The audio debug views drawn through a recording stand-in for the overlay:
// rows of playing sources with their buffers and the sync-group view.
#include "audio/OggFiles.h"

#include "audio/Audio_Debug.h"
#include "audio/Audio_Sync.h"
#include "base/MemoryManager.h"
#include "graphics/overlay/Graphics_Overlay.h"

#include <cstring>

namespace {

using namespace audio_test;

struct Drawn {
    std::vector<std::string> texts;
    std::vector<std::array<float, 3>> textAt;  // x, y, colour
    std::vector<std::array<float, 4>> rects;   // x, y, width, colour
};
Drawn* s_Drawn = nullptr;

SAudioDebugDraw Recorder()
{
    SAudioDebugDraw d;
    d.rect = [](float x, float y, float w, float, uint32_t colour) { s_Drawn->rects.push_back({x, y, w, (float)colour}); };
    d.print = [](float x, float y, uint32_t, uint32_t colour, const char* text) {
        s_Drawn->texts.push_back(text);
        s_Drawn->textAt.push_back({x, y, (float)colour});
    };
    d.width = [](const char* text) { return (int32_t)(std::strlen(text) * 8); };  // 8 pixels a character
    return d;
}

class AudioDebug : public OggEngineTest {
protected:
    void SetUp() override
    {
        OggEngineTest::SetUp();
        s_Drawn = &m_Drawn;
    }
    void TearDown() override
    {
        s_Drawn = nullptr;
        OggEngineTest::TearDown();
    }
    Drawn m_Drawn;
};

TEST_F(AudioDebug, TheChannelViewListsOnlyPlayingSources)
{
    LoadTones(3);
    Audio_DrawChannelDebug(Recorder());
    EXPECT_TRUE(m_Drawn.texts.empty());
    EXPECT_TRUE(m_Drawn.rects.empty());

    Audio_PlaySimpleSound(1, 1.0f, 0);
    Audio_PlaySimpleSound(2, 1.0f, 0);
    Audio_StopVoice(g_AudioVoices[0], true);
    m_Loopback.RenderPeak(2205);
    Audio_DrawDebugViews(AUDIO_DEBUG_CHANNELS, Recorder());
    // One row of six columns for the one playing source, at y 100.
    ASSERT_EQ(m_Drawn.texts.size(), 7u);
    EXPECT_EQ(m_Drawn.texts[0], std::to_string(g_AudioSources[1]));
    EXPECT_EQ(m_Drawn.texts[5], "0000044e");  // 0.05 s of a 44100 Hz mix at 22050 Hz: 1102 frames
    const float w3 = 24, w5 = 40, w8 = 64;
    const float xs[] = {10, w8 + 10, 2 * w8 + 10, 2 * w8 + w3 + 10, 2 * w8 + 2 * w3 + 10, 2 * w8 + 2 * w3 + w5 + 10};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m_Drawn.textAt[i][0], xs[i]) << i;
        EXPECT_EQ(m_Drawn.textAt[i][1], 100.0f);
    }
    EXPECT_EQ(m_Drawn.texts[6], "0");  // the buffer's index in the queue
    ASSERT_EQ(m_Drawn.rects.size(), 2u);
    float x = 3 * w8 + 2 * w3 + w5 + 10;
    EXPECT_EQ(m_Drawn.rects[0][0], x);
    // The marker: 1102 of 22050 frames of a one-second buffer.
    EXPECT_NEAR(m_Drawn.rects[1][0], x + 1102.0f * 100.0f / 22050.0f, 0.1f);
}

TEST_F(AudioDebug, TheSyncGroupViewShowsItsQueueAndMembers)
{
    LoadSounds({{102, Tone(22050, 1, 1.0)}});
    Audio_GetSound(0)->pFileName = MemStrDup("layer.ogg");
    int32_t g = Audio_CreateSyncGroup(true);
    Audio_PlayInSyncGroup(g, 0);
    g_OggAudio.m_DebugSyncGroup = -1;
    Audio_DrawSyncGroupDebug(Recorder());
    EXPECT_TRUE(m_Drawn.texts.empty());
    g_OggAudio.m_DebugSyncGroup = g;
    Audio_DrawDebugViews(AUDIO_DEBUG_SYNC_GROUP, Recorder());
    ASSERT_EQ(m_Drawn.texts.size(), 3u);
    EXPECT_EQ(m_Drawn.texts[0], "Audio Sync Debug 0, 1 channels, 0 fails");
    EXPECT_EQ(m_Drawn.texts[1], "0 buffers queued");
    EXPECT_EQ(m_Drawn.texts[2].rfind("Channel 0 : layer.ogg : 0 bytes 1 channels 22050 hz synclen", 0), 0u)
        << m_Drawn.texts[2];
    EXPECT_EQ(m_Drawn.textAt[2][2], (float)0xFF00FFFF);  // the group's source has not started
    EXPECT_EQ(m_Drawn.textAt[2][1], 100.0f + 4 * 14);
}

} // namespace
