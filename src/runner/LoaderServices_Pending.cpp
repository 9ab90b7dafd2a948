// Stand-ins for the runner modules the data-file loader calls until they
// are built: each reports that it is missing (and a reader fails).
#include "runner/LoaderServices.h"

#include "base/Service.h"

#define FW_WEAK __attribute__((weak))

FW_WEAK void IO_LoadVirtualButtons(CIniFile*) { FW_SERVICE_NOT_BUILT(); }
