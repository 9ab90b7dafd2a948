#include "platform/Window.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "platform/KeyMap.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

SWindowHost g_WindowHost = {};

SDL_Window* g_MainWindow = nullptr;
uint32_t g_WindowedStyle = WINDOW_STYLE_FIXED;
uint32_t g_FullscreenStyle = WINDOW_STYLE_POPUP;
SDL_Surface* g_BigIcon = nullptr;
SDL_Surface* g_SmallIcon = nullptr;
uint8_t g_Fullscreen = 0;
int32_t g_ClientWidth = 640, g_ClientHeight = 480;
int32_t g_WindowedWidth = 0, g_WindowedHeight = 0;
int32_t g_SavedWindowWidth = -1, g_SavedWindowHeight = -1;
int32_t g_PendingWidth = 0, g_PendingHeight = 0;
int32_t g_ResetCountdown = 0;
uint8_t g_WindowHasFocus = 0;
uint8_t g_WindowPlaced = 0;
uint8_t g_WindowSizing = 0;
uint8_t g_IgnoreFirstSize = 1;
int32_t g_MinClientWidth = -1, g_MaxClientWidth = -1, g_MinClientHeight = -1, g_MaxClientHeight = -1;
uint32_t g_WindowColour = 0xFF000000u;
char* g_WindowCaption = nullptr;
int32_t g_CursorType = 0;
SDL_Cursor* g_CurrentCursor = nullptr;
SDL_Cursor* g_SystemCursors[WINDOW_CURSOR_SLOTS];
int32_t g_CaptureCount = 0;
uint32_t g_RightShiftScan = 0;
uint8_t g_WindowShowPending = 0;

// The cursor slot shown over the client area (-1 none). SDL video drivers
// without cursor support hand out no cursor objects, so the slot is what
// tells the cursors apart.
int32_t g_CurrentCursorSlot = -1;

int32_t g_Win32MouseX = 0;
int32_t g_Win32MouseY = 0;
int32_t g_BackBufferWidth = 640, g_BackBufferHeight = 480;

