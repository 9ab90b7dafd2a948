// The SOND and AUDO readers of the audio engine: what each entry becomes,
// and that every count, offset and string is checked against the file.
#include "AudioLoopback.h"

#include <cstring>

namespace {

using namespace audio_test;

class AudioChunks : public testing::Test {
protected:
    void SetUp() override
    {
        // Debug console output is captured for Logged and restored in TearDown, after
        // Audio_Shutdown.
        m_Saved = g_DebugConsole;
        g_DebugConsole = &m_Log;
    }
    void TearDown() override
    {
        Audio_Shutdown();
        g_DebugConsole = m_Saved;
    }

    std::vector<uint8_t> Build(const fwpack::Game& g)
    {
        std::vector<uint8_t> file;
        std::string error;
        // EXPECT_TRUE is used because a function that returns a value cannot use gtest's fatal
        // ASSERT macros.
        EXPECT_TRUE(fwpack::BuildDataFile(g, &file, &error)) << error;
        return file;
    }
    uint32_t U32At(const std::vector<uint8_t>& f, size_t at)
    {
        uint32_t v;
        // Reading through memcpy allows any offset, aligned or not, and reads in host byte order.
        std::memcpy(&v, &f[at], 4);
        return v;
    }
    bool Logged(const std::string& text) { return m_Log.text.find(text) != std::string::npos; }

    TCaptureConsole m_Log;
    tagIConsole* m_Saved = nullptr;
};

struct KindCase {
    int32_t kind;
    uint8_t streamed, compressed, decompress;
};

TEST_F(AudioChunks, EachKindGivesItsPlayingFlags)
{
    // Kinds 1, 99 and 100 are streamed and compressed. Kinds 0, -5, 101, 104 and 5000 set no flag,
    // 102 is only compressed, and 103 only decompresses on load.
    const KindCase cases[] = {
        {0, 0, 0, 0},   {1, 1, 1, 0},   {99, 1, 1, 0},  {-5, 0, 0, 0},  {100, 1, 1, 0},
        {101, 0, 0, 0}, {102, 0, 1, 0}, {103, 0, 0, 1}, {104, 0, 0, 0}, {5000, 0, 0, 0},
    };
    fwpack::Game g;
    for (const KindCase& c : cases) {
        fwpack::Sound s;
        s.kind = c.kind;
        g.sounds.push_back(s);
    }
    std::vector<uint8_t> file = Build(g);
    ASSERT_TRUE(LoadChunks(file)) << Audio_LoadError();
    // The reader makes one entry per sound, in file order, so row i of the cases checks entry i.
    ASSERT_EQ(g_AudioSounds.count, (int32_t)(sizeof cases / sizeof cases[0]));
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SAudioSound* s = g_AudioSounds.items[i];
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->streamed, cases[i].streamed) << "kind " << cases[i].kind;
        EXPECT_EQ(s->compressed, cases[i].compressed) << "kind " << cases[i].kind;
        EXPECT_EQ(s->decompressOnLoad, cases[i].decompress) << "kind " << cases[i].kind;
    }
}

