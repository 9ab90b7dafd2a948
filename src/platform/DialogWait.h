// Termination requests (SIGTERM, SIGINT) while the game waits for a dialog.
//
// In play the window library takes these signals: its handler notes them and
// its next event pump posts its quit event, which ends the main loop and the
// game shuts down normally. While a modal dialog is open the game does not
// pump: it waits for the dialog's process (a form program, or the process
// the window library shows its message box from on X11), and a request would
// wait with it. So while a dialog is waited for, the signals are taken here
// instead: the request ends the dialog (its process is ended), the dialog
// answers as if it was closed, and when the wait ends the signal is raised
// again under the handling that was there before, which carries it on as
// if no dialog had been open (the window library's quit; the default end of
// the process where nothing handles it). A signal that was ignored before
// stays ignored.
#pragma once

#include <functional>

// A wait for a dialog. Waits are counted (a wait may begin inside another):
// the first installs the handlers, the last puts the earlier handling back
// and hands on the requests that came meanwhile. Begin only once whatever
// the dialog needs of the window library has started: the library installs
// its own handlers when it starts, and only where it finds none.
void DialogWait_Begin();
void DialogWait_End();

// True once a request came during a dialog wait of this run: the waits end
// at once and later dialogs of the run are not shown (they answer as if
// closed), also those of the game's normal end that the request leads to.
bool DialogWait_Requested();

// A descriptor that becomes readable when a request comes and stays so
// (for poll in a dialog's wait loop); -1 when none could be made.
int DialogWait_RequestFd();

// Calls show inside a dialog wait. A process that the calling thread forks
// during the call shows the dialog (the window library shows its boxes from
// one on X11, and runs a form program from one where it has no box of its
// own): a request ends it, and one forked after the request ends at once.
// False when a request came before or during the call (show is then not
// called, or its dialog was ended).
bool DialogWait_RunForking(const std::function<void()>& show);

// Forgets a request of an earlier run: a new run of the game starts.
void DialogWait_Reset();