namespace {

bool s_AltEnterToggles = true;
bool s_CursorShown = true;

// The main window lost the focus to nobody known: decided by a later pump.
bool s_FocusUndecided = false;
uint32_t s_FocusLostTicks = 0;

void PostActivationLost()
{
    s_FocusUndecided = false;
    if (g_WindowHost.focusLost) g_WindowHost.focusLost();
}

// The focus left the main window: a switch to another program pauses the
// game; the focus going to one of the game's own windows does not.
void OnFocusLost()
{
    g_WindowHasFocus = 0;
    s_FocusUndecided = false;
    switch (Window_FocusOwner()) {
    case FOCUS_OTHER: PostActivationLost(); break;
    case FOCUS_NOBODY:
        s_FocusUndecided = true;
        s_FocusLostTicks = SDL_GetTicks();
        break;
    case FOCUS_OWN: break;
    }
}

void PostKeyDown(int vk, bool repeat)
{
    if (g_WindowHost.keyDown) g_WindowHost.keyDown(vk, repeat);
}

void PostKeyUp(int vk)
{
    if (g_WindowHost.keyUp) g_WindowHost.keyUp(vk);
}

void PostChar(uint16_t unit)
{
    if (g_WindowHost.charTyped) g_WindowHost.charTyped(unit);
}

// The SDL cursor behind each slot; -1 for the slot that shows no cursor.
// SDL has no up-arrow or help cursor: both show the arrow.
constexpr int kSlotCursor[WINDOW_CURSOR_SLOTS] = {
    SDL_SYSTEM_CURSOR_ARROW,    -1,
    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
    SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,
    SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZEWE,
    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_WAIT,
    SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_NO,
    SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,
    SDL_SYSTEM_CURSOR_SIZEALL,
};

// Cursor constant 0..-22 to slot.
constexpr int kCursorTypeSlot[23] = {0, 1, 0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11, 11, 11, 11, 12, 13, 10, 14};

void ShowCursorSlot(int slot)
{
    g_CurrentCursorSlot = slot;
    g_CurrentCursor = (slot >= 0 && slot < WINDOW_CURSOR_SLOTS) ? g_SystemCursors[slot] : nullptr;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (slot < 0 || kSlotCursor[slot] < 0) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    if (g_CurrentCursor) SDL_SetCursor(g_CurrentCursor);
    SDL_ShowCursor(SDL_ENABLE);
}

bool IsMainWindowEvent(uint32_t windowID)
{
    return g_MainWindow && windowID == SDL_GetWindowID(g_MainWindow);
}

// The size limits as SDL takes them: client sizes, minimum at least 1, and a
// large maximum standing for "no limit".
void ApplySizeLimits()
{
    if (!g_MainWindow) return;
    // A lower limit makes the window at least that large at once: it is cut
    // to the display like any other size.
    int minW = g_MinClientWidth > 0 ? g_MinClientWidth : 1;
    int minH = g_MinClientHeight > 0 ? g_MinClientHeight : 1;
    Window_FitToDisplay(&minW, &minH);
    const int maxW = g_MaxClientWidth > 0 ? g_MaxClientWidth : 32767;
    const int maxH = g_MaxClientHeight > 0 ? g_MaxClientHeight : 32767;
    SDL_SetWindowMinimumSize(g_MainWindow, minW, minH);
    SDL_SetWindowMaximumSize(g_MainWindow, std::max(maxW, minW), std::max(maxH, minH));
}

void PostQuit()
{
    SDL_Event quit;
    std::memset(&quit, 0, sizeof quit);
    quit.type = SDL_QUIT;
    quit.quit.timestamp = SDL_GetTicks();
    SDL_PushEvent(&quit);
}

void OnSize()
{
    if (g_WindowSizing || g_Fullscreen || !g_MainWindow) return;
    if (SDL_GetWindowFlags(g_MainWindow) & SDL_WINDOW_MINIMIZED) return;
    // A size that comes while the player holds a button pressed outside the
    // game (on the frame): the border is being dragged. The sizes of the
    // drag are left to the window; its end schedules the one reset.
    if (g_CaptureCount == 0 && Window_PointerButtonHeld()) {
        g_WindowSizing = 1;
        return;
    }
    if (g_IgnoreFirstSize) {
        g_IgnoreFirstSize = 0;
        return;
    }
    g_WindowPlaced = 1;
    const int w = Window_GetWidth();
    if (w == 0) {
        g_PendingWidth = g_PendingHeight = -1;
    } else {
        g_PendingWidth = w;
        g_PendingHeight = Window_GetHeight();
    }
    g_ResetCountdown = 10;
}

void OnKeyDown(const SDL_KeyboardEvent& key)
{
    const bool repeat = key.repeat != 0;
    const SDL_Scancode sc = key.keysym.scancode;
    const int vk = KeyMap_ScancodeToVK(sc, (key.keysym.mod & KMOD_NUM) != 0);
    const int generic = KeyMap_GenericModifier(vk);
    if (generic != 0) {
        PostKeyDown(generic, repeat);
        if (vk == VK_RSHIFT_CODE) g_RightShiftScan = (uint32_t)sc;
        PostKeyDown(vk, repeat);
    } else if (vk != 0) {
        const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
        if (alt && vk == VK_F4_CODE && g_WindowHost.closeRequested) g_WindowHost.closeRequested();
        if (alt && vk == VK_RETURN_CODE && !repeat && s_AltEnterToggles) Window_SetFullscreen(!g_Fullscreen);
        PostKeyDown(vk, repeat);
    }
    // SDL reports typed control characters only as keys.
    const int ch = KeyMap_ControlChar(sc, key.keysym.mod);
    if (ch != 0) PostChar((uint16_t)ch);
}

void OnKeyUp(const SDL_KeyboardEvent& key)
{
    const SDL_Scancode sc = key.keysym.scancode;
    const int vk = KeyMap_ScancodeToVK(sc, (key.keysym.mod & KMOD_NUM) != 0);
    const int generic = KeyMap_GenericModifier(vk);
    if (generic == VK_SHIFT_CODE) {
        // The right key is told by the scan code remembered at its press.
        PostKeyUp(VK_SHIFT_CODE);
        PostKeyUp((uint32_t)sc == g_RightShiftScan ? VK_RSHIFT_CODE : VK_LSHIFT_CODE);
    } else if (generic != 0) {
        PostKeyUp(generic);
        PostKeyUp(vk);
    } else if (vk != 0) {
        PostKeyUp(vk);
    }
}

int MouseButtonNumber(uint8_t sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
    }
}

} // namespace

