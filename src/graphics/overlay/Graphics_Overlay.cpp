// The debug overlay and timing bar: see Graphics_Overlay.h.
#include "graphics/overlay/Graphics_Overlay.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/Timing.h"
#include "graphics/state/Graphics_DisplayState.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "graphics/state/TexturesM.h"
#include "platform/Window.h"

// The frame-rate line until start-up reads the command line, which clears
// the word first.
uint32_t g_DebugOverlayFlags = OVERLAY_FPS;

// Hooks the overlay calls out to. Each one is tested for null before use, so with the
// zero-initialised host none of handleInput, drawPage or debuggerPaused is called.
SOverlayHost g_OverlayHost{};

// Markers of the current frame, in push order. Overlay_BeginFrame empties the table and pushes
// "Total" first, and Overlay_EndFrame reads the frame time from that entry at index 0.
SOverlayMarker g_OverlayMarkers[OVERLAY_MAX_MARKERS];
int32_t g_OverlayMarkerCount = 0;
// Markers still open, innermost on top. The depth is how many are open, and Overlay_PopMarker
// closes the top one by stamping its end time.
SOverlayMarker* g_OverlayMarkerStack[OVERLAY_MAX_DEPTH];
int32_t g_OverlayMarkerDepth = 0;
// Clock reading at Overlay_BeginFrame. The timing bar places every marker relative to it.
int64_t g_OverlayFrameStart = 0;
// Microseconds shown across the whole window width by the timing bar, one fifteenth of a second.
// Each quarter tick is then about 16667 microseconds, one frame at 60 per second.
float g_OverlayBarSpan = 66666.664f;
// 1 between Overlay_BeginFrame and Overlay_EndFrame. Overlay_PushMarker and Overlay_EndFrame start
// a frame themselves when it is 0.
int32_t g_OverlayInFrame = 0;

// Created once by Overlay_Init. While it is null, Overlay_Print draws nothing but still advances
// the pen.
SDeviceTexture* g_OverlayFontTexture = nullptr;
// Overlay_Init resets this to the height of the '@' glyph plus two pixels of spacing.
float g_OverlayLineHeight = 15.0f;

// The minimum starts at the largest int32 and the maximum at the smallest, so the first recorded
// frame sets both. Overlay_ResetFigures restores these same starting values.
float g_FPSReal = 0.0f;
int32_t g_FPSMin = 2147483647;
int32_t g_FPSMax = -2147483647 - 1;
int32_t g_FPSAverage = 30;
int32_t g_OverlayFrameCount = 0;

// Pointer position in window pixels, read by Overlay_MatchTapSequence.
int32_t g_OverlayPointerX = 0, g_OverlayPointerY = 0;
// Next expected entry of the tap sequence being matched. A miss or a completed sequence sets it
// back to 0.
int32_t g_OverlayTapIndex = 0;

// Every marker and frame time is read through this pointer, so tests can replace the clock.
int64_t (*g_OverlayClock_TestSeam)() = Timing_GetMicroseconds;

namespace {

// Packs the column into bits 0 to 7, the row into bits 8 to 15 and the tolerance into bits 16 to
// 23, the fields Overlay_MatchTapSequence unpacks. Tap(9, 9, 1) is 0x010909; a value above 255
// would spill into the next field.
constexpr uint32_t Tap(uint32_t column, uint32_t row, uint32_t tolerance)
{
    return column | (row << 8) | (tolerance << 16);
}

} // namespace

// Opening the menu: the four corners clockwise from the top left, the top
// left again, the bottom right and the centre, one cell of slack each.
const uint32_t g_OverlayTapsOpen[OVERLAY_TAPS_OPEN] = {Tap(0, 0, 1), Tap(9, 0, 1), Tap(9, 9, 1), Tap(0, 9, 1),
                                                       Tap(0, 0, 1), Tap(9, 9, 1), Tap(5, 5, 1)};
// Expanding it: the two diagonals, corner to corner, twice.
const uint32_t g_OverlayTapsExpand[OVERLAY_TAPS_EXPAND] = {Tap(0, 0, 1), Tap(9, 9, 1), Tap(9, 0, 1), Tap(0, 9, 1),
                                                           Tap(0, 0, 1), Tap(9, 9, 1), Tap(9, 0, 1), Tap(0, 9, 1)};

