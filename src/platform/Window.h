// The game's single main window on SDL2: creation from the game's settings,
// the event pump that takes the window library's events and hands the input
// up through the window host, window size and focus changes, and the window
// operations of the window built-ins.
//
// The header names SDL's types without including SDL: a file that calls SDL
// itself includes it.
#pragma once

#include <cstdint>

struct SDL_Window;
struct SDL_Surface;
struct SDL_Cursor;
union SDL_Event;

#include "platform/WindowHost.h"

// Window styles, kept for the device reset that switches between them.
constexpr uint32_t WINDOW_STYLE_POPUP = 0x80000000u;
constexpr uint32_t WINDOW_STYLE_SIZEABLE = 0xCF0000u;
constexpr uint32_t WINDOW_STYLE_FIXED = 0xCA0000u;

// Start-up (general chunk info) flags the window reads.
constexpr uint32_t STARTUP_FULLSCREEN = 0x1;
constexpr uint32_t STARTUP_SHOW_CURSOR = 0x20;
constexpr uint32_t STARTUP_SIZEABLE = 0x40;
constexpr uint32_t STARTUP_BORDERLESS = 0x4000;

constexpr int WINDOW_CURSOR_SLOTS = 15;

extern SDL_Window* g_MainWindow;
extern uint32_t g_WindowedStyle;
extern uint32_t g_FullscreenStyle;
extern SDL_Surface* g_BigIcon;
extern SDL_Surface* g_SmallIcon;
extern uint8_t g_Fullscreen;
extern int32_t g_ClientWidth, g_ClientHeight;
extern int32_t g_WindowedWidth, g_WindowedHeight;
extern int32_t g_SavedWindowWidth, g_SavedWindowHeight;
extern int32_t g_PendingWidth, g_PendingHeight;
extern int32_t g_ResetCountdown;
extern uint8_t g_WindowHasFocus;
extern uint8_t g_WindowPlaced;
extern uint8_t g_WindowSizing;
extern uint8_t g_IgnoreFirstSize;
extern int32_t g_MinClientWidth, g_MaxClientWidth, g_MinClientHeight, g_MaxClientHeight;
extern uint32_t g_WindowColour;
extern char* g_WindowCaption;
extern int32_t g_CursorType;
extern SDL_Cursor* g_CurrentCursor;
extern SDL_Cursor* g_SystemCursors[WINDOW_CURSOR_SLOTS];
extern int32_t g_CaptureCount;
extern uint32_t g_RightShiftScan;
// Set when the main window was created hidden; the first present of a frame
// shows it and clears it.
extern uint8_t g_WindowShowPending;
// The cursor slot shown over the client area, -1 for none.
extern int32_t g_CurrentCursorSlot;
// The mouse position in the client area, as the last motion event gave it.
extern int32_t g_Win32MouseX;
extern int32_t g_Win32MouseY;
// The back-buffer size (640 x 480 before the device exists); the graphics
// device sets it, the window keeps it across a full-screen switch.
extern int32_t g_BackBufferWidth, g_BackBufferHeight;

// Starts SDL's video: the driver SDL_VIDEODRIVER names, else the display
// DISPLAY or WAYLAND_DISPLAY names, else (no display named) offscreen. A
// display or driver that cannot be opened is reported on standard error
// with its name; the answer is then false.
bool Window_StartVideo();

// Creation and lifetime. Creation starts the video itself; without it the
// window stays null.
void Window_Create(int width, int height, const SWindowSettings& settings);
void Window_Destroy();
void Window_BringToFront();

// The message pump: takes every waiting event of the window library and
// hands each to Window_HandleEvent, then runs Window_Poll. A quit (the
// library's SDL_QUIT, which closing the main window also posts) ends the
// pump at once, leaving later events queued for the next pump, and the
// answer is false; otherwise true. Without the library's event system (no
// window yet) there is nothing to take: true.
bool Window_PumpEvents();

