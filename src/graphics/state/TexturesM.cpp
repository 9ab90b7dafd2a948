// Device textures: see TexturesM.h.
#include "graphics/state/TexturesM.h"

#include <cstring>

#include "base/Console.h"
#include "base/Image_Decode.h"
#include "base/MemoryManager.h"
#include "graphics/state/Graphics_DisplayState.h"
#include "graphics/state/Graphics_Flush.h"
#include "graphics/device/D3D9_Device.h"

// Head of the list of every record NewRecord made; DeleteRecord unlinks records from it.
SDeviceTexture* g_DeviceTextures = nullptr;
// The record set on each of the four render-target slots by SetRenderTarget or restored by a pop;
// null when the slot has no texture of the runner.
SDeviceTexture* g_TargetTextures[4] = {};
// Number of levels pushed on s_RenderTargetStack, 0 to 8; the next push writes at this index.
int32_t g_RenderTargetDepth = 0;
// Counts changes of the bound device texture, whatever the stage; binding the same texture again
// does not count.
int32_t g_TextureChanges = 0;
SDeviceTexture* g_BatchTexture = nullptr;

namespace {

// Depth of the render-target stack; a push beyond it fails.
constexpr int RENDER_TARGET_LEVELS = 8;

// One pushed level: the surfaces and depth surface the device had, each holding a reference that
// Pop or Discard releases, and the records that were the targets then.
struct SRenderTargetLevel {
    IDirect3DSurface9* surfaces[4];
    IDirect3DSurface9* depth;
    SDeviceTexture* textures[4];
};
SRenderTargetLevel s_RenderTargetStack[RENDER_TARGET_LEVELS];

// Device texture of the last SetTexture call, used to count changes; Free clears it so a new
// texture at a reused address still counts.
IDirect3DTexture9* s_LastBound = nullptr;
// The table given to TexturesM_SetBuiltinTable: a count word, then a size word and an offset word
// per entry.
const uint8_t* s_BuiltinTable = nullptr;
// Pre-incremented for each record, so the first serial is 1 and 0 never marks a texture.
uint64_t s_LastSerial = 0;

IDirect3DSurface9* Surface(const SDeviceTexture* t) { return static_cast<IDirect3DSurface9*>(t->surface); }
IDirect3DSurface9* DepthSurface(const SDeviceTexture* t) { return static_cast<IDirect3DSurface9*>(t->depthSurface); }

// Maps engine formats 1 to 11 to device formats; any other value is passed on as a D3DFORMAT as it
// stands.
D3DFORMAT DeviceFormat(int format)
{
    switch (format) {
    case 1: return D3DFMT_DXT1;
    case 2: return D3DFMT_DXT2;
    case 3: return D3DFMT_DXT3;
    case 4: return D3DFMT_DXT4;
    case 5: return D3DFMT_DXT5;
    case 6: return D3DFMT_A8R8G8B8;
    case 7: return D3DFMT_D32;
    case 8: return D3DFMT_D24S8;
    case 9: return D3DFMT_R16F;
    case 10: return D3DFMT_R32F;
    case 11: return D3DFMT_A4R4G4B4;
    default: return (D3DFORMAT)format;
    }
}

// Only A4R4G4B4 pixels take 2 bytes; every other format, the compressed ones too, is handled as 4
// bytes a pixel in the CPU copy.
int BytesPerPixel(const SDeviceTexture* t) { return t->format == TEXTURE_FORMAT_A4R4G4B4 ? 2 : 4; }

// Packs the sides and level count into 13, 13 and 6 bits, as TexturesM_Width and TexturesM_Height
// read them back. For example, 256 x 128 with one level gives 255 | 127 << 13 = 0x000FE0FF. A side
// of 8193 would read back as 1, so callers keep sides at 8192 or less.
uint32_t SizeWord(int width, int height, int levels)
{
    return (uint32_t)((width - 1) & 0x1FFF) | (uint32_t)((height - 1) & 0x1FFF) << 13 |
           (uint32_t)((levels - 1) & 0x3F) << 26;
}

// A new record on the list with a cleared pixel copy of width x height.
SDeviceTexture* NewRecord(int width, int height, int levels, int format)
{
    auto* t = static_cast<SDeviceTexture*>(MemoryManager_Alloc(sizeof(SDeviceTexture)));
    t->sizeWord = SizeWord(width, height, levels < 1 ? 1 : levels);
    t->format = format;
    t->serial = ++s_LastSerial;
    // The copy is sized at 4 bytes a pixel even for 2-byte formats. It has 16 bytes of slack so
    // that its start can be rounded up to a 16-byte boundary: a block at 0x1008 gives pixels at
    // 0x1010.
    t->pixelBlock = MemoryManager_Alloc((size_t)width * (size_t)height * 4 + 16);
    t->pixels = reinterpret_cast<uint32_t*>(((uintptr_t)t->pixelBlock + 15) & ~(uintptr_t)15);
    // New records go to the head, so the list runs newest first.
    t->next = g_DeviceTextures;
    g_DeviceTextures = t;
    return t;
}

void Unlink(SDeviceTexture* t)
{
    // Walks the links by address, so the head and inner records are unlinked the same way; a
    // record not on the list is left alone.
    for (SDeviceTexture** p = &g_DeviceTextures; *p != nullptr; p = &(*p)->next)
        if (*p == t) {
            *p = t->next;
            return;
        }
}

void DeleteRecord(SDeviceTexture* t)
{
    // Frees only the record and its pixel copy; callers release the device texture and surfaces
    // first.
    Unlink(t);
    MemoryManager_Free(t->pixelBlock);
    MemoryManager_Free(t);
}

// Level 0 of the texture as the surface it draws from.
void TakeLevelZero(SDeviceTexture* t)
{
    IDirect3DSurface9* level = nullptr;
    // GetSurfaceLevel adds a reference, which Free releases through t->surface; on failure the
    // surface field is not changed.
    if (t->texture != nullptr && t->texture->GetSurfaceLevel(0, &level) == D3D_OK) t->surface = level;
}

// Copies the CPU-side rows of a level into locked memory with its pitch.
void CopyLevel(const SDeviceTexture* t, int level, uint8_t* dest, int pitch)
{
    // Each side halves per level but never drops below 1: a 256-wide texture at level 3 copies 32
    // columns, and a 2-wide one copies 1. Source rows are read from the start of the CPU copy at
    // that level's row length.
    const int w = TexturesM_Width(t) >> level ? TexturesM_Width(t) >> level : 1;
    const int h = TexturesM_Height(t) >> level ? TexturesM_Height(t) >> level : 1;
    const int bpp = BytesPerPixel(t);
    const uint8_t* src = reinterpret_cast<const uint8_t*>(t->pixels);
    for (int y = 0; y < h; ++y) std::memcpy(dest + (size_t)y * pitch, src + (size_t)y * w * bpp, (size_t)w * bpp);
}

// Sends a level through a system-memory staging texture (textures that
// are not in the managed pool).
bool UploadStaged(SDeviceTexture* t, int level, uint32_t lockFlags)
{
    IDirect3DTexture9* staging = nullptr;
    // The staging texture has one level the size of level 0, in system memory and in the device
    // texture's own format, so UpdateTexture can copy between them.
    if (g_Device->CreateTexture((uint32_t)TexturesM_Width(t), (uint32_t)TexturesM_Height(t), 1, 0,
                                t->texture->GetFormat(), D3DPOOL_SYSTEMMEM, &staging, nullptr) != D3D_OK) {
        g_DebugConsole->Output("Failed CreateTexture on SystemMem");
        return false;
    }
    D3DLOCKED_RECT locked{};
    if (staging->LockRect(0, &locked, nullptr, lockFlags) != D3D_OK) {
        staging->Release();
        return false;
    }
    CopyLevel(t, level, static_cast<uint8_t*>(locked.pBits), locked.Pitch);
    staging->UnlockRect(0);
    // Marks the whole texture dirty so UpdateTexture copies all of it, also when the staging lock
    // used D3DLOCK_NO_DIRTY_UPDATE.
    t->texture->AddDirtyRect(nullptr);
    const bool ok = g_Device->UpdateTexture(staging, t->texture) == D3D_OK;
    // Released whether or not the update succeeded.
    staging->Release();
    return ok;
}

// Decodes an image file held in memory into 0xAARRGGBB pixels (a new
// memory-manager block the caller frees).
uint32_t* DecodeImage(const uint8_t* data, int size, int* width, int* height)
{
    // The decoder is chosen by the leading bytes: the JPEG start marker, a GIF header, or the
    // first four bytes of the PNG signature. Anything else gives null.
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return JPEG_Decode(data, size, width, height);
    if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0) return GIF_Decode(data, size, width, height);
    if (size >= 4 && data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0) {
        // The pixels are copied into a block the caller owns before PNG_Free runs, and PNG_Free
        // runs whether or not PNG_Load succeeded.
        uint32_t* held = PNG_Load(data, size, width, height, 0);
        uint32_t* copy = nullptr;
        if (held != nullptr && *width > 0 && *height > 0) {
            copy = static_cast<uint32_t*>(MemoryManager_AllocNoClear((size_t)*width * (size_t)*height * 4));
            std::memcpy(copy, held, (size_t)*width * (size_t)*height * 4);
        }
        PNG_Free();
        return copy;
    }
    return nullptr;
}

