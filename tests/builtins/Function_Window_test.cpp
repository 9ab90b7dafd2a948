// The window, clipboard and process built-ins on SDL's offscreen driver.
#include "BuiltinCall.h"

#include "builtins/Register.h"

#include <SDL.h>
#include <sys/resource.h>

namespace {

class WindowBuiltinTest : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        InitMiscFunctions();
    }
    void TearDown() override
    {
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        BuiltinTest::TearDown();
    }
};

TEST_F(WindowBuiltinTest, ClipboardRoundTripAndClear)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    const char* texts[] = {"plain", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "line\nbreak"};
    for (const char* t : texts) {
        Call("clipboard_set_text", {S(t)});
        EXPECT_EQ(Real("clipboard_has_text", {}), 1.0);
        EXPECT_EQ(Text("clipboard_get_text", {}), t);
    }
    Call("clipboard_set_text", {S("")});
    EXPECT_EQ(Real("clipboard_has_text", {}), 0.0);
    EXPECT_EQ(Text("clipboard_get_text", {}), "<none>");
    // An argument without text leaves the clipboard alone.
    Call("clipboard_set_text", {S("kept")});
    Call("clipboard_set_text", {R(5)});
    EXPECT_EQ(Text("clipboard_get_text", {}), "kept");
}

TEST_F(WindowBuiltinTest, WithoutVideoTheClipboardIsEmpty)
{
    EXPECT_EQ(Real("clipboard_has_text", {}), 0.0);
    EXPECT_EQ(Text("clipboard_get_text", {}), "<none>");
}

TEST_F(WindowBuiltinTest, HandlesAreNeverAddresses)
{
    TestValue w = Call("window_handle", {});
    TestValue d = Call("window_device", {});
    EXPECT_EQ(w.v.kind, (uint32_t)VALUE_PTR);
    EXPECT_EQ(d.v.kind, (uint32_t)VALUE_PTR);
    EXPECT_EQ(SValue_ToPointer(&w.v), 0); // no window yet
    EXPECT_EQ(SValue_ToPointer(&d.v), 0);
}

TEST_F(WindowBuiltinTest, PriorityUsesNiceValuesAndIgnoresRefusals)
{
    // Lowering priority is always allowed; raising it back may be refused
    // without privileges, which changes nothing and reports nothing.
    struct Case {
        double arg;
        int nice;
    } lower[] = {{-1, 5}, {-2, 10}, {-3, 19}};
    for (const Case& c : lower) {
        Call("set_program_priority", {R(c.arg)});
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), c.nice) << c.arg;
    }
    Call("set_program_priority", {R(3)});
    int now = getpriority(PRIO_PROCESS, 0);
    EXPECT_TRUE(now == 19 || now == -15) << now; // refused (unprivileged) or applied; never real time
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    EXPECT_TRUE(NothingReported());
}

} // namespace
