/*
 * Brings up, resets, presents and tears down the rendering device behind an SDL window, and
 * answers the engine's desktop display queries. GR_D3D_Init checks the desktop depth, then
 * Display_InitD3D fills g_Adapters from SDL's display modes, picks an adapter and creates the
 * device, with one fallback set of parameters. After that, defaults for matrices, states and
 * viewport are set and a 1x1 white texture is made. Each frame runs Start_Frame, which opens the
 * scene and resets a device that reports it can be reset, then End_Frame, which flushes batches,
 * closes the overlay and render targets and presents. Size, fullscreen, vsync and multisample
 * requests wait in the g_Pending and g_VSync globals until Display_Reset applies them.
 */
#include "graphics/display/Graphics_Display.h"

#include <algorithm>
#include <SDL2/SDL.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/Bitmap.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "base/Timing.h"
#include "graphics/primitives/VertexWriter.h"
#include "graphics/textures/Graphics_FunctionsM.h"
#include "graphics/state/Graphics_Matrix.h"
#include "graphics/overlay/Graphics_Overlay.h"
#include "graphics/common/Graphics_Profile.h"
#include "graphics/state/Graphics_RenderStates.h"
#include "graphics/textures/Graphics_Surface.h"
#include "graphics/textures/Graphics_Texture.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "graphics/state/Shader.h"
#include "graphics/3d/Model_3D.h"
#include "graphics/state/TexturesM.h"
#include "platform/MessageBox.h"

// An array of g_AdapterCount entries allocated by Display_EnumerateAdapters. Each entry owns its
// modes array, and FreeAdapters releases both.
SAdapterInfo* g_Adapters = nullptr;
int32_t g_AdapterCount = 0;

namespace {

// The window given to Display_InitD3D. GR_D3D_ReleaseDevice clears it, after which DeviceWindow
// answers null and the window sizing and showing steps skip it.
SDL_Window* s_DeviceWindow = nullptr;
// Start-up flags kept for later use: Display_ShowWindowIfPending reads bit 0x4000 to remove the
// border before first showing the window.
uint32_t s_StartupFlags = 0;

constexpr const char* kMemTag = "Files/Graphics_API/Win32/Graphics_DisplayM";

void Display_ShowError(const char* text)
{
    // The platform's message box answers on its own when there is no display.
    Platform_ShowMessageBox(text);
}

SDL_Window* DeviceWindow() { return s_DeviceWindow; }

// Falls back to 640x480 when SDL cannot report the mode of display 0, so callers always get
// positive sizes to clamp against.
void DesktopSize(int* w, int* h)
{
    SDL_DisplayMode dm;
    if (SDL_GetDesktopDisplayMode(0, &dm) == 0) {
        *w = dm.w, *h = dm.h;
    } else {
        *w = 640, *h = 480;
    }
}

// Bits per pixel of an SDL format as the engine counts them: a 24-bit
// desktop kept in 32-bit words (XRGB) is a 32-bit desktop.
int EngineBits(uint32_t format)
{
    const int bits = SDL_BITSPERPIXEL(format);
    if (bits == 24 && SDL_BYTESPERPIXEL(format) == 4) return 32;
    // A 15-bit format such as RGB555 still takes 16 bits per pixel, so it counts as 16 and passes
    // the 16-bit checks elsewhere.
    if (bits == 15) return 16;
    return bits;
}

void FreeAdapters()
{
    // Each adapter's modes array is freed before the array that holds the adapters. g_AdapterCount
    // bounds the loop, so it must equal the number of entries filled.
    for (int i = 0; i < g_AdapterCount; ++i) MemoryManager_Free(g_Adapters[i].modes);
    MemoryManager_Free(g_Adapters);
    // The reset lets a second call, or a new enumeration, start from an empty list instead of
    // freed memory.
    g_Adapters = nullptr;
    g_AdapterCount = 0;
}

// Returns the first mode of display 0, in SDL's listing order, that matches every argument above
// 0; an argument of 0 or less matches anything. For example, FindMode(0, 0, 60, 0, &m) answers the
// first 60 Hz mode.
bool FindMode(int width, int height, int frequency, int bits, SDL_DisplayMode* out)
{
    const int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode dm;
        // A mode SDL fails to report is skipped; the search goes on.
        if (SDL_GetDisplayMode(0, i, &dm) != 0) continue;
        if (width > 0 && dm.w != width) continue;
        if (height > 0 && dm.h != height) continue;
        if (frequency > 0 && dm.refresh_rate != frequency) continue;
        if (bits > 0 && EngineBits(dm.format) != bits) continue;
        *out = dm;
        return true;
    }
    return false;
}

// A mode the display lists. The runner does not change the desktop's mode:
// a change answers success only when the mode asked for (the parts above 0)
// is the one the desktop has, so that nothing needs changing; any other mode
// answers failure, as nothing a player could see would follow from it.
bool ChangeMode(int width, int height, int frequency, int bits, bool apply)
{
    SDL_DisplayMode dm;
    if (!FindMode(width, height, frequency, bits, &dm)) return false;
    if (!apply) return true;
    SDL_DisplayMode desk;
    if (SDL_GetDesktopDisplayMode(0, &desk) != 0) return false;
    // Example: on a 1920x1080 60 Hz desktop, ChangeMode(1920, 1080, 0, 0, true) succeeds, while
    // ChangeMode(1280, 720, 0, 0, true) fails even when 1280x720 is listed.
    return (width <= 0 || width == desk.w) && (height <= 0 || height == desk.h) &&
           (frequency <= 0 || frequency == desk.refresh_rate) && (bits <= 0 || bits == EngineBits(desk.format));
}

} // namespace

