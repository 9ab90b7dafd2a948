/*
 * Keeps the shader table and the shader selection. Shader_Load empties the table, walks the SHDR
 * chunk through a bounds-checked reader, adds each entry with Shader_Add and has ShaderM compile
 * it; a shader that fails to compile stays in the table with an error text. Shader_SetCurrent only
 * records a request. Shader_Apply later flushes the batch, binds the request and uploads the
 * built-in matrices, ambient colour and lights.
 */
#include "graphics/state/Shader.h"

#include <cstring>

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/state/Graphics_Flush.h"
#include "graphics/state/ShaderM.h"

SShader** g_Shaders = nullptr;
int32_t g_ShaderCount = 0;
SShader* g_ShaderRequested = nullptr;
uint8_t g_ShaderChanged = 0;
int32_t g_BatchTextureStage = 0;
// The lights and ambient colour the shaders read: every light off, a white
// ambient colour (the 3D scene sets them).
SShaderLights g_ShaderLights = {};
uint32_t g_AmbientColour = 0xFFFFFFFFu;

namespace {

// Frees only what Shader_Add and ShaderM allocate; the name, texts and blobs stay as the caller
// gave them, and Shader_Load passes pointers into the image.
void FreeShader(SShader* s)
{
    if (s == nullptr) return;
    if (s->device != nullptr) {
        ShaderM_ReleaseDevice(s->device);
        MemoryManager_Free(s->device);
    }
    MemoryManager_Free(s->errorText);
    MemoryManager_Free(s->attributeNames);
    MemoryManager_Free(s);
}

// Bounds-checked reads of the data file image.
struct SImageReader {
    const uint8_t* base;
    uint32_t size;
    // The failure flag is sticky: a failed read sets ok false and returns 0 or null, and later
    // reads go on, so a run of reads can be tested once. A failed Word's 0 fed to Text or Bytes
    // just gives null.
    bool ok = true;

    uint32_t Word(uint64_t at)
    {
        if (at + 4 > size) {
            ok = false;
            return 0;
        }
        uint32_t v;
        std::memcpy(&v, base + at, 4);
        return v;
    }
    // A NUL-terminated text inside the image, or null for offset 0.
    const char* Text(uint32_t offset)
    {
        if (offset == 0) return nullptr;
        if (offset >= size || std::memchr(base + offset, 0, size - offset) == nullptr) {
            ok = false;
            return nullptr;
        }
        return reinterpret_cast<const char*>(base + offset);
    }
    const uint8_t* Bytes(uint32_t offset, uint64_t length)
    {
        if (offset == 0) return nullptr;
        if ((uint64_t)offset + length > size) {
            ok = false;
            return nullptr;
        }
        return base + offset;
    }
};

} // namespace

void Shader_FreeAll()
{
    // The device shaders are unbound before any shader is freed, so the device is left holding no
    // released objects.
    if (g_ShaderApplied != nullptr) ShaderM_Bind(nullptr);
    for (int32_t i = 0; i < g_ShaderCount; ++i) FreeShader(g_Shaders[i]);
    MemoryManager_Free(g_Shaders);
    g_Shaders = nullptr;
    g_ShaderCount = 0;
    g_ShaderRequested = g_ShaderApplied = nullptr;
    g_ShaderChanged = 0;
}

SShader* Shader_Add(const char* name, int32_t kind, const char* const texts[8], const uint8_t* const blobs[6],
                    const uint32_t blobSizes[4], int32_t attributeCount, const char* const* attributeNames)
{
    // The table grows by one slot per shader, and the new id is its index, which Shader_Find and
    // Shader_Get use.
    g_Shaders = static_cast<SShader**>(MemoryManager_Realloc(g_Shaders, sizeof(SShader*) * (size_t)(g_ShaderCount + 1)));
    SShader* s = static_cast<SShader*>(MemoryManager_Alloc(sizeof(SShader)));
    s->id = -1;
    s->kind = 1;
    s->baseTextureSampler = s->matricesHandle = s->lightsDirectionHandle = s->lightsPosRangeHandle = -1;
    s->lightsColourHandle = s->ambientColourHandle = s->lightingEnabledHandle = -1;
    for (int i = 0; i < 8; ++i) s->texts[i] = texts ? texts[i] : nullptr;
    for (int i = 0; i < 6; ++i) s->blobs[i] = blobs ? blobs[i] : nullptr;
    for (int i = 0; i < 4; ++i) s->blobSizes[i] = blobSizes ? blobSizes[i] : 0;
    s->attributeCount = attributeCount > 0 ? attributeCount : 0;
    // There is one extra entry, so a count of 0 still allocates. Only pointers are copied, so the
    // caller may free its own names array afterwards.
    s->attributeNames =
        static_cast<const char**>(MemoryManager_Alloc(sizeof(const char*) * (size_t)(s->attributeCount + 1)));
    for (int32_t i = 0; i < s->attributeCount; ++i) s->attributeNames[i] = attributeNames ? attributeNames[i] : nullptr;
    s->id = g_ShaderCount;
    s->name = name;
    s->kind = kind;
    g_Shaders[g_ShaderCount++] = s;
    return s;
}

