// The array built-ins: lengths, and reading and writing elements in place
// (array_set_pre and array_set_post also answer the new or the old value).
#include "base/RealConvert.h"
#include "builtins/Builtin_Binding.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"

#include <cstdint>

namespace {

// ---- arrays ------------------------------------------------------------------------------------

bool IsArrayArg(const SValue* v) { return v->kind == VALUE_ARRAY && v->arr != nullptr; }

// row * 32000 + column as the element index; false when it does not fit in
// 32 bits or lands on the "whole value" marker, which no element has.
bool ElementIndex(int64_t row, int64_t column, int32_t* index)
{
    int64_t i = row * ARRAY_ROW_STRIDE + column;
    if (i <= INT32_MIN || i > INT32_MAX) return false;
    *index = (int32_t)i;
    return true;
}

void ReadElement(SValue* result, SValue* array, int32_t index)
{
    if (index == ARRAY_INDEX_NONE) return;
    // An index outside the array leaves real 0; the built-in adds no message.
    SValue_GetIndexed(result, array, index);
}

FW_BUILTIN(F_ArrayLength1D)
{
    if (argc < 1 || !IsArrayArg(&args[0]) || args[0].arr->rowCount < 1) return;
    SValue_SetReal(result, args[0].arr->rows[0].length);
}

FW_BUILTIN(F_ArrayLength2D)
{
    if (argc != 2 || !IsArrayArg(&args[0]) || args[1].kind != VALUE_REAL) return;
    int32_t n = Real_ToInt32(args[1].val);
    if (n < 0 || n >= args[0].arr->rowCount) return;
    SValue_SetReal(result, args[0].arr->rows[n].length);
}

FW_BUILTIN(F_ArrayHeight2D)
{
    if (argc != 1 || !IsArrayArg(&args[0])) return;
    SValue_SetReal(result, args[0].arr->rowCount);
}

FW_BUILTIN(F_ArrayGet)
{
    if (argc != 2 || !IsArrayArg(&args[0])) return;
    ReadElement(result, &args[0], Arg_Int32(args, 1));
}

FW_BUILTIN(F_ArrayGet2D)
{
    if (argc != 3 || !IsArrayArg(&args[0])) return;
    int32_t index;
    if (ElementIndex(Arg_Int32(args, 1), Arg_Int32(args, 2), &index)) ReadElement(result, &args[0], index);
}

enum SetResult { SET_ZERO, SET_PRE, SET_POST };

// Writes element `index` of the array the first argument refers to, in place
// (every holder of the array sees the write).
void WriteElement(SValue* result, SValue* array, int32_t index, const SValue* value, SetResult mode)
{
    if (mode == SET_POST) ReadElement(result, array, index);
    if (index != ARRAY_INDEX_NONE) SValueArray_SetElement(array, value, index);
    if (mode == SET_PRE) SValue_Assign(result, value);
}

template <SetResult Mode>
FW_BUILTIN(F_ArraySet)
{
    if (argc != 3 || !IsArrayArg(&args[0])) return;
    WriteElement(result, &args[0], Arg_Int32(args, 1), &args[2], Mode);
}

template <SetResult Mode>
FW_BUILTIN(F_ArraySet2D)
{
    if (argc != 4 || !IsArrayArg(&args[0])) return;
    int32_t index;
    if (!ElementIndex(Arg_Int32(args, 1), Arg_Int32(args, 2), &index)) return;
    WriteElement(result, &args[0], index, &args[3], Mode);
}

const SBuiltinBinding kArrayRows[] = {
    {"array_length_1d", F_ArrayLength1D, 1},
    {"array_length_2d", F_ArrayLength2D, 2},
    {"array_height_2d", F_ArrayHeight2D, 1},
    {"array_get", F_ArrayGet, 2},
    {"array_set", F_ArraySet<SET_ZERO>, 3},
    {"array_set_pre", F_ArraySet<SET_PRE>, 3},
    {"array_set_post", F_ArraySet<SET_POST>, 3},
    {"array_get_2D", F_ArrayGet2D, 3},
    {"array_set_2D", F_ArraySet2D<SET_ZERO>, 4},
    {"array_set_2D_pre", F_ArraySet2D<SET_PRE>, 4},
    {"array_set_2D_post", F_ArraySet2D<SET_POST>, 4},
};

} // namespace

FW_BINDINGS(g_ArrayBindings, kArrayRows);
