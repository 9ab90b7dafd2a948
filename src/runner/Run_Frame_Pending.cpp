// Placeholder for the frame until it is built: it logs that it is not built
// and ends the main loop, so that a run can never spin without frames.
#include "runner/Run_Frame.h"

#include "base/Service.h"
#include "runner/Main.h"

// A module that builds one of these defines it normally; its definition
// then takes the place of the stand-in here, whichever is linked first.
#define FW_WEAK __attribute__((weak))

FW_WEAK void Run_Frame()
{
    FW_SERVICE_NOT_BUILT();
    g_Running = 0;
}
