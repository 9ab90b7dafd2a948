// Stand-in for the runner's asynchronous event posting that a library's
// registered callback reaches, until the asynchronous request list exists.
#include "base/Service.h"

#include <cstdint>

#define FW_WEAK __attribute__((weak))

FW_WEAK void Async_PostMapEvent(int32_t map, int32_t subtype) { FW_SERVICE_NOT_BUILT(); }
