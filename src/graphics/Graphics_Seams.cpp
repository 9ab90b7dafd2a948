// Weak stand-ins for the services listed in Graphics_Seams.h. A module that
// owns one of them defines it normally, and that definition takes the place
// of the one here.
#include "graphics/Graphics_Seams.h"

#include <cstdarg>
#include <cstdio>

#include "base/Console.h"
#include "base/Service.h"
#include "graphics/device/D3D9_Device.h"
#include "graphics/Graphics_Display.h"

#define FW_WEAK __attribute__((weak))

FW_WEAK uint8_t g_WindowShowPending = 0;


FW_WEAK void VM_RuntimeError(const char* format, ...)
{
    FW_SERVICE_NOT_BUILT();
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_DebugConsole->Output("%s\n", text);
}
