// The texture table and texture-page drawing. Scripts, sprites, backgrounds,
// fonts and surfaces refer to a texture by its id in g_Textures; frames of
// the data file are rectangles on shared texture pages, each described by a
// 22-byte page entry. The draws below put textured quads straight into the
// vertex batch: whole textures and page entries, plain, transformed, in
// part, with four corner colours, on four free points, and tiled.
//
// Angles reach these functions in radians; a positive angle turns
// counter-clockwise on the screen (y grows downward).
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/state/TexturesM.h"

class CBitmap32;

// One frame's or image's place on a texture page: position and size on the
// page, offset and size inside the frame, the frame's full size, and the
// texture it lies on. 22 bytes, exactly as the data file's TPAG entries
// store it, so resources point straight at the entries of the file.
#pragma pack(push, 1)
struct STexturePageEntry {
    int16_t x, y;              // position on the texture page
    int16_t width, height;     // size on the page
    int16_t xOffset, yOffset;  // where the cropped image lies in the frame
    int16_t cropWidth, cropHeight;
    int16_t frameWidth, frameHeight;
    int16_t texture;           // index in the texture table
};
#pragma pack(pop)
static_assert(sizeof(STexturePageEntry) == 22, "a page entry is 22 bytes");

struct STexture {
    SDeviceTexture* texture; // null when the slot is free or creation failed
    int16_t width, height;   // size of the image the texture holds
    float texelWidth;        // 1 / the width the loader reports
    float texelHeight;
    uint8_t inUse;
};

struct STextureTable {
    STexture** items;
    int32_t count;
    int32_t capacity;
};
extern STextureTable g_Textures;

// Set by shader_enable_corner_id: page-entry draws mark each vertex's
// corner (0..3) in the lowest bits of red and blue.
extern uint8_t g_CornerIDEnabled;

// Largest reservation a tiled draw makes at once.
constexpr int TEXTURE_MAX_BATCH_VERTS = 65536;

// ---- the table ----------------------------------------------------------------------------------
int Texture_Create(int width, int height, bool renderTarget);
int Texture_CreateFromDeviceTexture(SDeviceTexture* texture, int width, int height);
int Texture_CreateFromData(int width, int height, const void* data, int size);
int Texture_CreateFromBitmap(CBitmap32* bitmap);
int Texture_CreateFromAlpha(int width, int height, const uint8_t* alpha);
// One image of the data file's TXTR chunk; `available` bounds the bytes
// that may be read. The last two arguments are kept for the loader's call.
int Texture_LoadTXTR(const uint8_t* image, uint32_t available, int zero, int flag);
// The bytes of the loaded data file (null, 0 when none): an image that lies
// in them is read no further than their end. The loader sets it whenever it
// takes up or lets go of a copy of the file.
void Texture_SetDataSpan(const uint8_t* data, size_t size);
bool Texture_Exists(int id);
void Texture_Free(int id);
float Texture_GetWidth(int id);
float Texture_GetHeight(int id);
void Texture_Preload(int id);
void Texture_SetPriority(int id, int priority);
SDeviceTexture* Texture_GetDeviceTexture(int id);
void Texture_ClearTable();
// The texture table's part of the game's end (Surface_Shutdown frees the
// surfaces first and then calls it): every texture freed, the table and the
// page-entry handles cleared.
void Texture_Shutdown();

// ---- texture handles of scripts -------------------------------------------------------------------
// A handle is a texture id, or a tagged number that stands for a page entry
// (never its address): above PAGE_ENTRY_HANDLE_BASE, checked on the way back.
constexpr int32_t PAGE_ENTRY_HANDLE_BASE = 0x20000000;
int32_t Texture_EntryHandle(const STexturePageEntry* entry);
// The entry a handle stands for; null for a texture id, -1 or a stale handle.
STexturePageEntry* Texture_EntryFromHandle(int64_t handle);
// An entry that goes away (its sprite or background is freed).
void Texture_ForgetEntry(const STexturePageEntry* entry);
// The texture id behind a handle: the id itself, or the entry's texture.
int32_t Texture_IdFromHandle(int64_t handle);

// ---- colour ---------------------------------------------------------------------------------------
// A script colour (0xBBGGRR) and alpha 0..1 as a device colour.
uint32_t Colour_MakeARGB(uint32_t colour, float alpha);

// ---- drawing: false for an invalid id or entry --------------------------------------------------
bool Texture_Draw(int id, float x, float y);
bool Texture_DrawEntry(STexturePageEntry* entry, float x, float y);
bool Texture_DrawExt(int id, float xo, float yo, float x, float y, float xs, float ys, float angle, uint32_t colour,
                     float alpha);
bool Texture_DrawEntryExt(STexturePageEntry* entry, float xo, float yo, float x, float y, float xs, float ys,
                          float angle, uint32_t colour, float alpha);
bool Texture_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xs, float ys,
                      float angle, uint32_t colour, float alpha);
bool Texture_DrawEntryPart(STexturePageEntry* entry, float left, float top, float width, float height, float x,
                           float y, float xs, float ys, float angle, uint32_t colour, float alpha);
bool Texture_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xs,
                         float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
bool Texture_DrawEntryGeneral(STexturePageEntry* entry, float left, float top, float width, float height, float x,
                              float y, float xs, float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                              uint32_t c4, float alpha);
bool Texture_DrawEntryPos(STexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3,
                          float x4, float y4, uint32_t colour, float alpha);
// The general quad: points top-left, top-right, bottom-right, bottom-left;
// device colours; written P1, P2, P3, P3, P4, P1.
bool Texture_DrawQuad(SDeviceTexture* texture, const float points[8], float uLeft, float vTop, float uRight,
                      float vBottom, const uint32_t colours[4]);
bool Texture_DrawTiled(int id, float xo, float yo, float x, float y, float xs, float ys, bool htile, bool vtile,
                       float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);
bool Texture_DrawEntryTiled(STexturePageEntry* entry, float xo, float yo, float x, float y, float xs, float ys,
                            bool htile, bool vtile, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                            uint32_t colour, float alpha);
