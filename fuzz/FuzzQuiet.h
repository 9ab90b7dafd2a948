// Fuzz targets run headless with both consoles silenced: the readers' log
// lines would only slow the runs down.
#pragma once

#include "base/Console.h"

class FuzzNullConsole : public tagIConsole {
public:
    void Output(const char*, ...) override {}
};

inline void Fuzz_SilenceConsoles()
{
    static FuzzNullConsole quiet;
    g_Headless = true;
    g_DebugConsole = &quiet;
    g_OutputConsole = &quiet;
}
