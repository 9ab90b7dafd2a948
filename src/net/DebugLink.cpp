#include "net/DebugLink.h"

#include "base/Service.h"

bool g_DebugLogCapture = false;

void Debug_AppendLog(const char* text)
{
    (void)text;
    FW_SERVICE_NOT_BUILT();
}

void Debug_InitRemoteInterface() { FW_SERVICE_NOT_BUILT(); }
void Debug_Tick() { FW_SERVICE_NOT_BUILT(); }
bool Debug_IsConnected()
{
    FW_SERVICE_NOT_BUILT();
    return false;
}
void Debug_WaitWhilePaused() { FW_SERVICE_NOT_BUILT(); }
void Debug_StepToLine(int) { FW_SERVICE_NOT_BUILT(); }
void Debug_StartBackgroundPoll() { FW_SERVICE_NOT_BUILT(); }
void Debug_StopBackgroundPoll() { FW_SERVICE_NOT_BUILT(); }