void Display_TestSimulateReset() { D3D9_SimulateDeviceLostOnce(); }

// ---------------------------------------------------------------------------
// Start-up

bool GR_D3D_Init(void* window, int width, int height, uint32_t flags)
{
    // The screen never starts larger than the client area, so g_ClientWidth and g_ClientHeight
    // must already be set. A request for 1920x1080 in a 1280x720 client gives 1280x720.
    g_ScreenWidth = width < g_ClientWidth ? width : g_ClientWidth;
    g_ScreenHeight = height < g_ClientHeight ? height : g_ClientHeight;
    const int depth = Display_GetColourDepth();
    // Depth is counted by EngineBits, so a 24-bit XRGB desktop passes as 32. A failed SDL query
    // answers -1 and also stops start-up here.
    if (depth != 16 && depth != 32) {
        Platform_ShowMessageBox("This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change "
                                "this in your display properties and run again.");
        return false;
    }
    // Display_InitD3D gets the clamped size, not the requested one.
    if (!Display_InitD3D(window, g_ScreenWidth, g_ScreenHeight, flags)) return false;

    SMatrix identity;
    Matrix_Identity(identity);
    GR_D3D_SetMatrix(MATRIX_WORLD, identity);
    g_RenderStates.Reset();
    GR_RestoreStates();
    GR_D3D_Clear(0, 1.0f, 0, 7);
    // Pending batches are flushed before the viewport changes, as in GR_SetScreenSize. The view
    // area is set even without a device.
    if (g_Device != nullptr) {
        GraphicsFlush();
        GR_SetViewport(0, 0, g_BackBufferWidth, g_BackBufferHeight);
    }
    GR_SetViewArea(0.0f, 0.0f, (float)g_BackBufferWidth, (float)g_BackBufferHeight, 0.0f);
    GR_D3D_PostInit();
    // The 1x1 opaque white texture is made once and kept across later inits, with -1 marking it
    // absent. If creation fails, both ids stay unset and no error is raised.
    if (g_WhiteTexture == -1) {
        const uint32_t white = 0xFFFFFFFFu;
        const int id = Texture_CreateFromData(1, 1, &white, 4);
        if (id >= 0) {
            g_WhiteTexture = id;
            g_WhiteDeviceTexture = Texture_GetDeviceTexture(id);
        }
    }
    return true;
}

void GR_D3D_PostInit()
{
    // Depth 0 means no scene is open, which Display_BeginScene requires.
    g_SceneDepth = 0;
    Overlay_Init();
}

