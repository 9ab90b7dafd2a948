/*
 * Keeps the surface table, a hash from ids to SSurface records that each hold a render-target
 * texture id, together with the stack used by targets of slot 0. Creating a surface picks the next
 * free id and makes its texture; if the texture fails, the record is dropped. Resizing releases
 * the texture and creates it again under the same id. Setting slot 0 pushes a 14-int entry
 * (viewport, view area, angle bits, projection flag, the four targets) along with a device
 * render-target level; resetting pops both and restores the state. Drawing forwards to the texture
 * draws, and the application surface reaches the back buffer either by a plain copy or by a
 * stretched, letterboxed quad.
 */
#include "graphics/textures/Graphics_Surface.h"

#include <cstring>
#include <initializer_list>

#include "base/Bitmap.h"
#include "base/Buffer.h"
#include "base/Hash.h"
#include "base/MemoryManager.h"
#include "graphics/state/Graphics_DisplayState.h"
#include "graphics/textures/Graphics_FunctionsM.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/state/Shader.h"
#include "graphics/textures/Graphics_View.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "graphics/state/TexturesM.h"
#include "graphics/device/D3D9_Device.h"
#include "script/VM_Error.h"

Hash<SSurface>* g_Surfaces = nullptr;
int32_t g_NextSurfaceId = 0;
// The surface id bound to each of the four device target slots, or -1 for none.
int32_t g_RenderTargets[4] = {-1, -1, -1, -1};
// 36 entries of 14 ints each. g_SurfaceStackTop counts ints, not entries.
int32_t g_SurfaceStack[SURFACE_STACK_ENTRIES * SURFACE_STACK_ENTRY_SIZE] = {};
int32_t g_SurfaceStackTop = 0;

namespace {

// The script drawing wrappers take degrees; this factor turns them into the radians the texture
// draws use.
constexpr float kDegToRad = 0.01745329238474369f;

Hash<SSurface>& Table()
{
    // The table is made on first creation. Readers use g_Surfaces directly and treat a null table
    // as empty.
    if (g_Surfaces == nullptr) g_Surfaces = new Hash<SSurface>(128);
    return *g_Surfaces;
}

bool IsApplicationSurface(int id) { return id == g_ApplicationSurface; }

// The texture of a surface in the table, or -1.
int TextureOf(int id)
{
    SSurface* s = Surface_Get(id);
    return s ? s->texture : -1;
}

} // namespace

// Null as well while the table has not been made yet.
SSurface* Surface_Get(int id) { return g_Surfaces ? g_Surfaces->Find(id) : nullptr; }

bool Surface_Exists(int id) { return Surface_Get(id) != nullptr; }

int32_t Surface_GetWidth(int id)
{
    // The application surface answers with the size in the globals, not its record's size. An
    // unknown id gives -1.
    if (IsApplicationSurface(id)) return g_ApplicationSurfaceWidth;
    SSurface* s = Surface_Get(id);
    return s ? s->width : -1;
}

int32_t Surface_GetHeight(int id)
{
    if (IsApplicationSurface(id)) return g_ApplicationSurfaceHeight;
    SSurface* s = Surface_Get(id);
    return s ? s->height : -1;
}

int Surface_GetTexture(int id) { return TextureOf(id); }

// With id >= 0, makes a new texture for an existing record, as Surface_Resize does; an unknown id
// then gives -1. With id < 0, adds a new record under the next free id.
int Surface_Create(int width, int height, int id)
{
    Hash<SSurface>& table = Table();
    SSurface* s;
    if (id >= 0) {
        s = table.Find(id);
        if (s == nullptr) return -1;
    } else {
        // Scans upward past taken ids. For example, with next id 3 and ids 3 and 4 taken, the new
        // id is 5 and the next id becomes 6.
        id = g_NextSurfaceId;
        while (table.Find(id) != nullptr) ++id;
        s = static_cast<SSurface*>(MemoryManager_Alloc(sizeof(SSurface)));
        s->id = id;
        s->texture = -1;
        g_NextSurfaceId = id + 1;
        table.Insert(id, s);
    }
    // Width and height go into the record only after the texture exists.
    const int texture = Texture_Create(width, height, true);
    if (texture < 0 || Texture_GetDeviceTexture(texture) == nullptr) {
        // A slot whose device texture could not be made is no surface.
        if (texture >= 0) Texture_Free(texture);
        // The application surface's size drops to 1 x 1 when its texture cannot be made.
        if (IsApplicationSurface(id)) g_ApplicationSurfaceWidth = g_ApplicationSurfaceHeight = 1;
        // This also deletes a record being re-created, so a failed resize removes the surface
        // entirely.
        table.Delete(id, HASH_FREE_VALUE);
        return -1;
    }
    s->texture = texture;
    s->width = width;
    s->height = height;
    if (IsApplicationSurface(id)) {
        g_ApplicationSurfaceWidth = width;
        g_ApplicationSurfaceHeight = height;
    }
    return id;
}

