// Audio groups: the AGRP reader, loading a group file on the loader thread,
// the tick that marks it loaded (event 72) or frees it after an unload,
// group gains, and group files that are refused.
#include "OggFiles.h"

#include "audio/Audio_Group.h"
#include "audio/Audio_Group.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_Queue.h"
#include "audio/MCI_Music.h"
#include "base/Async_Queue.h"

#include <cstring>

namespace {

using namespace audio_test;

// Counts the nodes of the g_AsyncRequests list, so a test can check how many events a load posted.
int CountAsyncRequests()
{
    int n = 0;
    for (HTTP_REQ_CONTEXT* r = g_AsyncRequests; r; r = r->m_pNext) ++n;
    return n;
}

// Reads SOND, AGRP and AUDO of a built game in the order of the file.
bool LoadGroupChunks(const std::vector<uint8_t>& file)
{
    size_t body;
    uint32_t length;
    // A chunk that is missing is skipped, but a chunk that is present and refused makes the whole
    // load fail.
    if (fwpack::FindChunk(file, "SOND", &body, &length) &&
        !Audio_Load(file.data() + body, length, file.data(), file.size()))
        return false;
    if (fwpack::FindChunk(file, "AGRP", &body, &length) &&
        !AudioGroup_Load(file.data() + body, length, file.data(), file.size()))
        return false;
    if (fwpack::FindChunk(file, "AUDO", &body, &length) &&
        !Audio_WAVs(file.data() + body, length, file.data(), file.size(), 0))
        return false;
    return true;
}

class AudioGroups : public OggEngineTest {
protected:
    // Sound 0 in the data file (group 0); sounds 1..4 in group 1's file.
    void LoadGroupGame()
    {
        // Sound 0 takes audio entry 0 of the data file; sounds 1 to 4 take entries 0 to 3 of the
        // group file. Tone i runs at 440+110*i Hz, so sound 3 is 770 Hz.
        fwpack::Game g;
        g.audioGroups = {"audiogroup_default", "music"};
        std::vector<fwpack::AudioEntry> groupEntries;
        for (int i = 0; i < 5; ++i) {
            fwpack::Sound s;
            s.name = "snd" + std::to_string(i);
            s.group = i == 0 ? 0 : 1;
            s.audio = i == 0 ? 0 : i - 1;
            g.sounds.push_back(s);
            fwpack::AudioEntry a;
            a.bytes = fwpack::MakeToneWav(22050, 1.0, 440.0 + 110.0 * i, 0.5);
            if (i == 0) g.audio.push_back(a);
            else groupEntries.push_back(a);
        }
        m_GroupFile = fwpack::MakeAudioGroupFile(groupEntries);
        // The group file is written to the game folder before the data file is built and loaded.
        WriteGroupFile(m_GroupFile);
        std::string error;
        ASSERT_TRUE(fwpack::BuildDataFile(g, &m_File, &error)) << error;
        ASSERT_TRUE(LoadGroupChunks(m_File)) << Audio_LoadError() << AudioGroup_LoadError();
        Audio_Prepare();
        // The log is cleared so that each test sees only messages from its own steps.
        m_Log.text.clear();
    }

    void WriteGroupFile(const std::vector<uint8_t>& bytes)
    {
        // The file is truncated so that a shorter rewrite leaves no trailing bytes from an earlier
        // file.
        std::ofstream(m_Game.File("audiogroup1.dat"), std::ios::binary | std::ios::trunc)
            .write((const char*)bytes.data(), (std::streamsize)bytes.size());
    }

    bool TickUntilLoaded()
    {
        // Loading runs on another thread, so each step sleeps 2 ms before the tick that can notice
        // completion.
        return StepUntil([] { return g_AudioGroups.IsLoaded(1); },
                         [] {
                             usleep(2000);
                             Audio_Tick();
                         });
    }