bool Display_InitD3D(void* windowArg, int width, int height, uint32_t flags)
{
    SDL_Window* window = static_cast<SDL_Window*>(windowArg);
    s_DeviceWindow = window;
    s_StartupFlags = flags;
    // There is no desktop composition library to enable and no 9Ex
    // interface: the device is always the plain kind.
    g_LegacyD3D9 = 1;
    // Flag bit 0x2 asks for vsync, so presentation waits for the display interval; without it,
    // presentation is immediate.
    const uint32_t interval = (flags & 0x2) ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;
    g_VSync = (flags & 0x2) ? 1 : 0;
    // Bit 0x8 turns texture interpolation on, and the memset copies that 0 or 1 into every byte of
    // g_TextureInterpolation.
    g_TextureInterpolationOption = (flags & 0x8) ? 1 : 0;
    std::memset(g_TextureInterpolation, g_TextureInterpolationOption, sizeof g_TextureInterpolation);
    uint32_t behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE;
    // Bit 0x4, or the softwareVertexProcessing switch, swaps hardware vertex processing for
    // software. FPU_PRESERVE is kept either way.
    if ((flags & 0x4) || g_DeviceSwitches.softwareVertexProcessing)
        behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE;
    g_KeepAspectRatio = (flags & 0x10) ? 1 : 0;
    // The intelWorkarounds switch forces the same two settings that Display_CheckManualClears sets
    // for an adapter whose name contains Intel.
    if (g_DeviceSwitches.intelWorkarounds) g_ManualClears = g_OneDrawPerBuffer = 1;

    g_DebugConsole->Output("Create D3D9 interface\n");
    g_D3D = Direct3DCreate9(32);
    if (g_D3D == nullptr) {
        Display_ShowError("Failed to create Direct3D 9 device");
        return false;
    }
    g_D3DEx = nullptr;
    g_ManagedPool = 1;

    g_DebugConsole->Output("Enumerate Adapters\n");
    // Enumeration must come first: Display_CheckManualClears reads the first adapter's
    // description, and Display_ChooseMode reads its modes.
    Display_EnumerateAdapters();
    Display_CheckManualClears();

    // Only the chosen adapter's ordinal is used; the mode itself is never applied. In fullscreen
    // (bit 0x1), the back buffer takes the first adapter's current desktop size instead of the
    // requested one.
    const int adapter = Display_ChooseMode(width, height);
    if ((flags & 0x1) && g_AdapterCount > 0) {
        width = g_Adapters[0].currentWidth;
        height = g_Adapters[0].currentHeight;
    }
    g_DebugConsole->Output("Selected Resolution: %dx%d\n", width, height);
    g_DebugConsole->Output("Prepare to create device\n");

    // Zeroed first so that fields not set below start at 0.
    std::memset(&g_PresentParams, 0, sizeof g_PresentParams);
    g_PresentParams.BackBufferWidth = (uint32_t)width;
    g_PresentParams.BackBufferHeight = (uint32_t)height;
    g_PresentParams.BackBufferFormat = D3DFMT_A8R8G8B8;
    g_PresentParams.BackBufferCount = 1;
    g_PresentParams.MultiSampleType = 0;
    g_PresentParams.SwapEffect = D3DSWAPEFFECT_COPY;
    g_PresentParams.Windowed = (flags & 0x1) ? 0 : 1;
    g_PresentParams.EnableAutoDepthStencil = 1;
    g_PresentParams.AutoDepthStencilFormat = D3DFMT_D24S8;
    g_PresentParams.PresentationInterval = interval;
    // The pending values mirror what was just set, so a later Display_Reset keeps them unless
    // Display_SetMultisample changes them.
    g_PendingMultiSample = 0;
    g_PendingSwapEffect = D3DSWAPEFFECT_COPY;
    g_Fullscreen = (flags & 0x1) ? 1 : 0;
    if (g_Fullscreen) Window_ApplyFullscreen(window, true);

    g_DebugConsole->Output("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, %s\n",
                           (behaviour & 0x20) ? "Software vertex processing" : "Hardware vertex processing");
    HRESULT hr = g_D3D->CreateDevice((uint32_t)adapter, D3DDEVTYPE_HAL, window, behaviour, &g_PresentParams, &g_Device);
    // On failure, creation is tried once more with 16-bit depth, discard swap and software vertex
    // processing, whatever the flags asked. The D16 format stays in g_PresentParams for later
    // resets, while Display_Reset takes the swap effect again from g_PendingSwapEffect.
    if (hr != D3D_OK) {
        g_PresentParams.AutoDepthStencilFormat = D3DFMT_D16;
        g_PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
        g_DebugConsole->Output("Creating D3D device - ARGB=32bit, D16, SwapEffect=Discard, Software Vertex Processing\n");
        hr = g_D3D->CreateDevice((uint32_t)adapter, D3DDEVTYPE_HAL, window,
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &g_PresentParams, &g_Device);
        if (hr != D3D_OK) {
            // Start-up stops here; the runner ends through its normal path
            // with a failure code.
            Display_ShowError("Failed to create Direct3D Device. Please check that your drivers are up-to-date. "
                              "Alternatively try switching your computer to a lower resolution to reduce graphics "
                              "memory requirements.");
            // Both interfaces are nulled, so Start_Frame, End_Frame and GR_D3D_ReleaseDevice see
            // no device.
            g_Device = nullptr;
            g_D3D->Release();
            g_D3D = nullptr;
            return false;
        }
    }

    g_DebugConsole->Output("Creating screen render target\n");
    // Records the size the buffer was created with; in fullscreen that is the desktop size, not
    // the request.
    g_BackBufferWidth = width;
    g_BackBufferHeight = height;
    g_DebugConsole->Output("Get Device Caps\n");
    g_Device->GetDeviceCaps(&g_DeviceCaps);
    g_MultiSampleCaps = 0;
    g_DisplayAASupport = 0;
    // Each supported count sets bit n of g_MultiSampleCaps and adds n itself to
    // g_DisplayAASupport. With 2, 4 and 8 supported, they end as 0x114 and 14.
    for (int n : {2, 4, 8, 16}) {
        uint32_t quality = 0;
        if (g_D3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 1, n, &quality) == D3D_OK) {
            g_MultiSampleCaps |= 1u << n;
            // display_aa: the sample count itself is the bit.
            g_DisplayAASupport |= (uint32_t)n;
        }
    }
    // No more than 4 simultaneous render targets are used, even if the device reports more.
    g_MaxRenderTargets = g_DeviceCaps.NumSimultaneousRTs < 4 ? (int32_t)g_DeviceCaps.NumSimultaneousRTs : 4;
    // -1 in both pending sizes means no size change is waiting for Display_Reset.
    g_PendingWidth = g_PendingHeight = -1;
    g_DebugConsole->Output("Graphics initialisation end...\n");
    return true;
}