bool Window_StartVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool driverAsked = asked != nullptr && *asked != 0;
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    const bool x11Named = x11 != nullptr && *x11 != 0, waylandNamed = wayland != nullptr && *wayland != 0;
    // Without any display the game runs offscreen, as it does when that is
    // asked for by name.
    if (!driverAsked && !x11Named && !waylandNamed) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // One display named: its window system alone, so that its own failure
    // is the one reported.
    if (!driverAsked && x11Named != waylandNamed) SDL_SetHint(SDL_HINT_VIDEODRIVER, x11Named ? "x11" : "wayland");
    bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    std::string why = started ? "" : SDL_GetError();
    if (started && !driverAsked && (x11Named || waylandNamed)) {
        // A display was named: a driver that shows nothing is no stand-in
        // for it.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver == nullptr || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
            why = std::string("no window system answered (SDL chose \"") + (driver ? driver : "") + "\")";
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            started = false;
        }
    }
    if (started) return true;
    std::string text;
    if (driverAsked) {
        text = std::string("Cannot start the video driver \"") + asked + "\" named by SDL_VIDEODRIVER";
    } else {
        text = "Cannot open the display";
        if (x11Named) text += std::string(" \"") + x11 + "\" named by DISPLAY";
        if (x11Named && waylandNamed) text += " or";
        if (waylandNamed) text += std::string(" \"") + wayland + "\" named by WAYLAND_DISPLAY";
    }
    if (!why.empty()) text += ": " + why;
    text += "\n";
    std::fputs(text.c_str(), stderr);
    g_DebugConsole->Output("%s", text.c_str());
    return false;
}

void Window_Create(int width, int height, const SWindowSettings& settings)
{
    if (!Window_StartVideo()) {
        g_OutputConsole->Output("Failed to create mainwindow\n");
        return;
    }
    // Closing the window is reported to the window procedure, which asks the
    // main loop to end; SDL must not end it on its own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The click that gives the window the focus is the player's first click
    // in the game, not a click on the desktop: it reaches the game. Without
    // this a press that came within moments of the pointer entering (and so
    // focusing) the window was dropped.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");

    const uint32_t flags = settings.infoFlags;
    s_AltEnterToggles = settings.altEnterToggles;
    s_CursorShown = settings.showCursor;
    const bool borderless = (flags & STARTUP_BORDERLESS) != 0;

    // The desktop, less what the desktop keeps for itself when the window
    // has a frame.
    SDL_Rect desk{0, 0, 1024, 768};
    if (SDL_GetDisplayBounds(0, &desk) != 0) desk = SDL_Rect{0, 0, 1024, 768};
    int deskH = desk.h;
    SDL_Rect usable;
    if (!borderless && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) deskH = usable.h;

    const int w = std::min(width, desk.w);
    const int h = std::min(height, deskH);
    g_ClientWidth = w;
    g_ClientHeight = h;
    g_MainWindow = nullptr;

    g_WindowedStyle = borderless ? WINDOW_STYLE_POPUP
                                 : ((flags & STARTUP_SIZEABLE) ? WINDOW_STYLE_SIZEABLE : WINDOW_STYLE_FIXED);
    g_FullscreenStyle = WINDOW_STYLE_POPUP;
    const uint32_t style = (flags & STARTUP_FULLSCREEN) ? WINDOW_STYLE_POPUP : g_WindowedStyle;
    g_WindowedWidth = width;
    g_WindowedHeight = height;

    g_DebugConsole->Output("AdjustWindowRectEx\n");
    g_DebugConsole->Output("RegisterClassEx\n");
    g_DebugConsole->Output("CreateWindowEx\n");
    // The window starts hidden; the first present shows it.
    // Without high-DPI scaling, client sizes and mouse positions are pixels.
    uint32_t sdlFlags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (style == WINDOW_STYLE_POPUP) sdlFlags |= SDL_WINDOW_BORDERLESS;
    if (style == WINDOW_STYLE_SIZEABLE) sdlFlags |= SDL_WINDOW_RESIZABLE;
    SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          std::max(w, 1), std::max(h, 1), sdlFlags);
    if (!window) {
        g_OutputConsole->Output("Failed to create mainwindow\n");
        return;
    }
    g_MainWindow = window;
    g_WindowShowPending = 1;
    Window_SetCaption(settings.caption);
    if (g_BigIcon) SDL_SetWindowIcon(window, g_BigIcon);
    ApplySizeLimits();
    SDL_StartTextInput();

    for (int i = 0; i < WINDOW_CURSOR_SLOTS; ++i)
        g_SystemCursors[i] = kSlotCursor[i] >= 0 ? SDL_CreateSystemCursor((SDL_SystemCursor)kSlotCursor[i]) : nullptr;
    if ((flags & STARTUP_SHOW_CURSOR) && s_CursorShown) {
        ShowCursorSlot(0);
        g_CursorType = 0;
    } else {
        ShowCursorSlot(-1);
        g_CursorType = -1;
    }
}