uint32_t ReadU32(const uint8_t* p)
{
    // memcpy reads the four bytes at any alignment, in the host's byte order.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

int TexturesM_GetMaxTextureSize()
{
    // A texture's record holds each side in 13 bits: a larger device limit
    // cannot be used.
    constexpr uint32_t RECORD_LIMIT = 0x1FFF + 1;
    uint32_t w = g_DeviceCaps.MaxTextureWidth, h = g_DeviceCaps.MaxTextureHeight;
    // When either cap is zero, 8192 is returned. Otherwise the smaller side, at most 8192, is
    // returned: caps of 16384 x 16384 give 8192, and 4096 x 2048 give 2048.
    if (w == 0 || h == 0) return (int)RECORD_LIMIT;
    const uint32_t side = w < h ? w : h;
    return (int)(side < RECORD_LIMIT ? side : RECORD_LIMIT);
}

int TexturesM_RoundSize(int size)
{
    const int limit = TexturesM_GetMaxTextureSize();
    int p = 1;
    while (p < size && p < limit) p <<= 1;
    return p > limit ? limit : p;
}

SDeviceTexture* TexturesM_Create(int width, int height, int levels, bool renderTarget, int format)
{
    // Sampled textures are rounded up to powers of two, so 100 x 50 becomes 128 x 64. Render
    // targets keep their size and must fit the 13-bit sides of the size word.
    if (g_Device == nullptr || width <= 0 || height <= 0) return nullptr;
    if (!renderTarget) {
        width = TexturesM_RoundSize(width);
        height = TexturesM_RoundSize(height);
    } else if (width > 8192 || height > 8192) {
        return nullptr; // the size word holds at most 8192
    }
    // The record and its pixel copy exist before any device call, so every failure below goes
    // through DeleteRecord.
    SDeviceTexture* t = NewRecord(width, height, levels, format);
    const D3DFORMAT d3dFormat = DeviceFormat(format);
    HRESULT hr;
    if (renderTarget) {
        hr = g_Device->CreateTexture((uint32_t)width, (uint32_t)height, 1, D3DUSAGE_RENDERTARGET, d3dFormat,
                                     D3DPOOL_DEFAULT, &t->texture, nullptr);
        // Without multisampling the texture's own level is drawn into, so
        // sampling it needs no resolve; a multisampled target draws into a
        // surface of its own that is resolved into the texture before use.
        if (hr == D3D_OK && g_PendingMultiSample > 0) {
            // The multisample type comes from g_PendingMultiSample, and the depth surface below
            // uses the same type so that the two can be bound together.
            IDirect3DSurface9* surface = nullptr;
            hr = g_Device->CreateRenderTarget((uint32_t)width, (uint32_t)height, d3dFormat, g_PendingMultiSample, 0, 0,
                                              &surface, nullptr);
            t->surface = surface;
            // Set before the result is checked. On failure the cleanup below releases the surface;
            // on success ResolveRenderTarget copies it into the texture.
            t->flags |= TEXTURE_FLAG_OWN_TARGET;
        }
        if (hr == D3D_OK) {
            IDirect3DSurface9* depth = nullptr;
            // Each render target gets its own depth-stencil surface in the presentation's depth
            // format; SetRenderTarget binds it for slot 0.
            hr = g_Device->CreateDepthStencilSurface((uint32_t)width, (uint32_t)height,
                                                     g_PresentParams.AutoDepthStencilFormat, g_PendingMultiSample, 0,
                                                     1, &depth, nullptr);
            t->depthSurface = depth;
        }
    } else {
        hr = g_Device->CreateTexture((uint32_t)width, (uint32_t)height, 1, 0, d3dFormat, (D3DPOOL)g_ManagedPool,
                                     &t->texture, nullptr);
    }
    if (hr != D3D_OK) {
        g_DebugConsole->Output("CreateTexture failed - %08x\n", (unsigned)hr);
        // Releases whatever was created before the call that failed, then drops the record.
        if (t->surface) Surface(t)->Release();
        if (t->depthSurface) DepthSurface(t)->Release();
        if (t->texture) t->texture->Release();
        DeleteRecord(t);
        return nullptr;
    }
    // A multisampled target keeps its own surface; every other texture uses level 0, both for
    // drawing into it and for uploads.
    if (t->surface == nullptr) TakeLevelZero(t);
    // Render targets count as default-pool; other textures follow g_ManagedPool. Upload locks
    // managed textures directly and stages the rest.
    t->flags |= (renderTarget || g_ManagedPool == D3DPOOL_DEFAULT) ? TEXTURE_FLAG_DEFAULT : TEXTURE_FLAG_MANAGED;
    return t;
}

SDeviceTexture* TexturesM_CreateFromPixels(const void* pixels, int width, int height, STextureInfo* info)
{
    // Creation rounds the size, so info reports the rounded texture, while Upload copies only
    // width x height into its top-left corner.
    SDeviceTexture* t = TexturesM_Create(width, height, 1, false, TEXTURE_FORMAT_A8R8G8B8);
    if (t == nullptr) return nullptr;
    TexturesM_Upload(t, 0, width, height, pixels);
    if (info != nullptr) {
        info->width = TexturesM_Width(t);
        info->height = TexturesM_Height(t);
        info->bits = 32;
        info->levels = 1;
        info->format = TEXTURE_FORMAT_A8R8G8B8;
    }
    return t;
}

SDeviceTexture* TexturesM_CreateFromMemory(const void* data, int size, STextureInfo* info, int format)
{
    if (g_Device == nullptr || data == nullptr || size <= 0) return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // A RAW block has a 16-byte header of tag, width, height and kind, then the pixels: kind 0 is
    // 4-byte R G B A, and kind 1 is 16-bit.
    if (size >= 16 && std::memcmp(bytes, "RAW ", 4) == 0) {
        const uint32_t w = ReadU32(bytes + 4), h = ReadU32(bytes + 8), kind = ReadU32(bytes + 12);
        if (kind > 1 || !Image_SizeAllowed(w, h)) return nullptr;
        const int bpp = kind == 0 ? 4 : 2;
        // Computed in 64 bits so that a large header cannot wrap. For example, 4 x 4 pixels of
        // kind 0 need 64 bytes, so size must be at least 80.
        if ((uint64_t)w * h * bpp > (uint64_t)(size - 16)) return nullptr; // the pixels must all be there
        // The block may lie in read-only data: the pixels are converted in a copy.
        const size_t count = (size_t)w * h;
        auto* pixels = static_cast<uint8_t*>(MemoryManager_AllocNoClear(count * bpp));
        std::memcpy(pixels, bytes + 16, count * bpp);
        if (kind == 0) {
            for (size_t i = 0; i < count; ++i) std::swap(pixels[i * 4], pixels[i * 4 + 2]); // R G B A -> B G R A
        } else {
            for (size_t i = 0; i < count; ++i) {
                uint16_t p;
                std::memcpy(&p, pixels + i * 2, 2);
                // Reverses the order of the four nibbles, so 0x1234 becomes 0x4321, before the
                // pixels go to an A4R4G4B4 texture.
                p = (uint16_t)((p & 0xF) << 12 | (p & 0xF0) << 4 | (p >> 4 & 0xF0) | p >> 12);
                std::memcpy(pixels + i * 2, &p, 2);
            }
        }
        const int fmt = kind == 0 ? TEXTURE_FORMAT_A8R8G8B8 : TEXTURE_FORMAT_A4R4G4B4;
        // A levels value of 0 becomes one level in NewRecord. The texture is rounded up like any
        // other, and Upload puts the block's pixels in its top-left corner.
        SDeviceTexture* t = TexturesM_Create((int)w, (int)h, 0, false, fmt);
        if (t != nullptr) TexturesM_Upload(t, 0, (int)w, (int)h, pixels);
        MemoryManager_Free(pixels);
        // info reports the block's own size, not the rounded texture's, and is filled even when
        // creation failed.
        if (info != nullptr) *info = STextureInfo{(int32_t)w, (int32_t)h, kind == 0 ? 32 : 16, 1, fmt};
        return t;
    }

    // An image file: decoded and kept at its own size (the device samples
    // textures of any size), so that texel sizes follow the image.
    int w = 0, h = 0;
    uint32_t* pixels = DecodeImage(bytes, size, &w, &h);
    // An image larger than the device limit on either side is refused rather than scaled.
    if (pixels == nullptr || w <= 0 || h <= 0 || w > TexturesM_GetMaxTextureSize() || h > TexturesM_GetMaxTextureSize()) {
        MemoryManager_Free(pixels);
        return nullptr;
    }
    (void)format; // the image gives its format: 32-bit pixels
    // Made directly rather than through TexturesM_Create, so the size is not rounded. If the
    // device texture cannot be made, the record is still returned with only its pixel copy.
    SDeviceTexture* t = NewRecord(w, h, 1, TEXTURE_FORMAT_A8R8G8B8);
    if (g_Device->CreateTexture((uint32_t)w, (uint32_t)h, 1, 0, D3DFMT_A8R8G8B8, (D3DPOOL)g_ManagedPool, &t->texture,
                                nullptr) != D3D_OK)
        t->texture = nullptr;
    if (t->texture != nullptr) {
        TakeLevelZero(t);
        t->flags = g_ManagedPool == D3DPOOL_DEFAULT ? TEXTURE_FLAG_DEFAULT : TEXTURE_FLAG_MANAGED;
        TexturesM_Upload(t, 0, w, h, pixels);
    }
    MemoryManager_Free(pixels);
    if (info != nullptr) *info = STextureInfo{w, h, 32, 1, TEXTURE_FORMAT_A8R8G8B8};
    return t;
}

bool TexturesM_Upload(SDeviceTexture* t, int level, int width, int height, const void* pixels)
{
    if (t == nullptr || pixels == nullptr || width <= 0 || height <= 0) return false;
    const int tw = TexturesM_Width(t), th = TexturesM_Height(t);
    auto* dest = reinterpret_cast<uint8_t*>(t->pixels);
    const auto* src = static_cast<const uint8_t*>(pixels);
    if (t->format == TEXTURE_FORMAT_A4R4G4B4) {
        // Only the overlap of the given size and the texture size is copied, at the source's
        // stride of width and the copy's stride of the texture width; the rest of the copy keeps
        // its contents. For example, 100 x 50 into 128 x 64 copies 50 rows of 400 bytes.
        const int w = width < tw ? width : tw, h = height < th ? height : th;
        for (int y = 0; y < h; ++y) std::memcpy(dest + (size_t)y * tw * 2, src + (size_t)y * width * 2, (size_t)w * 2);
    } else {
        const int w = width < tw ? width : tw, h = height < th ? height : th;
        for (int y = 0; y < h; ++y) std::memcpy(dest + (size_t)y * tw * 4, src + (size_t)y * width * 4, (size_t)w * 4);
    }
    // The CPU copy is written even when there is no device texture, so a false result still leaves
    // the new pixels in the record.
    if (t->texture == nullptr || g_Device == nullptr) return false;
    if (t->flags & TEXTURE_FLAG_MANAGED) {
        D3DLOCKED_RECT locked{};
        // Managed textures are locked and written in place; the others go through a system-memory
        // staging texture.
        if (t->texture->LockRect((uint32_t)level, &locked, nullptr, 0) != D3D_OK) return false;
        CopyLevel(t, level, static_cast<uint8_t*>(locked.pBits), locked.Pitch);
        t->texture->UnlockRect((uint32_t)level);
        return true;
    }
    return UploadStaged(t, level, 0);
}

bool TexturesM_UploadRect(SDeviceTexture* t, int x, int y, int width, int height)
{
    if (t == nullptr || t->pixels == nullptr) return false;
    // Sends part of the CPU copy that is already written. With no device texture there is nothing
    // to send, and that counts as success.
    if (t->texture == nullptr || g_Device == nullptr) return true;
    const int tw = TexturesM_Width(t), th = TexturesM_Height(t);
    // Clips to the texture. For example, x = -3 with width 10 becomes x = 0 with width 7, and x =
    // 60 with width 10 on a 64-wide texture becomes width 4. A rectangle wholly outside is a
    // successful no-op.
    if (x < 0) width += x, x = 0;
    if (y < 0) height += y, y = 0;
    if (x >= tw || y >= th || width <= 0 || height <= 0) return true;
    if (x + width > tw) width = tw - x;
    if (y + height > th) height = th - y;
    if (t->flags & TEXTURE_FLAG_MANAGED) {
        D3DLOCKED_RECT locked{};
        const D3DRECT rect{x, y, x + width, y + height};
        if (t->texture->LockRect(0, &locked, &rect, 0) != D3D_OK) return false;
        const int bpp = BytesPerPixel(t);
        const auto* src = reinterpret_cast<const uint8_t*>(t->pixels);
        // Locking a rectangle makes pBits point at its top-left corner, so each row is copied from
        // the matching place in the CPU copy at the lock's pitch.
        for (int row = 0; row < height; ++row)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + (size_t)row * locked.Pitch,
                        src + ((size_t)(y + row) * tw + x) * bpp, (size_t)width * bpp);
        t->texture->UnlockRect(0);
        return true;
    }
    // Outside the managed pool, the whole of level 0 is sent, not only the rectangle.
    return UploadStaged(t, 0, D3DLOCK_NO_DIRTY_UPDATE);
}

