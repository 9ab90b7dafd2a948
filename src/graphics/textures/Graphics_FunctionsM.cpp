// Pixel read-back and copies through the device: see Graphics_FunctionsM.h.
#include "graphics/textures/Graphics_FunctionsM.h"

#include <algorithm>
#include <cstring>

#include "base/MemoryManager.h"
#include "graphics/state/Graphics_DisplayState.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "graphics/state/TexturesM.h"
#include "graphics/device/D3D9_Device.h"

namespace {

int TextureWidth(const SDeviceTexture* t) { return TexturesM_Width(t); }
int TextureHeight(const SDeviceTexture* t) { return TexturesM_Height(t); }
// The texture's render surface. The non-managed paths below refuse a texture that has none.
IDirect3DSurface9* RenderSurface(const SDeviceTexture* t) { return static_cast<IDirect3DSurface9*>(t->surface); }

// A cleared block of width x height pixels; null when it would not fit in
// one memory block.
uint32_t* NewBlock(int width, int height)
{
    // The pixel count first: two sides near 2^31 make a byte count beyond
    // 64 bits.
    if (width <= 0 || height <= 0 || (int64_t)width * height > 0x7FFFFFFF / 4) return nullptr;
    // The limit is 0x7FFFFFFF / 4 = 536870911 pixels. For example, 32768 x 16384 = 536870912
    // pixels is one too many and gives null. Anything under the limit keeps the byte count below
    // 2^31.
    return static_cast<uint32_t*>(MemoryManager_Alloc((int64_t)width * height * 4));
}

// Copies `rows` rows of `rowBytes` bytes between two pitches.
void CopyRows(uint8_t* dest, int64_t destPitch, const uint8_t* src, int64_t srcPitch, int rows, int64_t rowBytes)
{
    // Each row moves by its own pitch. A locked rectangle's pitch may be wider than the row, and
    // only rowBytes are copied, so the padding between rows is never touched. The products are
    // 64-bit because the pitches are int64_t.
    for (int i = 0; i < rows; ++i) std::memcpy(dest + i * destPitch, src + i * srcPitch, (size_t)rowBytes);
}

// Cuts a rectangle at (x, y) to a size limit; the new extent (may be <= 0).
int Clip(int at, int extent, int limit) { return (int64_t)at + extent > limit ? (int)((int64_t)limit - at) : extent; }

} // namespace

// Clips the request to the screen and then to render target 0. It copies that rectangle into a
// fresh staging target, locks that target and copies it out into tight rows. Every surface
// obtained from the device is released on each exit.
uint32_t* Graphics_ReadScreenPixels(int sw, int sh, int x, int y, int* width, int* height)
{
    if (g_Device == nullptr || width == nullptr || height == nullptr) return nullptr;
    // Batched vertices must reach the target before its pixels are read.
    GraphicsFlush();
    int w = *width, h = *height;
    if (x < 0) x = 0;
    // A negative x only moves the corner to 0; the width is not shortened by it. For example, x =
    // 100, w = 50, sw = 120 gives w = 20.
    w = Clip(x, w, sw);
    if (y < 0) y = 0;
    h = Clip(y, h, sh);
    if (w <= 0 || h <= 0) return nullptr;

    // The source: render target 0, the back buffer unless a surface is set.
    IDirect3DSurface9* source = nullptr;
    // GetRenderTarget adds a reference, so each later exit releases source.
    if (g_Device->GetRenderTarget(0, &source) != D3D_OK || source == nullptr) return nullptr;
    IDirect3DSurface9* back = nullptr;
    int limitW = (int)source->GetWidth(), limitH = (int)source->GetHeight();
    if (g_Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) == D3D_OK) {
        // When target 0 is the back buffer, the limit is the recorded back buffer size rather than
        // the surface's reported size.
        if (back == source) limitW = g_BackBufferWidth, limitH = g_BackBufferHeight;
        back->Release();
    }
    // The second clip uses the target's limits. Its result is what the caller gets back through
    // *width and *height.
    w = Clip(x, w, limitW);
    h = Clip(y, h, limitH);
    *width = w;
    *height = h;
    if (w <= 0 || h <= 0) {
        source->Release();
        return nullptr;
    }

    IDirect3DSurface9* target = nullptr;
    // The staging target's sides are rounded up to a multiple of 8. For example, w = 13 gives (13
    // + 7) & ~7 = 16. Only its top-left w x h part is written and read.
    if (g_Device->CreateRenderTarget((uint32_t)(w + 7) & ~7u, (uint32_t)(h + 7) & ~7u, D3DFMT_A8R8G8B8, 0, 0, 1,
                                     &target, nullptr) != D3D_OK) {
        source->Release();
        return nullptr;
    }
    const RECT from{x, y, x + w, y + h}, to{0, 0, w, h};
    // The from and to rectangles have the same size, so this is a 1:1 copy and the filter does not
    // blend pixels.
    const HRESULT hr = g_Device->StretchRect(source, &from, target, &to, D3DTEXF_LINEAR);
    source->Release();
    // The pixel block is allocated only when the copy succeeded.
    uint32_t* block = hr == D3D_OK ? NewBlock(w, h) : nullptr;
    D3DLOCKED_RECT locked{};
    // If the lock fails, the block is freed and null is returned.
    if (block != nullptr && target->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) {
        MemoryManager_Free(block);
        block = nullptr;
    }
    if (block != nullptr) {
        // Copies w * 4 bytes per row, from the locked pitch into tight rows.
        CopyRows(reinterpret_cast<uint8_t*>(block), (int64_t)w * 4, static_cast<uint8_t*>(locked.pBits), locked.Pitch,
                 h, (int64_t)w * 4);
        target->UnlockRect();
    }
    // The staging target is released on every path once it has been created.
    target->Release();
    return block;
}

