// Throw-away instances for code that runs outside any room.
#pragma once

#include "script/Instance_Fwd.h"

// An instance at (0, 0) with id 0 and object 0 that joins no list: the self
// and other of code that runs outside any room (library start-up code,
// extension init and final functions). Instance_DeleteScratch tears it down.
CInstance* Instance_CreateScratch();
void Instance_DeleteScratch(CInstance* instance);
