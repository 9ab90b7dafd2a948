// The matrix built-ins: the view, projection and world matrices, building
// and multiplying matrices (16 reals, one row), and the view frustum built
// from the current view and projection to test spheres against.
#include "builtins/graphics/Function_Matrix.h"

#include "base/RealConvert.h"
#include "builtins/Builtin_Binding.h"
#include "graphics/3d/Scene3D.h"
#include "graphics/state/Graphics_Matrix.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

// Frees whatever the result held, then rebuilds it as an empty array and fills it from the last
// index down to 0. For n = 16 the first element written is values[15] at index 15, and values[0]
// is written last.
void Matrix_SetResultArray(SValue* result, const float* values, int n)
{
    SValue_Free(result);
    result->arr = nullptr;
    result->kind = VALUE_ARRAY;
    for (int i = n - 1; i >= 0; --i) {
        SValue v = SValue_Real(values[i]);
        SValueArray_SetElement(result, &v, i);
    }
}

namespace {

// Every matrix error goes through here, passing true to Code_Error_Runtime; the shader built-ins'
// Report passes false.
void Fatal(const char* message) { Code_Error_Runtime(message, true); }

// The first row of an array argument when it holds exactly 16 values.
bool ReadMatrix(const SValue& v, SMatrix* out)
{
    // Only the first row is read, and extra rows are ignored. A first row of 15 or 17 values is
    // rejected, so every accepted matrix fills all 16 slots of out.
    const SValueArray* arr = v.arr;
    if (arr == nullptr || arr->rowCount < 1 || arr->rows[0].length != 16) return false;
    for (int i = 0; i < 16; ++i) out->m[i] = Arg_FloatOrZero(arr->rows[0].values, i);
    return true;
}

// ---- matrices and the frustum ----

bool MatrixType(const SValue& v, int* type)
{
    // Accepts only the types 0, 1 and 2 after conversion to int32. For example, 3 or -1 raise the
    // fatal error and leave *type unset.
    const int32_t t = Real_ToInt32(v.val);
    if (t < 0 || t > 2) {
        Fatal("Illegal matrix type");
        return false;
    }
    *type = t;
    return true;
}

FW_BUILTIN(F_MatrixGet)
{
    // The count is checked before the type, so a call with no arguments never reads args[0].
    if (argc != 1) {
        Fatal("Illegal argument count");
        return;
    }
    if (!SValue_IsReal(&args[0])) {
        Fatal("Illegal argument type");
        return;
    }
    int type;
    if (!MatrixType(args[0], &type)) return;
    SMatrix m;
    // The current matrix of that type comes back as one row of 16 reals.
    GR_D3D_GetMatrix(type, &m);
    Matrix_SetResultArray(result, m.m, 16);
}

FW_BUILTIN(F_MatrixSet)
{
    (void)result;
    if (argc != 2) {
        Fatal("Illegal argument count");
        return;
    }
    if (!SValue_IsReal(&args[0]) || SValue_Kind(&args[1]) != VALUE_ARRAY) {
        Fatal("Illegal argument type");
        return;
    }
    int type;
    if (!MatrixType(args[0], &type)) return;
    SMatrix m;
    if (!ReadMatrix(args[1], &m)) {
        Fatal("Illegal matrix");
        return;
    }
    GR_D3D_SetMatrix(type, m);
}

FW_BUILTIN(F_MatrixBuild)
{
    if (argc != 9) {
        Fatal("Illegal argument count or type");
        return;
    }
    // All nine arguments must be reals before any are read.
    for (int i = 0; i < 9; ++i)
        if (!SValue_IsReal(&args[i])) {
            Fatal("Illegal argument type");
            return;
        }
    // Arguments 3 to 5 are degrees, converted to radians and negated; 90 becomes about -1.5708.
    // Arguments 0 to 2 and 6 to 8 are passed as they are.
    auto angle = [&](int i) { return (float)(-(args[i].val * 0.01745329238474369)); };
    const SMatrix m = Matrix_Build(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2), angle(3),
                                   angle(4), angle(5), Arg_FloatOrZero(args, 6), Arg_FloatOrZero(args, 7),
                                   Arg_FloatOrZero(args, 8));
    Matrix_SetResultArray(result, m.m, 16);
}

FW_BUILTIN(F_MatrixMultiply)
{
    if (argc != 2) {
        Fatal("Illegal argument count");
        return;
    }
    if (SValue_Kind(&args[0]) != VALUE_ARRAY || SValue_Kind(&args[1]) != VALUE_ARRAY) {
        Fatal("Illegal argument type");
        return;
    }
    SMatrix x, y, product;
    // Both arrays must hold exactly 16 values in their first row. The product is formed with the
    // first argument on the left: product = x then y.
    if (!ReadMatrix(args[0], &x) || !ReadMatrix(args[1], &y)) {
        Fatal("Illegal matrix");
        return;
    }
    Matrix_Multiply(product, x, y);
    Matrix_SetResultArray(result, product.m, 16);
}

FW_BUILTIN(F_FrustumBuild)
{
    (void)args;
    // The result is 0 whether or not the call succeeds.
    SValue_SetReal(result, 0.0);
    if (argc != 0) {
        Fatal("Illegal argument count or type");
        return;
    }
    SMatrix view, projection, product;
    GR_D3D_GetMatrix(MATRIX_VIEW, &view);
    GR_D3D_GetMatrix(MATRIX_PROJECTION, &projection);
    // View is multiplied by projection in that order before the planes are extracted. Call
    // frustum_build after changing either matrix so that frustum_test_sphere tests against the
    // current view.
    Matrix_Multiply(product, view, projection);
    Frustum_Extract(product);
}

FW_BUILTIN(F_FrustumTestSphere)
{
    SValue_SetReal(result, 0.0);
    if (argc != 4) {
        Fatal("Illegal argument count");
        return;
    }
    // Only the first argument's type is checked; arguments 1 to 3 are read as they stand.
    if (!SValue_IsReal(&args[0])) {
        Fatal("Illegal argument type");
        return;
    }
    const bool inside =
        Frustum_TestSphere(Arg_FloatOrZero(args, 0), Arg_FloatOrZero(args, 1), Arg_FloatOrZero(args, 2), Arg_FloatOrZero(args, 3));
    // Gives 1 when Frustum_TestSphere reports true and 0 otherwise, including after an error.
    SValue_SetReal(result, inside ? 1.0 : 0.0);
}

// The third column repeats the argument count that each built-in also checks itself.
const SBuiltinBinding kMatrixRows[] = {
    {"matrix_get", F_MatrixGet, 1},
    {"matrix_set", F_MatrixSet, 2},
    {"matrix_build", F_MatrixBuild, 9},
    {"matrix_multiply", F_MatrixMultiply, 2},
    {"frustum_build", F_FrustumBuild, 0},
    {"frustum_test_sphere", F_FrustumTestSphere, 4},
};

} // namespace

FW_BINDINGS(g_MatrixBindings, kMatrixRows);