// The glyphs of the built-in font, characters 32 to 136.
const uint8_t g_BuiltinFontGlyphs[BUILTIN_FONT_GLYPHS][4] = {
    {255, 2, 7, 13},   {7, 2, 7, 13},     {16, 2, 7, 13},    {24, 2, 12, 13},   {37, 2, 10, 13},   {48, 2, 15, 13},
    {64, 2, 11, 13},   {76, 2, 9, 13},    {86, 2, 7, 13},    {94, 2, 7, 13},    {102, 2, 10, 13},  {113, 2, 10, 13},
    {124, 2, 7, 13},   {132, 2, 5, 13},   {138, 2, 6, 13},   {145, 2, 9, 13},   {0, 17, 11, 13},   {12, 17, 10, 13},
    {23, 17, 10, 13},  {34, 17, 9, 13},   {45, 17, 11, 13},  {57, 17, 10, 13},  {68, 17, 10, 13},  {79, 17, 10, 13},
    {90, 17, 11, 13},  {102, 17, 10, 13}, {113, 17, 6, 13},  {120, 17, 6, 13},  {127, 17, 9, 13},  {137, 17, 10, 13},
    {148, 17, 10, 13}, {159, 17, 9, 13},  {0, 32, 13, 13},   {14, 32, 11, 13},  {26, 32, 11, 13},  {38, 32, 10, 13},
    {49, 32, 11, 13},  {61, 32, 10, 13},  {72, 32, 10, 13},  {83, 32, 10, 13},  {94, 32, 11, 13},  {106, 32, 5, 13},
    {112, 32, 9, 13},  {122, 32, 10, 13}, {133, 32, 10, 13}, {144, 32, 12, 13}, {157, 32, 12, 13}, {170, 32, 11, 13},
    {1, 48, 11, 15},   {13, 48, 11, 15},  {25, 48, 10, 15},  {36, 48, 10, 15},  {47, 48, 10, 15},  {58, 48, 11, 15},
    {70, 48, 10, 15},  {81, 48, 15, 15},  {97, 48, 11, 15},  {109, 48, 10, 15}, {120, 48, 10, 15}, {131, 48, 6, 15},
    {138, 48, 11, 15}, {150, 48, 6, 15},  {157, 48, 9, 15},  {167, 48, 10, 15}, {1, 65, 9, 14},    {11, 65, 9, 14},
    {21, 65, 11, 14},  {33, 65, 9, 14},   {43, 65, 10, 14},  {54, 65, 11, 14},  {66, 65, 8, 14},   {75, 65, 10, 14},
    {86, 65, 11, 14},  {98, 65, 5, 14},   {104, 65, 7, 14},  {112, 65, 9, 14},  {123, 65, 5, 14},  {129, 65, 15, 14},
    {145, 65, 10, 14}, {156, 65, 10, 14}, {1, 81, 10, 15},   {12, 81, 10, 15},  {23, 81, 8, 15},   {33, 81, 8, 15},
    {42, 81, 8, 15},   {52, 81, 8, 15},   {62, 81, 11, 15},  {74, 81, 13, 15},  {88, 81, 10, 15},  {99, 81, 10, 15},
    {110, 81, 9, 15},  {120, 81, 8, 15},  {129, 81, 4, 15},  {134, 81, 8, 15},  {143, 81, 8, 15},  {152, 81, 14, 15},
    {13, 104, 11, 13}, {26, 104, 13, 13}, {39, 104, 12, 13}, {51, 104, 11, 13}, {66, 104, 18, 13}, {86, 104, 12, 13},
    {100, 104, 16, 13}, {118, 104, 14, 13}, {134, 103, 13, 13},
};

namespace {

// Vertex layout written into every allocation made with VERTEX_XYZ_COLOUR_UV: position, device
// colour, texture coordinates.
struct SVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

// vsnprintf truncates longer output to 2047 characters plus the terminator.
constexpr int TEXT_BUFFER = 2048;
constexpr uint32_t WHITE = 0xFFFFFFFFu;

// 0xAABBGGRR to the device's 0xAARRGGBB: the lowest and third byte change places.
uint32_t DeviceColour(uint32_t c) { return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu); }

// The glyph of a character, null for those the table does not hold.
const uint8_t* Glyph(unsigned char c)
{
    // The argument is unsigned, so only the two bounds need testing before indexing.
    if (c < BUILTIN_FONT_FIRST || c > BUILTIN_FONT_LAST) return nullptr;
    return g_BuiltinFontGlyphs[c - BUILTIN_FONT_FIRST];
}

