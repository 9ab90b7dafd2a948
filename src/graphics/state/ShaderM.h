// The device side of shaders: compiling a shader's vertex and fragment
// sources into device shaders with their constant tables, binding them,
// finding uniforms and samplers by name, and writing uniform values into
// the device's constant registers.
#pragma once

#include <cstdint>

#include "graphics/device/D3DX_Shader.h"

class IDirect3DVertexShader9;
class IDirect3DPixelShader9;
struct SShaderDevice;

struct SShader {
    int32_t id;                     // index in g_Shaders, -1 until placed
    const char* name;               // in the data file image
    int32_t kind;                   // kind 1: square matrices are transposed on upload
    const char* texts[8];           // source texts; 5 and 6 (index 4, 5) are the ones compiled here
    const uint8_t* blobs[6];        // pre-compiled blobs, kept unused
    uint32_t blobSizes[4];
    char* errorText;                // null when the shader compiled
    uint8_t failedStage;            // 0 vertex, 1 fragment
    int32_t attributeCount;
    const char** attributeNames;    // owned array of names in the image
    SShaderDevice* device;          // null until compiled
    // Built-in uniforms found after a successful compile (-1 when absent).
    int32_t baseTextureSampler;
    int32_t matricesHandle;
    int32_t lightsDirectionHandle;
    int32_t lightsPosRangeHandle;
    int32_t lightsColourHandle;
    int32_t ambientColourHandle;
    int32_t lightingEnabledHandle;
};

// The shader bound to the device (null: fixed function).
extern SShader* g_ShaderApplied;

struct SShaderUniform {
    char* name;
    D3DXHANDLE handle;
    uint8_t vertexStage;
    int32_t registerIndex;
    int32_t registerCount;
    int32_t cls;
    int32_t type;
    int32_t bytes;
    int32_t columns;
    int32_t rows;
    int32_t size; // columns x rows
    int32_t elements;
};

struct SShaderDevice {
    IDirect3DVertexShader9* vertexShader;
    ID3DXConstantTable* vertexConstants;
    IDirect3DPixelShader9* pixelShader;
    ID3DXConstantTable* pixelConstants;
    SShaderUniform* uniforms;
    int32_t uniformCount;
};

bool ShaderM_Compile(SShader* shader);
void ShaderM_Bind(SShader* shader);
int32_t ShaderM_FindUniform(SShader* shader, const char* name);
int32_t ShaderM_FindSampler(SShader* shader, const char* name);
void ShaderM_ReleaseDevice(SShaderDevice* device);

// Uniform writers on the applied shader (g_ShaderApplied); false when the
// handle is invalid or no compiled shader is applied.
bool ShaderM_SetUniformB(int32_t handle, int32_t n, double a, double b, double c, double d);
bool ShaderM_SetUniformI(int32_t handle, int32_t n, double a, double b, double c, double d);
bool ShaderM_SetUniformF(int32_t handle, int32_t n, double a, double b, double c, double d);
bool ShaderM_SetUniformIArray(int32_t handle, int32_t n, const int32_t* values);
bool ShaderM_SetUniformFArray(int32_t handle, int32_t n, const float* values);
bool ShaderM_SetUniformMatrixArray(int32_t handle, int32_t n, const float* matrices);
