#include "platform/ErrorDialog.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "platform/DialogWait.h"
#include "platform/MessageBox.h"

#include <SDL.h>

#include <deque>
#include <string>

int g_ErrorDialogShownCount = 0;
SErrorForm* g_ErrorForm = nullptr;

namespace {

constexpr const char* kTitle = "Code Error";
// What the text field shows once the text was cleared.
constexpr const char* kClearedText = " ";

std::deque<int> s_Answers;
std::string s_LastText;

// Copy: the form's text to the clipboard as plain text; nothing once it
// was cleared.
void CopyText()
{
    if (g_ErrorForm->text.empty()) return;
    SDL_SetClipboardText(g_ErrorForm->text.c_str());
}

// Clear: the form lets go of its text.
void ClearText()
{
    g_ErrorForm->text.clear();
    g_ErrorForm->text.shrink_to_fit();
}

const char* ShownText() { return g_ErrorForm->text.empty() ? kClearedText : g_ErrorForm->text.c_str(); }

// The dialog could not be shown: its text goes to standard error, as every
// unshown box's does, and the presses come from the scripted answers.
int ScriptedAnswer(bool ignoreAllowed)
{
    Platform_LogUnshownDialog(kTitle, ShownText());
    while (!s_Answers.empty()) {
        int a = s_Answers.front();
        s_Answers.pop_front();
        if (a == ERROR_DIALOG_COPY) CopyText();
        else if (a == ERROR_DIALOG_CLEAR) ClearText();
        else return (a == ERROR_DIALOG_IGNORE && ignoreAllowed) ? ERROR_DIALOG_IGNORE : ERROR_DIALOG_ABORT;
    }
    return ignoreAllowed ? ERROR_DIALOG_IGNORE : ERROR_DIALOG_ABORT;
}

} // namespace

void Platform_PushErrorDialogAnswer(int answer) { s_Answers.push_back(answer); }

const char* Platform_LastErrorDialogText() { return s_LastText.c_str(); }

void Error_CreateForm()
{
    if (!g_ErrorForm) g_ErrorForm = new SErrorForm{std::string(), false};
}

int ErrorDialog_Show()
{
    Error_CreateForm();
    const bool ignoreAllowed = g_ErrorForm->ignoreAllowed;
    g_ErrorDialogShownCount++;
    s_LastText = g_ErrorForm->text;

    if (!Platform_CanShowDialogs()) return ScriptedAnswer(ignoreAllowed);

    // Leaving the dialog without a button (Escape, or a close through the
    // window manager: its close box, Alt+F4) answers as the way out that
    // keeps the game going when there is one: Ignore where it is offered,
    // else Abort. Return presses no button.
    const int leave = ignoreAllowed ? ERROR_DIALOG_IGNORE : ERROR_DIALOG_ABORT;
    const Uint32 escape = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    SDL_MessageBoxButtonData buttons[4];
    int count = 0;
    buttons[count++] = {ignoreAllowed ? 0 : escape, ERROR_DIALOG_ABORT, "Abort"};
    if (ignoreAllowed) buttons[count++] = {escape, ERROR_DIALOG_IGNORE, "Ignore"};
    buttons[count++] = {0, ERROR_DIALOG_COPY, "Copy"};
    buttons[count++] = {0, ERROR_DIALOG_CLEAR, "Clear"};
    for (;;) {
        SDL_MessageBoxData data = {};
        data.flags = SDL_MESSAGEBOX_ERROR | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
        data.title = kTitle;
        data.message = ShownText();
        data.numbuttons = count;
        data.buttons = buttons;
        int pressed = -1, shown = -1;
        // A termination request closes the form as the window manager's
        // close does; the game then ends through its quit.
        if (!DialogWait_RunForking([&] { shown = SDL_ShowMessageBox(&data, &pressed); })) return leave;
        if (shown != 0) return ScriptedAnswer(ignoreAllowed);
        if (pressed == ERROR_DIALOG_ABORT || pressed == ERROR_DIALOG_IGNORE) return pressed;
        if (pressed == ERROR_DIALOG_COPY) CopyText();
        else if (pressed == ERROR_DIALOG_CLEAR) ClearText();
        else return leave; // closed through the window manager
    }
}
