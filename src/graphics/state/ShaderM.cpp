/*
 * Does the device side of shaders with Direct3D 9 and D3DX. ShaderM_Compile compiles a shader's
 * vertex and pixel sources, creates the device shaders and lists every top-level constant of both
 * stages, vertex ones first; a uniform handle is a position in that list. ShaderM_Bind sets the
 * shaders on the device, or reports a stored compile error instead. The uniform writers resolve a
 * handle against g_ShaderApplied, pack values into 4-wide registers and write the constant bank of
 * the uniform's stage, so they affect only the applied shader and a handle must come from it.
 */
#include "graphics/state/ShaderM.h"

#include <cmath>
#include <cstring>

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "graphics/state/Graphics_DisplayState.h"
#include "graphics/device/D3D9_Device.h"
#include "script/Code_Exec.h"
#include "script/VM_Error.h"

// The uniform writers address this shader; Shader_Apply sets it before binding and Shader_FreeAll
// clears it.
SShader* g_ShaderApplied = nullptr;

namespace {

// Name and stage of the shader whose error is being reported.
const char* s_ErrorName = "";
bool s_ErrorFragment = false;

// Raises the run-time error report in its shader form (event marker -1).
void ReportShaderError(const SShader* shader, bool fragment, const char* message)
{
    // event_type is saved and restored around the report, so only this report sees the -1 marker.
    // The name and stage are kept for Shader_ErrorName and Shader_ErrorIsFragment to return while
    // it runs.
    const int32_t savedType = event_type;
    s_ErrorName = shader->name ? shader->name : "";
    s_ErrorFragment = fragment;
    event_type = -1;
    Code_Error_Runtime(message, true);
    event_type = savedType;
}

char* CopyText(const void* data, uint32_t size)
{
    char* text = static_cast<char*>(MemoryManager_Alloc((size_t)size + 1));
    if (size != 0) std::memcpy(text, data, size);
    return text;
}

void FreeDevicePart(SShaderDevice* d)
{
    if (d == nullptr) return;
    ShaderM_ReleaseDevice(d);
    MemoryManager_Free(d);
}

// Appends the top-level constants of a table to the uniform list.
void ListConstants(ID3DXConstantTable* table, bool vertex, SShaderUniform* list, int32_t& at)
{
    // Walks the indices until GetConstant returns null. A constant whose description cannot be
    // read is skipped without taking a slot. at is shared by both calls, so pixel constants follow
    // vertex ones.
    for (uint32_t i = 0;; ++i) {
        D3DXHANDLE h = table->GetConstant(nullptr, i);
        if (h == nullptr) break;
        D3DXCONSTANT_DESC desc;
        uint32_t count = 1;
        if (table->GetConstantDesc(h, &desc, &count) != D3D_OK) continue;
        SShaderUniform& u = list[at++];
        u.name = MemStrDup(desc.Name);
        u.handle = h;
        u.vertexStage = vertex ? 1 : 0;
        u.registerIndex = (int32_t)desc.RegisterIndex;
        u.registerCount = (int32_t)desc.RegisterCount;
        u.cls = desc.Class;
        u.type = desc.Type;
        u.bytes = (int32_t)desc.Bytes;
        u.columns = (int32_t)desc.Columns;
        u.rows = (int32_t)desc.Rows;
        u.size = u.columns * u.rows;
        u.elements = (int32_t)desc.Elements;
    }
}

// Returns a position in the uniform list, which is the handle the writers take. Vertex constants
// come first, so a name declared in both stages finds the vertex one.
int32_t FindPosition(const SShader* shader, const char* name)
{
    if (shader == nullptr || shader->device == nullptr || name == nullptr) return -1;
    const SShaderDevice* d = shader->device;
    // A name declared with an underscore in front wins over the plain name.
    for (int32_t i = 0; i < d->uniformCount; ++i) {
        const char* n = d->uniforms[i].name;
        if (n[0] == '_' && std::strcmp(n + 1, name) == 0) return i;
    }
    for (int32_t i = 0; i < d->uniformCount; ++i)
        if (std::strcmp(d->uniforms[i].name, name) == 0) return i;
    return -1;
}

// The uniform a writer addresses, or null.
const SShaderUniform* Target(int32_t handle)
{
    // A handle is only a position checked against the applied shader's list. A handle taken from
    // another shader writes to whatever uniform sits at that position here.
    if (handle < 0 || g_ShaderApplied == nullptr || g_ShaderApplied->device == nullptr) return nullptr;
    if (handle >= g_ShaderApplied->device->uniformCount) return nullptr;
    return &g_ShaderApplied->device->uniforms[handle];
}

void WriteF(const SShaderUniform* u, const float* data, uint32_t registers)
{
    if (g_Device == nullptr || registers == 0) return;
    // registerIndex is the start register from the constant table, and the stage flag picks the
    // vertex or the pixel constant bank.
    if (u->vertexStage) g_Device->SetVertexShaderConstantF((uint32_t)u->registerIndex, data, registers);
    else g_Device->SetPixelShaderConstantF((uint32_t)u->registerIndex, data, registers);
}

void WriteI(const SShaderUniform* u, const int32_t* data, uint32_t registers)
{
    if (g_Device == nullptr || registers == 0) return;
    if (u->vertexStage) g_Device->SetVertexShaderConstantI((uint32_t)u->registerIndex, data, registers);
    else g_Device->SetPixelShaderConstantI((uint32_t)u->registerIndex, data, registers);
}

void WriteB(const SShaderUniform* u, const int32_t* data, uint32_t registers)
{
    if (g_Device == nullptr || registers == 0) return;
    if (u->vertexStage) g_Device->SetVertexShaderConstantB((uint32_t)u->registerIndex, data, registers);
    else g_Device->SetPixelShaderConstantB((uint32_t)u->registerIndex, data, registers);
}

// Booleans and integers of the scalar writers: the reals truncated toward
// zero, out-of-range values clamped (a cast of those would be undefined).
int32_t Truncate(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return (int32_t)-2147483647 - 1;
    return (int32_t)v;
}

// The array writers' packing (shared by the integer and float forms): runs
// of `columns` values into consecutive registers, square blocks transposed
// for kind-1 shaders. Returns the number of registers to write.
template <typename T>
uint32_t PackArray(const SShaderUniform* u, int32_t n, const T* values, T*& buffer)
{
    const int32_t columns = u->columns > 0 ? u->columns : 1;
    const int32_t rows = u->rows > 0 ? u->rows : 1;
    // In the fast path, a four-column, one-row uniform given whole registers needs no repacking.
    // For example, n 8 writes 2 registers straight from the caller's values, with buffer left
    // null.
    if (columns == 4 && rows == 1 && n % 4 == 0) {
        buffer = nullptr;
        const int32_t regs = n / 4;
        return (uint32_t)(regs < u->registerCount ? regs : u->registerCount);
    }
    // Otherwise each run of columns values starts a new register. For a three-column array with n
    // 6, elements and registers are both 2, so values 0-2 go to buffer 0-2 and values 3-5 to
    // buffer 4-6.
    const int32_t per = columns * rows;
    const int32_t elements = (n + per - 1) / per;
    const int32_t registers = rows * elements;
    buffer = static_cast<T*>(MemoryManager_Alloc(sizeof(T) * 4 * (size_t)(registers > 0 ? registers : 1)));
    for (int32_t i = 0; i < n; ++i) buffer[(i / columns) * 4 + (i % columns)] = values[i];
    // For kind-1 shaders, square blocks are transposed across their diagonal. A 2x2 element laid
    // out as v0 v1 in register 0 and v2 v3 in register 1 has v1 and v2 swapped.
    if (rows > 1 && rows == columns && g_ShaderApplied->kind == 1) {
        for (int32_t e = 0; e < elements; ++e) {
            T* block = buffer + (size_t)e * rows * 4;
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t c = r + 1; c < columns; ++c) {
                    T t = block[r * 4 + c];
                    block[r * 4 + c] = block[c * 4 + r];
                    block[c * 4 + r] = t;
                }
        }
    }
    // The count is capped at the uniform's declared registers, so extra values are dropped rather
    // than written into the next constant.
    return (uint32_t)(registers < u->registerCount ? registers : u->registerCount);
}

} // namespace

