// Placeholders for the general built-in library's services until it is
// built. Each logs that it is not built and answers with a failure or
// neutral value.
#include "builtins/BuiltinServices.h"

#include "base/Service.h"

// A module that builds one of these defines it normally; its definition
// then takes the place of the stand-in here, whichever is linked first.
#define FW_WEAK __attribute__((weak))

FW_WEAK void InitActionFunctions() { FW_SERVICE_NOT_BUILT(); }
// Until the rest of the resource group is built, its stand-in registers the
// share that is: the path built-ins.
FW_WEAK void InitResourceFunctions()
{
    InitPathResourceFunctions();
    FW_SERVICE_NOT_BUILT();
}
FW_WEAK void InitBufferFunctions() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void InitPushFunctions() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void InitZuzoFunctions() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void InitWin8Functions() { FW_SERVICE_NOT_BUILT(); }

FW_WEAK void ZuzoFunctions_Tick() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void ZuzoFunctions_DispatchScriptCallbacks() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void ZuzoFunctions_Shutdown() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Push_Update() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void ZuzoM_SetAllowedOrientations(bool, bool, bool, bool) { FW_SERVICE_NOT_BUILT(); }

// InitDSFunctions, DS_SelectGridAccessors, DS_AllocMapSlot,
// DS_MapAddRealUnchecked, DS_MapAddStringUnchecked and DS_GetGridTable are
// defined by the data-structure modules.