TEST_F(AudioChunks, EntryFieldsEmptySlotsAndWaveBinding)
{
    fwpack::Game g = ToneGame(2);
    g.sounds[0].volume = 0.25f;
    g.sounds[0].fileName = "beep.wav";
    // Sound 1 names audio entry 5 of only two, so it ends up with no wave while still loading.
    g.sounds[1].audio = 5;  // names no AUDO entry: no wave
    fwpack::Sound empty;
    empty.present = false;
    g.sounds.push_back(empty);
    std::vector<uint8_t> file = Build(g);
    ASSERT_TRUE(LoadChunks(file)) << Audio_LoadError();
    ASSERT_EQ(g_AudioSounds.count, 3);
    SAudioSound* s = g_AudioSounds.items[0];
    EXPECT_FLOAT_EQ(s->gain, 0.25f);
    EXPECT_FLOAT_EQ(s->pitch, 1.0f);
    // Until the sound is prepared, pitch is 1, length is -1 and no OpenAL buffer exists.
    EXPECT_FLOAT_EQ(s->length, -1.0f);
    EXPECT_EQ(s->alBuffer, 0u);
    EXPECT_STREQ(s->pFileName, "beep.wav");
    ASSERT_NE(s->pWave, nullptr);
    // The wave pointer lands just after a four-byte length word in the file that equals
    // waveLength, and the RIFF image follows it.
    EXPECT_EQ(U32At(file, (size_t)(s->pWave - file.data())), s->waveLength);
    EXPECT_EQ(std::memcmp(s->pWave + 4, "RIFF", 4), 0);
    EXPECT_EQ(g_AudioSounds.items[1]->pWave, nullptr);
    // An absent sound leaves a null item and a null name, and Audio_GetSound returns null for it.
    EXPECT_EQ(g_AudioSounds.items[2], nullptr);
    EXPECT_EQ(g_AudioSoundNames[2], nullptr);
    EXPECT_EQ(Audio_GetSound(2), nullptr);
    EXPECT_STREQ(g_AudioSoundNames[1], "snd1");
    EXPECT_TRUE(Logged("Audio_Load()\n") && Logged("Audio_WAVs()\n"));
}

TEST_F(AudioChunks, FindGivesTheHighestIndexOfAName)
{
    fwpack::Game g = ToneGame(3);
    g.sounds[2].name = "snd0";
    std::vector<uint8_t> file = Build(g);
    ASSERT_TRUE(LoadChunks(file));
    // The name snd0 is in slots 0 and 2, and Find returns 2, the higher index.
    EXPECT_EQ(Audio_Find("snd0"), 2);
    EXPECT_EQ(Audio_Find("snd1"), 1);
    EXPECT_EQ(Audio_Find("nothing"), -1);
}

// Each row spoils one field of a valid file; the reader must refuse it with
// its message and leave the tables as they were.
struct MalformedCase {
    const char* name;
    const char* tag;
    // (file, chunk body offset) -> spoils the file
    void (*spoil)(std::vector<uint8_t>& f, size_t body);
    const char* error;
};

// Writes a host-order 32-bit value at a byte offset; Get reads one the same way.
void Put(std::vector<uint8_t>& f, size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); }
uint32_t Get(const std::vector<uint8_t>& f, size_t at)
{
    uint32_t v;
    std::memcpy(&v, &f[at], 4);
    return v;
}

const MalformedCase kMalformed[] = {
    {"SoundCountPastTheChunk", "SOND", [](std::vector<uint8_t>& f, size_t b) { Put(f, b, 0x40000000); },
     "the sound count does not fit the chunk"},
    {"SoundEntryPastTheFile", "SOND", [](std::vector<uint8_t>& f, size_t b) { Put(f, b + 4, (uint32_t)f.size() - 8); },
     "a sound entry lies outside the data file"},
    {"SoundNamePastTheFile", "SOND",
     [](std::vector<uint8_t>& f, size_t b) { Put(f, Get(f, b + 4), (uint32_t)f.size() + 100); },
     "a sound's name lies outside the data file"},
    {"SoundNameWithoutTerminator", "SOND",
     [](std::vector<uint8_t>& f, size_t b) {
         // The word at body + 4 is the first entry's offset, and that entry's first word is its
         // name offset; the four bytes just before the name are replaced.
         uint32_t name = Get(f, Get(f, b + 4));
         Put(f, name - 4, 0x7FFFFFF0);
     },
     "a sound's name lies outside the data file"},
    {"WaveCountPastTheChunk", "AUDO", [](std::vector<uint8_t>& f, size_t b) { Put(f, b, 0x40000000); },
     "the wave count does not fit the chunk"},
    {"WaveLengthPastTheFile", "AUDO",
     [](std::vector<uint8_t>& f, size_t b) { Put(f, Get(f, b + 4), (uint32_t)f.size()); },
     "a wave lies outside the data file"},
    {"WaveEntryPastTheFile", "AUDO", [](std::vector<uint8_t>& f, size_t b) { Put(f, b + 4, (uint32_t)f.size() - 2); },
     "a wave lies outside the data file"},
};

