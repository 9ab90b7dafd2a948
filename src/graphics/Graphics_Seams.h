// What the device, batch, matrix and state modules use of modules that are
// not in this build yet: device textures and render targets, surfaces, the
// debug overlay, pixel read-back, the 2D draw offset, the start-up's
// show-pending flag, and the run-time error report.
// Their owners define them; until then the weak stand-ins in
// Graphics_Seams.cpp take their place and report themselves as not built.
#pragma once

#include <cstdint>

struct SDL_Window;
class IDirect3DTexture9;

// Main window state (g_MainWindow, g_Fullscreen, g_ClientWidth, ...) and
// the graphics switches of the command line come from their modules.
#include "platform/Window.h"
#include "runner/CommandLine.h"

// Set by the start-up when the main window was created hidden.
extern uint8_t g_WindowShowPending;

// Device textures and the texture table.
#include "graphics/Graphics_Texture.h"

// Surfaces, overlay, pixels.
void Surface_FreeAll();
#include "graphics/Graphics_Overlay.h"
uint32_t* Graphics_ReadScreenPixels(int width, int height, int x, int y, int* outWidth, int* outHeight);
void VertexBuffer_ReleaseDeviceBuffers();

// Script engine.
void VM_RuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Main_PumpMessages();