// What the pixel space saved: render-state shadows, the alpha blending the
// game asked for, and three matrices.
struct SSavedSpace {
    // These come from the render-state shadows, not from reading the device.
    bool fog, depthTest, lighting;
    int32_t cullMode;
    uint32_t alphaBlend;
    SMatrix view, projection, world;
};
// A single slot, so BeginSpace and EndSpace must pair without nesting. A second BeginSpace before
// EndSpace overwrites what the first one saved.
SSavedSpace s_Saved;

void BeginSpace()
{
    s_Saved.fog = g_StateShadows.fog;
    s_Saved.depthTest = g_StateShadows.depthTest;
    s_Saved.lighting = g_StateShadows.lighting;
    s_Saved.cullMode = g_StateShadows.cullMode;
    s_Saved.alphaBlend = g_RenderStates.GetRenderState(RS_ALPHABLENDENABLE);
    GR_D3D_GetMatrix(MATRIX_PROJECTION, &s_Saved.projection);
    GR_D3D_GetMatrix(MATRIX_VIEW, &s_Saved.view);
    GR_D3D_GetMatrix(MATRIX_WORLD, &s_Saved.world);

    const int32_t bw = g_BackBufferWidth, bh = g_BackBufferHeight;
    SMatrix view;
    Matrix_Identity(view);
    // Moves the origin to the top left of the back buffer, with a small sub-pixel nudge. For 640
    // wide, x is shifted by -320.0015625. The zero tests avoid dividing by zero before a back
    // buffer exists.
    view.m[12] = -(float)(bw / 2) - (bw != 0 ? 1.0f / (float)bw : 0.0f);
    view.m[13] = -(float)(bh / 2) + (bh != 0 ? 1.0f / (float)bh : 0.0f);
    // Pushes the overlay's small z values (0.4 to 0.7) to about 16000, inside the 1 to 32000 depth
    // range of the projection below.
    view.m[14] = 16000.0f;
    GR_D3D_SetMatrix(MATRIX_VIEW, view);

    // Recorded to agree with the orthographic projection built next.
    g_ProjectionNear = 1.0f;
    g_ProjectionFar = 32000.0f;
    g_ProjectionIsOrtho = 1;
    SMatrix projection;
    // The negative height flips y, so y grows downward in pixels from the top edge.
    Matrix_Ortho(projection, (float)bw, -(float)bh, 1.0f, 32000.0f);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, projection);

    // Culling off, so winding does not matter. Depth, lighting and fog off, so draw order alone
    // decides what is on top. Blending on, for the font's transparent texels.
    g_RenderStates.SetRenderState(RS_CULLMODE, 0);
    g_RenderStates.SetRenderState(RS_ZENABLE, 0);
    g_RenderStates.SetRenderState(RS_LIGHTING, 0);
    g_RenderStates.SetRenderState(RS_FOGENABLE, 0);
    g_RenderStates.SetRenderState(RS_ALPHABLENDENABLE, 1);

    SMatrix identity;
    Matrix_Identity(identity);
    // Identity world, so vertex positions are plain pixel coordinates.
    GR_D3D_SetMatrix(MATRIX_WORLD, identity);
    GR_MarkVisibleAreaDirty();
}

void EndSpace(bool restoreWorld)
{
    // What is pending was built for this space: it goes before the states
    // and matrices change back.
    GraphicsFlush();
    // Puts back each state BeginSpace saved, in the same form it was read.
    g_RenderStates.SetRenderState(RS_CULLMODE, (uint32_t)s_Saved.cullMode);
    g_RenderStates.SetRenderState(RS_ZENABLE, s_Saved.depthTest ? 1 : 0);
    g_RenderStates.SetRenderState(RS_LIGHTING, s_Saved.lighting ? 1 : 0);
    g_RenderStates.SetRenderState(RS_FOGENABLE, s_Saved.fog ? 1 : 0);
    // A game that turned blending off keeps it off after the overlay.
    g_RenderStates.SetRenderState(RS_ALPHABLENDENABLE, s_Saved.alphaBlend);
    // The saved projection already holds the half-pixel shift; setting it
    // again must not add a second one.
    const uint8_t halfPixel = g_HalfPixelOffset;
    g_HalfPixelOffset = 0;
    GR_D3D_SetMatrix(MATRIX_PROJECTION, s_Saved.projection);
    g_HalfPixelOffset = halfPixel;
    // The view is restored with the half-pixel setting back as it was.
    GR_D3D_SetMatrix(MATRIX_VIEW, s_Saved.view);
    // Overlay_EndDraw passes false and leaves the identity world in place; GR_EndPixelSpace passes
    // true.
    if (restoreWorld) GR_D3D_SetMatrix(MATRIX_WORLD, s_Saved.world);
    GR_MarkVisibleAreaDirty();
}

