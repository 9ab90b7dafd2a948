// Compiling the scripts of the table when the game is prepared, and running
// one with arguments (the interpreter's calls, script_execute). The table
// itself is in Script_Table.h.
#pragma once

#include <cstdint>

#include "script/Instance_Fwd.h"
#include "script/Script_Table.h"
#include "base/Value.h"

bool Script_Prepare();
bool Script_Run(int32_t index, CInstance* self, CInstance* other, int32_t argc, SValue* result, const SValue* args);