// Combines the fixture's console capture with the row parameter.
class AudioChunksMalformed : public AudioChunks, public testing::WithParamInterface<MalformedCase> {};

TEST_P(AudioChunksMalformed, IsRefusedWithItsMessage)
{
    const MalformedCase& c = GetParam();
    std::vector<uint8_t> good = Build(ToneGame(2));
    std::vector<uint8_t> bad = good;
    size_t body;
    uint32_t length;
    ASSERT_TRUE(fwpack::FindChunk(bad, c.tag, &body, &length));
    c.spoil(bad, body);
    // A SOND row must leave no sounds. An AUDO row first loads the good SOND so that the failed
    // wave read can be seen leaving sound 0 without a wave.
    if (std::string(c.tag) == "SOND") {
        EXPECT_FALSE(Audio_Load(bad.data() + body, length, bad.data(), bad.size()));
        EXPECT_EQ(g_AudioSounds.count, 0);
    } else {
        size_t sond;
        uint32_t sondLength;
        ASSERT_TRUE(fwpack::FindChunk(bad, "SOND", &sond, &sondLength));
        ASSERT_TRUE(Audio_Load(bad.data() + sond, sondLength, bad.data(), bad.size()));
        EXPECT_FALSE(Audio_WAVs(bad.data() + body, length, bad.data(), bad.size(), 0));
        EXPECT_EQ(g_AudioSounds.items[0]->pWave, nullptr);
    }
    EXPECT_STREQ(Audio_LoadError(), c.error);
}

// Each instance is named after its row.
INSTANTIATE_TEST_SUITE_P(Rows, AudioChunksMalformed, testing::ValuesIn(kMalformed),
                         [](const testing::TestParamInfo<MalformedCase>& i) { return std::string(i.param.name); });

TEST_F(AudioChunks, AChunkOutsideTheFileIsRefused)
{
    std::vector<uint8_t> file = Build(ToneGame(1));
    size_t body;
    uint32_t length;
    ASSERT_TRUE(fwpack::FindChunk(file, "SOND", &body, &length));
    // A length of the whole file, counted from the body offset, runs past the file's end, and 2
    // bytes cannot hold the four-byte count.
    EXPECT_FALSE(Audio_Load(file.data() + body, (uint32_t)file.size(), file.data(), file.size()));
    EXPECT_FALSE(Audio_Load(file.data() + body, 2, file.data(), file.size()));
}

} // namespace

namespace {

// freealut reads images from memory without checking their lengths: only
// whole RIFF WAVE images reach it.
TEST(AudioWaveImage, OnlyWholeWavesPass)
{
    // The tone is short (0.01 s at 8000 Hz), which keeps each row small.
    const std::vector<uint8_t> tone = fwpack::MakeToneWav(8000, 0.01, 440.0, 0.5);
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        bool valid;
    };
    std::vector<Row> rows = {
        {"whole", tone, true},
        {"lastByteMissing", std::vector<uint8_t>(tone.begin(), tone.end() - 1), false},
        {"headerOnly", std::vector<uint8_t>(tone.begin(), tone.begin() + 12), false},
        {"shortRiff", {'R', 'I', 'F', 'F', 1, 2, 3}, false},
        {"notRiff", std::vector<uint8_t>(tone.size(), 0), false},
    };
    std::vector<uint8_t> noFormat = tone;
    // In a RIFF WAVE image, bytes 12 to 15 hold the first subchunk's id, so this row's image has
    // no format chunk.
    std::memcpy(&noFormat[12], "junk", 4);
    rows.push_back({"noFormatChunk", noFormat, false});
    std::vector<uint8_t> hugeData = tone;
    uint32_t huge = 0xFFFFFFF0u;
    // In the canonical 44-byte header, offset 40 holds the data chunk's length, set here far past
    // the image's end.
    std::memcpy(&hugeData[40], &huge, 4);
    rows.push_back({"dataLengthPastTheEnd", hugeData, false});
    for (const Row& r : rows)
        EXPECT_EQ(Audio_WaveImageValid(r.bytes.data(), (uint32_t)r.bytes.size()), r.valid) << r.name;
}

} // namespace
