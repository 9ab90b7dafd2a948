// Stand-ins for the script table and extension loaders until they are
// built: each reports that it is missing and fails.
#include "script/ScriptServices.h"

#include "base/Service.h"

#define FW_WEAK __attribute__((weak))

FW_WEAK void Script_Init() { FW_SERVICE_NOT_BUILT(); }