    std::vector<uint8_t> m_GroupFile;
};

TEST_F(AudioGroups, TheDefaultGroupIsAlwaysLoadedAndInvalidGroupsAreNot)
{
    LoadGroupGame();
    EXPECT_EQ(AudioGroup_Count(), 2);
    // Group 0 is loaded from the start: Load refuses it, IsLoaded is true and Progress reports
    // 100.
    EXPECT_FALSE(g_AudioGroups.Load(0));
    EXPECT_TRUE(g_AudioGroups.IsLoaded(0));
    EXPECT_EQ(g_AudioGroups.Progress(0), 100);
    EXPECT_STREQ(g_AudioGroups.Name(1), "music");
    struct Case {
        int32_t index;
        bool loaded;
        int32_t progress;
        const char* name;
    } cases[] = {{1, false, 0, "music"}, {-1, false, 0, "<undefined>"}, {2, false, 0, "<undefined>"}};
    for (const Case& c : cases) {
        EXPECT_EQ(g_AudioGroups.IsLoaded(c.index), c.loaded) << c.index;
        EXPECT_EQ(g_AudioGroups.Progress(c.index), c.progress) << c.index;
        EXPECT_STREQ(g_AudioGroups.Name(c.index), c.name) << c.index;
        EXPECT_FALSE(g_AudioGroups.Unload(c.index)) << c.index;
    }
    EXPECT_EQ(g_AudioGroups.Get(1)->soundCount, 4);
    EXPECT_EQ(g_AudioGroups.Get(0)->soundCount, 1);
    // The group's sounds are not prepared with the data file's.
    EXPECT_NE(Audio_GetSound(0)->alBuffer, AUDIO_NO_BUFFER);
    EXPECT_EQ(Audio_GetSound(0)->alBuffer != 0, true);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(Audio_GetSound(i)->pWave, nullptr);
}

TEST_F(AudioGroups, ALoadRunsOnceAndPostsOneEventWhenTheTickSeesItDone)
{
    LoadGroupGame();
    // Before group 1 loads, playing one of its sounds fails with -1 and names the sound and the
    // group.
    EXPECT_EQ(Audio_PlaySimpleSound(1, 1.0f, 0), -1);
    EXPECT_TRUE(Logged("snd1: Audio Group 1 is not loaded\n"));

    int before = CountAsyncRequests();
    ASSERT_TRUE(g_AudioGroups.Load(1));
    EXPECT_TRUE(Logged("Audio group 1 -> Loading...\n"));
    EXPECT_FALSE(g_AudioGroups.Load(1));  // still loading
    ASSERT_TRUE(TickUntilLoaded());
    EXPECT_TRUE(Logged("Audio group 1 -> Loaded\n"));
    EXPECT_EQ(g_AudioGroups.Progress(1), 100);
    for (int i = 0; i < 5; ++i) Audio_Tick();
    // Five extra ticks after completion still leave exactly one more request than before the load.
    EXPECT_EQ(CountAsyncRequests(), before + 1);  // one event 72 per load
    EXPECT_FALSE(g_AudioGroups.Load(1));          // already loaded

    int32_t v = Audio_PlaySimpleSound(3, 1.0f, 0);
    EXPECT_TRUE(Audio_IsPlaying(v));
    EXPECT_GT(m_Loopback.RenderPeak(), 0.2f);
}

TEST_F(AudioGroups, UnloadingStopsTheGroupsVoicesAndFreesBuffersOneTickAfterThem)
{
    LoadGroupGame();
    ASSERT_TRUE(g_AudioGroups.Load(1));
    ASSERT_TRUE(TickUntilLoaded());
    // The group-0 voice must survive the unload of group 1.
    int32_t other = Audio_PlaySimpleSound(0, 1.0f, 0);
    int32_t v = Audio_PlaySimpleSound(2, 1.0f, 0);
    SAudioVoice* voice = Audio_FindVoice(v);
    uint32_t buffer = Audio_GetSound(2)->alBuffer;
    ASSERT_TRUE(alIsBuffer(buffer));

    ASSERT_TRUE(g_AudioGroups.Unload(1));
    EXPECT_TRUE(Logged("Audio group 1 -> Unloading...\n"));
    // Unload only soft-stops the group's voices. The first tick stops them hard, and the second
    // tick deletes the buffers and clears each pWave, so no buffer is freed while a voice still
    // uses it.
    EXPECT_EQ(voice->stopCountdown, 1);  // soft stop
    EXPECT_TRUE(Audio_IsPlaying(other));
    EXPECT_FALSE(g_AudioGroups.Unload(1));
    Audio_Tick();  // the voice is stopped hard; the group still waits
    EXPECT_EQ(voice->active, 0);
    EXPECT_EQ(g_AudioGroups.Get(1)->state, AUDIOGROUP_UNLOADING);
    EXPECT_EQ(g_AudioGroups.Progress(1), 0);
    Audio_Tick();
    EXPECT_EQ(g_AudioGroups.Get(1)->state, AUDIOGROUP_UNLOADED);
    EXPECT_TRUE(Logged("Audio group 1 -> Unloaded\n"));
    EXPECT_FALSE(alIsBuffer(buffer));
    EXPECT_EQ(Audio_GetSound(2)->alBuffer, AUDIO_NO_BUFFER);
    EXPECT_EQ(Audio_GetSound(2)->pWave, nullptr);  // nothing points into the freed file
    EXPECT_EQ(Audio_PlaySimpleSound(2, 1.0f, 0), -1);

    // Loaded again with the same loader slot.
    ASSERT_TRUE(g_AudioGroups.Load(1));
    ASSERT_TRUE(TickUntilLoaded());
    EXPECT_TRUE(Audio_IsPlaying(Audio_PlaySimpleSound(2, 1.0f, 0)));
}

TEST_F(AudioGroups, GroupGainSetsEachSoundOfTheGroup)
{
    LoadGroupGame();
    // Only the four sounds of group 1 change. A time of 0 sets the gain at once, while 1000 starts
    // a fade on each sound.
    g_AudioGroups.SetGain(1, 0.25f, 0);
    EXPECT_FLOAT_EQ(Audio_GetSound(0)->gain, 1.0f);
    for (int i = 1; i < 5; ++i) EXPECT_FLOAT_EQ(Audio_GetSound(i)->gain, 0.25f);
    g_AudioGroups.SetGain(1, 1.0f, 1000);  // a fade of its own on each sound
    for (int i = 1; i < 5; ++i) EXPECT_GT(Audio_GetSound(i)->fadeFrames, 0);
}

TEST_F(AudioGroups, GroupFilesThatAreMissingOrMalformedAreRefused)
{
    LoadGroupGame();
    // Copies the good group file and overwrites the bytes at the given offset.
    auto patched = [&](size_t at, const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> f = m_GroupFile;
        std::copy(bytes.begin(), bytes.end(), f.begin() + (long)at);
        return f;
    };
    // The file size plus 4 is written as little-endian bytes with a zero top byte, so it points
    // past the end of the file.
    uint32_t beyond = (uint32_t)m_GroupFile.size() + 4;
    struct Case {
        const char* what;
        bool present;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"no file", false, {}, "Failed to load audiogroup1.dat\n"},
        {"another chunk first", true, patched(8, {'A', 'U', 'D', 'X'}), "Format error loading audiogroup1.dat\n"},
        {"an empty chunk", true, patched(12, {0, 0, 0, 0}), "Format error loading audiogroup1.dat\n"},
        {"a chunk longer than the file", true, patched(12, {0xFF, 0xFF, 0xF0, 0x00}), "Format error loading audiogroup1.dat\n"},
        {"an entry outside the file", true,
         patched(20, {(uint8_t)beyond, (uint8_t)(beyond >> 8), (uint8_t)(beyond >> 16), 0}),
         "Format error loading audiogroup1.dat\n"},
        {"only the container header", true, std::vector<uint8_t>(m_GroupFile.begin(), m_GroupFile.begin() + 10),
         "Format error loading audiogroup1.dat\n"},
    };
    // Every refusal must leave the group unloaded, with no image and no sound pointing into it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_Game.File("audiogroup1.dat"));
        if (c.present) WriteGroupFile(c.bytes);
        m_Log.text.clear();
        EXPECT_FALSE(g_AudioGroups.Load(1));
        EXPECT_TRUE(Logged(c.message)) << m_Log.text;
        EXPECT_EQ(g_AudioGroups.Get(1)->state, AUDIOGROUP_UNLOADED);
        EXPECT_EQ(g_AudioGroups.Get(1)->image, nullptr);
        for (int i = 1; i < 5; ++i) EXPECT_EQ(Audio_GetSound(i)->pWave, nullptr);
    }
    // Restoring the good file makes the load succeed, which shows the failed attempts left nothing
    // behind.
    WriteGroupFile(m_GroupFile);
    EXPECT_TRUE(g_AudioGroups.Load(1));
}

