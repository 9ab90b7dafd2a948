// Device textures: every texture of the runner is an SDeviceTexture that
// wraps the device's texture together with a CPU-side copy of its pixels
// (uploads go through it), and, for render targets, the surface drawn into
// and its depth surface. The module creates textures of the engine's
// formats, from raw pixels, from "RAW " blocks and from image files, uploads
// pixels, binds textures to sampler stages, switches render targets with an
// eight-level stack and frees textures.
#pragma once

#include <cstdint>

class IDirect3DTexture9;

struct SDeviceTexture {
    SDeviceTexture* next;      // list of every device texture, newest first
    uint32_t sizeWord;         // width - 1 (bits 0-12), height - 1 (13-25), levels - 1 (26-31)
    int32_t flags;             // TEXTURE_FLAG_*
    IDirect3DTexture9* texture;
    void* surface;             // IDirect3DSurface9*: drawn into (render targets) or level 0
    void* depthSurface;        // IDirect3DSurface9*, render targets only
    int32_t format;            // engine format 0..11, or a D3DFORMAT passed through
    void* pixelBlock;          // the allocation behind `pixels`
    uint32_t* pixels;          // 16-byte aligned, width x height x 4 bytes
    // Never given to another record: whoever keeps what it made with a
    // texture (a model's recording) keeps this and compares it with the
    // texture its handle gives now, so a texture freed and a new one made
    // in its place (the same id, even the same address) are told apart.
    uint64_t serial;
};

constexpr int32_t TEXTURE_FLAG_DRAWN = 1;    // drawn into since the last resolve
constexpr int32_t TEXTURE_FLAG_DEFAULT = 8;  // in the default pool
constexpr int32_t TEXTURE_FLAG_MANAGED = 16; // in the managed pool: locked directly
// A render target that draws into a surface of its own (multisampled),
// resolved into the texture before it is sampled.
constexpr int32_t TEXTURE_FLAG_OWN_TARGET = 32;

// Engine formats.
constexpr int32_t TEXTURE_FORMAT_FROM_IMAGE = 0;
constexpr int32_t TEXTURE_FORMAT_A8R8G8B8 = 6;
constexpr int32_t TEXTURE_FORMAT_A4R4G4B4 = 11;

// What a creation reports of the image it made the texture from.
struct STextureInfo {
    int32_t width, height;
    int32_t bits;
    int32_t levels;
    int32_t format;
};

inline int TexturesM_Width(const SDeviceTexture* t) { return (int)(t->sizeWord & 0x1FFF) + 1; }
inline int TexturesM_Height(const SDeviceTexture* t) { return (int)(t->sizeWord >> 13 & 0x1FFF) + 1; }

extern SDeviceTexture* g_DeviceTextures;
extern SDeviceTexture* g_TargetTextures[4];
extern int32_t g_RenderTargetDepth;
extern int32_t g_TextureChanges;
// The texture of the vertex batch's pending draw (freeing it flushes first).
extern SDeviceTexture* g_BatchTexture;

int TexturesM_GetMaxTextureSize();
// The smallest power of two not below size, or the device limit.
int TexturesM_RoundSize(int size);
SDeviceTexture* TexturesM_Create(int width, int height, int levels, bool renderTarget, int format);
// 32-bit pixels (0xAARRGGBB words) into a power-of-two texture.
SDeviceTexture* TexturesM_CreateFromPixels(const void* pixels, int width, int height, STextureInfo* info);
// A "RAW " block or image-file data (PNG, JPEG, GIF); null when it cannot
// be read. `size` bounds every read.
SDeviceTexture* TexturesM_CreateFromMemory(const void* data, int size, STextureInfo* info, int format);
bool TexturesM_Upload(SDeviceTexture* texture, int level, int width, int height, const void* pixels);
bool TexturesM_UploadRect(SDeviceTexture* texture, int x, int y, int width, int height);
void TexturesM_SetTexture(int stage, SDeviceTexture* texture);
bool TexturesM_SetRenderTarget(int slot, SDeviceTexture* texture);
bool TexturesM_PushRenderTarget();
bool TexturesM_PopRenderTarget();
void TexturesM_PopAllRenderTargets();
// Drops every pushed level without restoring it (their saved targets released).
void TexturesM_DiscardRenderTargets();
void TexturesM_ResolveRenderTarget(SDeviceTexture* texture);
void TexturesM_Free(SDeviceTexture* texture);
void TexturesM_SetBuiltinTable(const void* table);
SDeviceTexture* TexturesM_CreateBuiltin(int index);
