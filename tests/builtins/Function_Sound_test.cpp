// The audio built-ins called through the built-in table as scripts call
// them, with the engine on the loopback device; and the strict argument
// check some of them use.
#include "audio/AudioLoopback.h"

#include "audio/Audio_Main.h"
#include "builtins/Register.h"
#include "builtins/BuiltinCall.h"
#include "script/Code_Args.h"

namespace {

using namespace audio_test;

// Each audio built-in test runs on a fixture where the loopback device is open and a generated
// game's data is loaded. The order of setup steps matters: the base setup comes first, then the
// sound functions, then the device, then the data, then the engine is prepared. The tests use
// sounds 0 to 4, and `audio_exists` on 5 answers 0.
class AudioBuiltins : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        InitSoundFunctions();
        ASSERT_TRUE(m_Loopback.Open());
        std::string error;
        ASSERT_TRUE(fwpack::BuildDataFile(ToneGame(5), &m_File, &error)) << error;
        // The generated file is kept in `m_File`, so the buffer that the chunks were loaded from
        // lives as long as the test.
        ASSERT_TRUE(LoadChunks(m_File));
        Audio_Prepare();
        // Setup may itself write to the log, so the log is cleared last. Each test then sees only
        // the messages of its own calls.
        m_Log.text.clear();
    }
    void TearDown() override
    {
        // Shutdown runs in the reverse order of setup: the device is closed before the base
        // fixture tears down.
        m_Loopback.Close();
        BuiltinTest::TearDown();
    }

    AudioLoopback m_Loopback;
    std::vector<uint8_t> m_File;
};

// This is one row of the strict check. The actual argument kinds sit beside the expected count and
// kinds, and `report` names the one message the check must log.
struct CheckCase {
    const char* name;
    std::vector<uint32_t> kinds;     // the arguments' kind words
    std::vector<int32_t> expected;   // expected count, then kinds
    const char* report;              // null: passes
};

// The rows cover a match, a wrong kind, a wrong count, an empty call and a string match. A real
// carrying a map or list flag fails as a wrong type, and so does a 64-bit integer that is not a
// real.
const CheckCase kChecks[] = {
    {"TwoReals", {VALUE_REAL, VALUE_REAL}, {2, VALUE_REAL, VALUE_REAL}, nullptr},
    {"RealThenString", {VALUE_REAL, VALUE_STRING}, {2, VALUE_REAL, VALUE_REAL}, "Illegal argument type"},
    {"ThreeForTwo", {VALUE_STRING, VALUE_STRING, VALUE_STRING}, {2, VALUE_REAL, VALUE_REAL}, "Illegal argument count"},
    {"NoneForNone", {}, {0}, nullptr},
    {"MapMarkedReal", {VALUE_REAL | VALUE_FLAG_DSMAP}, {1, VALUE_REAL}, "Illegal argument type"},
    {"ListMarkedReal", {VALUE_REAL | VALUE_FLAG_DSLIST}, {1, VALUE_REAL}, "Illegal argument type"},
    {"StringExpected", {VALUE_STRING}, {1, VALUE_STRING}, nullptr},
    {"Int64IsNotReal", {VALUE_INT64}, {1, VALUE_REAL}, "Illegal argument type"},
};

class CheckArgs : public BuiltinTest, public testing::WithParamInterface<CheckCase> {};