void Display_EnumerateAdapters()
{
    FreeAdapters();
    const int n = (int)g_D3D->GetAdapterCount();
    if (n <= 0) return;
    // Room is taken for every adapter the interface reports. Only those whose HAL caps query
    // succeeds are kept, packed at the front, and g_AdapterCount counts only those.
    g_Adapters = static_cast<SAdapterInfo*>(MemoryManager_Alloc(sizeof(SAdapterInfo) * (size_t)n));
    int filled = 0;
    for (int j = 0; j < n; ++j) {
        // filled advances only at the end of the loop body, so a skipped adapter's slot is reused
        // by the next one.
        SAdapterInfo& a = g_Adapters[filled];
        std::memset(&a, 0, sizeof a);
        if (g_D3D->GetDeviceCaps((uint32_t)j, D3DDEVTYPE_HAL, &a.caps) != D3D_OK || a.caps.DeviceType != D3DDEVTYPE_HAL)
            continue;
        D3DADAPTER_IDENTIFIER9 id;
        g_D3D->GetAdapterIdentifier((uint32_t)j, 0, &id);
        std::snprintf(a.description, sizeof a.description, "%s", id.Description);
        std::snprintf(a.deviceName, sizeof a.deviceName, "%s", id.DeviceName);
        // Each byte of DeviceName becomes one char16_t unchanged. The loop stops one element
        // short, so the zero from the memset stays as the terminator.
        for (size_t k = 0; k < sizeof a.deviceNameWide / sizeof a.deviceNameWide[0] - 1 && id.DeviceName[k]; ++k)
            a.deviceNameWide[k] = (char16_t)(unsigned char)id.DeviceName[k];
        a.adaptersInGroup = (int32_t)a.caps.NumberOfAdaptersInGroup;
        a.ordinal = j;

        SDL_DisplayMode cur;
        SDL_Rect bounds;
        // Ordinal j doubles as the SDL display index. If either query fails, the adapter gets a
        // 640x480, 8-bit, 60 Hz desktop at the origin.
        if (SDL_GetDesktopDisplayMode(j, &cur) == 0 && SDL_GetDisplayBounds(j, &bounds) == 0) {
            a.desktopX = bounds.x, a.desktopY = bounds.y;
            a.currentWidth = cur.w, a.currentHeight = cur.h;
            a.bitsPerPixel = EngineBits(cur.format);
            a.refreshRate = cur.refresh_rate;
        } else {
            a.desktopX = 0, a.desktopY = 0, a.currentWidth = 640, a.currentHeight = 480, a.bitsPerPixel = 8;
            a.refreshRate = 60;
        }
        a.monitor = nullptr;

        // Count the 16- and 32-bit modes, then fill them in enumeration order.
        const int total = SDL_GetNumDisplayModes(j);
        int count = 0;
        for (int i = 0; i < total; ++i) {
            SDL_DisplayMode dm;
            if (SDL_GetDisplayMode(j, i, &dm) == 0 && (EngineBits(dm.format) == 16 || EngineBits(dm.format) == 32)) ++count;
        }
        a.modeCount = count;
        // The first pass sizes the array and the second fills it. The k < count test bounds the
        // second pass if SDL answers more matching modes than it did the first time.
        a.modes = count > 0 ? static_cast<SDisplayMode*>(MemoryManager_Alloc(sizeof(SDisplayMode) * (size_t)count)) : nullptr;
        int k = 0;
        for (int i = 0; i < total && k < count; ++i) {
            SDL_DisplayMode dm;
            if (SDL_GetDisplayMode(j, i, &dm) != 0) continue;
            const int bits = EngineBits(dm.format);
            if (bits != 16 && bits != 32) continue;
            // Each entry keeps its SDL mode index i and the display index j, with the sizes and
            // refresh rate narrowed to the entry's field types.
            a.modes[k++] = SDisplayMode{(int16_t)dm.w, (int16_t)dm.h, (uint8_t)bits, (uint8_t)dm.refresh_rate,
                                        (int16_t)i, j};
        }
        // Flag 1 marks a desktop taller than it is wide.
        if (a.currentWidth < a.currentHeight) a.flags |= 1;
        // An adapter reporting zero adapters in its group gets flag 2. Its master's ordinal is
        // parked in the pointer field until all adapters are filled.
        if (a.adaptersInGroup == 0) {
            a.flags |= 2;
            a.master = reinterpret_cast<SAdapterInfo*>((intptr_t)a.caps.MasterAdapterOrdinal);
        }
        ++filled;
    }
    g_AdapterCount = filled;
    // Each flagged adapter's parked ordinal becomes a pointer to the kept adapter with that
    // ordinal, and the adapter is pushed onto the front of that master's nextInGroup chain. If no
    // kept adapter has the ordinal, master stays null. These pointers stay valid until
    // FreeAdapters runs.
    for (int i = 0; i < filled; ++i) {
        SAdapterInfo& a = g_Adapters[i];
        if (!(a.flags & 2)) continue;
        const int masterOrdinal = (int)(intptr_t)a.master;
        a.master = nullptr;
        for (int m = 0; m < filled; ++m)
            if (g_Adapters[m].ordinal == masterOrdinal) {
                a.master = &g_Adapters[m];
                a.nextInGroup = g_Adapters[m].nextInGroup;
                g_Adapters[m].nextInGroup = &a;
                break;
            }
    }
}

int Display_ChooseMode(int width, int height)
{
    // With no listed mode (or no adapter) the device goes on the first adapter.
    if (g_AdapterCount == 0) return 0;
    // Only the first adapter's modes are searched, and the answer is the adapter index stored in
    // the chosen mode.
    const SAdapterInfo& a = g_Adapters[0];
    const SDisplayMode* result = nullptr;
    int bestDh = 999999999, bestDw = 999999999;
    for (int i = 0; i < a.modeCount; ++i) {
        const SDisplayMode& m = a.modes[i];
        const int dh = m.height - height;
        // result moves to any mode at least as tall as asked that is shorter than bestDh, but
        // bestDh only tightens when that mode is also wide enough. Example, asking 1280x720 with
        // 1024x768 listed before 1280x800: 1024x768 becomes result with bestDh unchanged, then
        // 1280x800 replaces it and sets bestDh to 80.
        if (dh >= 0 && dh < bestDh) {
            result = &m;
            const int dw = m.width - width;
            if (dw >= 0 && dw < bestDw) bestDh = dh, bestDw = dw;
        }
    }
    // This runs only when every mode is shorter than asked. The mode whose area ratio is nearest 1
    // wins; ties prefer 32-bit, then among 32-bit modes a refresh nearer 60 Hz. Asking 1920x1200,
    // 1600x900 scores 0.375 and 1680x1050 scores about 0.234, so 1680x1050 wins.
    if (result == nullptr) {
        const double area = (double)width * (double)height;
        double best = 99999999.0;
        for (int i = 0; i < a.modeCount; ++i) {
            const SDisplayMode& m = a.modes[i];
            const double d = std::fabs(1.0 - (double)m.width * (double)m.height / area);
            if (d < best) {
                result = &m;
                best = d;
            } else if (d == best && result != nullptr) {
                if (m.bitsPerPixel == 32 && result->bitsPerPixel != 32) result = &m;
                else if (m.bitsPerPixel == 32 && result->bitsPerPixel == 32 &&
                         std::abs(60 - m.refreshRate) < std::abs(60 - result->refreshRate))
                    result = &m;
            }
        }
    }
    // With no modes on the first adapter, that adapter's own ordinal is returned.
    return result != nullptr ? result->adapter : a.ordinal;
}

