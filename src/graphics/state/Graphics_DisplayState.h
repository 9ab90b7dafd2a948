// The device and the display's state that the rest of the engine reads:
// the device interface with its caps and present parameters, the device's
// work-arounds, the screen size and the viewport, the white texture and the
// switches of the command line. Graphics_Display creates, resets and
// presents the device; what draws only needs this.
#pragma once

#include <cstdint>

#include "graphics/device/D3D9_Device.h"
// The back-buffer size lives with the window (g_BackBufferWidth/Height).
#include "platform/Window.h"

struct SViewport {
    int32_t x, y, width, height;
};

extern IDirect3D9* g_D3D;
extern IDirect3D9* g_D3DEx; // never used: there is one kind of interface
extern IDirect3DDevice9* g_Device;
extern uint8_t g_LegacyD3D9;
extern int32_t g_ManagedPool;
extern D3DPRESENT_PARAMETERS g_PresentParams;
extern int32_t g_PendingMultiSample;
extern int32_t g_PendingSwapEffect;
extern uint8_t g_VSync;
extern D3DCAPS9 g_DeviceCaps;
extern uint32_t g_MultiSampleCaps;
// The multisample counts the display supports, each count its own bit
// (2, 4, 8, 16): the value of display_aa.
extern uint32_t g_DisplayAASupport;
extern int32_t g_MaxRenderTargets;
extern int32_t g_SceneDepth;
extern uint8_t g_ManualClears;
extern uint8_t g_OneDrawPerBuffer;
extern int32_t g_ScreenWidth, g_ScreenHeight;
extern SViewport g_Viewport;
extern int32_t g_WhiteTexture;
extern struct SDeviceTexture* g_WhiteDeviceTexture;
extern int64_t g_PresentTime;
extern uint8_t g_KeepAspectRatio;
extern uint8_t g_TextureInterpolationOption; // start-up flag 0x8

// Switches of the command line, read when the device is created.
struct SDeviceSwitches {
    // -software: vertices are processed in software.
    bool softwareVertexProcessing = false;
    // -intel: the manual clears and one draw per buffer (g_ManualClears,
    // g_OneDrawPerBuffer) are on from the start.
    bool intelWorkarounds = false;
    // -vanillaGFX: the engine chooses no adapter work-arounds itself.
    bool vanillaGFX = false;
};
extern SDeviceSwitches g_DeviceSwitches;

void GR_SetViewport(int x, int y, int width, int height);
