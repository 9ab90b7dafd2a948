// The open-file dialog: zenity, started with an argument vector (never
// through a shell). With -headless, without a display, or when zenity is not
// installed, the dialog reports cancel at once.
#pragma once

#include <cstddef>

// filter: pairs of texts (description, patterns separated by ";"), each
// terminated, the list ended by an empty text. True when an existing file
// was chosen and its path fits in buffer (size bytes with the terminator).
bool Platform_OpenFileDialog(void* owner, const char* filter, char* buffer, size_t size);

// Asks the player for a game file: a new memory-manager block holding the
// chosen path, or null when none was chosen.
char* Platform_ChooseGameFile();