// Unbinds the surface from every target slot and frees its texture, but keeps the record. The
// record is returned so the caller can delete it or create a texture for it again.
SSurface* Surface_Release(int id)
{
    SSurface* s = Surface_Get(id);
    if (s == nullptr) return nullptr;
    // The target of the first slot was set with a level of the stack: that
    // set is undone. The other slots are set without one; undoing a level
    // for them would undo the set of another surface (and the caller's reset
    // then one more), so only the slot itself lets go of the surface.
    if (g_RenderTargets[0] == id) Surface_ResetTarget();
    for (int slot = 1; slot < 4; ++slot)
        if (g_RenderTargets[slot] == id) {
            TexturesM_SetRenderTarget(slot, nullptr);
            g_RenderTargets[slot] = -1;
        }
    if (s->texture >= 0) Texture_Free(s->texture);
    s->texture = -1;
    return s;
}

// The application surface is freed only when force is set.
void Surface_Free(int id, bool force)
{
    if (IsApplicationSurface(id) && !force) return;
    if (Surface_Get(id) == nullptr) return;
    // Pending draws may still use the texture, so the batch goes out before the texture is freed.
    GraphicsFlush();
    Surface_Release(id);
    g_Surfaces->Delete(id, HASH_FREE_VALUE);
}

bool Surface_Resize(int id, int width, int height)
{
    GraphicsFlush();
    // An unknown id has no record, so the resize fails here.
    SSurface* s = Surface_Release(id);
    if (s == nullptr) return false;
    s->texture = -1;
    s->width = s->height = 0;
    if (IsApplicationSurface(id)) g_ApplicationSurfaceWidth = g_ApplicationSurfaceHeight = 1;
    // The same id and record get a new texture. If that texture fails, the record is gone and
    // false is returned.
    return Surface_Create(width, height, id) >= 0;
}

// Releases each surface's texture, then deletes all records. g_NextSurfaceId is kept;
// Surface_FreeTable resets it.
void Surface_FreeAll()
{
    if (g_Surfaces != nullptr) {
        HashIterator<SSurface> it;
        it.m_pHash = g_Surfaces;
        it.m_Bucket = 0;
        // Surface_Release does not remove the record, so walking the hash while releasing leaves
        // it intact.
        for (SSurface* s = it.SeekBucket(); s != nullptr; s = it.Next()) Surface_Release(s->id);
        g_Surfaces->DeleteAll(HASH_FREE_VALUE);
    }
    // Forgets the application surface's id, so no later id matches it.
    g_ApplicationSurface = APPLICATION_SURFACE_NO_ID;
}

void Surface_FreeTable()
{
    if (g_Surfaces) g_Surfaces->DeleteAll(HASH_FREE_VALUE);
    // DeleteAll has freed the records; this frees the table object itself.
    delete g_Surfaces;  // the bucket array
    g_Surfaces = nullptr;
    g_NextSurfaceId = 0;
}

// Surfaces are released first, while the texture table still exists, so their textures can be
// freed. Only then is the texture table shut down.
void Surface_Shutdown()
{
    Surface_FreeAll();
    Surface_FreeTable();
    Texture_Shutdown();
}

