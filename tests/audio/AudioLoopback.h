// The audio engine started on OpenAL Soft's loopback device: nothing plays
// in real time, and a test renders the mixed samples itself to see what a
// played sound really produced. Sounds come from SOND and AUDO chunks made
// by the data-file writer and read by the engine's own readers.
#pragma once

#include "audio/Audio_Emitter.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Voice.h"
#include "base/Console.h"
#include "common/CaptureConsole.h"
#include "common/HangLimit.h"
#include "DataFileWriter.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace audio_test {

constexpr int kRate = 44100;

// How long a test waits for an audio worker thread before it fails: the
// hang limit, while every wait ends as soon as its condition holds.
constexpr std::chrono::seconds kWaitLimit = fwtest::kHangLimit;

// Runs `step` (which lets the workers on) until `done` holds or kWaitLimit
// has passed; whether `done` holds.
template <typename Done, typename Step>
bool StepUntil(Done&& done, Step&& step)
{
    for (auto end = std::chrono::steady_clock::now() + kWaitLimit; !done();) {
        if (std::chrono::steady_clock::now() > end) return done();
        step();
    }
    return true;
}

// The machine has no sound card: OpenAL Soft's null driver gives a real
// device that plays into nothing. Set here as well as by the test
// environment, so that a test started on its own gets it too.
inline void UseNullAudioDriver() { setenv("ALSOFT_DRIVERS", "null", 1); }

class AudioLoopback {
public:
    // Opens the loopback device and starts the engine; false when the
    // OpenAL library has no loopback device.
    bool Open()
    {
        auto openLoopback = (LPALCLOOPBACKOPENDEVICESOFT)alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT");
        m_Render = (LPALCRENDERSAMPLESSOFT)alcGetProcAddress(nullptr, "alcRenderSamplesSOFT");
        if (!openLoopback || !m_Render) return false;
        m_Device = openLoopback(nullptr);
        if (!m_Device) return false;
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                     ALC_FREQUENCY, kRate, 0};
        m_Context = alcCreateContext(m_Device, attributes);
        if (!m_Context || !alcMakeContextCurrent(m_Context)) return false;
        alutInitWithoutContext(nullptr, nullptr);
        Audio_SelectSystem(true);
        Audio_Init(nullptr);
        return g_UseNewAudio && g_AudioSourceCount == 128;
    }

    void Close()
    {
        Audio_Shutdown();
        alutExit();
        alcMakeContextCurrent(nullptr);
        if (m_Context) alcDestroyContext(m_Context);
        if (m_Device) alcCloseDevice(m_Device);
        m_Context = nullptr;
        m_Device = nullptr;
    }

    // Mixes `frames` stereo frames and gives the peak absolute sample.
    float RenderPeak(int frames = 2048)
    {
        std::vector<float> samples((size_t)frames * 2);
        m_Render(m_Device, samples.data(), frames);
        float peak = 0;
        for (float s : samples) peak = std::max(peak, std::fabs(s));
        return peak;
    }

private:
    ALCdevice* m_Device = nullptr;
    ALCcontext* m_Context = nullptr;
    LPALCRENDERSAMPLESSOFT m_Render = nullptr;
};

// A game whose sounds are `count` tones of one second (full-scale 0.5
// sines), named snd0, snd1, ...
inline fwpack::Game ToneGame(int count)
{
    fwpack::Game g;
    for (int i = 0; i < count; ++i) {
        fwpack::Sound s;
        s.name = "snd" + std::to_string(i);
        s.audio = i;
        g.sounds.push_back(s);
        fwpack::AudioEntry a;
        a.bytes = fwpack::MakeToneWav(22050, 1.0, 440.0 + 110.0 * i, 0.5);
        g.audio.push_back(a);
    }
    return g;
}

// Reads the SOND and AUDO chunks of a built game into the engine. The file
// bytes must outlive the sounds (the wave entries point into them).
inline bool LoadChunks(const std::vector<uint8_t>& file)
{
    size_t body;
    uint32_t length;
    if (fwpack::FindChunk(file, "SOND", &body, &length) &&
        !Audio_Load(file.data() + body, length, file.data(), file.size()))
        return false;
    if (fwpack::FindChunk(file, "AUDO", &body, &length) &&
        !Audio_WAVs(file.data() + body, length, file.data(), file.size(), 0))
        return false;
    return true;
}

// A test with the engine running on the loopback device and the debug
// console captured.
class AudioEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_Headless = true;
        m_SavedDebug = g_DebugConsole;
        g_DebugConsole = &m_Log;
        ASSERT_TRUE(m_Loopback.Open()) << "no OpenAL loopback device";
    }
    void TearDown() override
    {
        m_Loopback.Close();
        g_DebugConsole = m_SavedDebug;
    }

    // Loads `count` tone sounds and prepares them.
    void LoadTones(int count)
    {
        std::string error;
        ASSERT_TRUE(fwpack::BuildDataFile(ToneGame(count), &m_File, &error)) << error;
        ASSERT_TRUE(LoadChunks(m_File)) << Audio_LoadError();
        Audio_Prepare();
        m_Log.text.clear();
    }

    bool Logged(const std::string& text)
    {
        bool found = m_Log.text.find(text) != std::string::npos;
        return found;
    }

    AudioLoopback m_Loopback;
    TCaptureConsole m_Log;
    tagIConsole* m_SavedDebug = nullptr;
    std::vector<uint8_t> m_File;
};

} // namespace audio_test
