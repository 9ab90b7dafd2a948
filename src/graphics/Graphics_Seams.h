// What the device, batch, matrix and state modules use of modules that are
// not in this build yet: the window (its state), device textures and render
// targets, surfaces, the debug overlay, pixel read-back, the 2D draw offset,
// the graphics switches of the command line, and the run-time error report.
// Their owners define them; until then the weak stand-ins in
// Graphics_Seams.cpp take their place and report themselves as not built.
#pragma once

#include <cstdint>

struct SDL_Window;
class IDirect3DTexture9;

// Main window state.
extern SDL_Window* g_MainWindow;
extern uint8_t g_Fullscreen;
extern int32_t g_ClientWidth, g_ClientHeight;
extern int32_t g_WindowedWidth, g_WindowedHeight;
extern int32_t g_SavedWindowWidth, g_SavedWindowHeight;
extern int32_t g_PendingWidth, g_PendingHeight;
extern uint8_t g_WindowHasFocus;
extern uint8_t g_WindowPlaced;
extern char* g_WindowCaption;
// Set by the start-up when the main window was created hidden.
extern uint8_t g_WindowShowPending;

// A texture of the device with its CPU-side pixels (the texture module owns
// the full record; the batch only needs the device texture).
struct SDeviceTexture {
    SDeviceTexture* next;
    uint32_t sizeWord;
    int32_t flags;
    IDirect3DTexture9* texture;
    void* surface;
    void* depthSurface;
    int32_t format;
    void* pixelBlock;
    uint32_t* pixels;
};

// Binds a device texture at a sampler stage (null unbinds).
void TexturesM_SetTexture(int stage, SDeviceTexture* texture);
void TexturesM_PopAllRenderTargets();
int Texture_CreateFromData(int width, int height, const void* data, int size);
SDeviceTexture* Texture_GetDeviceTexture(int id);
void Texture_Free(int id);

// Surfaces, overlay, pixels, the 2D draw offset.
void Surface_FreeAll();
void Overlay_Init();
void Overlay_BeginFrame();
void Overlay_EndFrame();
extern int32_t g_OverlayMinFPS, g_OverlayMaxFPS, g_OverlayAvgFPS;
uint32_t* Graphics_ReadScreenPixels(int width, int height, int x, int y, int* outWidth, int* outHeight);
extern float g_DrawOffsetX, g_DrawOffsetY;
void VertexBuffer_ReleaseDeviceBuffers();
int VertexFormat_GetStride(int id);
bool VertexFormat_SetDeclaration(int id);

// Graphics switches of the command line.
extern bool g_SoftwareVertexProcessing; // -software
extern bool g_IntelWorkarounds;         // -intel
extern bool g_VanillaGFX;               // -vanillaGFX

// Script engine.
void VM_RuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Main_PumpMessages();
