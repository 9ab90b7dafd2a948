// Placeholders for the general built-in library's services until it is
// built. Each logs that it is not built and answers with a failure or
// neutral value.
#include "builtins/BuiltinServices.h"

#include "base/MemoryManager.h"
#include "base/Service.h"

// A module that builds one of these defines it normally; its definition
// then takes the place of the stand-in here, whichever is linked first.
#define FW_WEAK __attribute__((weak))

// InitDSFunctions, DS_SelectGridAccessors, DS_AllocMapSlot,
// DS_MapAddRealUnchecked, DS_MapAddStringUnchecked and DS_GetGridTable are
// defined by the data-structure modules.
