// Result makers shared by the built-ins of several areas.
#include "builtins/core/Function_Results.h"

#include "base/MemoryManager.h"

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
