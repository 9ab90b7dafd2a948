// Surfaces: render-target textures that scripts create, draw into
// (surface_set_target ... surface_reset_target) and draw with. The table
// maps ids to records; targets of slot 0 go through a stack that saves and
// restores the viewport, the view area and the current targets. One surface
// is the application surface, into which the room is drawn each frame.
#pragma once

#include <cstdint>

class TBitmap;

struct SSurface {
    int32_t id;
    int32_t texture; // texture id, -1 while being re-created
    int32_t width, height;
};

constexpr int32_t APPLICATION_SURFACE_NO_ID = (int32_t)0xFEEEDEADu;
constexpr int32_t SURFACE_STACK_ENTRIES = 36;
constexpr int32_t SURFACE_STACK_ENTRY_SIZE = 14;

template <typename T> class Hash;
extern Hash<SSurface>* g_Surfaces;
extern int32_t g_NextSurfaceId;
extern int32_t g_RenderTargets[4];
extern int32_t g_SurfaceStack[SURFACE_STACK_ENTRIES * SURFACE_STACK_ENTRY_SIZE];
// Fills the buffers' surface table (g_BufferSurfaceHost): buffer_get_surface
// and buffer_set_surface read and write the surfaces' device textures.
void Surface_InstallBufferHost();

// The application-surface state, g_SurfaceStackTop, and Surface_Create,
// _Free, _Resize, _Exists, _GetWidth, _GetHeight, _GetTexture, _SetTarget,
// _ResetTarget and _DrawStretched as the rest of the engine sees them.
#include "graphics/GraphicsServices.h"

SSurface* Surface_Get(int id);
SSurface* Surface_Release(int id);
void Surface_FreeAll();
// Deletes every surface record and the table itself, leaving the textures
// alone (the device has gone by then), and hands out ids from 0 again: the
// end of a run and the exit teardown.
void Surface_FreeTable();
// Lets byte buffers read and write surfaces' pixels (g_BufferSurfaceHost).
void Surface_InstallBufferHost();

// Drawing (angles in degrees, script colours); false when nothing was drawn.
bool Surface_Draw(int id, float x, float y);
bool Surface_DrawExt(int id, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
bool Surface_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xscale,
                      float yscale, uint32_t colour, float alpha);
bool Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
bool Surface_DrawTiled(int id, float x, float y, float xscale, float yscale, bool htile, bool vtile, float areaLeft,
                       float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha);

TBitmap* Surface_ToBitmap(int id, int x, int y, int width, int height);
