// Helpers shared by the drawing built-ins: the pixel conversions that the
// screen and surface savers apply before writing.
#include <cstring>

#include "builtins/draw2d/Function_Graphics.h"

uint8_t* Pixels_SetOpaque(void* pixels, int32_t width, int32_t height)
{
    uint8_t* p = static_cast<uint8_t*>(pixels);
    if (p == nullptr || width <= 0 || height <= 0) return p;
    const size_t count = (size_t)width * (size_t)height;
    for (size_t i = 0; i < count; ++i, p += 4) p[3] = 0xFF;
    return p;
}

uint8_t* Pixels_SwapRedBlue(void* pixels, int32_t width, int32_t height)
{
    uint8_t* p = static_cast<uint8_t*>(pixels);
    if (p == nullptr || width <= 0 || height <= 0) return p;
    const size_t count = (size_t)width * (size_t)height;
    for (size_t i = 0; i < count; ++i, p += 4) {
        const uint8_t t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
    return p;
}
