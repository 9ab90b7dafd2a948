// The view and GUI drawing state: see Graphics_View.h.
#include "graphics/textures/Graphics_View.h"

#include <cmath>
#include <initializer_list>

#include "graphics/state/Graphics_DisplayState.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/textures/Graphics_Surface.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "graphics/state/Shader.h"
#include "graphics/state/TexturesM.h"
#include "graphics/textures/ViewPort.h"
#include "graphics/device/D3D9_Device.h"
#include "platform/Window.h"

int32_t g_ViewCurrent = 0;
SDeviceTexture* g_ViewSurfaceTexture = nullptr;
float g_PortScaleX = 1.0f, g_PortScaleY = 1.0f;
int32_t g_GUIWidth = -1, g_GUIHeight = -1;
uint8_t g_GUIMaximise = 0;
float g_GUIScaleX = 1.0f, g_GUIScaleY = 1.0f;
float g_GUIOffsetX = 2147483648.0f, g_GUIOffsetY = 2147483648.0f;
uint8_t g_InGUIPass = 0;
float g_GUIInverseMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace {

constexpr float GUI_OFFSET_UNSET = 2147483648.0f;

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
    if (g_Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) == D3D_OK &&
        g_Device->GetRenderTarget(0, &target) == D3D_OK && target == back)
        copied = g_Device->StretchRect(static_cast<IDirect3DSurface9*>(texture->surface), nullptr, back, nullptr,
                                       D3DTEXF_POINT) == D3D_OK;
    if (target != nullptr) target->Release();
    if (back != nullptr) back->Release();
    return copied;
}

} // namespace

bool GR_ApplicationSurfaceCoversBackBuffer(int surface, float x, float y, float w, float h, bool keepAspect)
{
    if (g_Device == nullptr || !Surface_Exists(surface) || x != 0 || y != 0) return false;
    const float sw = (float)Surface_GetWidth(surface), sh = (float)Surface_GetHeight(surface);
    // Kept aspect leaves bars unless the shapes agree, which the same size makes sure of.
    if (w != (float)g_BackBufferWidth || h != (float)g_BackBufferHeight || (keepAspect && (sw != w || sh != h)))
        return false;
    SMatrix world;
    GR_D3D_GetMatrix(MATRIX_WORLD, &world);
    for (int i = 0; i < 16; ++i)
        if (world.m[i] != ((i % 5) == 0 ? 1.0f : 0.0f)) return false;
    return g_ShaderRequested == nullptr && g_RenderStates.GetRenderState(RS_COLORWRITEENABLE) == 15 &&
           g_Viewport.x == 0 && g_Viewport.y == 0 && g_Viewport.width == g_BackBufferWidth &&
           g_Viewport.height == g_BackBufferHeight && g_ViewArea.x == 0 && g_ViewArea.y == 0 && g_ViewArea.width == w &&
           g_ViewArea.height == h && g_ViewArea.angle == 0;
}

// ---- the application surface and the GUI -----------------------------------------------------------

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
        for (int id : {RS_CULLMODE, RS_ZENABLE, RS_LIGHTING, RS_FOGENABLE, RS_ALPHABLENDENABLE, RS_ALPHATESTENABLE,
                       RS_STENCILENABLE})
            GR_D3D_ApplyRenderState(id, 0);
    }
    float ox = 0, oy = 0, right = w, bottom = h;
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
    Surface_DrawStretched(surface, x + ox, y + oy, right - ox, bottom - oy, 0xFFFFFF, 1.0f);
    GraphicsFlush();
    if (resetStates) g_RenderStates.ForceAll();
}

void GR_ComputeGUITransform(SMatrix* view, SMatrix* inverse, float* psx, float* psy, float* pox, float* poy)
{
    const float bw = (float)g_BackBufferWidth, bh = (float)g_BackBufferHeight;
    int l = 0, t = 0, r = 0, b = 0;
    Window_GetDrawRect(&l, &t, &r, &b);
    const float dw = (float)(r - l), dh = (float)(b - t);
    float sx, sy, ox, oy;
    if (g_GUIMaximise) {
        sx = g_GUIScaleX;
        sy = g_GUIScaleY;
        ox = -std::floor(bw / 2);
        oy = -std::floor(bh / 2);
        if (g_GUIOffsetX != GUI_OFFSET_UNSET) ox += g_GUIOffsetX;
        if (g_GUIOffsetY != GUI_OFFSET_UNSET) oy += g_GUIOffsetY;
    } else {
        const float gw = g_GUIWidth < 0 ? bw : (float)g_GUIWidth, gh = g_GUIHeight < 0 ? bh : (float)g_GUIHeight;
        sx = g_GUIWidth < 0 ? 1.0f : dw / gw;
        sy = g_GUIHeight < 0 ? 1.0f : dh / gh;
        ox = -std::floor(dw / 2);
        oy = -std::floor(dh / 2);
    }
    if (view != nullptr) {
        Matrix_Identity(*view);
        view->m[0] = sx;
        view->m[5] = sy;
        view->m[12] = ox;
        view->m[13] = oy;
        view->m[14] = 1;
    }
    if (inverse != nullptr) {
        Matrix_Identity(*inverse);
        inverse->m[0] = 1 / sx;
        inverse->m[5] = 1 / sy;
        inverse->m[12] = -(bw / 2 + ox) / sx;
        inverse->m[13] = -(bh / 2 + oy) / sy;
        inverse->m[14] = -1;
    }
    if (psx) *psx = sx;
    if (psy) *psy = sy;
    if (pox) *pox = ox;
    if (poy) *poy = oy;
}

void GR_SetGUIView()
{
    SMatrix view, inverse;
    float sx, sy, ox, oy;
    GR_ComputeGUITransform(&view, &inverse, &sx, &sy, &ox, &oy);
    for (int i = 0; i < 16; ++i) g_GUIInverseMatrix[i] = inverse.m[i];
    GR_D3D_SetMatrix(MATRIX_VIEW, view);
    const float bw = (float)g_BackBufferWidth, bh = (float)g_BackBufferHeight;
    g_ViewBounds = SIntRect{(int32_t)std::floor((-bw / 2 - ox) / sx), (int32_t)std::floor((-bh / 2 - oy) / sy),
                            (int32_t)std::ceil((bw / 2 - ox) / sx), (int32_t)std::ceil((bh / 2 - oy) / sy)};
    GR_MarkVisibleAreaDirty();
}

void GR_SetGUIProjection()
{
    GR_SetViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
    SMatrix projection;
    Matrix_Ortho(projection, (float)g_BackBufferWidth, -(float)g_BackBufferHeight, 1, 32000);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, projection);
    GR_SetGUIView();
}
