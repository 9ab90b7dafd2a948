// Running a code object for an instance pair, and a script with arguments;
// freeing every code object with the tree executor's locals. The table of code objects is in
// Code_Table.h.
#pragma once

#include "script/Instance_Fwd.h"
#include "script/Code_Table.h"
#include "script/Script_State.h"
#include "base/Value.h"

void Code_FreeAll();

bool Code_Exec_Run(CInstance* self, CInstance* other, CCode* code, SValue* result);
bool Code_Exec_RunReport(CInstance* self, CInstance* other, CCode* code, SValue* result);
bool Code_Exec_RunOrError(CInstance* self, CInstance* other, CCode* code, SValue* result);
// Runs script `index` with `argc` arguments (at most the argument slots) for
// self and other: its code, or its native function. The caller's argument
// slots come back afterwards. False when the script does not exist or its
// run failed (the error text then names the script).
bool Script_Run(int32_t index, CInstance* self, CInstance* other, int32_t argc, SValue* result, const SValue* args);