void Window_Destroy()
{
    if (g_MainWindow) SDL_DestroyWindow(g_MainWindow);
    g_MainWindow = nullptr;
    g_WindowShowPending = 0;
    // What was remembered of this window's input and placing is not the
    // next window's (a game started again makes a new one).
    g_RightShiftScan = 0;
    g_CaptureCount = 0;
    g_WindowPlaced = 0;
    g_WindowSizing = 0;
    s_FocusUndecided = false;
    for (SDL_Cursor*& c : g_SystemCursors) {
        if (c) SDL_FreeCursor(c);
        c = nullptr;
    }
    g_CurrentCursor = nullptr;
}

void Window_BringToFront()
{
    if (!g_MainWindow) return;
    SDL_ShowWindow(g_MainWindow);
    SDL_RaiseWindow(g_MainWindow);
}

bool Window_PumpEvents()
{
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return true;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) return false;
        Window_HandleEvent(event);
    }
    // The end of a drag of the window's border, and where the focus went,
    // have no event of their own.
    Window_Poll();
    return true;
}

void Window_HandleEvent(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_WINDOWEVENT:
        if (!IsMainWindowEvent(e.window.windowID)) return;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            // The window goes away and the main loop ends at the pump; the
            // game then shuts down normally.
            SDL_HideWindow(g_MainWindow);
            PostQuit();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            OnSize();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            g_WindowHasFocus = 1;
            s_FocusUndecided = false;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            OnFocusLost();
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
        OnKeyDown(e.key);
        break;
    case SDL_KEYUP:
        OnKeyUp(e.key);
        break;
    case SDL_TEXTINPUT: {
        uint16_t units[SDL_TEXTINPUTEVENT_TEXT_SIZE];
        const int n = KeyMap_Utf8ToUtf16(e.text.text, units, SDL_TEXTINPUTEVENT_TEXT_SIZE);
        for (int i = 0; i < n; ++i) PostChar(units[i]);
        break;
    }
    case SDL_MOUSEMOTION:
        g_Win32MouseX = (int16_t)e.motion.x;
        g_Win32MouseY = (int16_t)e.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN: {
        const int b = MouseButtonNumber(e.button.button);
        if (!b) break;
        // The mouse stays the window's while a button is held, also when the
        // pointer leaves it.
        if (++g_CaptureCount == 1 && SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(SDL_TRUE);
        if (g_WindowHost.mouseDown) g_WindowHost.mouseDown(b, (int16_t)e.button.x, (int16_t)e.button.y);
        break;
    }
    case SDL_MOUSEBUTTONUP: {
        const int b = MouseButtonNumber(e.button.button);
        if (!b) break;
        if (--g_CaptureCount <= 0) {
            g_CaptureCount = 0;
            if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(SDL_FALSE);
        }
        if (g_WindowHost.mouseUp) g_WindowHost.mouseUp(b, (int16_t)e.button.x, (int16_t)e.button.y);
        break;
    }
    case SDL_MOUSEWHEEL: {
        int delta = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
        bool handled = false;
        if (delta != 0 && g_WindowHost.wheel) g_WindowHost.wheel(delta, &handled);
        break;
    }
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        if (g_WindowHost.gamepadsChanged) g_WindowHost.gamepadsChanged();
        break;
    default:
        break;
    }
}