// Slots 0..3 are accepted. Only slot 0 pushes a stack entry and a device render-target level and
// switches the viewport and view area to the surface.
bool Surface_SetTarget(int slot, int id)
{
    if (slot < 0 || slot > 3 || g_Device == nullptr) return false;
    GraphicsFlush();
    SSurface* s = Surface_Get(id);
    if (s == nullptr) return false;
    // Already the target of that slot: true, with nothing pushed.
    if (g_RenderTargets[slot] == id) return true;
    SDeviceTexture* texture = Texture_GetDeviceTexture(s->texture);
    if (texture == nullptr) return false;
    // There is room while the top is at most 35 * 14 = 490, which allows 36 pushes. After them the
    // top is 504 and the call is refused.
    if (g_SurfaceStackTop > (SURFACE_STACK_ENTRIES - 1) * SURFACE_STACK_ENTRY_SIZE) return false;
    if (slot != 0) {
        // The slot is recorded before the device call, and stays recorded even if that call fails.
        g_RenderTargets[slot] = id;
        return TexturesM_SetRenderTarget(slot, texture);
    }
    // Entry layout: viewport in 0..3, view area in 4..7 (as ints), the angle's float bits in 8,
    // the projection override in 9, and the four target ids in 10..13.
    int32_t* e = &g_SurfaceStack[g_SurfaceStackTop];
    e[0] = g_Viewport.x;
    e[1] = g_Viewport.y;
    e[2] = g_Viewport.width;
    e[3] = g_Viewport.height;
    e[4] = (int32_t)g_ViewArea.x;
    e[5] = (int32_t)g_ViewArea.y;
    e[6] = (int32_t)g_ViewArea.width;
    e[7] = (int32_t)g_ViewArea.height;
    // The angle is copied bit for bit so the float survives inside an int slot.
    std::memcpy(&e[8], &g_ViewArea.angle, 4);
    e[9] = g_ProjectionOverride ? 1 : 0;
    for (int i = 0; i < 4; ++i) e[10 + i] = g_RenderTargets[i];
    g_SurfaceStackTop += SURFACE_STACK_ENTRY_SIZE;
    // The device keeps its own render-target stack, which must be pushed in step with this one.
    if (!TexturesM_PushRenderTarget()) {
        // The entry goes again: left on the stack it would be restored by
        // the reset that belongs to an earlier set.
        g_SurfaceStackTop -= SURFACE_STACK_ENTRY_SIZE;
        Code_Error_Notify(
            "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().", false);
        return false;
    }
    if (!TexturesM_SetRenderTarget(0, texture)) return false;
    // Drawing into the surface maps its pixels 1:1: a viewport and view area the surface's size,
    // at the origin.
    GR_SetViewport(0, 0, s->width, s->height);
    GR_SetViewArea(0, 0, (float)s->width, (float)s->height, 0);
    g_RenderTargets[0] = id;
    // The visible area must be recomputed for the new target.
    GR_MarkVisibleAreaDirty();
    return true;
}

// Undoes one Surface_SetTarget of slot 0. The device level is popped first; if it has none,
// nothing changes.
bool Surface_ResetTarget()
{
    if (g_Device == nullptr) return false;
    GraphicsFlush();
    if (!TexturesM_PopRenderTarget()) return false;
    // The device popped but no entry was pushed here: slot 0 is cleared and false is returned.
    if (g_SurfaceStackTop <= 0) {
        g_RenderTargets[0] = -1;
        return false;
    }
    g_SurfaceStackTop -= SURFACE_STACK_ENTRY_SIZE;
    const int32_t* e = &g_SurfaceStack[g_SurfaceStackTop];
    // All four target slots return to the values saved at the set.
    for (int i = 0; i < 4; ++i) g_RenderTargets[i] = e[10 + i];
    g_ProjectionOverride = e[9] ? 1 : 0;
    float angle;
    std::memcpy(&angle, &e[8], 4);
    // The globals are restored even in the GUI pass, where the device gets the GUI projection
    // instead.
    g_ViewArea = SViewArea{(float)e[4], (float)e[5], (float)e[6], (float)e[7], angle};
    g_Viewport = SViewport{e[0], e[1], e[2], e[3]};
    if (g_InGUIPass) {
        GR_SetGUIProjection();
    } else {
        // Outside the GUI pass, the saved viewport and view area are applied to the device again.
        GR_SetViewport(e[0], e[1], e[2], e[3]);
        GR_SetViewArea((float)e[4], (float)e[5], (float)e[6], (float)e[7], angle);
    }
    GR_MarkVisibleAreaDirty();
    return true;
}

bool Surface_Draw(int id, float x, float y)
{
    const int t = TextureOf(id);
    return t >= 0 && Texture_Draw(t, x, y);
}

// The angle is converted from degrees to radians; the origin is 0, 0.
bool Surface_DrawExt(int id, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    const int t = TextureOf(id);
    return t >= 0 && Texture_DrawExt(t, 0, 0, x, y, xscale, yscale, angle * kDegToRad, colour, alpha);
}

