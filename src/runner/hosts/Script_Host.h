// The game world's side of the script engine's host table.
#pragma once

#include <cstdint>

#include "base/Value.h"
#include "script/Instance_Fwd.h"

// The instance with this id in the current room (deleted and deactivated
// ones included), or null; negative ids find nothing.
CInstance* Instance_FindById(int32_t id);
int32_t Instance_GetId(CInstance* instance);
// Neither marked deleted nor deactivated.
bool Instance_IsLive(CInstance* instance);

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

// Fills g_ScriptHost (script/ScriptHost.h) with the world's instances,
// objects, rooms and target variables, and the names, dialog and run
// control of error reports.
void Runner_InstallScriptHost();