void Window_Poll()
{
    if (s_FocusUndecided) {
        const EFocusOwner owner = Window_FocusOwner();
        if (owner == FOCUS_OWN) s_FocusUndecided = false;
        else if (owner == FOCUS_OTHER || SDL_GetTicks() - s_FocusLostTicks >= WINDOW_FOCUS_SETTLE_MS)
            PostActivationLost();
    }
    if (g_WindowSizing && !Window_PointerButtonHeld()) {
        g_WindowSizing = 0;
        if (!g_MainWindow) return;
        g_WindowPlaced = 1;
        g_PendingWidth = std::max(Window_GetWidth(), 1);
        g_PendingHeight = std::max(Window_GetHeight(), 1);
        g_ResetCountdown = 10;
    }
}

void Window_SetCaption(const char* text)
{
    char* copy = MemStrDup(text ? text : "");
    if (g_WindowCaption) MemoryManager_Free(g_WindowCaption);
    g_WindowCaption = copy;
    if (g_MainWindow) SDL_SetWindowTitle(g_MainWindow, g_WindowCaption);
}

void Window_SetTitle(const char* text)
{
    if (text && g_MainWindow) SDL_SetWindowTitle(g_MainWindow, text);
}

const char* Window_GetCaption()
{
    return g_WindowCaption;
}

void Window_SetPosition(int x, int y)
{
    // SDL places the client area; the frame goes around it.
    if (g_MainWindow) SDL_SetWindowPosition(g_MainWindow, x, y);
}

void Window_Center()
{
    if (!g_MainWindow) return;
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) != 0) return;
    int w = 0, h = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowSize(g_MainWindow, &w, &h);
    SDL_GetWindowBordersSize(g_MainWindow, &top, &left, &bottom, &right);
    const int outerW = w + left + right, outerH = h + top + bottom;
    SDL_SetWindowPosition(g_MainWindow, (mode.w - outerW) / 2 + left, (mode.h - outerH) / 2 + top);
}

void Window_FitToDisplay(int* width, int* height)
{
    SDL_DisplayMode mode;
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDesktopDisplayMode(0, &mode) != 0) return;
    if (mode.w > 0 && *width > mode.w) *width = mode.w;
    if (mode.h > 0 && *height > mode.h) *height = mode.h;
}

void Window_SetSize(int width, int height)
{
    if (width <= 0 || height <= 0) return;
    Window_FitToDisplay(&width, &height);
    g_PendingWidth = width;
    g_PendingHeight = height;
    if ((width != Window_GetWidth() || height != Window_GetHeight()) && !g_Fullscreen) {
        if (!(g_ResetCountdown > 10 || g_ResetCountdown == 1)) g_ResetCountdown = 10;
    }
}

void Window_SetRectangle(int x, int y, int width, int height)
{
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
    g_WindowPlaced = 1;
}

void Window_SetFullscreen(bool on)
{
    if ((uint8_t)on == g_Fullscreen) return;
    if (on) {
        g_SavedWindowWidth = g_BackBufferWidth;
        g_SavedWindowHeight = g_BackBufferHeight;
    }
    g_Fullscreen = on;
    g_ResetCountdown = 1;
}

