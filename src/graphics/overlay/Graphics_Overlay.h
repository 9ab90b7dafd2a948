// The debug overlay: a small immediate-mode layer drawn last in every frame
// in back-buffer pixels with the built-in bitmap font. It shows the frame
// rate with the frame's texture-change and draw-call counts and a timing bar
// of named nested markers; the game draws its own page (a corner menu opened
// by a hidden sequence of taps, the audio debug views) through the overlay's
// host table. It keeps the runner's frame-rate figures. Everything runs on
// the main thread.
#pragma once

#include <cstdint>

struct SDeviceTexture;

// Bits of the overlay's switch word.
constexpr uint32_t OVERLAY_MENU = 0x1;
constexpr uint32_t OVERLAY_FPS = 0x2;
constexpr uint32_t OVERLAY_MENU_EXPANDED = 0x8;
constexpr uint32_t OVERLAY_AUDIO_CHANNELS = 0x10;
constexpr uint32_t OVERLAY_AUDIO_SYNC = 0x20;

// The switch word: what the overlay shows. Set by the command line (-debug,
// -audiodebug), the game's debug setting, the built-ins that show the
// overlay or an audio debug view, and the taps of the menu.
extern uint32_t g_DebugOverlayFlags;

// What the overlay asks of the game at the end of every frame: the game
// fills the table at start-up; a null member is skipped.
struct SOverlayHost {
    // Maps the mouse to the overlay's pointer and takes the menu's taps.
    // Called every frame, with or without a device, before the figures are
    // drawn.
    void (*handleInput)();
    // Draws what the switch word selects besides the frame-rate line (the
    // corner menu, the audio views), inside the overlay's drawing set-up and
    // on top of the frame-rate line.
    void (*drawPage)(uint32_t flags);
    // True while the debugger holds the game paused: the timing bar is not
    // drawn then.
    bool (*debuggerPaused)();
};
extern SOverlayHost g_OverlayHost;

struct SOverlayMarker {
    int64_t start;      // microseconds
    int64_t end;        // written when the marker is closed
    uint32_t colour;    // 0xAABBGGRR
    const char* name;   // owned by the caller (a literal)
};

constexpr int OVERLAY_MAX_MARKERS = 1024;
constexpr int OVERLAY_MAX_DEPTH = 20;

extern SOverlayMarker g_OverlayMarkers[OVERLAY_MAX_MARKERS];
extern int32_t g_OverlayMarkerCount;
extern SOverlayMarker* g_OverlayMarkerStack[OVERLAY_MAX_DEPTH];
extern int32_t g_OverlayMarkerDepth;
extern int64_t g_OverlayFrameStart;
extern float g_OverlayBarSpan;
extern int32_t g_OverlayInFrame;

// The built-in font: its device texture (256 x 128) and the glyph table of
// the characters 32..136, four bytes each: x, y, width, height in pixels of
// the font image. The width is also the advance.
constexpr int BUILTIN_FONT_FIRST = 32;
constexpr int BUILTIN_FONT_LAST = 136;
constexpr int BUILTIN_FONT_GLYPHS = BUILTIN_FONT_LAST - BUILTIN_FONT_FIRST + 1;
extern const uint8_t g_BuiltinFontGlyphs[BUILTIN_FONT_GLYPHS][4];
extern SDeviceTexture* g_OverlayFontTexture;
extern float g_OverlayLineHeight;

// Frame-rate figures.
extern float g_FPSReal;
extern int32_t g_FPSMin, g_FPSMax, g_FPSAverage;
extern int32_t g_OverlayFrameCount;
// The figures as before the first frame (none measured yet).
void Overlay_ResetFigures();

// Pointer and tap sequences (byte 0 cell column, byte 1 cell row, byte 2
// tolerance in cells, over a 10 x 10 grid of the windowed size).
extern int32_t g_OverlayPointerX, g_OverlayPointerY;
extern int32_t g_OverlayTapIndex;
constexpr int OVERLAY_TAPS_OPEN = 7;
constexpr int OVERLAY_TAPS_EXPAND = 8;
extern const uint32_t g_OverlayTapsOpen[OVERLAY_TAPS_OPEN];
extern const uint32_t g_OverlayTapsExpand[OVERLAY_TAPS_EXPAND];

// Test seam: the clock of the markers (microseconds); tests replace it with
// their own.
extern int64_t (*g_OverlayClock_TestSeam)();

void Overlay_Init();
void Overlay_BeginFrame();
void Overlay_EndFrame();
void Overlay_PushMarker(uint32_t colour, const char* name);
void Overlay_PopMarker();

// Text in the built-in font at (x, y), colour 0xAABBGGRR; at most `max`
// characters (a negative max: no limit). Returns the advance from x.
int Overlay_Print(float x, float y, float xscale, float yscale, uint32_t colour, const char* text, int max);
int Overlay_Printf(float x, float y, uint32_t colour, const char* format, ...) __attribute__((format(printf, 4, 5)));
int Overlay_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void Overlay_PrintCentred(float y, float width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Sum of the advances of at most `max` characters (negative: no limit).
int Overlay_TextWidth(const char* text, int max);
// A filled rectangle in a device colour (0xAARRGGBB).
void Overlay_DrawRect(float x, float y, float width, float height, uint32_t colour);

// The steps of the end of frame, callable on their own.
void Overlay_BeginDraw();
void Overlay_EndDraw();
void Overlay_DrawTimingBar();
bool Overlay_MatchTapSequence(const uint32_t* sequence, int length);

// Drawing in back-buffer pixels (x right, y down from the top-left corner):
// the render states and matrices that it changes are saved by the begin and
// restored by the end, which draws what is pending first.
void GR_BeginPixelSpace();
void GR_EndPixelSpace();
