// Compiling the scripts of the table when the game is prepared. The table
// itself is in Script_Table.h; running a script with arguments (the
// interpreter's calls, script_execute) is in Code_Exec.h.
#pragma once

#include <cstdint>

#include "script/Instance_Fwd.h"
#include "script/Script_Table.h"
#include "base/Value.h"

bool Script_Prepare();