bool Window_GetFullscreen()
{
    return g_Fullscreen != 0;
}

int Window_GetX()
{
    int x = 0, y = 0;
    if (g_MainWindow) SDL_GetWindowPosition(g_MainWindow, &x, &y);
    return x;
}

int Window_GetY()
{
    int x = 0, y = 0;
    if (g_MainWindow) SDL_GetWindowPosition(g_MainWindow, &x, &y);
    return y;
}

int Window_GetWidth()
{
    if (!g_MainWindow) {
        g_DebugConsole->Output("GetClientRect failed\n");
        return 0;
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(g_MainWindow, &w, &h);
    return w;
}

int Window_GetHeight()
{
    if (!g_MainWindow) return 0;
    int w = 0, h = 0;
    SDL_GetWindowSize(g_MainWindow, &w, &h);
    return h;
}

int Window_GetWindowedWidth()
{
    return g_WindowedWidth;
}

int Window_GetWindowedHeight()
{
    return g_WindowedHeight;
}

void Window_SetMinWidth(int v)
{
    g_MinClientWidth = v;
    ApplySizeLimits();
}

void Window_SetMaxWidth(int v)
{
    g_MaxClientWidth = v;
    ApplySizeLimits();
}

void Window_SetMinHeight(int v)
{
    g_MinClientHeight = v;
    ApplySizeLimits();
}

void Window_SetMaxHeight(int v)
{
    g_MaxClientHeight = v;
    ApplySizeLimits();
}

void Window_SetColour(uint32_t colour)
{
    g_WindowColour = (colour & 0xFFFFFFu) | 0xFF000000u;
}

uint32_t Window_GetColour()
{
    return g_WindowColour & 0xFFFFFFu;
}

void Window_SetCursor(int type)
{
    g_CursorType = type;
    if (type < -22 || type > 0) return;
    if (!s_CursorShown) return;
    ShowCursorSlot(kCursorTypeSlot[-type]);
}

int Window_GetCursor()
{
    return g_CursorType;
}

void Window_MouseSet(int x, int y)
{
    if (!g_WindowHasFocus || !g_MainWindow) return;
    SDL_WarpMouseInWindow(g_MainWindow, x, y);
}

void Window_SetCursorShown(bool shown)
{
    s_CursorShown = shown;
}

int Window_GetVisibleRects(double x1, double y1, double x2, double y2, double** block)
{
    *block = nullptr;
    const int n = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetNumVideoDisplays() : 0;
    if (n <= 0) return n;
    double* out = (double*)MemoryManager_Alloc(sizeof(double) * 8 * n);
    for (int i = 0; i < n; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(i, &r) != 0) continue;
        double* e = out + 8 * i;
        const double left = r.x, top = r.y, right = (double)r.x + r.w, bottom = (double)r.y + r.h;
        e[4] = left;
        e[5] = top;
        e[6] = right;
        e[7] = bottom;
        if (x2 > left && x1 < right && y2 > top && y1 < bottom) {
            e[0] = std::max(x1, left);
            e[1] = std::max(y1, top);
            e[2] = std::min(x2, right);
            e[3] = std::min(y2, bottom);
        }
    }
    *block = out;
    return n;
}

bool Window_VideoStarted()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

bool Window_GetDisplayDpi(float* horizontal, float* vertical)
{
    float diagonal = 0;
    return Window_VideoStarted() && SDL_GetDisplayDPI(0, &diagonal, horizontal, vertical) == 0;
}

void Window_GetCursorScreenPos(int32_t* x, int32_t* y)
{
    int gx = 0, gy = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetGlobalMouseState(&gx, &gy);
    *x = gx;
    *y = gy;
}

uint64_t Window_GetX11Id()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!g_MainWindow) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(g_MainWindow, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return (uint64_t)info.info.x11.window;
#else
    return 0;
#endif
}
