// The legacy sound resources and their built-ins on the sound device (the
// null driver): the SOND/AUDO readers (checked), lookups, loading on first
// use, run-time sounds from files, and the sound_ built-ins.
#include "builtins/Register.h"
#include "audio/SoundHardware.h"
#include "audio/Sound_Legacy.h"

#include "audio/AudioLoopback.h"
#include "audio/OggFiles.h"

#include "base/MemoryManager.h"
#include "builtins/BuiltinCall.h"

#include <cstring>

namespace {

using namespace audio_test;

// Five sounds: 0..2 tones with waves, 3 an empty index, 4 preloaded; sound 1
// and 5 share the name "twin" (5 has no wave).
fwpack::Game LegacyGame()
{
    fwpack::Game g;
    const char* names[] = {"s0", "twin", "s2", "", "s4", "twin"};
    for (int i = 0; i < 6; ++i) {
        fwpack::Sound s;
        s.present = i != 3;
        s.name = names[i];
        s.kind = 0;
        s.fileName = std::string(names[i]) + ".wav";
        s.volume = i == 2 ? 0.5f : 1.0f;
        s.group = i == 4 ? 1 : 0;  // read as the preload flag by the legacy reader
        s.audio = i < 5 ? i : 99;  // 99 lies outside the AUDO list
        g.sounds.push_back(s);
        fwpack::AudioEntry a;
        a.bytes = fwpack::MakeToneWav(22050, 2.0, 440.0 + 100.0 * i, 0.5);
        g.audio.push_back(a);
    }
    return g;
}

// Each chunk is optional: a file without SOND or AUDO still succeeds, and only a chunk that is
// present but refused by its reader returns false. The readers get the whole file besides the
// chunk body, so they can check offsets against the file's size.
bool LoadLegacyChunks(const std::vector<uint8_t>& file)
{
    size_t body;
    uint32_t length;
    if (fwpack::FindChunk(file, "SOND", &body, &length) &&
        !Sound_Init(file.data() + body, length, file.data(), file.size()))
        return false;
    if (fwpack::FindChunk(file, "AUDO", &body, &length) &&
        !Wave_Init(file.data() + body, length, file.data(), file.size()))
        return false;
    return true;
}

class LegacySounds : public BuiltinTest {
protected:
    // The order matters: the legacy system and the null driver are chosen before the hardware is
    // created, and the built-ins are registered before the chunks are loaded and prepared.
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Audio_SelectSystem(false);
        UseNullAudioDriver();
        SoundHW_Create();
        InitSoundFunctions();
        std::string error;
        ASSERT_TRUE(fwpack::BuildDataFile(LegacyGame(), &m_File, &error)) << error;
        ASSERT_TRUE(LoadLegacyChunks(m_File)) << Sound_LoadError();
        Sound_Prepare();
        // Loading may write to the log, so tests that compare the log with "" must start from an
        // empty one.
        m_Log.text.clear();
    }
    void TearDown() override
    {
        // Sounds are shut down before the hardware that holds their slots.
        Sound_Shutdown();
        SoundHW_Quit();
        BuiltinTest::TearDown();
    }
    // A sound counts as playing only when it exists, has a loaded slot and the hardware reports
    // that slot playing, so an unloaded sound (slot -1) is never asked about.
    bool Playing(int index)
    {
        CSound* s = Sound_Get(index);
        return s && s->m_Slot >= 0 && SoundHW_IsPlaying(s->m_pFileName, s->m_Slot);
    }

    std::vector<uint8_t> m_File;
};

TEST_F(LegacySounds, TheTableFollowsTheChunks)
{
    // The count is six, so the absent index 3 still counts towards it.
    EXPECT_EQ(g_Sounds.count, 6);
    struct Case {
        int index;
        bool exists;
        const char* name;
        bool wave;
    } cases[] = {{0, true, "s0", true},    {3, false, "<undefined>", false}, {5, true, "twin", false},
                 {-1, false, "<undefined>", false}, {6, false, "<undefined>", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Sound_Exists(c.index), c.exists) << c.index;
        // Sound_GetName returns an allocated string even for a missing index, so each name must be
        // freed.
        char* name = Sound_GetName(c.index);
        EXPECT_STREQ(name, c.name);
        MemoryManager_Free(name);
        if (c.exists) {
            // Sound 5 exists but its audio index 99 finds no AUDO entry, so it has no wave.
            EXPECT_EQ(Sound_Get(c.index)->m_pWave != nullptr, c.wave) << c.index;
        }
    }
    EXPECT_EQ(Sound_Find("twin"), 1);  // the lowest index
    EXPECT_EQ(Sound_Find("Twin"), -1); // case-sensitive
    EXPECT_EQ(Sound_Find("s4"), 4);
    // Only the preloaded sound has a slot; the others load on first use.
    EXPECT_GE(Sound_Get(4)->m_Slot, 0);
    EXPECT_EQ(Sound_Get(0)->m_Slot, -1);
    // GetSlot loads on demand: sound 0 goes from slot -1 to a real slot here.
    EXPECT_GE(Sound_Get(0)->GetSlot(), 0);
    EXPECT_DOUBLE_EQ(Sound_Get(2)->m_Volume, 0.5);
}

