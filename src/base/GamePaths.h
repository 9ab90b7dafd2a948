// The game's folders: the folder of its data file, the save-area prefix
// under the user's data or configuration folder, and the executable's path.
// The game world names the data file and the project; the file layer and
// the engines read the folders from here.
#pragma once

// Full path of the game data file, or null when none is known yet; owned
// MemoryManager text that the game world sets and frees.
extern char* g_GameFileName;

// Folder of the game data file, with a trailing "/"; cached until
// GamePaths_Free. "/" when no game file is named.
const char* GamePaths_DataFolder();
// Forgets the cached data folder: the next call reads g_GameFileName again.
void GamePaths_Free();

// The project that names the save-area folder (null or empty: none) and
// whether the game asks for roaming saves; set when the game's header is
// read. A save prefix already computed stays.
void GamePaths_SetProject(const char* name, bool roaming);
// The save-area prefix, with a trailing "/": $XDG_DATA_HOME (default
// ~/.local/share), or $XDG_CONFIG_HOME (default ~/.config) for roaming
// saves, then the project name. Computed once; empty when there is no
// project name or no folder could be found.
const char* GamePaths_SavePrefix();
// Gives the save-area prefix (a game run by another game saves where that
// one says); null forgets it, so that the next game computes its own.
void GamePaths_SetSavePrefix(const char* prefix);

// The executable's full path; cached. Empty when it cannot be read.
const char* GamePaths_ExePath();

// At the end of the process: frees every cached path and the project name.
void GamePaths_FreeAll();
