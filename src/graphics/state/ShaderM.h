// The device side of shaders: compiling a shader's vertex and fragment
// sources into device shaders with their constant tables, binding them,
// finding uniforms and samplers by name, and writing uniform values into
// the device's constant registers.
#pragma once

#include <cstdint>

#include "graphics/device/D3DX_Shader.h"

struct SShader;
class IDirect3DVertexShader9;
class IDirect3DPixelShader9;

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
