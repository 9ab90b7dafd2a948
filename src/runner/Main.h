// Entry point of the runner: parses the command line, starts the game and
// runs the main loop until the game ends.
#pragma once

int Main_Entry(int argc, char** argv);

// Full path of the game data file, or null when none is known yet.
extern char* g_GameFileName;

// Folder of the game data file, with a trailing separator; cached.
const char* Main_GetDataFolder();
// The save-area prefix, with a trailing separator; empty when the game has
// no project name or no folder could be found.
const char* Main_GetSavePrePend();
// Takes every waiting window event.
void Main_PumpMessages();
