// Placeholder for the frame until it is built: it logs that it is not built
// and ends the main loop, so that a run can never spin without frames.
#include "runner/Run_Frame.h"

#include "base/Service.h"
#include "runner/Main.h"

void Run_Frame()
{
    FW_SERVICE_NOT_BUILT();
    g_Running = false;
}
