// The open-file dialog: zenity, started with an argument vector (never
// through a shell). With -headless, without a display, or when zenity is not
// installed, the dialog reports cancel at once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// filter: pairs of texts (description, patterns separated by ";"), each
// terminated, the list ended by an empty text. True when an existing file
// was chosen and its path fits in buffer (size bytes with the terminator).
bool Platform_OpenFileDialog(void* owner, const char* filter, char* buffer, size_t size);

// Asks the player for a game file: a new memory-manager block holding the
// chosen path, or null when none was chosen.
char* Platform_ChooseGameFile();

// True when an X11 or Wayland display is named in the environment.
bool Platform_HasDisplay();
// Runs a dialog program (args[0], found on PATH) with the argument vector,
// never through a shell, and collects at most limit bytes of its standard
// output. True only when it ran and exited with status 0. A termination
// request ends the program and the wait (platform/DialogWait.h): false.
bool Platform_RunDialogProgram(const std::vector<std::string>& args, std::string& output, size_t limit);

// A dialog program that runs beside the game: started, then polled once a
// step until the player closes it. Its output buffer is reserved whole at
// the start, so an answer (a password) is never copied by a growing buffer;
// Platform_EndDialogProgram wipes it.
struct SDialogProgram {
    int pid = -1;
    int fd = -1;          // its standard output, read without blocking
    size_t limit = 0;     // bytes kept of its output
    std::string output;
};
enum eDialogProgramState { DIALOG_PROGRAM_RUNNING = 0, DIALOG_PROGRAM_CONFIRMED = 1, DIALOG_PROGRAM_CANCELLED = 2 };
// False when the program could not be started (not installed).
bool Platform_StartDialogProgram(const std::vector<std::string>& args, size_t limit, SDialogProgram* program);
// Takes what the program wrote so far; RUNNING while it is open, CONFIRMED
// once it exited with status 0, CANCELLED for any other end.
int Platform_PollDialogProgram(SDialogProgram* program);
// Ends a program still open (the game ends with its dialog on screen),
// collects it and wipes its output. Safe on one that was never started.
void Platform_EndDialogProgram(SDialogProgram* program);
// True while `pid` is a dialog program started here and not yet collected:
// its windows are the game's own (the main window losing the focus to one is
// no switch to another program).
bool Platform_IsDialogProgram(int pid);
