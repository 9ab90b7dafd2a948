#include "net/DebugLink.h"

#include "base/Service.h"

// A module that builds one of these defines it normally; its definition
// then takes the place of the stand-in here, whichever is linked first.
#define FW_WEAK __attribute__((weak))

FW_WEAK bool g_DebugLogCapture = false;
FW_WEAK bool g_DebugLinkHasServer = false;
FW_WEAK int64_t g_DebugLastPollTime = 0;

FW_WEAK void Debug_AppendLog(const char* text)
{
    (void)text;
    FW_SERVICE_NOT_BUILT();
}

FW_WEAK void Debug_InitRemoteInterface() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Debug_Tick() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK bool Debug_IsConnected()
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
FW_WEAK void Debug_WaitWhilePaused() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Debug_StepToLine(int) { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Debug_StartBackgroundPoll() { FW_SERVICE_NOT_BUILT(); }
FW_WEAK void Debug_StopBackgroundPoll() { FW_SERVICE_NOT_BUILT(); }
