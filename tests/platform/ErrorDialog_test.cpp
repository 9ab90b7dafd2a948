// The error dialog's buttons when nobody can see it: the presses come from
// the scripted answers. Copy puts the report on the clipboard and Clear
// drops it; neither closes the dialog, only Abort and Ignore do.
#include "platform/ErrorDialog.h"

#include "base/Console.h"
#include "platform/MessageBox.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ErrorDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A display that shows no box, with a clipboard.
        g_Headless = false;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        Error_CreateForm();
        SDL_SetClipboardText("before");
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    std::string Clipboard()
    {
        char* text = SDL_GetClipboardText();
        std::string out = text ? text : "";
        SDL_free(text);
        return out;
    }
};

} // namespace

TEST_F(ErrorDialogTest, CopyAndClearKeepTheDialogOpen)
{
    struct Case {
        const char* name;
        bool ignoreAllowed;
        std::vector<int> presses;
        int answer;
        const char* clipboard;
        const char* formText;   // after the dialog
        const char* logged;     // what standard error shows of it
    } cases[] = {
        {"copy, then ignore", true, {ERROR_DIALOG_COPY, ERROR_DIALOG_IGNORE}, ERROR_DIALOG_IGNORE, "boom\nline 2",
         "boom\nline 2", "Code Error: boom\nline 2\n"},
        {"copy, then abort", true, {ERROR_DIALOG_COPY, ERROR_DIALOG_ABORT}, ERROR_DIALOG_ABORT, "boom\nline 2",
         "boom\nline 2", "Code Error: boom\nline 2\n"},
        {"clear, then copy copies nothing", true, {ERROR_DIALOG_CLEAR, ERROR_DIALOG_COPY, ERROR_DIALOG_IGNORE},
         ERROR_DIALOG_IGNORE, "before", "", "Code Error: boom\nline 2\n"},
        {"copy and clear, nothing more: the default", true, {ERROR_DIALOG_COPY, ERROR_DIALOG_CLEAR},
         ERROR_DIALOG_IGNORE, "boom\nline 2", "", "Code Error: boom\nline 2\n"},
        {"ignore not allowed", false, {ERROR_DIALOG_IGNORE}, ERROR_DIALOG_ABORT, "before", "boom\nline 2",
         "Code Error: boom\nline 2\n"},
        {"no presses, ignore not allowed", false, {}, ERROR_DIALOG_ABORT, "before", "boom\nline 2",
         "Code Error: boom\nline 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_SetClipboardText("before");
        g_ErrorForm->text = "boom\nline 2";
        g_ErrorForm->ignoreAllowed = c.ignoreAllowed;
        for (int press : c.presses) Platform_PushErrorDialogAnswer(press);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ErrorDialog_Show(), c.answer);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.logged);
        EXPECT_EQ(Clipboard(), c.clipboard);
        EXPECT_EQ(g_ErrorForm->text, c.formText);
        // Every press was taken by this dialog: the next one gets none.
        g_ErrorForm->text = "next";
        g_ErrorForm->ignoreAllowed = false;
        testing::internal::CaptureStderr();
        EXPECT_EQ(ErrorDialog_Show(), ERROR_DIALOG_ABORT);
        testing::internal::GetCapturedStderr();
    }
}