// The window procedure: one event of the window library. Input goes up to
// the game through g_WindowHost; window events change the window's size and
// focus state.
void Window_HandleEvent(const SDL_Event& event);

// Whether the window library's video runs (Window_StartVideo started it).
bool Window_VideoStarted();

// Window operations.
void Window_SetCaption(const char* text);
// Shows text as the main window's title without changing the caption
// Window_GetCaption answers; nothing without a main window or text.
void Window_SetTitle(const char* text);
const char* Window_GetCaption();
void Window_SetPosition(int x, int y);
void Window_Center();
void Window_SetSize(int width, int height);
// Cuts a client size to the primary display's: the window system takes no
// window larger than its display (X keeps sizes in 16 bits), and neither
// the window nor the back buffer behind it is made larger.
void Window_FitToDisplay(int* width, int* height);
void Window_SetRectangle(int x, int y, int width, int height);
void Window_SetFullscreen(bool on);
bool Window_GetFullscreen();
int Window_GetX();
int Window_GetY();
int Window_GetWidth();
int Window_GetHeight();
int Window_GetWindowedWidth();
int Window_GetWindowedHeight();
void Window_SetMinWidth(int v);
void Window_SetMaxWidth(int v);
void Window_SetMinHeight(int v);
void Window_SetMaxHeight(int v);
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();
void Window_SetCursor(int type);
int Window_GetCursor();
void Window_MouseSet(int x, int y);
// Whether the cursor shows over the window (the game's option); the cursor
// type set afterwards takes effect only when it does.
void Window_SetCursorShown(bool shown);
// Eight reals per display: the part of the rectangle the display shows
// (left, top, right, bottom; 0 when it misses) and the display's rectangle.
// Returns the display count; *block is a memory-manager block the caller
// frees, null when the count is 0 or less.
int Window_GetVisibleRects(double x1, double y1, double x2, double y2, double** block);

// Shows the window over its whole display or brings it back to its windowed
// place: through the window manager where there is one, by placing itself
// where there is none.
void Window_ApplyFullscreen(SDL_Window* window, bool on);
// Whether the window is shown full screen now (either way).
bool Window_IsFullscreenShown(SDL_Window* window);

// The first display's density in dots per inch, across and down; false
// without video or when the display does not tell it.
bool Window_GetDisplayDpi(float* horizontal, float* vertical);

// The mouse cursor's position on the desktop.
void Window_GetCursorScreenPos(int32_t* x, int32_t* y);

// Who holds the keyboard focus now: one of the game's own windows (the main
// window, its message box, a dialog program it started), a window of
// another program, or nobody known (no window, the desktop, the window
// manager's own windows).
enum EFocusOwner { FOCUS_OWN = 0, FOCUS_OTHER = 1, FOCUS_NOBODY = 2 };
EFocusOwner Window_FocusOwner();
// How long the focus may rest with nobody after the main window lost it
// before that counts as a switch away: closing the game's own message box
// leaves it there until the window manager hands it back.
constexpr uint32_t WINDOW_FOCUS_SETTLE_MS = 500;
// True while a pointer button is held anywhere on the display, also one
// pressed on the window's frame, which the game gets no event of.
bool Window_PointerButtonHeld();

// Called once per message pump, for what has no event of its own:
// - The end of an interactive size. A size change that comes while a
//   pointer button is held that the game itself did not get (the player
//   drags the window's border) starts an interactive size (g_WindowSizing);
//   further sizes are only followed by the window until the button is let
//   go. The first pump that finds no button held ends it and schedules one
//   resize and reset to the final client size.
// - Where the focus went when the main window lost it to nobody known: to
//   another program by now (a pause event), back to the game (none), or
//   still nowhere after WINDOW_FOCUS_SETTLE_MS (a pause event).
void Window_Poll();

// The main window's X11 window id, for a program that opens a window of
// its own to be kept over the game's (its dialog is transient for it); 0
// when there is no main window or it is not an X11 window.
uint64_t Window_GetX11Id();
