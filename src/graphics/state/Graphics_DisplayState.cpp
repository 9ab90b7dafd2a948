// The device and the display's state: see Graphics_DisplayState.h.
#include "graphics/state/Graphics_DisplayState.h"

#include "graphics/state/Graphics_Flush.h"

IDirect3D9* g_D3D = nullptr;
IDirect3D9* g_D3DEx = nullptr;
IDirect3DDevice9* g_Device = nullptr;
uint8_t g_LegacyD3D9 = 1;
int32_t g_ManagedPool = 1;
D3DPRESENT_PARAMETERS g_PresentParams = {};
int32_t g_PendingMultiSample = 0;
int32_t g_PendingSwapEffect = D3DSWAPEFFECT_COPY;
uint8_t g_VSync = 0;
D3DCAPS9 g_DeviceCaps = {};
uint32_t g_MultiSampleCaps = 0;
uint32_t g_DisplayAASupport = 0;
int32_t g_MaxRenderTargets = 1;
int32_t g_SceneDepth = 0;
uint8_t g_ManualClears = 0;
uint8_t g_OneDrawPerBuffer = 0;
int32_t g_ScreenWidth = 640, g_ScreenHeight = 480;
// Starts at the same 640 by 480 as g_ScreenWidth and g_ScreenHeight.
SViewport g_Viewport = {0, 0, 640, 480};
int32_t g_WhiteTexture = -1;
SDeviceTexture* g_WhiteDeviceTexture = nullptr;
int64_t g_PresentTime = 0;
uint8_t g_KeepAspectRatio = 0;
uint8_t g_TextureInterpolationOption = 0;
SDeviceSwitches g_DeviceSwitches;

void GR_SetViewport(int x, int y, int width, int height)
{
    // Without a device nothing is recorded, so g_Viewport keeps its old value.
    if (g_Device == nullptr) return;
    // Flushes first so that a pending batch still draws with the old viewport.
    GraphicsFlush();
    g_Viewport = SViewport{x, y, width, height};
    // The device gets clamped values while g_Viewport keeps the raw ones: (-5, 10, 0, 480) is
    // stored as given, and the device gets (0, 10, 1, 480) with depth 0 to 1.
    D3DVIEWPORT9 vp{(uint32_t)(x > 0 ? x : 0), (uint32_t)(y > 0 ? y : 0), (uint32_t)(width > 0 ? width : 1),
                    (uint32_t)(height > 0 ? height : 1), 0.0f, 1.0f};
    g_Device->SetViewport(&vp);
}