// Managed textures are locked and copied directly. Other textures go through their render surface
// into a width x height render target, which is then locked and copied out.
uint32_t* Graphics_ReadTextureRect(SDeviceTexture* texture, int x, int y, int width, int height)
{
    if (g_Device == nullptr || texture == nullptr || texture->texture == nullptr) return nullptr;
    GraphicsFlush();
    // Negative x and y only move the corner to 0; width and height stay as asked.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (width <= 0 || height <= 0) return nullptr;
    // cw and ch are the part that lies inside the texture, while the block keeps the full width x
    // height. For example, texture width 64, x = 60, width = 10 gives cw = 4.
    const int cw = Clip(x, width, TextureWidth(texture)), ch = Clip(y, height, TextureHeight(texture));
    if (cw <= 0 || ch <= 0) return nullptr;
    uint32_t* block = NewBlock(width, height);
    if (block == nullptr) return nullptr;
    auto* out = reinterpret_cast<uint8_t*>(block);

    // A managed texture's level 0 is locked over just the clipped rectangle.
    if (texture->flags & TEXTURE_FLAG_MANAGED) {
        D3DLOCKED_RECT locked{};
        const D3DRECT rect{x, y, x + cw, y + ch};
        if (texture->texture->LockRect(0, &locked, &rect, 0) != D3D_OK) {
            MemoryManager_Free(block);
            return nullptr;
        }
        // Block rows are width * 4 bytes apart, and only cw * 4 bytes of ch rows are filled. With
        // width 10 and cw 4, each row fills 16 of its 40 bytes.
        CopyRows(out, (int64_t)width * 4, static_cast<uint8_t*>(locked.pBits), locked.Pitch, ch, (int64_t)cw * 4);
        texture->texture->UnlockRect(0);
        return block;
    }

    // Non-managed textures are read through their render surface.
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* surface = RenderSurface(texture);
    if (surface == nullptr ||
        g_Device->CreateRenderTarget((uint32_t)width, (uint32_t)height, D3DFMT_A8R8G8B8, 0, 0, 1, &target, nullptr) !=
            D3D_OK) {
        MemoryManager_Free(block);
        return nullptr;
    }
    // The clipped part of the texture lands at the top-left of the staging target.
    const RECT from{x, y, x + cw, y + ch}, to{0, 0, cw, ch};
    D3DLOCKED_RECT locked{};
    // A failed copy or a failed lock frees both the block and the target.
    if (g_Device->StretchRect(surface, &from, target, &to, D3DTEXF_LINEAR) != D3D_OK ||
        target->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) {
        MemoryManager_Free(block);
        target->Release();
        return nullptr;
    }
    // Copies the whole width x height staging target, so the block takes that target's layout row
    // for row.
    CopyRows(out, (int64_t)width * 4, static_cast<uint8_t*>(locked.pBits), locked.Pitch, height, (int64_t)width * 4);
    target->UnlockRect();
    target->Release();
    return block;
}

// The same read as Graphics_ReadTextureRect, under another name.
uint32_t* Graphics_GetTextureData(SDeviceTexture* texture, int x, int y, int width, int height)
{
    return Graphics_ReadTextureRect(texture, x, y, width, height);
}

