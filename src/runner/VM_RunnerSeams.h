// What the script engine's interpreter and error report need of the runner
// core and its neighbours: instances, objects, the room's instance list, the
// event being performed, and the run control that ends a game or the
// process.
#pragma once

#include <cstdint>

#include "script/Code_Exec.h"
#include "script/Instance_Fwd.h"
#include "base/Value.h"

// ---- instances and objects ----------------------------------------------------------

// The instance with this id in the current room (deleted and deactivated
// ones included), or null; negative ids find nothing.
CInstance* Instance_FindById(int32_t id);
int32_t Instance_GetId(CInstance* instance);
// Neither marked deleted nor deactivated.
bool Instance_IsLive(CInstance* instance);

// Name of an object, "<undefined>" when there is none.
const char* Object_GetName(int32_t objectIndex);

// Reads a variable of the first live instance of a target (-3 all, an
// object index or an instance id); sets g_VariableNoInstance when there is
// none. The write goes to an instance id, or to every live instance of -3
// or of an object; a write that finds no instance reports "Unable to find
// any instance for object index '%d'" and gives false. Other negative
// targets give false without a report.
bool Variable_GetFromTarget(int32_t target, int32_t slot, int32_t index, SValue* out);
bool Variable_SetOnTarget(int32_t target, int32_t slot, int32_t index, const SValue* value);
// An instance by id that is not deleted (deactivated ones are read too).
bool Variable_GetByInstanceId(int32_t id, int32_t slot, int32_t index, SValue* out);
// The first live instance of an object or its descendants, then of the
// instances changed into it or activated during the current stage.
bool Variable_GetFromObject(int32_t objectIndex, int32_t slot, int32_t index, SValue* out);

// ---- the event being performed ----------------------------------------------------------

// The event's description for error reports, e.g. "Step Event".
const char* Event_GetDescription(int32_t type, int32_t number);
const char* TimeLine_GetName(int32_t index);
// While a shader compiles (event_type -1): its name and whether it is the
// fragment shader.
const char* Shader_ErrorName();
bool Shader_ErrorIsFragment();

// ---- run control -----------------------------------------------------------------------------
// (Declared here with the signatures of their own modules: Main, CommandLine,
// IO_Input and the built-in services.)

// -1 none, -100 end the game, -400 end after an error (the frame carries
// it out, Run_Frame.cpp).
extern int32_t g_PendingRoom;
// The runner was started with a game to return to: errors end the game
// instead of the process.
extern uint8_t g_LaunchedWithReturn;
void Game_RequestEnd();
// Ends the process with this exit code through the normal shutdown.
void Main_EndProcess(int exitCode);
void Main_PostQuit();
void Main_PumpMessages();
// Shows the main window (windowed) so that a dialog can be seen.
void Display_PrepareForDialog();
// Forgets keys and buttons held while a dialog was open.
void IO_Clear();
bool Debug_IsConnected();
void Debug_WaitWhilePaused();

// ---- throw-away instances ---------------------------------------------------------------

// An instance at (0, 0) with id 0 and object 0 that joins no list: the self
// and other of code that runs outside any room (library start-up code,
// extension init and final functions). Instance_DeleteScratch tears it down.
CInstance* Instance_CreateScratch();
void Instance_DeleteScratch(CInstance* instance);
