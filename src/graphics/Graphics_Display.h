// The graphics device: its creation at start-up, the display-mode inventory,
// present parameters, resets, the frame bracket (begin scene, end scene,
// present), the screen size and viewport, and the desktop display services.
#pragma once

#include <cstdint>

#include "graphics/device/D3D9_Device.h"
// The back-buffer size lives with the window (g_BackBufferWidth/Height).
#include "platform/Window.h"

struct SDL_Window;
class TBitmap;

struct SDisplayMode {
    int16_t width, height;
    uint8_t bitsPerPixel; // 16 or 32
    uint8_t refreshRate;
    int16_t modeNumber;   // index in the desktop enumeration
    int32_t adapter;
};

struct SAdapterInfo {
    int32_t flags;          // bit 0 portrait desktop, bit 1 not the master of its group
    int32_t adaptersInGroup;
    int32_t modeCount;
    D3DCAPS9 caps;
    char description[512];
    char deviceName[512];
    char16_t deviceNameWide[512];
    SDisplayMode* modes;
    int32_t desktopX, desktopY, currentWidth, currentHeight, bitsPerPixel, refreshRate;
    void* monitor;
    int32_t ordinal;
    SAdapterInfo* master;
    SAdapterInfo* nextInGroup;
};

struct SViewport {
    int32_t x, y, width, height;
};

extern SAdapterInfo* g_Adapters;
extern int32_t g_AdapterCount;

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

// Switches of the command line, read when the device is created:
// -software: vertices are processed in software;
// -intel: the manual clears and one draw per buffer (g_ManualClears,
// g_OneDrawPerBuffer) are on from the start;
// -vanillaGFX: the engine chooses no adapter work-arounds itself.
extern bool g_SoftwareVertexProcessing;
extern bool g_IntelWorkarounds;
extern bool g_VanillaGFX;

// Test switch: Display_BeginScene finds the device in need of a reset once.
void Display_TestSimulateReset();

// Start-up and shutdown. `window` is the SDL_Window of the game.
bool GR_D3D_Init(void* window, int width, int height, uint32_t flags);
bool Display_InitD3D(void* window, int width, int height, uint32_t flags);
void GR_D3D_PostInit();
void GR_D3D_Shutdown();
void GR_D3D_ReleaseDevice();
void Display_EnumerateAdapters();
int Display_ChooseMode(int width, int height);
void Display_CheckManualClears();

// Frame.
bool Start_Frame();
bool End_Frame(bool present);
bool Display_BeginScene();
bool Display_EndScene();
bool Display_Present();
void Display_ShowWindowIfPending();
bool GR_ResetDevice();
bool Display_Reset();
void Display_PrepareForDialog();
void GR_ApplyPendingWindowSize();
void Display_ApplyPendingWindowSize();
void GR_RestoreStates();

// Screen.
void GR_SetScreenSize(int width, int height);
void GR_GetScreenSize(int* width, int* height);
void GR_SetViewport(int x, int y, int width, int height);
// A 32-bit bitmap of a rectangle of the screen (the visible area), or null
// when nothing of it is on the screen; the caller deletes it.
TBitmap* GR_GrabScreen(int x, int y, int width, int height);
int32_t GR_GetPixel(int x, int y);

// Desktop display services.
int Display_GetWidth();
int Display_GetHeight();
int Display_GetFrequency();
int Display_GetColourDepth();
bool Display_TestAll(int width, int height, int frequency, int bits);
bool Display_SetAll(int width, int height, int frequency, int bits);
bool Display_SetSize(int width, int height);
bool Display_SetFrequency(int frequency);
bool Display_SetColourDepth(int bits);
int Display_MouseGetX();
int Display_MouseGetY();
void Display_MouseSet(int x, int y);
void Display_SetMultisample(int samples);
void Display_SetVSync(bool on);
bool Display_ShadersSupported();
void Display_ReportFPS();