int FormatInto(char* text, const char* format, va_list args)
{
    const int n = std::vsnprintf(text, TEXT_BUFFER, format, args);
    // On an encoding error the buffer may hold nothing defined, so it is made empty. The returned
    // count may exceed the buffer, and the callers ignore it.
    if (n < 0) text[0] = '\0';
    return n;
}

void Strip(float x0, float y0, float x1, float y1, uint32_t colour)
{
    // (x0, y1), (x0, y0), (x1, y1), (x1, y0) as a strip.
    auto* v = static_cast<SVertex*>(GR_D3D_AllocVerts(D3DPT_TRIANGLESTRIP, nullptr, VERTEX_XYZ_COLOUR_UV, 4));
    // A failed allocation drops the rectangle without a report.
    if (v == nullptr) return;
    v[0] = SVertex{x0, y1, 0.0f, colour, 0.0f, 0.0f};
    v[1] = SVertex{x0, y0, 0.0f, colour, 0.0f, 0.0f};
    v[2] = SVertex{x1, y1, 0.0f, colour, 0.0f, 0.0f};
    v[3] = SVertex{x1, y0, 0.0f, colour, 0.0f, 0.0f};
}

} // namespace

// ---- frame and markers ----------------------------------------------------------------------------

void Overlay_ResetFigures()
{
    g_FPSReal = 0.0f;
    g_FPSMin = 2147483647;
    g_FPSMax = -2147483647 - 1;
    g_FPSAverage = 30;
    g_OverlayFrameCount = 0;
}

void Overlay_Init()
{
    // Also forgets any markers left open, and ends any frame in progress.
    g_OverlayBarSpan = 66666.664f;
    g_OverlayMarkerDepth = 0;
    // Only the first call creates the texture; later calls reuse it.
    if (g_OverlayFontTexture == nullptr) g_OverlayFontTexture = TexturesM_CreateBuiltin(15);
    // Glyph('@') is used without a null test, so '@' must lie inside the font table's range.
    g_OverlayLineHeight = (float)Glyph('@')[3] + 2.0f;
    g_OverlayInFrame = 0;
}

void Overlay_BeginFrame()
{
    g_OverlayMarkerDepth = 0;
    g_OverlayInFrame = 1;
    // The frame start is read before the "Total" marker, so marker 0 begins at or after it.
    g_OverlayFrameStart = g_OverlayClock_TestSeam();
    g_OverlayMarkerCount = 0;
    // These counters are cleared here and shown on the frame-rate line in Overlay_EndFrame.
    g_TextureChanges = 0;
    g_DrawCallCount = 0;
    Overlay_PushMarker(0xFF000080u, "Total");
}

void Overlay_PushMarker(uint32_t colour, const char* name)
{
    if (g_OverlayInFrame == 0) Overlay_BeginFrame();
    // With a full table the marker is refused. Its pop then closes whichever marker is open, as in
    // the depth case below.
    if (g_OverlayMarkerCount >= OVERLAY_MAX_MARKERS) return;
    // Deeper than the nesting stack: the marker is not taken, and its pop
    // closes the enclosing one, like a push refused for a full table.
    if (g_OverlayMarkerDepth >= OVERLAY_MAX_DEPTH) return;
    SOverlayMarker* m = &g_OverlayMarkers[g_OverlayMarkerCount++];
    g_OverlayMarkerStack[g_OverlayMarkerDepth++] = m;
    m->start = g_OverlayClock_TestSeam();
    m->colour = colour;
    m->name = name;
}

void Overlay_PopMarker()
{
    // Pops beyond the pushes are ignored.
    if (g_OverlayMarkerDepth <= 0) return;
    g_OverlayMarkerStack[--g_OverlayMarkerDepth]->end = g_OverlayClock_TestSeam();
}

