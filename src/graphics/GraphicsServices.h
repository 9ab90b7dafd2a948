// What the runner core and the foundation need of the graphics engine:
// the window, the device and its frames, drawing, textures, surfaces and
// the registration of the graphics built-ins. The window, view-port and
// device modules define the operations marked [window] and [device]; the
// other graphics modules define the rest.
#pragma once

#include <cstdint>

// Window and display.
void Window_Create(int width, int height); // [window]
void Window_Destroy(); // [window]
// The caption last stored for the main window (may be empty, never null).
const char* Window_GetCaption(); // [window]
void Window_SetColour(uint32_t colour); // [window]
// 0: the default arrow, -1: no cursor.
void Window_SetCursor(int cursor); // [window]
void Window_ClearViewPorts(); // [window]
// Where the application surface lands in the back buffer: left, top, right, bottom.
void Window_GetDrawRect(int* left, int* top, int* right, int* bottom); // [window]
// Mouse position of a device (0..9) in room coordinates through the views.
int32_t Window_ViewsMouseGetX(int device); // [window]
int32_t Window_ViewsMouseGetY(int device); // [window]

extern int g_ClientWidth; // [window]
extern int g_ClientHeight; // [window]
extern int g_BackBufferWidth;  // [device] 640 before the device exists
extern int g_BackBufferHeight; // [device] 480 before the device exists

bool Display_SetAll(int width, int height, int frequency, int bitsPerPixel); // [device]
void Display_PrepareForDialog(); // [device]
// Frames until a pending window-size change or device reset (0 idle).
extern int32_t g_ResetCountdown; // [window]
void GR_ApplyPendingWindowSize(); // [device]
bool GR_ResetDevice(); // [device]
void Display_ReportFPS(); // [device]
// [device] The multisample counts the display supports, each count its own bit
// (2, 4, 8, 16): the value of display_aa.
extern uint32_t g_DisplayAASupport;
extern float g_FPSReal;
void GR_SizeScreenToRoom();

// Device, frame and drawing.
void TexturesM_SetBuiltinTable(const void* table);
void GR_InitCircleTable();
bool GR_D3D_Init(void* window, int width, int height, uint32_t infoFlags); // [device]
void GR_D3D_Shutdown(); // [device]
bool Start_Frame(); // [device]
bool End_Frame(bool present); // [device]
void DrawRoom();
extern int32_t g_CursorSprite;
// Id of the application surface; 0xFEEEDEAD (as a signed integer) when none.
extern int32_t g_ApplicationSurface;
// Index of the view being drawn (read by view_current).
extern int32_t g_ViewCurrent;
void Overlay_PushMarker(uint32_t colour, const char* name);
void Overlay_PopMarker();
void GR_Clear(uint32_t colour);
void GR_SetTextureInterpolation(bool on); // [device]
bool GR_GetTextureInterpolation(); // [device]
void GR_BeginPixelSpace();
void GR_EndPixelSpace();
void GR_PrimitiveBegin(int kind, int texture);
void GR_PrimitiveEnd();
void GR_DrawRectangleColour(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, bool outline);
// Drawing in the draw colour: set it (script colour 0xBBGGRR, the draw alpha
// stays), a line, a triangle and the ellipse inside a box.
void GR_SetColour(uint32_t colour);
void GR_DrawLine(float x1, float y1, float x2, float y2);
void GR_DrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_DrawEllipse(float x1, float y1, float x2, float y2, bool outline);

// Textures, surfaces and pixels.
int Texture_LoadTXTR(const uint8_t* image, uint32_t chunkLength, int zero, int flag);
void Texture_Shutdown();
bool Surface_Exists(int surface);
int32_t Surface_GetWidth(int surface);
int32_t Surface_GetHeight(int surface);

// Surfaces and the application surface, as the room drawing uses them.
int Surface_Create(int width, int height, int id);
void Surface_Free(int id, bool force);
bool Surface_Resize(int id, int width, int height);
bool Surface_SetTarget(int slot, int id);
bool Surface_ResetTarget();
void Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour, float alpha);
// The surface's texture id, -1 for none.
int Surface_GetTexture(int id);
extern int32_t g_SurfaceStackTop;
extern uint8_t g_ApplicationSurfaceEnabled;
extern uint8_t g_ApplicationSurfaceActive;
extern int32_t g_ApplicationSurfaceWidth, g_ApplicationSurfaceHeight;
extern int32_t g_ApplicationSurfaceSavedWidth, g_ApplicationSurfaceSavedHeight;
// Kept by the runner core with its run globals: whether the room drawing
// puts the application surface on the back buffer itself, and a resize a
// script asked for, carried out by the next frame.
extern bool g_ApplicationSurfaceDrawEnable;
extern bool g_ApplicationSurfaceResizePending;
extern int32_t g_ApplicationSurfaceResizeWidth, g_ApplicationSurfaceResizeHeight;

// What the room drawing uses of the particle systems drawn with the room:
// depths from the highest down, -1e9 when there is none (left).
float Particle_GetTopDepth();
float Particle_GetNextDepthBelow(float depth);
void Particle_DrawAtDepth(float depth);

// What the room drawing uses of the visual assets.
class CInstance;
// The instance whose own drawing is under way (draw_self, the default draw).
extern CInstance* g_DrawInstance;
bool Sprite_Exists(int32_t index);
// The instance's sprite as the room draws an instance without a draw event;
// false when its sprite does not exist.
bool Sprite_DrawForInstance(CInstance* instance);
// A sprite's frame at a position, unscaled (the cursor sprite).
bool Sprite_DrawCursor(int32_t sprite, int32_t frame, float x, float y);
bool Background_Exists(int32_t index);
// A room background layer, tiled over the area; a tile's part of its background.
bool Background_DrawRoomLayer(int32_t index, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                              float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t blend,
                              float alpha);
bool Background_DrawTile(int32_t index, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, uint32_t blend, float alpha);
// A clipped rectangle of the back buffer as 32-bit BGRA pixels (caller frees), or null.
uint32_t* Graphics_ReadScreenPixels(int width, int height, int x, int y, int* outWidth, int* outHeight);
bool write_png_file(const char* fileName, const void* pixels, int width, int height);

// Shaders, vertex formats and built-ins.
// The SHDR chunk body of the data file image `base` (`size` bytes).
bool Shader_Load(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t size);
int32_t Shader_Find(const char* name);
void Init3DFunctions();
void InitShaderFunctions();
void InitVertexFormatFunctions();
void InitVertexBufferFunctions();
void VertexBuffer_BindWriters(bool checked);
// The bytes of a vertex buffer as the buffer built-ins copy them: false when
// the id names no vertex buffer. `stride` is the byte size of one vertex of
// its format (0 without a format); `frozen` is set once a device buffer
// holds the vertices.
struct SVertexBufferBytes {
    const uint8_t* data;
    int32_t vertexCount;
    int32_t stride;
    bool frozen;
};
bool VertexBuffer_GetBytes(int id, SVertexBufferBytes* out);
void VertexFormat_Reset();
void VertexFormat_FreeAll();
