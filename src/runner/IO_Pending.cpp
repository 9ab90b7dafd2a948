// Placeholders for the input state's start-up and shutdown until it is built.
#include "runner/IO.h"

#include "base/Service.h"

// A module that builds one of these defines it normally; its definition
// then takes the place of the stand-in here, whichever is linked first.
#define FW_WEAK __attribute__((weak))

FW_WEAK void IO_Init() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void IO_Shutdown() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void IO_SnapshotPointers() { FW_SERVICE_NOT_BUILT(); }