void Overlay_EndFrame()
{
    if (g_OverlayInFrame == 0) Overlay_BeginFrame();
    if (g_OverlayMarkerDepth > 0) Overlay_PopMarker();

    const SOverlayMarker& total = g_OverlayMarkers[0];
    // Present time is added to the span of "Total". A 15000 microsecond frame plus a 1667
    // microsecond present gives 16667, a rate of 59.998, shown as 59.
    int64_t frameTime = g_PresentTime + total.end - total.start;
    // A frame that took no measurable time (nothing drawn, nothing
    // presented) says nothing about the frame rate: it stays out of the
    // figures, and the rate shown for it is that of one microsecond, a
    // finite number.
    const bool measured = frameTime >= 1;
    if (!measured) frameTime = 1;
    const float rate = 1000000.0f / (float)frameTime;
    const int32_t fps = (int32_t)rate;
    g_OverlayMarkerDepth = 0;

    // The first 101 frames are left out of the figures. The average halves the weight of older
    // frames each time: an average of 30 followed by 60 fps gives 45.
    if (g_OverlayFrameCount > 100 && measured) {
        if (fps < g_FPSMin) g_FPSMin = fps;
        if (fps > g_FPSMax) g_FPSMax = fps;
        g_FPSAverage = (int32_t)(((int64_t)g_FPSAverage + fps) / 2);
    }
    ++g_OverlayFrameCount;

    // Runs every frame, before drawing and even without a device.
    if (g_OverlayHost.handleInput) g_OverlayHost.handleInput();
    g_FPSReal = rate;
    // Without a device nothing is drawn; the figures and the taps above are
    // kept all the same.
    if (g_Device != nullptr) {
        Overlay_BeginDraw();
        const uint32_t flags = g_DebugOverlayFlags;
        if (flags & OVERLAY_FPS) {
            Overlay_DrawTimingBar();
            // White passes through DeviceColour unchanged. The outline is opaque black, and the
            // two bracketed numbers are the counters cleared in Overlay_BeginFrame.
            Overlay_PrintOutlined(0, 0, 0xFF000000u, WHITE, "%dfps\t\t(%d)(%d)", fps, g_TextureChanges,
                                  g_DrawCallCount);
        }
        // The page drawer gets the same flag word and draws inside the overlay's pixel space.
        if (g_OverlayHost.drawPage) g_OverlayHost.drawPage(flags);
        Overlay_EndDraw();
    }
    // The next push or end starts a new frame.
    g_OverlayInFrame = 0;
}

// ---- drawing set-up -------------------------------------------------------------------------------

void GR_BeginPixelSpace()
{
    // Must pair with GR_EndPixelSpace, which also restores the world matrix.
    if (g_Device == nullptr) return;
    BeginSpace();
}

void GR_EndPixelSpace()
{
    if (g_Device == nullptr) return;
    EndSpace(true);
}

void Overlay_BeginDraw()
{
    if (g_Device == nullptr) return;
    BeginSpace();
    // Binds the font to stage 0 for all overlay drawing until Overlay_EndDraw.
    TexturesM_SetTexture(0, g_OverlayFontTexture);
}

void Overlay_EndDraw()
{
    if (g_Device == nullptr) return;
    // Text still batched is drawn before the font is unbound. EndSpace flushes again, but by then
    // the texture would be gone.
    GraphicsFlush();
    TexturesM_SetTexture(0, nullptr);
    // The world transform stays the identity the overlay set.
    EndSpace(false);
}

// ---- drawing --------------------------------------------------------------------------------------