void Display_CheckManualClears()
{
    // Skipped when vanillaGFX is set or no adapter was kept. The description is lowercased into a
    // bounded copy of at most 511 characters, so the match ignores case.
    if (g_DeviceSwitches.vanillaGFX || g_AdapterCount == 0) return;
    char lower[512];
    size_t i = 0;
    for (; i < sizeof lower - 1 && g_Adapters[0].description[i]; ++i)
        lower[i] = (char)std::tolower((unsigned char)g_Adapters[0].description[i]);
    lower[i] = 0;
    if (std::strstr(lower, "intel") != nullptr) {
        g_ManualClears = g_OneDrawPerBuffer = 1;
        g_DebugConsole->Output("Switching to manual clears\n");
    }
}

void GR_D3D_Shutdown()
{
    // Order matters: the white texture, surfaces and buffers are freed while the device still
    // exists, then the device, then the adapter list.
    if (g_WhiteTexture != -1) {
        Texture_Free(g_WhiteTexture);
        g_WhiteTexture = -1;
        g_WhiteDeviceTexture = nullptr;
    }
    Surface_FreeAll();
    // The models' recorded buffers go with the device too; each is made
    // again at its recording's next play.
    Model3D_ReleaseDeviceBuffers();
    VertexBuffer_ReleaseDeviceBuffers();
    GR_D3D_FreePool();
    GR_D3D_ReleaseDevice();
    FreeAdapters();
}

void GR_D3D_ReleaseDevice()
{
    // Render targets are popped before the device goes.
    TexturesM_PopAllRenderTargets();
    if (g_Device != nullptr) {
        // Unbind what the device still holds so that its release frees it all.
        for (uint32_t s = 0; s < 8; ++s) g_Device->SetTexture(s, nullptr);
        g_Device->SetStreamSource(0, nullptr, 0, 0);
        // Release is repeated until the count reaches zero, so references still held elsewhere go
        // with it.
        while (g_Device->Release() > 0) {
        }
        g_Device = nullptr;
    }
    if (g_D3D != nullptr) g_D3D->Release();
    g_D3D = nullptr;
    g_D3DEx = nullptr;
    g_PendingWidth = g_PendingHeight = -1;
    g_SceneDepth = 0;
    // With the window pointer cleared, DeviceWindow answers null until Display_InitD3D runs again.
    s_DeviceWindow = nullptr;
}

// ---------------------------------------------------------------------------
// Frame

bool Start_Frame()
{
    // Without a device both frame calls answer false, so frames after a failed start-up or after
    // shutdown do nothing.
    if (g_Device == nullptr) return false;
    GraphicsProfileBlock block(PROFILE_MARKER_START_FRAME);
    Display_BeginScene();
    return true;
}

bool End_Frame(bool present)
{
    if (g_Device == nullptr) return false;
    GraphicsProfileBlock block(PROFILE_MARKER_END_FRAME);
    Display_EndScene();
    // g_PresentTime holds the microseconds spent presenting; it is close to 0 when present is
    // false.
    const int64_t start = Timing_GetMicroseconds();
    if (present) Display_Present();
    g_PresentTime = Timing_GetMicroseconds() - start;
    return true;
}

bool Display_BeginScene()
{
    // Scenes do not nest: an open scene makes this call fail without touching the device.
    if (g_Device == nullptr || g_SceneDepth != 0) return false;
    const HRESULT level = g_Device->TestCooperativeLevel();
    // A device that can be reset is reset before BeginScene. A device that is lost and not yet
    // resettable goes on to BeginScene, and that call's failure ends this one.
    if (level == D3DERR_DEVICENOTRESET) GR_ResetDevice();
    if (g_Device->BeginScene() != D3D_OK) return false;
    // Render targets still pushed are popped before drawing starts, and the client size is read
    // from the window each frame.
    TexturesM_PopAllRenderTargets();
    if (SDL_Window* w = DeviceWindow()) SDL_GetWindowSize(w, &g_ClientWidth, &g_ClientHeight);
    Overlay_BeginFrame();
    g_SceneDepth = 1;
    return true;
}

bool Display_EndScene()
{
    if (g_Device == nullptr || g_SceneDepth != 1) return false;
    // Batches are flushed before the overlay draws, after it, and after the render-target step, so
    // each batch reaches the target bound when it was recorded.
    GraphicsFlush();
    Overlay_EndFrame();
    g_SceneDepth = 0;
    GraphicsFlush();
    // One level left pushed by a script is taken down; a deeper stack is
    // dropped and its targets stay as they are.
    if (g_RenderTargetDepth == 1) TexturesM_PopRenderTarget();
    else if (g_RenderTargetDepth > 1) TexturesM_DiscardRenderTargets();
    GraphicsFlush();
    GR_D3D_EndFrame();
    g_Device->EndScene();
    TexturesM_PopAllRenderTargets();
    return true;
}

