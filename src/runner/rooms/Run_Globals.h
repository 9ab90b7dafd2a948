// The run's game state that the game variables read and write (score,
// lives, health, their captions, the room transition); the run globals'
// set-up at start-up gives them their start values each run.
#pragma once

#include <cstdint>

extern double g_Score;
extern double g_Lives;
extern double g_Health;
extern bool g_ShowScore, g_ShowLives, g_ShowHealth;
extern char* g_CaptionScore;
extern char* g_CaptionLives;
extern char* g_CaptionHealth;
extern int32_t g_TransitionKind;
// The sprite drawn at the mouse after the GUI events; -1 for none.
extern int32_t g_CursorSprite;
// The score-caption flag of the save header: set by the show_score setter,
// cleared when the run globals are reset, carried through saves.
extern uint8_t g_ScoreCaptionFlag;
// Steps completed in this run.
extern int64_t g_StepCounter;
extern bool g_DrawEventsEnabled;

// Gives the run globals (and the frame's step counter, the draw-event switch
// and the application surface's state) their start values; start-up calls it
// before each run.
void Run_InitGlobals();
// Frees the captions and forgets the game file, its folder (the working
// directory of the file mappings too) and its id.
void Run_FreeGlobals();
