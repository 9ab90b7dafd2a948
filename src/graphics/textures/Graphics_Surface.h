// Surfaces: render-target textures that scripts create, draw into
// (surface_set_target ... surface_reset_target) and draw with. The table
// maps ids to records; targets of slot 0 go through a stack that saves and
// restores the viewport, the view area and the current targets. One surface
// is the application surface, into which the room is drawn each frame.
#pragma once

#include <cstdint>

#include "graphics/textures/ApplicationSurface.h"

class TBitmap;

struct SSurface {
    int32_t id;
    int32_t texture; // texture id, -1 while being re-created
    int32_t width, height;
};

constexpr int32_t SURFACE_STACK_ENTRIES = 36;
constexpr int32_t SURFACE_STACK_ENTRY_SIZE = 14;

template <typename T> class Hash;
extern Hash<SSurface>* g_Surfaces;
extern int32_t g_NextSurfaceId;
extern int32_t g_RenderTargets[4];
extern int32_t g_SurfaceStack[SURFACE_STACK_ENTRIES * SURFACE_STACK_ENTRY_SIZE];
extern int32_t g_SurfaceStackTop;

int Surface_Create(int width, int height, int id);
void Surface_Free(int id, bool force);
bool Surface_Resize(int id, int width, int height);
bool Surface_Exists(int surface);
int32_t Surface_GetWidth(int surface);
int32_t Surface_GetHeight(int surface);
// The surface's texture id, -1 for none.
int Surface_GetTexture(int id);
bool Surface_SetTarget(int slot, int id);
bool Surface_ResetTarget();
// The whole surface stretched over a rectangle: draw_surface_stretched, and
// the application surface put on the back buffer.
void Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour, float alpha);
SSurface* Surface_Get(int id);
SSurface* Surface_Release(int id);
void Surface_FreeAll();
// Deletes every surface record and the table itself, leaving the textures
// alone (the device has gone by then), and hands out ids from 0 again: the
// end of a run and the exit teardown.
void Surface_FreeTable();
// The game's end for the texture table and its surfaces: every surface and
// the surface table go first (a game started after it in the process
// numbers its surfaces from the first id again), then the texture table
// (Texture_Shutdown).
void Surface_Shutdown();
// The application surface put on the back buffer.
void GR_DrawApplicationSurface(int surface, float x, float y, float width, float height, bool keepAspect,
                               bool resetStates);
// Whether the application surface drawn there (with states reset) would cover
// every pixel of the back buffer, colour and alpha, whatever was there before.
bool GR_ApplicationSurfaceCoversBackBuffer(int surface, float x, float y, float width, float height,
                                           bool keepAspect);
// Fills the buffers' surface table (g_BufferSurfaceHost): buffer_get_surface
// and buffer_set_surface read and write the surfaces' device textures.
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
