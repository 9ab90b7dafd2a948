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

FW_WEAK void Font_InitTextures() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Font_Shutdown() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Text_Shutdown() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Text_ResetState() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void CRenderStateCache_Reset() { FW_SERVICE_NOT_BUILT(); }
// A game without extension packages has nothing to prepare, start or end;
// the packages' own module replaces these.
FW_WEAK bool Extension_Prepare() { return true; }
FW_WEAK bool Extension_RunInit() { return true; }
FW_WEAK bool Extension_RunFinal() { return true; }
FW_WEAK void Library_RunInitCode() {}
FW_WEAK void Library_FreeInitCode() {}
FW_WEAK void Error_CreateForm() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Physics_UpdateWorld(void*, int32_t, bool) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK bool Joystick_Read(int32_t, int32_t*, int32_t*, uint32_t*) { return false; }
FW_WEAK void Http_PollThreads() {}
FW_WEAK void IAP_ProcessEvents() {}