bool Display_Present()
{
    if (g_Device == nullptr) return false;
    // A window waiting to be shown appears at the next present, after a frame has been drawn.
    Display_ShowWindowIfPending();
    return g_Device->Present(nullptr, nullptr, nullptr, nullptr) == D3D_OK;
}

void Display_ShowWindowIfPending()
{
    if (!g_WindowShowPending) return;
    // The main window is preferred, and the device window is used when there is none. Showing and
    // pumping messages repeat ten times.
    SDL_Window* w = g_MainWindow != nullptr ? g_MainWindow : DeviceWindow();
    if (w != nullptr) {
        if (s_StartupFlags & 0x4000) SDL_SetWindowBordered(w, SDL_FALSE);
        for (int i = 0; i < 10; ++i) {
            SDL_ShowWindow(w);
            Timing_PumpMessages();
        }
    }
    g_WindowShowPending = 0;
}

bool GR_ResetDevice()
{
    // The OpenGL context keeps every texture across a change of size or
    // mode: surfaces and what was drawn into them stay as they are.
    if (!Display_Reset()) return false;
    // After a successful reset the buffers are cleared and all states are sent again; a failed
    // reset skips both.
    GR_D3D_Clear(0, 1.0f, 0, 7);
    GR_RestoreStates();
    return true;
}

bool Display_Reset()
{
    // When windowed, a saved window size becomes the pending size unless one is already pending,
    // and is then forgotten.
    if (!g_Fullscreen && g_SavedWindowWidth != -1) {
        if (g_PendingWidth == -1) {
            g_PendingWidth = g_SavedWindowWidth;
            g_PendingHeight = g_SavedWindowHeight;
        }
        g_SavedWindowWidth = g_SavedWindowHeight = -1;
    }
    TexturesM_PopAllRenderTargets();
    if (g_Device == nullptr) return false;
    D3DDISPLAYMODE mode;
    if (g_D3D->GetAdapterDisplayMode(0, &mode) != D3D_OK) return false;
    uint32_t quality = 0;
    // A pending sample count that the current display format cannot use falls back to no
    // multisampling with copy swap.
    if (g_D3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, mode.Format, 1, g_PendingMultiSample, &quality) != D3D_OK) {
        g_PendingMultiSample = 0;
        g_PendingSwapEffect = D3DSWAPEFFECT_COPY;
    }
    g_PresentParams.PresentationInterval = g_VSync ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;
    // Sizes from the game (its settings, the application surface, a script)
    // reach the window and the back buffer only within the display.
    if (g_PendingWidth != -1) Window_FitToDisplay(&g_PendingWidth, &g_PendingHeight);
    Window_FitToDisplay(&g_WindowedWidth, &g_WindowedHeight);
    int width = g_BackBufferWidth, height = g_BackBufferHeight;
    const bool pending = g_PendingWidth != -1;
    if (pending) width = g_PendingWidth, height = g_PendingHeight;
    SDL_Window* window = DeviceWindow();
    // Fullscreen ignores any pending size and uses the first adapter's desktop size. Windowed uses
    // the pending size or, without one, the last windowed size, which also becomes the client
    // size.
    if (g_Fullscreen) {
        Window_ApplyFullscreen(window, true);
        g_PresentParams.Windowed = 0;
        if (g_AdapterCount > 0) {
            width = g_Adapters[0].currentWidth;
            height = g_Adapters[0].currentHeight;
        }
        g_BackBufferWidth = width, g_BackBufferHeight = height;
    } else {
        Window_ApplyFullscreen(window, false);
        g_PresentParams.Windowed = 1;
        if (!pending) {
            width = g_WindowedWidth, height = g_WindowedHeight;
            g_ClientWidth = width, g_ClientHeight = height;
        }
    }
    g_PresentParams.SwapEffect = g_PendingSwapEffect;
    g_PresentParams.MultiSampleType = g_PendingMultiSample;
    // A zero or negative size goes to the device as 1.
    g_PresentParams.BackBufferWidth = (uint32_t)(width > 0 ? width : 1);
    g_PresentParams.BackBufferHeight = (uint32_t)(height > 0 ? height : 1);
    HRESULT hr = g_Device->Reset(&g_PresentParams);
    // One retry with multisampling off and discard swap. These also become the pending values, so
    // later resets keep them. A second failure returns false, and the pending size is left in
    // place.
    if (hr != D3D_OK) {
        g_DebugConsole->Output("Reset() Failed: %X\n", (unsigned)hr);
        g_PendingMultiSample = 0;
        g_PendingSwapEffect = D3DSWAPEFFECT_DISCARD;
        g_PresentParams.MultiSampleType = 0;
        g_PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
        g_DebugConsole->Output("Change SWAP+Multisample type effect, try Reset() again\n");
        if (g_Device->Reset(&g_PresentParams) != D3D_OK) return false;
    }
    // Example, windowed with 800x600 pending: the back buffer, screen, windowed and client sizes
    // all become 800x600, and the window is resized and centred unless g_WindowPlaced is set.
    if (pending) {
        if (!g_Fullscreen) g_BackBufferWidth = g_PendingWidth, g_BackBufferHeight = g_PendingHeight;
        GR_SetScreenSize(g_BackBufferWidth, g_BackBufferHeight);
    }
    if (!g_Fullscreen) {
        if (pending) g_WindowedWidth = g_PendingWidth, g_WindowedHeight = g_PendingHeight;
        g_ClientWidth = g_BackBufferWidth = g_WindowedWidth;
        g_ClientHeight = g_BackBufferHeight = g_WindowedHeight;
        if (!g_WindowPlaced && window != nullptr) {
            int sw, sh;
            DesktopSize(&sw, &sh);
            SDL_SetWindowSize(window, g_WindowedWidth, g_WindowedHeight);
            SDL_SetWindowPosition(window, (sw - g_WindowedWidth) / 2, (sh - g_WindowedHeight) / 2);
            GR_SetScreenSize(g_WindowedWidth, g_WindowedHeight);
        }
    } else if (pending) {
        g_WindowedWidth = g_PendingWidth, g_WindowedHeight = g_PendingHeight;
    }
    // g_WindowPlaced is honoured for one reset only.
    g_WindowPlaced = 0;
    GR_D3D_Clear(0, 1.0f, 0, 7);
    // The pending size is consumed only when the reset succeeds.
    g_PendingWidth = g_PendingHeight = -1;
    GR_RestoreStates();
    return true;
}

