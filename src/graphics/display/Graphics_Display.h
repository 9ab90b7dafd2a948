// The graphics device: its creation at start-up, the display-mode inventory,
// resets, the frame bracket (begin scene, end scene, present), the screen
// size, and the desktop display services. The state they leave for the rest
// of the engine (the device, its caps, the present parameters, the screen
// and the viewport) is in Graphics_DisplayState.h.
#pragma once

#include <cstdint>

#include "graphics/state/Graphics_DisplayState.h"
#include "graphics/device/D3D9_Device.h"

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

extern SAdapterInfo* g_Adapters;
extern int32_t g_AdapterCount;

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
