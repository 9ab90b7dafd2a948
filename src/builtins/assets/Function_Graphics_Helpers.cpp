// Helpers shared by the drawing built-ins: real arrays as results and the
// pixel conversions that the screen and surface savers apply before writing.
#include <cstring>

#include "base/MemoryManager.h"
#include "builtins/assets/Function_Graphics.h"

void F_MakeRealArray(SValue* result, int32_t count, const double* values)
{
    // One row holding `count` reals; the result owns the array. What the
    // result held before is not released: callers pass a preset result.
    if (count < 0) count = 0;
    SValueArray* array = SValueArray_New(result);
    array->rowCount = 1;
    array->rows = static_cast<SValueArrayRow*>(MemoryManager_Alloc(sizeof(SValueArrayRow)));
    array->rows[0].length = count;
    if (count > 0) {
        array->rows[0].values = static_cast<SValue*>(MemoryManager_Alloc((size_t)count * sizeof(SValue)));
        for (int32_t i = 0; i < count; ++i) SValue_SetReal(&array->rows[0].values[i], values[i]);
    }
    result->arr = array;
    result->kind = VALUE_ARRAY;
}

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