void TexturesM_SetTexture(int stage, SDeviceTexture* t)
{
    // Stages 0 to 8 are accepted; a null texture unbinds the stage without touching the change
    // count.
    if (g_Device == nullptr || stage < 0 || stage > 8) return;
    if (t == nullptr) {
        g_Device->SetTexture((uint32_t)stage, nullptr);
        return;
    }
    // A target drawn into since its last resolve is resolved before binding, so sampling sees its
    // latest pixels.
    if (t->flags & TEXTURE_FLAG_DRAWN) TexturesM_ResolveRenderTarget(t);
    g_Device->SetTexture((uint32_t)stage, t->texture);
    if (t->texture != s_LastBound) {
        ++g_TextureChanges;
        s_LastBound = t->texture;
    }
}

void TexturesM_ResolveRenderTarget(SDeviceTexture* t)
{
    if (t == nullptr) return;
    // The drawn flag is cleared for every target, including those whose pixels need no copy.
    t->flags &= ~TEXTURE_FLAG_DRAWN;
    // A target drawn through the texture's own level holds its pixels already.
    if (!(t->flags & TEXTURE_FLAG_OWN_TARGET) || g_Device == nullptr || t->texture == nullptr || t->surface == nullptr)
        return;
    IDirect3DSurface9* level = nullptr;
    if (t->texture->GetSurfaceLevel(0, &level) != D3D_OK || level == nullptr) return;
    // Copies the multisampled surface into level 0 with linear filtering; the reference
    // GetSurfaceLevel added to the level is released afterwards.
    g_Device->StretchRect(Surface(t), nullptr, level, nullptr, D3DTEXF_LINEAR);
    level->Release();
}