// Dialogs are shown windowed. When a scene is open it is closed without presenting, the device is
// reset, and a new scene is opened so the caller's frame can go on.
void Display_PrepareForDialog()
{
    Display_ShowWindowIfPending();
    if (!g_Fullscreen) return;
    g_Fullscreen = 0;
    if (g_SceneDepth == 1) {
        End_Frame(false);
        Display_Reset();
        Start_Frame();
    } else {
        Display_Reset();
    }
}

void GR_ApplyPendingWindowSize() { Display_ApplyPendingWindowSize(); }

void Display_ApplyPendingWindowSize()
{
    SDL_Window* window = DeviceWindow();
    // Only a windowed device with both pending sizes set is resized. The pending values are fitted
    // but not cleared, so Display_Reset still sees them.
    if (g_Fullscreen || g_PendingWidth == -1 || g_PendingHeight == -1 || window == nullptr) return;
    Window_FitToDisplay(&g_PendingWidth, &g_PendingHeight);
    // SDL sizes are client sizes; the position stays. A window that has the
    // size already (the player's own resize) is not asked again: the request
    // would reach the window manager after a newer size from the player and
    // undo it.
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w != g_PendingWidth || h != g_PendingHeight) SDL_SetWindowSize(window, g_PendingWidth, g_PendingHeight);
    GR_SetScreenSize(g_PendingWidth, g_PendingHeight);
}

void GR_RestoreStates()
{
    if (g_Device == nullptr) return;
    g_BatchTextureStage = 0;
    g_RenderStates.SetRenderState(RS_ALPHABLENDENABLE, 1);
    // The depth test is on only when both g_D3DEnabled and g_HiddenSurfaces are set.
    g_RenderStates.SetRenderState(RS_ZENABLE, (g_D3DEnabled && g_HiddenSurfaces) ? 1 : 0);
    // The fog again from its stored values; the stored device colour goes
    // to the device as it is.
    const bool fog = g_Fog.enabled != 0;
    const uint32_t colour = g_Fog.colour;
    // GR_SetFog takes the colour with bytes 0 and 2 swapped, so 0x00112233 is passed as
    // 0x00332211. The stored value is written back afterwards, so g_Fog.colour ends as it was,
    // whatever GR_SetFog stored.
    const uint32_t script = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    GR_SetFog(fog, (int)script, (int)g_Fog.start, (int)g_Fog.end);
    g_Fog.colour = colour;
    if (fog) g_RenderStates.SetRenderState(RS_FOGCOLOR, colour);
    TexturesM_SetTexture(0, nullptr);
    GR_SetTextureInterpolation(g_TextureInterpolationOption != 0);
    GraphicsFlush();
    TexturesM_SetTextureBlending(true);
    GR_SetTextureRepeat(g_TextureRepeat[0] != 0);
    g_RenderStates.ForceAll();
}

// ---------------------------------------------------------------------------
// Screen

void GR_SetScreenSize(int width, int height)
{
    int sw, sh;
    DesktopSize(&sw, &sh);
    // Sizes are capped at the desktop size, so 2560x1440 on a 1920x1080 desktop becomes 1920x1080.
    // An unchanged size leaves the viewport and view area alone.
    if (width > sw) width = sw;
    if (height > sh) height = sh;
    if (width == g_ScreenWidth && height == g_ScreenHeight) return;
    g_ScreenWidth = width;
    g_ScreenHeight = height;
    if (g_Device != nullptr) {
        GraphicsFlush();
        GR_SetViewport(0, 0, width, height);
    }
    GR_SetViewArea(0.0f, 0.0f, (float)width, (float)height, 0.0f);
}

void GR_GetScreenSize(int* width, int* height)
{
    if (width) *width = g_ScreenWidth;
    if (height) *height = g_ScreenHeight;
}

