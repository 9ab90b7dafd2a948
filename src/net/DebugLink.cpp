#include "net/DebugLink.h"

#include "base/Service.h"

bool g_DebugLogCapture = false;

void Debug_AppendLog(const char* text)
{
    (void)text;
    FW_SERVICE_NOT_BUILT();
}