// The scale is the target size over the surface size. For example, a 320 x 180 surface stretched
// to 1280 x 720 draws at scale 4, 4.
void Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    SSurface* s = Surface_Get(id);
    if (s == nullptr || s->texture < 0) return;
    // Also rejects NaN sizes, since every comparison with NaN is false.
    if (!(width > 0 && height > 0 && s->width > 0 && s->height > 0)) return;
    Texture_DrawExt(s->texture, 0, 0, x, y, width / (float)s->width, height / (float)s->height, 0, colour, alpha);
}

// Unlike the other draws, an unknown id raises a runtime error here.
bool Surface_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xscale,
                      float yscale, uint32_t colour, float alpha)
{
    SSurface* s = Surface_Get(id);
    if (s == nullptr) {
        Code_Error_Runtime("Trying to use non-existing surface.", false);
        return false;
    }
    return s->texture >= 0 &&
           Texture_DrawPart(s->texture, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
}

bool Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    const int t = TextureOf(id);
    return t >= 0 && Texture_DrawGeneral(t, left, top, width, height, x, y, xscale, yscale, angle * kDegToRad, c1, c2,
                                         c3, c4, alpha);
}

bool Surface_DrawTiled(int id, float x, float y, float xscale, float yscale, bool htile, bool vtile, float areaLeft,
                       float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha)
{
    const int t = TextureOf(id);
    return t >= 0 && Texture_DrawTiled(t, 0, 0, x, y, xscale, yscale, htile, vtile, areaLeft, areaTop, areaWidth,
                                       areaHeight, colour, alpha);
}

// Reads the rectangle through Graphics_ReadTextureRect, then copies its tight rows into a 32-bit
// bitmap of width x height, one row per stride.
TBitmap* Surface_ToBitmap(int id, int x, int y, int width, int height)
{
    if (g_Device == nullptr) return nullptr;
    GraphicsFlush();
    SSurface* s = Surface_Get(id);
    if (s == nullptr || width <= 0 || height <= 0) return nullptr;
    SDeviceTexture* texture = Texture_GetDeviceTexture(s->texture);
    if (texture == nullptr) return nullptr;
    uint32_t* block = Graphics_ReadTextureRect(texture, x, y, width, height);
    if (block == nullptr) return nullptr;
    TBitmap* bitmap = TBitmap_Create();
    bitmap->SetFormat(BITMAP_FORMAT_32);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    // If the lock fails, the bitmap is still returned, just without the pixels.
    if (bitmap->Lock(0, &row, &stride) != nullptr) {
        for (int i = 0; i < height; ++i, row += stride) std::memcpy(row, block + (size_t)i * width, (size_t)width * 4);
    }
    // The block is freed on both paths.
    MemoryManager_Free(block);
    return bitmap;
}

// ---- buffers -------------------------------------------------------------------------------------

namespace {

SDeviceTexture* SurfaceDeviceTexture(int id)
{
    const SSurface* s = Surface_Get(id);
    return s && s->texture >= 0 ? Texture_GetDeviceTexture(s->texture) : nullptr;
}

// false when there is no record or no device texture. Otherwise reports the record's size.
bool BufferSurfaceSize(int id, int* width, int* height)
{
    const SSurface* s = Surface_Get(id);
    if (s == nullptr || SurfaceDeviceTexture(id) == nullptr) return false;
    *width = s->width;
    *height = s->height;
    return true;
}

// Reads the whole surface as one block.
uint32_t* BufferSurfaceRead(int id)
{
    const SSurface* s = Surface_Get(id);
    return s ? Graphics_ReadTextureRect(SurfaceDeviceTexture(id), 0, 0, s->width, s->height) : nullptr;
}

// Writes a block of the surface's own size over the whole surface.
void BufferSurfaceWrite(int id, const uint32_t* pixels)
{
    const SSurface* s = Surface_Get(id);
    if (s) Graphics_WriteTextureRect(pixels, SurfaceDeviceTexture(id), 0, 0, s->width, s->height);
}

} // namespace

// Installs the three functions as the buffers' hooks for surfaces.
void Surface_InstallBufferHost() { g_BufferSurfaceHost = {BufferSurfaceSize, BufferSurfaceRead, BufferSurfaceWrite}; }

// ---- the application surface on the back buffer ---------------------------------------------------

