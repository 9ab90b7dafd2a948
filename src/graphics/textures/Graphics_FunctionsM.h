// Pixels between the screen, render targets, textures and CPU memory: the
// read-backs behind screen grabs, getpixel, screen and surface saves, sprite
// and background creation from textures, surface copies and filling a
// surface from a buffer. Pixel blocks are width x height 32-bit pixels in
// device order (bytes B, G, R, A), rows tight, memory-manager blocks the
// caller frees. Every operation flushes the vertex batch first and does
// nothing (null) without a device.
#pragma once

#include <cstdint>

struct SDeviceTexture;

// A rectangle of the current render target 0 (the back buffer or a
// surface). x, y below 0 become 0; *width, *height are cut to the screen
// (sw x sh) and to the target, and written back. Null when nothing is left.
uint32_t* Graphics_ReadScreenPixels(int sw, int sh, int x, int y, int* width, int* height);
// A width x height block of a texture's rectangle; the part outside the
// texture stays 0. Null for an empty or refused rectangle.
uint32_t* Graphics_ReadTextureRect(SDeviceTexture* texture, int x, int y, int width, int height);
uint32_t* Graphics_GetTextureData(SDeviceTexture* texture, int x, int y, int width, int height);
// Writes a width x height block into the texture's rectangle at (x, y),
// clipped to the texture.
void Graphics_WriteTextureRect(const uint32_t* pixels, SDeviceTexture* texture, int x, int y, int width, int height);
// Copies a rectangle between two textures' render surfaces, clipped to
// both; returns the device's result (D3D_OK when nothing was left to copy).
int32_t Graphics_CopyTextureRect(SDeviceTexture* dest, int dx, int dy, SDeviceTexture* source, int sx, int sy, int width,
                                 int height);
void Graphics_SetDeviceViewport(int x, int y, int width, int height);