bool TexturesM_SetRenderTarget(int slot, SDeviceTexture* t)
{
    if (g_Device == nullptr) return false;
    // Pending batched drawing goes to the old target before anything changes, even when the slot
    // then turns out to be out of range.
    GraphicsFlush();
    if (slot < 0 || slot >= g_MaxRenderTargets) return false;
    HRESULT hr = g_Device->SetRenderTarget((uint32_t)slot, t ? Surface(t) : nullptr);
    // Only slot 0 binds a depth surface, the texture's or none; for slot 0 the result returned is
    // that of the depth call.
    if (slot == 0) hr = g_Device->SetDepthStencilSurface(t ? DepthSurface(t) : nullptr);
    g_TargetTextures[slot] = t;
    // Marked drawn when bound, so the next SetTexture of it resolves it.
    if (t != nullptr) t->flags |= TEXTURE_FLAG_DRAWN;
    return hr == D3D_OK;
}

bool TexturesM_PushRenderTarget()
{
    if (g_RenderTargetDepth >= RENDER_TARGET_LEVELS || g_Device == nullptr) return false;
    SRenderTargetLevel& level = s_RenderTargetStack[g_RenderTargetDepth];
    // Cleared first so that slots the loop does not read stay null.
    std::memset(&level, 0, sizeof level);
    for (int slot = 0; slot < g_MaxRenderTargets && slot < 4; ++slot) {
        // GetRenderTarget and GetDepthStencilSurface each add a reference, which Pop or Discard
        // releases. Push does not flush, because no target changes.
        if (g_Device->GetRenderTarget((uint32_t)slot, &level.surfaces[slot]) != D3D_OK) level.surfaces[slot] = nullptr;
        level.textures[slot] = g_TargetTextures[slot];
    }
    if (g_Device->GetDepthStencilSurface(&level.depth) != D3D_OK) level.depth = nullptr;
    ++g_RenderTargetDepth;
    return true;
}

