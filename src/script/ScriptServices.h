// What the data-file loader needs of the script engine's resource tables:
// the script table is emptied before the chunks are read (Script_Init), then
// the SCPT and EXTN chunks go to their readers (chunk body, its length, the
// whole data file).
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/Extension_Class.h"
#include "script/Script_Main.h"
