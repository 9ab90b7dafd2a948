// The modal error dialog of script error reports: the report text with Abort
// (and Ignore when the error may be ignored). With -headless, or when the
// video driver cannot show a box, it never waits: the answer comes from a
// scripted answer source that tests fill, else the default (Ignore when
// allowed, Abort otherwise).
#pragma once

enum eErrorDialogAnswer { ERROR_DIALOG_IGNORE = 0, ERROR_DIALOG_ABORT = 1 };

// Shows the dialog; returns ERROR_DIALOG_ABORT or ERROR_DIALOG_IGNORE.
int Platform_ShowErrorDialog(const char* text, bool ignoreAllowed);

// Queues an answer for the next dialog that cannot be shown (tests).
void Platform_PushErrorDialogAnswer(int answer);
// Number of dialogs answered so far and the last text shown (tests).
extern int g_ErrorDialogShownCount;
extern const char* Platform_LastErrorDialogText();
