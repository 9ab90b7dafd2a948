// The modal error dialog of script error reports, titled "Code Error": the
// report text with Abort, Ignore (only when the error may be ignored), Copy
// (the text to the clipboard) and Clear (drops the text; the dialog then
// shows a single space). Copy and Clear keep the dialog open. Escape and a
// close through the window manager answer Ignore where it is offered, else
// Abort; so does a termination request (platform/DialogWait.h), which ends
// the form. With -headless, or when the video driver cannot show a box, it
// never waits: the presses come from a scripted answer source that tests
// fill, else the default (Ignore when allowed, Abort otherwise).
#pragma once

#include <string>

enum eErrorDialogAnswer { ERROR_DIALOG_IGNORE = 0, ERROR_DIALOG_ABORT = 1 };
// The buttons that act without closing the dialog (scripted presses too).
enum eErrorDialogButton { ERROR_DIALOG_COPY = 2, ERROR_DIALOG_CLEAR = 3 };

// The error form: what the error dialog shows, filled by the error report
// before each showing. Made once (Error_CreateForm, at start-up; a report
// made before start-up makes it then) and kept until the process ends.
struct SErrorForm {
    std::string text;  // laid out for the dialog (UTF-8)
    bool ignoreAllowed;
};
extern SErrorForm* g_ErrorForm;
void Error_CreateForm();

// Shows the error form; returns ERROR_DIALOG_ABORT or ERROR_DIALOG_IGNORE.
int ErrorDialog_Show();

// Queues a press (an answer, Copy or Clear) for the next dialog that cannot
// be shown (tests).
void Platform_PushErrorDialogAnswer(int answer);
// Number of dialogs answered so far and the last text shown (tests).
extern int g_ErrorDialogShownCount;
extern const char* Platform_LastErrorDialogText();