const char* Shader_ErrorName() { return s_ErrorName; }
bool Shader_ErrorIsFragment() { return s_ErrorFragment; }

bool ShaderM_Compile(SShader* shader)
{
    const char* vsText = shader->texts[4];
    const char* psText = shader->texts[5];
    // The stage sources are texts 4 (vertex) and 5 (pixel). Without either, or without a device,
    // it fails with no error text, which Shader_Load then fills in.
    if (vsText == nullptr || psText == nullptr || vsText[0] == '\0' || psText[0] == '\0') return false;
    if (g_Device == nullptr) return false;

    SShaderDevice* d = static_cast<SShaderDevice*>(MemoryManager_Alloc(sizeof(SShaderDevice)));

    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* messages = nullptr;
    // Both stages compile with entry point main and the device's profile, and each stage's
    // constant table is kept in the device part for the uniform list.
    HRESULT hr = D3DXCompileShader(vsText, (uint32_t)std::strlen(vsText), nullptr, nullptr, "main",
                                   D3DXGetVertexShaderProfile(g_Device), 0, &code, &messages, &d->vertexConstants);
    if (messages != nullptr) {
        // Warnings count as failure as errors do.
        char* text = CopyText(messages->GetBufferPointer(), messages->GetBufferSize());
        g_DebugConsole->Output("Error in vertex shader \"%s\":\n\n %s\n", shader->name, text);
        messages->Release();
        if (code) code->Release();
        FreeDevicePart(d);
        // The message copy is kept as errorText, and failedStage 0 marks the vertex stage for
        // ShaderM_Bind's later report. Unlike the pixel stage, no report is raised here; only the
        // console gets it now.
        shader->errorText = text;
        shader->failedStage = 0;
        return false;
    }
    if (hr != D3D_OK || code == nullptr ||
        g_Device->CreateVertexShader(code->GetBufferPointer(), code->GetBufferSize(), &d->vertexShader) != D3D_OK) {
        if (code) code->Release();
        FreeDevicePart(d);
        shader->errorText = MemStrDup("D3DXCompile failed - result\n");
        shader->failedStage = 0;
        return false;
    }
    code->Release();
    code = nullptr;

    hr = D3DXCompileShader(psText, (uint32_t)std::strlen(psText), nullptr, nullptr, "main",
                           D3DXGetPixelShaderProfile(g_Device), 0, &code, &messages, &d->pixelConstants);
    if (messages != nullptr) {
        char* text = CopyText(messages->GetBufferPointer(), messages->GetBufferSize());
        g_DebugConsole->Output("Error in fragment shader \"%s\"\n\n %s\n", shader->name, text);
        ReportShaderError(shader, true, text);
        messages->Release();
        if (code) code->Release();
        FreeDevicePart(d);
        shader->errorText = text;
        shader->failedStage = 1;
        return false;
    }
    if (hr != D3D_OK || code == nullptr ||
        g_Device->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), &d->pixelShader) != D3D_OK) {
        if (code) code->Release();
        FreeDevicePart(d);
        shader->errorText = MemStrDup("D3DXCompile failed - result\n");
        shader->failedStage = 1;
        return false;
    }
    code->Release();
    // The device part is attached only once both stages exist, so no failure above leaves a
    // half-built one on the shader. It must be attached before the lookups below, which read
    // shader->device.
    shader->device = d;

    // The uniform list: vertex constants first, then pixel constants.
    const int32_t total = (int32_t)(d->vertexConstants->GetConstantCount() + d->pixelConstants->GetConstantCount());
    d->uniforms = static_cast<SShaderUniform*>(MemoryManager_Alloc(sizeof(SShaderUniform) * (size_t)(total + 1)));
    int32_t at = 0;
    ListConstants(d->vertexConstants, true, d->uniforms, at);
    ListConstants(d->pixelConstants, false, d->uniforms, at);
    d->uniformCount = at;

    // fw_BaseTexture yields a sampler register, which becomes the batch's texture stage; the
    // others yield list positions. Each one not found is -1.
    shader->baseTextureSampler = ShaderM_FindSampler(shader, "fw_BaseTexture");
    shader->matricesHandle = ShaderM_FindUniform(shader, "fw_Matrices");
    shader->lightsDirectionHandle = ShaderM_FindUniform(shader, "fw_Lights_Direction");
    shader->lightsPosRangeHandle = ShaderM_FindUniform(shader, "fw_Lights_PosRange");
    shader->lightsColourHandle = ShaderM_FindUniform(shader, "fw_Lights_Colour");
    shader->ambientColourHandle = ShaderM_FindUniform(shader, "fw_AmbientColour");
    shader->lightingEnabledHandle = ShaderM_FindUniform(shader, "fw_LightingEnabled");
    return true;
}

