// The platform group: the pause state over frames, digests and Base64 of
// strings and files against reference values, the argument rules of the
// analytics and release-mode built-ins, and the stubs for other platforms.
#include "FileBuiltinTest.h"

#include "builtins/platform/Function_OS.h"
#include "builtins/platform/Zuzo_Functions.h"
#include "builtins/Register.h"
#include "script/VM_Error.h"

namespace {

// Fixture that registers the group's built-ins together with the Win8 and push stubs. It resets
// the error state and empties the log before each test.
class ZuzoFunctions : public FileBuiltinTest {
protected:
    void SetUp() override
    {
        FileBuiltinTest::SetUp();
        Code_Error_ResetState();
        InitZuzoFunctions();
        InitWin8Functions();
        InitPushFunctions();
        // Cleared after all three registrations, so nothing logged while registering reaches the
        // log checks.
        m_Log.text.clear();
    }
    // Hands back the log and empties it, so each check sees only what was logged since the
    // previous one.
    std::string TakeLog()
    {
        std::string t = m_Log.text;
        m_Log.text.clear();
        return t;
    }
};

// OS_RegisterPauseEvent only arms the pause. The first tick after it makes os_is_paused (and its
// alias Zuzo_OSPauseEvent) return 1 and logs the registration. The second tick clears the pause
// and logs that. A third tick logs nothing.
TEST_F(ZuzoFunctions, PauseIsReportedForOneFrameAfterADeactivation)
{
    EXPECT_EQ(Real("os_is_paused", {}), 0.0);
    OS_RegisterPauseEvent();
    EXPECT_EQ(Real("os_is_paused", {}), 0.0); // not before the next frame's tick
    ZuzoFunctions_Tick();
    EXPECT_EQ(TakeLog(), "Pause event has been registered for this frame\n");
    EXPECT_EQ(Real("os_is_paused", {}), 1.0);
    EXPECT_EQ(Real("Zuzo_OSPauseEvent", {}), 1.0);
    ZuzoFunctions_Tick();
    EXPECT_EQ(TakeLog(), "Pause event has been unregistered\n");
    EXPECT_EQ(Real("os_is_paused", {}), 0.0);
    ZuzoFunctions_Tick();
    EXPECT_EQ(TakeLog(), "");

    // An extra argument gives 0 and an argument count report instead of the pause state.
    EXPECT_EQ(Real("os_is_paused", {R(1)}), 0.0);
    EXPECT_TRUE(Reported("Illegal argument count"));
    // With no arguments code_is_compiled answers 1. With one argument it gives 0 and reports the
    // count.
    EXPECT_EQ(Real("code_is_compiled", {}), 1.0);
    EXPECT_EQ(Real("code_is_compiled", {R(1)}), 0.0);
    EXPECT_TRUE(Reported("Illegal argument count"));
}

// The unicode variants hash two bytes per character, so "abc" hashes six bytes. A non-string or
// absent argument gives the empty string, as does decoding an empty text or encoding a number.
TEST_F(ZuzoFunctions, StringDigestsAndBase64)
{
    struct Case {
        const char* name;
        TestValue arg;
        std::string expect; // "<none>": the empty string
    } cases[] = {
        // RFC 1321 and FIPS 180 "abc".
        {"md5_string_utf8", S("abc"), "900150983cd24fb0d6963f7d28e17f72"},
        {"sha1_string_utf8", S("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
        // Two bytes per character, little-endian, no terminator (Python's
        // utf-16-le encoding of the same text).
        {"md5_string_unicode", S("abc"), "ce1473cf80c6b3fda8e3dfc006adc315"},
        {"sha1_string_unicode", S("abc"), "9f04f41a848514162050e3d68c1a7abb441dc2b5"},
        {"md5_string_unicode", S("hé€"), "95884ed203ef05fe17906fbf5599c9fd"},
        {"sha1_string_unicode", S("hé€"), "a512822e4099c2c07b70c98ea0e374b38362faa8"},
        {"md5_string_utf8", S("hé€"), "26936be6644ba2363a464ee2258ad9a7"},
        {"md5_string_utf8", R(1), "<none>"},
        {"sha1_string_unicode", NoText(), "<none>"},
        // RFC 4648 vectors.
        {"base64_encode", S("f"), "Zg=="},
        {"base64_encode", S("foobar"), "Zm9vYmFy"},
        {"base64_decode", S("Zm9vYg=="), "foob"},
        {"base64_decode", S("Zm9vYmE="), "fooba"},
        // Decoding stops at a zero byte, at "=" and outside the alphabet.
        {"base64_decode", S("YWIAY2Q="), "ab"},
        {"base64_decode", S("Zm9v!Zm9v"), "foo"},
        {"base64_decode", S(""), "<none>"},
        {"base64_encode", R(3), "<none>"},
    };
    for (Case& c : cases) EXPECT_EQ(Text(c.name, {c.arg}), c.expect) << c.name;
    // Two arguments give the empty string rather than a digest of the first.
    EXPECT_EQ(Text("md5_string_utf8", {S("a"), S("b")}), "<none>");
}

// When a name exists in both the save area and the game folder, the save area copy is hashed. A
// name found only in the game folder is hashed from there. A missing file or a non-string name
// gives the empty string.
TEST_F(ZuzoFunctions, FileDigestsPreferTheSaveArea)
{
    Put(save + "/both.txt", "file in save area");
    Put(game + "/both.txt", "game file");
    Put(game + "/game.txt", "game file");
    EXPECT_EQ(Text("sha1_file", {S("both.txt")}), "76a4cbf8c15b313e34b033c30ed56cfa2e43cc7b");
    EXPECT_EQ(Text("md5_file", {S("game.txt")}), "134d19eea4b60c704a3ce823d8615d5a");
    EXPECT_EQ(Text("md5_file", {S("missing.txt")}), "<none>");
    EXPECT_EQ(Text("md5_file", {R(1)}), "<none>");
    // A large file is read in blocks.
    Put(save + "/big.bin", std::string(5000, 'a'));
    // The 5000-byte file's digest must equal the digest of the same 5000 characters as a string,
    // which shows the block reads cover the whole file.
    std::string whole = Text("md5_file", {S("big.bin")});
    EXPECT_EQ(whole, Text("md5_string_utf8", {S(std::string(5000, 'a').c_str())}));
}

// A null notice means NothingReported must hold after the call. analytics_event_ext takes
// string-number pairs after the event name. A number where a key belongs, or a string where a
// value belongs, gives the malformed notice.
TEST_F(ZuzoFunctions, ArgumentRulesOfAnalyticsHapticsAndReleaseMode)
{
    struct Case {
        const char* name;
        std::vector<TestValue> args;
        const char* notice; // null: none
    } cases[] = {
        {"analytics_event_ext", {S("e"), S("k"), R(1), S("j")}, nullptr}, // a trailing key is ignored
        {"analytics_event_ext", {S("e"), R(1), R(1)}, "malformed analytics parameter must be string, number pair"},
        {"analytics_event_ext", {S("e"), S("k"), S("v")}, "malformed analytics parameter must be string, number pair"},
        {"analytics_event_ext", {R(1), R(1), R(1)}, nullptr}, // no name: nothing sent, nothing said
        {"immersion_play_effect", {}, "Too few arguments to immersion_play()"},
        {"immersion_play_effect", {R(3)}, nullptr},
        {"fwl_release_mode", {S("1")}, "Too few arguments to fwl_release_mode()"},
        {"fwl_release_mode", {}, "Too few arguments to fwl_release_mode()"},
    };
    for (Case& c : cases) {
        Call(c.name, c.args);
        if (c.notice) EXPECT_TRUE(Reported(c.notice)) << c.name;
        else EXPECT_TRUE(NothingReported()) << c.name;
    }
    // analytics_event returns the empty string.
    EXPECT_EQ(Text("analytics_event", {S("start")}), "<none>");
}

// The Xbox and PS4 stubs return -1 without logging. The Win8 and push stubs log one unsupported
// line and return 0, though push_get_first_local_notification returns -1. The remaining stubs
// return the empty string or 0.
TEST_F(ZuzoFunctions, StubsForOtherPlatforms)
{
    EXPECT_EQ(Real("xboxone_get_user_count", {}), -1.0);
    EXPECT_EQ(Real("ps4_share_video_enable", {R(1)}), -1.0);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(Real("win8_share_text", {S("a"), S("b"), S("c")}), 0.0);
    EXPECT_EQ(TakeLog(), "Windows8 functionality not supported\n");
    EXPECT_EQ(Real("push_local_notification", {R(1), R(2), S("t"), S("m")}), 0.0);
    EXPECT_EQ(TakeLog(), "Push notification functionality not supported on this platform\n");
    EXPECT_EQ(Real("push_get_first_local_notification", {R(0)}), -1.0);
    EXPECT_EQ(Text("plinkstoneIsLoggedIn", {}), "<none>");
    EXPECT_EQ(Text("extension_stubfunc_string", {}), "<none>");
    EXPECT_EQ(Real("extension_stubfunc_real", {}), 0.0);

    // Registered counts.
    struct Count {
        const char* name;
        int32_t argc;
    } counts[] = {{"xboxone_fire_event", -1}, {"analytics_event_ext", -1}, {"win8_secondarytile_pin", 8},
                  {"xboxone_matchmaking_join_invite", 4}, {"md5_file", 1}};
    // Looks each name up and compares its registered argument count; -1 is the count for names
    // that take a varying number.
    for (const Count& c : counts) EXPECT_EQ(Code_Function_ArgCount(Code_Function_Find(c.name)), c.argc) << c.name;
}

// With no callback queue created, dispatch, the push update and shutdown must all complete without
// logging anything.
TEST_F(ZuzoFunctions, CallbackDispatchWithoutAQueueDoesNothing)
{
    ZuzoFunctions_DispatchScriptCallbacks();
    Push_Update();
    ZuzoFunctions_Shutdown();
    EXPECT_EQ(TakeLog(), "");
}

} // namespace
