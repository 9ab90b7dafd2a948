// Run control: the flags that keep the main loop going, restart it or end
// the process, the games a player run starts and returns to, and the message
// pump that the frame, the input waits and the waiting built-ins call.
#pragma once

#include <cstdint>

// Run control.
extern uint8_t g_Running;   // 1 while the main loop runs
extern uint8_t g_Restart;   // start over after this run (set by Main_PrepareRestart)
extern uint8_t g_FirstRun;  // 1 until the first run has ended
// This run is a game started by another game that has a game to return to:
// a missing data file, an unknown variable or function in the byte code, a
// fatal script error and closing the window then end the game instead of
// the process.
extern uint8_t g_LaunchedWithReturn;

// One of the codes below (the frame carries it out), else the room to go to
// after this step. The codes are stored in saves.
extern int32_t g_PendingRoom;
constexpr int32_t PENDING_ROOM_NONE = -1;
constexpr int32_t PENDING_ROOM_END_GAME = -100;
constexpr int32_t PENDING_ROOM_RESTART = -200;
// Load the saved game that game_load named.
constexpr int32_t PENDING_ROOM_LOAD = -300;
// End the game after an error (or to start a player run).
constexpr int32_t PENDING_ROOM_END_AFTER_ERROR = -400;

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
// Test seam: the process is not ending and its exit code is 0 again, as at
// its start (tests that load many games in one process).
void Main_ClearEndingForTest();
// The code Main_Entry returns.
extern int g_ExitCode;

// Takes every waiting window event through the window's pump
// (Window_PumpEvents), which hands the input up to the input state: a quit
// (closing the window, or Main_PostQuit) clears g_Running and ends the pump.
// A window that must not end the game when it is closed (while
// g_LaunchedWithReturn is set) keeps SDL from sending SDL_QUIT
// (SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE) and asks for the game end itself.
void Main_PumpMessages();
// Asks the message pump to end the main loop.
void Main_PostQuit();
// Drops a quit request that the pump has not taken yet.
void Main_ClearQuit();