bool TexturesM_PopRenderTarget()
{
    if (g_Device == nullptr || g_RenderTargetDepth <= 0) return false;
    // Flushed before the targets change, as SetRenderTarget does.
    GraphicsFlush();
    --g_RenderTargetDepth;
    SRenderTargetLevel& level = s_RenderTargetStack[g_RenderTargetDepth];
    bool ok = true;
    for (int slot = 0; slot < g_MaxRenderTargets && slot < 4; ++slot) {
        if (g_Device->SetRenderTarget((uint32_t)slot, level.surfaces[slot]) != D3D_OK) ok = false;
        if (level.surfaces[slot]) level.surfaces[slot]->Release();
        level.surfaces[slot] = nullptr;
        g_TargetTextures[slot] = level.textures[slot];
        // Restored textures are marked drawn again, so sampling them later resolves what was drawn
        // into them.
        if (level.textures[slot]) level.textures[slot]->flags |= TEXTURE_FLAG_DRAWN;
    }
    if (g_Device->SetDepthStencilSurface(level.depth) != D3D_OK) ok = false;
    if (level.depth) level.depth->Release();
    level.depth = nullptr;
    return ok;
}

void TexturesM_DiscardRenderTargets()
{
    // The saved levels go without being restored: the targets stay as they are.
    g_RenderTargetDepth = 0;
    // Walks every level, not only those up to the old depth; Pop nulls what it releases, so only
    // levels still pushed hold references.
    for (SRenderTargetLevel& level : s_RenderTargetStack) {
        for (IDirect3DSurface9*& s : level.surfaces)
            if (s) s->Release(), s = nullptr;
        if (level.depth) level.depth->Release(), level.depth = nullptr;
    }
}