void ShaderM_ReleaseDevice(SShaderDevice* d)
{
    if (d == nullptr) return;
    if (d->vertexShader) d->vertexShader->Release();
    if (d->vertexConstants) d->vertexConstants->Release();
    if (d->pixelShader) d->pixelShader->Release();
    if (d->pixelConstants) d->pixelConstants->Release();
    for (int32_t i = 0; i < d->uniformCount; ++i) MemoryManager_Free(d->uniforms[i].name);
    MemoryManager_Free(d->uniforms);
    // The part is zeroed after release, so it keeps no stale pointers and a repeated call has no
    // objects to release.
    std::memset(d, 0, sizeof *d);
}

void ShaderM_Bind(SShader* shader)
{
    if (shader == nullptr) {
        if (g_Device == nullptr) return;
        g_Device->SetVertexShader(nullptr);
        g_Device->SetPixelShader(nullptr);
        return;
    }
    // A shader with an error is reported every time it is bound, and its device shaders are not
    // set.
    if (shader->errorText != nullptr) {
        ReportShaderError(shader, shader->failedStage == 1, shader->errorText);
        return;
    }
    if (g_Device == nullptr || shader->device == nullptr) return;
    g_Device->SetVertexShader(shader->device->vertexShader);
    g_Device->SetPixelShader(shader->device->pixelShader);
}