// The mirror of Graphics_ReadTextureRect. A managed texture is locked and written over the clipped
// rectangle. Any other texture gets the block uploaded into a staging render target, whose clipped
// top-left part is then copied onto the render surface at (x, y).
void Graphics_WriteTextureRect(const uint32_t* pixels, SDeviceTexture* texture, int x, int y, int width, int height)
{
    if (g_Device == nullptr || pixels == nullptr || texture == nullptr || texture->texture == nullptr) return;
    GraphicsFlush();
    if (y < 0) y = 0;
    // Negative x and y are moved to 0 before clipping; the size is not shortened by them.
    if (width < 1 || height < 1) return;
    if (x < 0) x = 0;
    const int cw = Clip(x, width, TextureWidth(texture)), ch = Clip(y, height, TextureHeight(texture));
    if (cw <= 0 || ch <= 0) return;
    const auto* in = reinterpret_cast<const uint8_t*>(pixels);

    if (texture->flags & TEXTURE_FLAG_MANAGED) {
        D3DLOCKED_RECT locked{};
        const D3DRECT rect{x, y, x + cw, y + ch};
        if (texture->texture->LockRect(0, &locked, &rect, 0) != D3D_OK) return;
        // Source rows advance by width * 4 bytes, and cw * 4 of them are copied. For example,
        // width 10 and cw 4 moves 40 bytes per row and copies 16.
        CopyRows(static_cast<uint8_t*>(locked.pBits), locked.Pitch, in, (int64_t)width * 4, ch, (int64_t)cw * 4);
        texture->texture->UnlockRect(0);
        return;
    }

    IDirect3DSurface9* surface = RenderSurface(texture);
    IDirect3DSurface9* target = nullptr;
    if (surface == nullptr ||
        g_Device->CreateRenderTarget((uint32_t)width, (uint32_t)height, D3DFMT_A8R8G8B8, 0, 0, 1, &target, nullptr) !=
            D3D_OK)
        return;
    D3DLOCKED_RECT locked{};
    if (target->LockRect(&locked, nullptr, 0) == D3D_OK) {
        // The whole block fills the staging target before the clipped part is copied on.
        CopyRows(static_cast<uint8_t*>(locked.pBits), locked.Pitch, in, (int64_t)width * 4, height, (int64_t)width * 4);
        target->UnlockRect();
        const RECT from{0, 0, cw, ch}, to{x, y, x + cw, y + ch};
        // The texture is marked drawn only when the copy onto its surface succeeded.
        if (g_Device->StretchRect(target, &from, surface, &to, D3DTEXF_LINEAR) == D3D_OK)
            texture->flags |= TEXTURE_FLAG_DRAWN;
    }
    // Released whether or not the lock succeeded.
    target->Release();
}

int32_t Graphics_CopyTextureRect(SDeviceTexture* dest, int dx, int dy, SDeviceTexture* source, int sx, int sy, int width,
                                 int height)
{
    // Refuses the call, with D3DERR_INVALIDCALL, when there is no device or either texture lacks a
    // render surface.
    if (g_Device == nullptr || dest == nullptr || source == nullptr || RenderSurface(dest) == nullptr ||
        RenderSurface(source) == nullptr)
        return D3DERR_INVALIDCALL;
    GraphicsFlush();
    // A corner outside one texture moves the other and shrinks the size
    // (worked out in 64 bits: the corners may lie anywhere in 32).
    int64_t x0 = dx, y0 = dy, s0 = sx, t0 = sy, w = width, h = height;
    // A negative source corner moves the destination by the same amount and shrinks the size. For
    // example, sx = -5, dx = 10, width = 20 gives w = 15, x0 = 15, s0 = 0.
    if (s0 < 0) w += s0, x0 -= s0, s0 = 0;
    if (t0 < 0) h += t0, y0 -= t0, t0 = 0;
    // Likewise, a negative destination corner moves the source.
    if (x0 < 0) w += x0, s0 -= x0, x0 = 0;
    if (y0 < 0) h += y0, t0 -= y0, y0 = 0;
    // The size is then cut to what is left of both textures from the two corners.
    w = std::min({w, TextureWidth(dest) - x0, TextureWidth(source) - s0});
    h = std::min({h, TextureHeight(dest) - y0, TextureHeight(source) - t0});
    if (w <= 0 || h <= 0) return D3D_OK;
    // Inside both textures now.
    dx = (int)x0, dy = (int)y0, sx = (int)s0, sy = (int)t0, width = (int)w, height = (int)h;
    const RECT from{sx, sy, sx + width, sy + height}, to{dx, dy, dx + width, dy + height};
    const HRESULT hr = g_Device->StretchRect(RenderSurface(source), &from, RenderSurface(dest), &to, D3DTEXF_LINEAR);
    // The destination is marked drawn whatever StretchRect returns.
    dest->flags |= TEXTURE_FLAG_DRAWN;
    return hr;
}

// Sets the device viewport directly, with the depth range 0..1. The sides are cast to unsigned. It
// does nothing without a device.
void Graphics_SetDeviceViewport(int x, int y, int width, int height)
{
    if (g_Device == nullptr) return;
    const D3DVIEWPORT9 vp{(uint32_t)x, (uint32_t)y, (uint32_t)width, (uint32_t)height, 0.0f, 1.0f};
    g_Device->SetViewport(&vp);
}