void TexturesM_PopAllRenderTargets()
{
    // Any failed pop, whether from a device call or a missing device, discards the remaining
    // levels; Discard sets the depth to 0, which ends the loop.
    while (g_RenderTargetDepth > 0)
        // Without a device nothing can be restored; the saved references go.
        if (!TexturesM_PopRenderTarget()) TexturesM_DiscardRenderTargets();
}

void TexturesM_Free(SDeviceTexture* t)
{
    if (t == nullptr) return;
    if (g_BatchTexture == t) {
        // Pending vertices on it go first; the batch then forgets it.
        GraphicsFlush();
        g_BatchTexture = nullptr;
    }
    // Saved and current target references are cleared so that a later pop or flag write never
    // reaches the freed record.
    for (int d = 0; d < g_RenderTargetDepth; ++d)
        for (SDeviceTexture*& saved : s_RenderTargetStack[d].textures)
            if (saved == t) saved = nullptr;
    for (SDeviceTexture*& current : g_TargetTextures)
        if (current == t) current = nullptr;
    // Forgotten so that a new texture made at the same address counts as a change when it is
    // bound.
    if (t->texture == s_LastBound) s_LastBound = nullptr;
    if (t->surface) Surface(t)->Release();
    if (t->depthSurface) DepthSurface(t)->Release();
    if (t->texture) t->texture->Release();
    DeleteRecord(t);
}

// Kept by pointer, not copied, so the table must stay valid for later CreateBuiltin calls.
void TexturesM_SetBuiltinTable(const void* table) { s_BuiltinTable = static_cast<const uint8_t*>(table); }

SDeviceTexture* TexturesM_CreateBuiltin(int index)
{
    if (s_BuiltinTable == nullptr || index < 0) return nullptr;
    const int32_t count = (int32_t)ReadU32(s_BuiltinTable);
    if (index >= count) return nullptr;
    // Entry i's size and offset follow the count word. For example, index 2 reads its size at byte
    // 20 and its offset at byte 24, and the offset is counted from the start of the table.
    const int32_t size = (int32_t)ReadU32(s_BuiltinTable + 4 * (2 * index + 1));
    const int32_t offset = (int32_t)ReadU32(s_BuiltinTable + 4 * (2 * index + 2));
    STextureInfo scratch{};
    // The reported info is discarded, and format 0 leaves the format to the data.
    return TexturesM_CreateFromMemory(s_BuiltinTable + offset, size, &scratch, 0);
}