int32_t ShaderM_FindUniform(SShader* shader, const char* name) { return FindPosition(shader, name); }

// Returns the sampler's register index, not its list position, so the result is not a handle for
// the writers.
int32_t ShaderM_FindSampler(SShader* shader, const char* name)
{
    int32_t i = FindPosition(shader, name);
    return i < 0 ? -1 : shader->device->uniforms[i].registerIndex;
}

bool ShaderM_SetUniformB(int32_t handle, int32_t n, double a, double b, double c, double d)
{
    const SShaderUniform* u = Target(handle);
    if (u == nullptr) return false;
    const double in[4] = {a, b, c, d};
    int32_t v[4] = {};
    // Each value is truncated toward zero, so 1.9 gives 1 and -1.9 gives -1. n above 4 is taken as
    // 4, and unset slots stay 0.
    for (int32_t i = 0; i < n && i < 4; ++i) v[i] = Truncate(in[i]);
    // Bool registers hold one value each: the first value goes to the register.
    WriteB(u, v, 1);
    return true;
}

bool ShaderM_SetUniformI(int32_t handle, int32_t n, double a, double b, double c, double d)
{
    const SShaderUniform* u = Target(handle);
    if (u == nullptr) return false;
    const double in[4] = {a, b, c, d};
    int32_t v[4] = {};
    // One int4 register is written: n 2 with 3.7 and -3.7 writes 3, -3, 0, 0.
    for (int32_t i = 0; i < n && i < 4; ++i) v[i] = Truncate(in[i]);
    WriteI(u, v, 1);
    return true;
}

bool ShaderM_SetUniformF(int32_t handle, int32_t n, double a, double b, double c, double d)
{
    const SShaderUniform* u = Target(handle);
    if (u == nullptr) return false;
    const double in[4] = {a, b, c, d};
    float v[4] = {};
    // The values are narrowed to float. One register is always written, with slots beyond n left
    // at 0.
    for (int32_t i = 0; i < n && i < 4; ++i) v[i] = (float)in[i];
    WriteF(u, v, 1);
    return true;
}

bool ShaderM_SetUniformIArray(int32_t handle, int32_t n, const int32_t* values)
{
    const SShaderUniform* u = Target(handle);
    // An existing uniform with nothing to write still returns true, so false means only that the
    // handle does not reach the applied shader.
    if (u == nullptr || n <= 0 || values == nullptr) return u != nullptr;
    int32_t* buffer = nullptr;
    uint32_t registers = PackArray(u, n, values, buffer);
    WriteI(u, buffer ? buffer : values, registers);
    MemoryManager_Free(buffer);
    return true;
}

bool ShaderM_SetUniformFArray(int32_t handle, int32_t n, const float* values)
{
    const SShaderUniform* u = Target(handle);
    if (u == nullptr || n <= 0 || values == nullptr) return u != nullptr;
    float* buffer = nullptr;
    uint32_t registers = PackArray(u, n, values, buffer);
    WriteF(u, buffer ? buffer : values, registers);
    MemoryManager_Free(buffer);
    return true;
}

bool ShaderM_SetUniformMatrixArray(int32_t handle, int32_t n, const float* matrices)
{
    const SShaderUniform* u = Target(handle);
    if (u == nullptr || n <= 0 || matrices == nullptr) return u != nullptr;
    // Never more registers than the uniform has: a longer upload would
    // overwrite the constants after it.
    uint32_t registers = (uint32_t)n * 4;
    // A 4x4 matrix takes four registers, so n 5 asks for 20. A uniform declared with 16 registers
    // gets only the first four matrices.
    if (registers > (uint32_t)u->registerCount) registers = (uint32_t)u->registerCount;
    // For kind-1 shaders each 4x4 matrix is transposed into scratch. The value at row r, column c
    // goes to row c, column r, so input index 1 lands at 4.
    if (u->rows == 4 && u->columns == 4 && g_ShaderApplied->kind == 1) {
        float* scratch = static_cast<float*>(MemoryManager_Alloc(sizeof(float) * 16 * (size_t)n));
        for (int32_t k = 0; k < n; ++k)
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) scratch[k * 16 + c * 4 + r] = matrices[k * 16 + r * 4 + c];
        WriteF(u, scratch, registers);
        MemoryManager_Free(scratch);
    } else {
        WriteF(u, matrices, registers);
    }
    return true;
}
