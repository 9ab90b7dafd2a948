// Running a code object for an instance pair, and freeing every code object
// with the tree executor's locals. The table of code objects is in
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

