// The shader built-ins: selecting a shader, finding uniforms and samplers,
// writing uniform values, the corner numbers of drawn vertices. Every result
// is a real; the result is -1 unless a built-in says otherwise. Errors are
// reported through the run-time error report and leave the preset result.

#include <cmath>
#include <cstring>

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/Register.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "graphics/state/Shader.h"
#include "graphics/state/ShaderM.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/state/TexturesM.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"
#include "base/Value.h"

namespace {

// Shader errors go through here with the flag set to false, so each built-in returns after
// reporting and keeps its preset result.
void Report(const char* message) { Code_Error_Runtime(message, false); }

// The shader named by an index argument; -1 (or below) is none. Reports and
// returns false for a non-real or an index outside the table.
bool ShaderArg(const SValue& v, SShader** out, bool allowNone)
{
    if (!SValue_IsReal(&v)) {
        Report("Illegal argument type");
        return false;
    }
    const double d = v.val;
    // NaN and values outside int32 become -2. That index can never mean "none", so it goes to
    // Shader_Get and is reported if no shader comes back. Other values truncate: 3.9 gives 3, and
    // -1.5 gives -1, which means none when allowNone is set.
    const int32_t index = std::isnan(d) || d < -2147483648.0 || d > 2147483647.0 ? -2 : (int32_t)d;
    if (allowNone && index == -1) {
        *out = nullptr;
        return true;
    }
    SShader* s = Shader_Get(index);
    if (s == nullptr) {
        Report("Illegal shader handle");
        return false;
    }
    *out = s;
    return true;
}

// Handles are whole numbers; anything outside int32 names no uniform.
int32_t HandleOf(const SValue& v)
{
    const double d = v.val;
    // Truncates toward zero, so 2.7 gives 2. NaN or any out-of-range value gives -1.
    if (std::isnan(d) || d < -2147483648.0 || d > 2147483647.0) return -1;
    return (int32_t)d;
}

// Values always reach the shader scripts selected.
void PrepareUniformWrite()
{
    // Pending drawing is flushed before a pending shader change is applied, and both happen before
    // any uniform value is written.
    GraphicsFlush();
    if (g_ShaderChanged) Shader_Apply();
}

// The first row of an array argument, or null after reporting.
const SValueArrayRow* FirstRow(const SValue& v)
{
    if (SValue_Kind(&v) != VALUE_ARRAY) {
        Report("Illegal argument type");
        return nullptr;
    }
    const SValueArray* a = v.arr;
    // An array with no rows or an empty first row is rejected, so every caller receives a row with
    // at least one value.
    if (a == nullptr || a->rowCount < 1 || a->rows[0].length < 1) {
        Report("Illegal array count");
        return nullptr;
    }
    return &a->rows[0];
}

FW_BUILTIN(F_ShaderSet)
{
    SValue_SetReal(result, -1.0);
    if (argc != 1) {
        Report("shader_set: Illegal argument count");
        return;
    }
    SShader* s;
    // An index of -1 clears the current shader. Shader_Apply runs only when g_ShaderChanged is set
    // after the change.
    if (!ShaderArg(args[0], &s, true)) return;
    Shader_SetCurrent(s);
    if (g_ShaderChanged) Shader_Apply();
}

FW_BUILTIN(F_ShaderReset)
{
    SValue_SetReal(result, -1.0);
    if (argc != 0) {
        Report("shader_set: Illegal argument count");
        return;
    }
    // Pending drawing is flushed before the current shader is cleared.
    GraphicsFlush();
    Shader_SetCurrent(nullptr);
    if (g_ShaderChanged) Shader_Apply();
}

FW_BUILTIN(F_ShaderIsCompiled)
{
    SValue_SetReal(result, 0.0);
    if (argc != 1) {
        Report("shader_set: Illegal argument count");
        return;
    }
    SShader* s;
    if (!ShaderArg(args[0], &s, false)) return;
    // The result is 1 only when the shader has no error text. An illegal handle is reported and
    // leaves the result at 0.
    SValue_SetReal(result, s->errorText == nullptr ? 1.0 : 0.0);
}

void FindByName(SValue* result, int32_t argc, SValue* args, const char* countMessage, bool sampler)
{
    SValue_SetReal(result, -1.0);
    if (argc != 2) {
        Report(countMessage);
        return;
    }
    if (!SValue_IsReal(&args[0]) || SValue_Kind(&args[1]) != VALUE_STRING) {
        Report("Illegal argument type");
        return;
    }
    SShader* s;
    if (!ShaderArg(args[0], &s, false)) return;
    // A null string is searched as an empty name. Whatever the lookup returns becomes the result.
    const char* name = args[1].str ? args[1].str : "";
    SValue_SetReal(result, sampler ? ShaderM_FindSampler(s, name) : ShaderM_FindUniform(s, name));
}

FW_BUILTIN(F_ShaderGetUniform)
{
    FindByName(result, argc, args, "shader_get_uniform: Illegal argument count", false);
}

FW_BUILTIN(F_ShaderGetSamplerIndex)
{
    FindByName(result, argc, args, "shader_get_sampler_index: Illegal argument count", true);
}

void SetUniformScalars(SValue* result, int32_t argc, SValue* args, const char* countMessage, bool integer)
{
    SValue_SetReal(result, -1.0);
    // Two to five arguments give one to four values after the handle.
    if (argc < 2 || argc > 5) {
        Report(countMessage);
        return;
    }
    // Unused slots stay 0. For example, (h, 1.5, 2) sends count 2 with {1.5, 2, 0, 0}.
    double v[4] = {};
    // Every argument, the handle included, must be a real before anything is flushed or written.
    for (int32_t i = 0; i < argc; ++i)
        if (!SValue_IsReal(&args[i])) {
            Report("Illegal argument type");
            return;
        }
    for (int32_t i = 1; i < argc; ++i) v[i - 1] = args[i].val;
    PrepareUniformWrite();
    const int32_t handle = HandleOf(args[0]);
    if (integer) ShaderM_SetUniformI(handle, argc - 1, v[0], v[1], v[2], v[3]);
    else ShaderM_SetUniformF(handle, argc - 1, v[0], v[1], v[2], v[3]);
}

FW_BUILTIN(F_ShaderSetUniformI)
{
    SetUniformScalars(result, argc, args, "shader_set_uniform_i: Illegal argument count", true);
}

FW_BUILTIN(F_ShaderSetUniformF)
{
    SetUniformScalars(result, argc, args, "shader_set_uniform_f: Illegal argument count", false);
}

// Array elements are read as reals (strings and other kinds as their value).
double ElementReal(const SValue& v) { return SValue_IsReal(&v) ? v.val : SValue_ToReal(&v); }

void SetUniformArray(SValue* result, int32_t argc, SValue* args, bool integer)
{
    SValue_SetReal(result, -1.0);
    // A wrong count returns with -1 and reports nothing.
    if (argc != 2) return;
    if (!SValue_IsReal(&args[0])) {
        Report("Illegal argument type");
        return;
    }
    const SValueArrayRow* row = FirstRow(args[1]);
    if (row == nullptr) return;
    PrepareUniformWrite();
    const int32_t n = row->length;
    if (integer) {
        int32_t* values = static_cast<int32_t*>(MemoryManager_Alloc(sizeof(int32_t) * (size_t)n));
        for (int32_t i = 0; i < n; ++i) {
            const double d = ElementReal(row->values[i]);
            // Clamps to int32: NaN gives 0, 3e9 gives 2147483647, and -7.9 truncates to -7.
            values[i] = std::isnan(d) ? 0 : d >= 2147483647.0 ? 2147483647 : d <= -2147483648.0 ? INT32_MIN : (int32_t)d;
        }
        ShaderM_SetUniformIArray(HandleOf(args[0]), n, values);
        // The buffer lives only for the call and is freed straight after it.
        MemoryManager_Free(values);
    } else {
        float* values = static_cast<float*>(MemoryManager_Alloc(sizeof(float) * (size_t)n));
        for (int32_t i = 0; i < n; ++i) values[i] = (float)ElementReal(row->values[i]);
        ShaderM_SetUniformFArray(HandleOf(args[0]), n, values);
        MemoryManager_Free(values);
    }
}

FW_BUILTIN(F_ShaderSetUniformIArray)
{
    SetUniformArray(result, argc, args, true);
}

FW_BUILTIN(F_ShaderSetUniformFArray)
{
    SetUniformArray(result, argc, args, false);
}

FW_BUILTIN(F_ShaderSetUniformMatrix)
{
    SValue_SetReal(result, -1.0);
    // A wrong count returns silently. On success the uniform is given the matrix of type 2, the
    // same one matrix_get(2) returns.
    if (argc != 1) return;
    if (!SValue_IsReal(&args[0])) {
        Report("Illegal argument type");
        return;
    }
    PrepareUniformWrite();
    SMatrix world;
    GR_D3D_GetMatrix(2, &world);
    ShaderM_SetUniformMatrixArray(HandleOf(args[0]), 1, world.m);
}

FW_BUILTIN(F_ShaderSetUniformMatrixArray)
{
    SValue_SetReal(result, -1.0);
    if (argc != 2) {
        Report("shader_set_uniform_matrix: Illegal argument count");
        return;
    }
    if (!SValue_IsReal(&args[0])) {
        Report("Illegal argument type");
        return;
    }
    const SValueArrayRow* row = FirstRow(args[1]);
    if (row == nullptr) return;
    // The length is rounded down to whole matrices: 35 values give 32, sent as two matrices. Fewer
    // than 16 values are reported.
    const int32_t n = row->length / 16 * 16;
    if (n == 0) {
        Report("Illegal array count");
        return;
    }
    PrepareUniformWrite();
    float* values = static_cast<float*>(MemoryManager_Alloc(sizeof(float) * (size_t)n));
    for (int32_t i = 0; i < n; ++i) values[i] = (float)ElementReal(row->values[i]);
    ShaderM_SetUniformMatrixArray(HandleOf(args[0]), n / 16, values);
    MemoryManager_Free(values);
}

FW_BUILTIN(F_ShadersAreSupported)
{
    SValue_SetReal(result, 0.0);
    if (argc != 0) {
        Report("shaders_are_supported: Illegal argument count");
        return;
    }
    SValue_SetReal(result, Display_ShadersSupported() ? 1.0 : 0.0);
}

// Whether each drawn vertex carries its corner number for the shader.
FW_BUILTIN(F_ShaderEnableCornerId)
{
    SValue_SetReal(result, -1.0);
    if (argc != 1) {
        Report("draw_enable_corner_id: Illegal argument count");
        return;
    }
    // Only VALUE_REAL is accepted here, not the wider SValue_IsReal test used elsewhere.
    if (SValue_Kind(&args[0]) != VALUE_REAL) {
        Report("draw_enable_corner_id: Illegal argument type");
        return;
    }
    // Values above 0.5 turn corner numbers on, so 0.5 itself turns them off. The result stays -1.
    g_CornerIDEnabled = args[0].val > 0.5 ? 1 : 0;
}

const SBuiltinBinding kShaderRows[] = {
    {"shader_enable_corner_id", F_ShaderEnableCornerId, 1},
    {"shader_set", F_ShaderSet, 1},
    {"shader_reset", F_ShaderReset, 0},
    {"shader_is_compiled", F_ShaderIsCompiled, 1},
    {"shader_get_uniform", F_ShaderGetUniform, 2},
    {"shader_get_sampler_index", F_ShaderGetSamplerIndex, 2},
    {"shader_set_uniform_i", F_ShaderSetUniformI, -1},
    {"shader_set_uniform_f", F_ShaderSetUniformF, -1},
    {"shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2},
    {"shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2},
    {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1},
    {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2},
    {"shaders_are_supported", F_ShadersAreSupported, 0},
};

} // namespace

FW_BINDINGS(g_ShaderBindings, kShaderRows);

void InitShaderFunctions()
{
    // The texture bindings are registered in the same Shader group, alongside this file's own
    // table.
    Builtins_RegisterGroup(EBuiltinGroup::Shader, {&g_ShaderBindings, &g_TextureBindings});
}
