// Throw-away instances for code that runs outside any room.
#include "runner/Instance_Scratch.h"

#include "runner/Instance_Class.h"

CInstance* Instance_CreateScratch()
{
    return new CInstance(0, 0, 0, 0, false);
}

void Instance_DeleteScratch(CInstance* instance)
{
    delete instance;
}
