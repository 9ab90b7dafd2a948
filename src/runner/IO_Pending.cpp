// Placeholders for the input state's start-up and shutdown until it is built.
#include "runner/IO.h"

#include "base/Service.h"

void IO_Init() { FW_SERVICE_NOT_BUILT(); }
void IO_Shutdown() { FW_SERVICE_NOT_BUILT(); }
