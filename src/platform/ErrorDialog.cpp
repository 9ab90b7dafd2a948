#include "platform/ErrorDialog.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "platform/MessageBox.h"

#include <SDL.h>

#include <deque>
#include <string>

int g_ErrorDialogShownCount = 0;
SErrorForm* g_ErrorForm = nullptr;

namespace {

std::deque<int> s_Answers;
std::string s_LastText;

// The dialog could not be shown: its text goes to standard error, as every
// unshown box's does, and the answer comes from the scripted answers.
int ScriptedAnswer(const char* text, bool ignoreAllowed)
{
    Platform_LogUnshownDialog("Error", text);
    if (!s_Answers.empty()) {
        int a = s_Answers.front();
        s_Answers.pop_front();
        return (a == ERROR_DIALOG_IGNORE && !ignoreAllowed) ? ERROR_DIALOG_ABORT : a;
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
    const char* text = g_ErrorForm->text.c_str();
    bool ignoreAllowed = g_ErrorForm->ignoreAllowed;
    g_ErrorDialogShownCount++;
    s_LastText = text;

    if (!Platform_CanShowDialogs()) return ScriptedAnswer(s_LastText.c_str(), ignoreAllowed);

    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, ERROR_DIALOG_ABORT, "Abort"};
    if (ignoreAllowed) buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, ERROR_DIALOG_IGNORE, "Ignore"};
    SDL_MessageBoxData data = {};
    data.flags = SDL_MESSAGEBOX_ERROR;
    data.title = "Error";
    data.message = text ? text : "";
    data.numbuttons = count;
    data.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0) return ScriptedAnswer(s_LastText.c_str(), ignoreAllowed);
    return pressed;
}