TEST_P(CheckArgs, ReportsOnceAndAnswers)
{
    const CheckCase& c = GetParam();
    // Every argument starts as the real 1.0, and then its kind word is overwritten. The payload
    // stays a real while the kind word, with any flag bits, is what the check sees.
    std::vector<SValue> args(c.kinds.size());
    for (size_t i = 0; i < args.size(); ++i) {
        args[i] = SValue_Real(1.0);
        args[i].kind = c.kinds[i];
    }
    const std::vector<int32_t>& e = c.expected;
    bool ok;
    // `expected` holds the count followed by up to two kinds, so the switch picks the call with
    // one, two or three trailing values. The default branch is the three-value form.
    switch (e.size()) {
    case 1: ok = Arg_Check((int32_t)args.size(), args.data(), e[0]); break;
    case 2: ok = Arg_Check((int32_t)args.size(), args.data(), e[0], e[1]); break;
    default: ok = Arg_Check((int32_t)args.size(), args.data(), e[0], e[1], e[2]); break;
    }
    // The check answers true exactly when the row expects no report.
    EXPECT_EQ(ok, c.report == nullptr);
    std::string log = m_Log.text;
    if (c.report) {
        size_t first = log.find(c.report);
        EXPECT_NE(first, std::string::npos) << log;
        // The message must appear once. A second match found after the first one means the check
        // logged twice.
        EXPECT_EQ(log.find(c.report, first + 1), std::string::npos) << "reported twice: " << log;
        // When a row expects one of the two check messages, the other one must be absent. A type
        // error must not also be logged as a count error, and the reverse.
        const char* other = std::string(c.report) == "Illegal argument type" ? "Illegal argument count" : "Illegal argument type";
        EXPECT_EQ(log.find(other), std::string::npos) << log;
    } else {
        EXPECT_EQ(log, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CheckArgs, testing::ValuesIn(kChecks),
                         [](const testing::TestParamInfo<CheckCase>& i) { return std::string(i.param.name); });

TEST_F(AudioBuiltins, PlaySoundChecksItsArguments)
{
    // A string where the sound index belongs, or too few arguments, makes the call answer -1 and
    // log the check's message. No voice is started in either case.
    EXPECT_EQ(Real("audio_play_sound", {S("snd0"), R(1), R(1)}), -1.0);
    EXPECT_TRUE(Reported("Illegal argument type"));
    EXPECT_EQ(Real("audio_play_sound", {R(0), R(1)}), -1.0);
    EXPECT_TRUE(Reported("Illegal argument count"));
    EXPECT_EQ(g_AudioVoiceCount, 0);
    // The first voice played in the test gets id 400001, and `audio_is_playing` accepts that id.
    EXPECT_EQ(Real("audio_play_sound", {R(0), R(0), R(0)}), 400001.0);
    EXPECT_EQ(Real("audio_is_playing", {R(400001)}), 1.0);
    // A sound index with no sound behind it answers 0 and reports the missing id.
    EXPECT_EQ(Real("audio_play_sound", {R(17), R(0), R(0)}), 0.0);
    EXPECT_TRUE(Reported("Error: no sound exists for soundid 17\n"));
}

TEST_F(AudioBuiltins, IdsRoundHalvesToEven)
{
    // This starts one voice on each of the five sounds.
    for (int s = 0; s < 5; ++s) Real("audio_play_sound", {R(s), R(0), R(1)});
    // Each pair is a fractional id and the sound it must stop. 2.5 stops 2 and 3.5 stops 4, so
    // halves go to the even neighbour, and 0.49 stops 0. Sounds 1 and 3 are left playing, which
    // the checks below confirm.
    const std::pair<double, int> stops[] = {{2.5, 2}, {3.5, 4}, {0.49, 0}};
    for (auto [arg, stopped] : stops) {
        Real("audio_stop_sound", {R(arg)});
        // A tick runs between the stop and the query, so the query sees the state after the
        // engine's update.
        Audio_Tick();
        EXPECT_EQ(Real("audio_is_playing", {R(stopped)}), 0.0) << arg;
    }
    EXPECT_EQ(Real("audio_is_playing", {R(1)}), 1.0);
    EXPECT_EQ(Real("audio_is_playing", {R(3)}), 1.0);
}

// This wraps a pointer-kind value, which the audio built-ins accept as a number.
TestValue Pointer(intptr_t p)
{
    TestValue v;
    SValue_SetPointer(&v.v, p);
    return v;
}

// This builds a value of undefined kind, which the audio built-ins do not take as a number.
TestValue Undefined()
{
    TestValue v;
    SValue_SetUndefined(&v.v);
    return v;
}

// Numbers of every kind convert; a value of any other kind is the
// argument-type error, and 0 takes its place.
TEST_F(AudioBuiltins, ArgumentsOfOtherKinds)
{
    // Sound 1 is playing, so `audio_is_playing` on 1 answers 1 whether the 1 comes as a 64-bit
    // integer or as a pointer.
    Real("audio_play_sound", {R(1), R(0), R(1)});
    struct Row {
        const char* name;
        std::vector<TestValue> args;
        double result;
        const char* error; // null: none
    };
    // The gain row shows the substitution. Undefined becomes 0, and sound 0's gain is 1.0, so the
    // result is 1.0 alongside the error.
    const Row rows[] = {
        {"audio_is_playing", {I64(1)}, 1.0, nullptr},
        {"audio_is_playing", {Pointer(1)}, 1.0, nullptr},
        {"audio_exists", {I64(2)}, 1.0, nullptr},
        {"audio_exists", {I64(5)}, 0.0, nullptr},
        {"audio_is_playing", {S("snd1")}, 0.0, "audio_is_playing argument 1 incorrect type expecting a Number"},
        {"audio_sound_get_gain", {Undefined()}, 1.0, "audio_sound_get_gain argument 1 incorrect type expecting a Number"},
        {"audio_sound_gain", {R(1), S("half"), R(0)}, 0.0, "audio_sound_gain argument 2 incorrect type expecting a Number"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The flag is cleared before each row so that only that row's error is compared.
        // Afterwards the error state is reset so one row's error does not carry into the next.
        g_RuntimeErrorRaised = false;
        EXPECT_EQ(Real(r.name, r.args), r.result);
        EXPECT_EQ(g_RuntimeErrorRaised ? std::string(g_RuntimeErrorText) : "", r.error ? r.error : "");
        g_RuntimeErrorRaised = false;
        Code_Error_ResetState();
    }
}

TEST_F(AudioBuiltins, RetiredMusicFunctionsOnlyLog)
{
    const std::pair<const char*, std::vector<TestValue>> calls[] = {
        {"audio_play_music", {R(0), R(1)}}, {"audio_stop_music", {}},       {"audio_pause_music", {}},
        {"audio_resume_music", {}},         {"audio_music_is_playing", {}}, {"audio_music_gain", {R(0), R(1)}},
    };
    for (const auto& [name, args] : calls) {
        // The log is cleared per call because each retired function must write exactly one line,
        // its own name followed by " :: deprecated function".
        m_Log.text.clear();
        EXPECT_EQ(Real(name, args), 0.0) << name;
        EXPECT_EQ(m_Log.text, std::string(name) + " :: deprecated function\n");
    }
}

TEST_F(AudioBuiltins, NamesGainsAndListenerMasks)
{
    double v = Real("audio_play_sound", {R(3), R(0), R(1)});
    // A sound index and a voice id of that sound both give the sound's name. An unknown index
    // gives "<undefined>".
    EXPECT_EQ(Text("audio_get_name", {R(3)}), "snd3");
    EXPECT_EQ(Text("audio_get_name", {R(v)}), "snd3");
    EXPECT_EQ(Text("audio_get_name", {R(99)}), "<undefined>");
    EXPECT_EQ(Real("audio_system", {}), 1.0);

    // The gain is set on sound 3 itself. The voice started earlier still reads 1.0, while index 99
    // reads gain 0 and pitch 1.
    Real("audio_sound_gain", {R(3), R(0.25), R(0)});
    EXPECT_FLOAT_EQ((float)Real("audio_sound_get_gain", {R(3)}), 0.25f);
    EXPECT_EQ(Real("audio_sound_get_gain", {R(v)}), 1.0);
    EXPECT_EQ(Real("audio_sound_get_gain", {R(99)}), 0.0);
    EXPECT_EQ(Real("audio_sound_get_pitch", {R(99)}), 1.0);

    // A voice starts with listener mask 1 and keeps the mask it is given.
    EXPECT_EQ(Real("audio_sound_get_listener_mask", {R(v)}), 1.0);
    Real("audio_sound_set_listener_mask", {R(v), R(6)});
    EXPECT_EQ(Real("audio_sound_get_listener_mask", {R(v)}), 6.0);
    // -1 is read back as 4294967295, which is -1 wrapped into an unsigned 32-bit mask. An emitter
    // created afterwards takes that global mask.
    Real("audio_set_listener_mask", {R(-1)});
    EXPECT_EQ(Real("audio_get_listener_mask", {}), 4294967295.0);
    double e = Real("audio_emitter_create", {});
    EXPECT_EQ(Real("audio_emitter_get_listener_mask", {R(e)}), 4294967295.0);
    // There is one listener, so index 0 gives a handle of at least 0 and index 1 gives -1.
    EXPECT_EQ(Real("audio_get_listener_count", {}), 1.0);
    EXPECT_GE(Real("audio_get_listener_info", {R(0)}), 0.0);
    EXPECT_EQ(Real("audio_get_listener_info", {R(1)}), -1.0);
}

TEST_F(AudioBuiltins, LegacySoundBuiltinsAnswerZeroWhileTheEngineIsSelected)
{
    // With this engine selected, the legacy sound built-ins answer 0 and log nothing.
    EXPECT_EQ(Real("sound_isplaying", {R(0)}), 0.0);
    EXPECT_EQ(Real("sound_play", {R(0)}), 0.0);
    EXPECT_EQ(m_Log.text, "");
}

} // namespace
