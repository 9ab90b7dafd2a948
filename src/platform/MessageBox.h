// Message boxes on SDL. With -headless, or when no display can show one, the
// text goes to standard error and the box is answered without waiting, from
// a queue of scripted answers that tests (and automated runs) fill.
#pragma once

// The answer of a box whose only button is OK.
constexpr int MB_ANSWER_OK = 1;

// Shows a fatal error; must not allocate much, it runs when memory is gone.
void Platform_FatalMessageBox(const char* text, const char* caption);
// Makes the memory manager's out-of-memory notice this fatal box (the base
// layer alone can only write it to standard error).
void MessageBox_InstallOutOfMemoryNotice();

// Set by the graphics start-up: shows the main window and leaves full screen
// so that a box can be seen. Null while there is no display (nothing to do).
extern void (*g_MessageBoxPrepareDisplay)();

// Shows a modal box with the text (UTF-8), titled with the window caption,
// with one OK button; returns its answer (MB_ANSWER_OK). Never blocks when
// no display can show it. A termination request closes it (DialogWait.h).
int Platform_ShowMessageBox(const char* message);

// Shows a modal yes-or-no box (Yes the default of Enter, No of Escape) and
// waits for the answer: 1 for Yes, 0 for No, -1 when no box can be shown
// (Platform_CanShowDialogs is false, or the box fails). A termination
// request closes it: 0.
int Platform_AskYesNo(const char* caption, const char* question);

// True when a real dialog can be shown: not headless, SDL video started (it
// is started here when it was not yet), and a video driver that can display
// one (not "offscreen" or "dummy").
bool Platform_CanShowDialogs();

// Writes the text of a dialog that is answered without being shown to
// standard error (after the caption and ": " when there is one), so that it
// is still seen in a log.
void Platform_LogUnshownDialog(const char* caption, const char* text);

// The scripted answer source. Every dialog that cannot be shown takes the
// oldest queued answer, or its default answer when the queue is empty.
void Platform_PushDialogAnswer(int answer);
int Platform_PopDialogAnswer(int defaultAnswer);
void Platform_ClearDialogAnswers();