namespace {

// The application surface as a plain copy onto the back buffer (the render
// target at this point): the caller has made sure that the quad would put
// each of its pixels, alpha too, unchanged at the same place. A copy is no
// shader pass, which on a software rasteriser is most of a frame's cost.
bool CopyToBackBuffer(SDeviceTexture* texture)
{
    if (texture == nullptr || texture->surface == nullptr) return false;
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* target = nullptr;
    bool copied = false;
    // Copies only while target 0 really is the back buffer. Null rectangles copy the whole
    // surface, and POINT filtering leaves each pixel unchanged.
    if (g_Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) == D3D_OK &&
        g_Device->GetRenderTarget(0, &target) == D3D_OK && target == back)
        copied = g_Device->StretchRect(static_cast<IDirect3DSurface9*>(texture->surface), nullptr, back, nullptr,
                                       D3DTEXF_POINT) == D3D_OK;
    // Both Get calls add references, so each surface obtained is released.
    if (target != nullptr) target->Release();
    if (back != nullptr) back->Release();
    return copied;
}

} // namespace

// true only when all of these hold: drawn at the origin, the size of the back buffer, identity
// world matrix, no shader requested, all four colour channels written, and a viewport and view
// area covering the back buffer with no angle.
bool GR_ApplicationSurfaceCoversBackBuffer(int surface, float x, float y, float w, float h, bool keepAspect)
{
    if (g_Device == nullptr || !Surface_Exists(surface) || x != 0 || y != 0) return false;
    const float sw = (float)Surface_GetWidth(surface), sh = (float)Surface_GetHeight(surface);
    // Kept aspect leaves bars unless the shapes agree, which the same size makes sure of.
    if (w != (float)g_BackBufferWidth || h != (float)g_BackBufferHeight || (keepAspect && (sw != w || sh != h)))
        return false;
    SMatrix world;
    GR_D3D_GetMatrix(MATRIX_WORLD, &world);
    // i % 5 == 0 picks the diagonal entries 0, 5, 10 and 15, so the matrix must be exactly the
    // identity.
    for (int i = 0; i < 16; ++i)
        if (world.m[i] != ((i % 5) == 0 ? 1.0f : 0.0f)) return false;
    return g_ShaderRequested == nullptr && g_RenderStates.GetRenderState(RS_COLORWRITEENABLE) == 15 &&
           g_Viewport.x == 0 && g_Viewport.y == 0 && g_Viewport.width == g_BackBufferWidth &&
           g_Viewport.height == g_BackBufferHeight && g_ViewArea.x == 0 && g_ViewArea.y == 0 && g_ViewArea.width == w &&
           g_ViewArea.height == h && g_ViewArea.angle == 0;
}

void GR_DrawApplicationSurface(int surface, float x, float y, float w, float h, bool keepAspect, bool resetStates)
{
    GraphicsFlush();
    SDeviceTexture* texture = Texture_GetDeviceTexture(Surface_GetTexture(surface));
    if (texture == nullptr) return;
    const float sw = (float)Surface_GetWidth(surface), sh = (float)Surface_GetHeight(surface);
    // The same size at the origin with blending and alpha testing off: the
    // quad would only copy the pixels.
    if (resetStates && sw == w && sh == h && GR_ApplicationSurfaceCoversBackBuffer(surface, x, y, w, h, keepAspect) &&
        CopyToBackBuffer(texture))
        return;
    if (resetStates) {
        // These states are zeroed so the quad neither blends, tests nor culls.
        for (int id : {RS_CULLMODE, RS_ZENABLE, RS_LIGHTING, RS_FOGENABLE, RS_ALPHABLENDENABLE, RS_ALPHATESTENABLE,
                       RS_STENCILENABLE})
            GR_D3D_ApplyRenderState(id, 0);
    }
    float ox = 0, oy = 0, right = w, bottom = h;
    // Letterboxing. For example, a 320 x 180 surface (a = 1.78) on 1280 x 1024 gives w / a = 720.
    // Since h is larger, dh = 720, oy = 152 and bottom = 872. When h is smaller, dw = h * a
    // instead sets bars at the sides.
    if (keepAspect && sh > 0 && sw > 0) {
        const float a = sw / sh;
        if (h > w / a) {
            const float dh = (sh / sw) * w;
            oy = (h - dh) * 0.5f;
            bottom = oy + dh;
        } else if (h < w / a) {
            const float dw = h * a;
            ox = (w - dw) * 0.5f;
            right = ox + dw;
        }
    }
    // White at full alpha, so the surface's pixels are not tinted.
    Surface_DrawStretched(surface, x + ox, y + oy, right - ox, bottom - oy, 0xFFFFFF, 1.0f);
    // The quad must be drawn before ForceAll applies the recorded states again.
    GraphicsFlush();
    if (resetStates) g_RenderStates.ForceAll();
}