void Overlay_DrawTimingBar()
{
    // A frame ended while the debugger holds the game measures the pause, not the game.
    if (g_OverlayHost.debuggerPaused && g_OverlayHost.debuggerPaused()) return;
    // The bar spans the window width, not the back-buffer width.
    const float w = (float)Window_GetWindowedWidth();
    const int32_t count = g_OverlayMarkerCount;
    if (count > 0) {
        auto* v = static_cast<SVertex*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, VERTEX_XYZ_COLOUR_UV, count * 6));
        if (v != nullptr) {
            for (int32_t i = 0; i < count; ++i) {
                const SOverlayMarker& m = g_OverlayMarkers[i];
                // A marker from 0 to 16667 microseconds on an 800 pixel window runs from x 0 to
                // about 200.
                const float x0 = (float)(m.start - g_OverlayFrameStart) / g_OverlayBarSpan * w;
                const float x1 = (float)(m.end - g_OverlayFrameStart) / g_OverlayBarSpan * w;
                const uint32_t c = DeviceColour(m.colour);
                // Two triangles per marker, one band between y 10 and 20, at depth 0.5.
                const float corners[6][2] = {{x0, 10}, {x1, 10}, {x1, 20}, {x1, 20}, {x0, 20}, {x0, 10}};
                for (const auto& p : corners) *v++ = SVertex{p[0], p[1], 0.5f, c, 0.0f, 0.0f};
            }
        }
    }
    auto* ticks = static_cast<SVertex*>(GR_D3D_AllocVerts(D3DPT_LINELIST, nullptr, VERTEX_XYZ_COLOUR_UV, 10));
    if (ticks == nullptr) return;
    // Five ticks at whole-pixel quarters. An 802 pixel window gives a 200 pixel step, so the last
    // tick is at 800.
    const int32_t quarter = (int32_t)w / 4;
    for (int k = 0; k <= 4; ++k) {
        const float x = (float)(k * quarter);
        *ticks++ = SVertex{x, 8.0f, 0.4f, WHITE, 0.0f, 0.0f};
        *ticks++ = SVertex{x, 20.0f, 0.4f, WHITE, 0.0f, 0.0f};
    }
}

int Overlay_Print(float x, float y, float xscale, float yscale, uint32_t colour, const char* text, int max)
{
    // max 0 prints nothing, a negative max prints the whole string, and a positive one caps the
    // count.
    if (text == nullptr || max == 0) return 0;
    size_t n = std::strlen(text);
    if (max > 0 && (size_t)max < n) n = (size_t)max;
    if (n == 0) return 0;
    const uint32_t c = DeviceColour(colour);
    // The pen starts on whole pixels, truncated toward zero.
    float penX = (float)(int32_t)x;
    const float penY = (float)(int32_t)y;
    // Six vertices reserved per character. Without a device or without the
    // font image (the runner carries no embedded images) nothing is drawn,
    // but the pen moves all the same, so the advance does not change.
    auto* v = g_OverlayFontTexture != nullptr && n <= (size_t)(GR_D3D_MaxBatchVerts() / 6)
                  ? static_cast<SVertex*>(GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, g_OverlayFontTexture, VERTEX_XYZ_COLOUR_UV, (int)n * 6))
                  : nullptr;
    int written = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ch = (unsigned char)text[i];
        if (ch == '\t') {
            // Moves to the next multiple of 64 pixels: from 10 to 64. A pen already on a stop,
            // including 0, stays where it is.
            penX = (float)((int32_t)((penX + 63.0f) * (1.0f / 64.0f)) * 64);
            continue;
        }
        const uint8_t* g = Glyph(ch);
        // Characters without a glyph take no room.
        if (g == nullptr) continue;
        const float advance = (float)g[2] * xscale;
        // Spaces only advance the pen and use no quad.
        if (ch != ' ' && v != nullptr) {
            const float x1 = penX + advance, y1 = penY + (float)g[3] * yscale;
            // The glyph entry gives its x, y, width and height in texels of a 256 by 128 image.
            // The width is also the advance.
            const float u0 = g[0] / 256.0f, u1 = (g[0] + g[2]) / 256.0f;
            const float v0 = g[1] / 128.0f, v1 = (g[1] + g[3]) / 128.0f;
            // Two triangles per character, at depth 0.7, above the timing bar.
            v[0] = SVertex{penX, penY, 0.7f, c, u0, v0};
            v[1] = SVertex{x1, penY, 0.7f, c, u1, v0};
            v[2] = SVertex{x1, y1, 0.7f, c, u1, v1};
            v[3] = SVertex{x1, y1, 0.7f, c, u1, v1};
            v[4] = SVertex{penX, y1, 0.7f, c, u0, v1};
            v[5] = SVertex{penX, penY, 0.7f, c, u0, v0};
            v += 6;
            ++written;
        }
        penX += advance;
    }
    // Six were reserved per character. Those of spaces, tabs and glyphless characters are handed
    // back.
    if (v != nullptr) GR_D3D_ReturnVerts((int)(n - (size_t)written) * 6);
    return (int)(penX - x);
}

