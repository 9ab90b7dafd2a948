// Throw-away instances for code that runs outside any room.
#include "runner/world/Instance_Scratch.h"

#include "runner/world/Instance_Class.h"

CInstance* Instance_CreateScratch()
{
    return new CInstance(0, 0, 0, 0, false);
}

void Instance_DeleteScratch(CInstance* instance)
{
    delete instance;
}
