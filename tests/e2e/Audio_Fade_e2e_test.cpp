// Fades in a real run: a fade's time is counted in frames of the room in
// play, so the gain a script reads back after a number of frames follows the
// room's speed.
#include "GameBuilder.h"

#include <cstdlib>

namespace {

using namespace e2e;

constexpr uint64_t kNewAudio = 0x4;

struct FadeRun {
    const char* name;
    int32_t roomSpeed;
    const char* gain;  // the voice's gain 10 frames into a one-second fade to 0
};

// 30 frames a second would leave 0.67 after 10 frames.
const FadeRun kFadeRuns[] = {
    {"Speed1000", 1000, "0.99"},
    {"Speed100", 100, "0.90"},
};

class AudioFadeGames : public testing::TestWithParam<FadeRun> {};

TEST_P(AudioFadeGames, AFadeLastsTheRoomsFramesForItsTime)
{
    const FadeRun& c = GetParam();
    setenv("ALSOFT_DRIVERS", "null", 1);
    GameBuilder b;
    fwpack::Sound s;
    s.name = "snd0";
    s.audio = 0;
    b.game.sounds.push_back(s);
    fwpack::AudioEntry a;
    a.bytes = fwpack::MakeToneWav(11025, 2.0, 330.0, 0.3);
    b.game.audio.push_back(a);
    b.game.options->flags |= kNewAudio;
    int ctl = b.Object("obj_ctl");
    b.On(ctl, EVENT_CREATE, 0, R"(
        v = audio_play_sound(snd0, 0, true);
        audio_sound_gain(v, 0, 1000);
        t = 0;)");
    b.On(ctl, EVENT_STEP, ev_step_normal, R"(
        t += 1;
        if (t == 10) {
            show_debug_message(audio_sound_get_gain(v));
            room = rm_end;
        })");
    int r = b.Room("rm", std::nullopt);
    b.game.rooms[(size_t)r].speed = c.roomSpeed;
    b.Room("rm_end", R"(show_debug_message("done");)");
    b.Place(r, ctl);
    RunOutcome out = b.Run();
    ASSERT_TRUE(out.finished) << out.output << out.err;
    EXPECT_EQ(out.exitCode, 0) << out.output << out.err << out.log;
    EXPECT_EQ(Lines(out.output), (std::vector<std::string>{c.gain, "done"})) << out.log;
}

INSTANTIATE_TEST_SUITE_P(Rows, AudioFadeGames, testing::ValuesIn(kFadeRuns),
                         [](const testing::TestParamInfo<FadeRun>& i) { return std::string(i.param.name); });

} // namespace