TEST_F(AudioGroups, MalformedGroupChunksAreRefusedWithAMessage)
{
    fwpack::Game g;
    g.audioGroups = {"audiogroup_default", "music"};
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(fwpack::BuildDataFile(g, &file, &error)) << error;
    size_t body;
    uint32_t length;
    ASSERT_TRUE(fwpack::FindChunk(file, "AGRP", &body, &length));
    // Overwrites a 32-bit word in a copy, in host byte order through memcpy.
    auto word = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> f = file;
        std::memcpy(f.data() + at, &v, 4);
        return f;
    };
    // The first entry's offset is read from the chunk, so the name field at that offset can be
    // corrupted.
    uint32_t firstEntry;
    std::memcpy(&firstEntry, file.data() + body + 4, 4);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t length;
        const char* message;
    } cases[] = {
        {"a count beyond the chunk", word(body, 1000), length, "the audio group count does not fit the chunk"},
        {"an entry outside the file", word(body + 4, (uint32_t)file.size()), length,
         "an audio group entry or its name lies outside the data file"},
        {"a name outside the file", word(firstEntry, (uint32_t)file.size() + 8), length,
         "an audio group entry or its name lies outside the data file"},
        {"a chunk longer than the file", file, (uint32_t)file.size(), "the chunk lies outside the data file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each refused chunk also leaves the group count at 0, so nothing from a partial parse
        // survives.
        EXPECT_FALSE(AudioGroup_Load(c.bytes.data() + body, c.length, c.bytes.data(), c.bytes.size()));
        EXPECT_STREQ(AudioGroup_LoadError(), c.message);
        EXPECT_EQ(AudioGroup_Count(), 0);
    }
    // The unpatched chunk still loads both groups afterwards.
    EXPECT_TRUE(AudioGroup_Load(file.data() + body, length, file.data(), file.size()));
    EXPECT_EQ(AudioGroup_Count(), 2);
    EXPECT_STREQ(g_AudioGroups.Name(0), "audiogroup_default");
}

} // namespace
