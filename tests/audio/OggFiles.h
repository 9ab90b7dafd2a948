// Ogg Vorbis files for the streaming tests and MP3 files for the music
// tests, encoded at test time by the small encoders built beside the tests
// (tests/audio/fixtures), and games whose sounds carry them.
#pragma once

#include "AudioLoopback.h"

#include "audio/Audio_Ogg.h"
#include "base/LoadSave.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "common/TestPaths.h"

extern char** environ;

namespace audio_test {

inline ALint SourceState(uint32_t source)
{
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// Encodes a sine tone (amplitude 0.5; the right channel at twice the
// frequency) into `path`; false when the encoder failed.
inline bool WriteOggTone(const std::string& path, int rate, int channels, double seconds, double frequency = 440.0)
{
    std::string r = std::to_string(rate), c = std::to_string(channels), s = std::to_string(seconds),
                f = std::to_string(frequency);
    std::string writer = fwtest::FixtureDir() + "ogg_tone_writer";
    char* argv[] = {writer.data(), (char*)path.c_str(), r.data(), c.data(), s.data(), f.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, writer.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Encodes a mono sine tone (amplitude 16000 of 32767) into the MP3 file
// `path`; false when the encoder failed.
inline bool WriteMp3Tone(const std::string& path, int rate, double seconds, double frequency)
{
    std::string r = std::to_string(rate), s = std::to_string(seconds), f = std::to_string(frequency);
    std::string writer = fwtest::FixtureDir() + "mp3_tone_writer";
    char* argv[] = {writer.data(), (char*)path.c_str(), r.data(), s.data(), f.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, writer.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A folder of its own under the temporary folder, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/fw_ogg_XXXXXX";
        m_Path = mkdtemp(pattern) ? pattern : "";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!m_Path.empty()) std::filesystem::remove_all(m_Path, ignored);
    }
    std::string File(const std::string& name) const { return m_Path + "/" + name; }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

// One sound of a test game: its kind and, for sounds held in the data
// file, its Ogg bytes.
struct OggSound {
    OggSound(int32_t k, std::vector<uint8_t> b, std::string f = "", int32_t g = 0)
        : kind(k), bytes(std::move(b)), fileName(std::move(f)), group(g)
    {
    }
    int32_t kind;
    std::vector<uint8_t> bytes;   // empty: no AUDO entry (a streamed sound)
    std::string fileName;
    int32_t group = 0;
};

inline fwpack::Game OggGame(const std::vector<OggSound>& sounds)
{
    fwpack::Game g;
    for (size_t i = 0; i < sounds.size(); ++i) {
        fwpack::Sound s;
        s.name = "ogg" + std::to_string(i);
        s.kind = sounds[i].kind;
        s.extension = std::string(".ogg");
        if (!sounds[i].fileName.empty()) s.fileName = sounds[i].fileName;
        s.group = sounds[i].group;
        if (!sounds[i].bytes.empty()) {
            s.audio = (int32_t)g.audio.size();
            fwpack::AudioEntry a;
            a.bytes = sounds[i].bytes;
            g.audio.push_back(a);
        }
        g.sounds.push_back(s);
    }
    return g;
}

// The engine on the loopback device with Ogg files in a game folder.
class OggEngineTest : public AudioEngineTest {
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        std::filesystem::create_directories(m_Game.File("save"));
        LoadSave_SetFoldersForTest(m_Game.Path().c_str(), m_Game.File("save").c_str());
    }
    void TearDown() override
    {
        AudioEngineTest::TearDown();
        LoadSave_SetFoldersForTest(nullptr, nullptr);
    }

    std::vector<uint8_t> Tone(int rate, int channels, double seconds, double frequency = 440.0)
    {
        std::string path = m_Game.File("tone_" + std::to_string(m_Made++) + ".ogg");
        EXPECT_TRUE(WriteOggTone(path, rate, channels, seconds, frequency)) << "the Ogg encoder failed";
        return ReadBytes(path);
    }

    void LoadSounds(const std::vector<OggSound>& sounds)
    {
        std::string error;
        ASSERT_TRUE(fwpack::BuildDataFile(OggGame(sounds), &m_File, &error)) << error;
        ASSERT_TRUE(LoadChunks(m_File)) << Audio_LoadError();
        Audio_Prepare();
    }

    // Renders and ticks until `done` holds; the streaming thread gets time
    // between the slices. Gives up after kWaitLimit of wall-clock time.
    template <typename F>
    bool RunUntil(F&& done)
    {
        return StepUntil(done, [&] {
            m_Peak = m_Loopback.RenderPeak(1024);
            usleep(10000);
            Audio_Tick();
        });
    }

    // Waits, ticking but not rendering, until `done` holds (up to kWaitLimit).
    template <typename F>
    bool WaitFor(F&& done)
    {
        return StepUntil(done, [] {
            usleep(2000);
            Audio_Tick();
        });
    }

    // Waits (without rendering) until channel c's source plays or is paused.
    bool WaitPlaying(int32_t channel)
    {
        return WaitFor([&] {
            ALint state = SourceState(g_AudioSources[channel]);
            return state == AL_PLAYING || state == AL_PAUSED;
        });
    }

    // Waits (without rendering) until the streaming thread has put a new
    // piece on every one the source finished: what a device playing in real
    // time leaves it time for, and rendering slices as fast as a test can
    // does not.
    bool WaitRefilled(uint32_t source)
    {
        return WaitFor([&] { return Refilled(source); });
    }

    // Whether the source has two pieces queued and none finished.
    static bool Refilled(uint32_t source)
    {
        ALint processed = 0, queued = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        return processed == 0 && queued == 2;
    }

    // True once channel c's thread has taken the command left for it and
    // carried out the start or seek it held.
    bool CommandTaken(int32_t channel)
    {
        COggThread* t = g_OggAudio.ThreadOf(channel);
        SOggChannel* c = g_OggAudio.Channel(channel);
        t->lock->Lock();
        bool taken = c->command == 0 && !c->applying;
        t->lock->Unlock();
        return taken;
    }

    COggThread* StartedThread(int32_t channel)
    {
        COggThread* t = g_OggAudio.ThreadOf(channel);
        if (t && !t->started)
            t->Create(t->index, g_OggAudio.m_ThreadCount, g_OggAudio.m_TotalChannels / g_OggAudio.m_ThreadCount);
        return t;
    }

    TempFolder m_Game;
    int m_Made = 0;
    float m_Peak = 0;
};

} // namespace audio_test
