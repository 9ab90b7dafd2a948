// Placeholders for the general built-in library's services until it is
// built. Each logs that it is not built and answers with a failure or
// neutral value.
#include "builtins/BuiltinServices.h"

#include "base/MemoryManager.h"
#include "base/Service.h"
#include "builtins/ResourceServices.h"

// A module that builds one of these defines it normally; its definition
// then takes the place of the stand-in here, whichever is linked first.
#define FW_WEAK __attribute__((weak))


// The legacy sound table as the resource built-ins use it
// (builtins/ResourceServices.h): no sound exists.
FW_WEAK bool Sound_Exists(int32_t) { FW_SERVICE_NOT_BUILT(); return false; }
FW_WEAK char* Sound_GetName(int32_t) { FW_SERVICE_NOT_BUILT(); return YYStrDup("<undefined>"); }
FW_WEAK int32_t Sound_Add(const char*, int32_t, bool) { FW_SERVICE_NOT_BUILT(); return -1; }
FW_WEAK bool Sound_Replace(int32_t, const char*, int32_t, bool) { FW_SERVICE_NOT_BUILT(); return false; }
FW_WEAK bool Sound_Delete(int32_t) { FW_SERVICE_NOT_BUILT(); return false; }
FW_WEAK bool Sound_GetInfo(int32_t, SSoundInfo*) { FW_SERVICE_NOT_BUILT(); return false; }
FW_WEAK void Sound_SetLoaded(int32_t, bool) { FW_SERVICE_NOT_BUILT(); }


// InitDSFunctions, DS_SelectGridAccessors, DS_AllocMapSlot,
// DS_MapAddRealUnchecked, DS_MapAddStringUnchecked and DS_GetGridTable are
// defined by the data-structure modules.
