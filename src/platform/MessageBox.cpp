#include "platform/MessageBox.h"

#include "base/BaseHost.h"
#include "base/Console.h"
#include "platform/DialogWait.h"
#include "platform/Window.h"

#include <SDL.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <string>

void (*g_MessageBoxPrepareDisplay)() = nullptr;

namespace {

std::mutex& AnswerLock()
{
    static std::mutex lock;
    return lock;
}

std::deque<int>& Answers()
{
    static std::deque<int> answers;
    return answers;
}

// A box can be needed before the window exists (a game that cannot be
// loaded): the window library's video is started for it then (startVideo),
// and the window later uses the same.
bool VideoDriverCanShowDialogs(bool startVideo)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && (!startVideo || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    return std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

} // namespace

bool Platform_CanShowDialogs()
{
    // -headless is looked at first: a headless run never starts video here.
    return !g_Headless && VideoDriverCanShowDialogs(true);
}

void Platform_LogUnshownDialog(const char* caption, const char* text)
{
    Base_WriteToStderr(caption, text);
}

void Platform_PushDialogAnswer(int answer)
{
    std::lock_guard<std::mutex> guard(AnswerLock());
    Answers().push_back(answer);
}

int Platform_PopDialogAnswer(int defaultAnswer)
{
    std::lock_guard<std::mutex> guard(AnswerLock());
    if (Answers().empty()) return defaultAnswer;
    int answer = Answers().front();
    Answers().pop_front();
    return answer;
}

void Platform_ClearDialogAnswers()
{
    std::lock_guard<std::mutex> guard(AnswerLock());
    Answers().clear();
}

void Platform_FatalMessageBox(const char* text, const char* caption)
{
    // Standard error first: it needs no memory and always works.
    Base_WriteToStderr(caption, text);
    // Memory may be gone: video is not started for this box.
    if (g_Headless || !VideoDriverCanShowDialogs(false)) return;
    DialogWait_RunForking([&] { SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr); });
}

void MessageBox_InstallOutOfMemoryNotice()
{
    g_BaseHost.fatalMessage = Platform_FatalMessageBox;
}

int Platform_ShowMessageBox(const char* message)
{
    if (!message) message = "";
    if (g_MessageBoxPrepareDisplay) g_MessageBoxPrepareDisplay();
    const char* caption = Window_GetCaption();
    if (!caption) caption = "";

    if (!Platform_CanShowDialogs()) {
        Base_WriteToStderr(caption, message);
        return Platform_PopDialogAnswer(MB_ANSWER_OK);
    }

    SDL_MessageBoxButtonData button = {};
    button.flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    button.buttonid = MB_ANSWER_OK;
    button.text = "OK";
    SDL_MessageBoxData data = {};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.window = nullptr; // no owner window, like the fatal box
    data.title = caption;
    data.message = message;
    data.numbuttons = 1;
    data.buttons = &button;
    int pressed = 0, shown = -1;
    // Ended by a termination request: closed, which is OK.
    if (!DialogWait_RunForking([&] { shown = SDL_ShowMessageBox(&data, &pressed); })) return MB_ANSWER_OK;
    if (shown != 0) {
        // The display could not show it after all: answer as if headless.
        Base_WriteToStderr(caption, message);
        return Platform_PopDialogAnswer(MB_ANSWER_OK);
    }
    // A box closed without a button press counts as OK, its only button.
    return MB_ANSWER_OK;
}

int Platform_AskYesNo(const char* caption, const char* question)
{
    if (!Platform_CanShowDialogs()) return -1;
    SDL_MessageBoxButtonData buttons[2] = {};
    buttons[0].flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    buttons[0].buttonid = 1;
    buttons[0].text = "Yes";
    buttons[1].flags = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons[1].buttonid = 0;
    buttons[1].text = "No";
    SDL_MessageBoxData data = {};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.title = caption ? caption : "";
    data.message = question ? question : "";
    data.numbuttons = 2;
    data.buttons = buttons;
    int pressed = 0, shown = -1;
    // Ended by a termination request: closed, which is No (no other asking
    // follows it).
    if (!DialogWait_RunForking([&] { shown = SDL_ShowMessageBox(&data, &pressed); })) return 0;
    if (shown != 0) return -1;
    return pressed == 1 ? 1 : 0;
}