TEST_F(LegacySounds, MalformedChunksAreRefusedAndChangeNothing)
{
    size_t body;
    uint32_t length;
    ASSERT_TRUE(fwpack::FindChunk(m_File, "SOND", &body, &length));
    // Each case patches one 32-bit word in a copy, so m_File and the table loaded in SetUp stay as
    // they were.
    auto word = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> f = m_File;
        std::memcpy(f.data() + at, &v, 4);
        return f;
    };
    uint32_t entry0;
    // The SOND body starts with the entry count, followed by one file offset per entry. entry0 is
    // the first entry's offset: its first word is a name offset, and the word 12 bytes in is the
    // file name's offset.
    std::memcpy(&entry0, m_File.data() + body + 4, 4);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"a count beyond the chunk", word(body, 5000), "the entry count does not fit the chunk"},
        {"an entry past the end", word(body + 4, (uint32_t)m_File.size() - 8), "a sound entry lies outside the data file"},
        {"a name outside", word(entry0, (uint32_t)m_File.size() + 100), "a sound's name lies outside the data file"},
        {"a file name outside", word(entry0 + 12, 0x7FFFFFF0), "a sound's name lies outside the data file"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Sound_Init(c.bytes.data() + body, length, c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_STREQ(Sound_LoadError(), c.message) << c.what;
        // A refused chunk leaves the six sounds loaded in SetUp in place.
        EXPECT_EQ(g_Sounds.count, 6);
    }
    ASSERT_TRUE(fwpack::FindChunk(m_File, "AUDO", &body, &length));
    uint32_t wave0;
    std::memcpy(&wave0, m_File.data() + body + 4, 4);
    // The first word of the first AUDO entry is overwritten, so that wave no longer fits the file.
    std::vector<uint8_t> bad = word(wave0, 0x00FFFFFF);
    EXPECT_FALSE(Wave_Init(bad.data() + body, length, bad.data(), bad.size()));
    EXPECT_STREQ(Sound_LoadError(), "a wave lies outside the data file");
    // The refused AUDO chunk leaves sound 0 with its wave.
    EXPECT_NE(Sound_Get(0)->m_pWave, nullptr);
}

TEST_F(LegacySounds, BuiltinsPlayStopAndFadeTheirSounds)
{
    Real("sound_play", {R(1.5)});  // ties to even: sound 2
    EXPECT_TRUE(Playing(2));
    // 2.5 also rounds to 2, so sound 2 starts again and its neighbours 1 and 3 stay silent.
    Real("sound_play", {R(2.5)});
    EXPECT_FALSE(Playing(1) || Playing(3));
    EXPECT_EQ(Real("sound_isplaying", {R(2)}), 1.0);
    Real("sound_stop", {R(2)});
    EXPECT_EQ(Real("sound_isplaying", {R(2)}), 0.0);

    Real("sound_loop", {R(0)});
    EXPECT_TRUE(Playing(0));
    Real("sound_stop_all", {});
    EXPECT_FALSE(Playing(0));

    // A fade changes the slot, not the stored volume.
    Real("sound_fade", {R(2), R(0), R(1000)});
    EXPECT_DOUBLE_EQ(Sound_Get(2)->m_Volume, 0.5);
    EXPECT_GT(g_SoundSlots[Sound_Get(2)->m_Slot].pSound->fadeFrames, 1);
    // Unlike a fade, sound_volume does store the new volume.
    Real("sound_volume", {R(0), R(0.25)});
    EXPECT_DOUBLE_EQ(Sound_Get(0)->m_Volume, 0.25);

    struct Case {
        const char* name;
        std::vector<TestValue> args;
    } missing[] = {{"sound_play", {R(3)}}, {"sound_stop", {R(9)}}, {"sound_volume", {R(-1), R(1)}},
                   {"sound_pan", {R(3), R(0)}}, {"sound_3d_set_sound_cone", {R(3), R(0), R(0), R(0), R(0), R(0), R(0)}}};
    for (const Case& c : missing) {
        m_Log.text.clear();
        EXPECT_EQ(Real(c.name, c.args), 0.0);
        EXPECT_NE(m_Log.text.find("Sound does not exist."), std::string::npos) << c.name << ": " << m_Log.text;
    }
    m_Log.text.clear();
    // sound_isplaying answers 0 for a missing sound without logging.
    EXPECT_EQ(Real("sound_isplaying", {R(3)}), 0.0);
    EXPECT_EQ(m_Log.text, "");
    // Sound 5 has no wave: it plays nothing and never reports playing.
    Real("sound_play", {R(5)});
    EXPECT_EQ(Real("sound_isplaying", {R(5)}), 0.0);
}

