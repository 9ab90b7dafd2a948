// Placeholders for the networking services until they are built. Each logs
// that it is not built and answers with a failure or neutral value.
#include "net/NetServices.h"

#include "base/Service.h"

// A module that builds one of these defines it normally; its definition
// then takes the place of the stand-in here, whichever is linked first.
#define FW_WEAK __attribute__((weak))

FW_WEAK void IAP_ProcessEvents() { FW_SERVICE_NOT_BUILT(); }
