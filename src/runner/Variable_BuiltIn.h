// The built-in variables: getter/setter pairs entered into the built-in
// variable table at start-up. Game and room variables (score, room_speed,
// view_xview[], keyboard_string, current_year, ...) ignore the instance they
// are given; instance variables (x, alarm[], sprite_index, ...) act on it.
// Their registration (builtins/Register.h) fixes each variable's slot.
#pragma once

#include <cstdint>

#include "script/Instance_Fwd.h"
#include "base/Value.h"

// The run's game state that the game variables read and write; the run
// globals' set-up gives them their start values each run.
extern double g_Score;
extern double g_Lives;
extern double g_Health;
extern bool g_ShowScore, g_ShowLives, g_ShowHealth;
extern char* g_CaptionScore;
extern char* g_CaptionLives;
extern char* g_CaptionHealth;
extern int32_t g_TransitionKind;
extern int32_t g_Fps;
extern int64_t g_DeltaTime;
// The ds_map id of the in-app purchase event being performed (-1 when none);
// the asynchronous events' map is async_load (base/Async_Queue.h).
extern int32_t g_IapDataMap;

// The conversions the setters share.
int32_t Variable_Rounded(const SValue* value);         // nearest, ties to even
bool Variable_Bool(const SValue* value);               // rounded, then >= 1
int32_t Variable_SingleRounded(const SValue* value);   // through single precision, then rounded
double Variable_Real(const SValue* value);             // the value as a real (0 for text)
