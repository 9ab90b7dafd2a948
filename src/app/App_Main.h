// Entry point of the runner: parses the command line, starts the game and
// runs the main loop until the game ends; starts over when another game was
// asked for. Also the entry module's small platform helpers: splash and the
// unflattening of "@" file names. The game's folders are in base/GamePaths.h;
// the run-control flags and the message pump in runner/control/Run_Control.h.
#pragma once

#include "base/GamePaths.h"
#include "runner/control/Run_Control.h"

int Main_Entry(int argc, char** argv);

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