int Overlay_Printf(float x, float y, uint32_t colour, const char* format, ...)
{
    if (format == nullptr) return 0;
    char text[TEXT_BUFFER];
    va_list args;
    va_start(args, format);
    FormatInto(text, format, args);
    va_end(args);
    // Printed at scale 1 with no length cap. The result is the pen advance in pixels.
    return Overlay_Print(x, y, 1.0f, 1.0f, colour, text, -1);
}

int Overlay_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
{
    if (format == nullptr) return 0;
    char text[TEXT_BUFFER];
    va_list args;
    va_start(args, format);
    FormatInto(text, format, args);
    va_end(args);
    // Four copies, one pixel off on each diagonal, in the outline colour. With depth testing off,
    // the fifth copy, drawn last, lands on top.
    Overlay_Print(x - 1, y - 1, 1.0f, 1.0f, outline, text, -1);
    Overlay_Print(x + 1, y - 1, 1.0f, 1.0f, outline, text, -1);
    Overlay_Print(x - 1, y + 1, 1.0f, 1.0f, outline, text, -1);
    Overlay_Print(x + 1, y + 1, 1.0f, 1.0f, outline, text, -1);
    // Adds the outline's extra pixel on each side to the width.
    return Overlay_Print(x, y, 1.0f, 1.0f, colour, text, -1) + 2;
}

void Overlay_PrintCentred(float y, float width, uint32_t colour, const char* format, ...)
{
    if (format == nullptr) return;
    char text[TEXT_BUFFER];
    va_list args;
    va_start(args, format);
    FormatInto(text, format, args);
    va_end(args);
    // Centres within the given width: 640 wide with 100 pixel text gives x 270.5, which
    // Overlay_Print truncates to 270.
    const float x = (width + 1.0f - (float)Overlay_TextWidth(text, -1)) * 0.5f;
    Overlay_Print(x, y, 1.0f, 1.0f, colour, text, -1);
}

int Overlay_TextWidth(const char* text, int max)
{
    if (text == nullptr) return 0;
    int width = 0;
    // Unscaled sum of glyph widths; characters the font lacks count zero.
    for (int i = 0; text[i] != '\0' && (max < 0 || i < max); ++i)
        if (const uint8_t* g = Glyph((unsigned char)text[i])) width += g[2];
    return width;
}

void Overlay_DrawRect(float x, float y, float width, float height, uint32_t colour)
{
    Strip(x, y, x + width, y + height, colour);
}

// ---- taps -----------------------------------------------------------------------------------------

bool Overlay_MatchTapSequence(const uint32_t* sequence, int length)
{
    const int32_t ww = Window_GetWindowedWidth(), wh = Window_GetWindowedHeight();
    if (ww <= 0 || wh <= 0 || length <= 0) return false;
    // The window is divided into a 10 by 10 grid. x 795 of 800 is 9.94, which becomes column 9.
    const int32_t column = (int32_t)((float)g_OverlayPointerX / (float)ww * 10.0f);
    const int32_t row = (int32_t)((float)g_OverlayPointerY / (float)wh * 10.0f);
    // A pointer outside the window is rejected without changing the progress already made.
    if (column < 0 || column > 9 || row < 0 || row > 9) return false;
    // Keeps the index in range when it was left over from a longer sequence.
    if (g_OverlayTapIndex < 0 || g_OverlayTapIndex >= length) g_OverlayTapIndex = 0;
    const uint32_t entry = sequence[g_OverlayTapIndex];
    const int32_t ec = (int32_t)(entry & 0xFF), er = (int32_t)((entry >> 8) & 0xFF), tol = (int32_t)((entry >> 16) & 0xFF);
    const int32_t dc = column > ec ? column - ec : ec - column, dr = row > er ? row - er : er - row;
    // Accepts a square of cells around the expected one: Tap(9, 0, 1) takes columns 8 to 9 and
    // rows 0 to 1.
    if (dc <= tol && dr <= tol) {
        if (++g_OverlayTapIndex >= length) {
            // True only on the tap that completes the sequence, which then starts over.
            g_OverlayTapIndex = 0;
            return true;
        }
        return false;
    }
    // A wrong tap restarts from the first entry and is not itself checked against it.
    g_OverlayTapIndex = 0;
    return false;
}
