// The interaction group of built-ins: splash and show, dialogs and messages;
// with the high-score table (Function_Highscore.cpp) and the keyboard, mouse,
// joystick and io queries (Function_Input.cpp) registered together by
// InitInteractionFunctions.
#pragma once

#include "script/Code_Function.h"

#include <string>
#include <vector>

// The file dialogs (Function_InteractionM.cpp).
FW_BUILTIN(F_GetOpenFilename);
FW_BUILTIN(F_GetSaveFilename);
FW_BUILTIN(F_GetOpenFilenameExt);
FW_BUILTIN(F_GetSaveFilenameExt);
// The system side of the keyboard and the joysticks (Function_InteractionM.cpp).
FW_BUILTIN(F_KeyboardCheckDirect);
FW_BUILTIN(F_KeyboardGetNumlock);
FW_BUILTIN(F_KeyboardSetNumlock);
FW_BUILTIN(F_KeyboardKeyPress);
FW_BUILTIN(F_KeyboardKeyRelease);
FW_BUILTIN(F_JoystickExists);
FW_BUILTIN(F_JoystickName);
FW_BUILTIN(F_JoystickAxes);
FW_BUILTIN(F_JoystickButtons);
FW_BUILTIN(F_JoystickHasPov);
FW_BUILTIN(F_JoystickCheckButton);
FW_BUILTIN(F_JoystickXpos);
FW_BUILTIN(F_JoystickYpos);
FW_BUILTIN(F_JoystickZpos);
FW_BUILTIN(F_JoystickRpos);
FW_BUILTIN(F_JoystickUpos);
FW_BUILTIN(F_JoystickVpos);
FW_BUILTIN(F_JoystickPov);
FW_BUILTIN(F_JoystickDirection);

// A file dialog as the built-ins ask for it: the filter's (description,
// patterns) pairs, the default name, the initial folder and title (empty for
// none). True with the chosen path when the player confirmed.
struct SFileDialogRequest {
    bool save;
    std::vector<std::pair<std::string, std::string>> filters;
    std::string defaultExtension;
    std::string defaultName;
    std::string folder;
    std::string title;
};
// Test seam: tests replace it to answer file dialogs; null (the runner's
// value) shows the platform's dialog (cancelled at once under -headless or
// without a display).
extern bool (*g_FileDialogHook_TestSeam)(const SFileDialogRequest& request, std::string& path);

// Test seam: the message box of show_message; tests replace it to capture
// the texts.
extern int (*g_InteractionMessageBox_TestSeam)(const char* text);

// The modal yes/no question with this caption and text (shown as given):
// true for yes. The debugger link is served while it waits; afterwards the
// keyboard and mouse state are cleared.
bool Interaction_ShowQuestion(const char* caption, const char* text);

// The splash settings (kept, shown nowhere on this platform).
struct SSplashSettings {
    char* caption;
    bool fullScreen;
    int32_t width, height;
    bool adapt, border, top;
    int32_t colour;
    bool mainWindow;
    double scale;
    bool cursor, interrupt, stopKey, stopMouse;
};
extern SSplashSettings g_Splash;
