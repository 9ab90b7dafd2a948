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
// output. True only when it ran and exited with status 0.
bool Platform_RunDialogProgram(const std::vector<std::string>& args, std::string& output, size_t limit);