bool Shader_Load(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t size)
{
    // The old table is freed first, so every return leaves either the new table or an empty one,
    // never the old table.
    Shader_FreeAll();
    if (body == nullptr || base == nullptr || body < base || (uint64_t)(body - base) + length > size) return false;
    SImageReader img{base, size};
    const uint64_t start = (uint64_t)(body - base);
    if (length < 4) return length == 0;
    const uint32_t count = img.Word(start);
    // The offset table must fit in the body as 4-byte words: with length 12, at most 2 entries are
    // allowed.
    if (count > (length - 4) / 4) return false;

    for (uint32_t e = 0; e < count; ++e) {
        const uint32_t at = img.Word(start + 4 + 4ull * e);
        // An empty slot takes no index: later shaders move up.
        if (at == 0) continue;
        // An entry holds a name offset, the kind word and eight text offsets, then at +40 the
        // attribute count and its name offsets, then optional blob records.
        uint64_t p = at;
        const char* name = img.Text(img.Word(p));
        const uint32_t kindWord = img.Word(p + 4);
        const char* texts[8];
        for (int i = 0; i < 8; ++i) texts[i] = img.Text(img.Word(p + 8 + 4ull * i));
        p += 40;
        const uint32_t attributes = img.Word(p);
        p += 4;
        // The count is checked before allocating, so a corrupt count cannot ask for a huge array.
        // ok is tested first, so p is within size when size - p is taken.
        if (!img.ok || attributes > (size - p) / 4) {
            Shader_FreeAll();
            return false;
        }
        const char** names = static_cast<const char**>(MemoryManager_Alloc(sizeof(const char*) * (attributes + 1)));
        for (uint32_t i = 0; i < attributes; ++i) names[i] = img.Text(img.Word(p + 4ull * i));
        p += 4ull * attributes;
        const uint8_t* blobs[6] = {};
        uint32_t blobSizes[4] = {};
        // The top bit says blob records follow and is masked off the kind. Version 1 brings four
        // offset and size pairs, and version 2 adds two more whose sizes are not kept.
        if (kindWord & 0x80000000u) {
            const uint32_t version = img.Word(p);
            p += 4;
            if (version >= 1) {
                for (int i = 0; i < 4; ++i) {
                    const uint32_t offset = img.Word(p), bytes = img.Word(p + 4);
                    blobs[i] = img.Bytes(offset, bytes);
                    blobSizes[i] = blobs[i] ? bytes : 0;
                    p += 8;
                }
            }
            if (version >= 2) {
                for (int i = 4; i < 6; ++i) {
                    const uint32_t offset = img.Word(p), bytes = img.Word(p + 4);
                    blobs[i] = img.Bytes(offset, bytes);
                    p += 8;
                }
            }
        }
        if (!img.ok) {
            MemoryManager_Free(names);
            Shader_FreeAll();
            return false;
        }
        SShader* s = Shader_Add(name, (int32_t)(kindWord & 0x7FFFFFFFu), texts, blobs, blobSizes, (int32_t)attributes,
                                names);
        MemoryManager_Free(names);
        // A failed compile keeps the shader, and ShaderM_Bind reports its error text whenever it
        // is bound. A failure that left no text, such as missing sources or no device, gets a
        // generic one.
        if (!ShaderM_Compile(s) && s->errorText == nullptr) {
            g_DebugConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                                   s->name ? s->name : "");
            s->errorText = MemStrDup("Invalid shader");
        }
    }
    return true;
}

int32_t Shader_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < g_ShaderCount; ++i)
        if (g_Shaders[i]->name != nullptr && std::strcmp(g_Shaders[i]->name, name) == 0) return i;
    return -1;
}

SShader* Shader_Get(int32_t index)
{
    if (index < 0 || index >= g_ShaderCount) return nullptr;
    return g_Shaders[index];
}

void Shader_SetCurrent(SShader* shader)
{
    if (shader == g_ShaderRequested) return;
    g_ShaderRequested = shader;
    // The request is only recorded and reaches the device at the next Shader_Apply. Choosing the
    // applied shader again clears the flag.
    g_ShaderChanged = g_ShaderRequested != g_ShaderApplied ? 1 : 0;
}

void Shader_Apply()
{
    // Queued vertices are drawn first, under the shader they were queued with.
    GraphicsFlush();
    g_ShaderChanged = 0;
    g_ShaderApplied = g_ShaderRequested;
    ShaderM_Bind(g_ShaderApplied);
    SShader* s = g_ShaderApplied;
    if (s == nullptr) {
        g_BatchTextureStage = 0;
        return;
    }
    ShaderM_SetUniformMatrixArray(s->matricesHandle, 5, g_MatrixBlock[0].m);
    g_BatchTextureStage = s->baseTextureSampler;
    float ambient[4];
    // Byte i becomes component i, lowest byte first: 0x80FF0000 gives 0, 0, 1, about 0.502.
    for (int i = 0; i < 4; ++i) ambient[i] = (float)((g_AmbientColour >> (8 * i)) & 0xFF) / 255.0f;
    ShaderM_SetUniformFArray(s->ambientColourHandle, 4, ambient);
    ShaderM_SetUniformFArray(s->lightsDirectionHandle, 32, &g_ShaderLights.direction[0][0]);
    float colours[8][4];
    // Each colour is scaled by its enabled value, so a light with enabled 0 is sent as black.
    for (int l = 0; l < 8; ++l)
        for (int k = 0; k < 4; ++k) colours[l][k] = g_ShaderLights.colour[l][k] * g_ShaderLights.enabled[l];
    ShaderM_SetUniformFArray(s->lightsColourHandle, 32, &colours[0][0]);
    ShaderM_SetUniformFArray(s->lightsPosRangeHandle, 32, &g_ShaderLights.posRange[0][0]);
    ShaderM_SetUniformB(s->lightingEnabledHandle, 1, g_ShaderLights.lightingEnabled ? 1.0 : 0.0, 0, 0, 0);
}
