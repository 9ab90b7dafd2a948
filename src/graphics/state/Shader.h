// The game's shaders: the table read from the data file's SHDR chunk, the
// selection scripts make (one shader at a time for everything drawn after
// it), and the built-in uniforms the engine feeds a selected shader. The
// device side (compiling, binding, uniform writes) is ShaderM.
#pragma once

#include <cstdint>

#include "graphics/state/ShaderM.h"

extern SShader** g_Shaders;
extern int32_t g_ShaderCount;
extern SShader* g_ShaderRequested;
extern uint8_t g_ShaderChanged;
// The sampler stage the batch binds its texture to: the applied shader's
// base texture sampler, 0 without a shader.
extern int32_t g_BatchTextureStage;

// The lights and ambient colour as shaders receive them (kept by the 3D
// light built-ins).
struct SShaderLights {
    float posRange[8][4];
    float enabled[8];
    float colour[8][4];
    float direction[8][4];
    uint8_t lightingEnabled;
};
extern SShaderLights g_ShaderLights;
extern uint32_t g_AmbientColour;

// Reads the SHDR chunk body (`length` bytes) of the data file image `base`
// (`size` bytes; offsets count from its start) and compiles every shader.
// False, with the table emptied, when the chunk refers outside the image.
bool Shader_Load(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t size);
SShader* Shader_Add(const char* name, int32_t kind, const char* const texts[8], const uint8_t* const blobs[6],
                    const uint32_t blobSizes[4], int32_t attributeCount, const char* const* attributeNames);
int32_t Shader_Find(const char* name);
void Shader_SetCurrent(SShader* shader);
void Shader_Apply();
// Frees every shader and its device part; the selection is cleared.
void Shader_FreeAll();
// The shader at an index, or null.
SShader* Shader_Get(int32_t index);

// While a shader error is reported: its name and stage.
const char* Shader_ErrorName();
bool Shader_ErrorIsFragment();
