// Entry point of the runner: parses the command line, starts the game and
// runs the main loop until the game ends; starts over when another game was
// asked for. Also the entry module's small platform helpers: message pump,
// quit request, splash and the unflattening of "@" file names. The game's
// folders are in base/GamePaths.h.
#pragma once

#include "base/GamePaths.h"

#include <cstdint>

union SDL_Event;

int Main_Entry(int argc, char** argv);

// Run control.
extern uint8_t g_Running;   // 1 while the main loop runs
extern uint8_t g_Restart;   // start over after this run (set by Main_PrepareRestart)
extern uint8_t g_FirstRun;  // 1 until the first run has ended
// This run is a game started by another game that has a game to return to:
// a missing data file, an unknown variable or function in the byte code, a
// fatal script error and closing the window then end the game instead of
// the process.
extern uint8_t g_LaunchedWithReturn;

// The data file name of the first game loaded in this process, or null.
extern char* g_FirstGameFileName;
// Set by zzg_player_run: the game to run next, the game to come back to and
// the save folder of the game run. Owned texts or null.
extern char* g_PlayerRunGame;
extern char* g_PlayerReturnGame;
extern char* g_PlayerRunSaveFolder;


// Ends the process with this exit code once the current run has shut down
// (no restart follows). Start-up steps stop when Main_IsEnding is true.
// When the process is already ending, the first request's code stays.
void Main_EndProcess(int exitCode);
bool Main_IsEnding();
// The code Main_Entry returns.
extern int g_ExitCode;

// Takes every waiting window event: an event the open modeless dialog takes
// is done; a quit (SDL_QUIT, or Main_PostQuit) clears g_Running and ends the
// pump; any other event goes to the window layer's handler.
// A window that must not end the game when it is closed (while
// g_LaunchedWithReturn is set) keeps SDL from sending SDL_QUIT
// (SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE) and asks for the game end itself.
void Main_PumpMessages();
// Asks the message pump to end the main loop.
void Main_PostQuit();
// Receives every event the pump does not take: the window procedure
// (Window_HandleEvent) unless the window layer sets another.
extern void (*g_MainEventHandler)(const SDL_Event* event);
// Filled while a modeless dialog is open: answers true for an event it took.
extern bool (*g_MainDialogEventFilter)(const SDL_Event* event);

// Start-up and shutdown of the platform services the runner keeps open.
void Main_InitPlatform();
void Main_ShutdownGdiPlus();
// After the main loop: input shutdown, sound hardware, profile dump.
void Main_AfterLoop();
// Builds the command line of the next run when a player run or an -exit
// game asks for one, and sets g_Restart.
void Main_PrepareRestart();

// Moves every plain, writable, visible file of the current folder whose name
// holds "@" into folders ("a@b@c.txt" becomes "a/b/c.txt").
void Main_UnflattenFiles();
// Moves one file; false when the name has no "@", would leave the folder
// ("..", ".", empty parts, a part that is a link or a file), or the move fails.
bool Main_UnflattenFile(const char* name);

// The start-up splash ("splash.png" beside the game).
bool Main_SplashExists();
void Main_DrawSplash(int frame);
// Where an image of imageW x imageH lands in a target of targetW x targetH:
// centred, aspect kept, bars left and right or above and below.
void Main_SplashPlacement(int imageW, int imageH, int targetW, int targetH, float* x0, float* y0, float* x1,
                          float* y1);
