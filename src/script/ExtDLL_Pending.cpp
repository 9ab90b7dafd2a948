// Stand-in for the runner's asynchronous event posting that a library's
// registered callback reaches, until the asynchronous request list exists.
#include "base/Service.h"

#include <cstdint>

#define FW_WEAK __attribute__((weak))

