#include "graphics/state/Graphics_Flush.h"

int (*g_GraphicsFlushEntry)() = nullptr;

int GraphicsFlush()
{
    // Without the vertex batch in the program nothing is ever pending.
    if (g_GraphicsFlushEntry == nullptr) return 0;
    return g_GraphicsFlushEntry();
}
