// What the device, batch, matrix and state modules use of other modules:
// device textures and render targets, surfaces, the debug overlay, pixel
// read-back, the window and the message pump.
#pragma once

#include <cstdint>

struct SDL_Window;
class IDirect3DTexture9;

// Main window state (g_MainWindow, g_Fullscreen, g_ClientWidth, ...) and
// the graphics switches of the command line come from their modules.
#include "platform/Window.h"
#include "runner/CommandLine.h"

// Device textures and the texture table.
#include "graphics/Graphics_Texture.h"

// Surfaces, overlay, pixels.
void Surface_FreeAll();
#include "graphics/Graphics_Overlay.h"
uint32_t* Graphics_ReadScreenPixels(int width, int height, int x, int y, int* outWidth, int* outHeight);
void VertexBuffer_ReleaseDeviceBuffers();

// The run-time error report.
#include "script/VM_Error.h"
void Main_PumpMessages();
