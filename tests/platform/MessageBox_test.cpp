/*
 * Checks that the message box calls return at once when no box can be shown, taking their result
 * from a queue of scripted answers or the default OK, and that they echo their text to standard
 * error. Each test runs under four setups that combine the headless flag with the video subsystem
 * off or on the offscreen driver. SetUp and TearDown put the global flag, the video subsystem and
 * the answer queue back in place around each run.
 */
#include "platform/MessageBox.h"

#include "base/Console.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

// The configurations in which a box cannot be shown: each must answer from
// the scripted answers at once and put the text on standard error.
enum class Display { None, Offscreen };
struct Setup {
    const char* name;
    bool headless;
    Display display;
};
// Lets gtest print a setup by its name in failure messages.
void PrintTo(const Setup& setup, std::ostream* os)
{
    *os << setup.name;
}

class MessageBoxTest : public testing::TestWithParam<Setup> {
protected:
    // Clearing the queue keeps answers pushed in one run from being taken by the next one.
    void SetUp() override
    {
        g_Headless = GetParam().headless;
        if (GetParam().display == Display::Offscreen) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        }
        Platform_ClearDialogAnswers();
    }
    // Resetting the headless flag and stopping video means the next setup starts from its own
    // state.
    void TearDown() override
    {
        if (GetParam().display == Display::Offscreen) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_Headless = false;
    }
};

} // namespace

TEST_P(MessageBoxTest, AnswersWithoutBlockingAndLogsTheText)
{
    EXPECT_FALSE(Platform_CanShowDialogs());

    testing::internal::CaptureStderr();
    EXPECT_EQ(Platform_ShowMessageBox("Unable to find game!!: x.win"), MB_ANSWER_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to find game!!: x.win\n");

    // Queued answers are taken oldest first; then the default comes back.
    Platform_PushDialogAnswer(7);
    Platform_PushDialogAnswer(3);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Platform_ShowMessageBox("first"), 7);
    EXPECT_EQ(Platform_ShowMessageBox("second"), 3);
    // A null text still writes a line of its own, an empty one, and once the queue is empty the
    // default OK comes back.
    EXPECT_EQ(Platform_ShowMessageBox(nullptr), MB_ANSWER_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "first\nsecond\n\n");

    Platform_PushDialogAnswer(9);
    Platform_ClearDialogAnswers();
    // After clearing, popping finds nothing and returns the default that was passed in.
    EXPECT_EQ(Platform_PopDialogAnswer(-1), -1);
}

TEST_P(MessageBoxTest, FatalBoxWritesCaptionAndText)
{
    testing::internal::CaptureStderr();
    Platform_FatalMessageBox("Out of Memory!", "Fatal Memory Error");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Fatal Memory Error: Out of Memory!\n");
}

// The lambda uses each setup's name as the test's suffix, so the names must stay valid identifiers
// with no spaces.
INSTANTIATE_TEST_SUITE_P(NoDisplay, MessageBoxTest,
                         testing::Values(Setup{"Headless", true, Display::None},
                                         Setup{"VideoNotStarted", false, Display::None},
                                         Setup{"OffscreenDriver", false, Display::Offscreen},
                                         Setup{"HeadlessOffscreen", true, Display::Offscreen}),
                         [](const testing::TestParamInfo<Setup>& info) { return std::string(info.param.name); });