TEST_F(LegacySounds, WhileTheEngineIsSelectedOnlyTheThreeSettersLookUp)
{
    // With the engine selected, legacy indexes are not looked up by play or pan: neither logs nor
    // plays.
    Audio_SelectSystem(true);
    Real("sound_play", {R(0)});
    Real("sound_pan", {R(40), R(0)});
    EXPECT_EQ(m_Log.text, "");
    EXPECT_FALSE(Playing(0));
    for (const char* name : {"sound_3d_set_sound_velocity", "sound_3d_set_sound_distance"}) {
        m_Log.text.clear();
        std::vector<TestValue> args = {R(40), R(0), R(0)};
        // The velocity setter takes one more argument than the distance setter.
        if (std::string(name) == "sound_3d_set_sound_velocity") args.push_back(R(0));
        Real(name, args);
        EXPECT_NE(m_Log.text.find("Sound does not exist."), std::string::npos) << name;
    }
}

TEST_F(LegacySounds, SoundsAddedReplacedAndDeletedAtRunTime)
{
    TempFolder folder;
    std::string wav = folder.File("extra.wav");
    std::vector<uint8_t> bytes = fwpack::MakeToneWav(22050, 1.0, 300.0, 0.5);
    std::ofstream(wav, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());

    // A failed add still appends index 6 with a cleared sound (kind -1), while the call returns
    // -1.
    EXPECT_EQ(Sound_Add(folder.File("missing.wav").c_str(), 0, false), -1);
    EXPECT_EQ(g_Sounds.count, 7);
    EXPECT_TRUE(Sound_Exists(6));  // the index stays, with a cleared sound
    EXPECT_EQ(Sound_Get(6)->m_Kind, -1);

    // The third argument asks for preloading, which the slot check below relies on.
    int32_t added = Sound_Add(wav.c_str(), 0, true);
    EXPECT_EQ(added, 7);
    CSound* s = Sound_Get(added);
    // The extension and the bare file name are split from the full path.
    EXPECT_STREQ(s->m_pExtension, ".wav");
    EXPECT_STREQ(s->m_pFileName, "extra.wav");
    EXPECT_GE(s->m_Slot, 0);  // preloaded
    Real("sound_play", {R(added)});
    EXPECT_TRUE(Playing(added));

    // Index 4 is deleted once; the second delete fails because the index no longer exists.
    EXPECT_TRUE(Sound_Delete(3 + 1));
    EXPECT_FALSE(Sound_Delete(4));
    EXPECT_FALSE(Sound_Exists(4));
    // Deleted indexes are not reused: the next add takes 8, after index 7.
    EXPECT_EQ(Sound_Add(wav.c_str(), 0, false), 8);  // appended after the last index

    EXPECT_TRUE(Sound_Replace(0, wav.c_str(), 0, false));
    EXPECT_STREQ(g_Sounds.names[0], "s0");  // the name stays
    // Index 20 is outside the table, and a missing file also refuses the replacement.
    EXPECT_FALSE(Sound_Replace(20, wav.c_str(), 0, false));
    EXPECT_FALSE(Sound_Replace(1, folder.File("missing.wav").c_str(), 0, false));

    // Unloaded, a sound loads again into a new slot when played.
    CSound* first = Sound_Get(0);
    // GetSlot makes sure a slot exists, so the reloaded slot can be compared with it.
    int32_t slot = first->GetSlot();
    first->Unload();
    EXPECT_EQ(first->m_Slot, -1);
    Real("sound_play", {R(0)});
    EXPECT_GE(first->m_Slot, 0);
    EXPECT_NE(first->m_Slot, slot);
}

} // namespace