TBitmap* GR_GrabScreen(int x, int y, int width, int height)
{
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    GR_UpdateVisibleArea();
    // The area's corners may lie at the two ends of the 32-bit range.
    const int64_t viewW = (int64_t)g_VisibleArea.right - g_VisibleArea.left;
    const int64_t viewH = (int64_t)g_VisibleArea.bottom - g_VisibleArea.top;
    // The width and height are cut to what lies inside the visible area, and an empty result
    // answers null. With a visible width of 800, x of 700 and width of 200, the width becomes 100.
    if (width > viewW - x) width = (int)std::max<int64_t>(viewW - x, 0);
    if (height > viewH - y) height = (int)std::max<int64_t>(viewH - y, 0);
    if (width < 1 || height < 1) return nullptr;
    TBitmap* bitmap = TBitmap_Create();
    bitmap->SetFormat(BITMAP_FORMAT_32);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    int w = width, h = height;
    uint32_t* pixels = Graphics_ReadScreenPixels(viewW, viewH, x, y, &w, &h);
    // If the read fails, the sized bitmap is still returned, without pixels copied into it.
    if (pixels == nullptr) return bitmap;
    uint8_t* row = nullptr;
    int32_t stride = 0;
    if (bitmap->Lock(0, &row, &stride) != nullptr) {
        // The read may come back smaller (cut to the target); the rest stays clear.
        for (int i = 0; i < h && i < height; ++i, row += stride)
            std::memcpy(row, pixels + (size_t)i * (size_t)w, (size_t)(w < width ? w : width) * 4);
        bitmap->Unlock(row);
    }
    MemoryManager_Free(pixels);
    return bitmap;
}

int32_t GR_GetPixel(int x, int y)
{
    int w = 1, h = 1;
    uint32_t* px = Graphics_ReadScreenPixels(g_ScreenWidth, g_ScreenHeight, x, y, &w, &h);
    if (px == nullptr) return 0;
    const uint32_t c = px[0];
    MemoryManager_Free(px);
    // Bytes 0 and 2 of the pixel trade places while bytes 1 and 3 stay, so 0x80112233 becomes
    // 0x80332211. A failed read answers 0.
    return (int32_t)((c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF));
}

// ---------------------------------------------------------------------------
// Desktop display services

int Display_GetWidth()
{
    int w, h;
    DesktopSize(&w, &h);
    return w;
}

int Display_GetHeight()
{
    int w, h;
    DesktopSize(&w, &h);
    return h;
}

int Display_GetFrequency()
{
    SDL_DisplayMode dm;
    // Answers -1 when SDL cannot report the mode. This and the other desktop queries look at
    // display 0 only.
    return SDL_GetDesktopDisplayMode(0, &dm) == 0 ? dm.refresh_rate : -1;
}

int Display_GetColourDepth()
{
    SDL_DisplayMode dm;
    return SDL_GetDesktopDisplayMode(0, &dm) == 0 ? EngineBits(dm.format) : -1;
}

bool Display_TestAll(int width, int height, int frequency, int bits)
{
    return ChangeMode(width, height, frequency, bits, false);
}

bool Display_SetAll(int width, int height, int frequency, int bits)
{
    return ChangeMode(width, height, frequency, bits, true);
}

// Each setter passes 0 for the parts it leaves alone, and ChangeMode treats 0 as matching
// anything.
bool Display_SetSize(int width, int height) { return ChangeMode(width, height, 0, 0, true); }
bool Display_SetFrequency(int frequency) { return ChangeMode(0, 0, frequency, 0, true); }
bool Display_SetColourDepth(int bits) { return ChangeMode(0, 0, 0, bits, true); }

int Display_MouseGetX()
{
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return x;
}

int Display_MouseGetY()
{
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return y;
}

void Display_MouseSet(int x, int y)
{
    // The pointer is moved only while the window has focus; otherwise the call does nothing.
    if (g_WindowHasFocus) SDL_WarpMouseGlobal(x, y);
}

void Display_SetMultisample(int samples)
{
    // Only 2, 4, 8 and 16 are accepted; anything else, 0 included, turns multisampling off.
    // Multisampling goes with discard swap, and none goes with copy swap. The change takes effect
    // at the next Display_Reset.
    if (samples == 2 || samples == 4 || samples == 8 || samples == 16) {
        g_PendingMultiSample = samples;
        g_PendingSwapEffect = D3DSWAPEFFECT_DISCARD;
    } else {
        g_PendingMultiSample = 0;
        g_PendingSwapEffect = D3DSWAPEFFECT_COPY;
    }
}

// Read by the next Display_Reset, which sets the presentation interval from it.
void Display_SetVSync(bool on) { g_VSync = on ? 1 : 0; }

bool Display_ShadersSupported()
{
    // Both versions must be at least 2.0. In the low 16 bits the major version is in the high byte
    // and the minor in the low byte, so 0x200 is 2.0.
    return (g_DeviceCaps.VertexShaderVersion & 0xFFFF) >= 0x200 && (g_DeviceCaps.PixelShaderVersion & 0xFFFF) >= 0x200;
}

void Display_ReportFPS()
{
    const char* dashes = "---------------------------------------------------------------\n";
    g_DebugConsole->Output("%s", dashes);
    g_DebugConsole->Output("minFPS, maxFPS, avgFPS\n");
    // The figures count the frames after the first 100; a shorter run has
    // none to show.
    if (g_FPSMin <= g_FPSMax) g_DebugConsole->Output("%d, %d, %d\n", g_FPSMin, g_FPSMax, g_FPSAverage);
    else g_DebugConsole->Output("not measured: the run ended within its first 101 frames\n");
    g_DebugConsole->Output("%s", dashes);
    // The figures were the run's that ended; a game started after it in the
    // process measures its own.
    Overlay_ResetFigures();
}
