// The game's shaders: the table read from the data file's SHDR chunk, the
// selection scripts make (one shader at a time for everything drawn after
// it), and the built-in uniforms the engine feeds a selected shader. The
// device side (compiling, binding, uniform writes) is ShaderM.
#pragma once

#include <cstdint>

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

extern SShader** g_Shaders;
extern int32_t g_ShaderCount;
extern SShader* g_ShaderRequested;
extern SShader* g_ShaderApplied;
extern uint8_t g_ShaderChanged;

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
