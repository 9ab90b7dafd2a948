// Stand-ins for the services of other subsystems that start-up, shutdown
// and the frame call, until their modules define them. Each reports itself
// once as not built and answers with a failure or neutral value.
#include "base/Console.h"
#include "base/Service.h"
#include "runner/Async_Request.h"
#include "runner/Event_Phases.h"
#include "runner/Instance_Motion.h"
#include "runner/Startup_Services.h"

#define FW_WEAK __attribute__((weak))

FW_WEAK void CRenderStateCache_Reset() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Error_CreateForm() { FW_SERVICE_NOT_BUILT(); }

