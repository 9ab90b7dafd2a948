/*
 * Collects window events into a pending state and turns them, once per step, into the state that
 * every query reads, with a recording and playback path and screen-rectangle virtual keys on top.
 * The window's pump calls the IO_Post functions, which fill g_IOPending. IO_StartStep then clears
 * the step's edge flags and, when live, merges pending into g_IOState, polls the gamepads and
 * applies virtual-key hits; in playback it replaces the state with a recorded frame instead.
 * IO_SnapshotPointers must run between steps, because the virtual keys read only the snapshot it
 * takes. Setters write both g_IOState and g_IOPending, so the next merge does not undo them.
 */
#include "runner/input/IO_Input.h"

#include "base/Buffer.h"
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "graphics/textures/ViewPort.h"
#include "graphics/display/Graphics_Display.h"
#include "graphics/overlay/Graphics_Overlay.h"
#include "graphics/state/Graphics_VertexBatch.h"
#include "graphics/textures/Graphics_View.h"
#include "platform/KeyMap.h"
#include "platform/Window.h"
#include "runner/input/Gamepad.h"
#include "runner/control/Run_Control.h"
#include "runner/control/Game_End.h"
#include "script/Code_Constant.h"
#include "base/ValueStream.h"

#include <bit>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <string>

// Record frames copy SIOState's bytes as they lie in memory, so multi-byte fields reach the file
// in native order; this pins that order to little-endian.
static_assert(std::endian::native == std::endian::little, "record frames are written as they lie in memory");

// g_IOState is what the queries see for the current step; g_IOPending gathers events between
// steps.
SIOState g_IOState;
SIOPending g_IOPending;
// Units in the pending keyboard string before its terminator; IO_PostChar and IO_SetKeyboardString
// keep it in step with that string.
int32_t g_IOStringLength = 0;

// In this file only device 0 is written, from the live mouse or from a played-back frame.
int32_t g_MouseX[IO_MOUSE_DEVICES];
int32_t g_MouseY[IO_MOUSE_DEVICES];

// Mouse events write g_PointerStates; IO_SnapshotPointers copies it into the snapshot, which
// IO_UpdateVirtualKeys reads and then clears the flags of.
SPointerState g_PointerStates[IO_POINTER_COUNT];
SPointerState g_PointerSnapshot[IO_POINTER_COUNT];

// Raw key codes go through this table before they enter the pending state; IO_ResetKeyMap makes it
// the identity.
int32_t g_KeyMap[IO_KEY_COUNT];

SVirtualKey* g_VirtualKeys = nullptr;
int32_t g_VirtualKeyCount = 0;
char* g_VirtualKeyTexture = nullptr;
// The previous update's hit mask; XOR with the new mask gives each slot's edge.
uint32_t g_VirtualKeyPrevMask = 0;

// Set before IO_Init; when both are set, playback wins and recording is switched off.
uint8_t g_IORecord = 0;
uint8_t g_IOPlayback = 0;
char* g_IORecordFileName = nullptr;

// Opened by IO_Init without buffering, closed by IO_Shutdown.
static FILE* s_RecordFile = nullptr;

// A left-button press that no pointer snapshot has seen yet, and a release
// that waits for that snapshot: a tap between two frames still reaches the
// virtual keys as a press.
static bool s_PointerPressUnseen = false;
// The release is held in s_PointerRelease and put into pointer 0 by the next snapshot.
static bool s_PointerReleaseWaiting = false;
static SPointerState s_PointerRelease;

// The script engine's constant table, names matched in any case.
static bool ScriptConstantLookup(const char* name, double* value)
{
    const SValue* constant = Code_Constant_Lookup(name);
    if (constant == nullptr) return false;
    *value = SValue_ToReal(constant);
    return true;
}

// Replaceable; LookupConstant treats a null pointer as "not found" and yields 0.
bool (*g_IOConstantLookup)(const char* name, double* value) = ScriptConstantLookup;

// The virtual-key records exist from their first use: "options.ini" is read
// while the game loads, before the input's start-up.
static void EnsureVirtualKeys()
{
    // Called from IO_Init, IO_FindFreeVirtualKey and option loading, so it allocates only once.
    if (g_VirtualKeys) return;
    // The record count is fixed at IO_VIRTUAL_KEY_COUNT; each record's index is its slot.
    g_VirtualKeys = (SVirtualKey*)MemoryManager_Alloc(sizeof(SVirtualKey) * IO_VIRTUAL_KEY_COUNT);
    g_VirtualKeyCount = IO_VIRTUAL_KEY_COUNT;
    for (int i = 0; i < IO_VIRTUAL_KEY_COUNT; ++i) g_VirtualKeys[i].index = (int16_t)i;
}

// Index of a (device, button) pair in the per-button flag arrays, or -1.
static int ButtonIndex(int button, int device)
{
    // Buttons are 1-based and devices 0-based, so device 0 button 1 is index 0 and device 1 button
    // 1 is index IO_MOUSE_BUTTONS.
    if (button < 1 || button > IO_MOUSE_BUTTONS || device < 0 || device >= IO_MOUSE_DEVICES) return -1;
    return device * IO_MOUSE_BUTTONS + button - 1;
}

// Maps a raw key through g_KeyMap, or gives -1 when either the raw key or its mapped value lies
// outside 0..IO_KEY_COUNT-1.
static int MapKey(int key)
{
    // The map can hold any value (IO_SetKeyMap stores it unchecked), so the result is
    // range-checked again below.
    if (key >= 0 && key < IO_KEY_COUNT) key = g_KeyMap[key];
    return (key >= 0 && key < IO_KEY_COUNT) ? key : -1;
}

// ---------------------------------------------------------------------------
// Life cycle and step

void IO_ResetKeyMap()
{
    for (int i = 0; i < IO_KEY_COUNT; ++i) g_KeyMap[i] = i;
}

// Clears the input state and key map, then opens the recording file when recording or playback is
// asked for. It returns false when that file cannot be opened, or when no name was given, and
// writes the reason into error if error is not null. The virtual keys are set up whatever the
// outcome.
bool IO_Init(std::string* error)
{
    std::memset(g_PointerSnapshot, 0, sizeof g_PointerSnapshot);
    IO_Clear();
    IO_ResetKeyMap();
    bool ok = true;
    if (g_IORecord || g_IOPlayback) {
        const char* name = g_IORecordFileName ? g_IORecordFileName : "";
        if (g_IOPlayback) {
            // Playback never writes the file it reads.
            g_IORecord = 0;
            s_RecordFile = name[0] ? std::fopen(name, "rb") : nullptr;
        } else {
            // "w+b" truncates any file already there.
            s_RecordFile = name[0] ? std::fopen(name, "w+b") : nullptr;
        }
        if (s_RecordFile) {
            // Unbuffered, so each frame reaches the file as it is written.
            std::setvbuf(s_RecordFile, nullptr, _IONBF, 0);
        } else {
            ok = false;
            if (error) {
                *error = std::string(g_IOPlayback ? "Cannot play back the input recording \"" : "Cannot record the input to \"") +
                         name + "\": " + (name[0] ? std::strerror(errno) : "no file was named");
            }
        }
    }
    EnsureVirtualKeys();
    // A stale mask would report edges for keys that nobody touched since the last run.
    g_VirtualKeyPrevMask = 0;
    return ok;
}

void IO_Shutdown()
{
    Gamepad_Shutdown();
    if (s_RecordFile) {
        std::fclose(s_RecordFile);
        s_RecordFile = nullptr;
    }
    if (g_VirtualKeys) {
        MemoryManager_Free(g_VirtualKeys);
        g_VirtualKeys = nullptr;
    }
    g_VirtualKeyCount = 0;
    if (g_VirtualKeyTexture) {
        MemoryManager_Free(g_VirtualKeyTexture);
        g_VirtualKeyTexture = nullptr;
    }
}

// Freezes the live pointers for IO_UpdateVirtualKeys. A left-button release that was held back is
// applied only after the copy, so a press and release between two snapshots show up as a press in
// this snapshot and a release in the next one.
void IO_SnapshotPointers()
{
    std::memcpy(g_PointerSnapshot, g_PointerStates, sizeof g_PointerSnapshot);
    s_PointerPressUnseen = false;
    if (s_PointerReleaseWaiting) {
        g_PointerStates[0] = s_PointerRelease;
        s_PointerReleaseWaiting = false;
    }
}

// Edge flags are cleared first because the merge and the virtual keys only OR new edges in. In
// playback the frame supplies every recorded field, and neither the gamepads nor the virtual keys
// run. Recording happens last, so the frame holds the virtual keys' effect as well.
void IO_StartStep()
{
    std::memset(g_IOState.keyPressed, 0, sizeof g_IOState.keyPressed);
    std::memset(g_IOState.keyReleased, 0, sizeof g_IOState.keyReleased);
    std::memset(g_IOState.wheelUp, 0, sizeof g_IOState.wheelUp);
    std::memset(g_IOState.wheelDown, 0, sizeof g_IOState.wheelDown);
    std::memset(g_IOState.mousePressed, 0, sizeof g_IOState.mousePressed);
    std::memset(g_IOState.mouseReleased, 0, sizeof g_IOState.mouseReleased);
    if (g_IOPlayback) {
        // On a short or missing frame the edges stay cleared and every other field keeps last
        // step's value.
        IO_ReadRecordFrame();
        // Mouse device 0 follows the recorded mouse as it follows the live one.
        g_MouseX[0] = g_IOState.mouseX;
        g_MouseY[0] = g_IOState.mouseY;
    } else {
        IO_TransferWin32Input();
        Gamepad_Poll();
        IO_UpdateVirtualKeys();
    }
    if (g_IORecord) IO_WriteRecordFrame();
}

// Level values (held keys, held buttons, the keyboard string, the last key and character, the
// position) are copied, while pressed and released flags are ORed in. The pending edges are then
// cleared, so each event is reported in exactly one step. Only mouse device 0 is fed here.
void IO_TransferWin32Input()
{
    Window_GetCursorScreenPos(&g_IOState.cursorScreenX, &g_IOState.cursorScreenY);

    g_IOState.mouseX = g_Win32MouseX;
    g_IOState.mouseY = g_Win32MouseY;
    g_MouseX[0] = g_Win32MouseX;
    g_MouseY[0] = g_Win32MouseY;
    g_PointerStates[0].x = g_Win32MouseX;
    g_PointerStates[0].y = g_Win32MouseY;

    // lastChar, the keyboard string and the key fields come from pending state that the IO_Post
    // functions fill.
    g_IOState.lastChar = g_IOPending.lastChar;
    std::memcpy(g_IOState.keyboardString, g_IOPending.keyboardString, sizeof g_IOState.keyboardString);
    g_IOState.currentKey = g_IOPending.currentKey;
    g_IOState.lastKey = g_IOPending.lastKey;
    std::memcpy(g_IOState.keyDown, g_IOPending.keyDown, sizeof g_IOState.keyDown);
    for (int i = 0; i < IO_KEY_COUNT; ++i) {
        if (g_IOPending.keyPressed[i]) g_IOState.keyPressed[i] = 1;
        if (g_IOPending.keyReleased[i]) g_IOState.keyReleased[i] = 1;
    }

    g_IOState.mouseButton[0] = g_IOPending.mouseButton;
    g_IOState.mouseLastButton[0] = g_IOPending.mouseLastButton;
    // Indices below IO_MOUSE_BUTTONS are device 0's entries in the per-button arrays.
    for (int b = 0; b < IO_MOUSE_BUTTONS; ++b) {
        g_IOState.mouseDown[b] = g_IOPending.mouseDown[b];
        if (g_IOPending.mousePressed[b]) g_IOState.mousePressed[b] = 1;
        if (g_IOPending.mouseReleased[b]) g_IOState.mouseReleased[b] = 1;
    }
    g_IOState.wheelUp[0] = g_IOPending.wheelUp;
    g_IOState.wheelDown[0] = g_IOPending.wheelDown;

    std::memset(g_IOPending.keyPressed, 0, sizeof g_IOPending.keyPressed);
    std::memset(g_IOPending.keyReleased, 0, sizeof g_IOPending.keyReleased);
    std::memset(g_IOPending.mousePressed, 0, sizeof g_IOPending.mousePressed);
    std::memset(g_IOPending.mouseReleased, 0, sizeof g_IOPending.mouseReleased);
    g_IOPending.wheelUp = 0;
    g_IOPending.wheelDown = 0;
}

// Empties the typed string, key state and device-0 mouse buttons in both the step and pending
// state; positions and the key map are left alone.
void IO_Clear()
{
    g_IOState.keyboardString[0] = 0;
    g_IOPending.keyboardString[0] = 0;
    g_IOStringLength = 0;
    IO_ClearKeys();
    g_IOState.mouseButton[0] = 0;
    g_IOState.mouseLastButton[0] = 0;
    g_IOPending.mouseButton = 0;
    g_IOPending.mouseLastButton = 0;
    g_IOState.wheelUp[0] = g_IOState.wheelDown[0] = 0;
    g_IOPending.wheelUp = g_IOPending.wheelDown = 0;
    for (int b = 0; b < IO_MOUSE_BUTTONS; ++b) {
        g_IOState.mouseDown[b] = g_IOState.mousePressed[b] = g_IOState.mouseReleased[b] = 0;
        g_IOPending.mouseDown[b] = g_IOPending.mousePressed[b] = g_IOPending.mouseReleased[b] = 0;
    }
}

// ---------------------------------------------------------------------------
// Virtual keys

void IO_UpdateVirtualKeys()
{
    // Hit-tests each flagged pointer against virtual-key slots 0..31 and turns the change against
    // the previous mask into key or mouse-button flags.
    if (!g_VirtualKeys) return;
    // Only slots 0..31 fit the 32-bit hit mask; higher slots are never hit.
    const int maskSlots = g_VirtualKeyCount < 32 ? g_VirtualKeyCount : 32;
    uint32_t mask = 0;
    // Elements 0, 4, 12 and 1, 5, 13 of the inverse GUI matrix carry a pointer into GUI
    // coordinates, where the key rectangles lie.
    const float* m = g_GUIInverseMatrix;
    for (int p = 0; p < IO_POINTER_COUNT; ++p) {
        SPointerState& ptr = g_PointerSnapshot[p];
        // Only pointers whose top flag bit is set, which a left-button press sets, can hit a key.
        if (!(ptr.flags & 0x80000000u)) continue;
        double x = ptr.x, y = ptr.y;
        double fx = (double)m[0] * x + (double)m[4] * y + (double)m[12];
        double fy = (double)m[1] * x + (double)m[5] * y + (double)m[13];
        // Positions far outside any rectangle saturate instead of overflowing.
        auto toInt = [](double v) -> int64_t {
            // NaN becomes INT64_MIN, which fails every rectangle's left test.
            if (!(v == v)) return INT64_MIN;
            if (v > 4.0e15) return (int64_t)4e15;
            if (v < -4.0e15) return (int64_t)-4e15;
            return (int64_t)v;
        };
        int64_t X = toInt(fx), Y = toInt(fy);
        for (int j = 0; j < maskSlots; ++j) {
            const SVirtualKey& k = g_VirtualKeys[j];
            // Bit 0 of a record's flags makes it hit-testable.
            if (!(k.flags & 1)) continue;
            if (X >= k.left && X < k.right && Y >= k.top && Y < k.bottom) mask |= 1u << j;
        }
        // Clearing the snapshot's flag stops the same snapshot from being tested twice; the next
        // snapshot sets it again while the button is held.
        ptr.flags = 0;
    }
    // A slot whose hit state differs from the previous update has an edge, and its new hit state
    // says which kind.
    uint32_t changed = g_VirtualKeyPrevMask ^ mask;
    for (int j = 0; j < maskSlots; ++j) {
        const SVirtualKey& k = g_VirtualKeys[j];
        if (!(k.flags & 1)) continue;
        uint8_t down = (mask >> j) & 1, edge = (changed >> j) & 1;
        uint8_t *pressed, *held, *released;
        // A nonzero keycode drives a keyboard key; zero drives a mouse button of device 0.
        if (k.keycode != 0) {
            if (k.keycode < 0 || k.keycode >= IO_KEY_COUNT) continue;
            pressed = &g_IOState.keyPressed[k.keycode];
            held = &g_IOState.keyDown[k.keycode];
            released = &g_IOState.keyReleased[k.keycode];
        } else {
            int b = ButtonIndex(k.button, 0);
            if (b < 0) continue;
            pressed = &g_IOState.mousePressed[b];
            held = &g_IOState.mouseDown[b];
            released = &g_IOState.mouseReleased[b];
        }
        *pressed |= (uint8_t)(down & edge);
        *held |= (uint8_t)(down & (edge ^ 1));
        *released |= (uint8_t)((down ^ 1) & edge);
    }
    g_VirtualKeyPrevMask = mask;
}

// Counts records with flags bit 1 set, over all records and not only the 32 that can be hit.
int IO_CountShownVirtualKeys()
{
    if (!g_VirtualKeys) return 0;
    int shown = 0;
    for (int i = 0; i < g_VirtualKeyCount; ++i)
        if (g_VirtualKeys[i].flags & 2) ++shown;
    return shown;
}

// Writes two triangles per shown key, mapped from GUI units to back-buffer pixels, and stops when
// fewer than 6 vertex slots remain. It returns the number of vertices written.
int IO_BuildVirtualKeyVertices(SVirtualKeyVertex* v, int maxVertices)
{
    if (!g_VirtualKeys || !v) return 0;
    // The GUI layer's size; unset dimensions are the back buffer's.
    float gw = (float)(g_GUIWidth < 0 ? g_BackBufferWidth : g_GUIWidth);
    float gh = (float)(g_GUIHeight < 0 ? g_BackBufferHeight : g_GUIHeight);
    // Guards the divisions in sx and sy.
    if (gw == 0) gw = 1;
    if (gh == 0) gh = 1;
    int l, t, r, b;
    Window_GetDrawRect(&l, &t, &r, &b);
    const float ox = (float)l, oy = (float)t;
    const float bw = (float)g_BackBufferWidth, bh = (float)g_BackBufferHeight;
    // The draw rectangle's left and top are used as equal margins on both sides; for example gw
    // 100, bw 800, ox 40 maps GUI x 50 to 50/100*720+40 = 400.
    auto sx = [&](float p) { return p / gw * (bw - 2 * ox) + ox; };
    auto sy = [&](float p) { return p / gh * (bh - 2 * oy) + oy; };
    int n = 0;
    for (int i = 0; i < g_VirtualKeyCount && n + 6 <= maxVertices; ++i) {
        const SVirtualKey& k = g_VirtualKeys[i];
        if (!(k.flags & 2)) continue;
        const float x0 = sx((float)k.left), x1 = sx((float)k.right);
        const float y0 = sy((float)k.top), y1 = sy((float)k.bottom);
        // The key's corners in pixels, as two triangles sharing the diagonal from (x0, y0) to (x1,
        // y1).
        const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x1, y1}, {x0, y1}, {x0, y0}};
        for (const auto& c : corners) v[n++] = SVirtualKeyVertex{c[0], c[1], 0.5f, 0xFFFFFFFFu, 0.0f, 0.0f};
    }
    return n;
}

void IO_DrawVirtualKeys()
{
    // Counting first sizes the vertex allocation to exactly six vertices per shown key.
    const int shown = IO_CountShownVirtualKeys();
    if (shown == 0) return;
    GR_BeginPixelSpace();
    // A triangle list of 24-byte vertices without texture.
    auto* v = (SVirtualKeyVertex*)GR_D3D_AllocVerts(D3DPT_TRIANGLELIST, nullptr, 24, shown * 6);
    if (v) IO_BuildVirtualKeyVertices(v, shown * 6);
    // Called even when the allocation failed, so the begin and end calls stay paired.
    GR_EndPixelSpace();
}

// A free record is one whose flags are all zero; returns null when every record is in use.
SVirtualKey* IO_FindFreeVirtualKey()
{
    EnsureVirtualKeys();
    for (int i = 0; i < g_VirtualKeyCount; ++i)
        if (g_VirtualKeys[i].flags == 0) return &g_VirtualKeys[i];
    return nullptr;
}

void IO_DeleteVirtualKey(int slot)
{
    // Out-of-range slots are ignored; only the flags are cleared.
    if (g_VirtualKeys && slot >= 0 && slot < g_VirtualKeyCount) g_VirtualKeys[slot].flags = 0;
}

void IO_ClearVirtualKeys()
{
    if (!g_VirtualKeys) return;
    for (int i = 0; i < g_VirtualKeyCount; ++i) g_VirtualKeys[i].flags = 0;
}

void IO_VirtualButtonsLoaded(void* ini)
{
}

void IO_KeepVirtualKeyTexture(const char* text)
{
    // Keeps its own copy and frees the previous one; null clears it.
    if (g_VirtualKeyTexture) MemoryManager_Free(g_VirtualKeyTexture);
    g_VirtualKeyTexture = text ? MemStrDup(text) : nullptr;
}

// Gives a script constant as an int32, or 0 when there is no lookup, the name is unknown, the
// value is NaN or it lies outside int32 range; the cast truncates toward zero, e.g. 65.9 gives 65.
static int32_t LookupConstant(const char* name)
{
    double value = 0;
    if (!g_IOConstantLookup || !g_IOConstantLookup(name, &value)) return 0;
    if (!(value == value) || value >= 2147483648.0 || value <= -2147483649.0) return 0;
    return (int32_t)value;
}

// "VK_" names are script constants. "MB_" names give 0, which makes the key a mouse button in
// IO_UpdateVirtualKeys. Any other text gives its first byte, e.g. "A" gives 65, and a leading
// whitespace byte gives 0.
int32_t IO_VirtualButtonKeyCode(const char* text)
{
    if (!text || !text[0]) return 0;
    if (std::strncmp(text, "VK_", 3) == 0) return LookupConstant(text);
    if (std::strncmp(text, "MB_", 3) == 0) return 0;
    unsigned char c = (unsigned char)text[0];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') return 0;
    return c;
}

// Only "MB_" names yield a button; any other text gives 0.
int32_t IO_VirtualButtonMouseButton(const char* text)
{
    if (text && std::strncmp(text, "MB_", 3) == 0) return LookupConstant(text);
    return 0;
}

// Game-save block: version, count, then per record two 16-bit and ten 32-bit
// signed values, little-endian.
static constexpr int kSavedKeyBytes = 2 + 2 + 10 * 4;

// 8 header bytes plus 44 per record, e.g. 448 bytes for 10 records; 0 records while none are
// allocated.
int IO_VirtualKeysSaveSize()
{
    return 8 + kSavedKeyBytes * (g_VirtualKeys ? g_VirtualKeyCount : 0);
}

// Writes in native order, which the static_assert above fixes as little-endian.
static uint8_t* Put32(uint8_t* p, int32_t v)
{
    std::memcpy(p, &v, 4);
    return p + 4;
}

static uint8_t* Put16(uint8_t* p, int16_t v)
{
    std::memcpy(p, &v, 2);
    return p + 2;
}

// The caller's buffer must hold IO_VirtualKeysSaveSize() bytes; the return value equals that size.
int IO_SaveVirtualKeysTo(uint8_t* out)
{
    const int count = g_VirtualKeys ? g_VirtualKeyCount : 0;
    uint8_t* p = Put32(out, IO_SAVE_VERSION);
    p = Put32(p, count);
    for (int i = 0; i < count; ++i) {
        const SVirtualKey& k = g_VirtualKeys[i];
        p = Put16(p, k.flags);
        p = Put16(p, k.index);
        for (int32_t v : {k.left, k.top, k.right, k.bottom, k.width, k.height, k.u, k.v, k.keycode, k.button})
            p = Put32(p, v);
    }
    return (int)(p - out);
}

// Checks the version, the count and the length before changing anything, then overwrites the first
// count records and makes count the record count. Records past it stay in memory but are no longer
// counted, searched or drawn.
bool IO_LoadVirtualKeysFrom(const uint8_t* data, int size)
{
    auto get32 = [&](int at) { int32_t v; std::memcpy(&v, data + at, 4); return v; };
    auto get16 = [&](int at) { int16_t v; std::memcpy(&v, data + at, 2); return v; };
    if (!data || size < 8 || get32(0) != IO_SAVE_VERSION) return false;
    const int32_t count = get32(4);
    // A block for more records than exist would write past them.
    if (count < 0 || count > IO_VIRTUAL_KEY_COUNT) return false;
    // The product is taken in 64 bits, so the length test cannot overflow.
    if ((int64_t)size < 8 + (int64_t)kSavedKeyBytes * count) return false;
    if (!g_VirtualKeys)
        g_VirtualKeys = (SVirtualKey*)MemoryManager_Alloc(sizeof(SVirtualKey) * IO_VIRTUAL_KEY_COUNT);
    // The allocation always holds IO_VIRTUAL_KEY_COUNT records, and count was checked against it
    // above.
    g_VirtualKeyCount = count;
    int at = 8;
    for (int i = 0; i < count; ++i) {
        SVirtualKey& k = g_VirtualKeys[i];
        k.flags = get16(at);
        k.index = get16(at + 2);
        int32_t* fields[10] = {&k.left, &k.top, &k.right, &k.bottom, &k.width, &k.height, &k.u, &k.v, &k.keycode, &k.button};
        for (int f = 0; f < 10; ++f) *fields[f] = get32(at + 4 + 4 * f);
        at += kSavedKeyBytes;
    }
    return true;
}

namespace {

// The value goes in as a real, and the buffer stores it as the requested type.
bool WriteInt(IBuffer* buffer, int type, int32_t v)
{
    SValue x = SValue_Real(v);
    return buffer->Write(type, &x) == BUFFER_OK;
}

// A typed read that fails instead of handing back the end-of-data value when
// fewer than the value's bytes are left.
bool ReadInt(IBuffer* buffer, int type, int32_t* v)
{
    // A buffer of the wrap kind is checked against its whole size, any other against the bytes
    // BufferValueStream reports left.
    const int size = IBuffer_TypeSize(type);
    if (buffer->GetKind() == eBuffer_Wrap ? buffer->GetSize() < size : BufferValueStream(buffer).Remaining() < size)
        return false;
    SValue x = SValue_Real(0);
    if (buffer->Read(type, &x) != BUFFER_OK) return false;
    *v = (int32_t)x.val; // a 16- or 32-bit read is always in range
    return true;
}

} // namespace

// Builds the raw block with IO_SaveVirtualKeysTo and writes each of its fields as a typed buffer
// value, S32 for the header and, per record, two S16 and ten S32. After a failed write nothing
// more is written, but values already written stay in the buffer.
bool IO_SaveVirtualKeys(IBuffer* buffer)
{
    if (!buffer) return false;
    const int size = IO_VirtualKeysSaveSize();
    // IO_SaveVirtualKeysTo writes every byte of the block, so it need not be cleared.
    uint8_t* block = (uint8_t*)MemoryManager_AllocNoClear(size);
    IO_SaveVirtualKeysTo(block);
    // The block's layout: two 32-bit values, then per record two 16-bit and
    // ten 32-bit values.
    bool ok = true;
    int at = 0;
    auto put = [&](int type, int bytes) {
        int32_t v = 0;
        if (bytes == 2) {
            int16_t h;
            std::memcpy(&h, block + at, 2);
            v = h;
        } else {
            std::memcpy(&v, block + at, 4);
        }
        at += bytes;
        ok = ok && WriteInt(buffer, type, v);
    };
    put(eBuffer_S32, 4);
    put(eBuffer_S32, 4);
    // Each pass consumes 44 bytes, and the block after the header is a whole number of records, so
    // the loop ends exactly at size.
    while (ok && at < size) {
        put(eBuffer_S16, 2);
        put(eBuffer_S16, 2);
        for (int f = 0; f < 10; ++f) put(eBuffer_S32, 4);
    }
    MemoryManager_Free(block);
    return ok;
}

// Reads the typed header and fields, rebuilds the raw block and lets IO_LoadVirtualKeysFrom check
// and apply it. Values already read stay consumed from the buffer when it fails.
bool IO_LoadVirtualKeys(IBuffer* buffer)
{
    if (!buffer) return false;
    int32_t version = 0, count = 0;
    if (!ReadInt(buffer, eBuffer_S32, &version) || version != IO_SAVE_VERSION) return false;
    if (!ReadInt(buffer, eBuffer_S32, &count) || count < 0 || count > IO_VIRTUAL_KEY_COUNT) return false;
    // Gather the block in its plain form and let the block reader apply it,
    // so a block cut short changes nothing.
    const int size = 8 + kSavedKeyBytes * count;
    uint8_t* block = (uint8_t*)MemoryManager_Alloc(size);
    // The header goes back into the block so that IO_LoadVirtualKeysFrom's checks see the same
    // version and count.
    Put32(Put32(block, version), count);
    uint8_t* p = block + 8;
    bool ok = true;
    // The loops stop at the first failed read, so the writes into the block never run past size.
    for (int i = 0; ok && i < count; ++i) {
        int32_t v = 0;
        for (int f = 0; ok && f < 2; ++f) {
            ok = ReadInt(buffer, eBuffer_S16, &v);
            p = Put16(p, (int16_t)v);
        }
        for (int f = 0; ok && f < 10; ++f) {
            ok = ReadInt(buffer, eBuffer_S32, &v);
            p = Put32(p, v);
        }
    }
    ok = ok && IO_LoadVirtualKeysFrom(block, size);
    MemoryManager_Free(block);
    return ok;
}

// ---------------------------------------------------------------------------
// Record and playback

namespace {
// One byte range of SIOState, copied as is to or from a frame.
struct FrameField {
    size_t offset; // in SIOState
    size_t size;
};
// The 17 fields of a record frame in file order.
constexpr FrameField kFrameFields[] = {
    {offsetof(SIOState, lastChar), 2},
    {offsetof(SIOState, keyboardString), 2 * IO_STRING_UNITS},
    {offsetof(SIOState, lastKey), 4},
    {offsetof(SIOState, currentKey), 4},
    {offsetof(SIOState, keyDown), IO_KEY_COUNT},
    {offsetof(SIOState, keyReleased), IO_KEY_COUNT},
    {offsetof(SIOState, keyPressed), IO_KEY_COUNT},
    {offsetof(SIOState, mouseLastButton), 4 * IO_MOUSE_DEVICES},
    {offsetof(SIOState, mouseButton), 4 * IO_MOUSE_DEVICES},
    {offsetof(SIOState, mouseDown), IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS},
    {offsetof(SIOState, mouseReleased), IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS},
    {offsetof(SIOState, mousePressed), IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS},
    {offsetof(SIOState, wheelUp), IO_MOUSE_DEVICES},
    {offsetof(SIOState, wheelDown), IO_MOUSE_DEVICES},
    {offsetof(SIOState, cursorScreenX), 8},
    {offsetof(SIOState, mouseX), 4},
    {offsetof(SIOState, mouseY), 4},
};
// The single 8-byte cursor field covers both cursor coordinates, which holds only while they are
// adjacent.
static_assert(offsetof(SIOState, cursorScreenY) == offsetof(SIOState, cursorScreenX) + 4, "cursor x, y adjacent");

// Sums the field sizes at compile time, so the frame size follows the table.
constexpr size_t FrameSize()
{
    size_t n = 0;
    for (const FrameField& f : kFrameFields) n += f.size;
    return n;
}
static_assert(FrameSize() == IO_RECORD_FRAME_SIZE, "a record frame is 3034 bytes");
} // namespace

// Applies the next recorded frame to g_IOState. At end of file, or on a short read, the state is
// left unchanged.
void IO_ReadRecordFrame()
{
    if (!s_RecordFile || std::feof(s_RecordFile)) return;
    // The frame is read whole and applied only when it is complete, so a
    // file cut short never leaves half a frame in the state.
    uint8_t frame[IO_RECORD_FRAME_SIZE];
    if (std::fread(frame, 1, sizeof frame, s_RecordFile) != sizeof frame) return;
    const uint8_t* p = frame;
    // Fields are copied to their own offsets, so any padding in SIOState is neither read nor
    // written.
    for (const FrameField& f : kFrameFields) {
        std::memcpy((uint8_t*)&g_IOState + f.offset, p, f.size);
        p += f.size;
    }
    // The string read from a file is kept terminated.
    g_IOState.keyboardString[IO_STRING_UNITS - 1] = 0;
}

// Gathers the frame's fields in file order and writes them as one block, then flushes so each
// step's frame reaches the file; a failed write is only reported.
void IO_WriteRecordFrame()
{
    if (!s_RecordFile) return;
    uint8_t frame[IO_RECORD_FRAME_SIZE];
    uint8_t* p = frame;
    for (const FrameField& f : kFrameFields) {
        std::memcpy(p, (const uint8_t*)&g_IOState + f.offset, f.size);
        p += f.size;
    }
    if (std::fwrite(frame, 1, sizeof frame, s_RecordFile) != sizeof frame)
        g_DebugConsole->Output("Input recording: write failed\n");
    std::fflush(s_RecordFile);
}

// ---------------------------------------------------------------------------
// Window events

void IO_PostKeyDown(int key, bool repeat)
{
    // Repeats and already-held keys still update the last and current key, but only a fresh press
    // sets the pressed flag.
    int code = MapKey(key);
    if (code < 0) return;
    // The previous key lets IO_PostKeyUp fall back to a key that is still held.
    g_IOPending.previousKey = g_IOPending.currentKey;
    g_IOPending.lastKey = code;
    g_IOPending.currentKey = code;
    if (!g_IOPending.keyDown[code] && !repeat) g_IOPending.keyPressed[code] = 1;
    g_IOPending.keyDown[code] = 1;
}

// Trace: hold A, then B, so current is B and previous A; releasing B makes A current again because
// A is still down. Releasing A first leaves B current.
void IO_PostKeyUp(int key)
{
    int code = MapKey(key);
    if (code < 0) return;
    if (g_IOPending.currentKey == code) {
        int prev = g_IOPending.previousKey;
        bool prevHeld = prev >= 0 && prev < IO_KEY_COUNT && g_IOPending.keyDown[prev];
        // The prev != code test covers a repeated key, where the previous and current key are the
        // same code.
        g_IOPending.currentKey = (prevHeld && prev != code) ? prev : 0;
    }
    g_IOPending.keyDown[code] = 0;
    g_IOPending.keyReleased[code] = 1;
}

// Appends a typed UTF-16 unit to the pending string. Backspace (8) removes the last unit, or both
// halves of a surrogate pair, and other control units are never stored. lastChar takes every unit,
// backspace included.
void IO_PostChar(uint16_t c)
{
    uint16_t* s = g_IOPending.keyboardString;
    g_IOPending.lastChar = c;
    if (g_IOStringLength >= IO_TYPED_LIMIT) {
        // At IO_TYPED_LIMIT the string shrinks to its last unit before the new one is added.
        s[0] = s[g_IOStringLength - 1];
        s[1] = 0;
        g_IOStringLength = 1;
    }
    if (c == 8 && g_IOStringLength > 0) {
        --g_IOStringLength;
        // A character outside the basic plane is two units; both go.
        if (g_IOStringLength > 0 && s[g_IOStringLength] >= 0xDC00 && s[g_IOStringLength] <= 0xDFFF &&
            s[g_IOStringLength - 1] >= 0xD800 && s[g_IOStringLength - 1] <= 0xDBFF)
            --g_IOStringLength;
        s[g_IOStringLength] = 0;
        return;
    }
    // Backspace on an empty string also ends here, leaving the string empty.
    if (c < 32) {
        s[g_IOStringLength] = 0;
        return;
    }
    s[g_IOStringLength++] = c;
    s[g_IOStringLength] = 0;
}

// Buttons outside 1..IO_MOUSE_BUTTONS are ignored. A left press marks pointer 0 with the top flag
// bit that the virtual keys test, and it drops any release still waiting from an earlier tap.
void IO_PostMouseDown(int button, int x, int y)
{
    if (button < 1 || button > IO_MOUSE_BUTTONS) return;
    const int b = button - 1;
    g_IOPending.mouseLastButton = button;
    g_IOPending.mouseButton = button;
    if (!g_IOPending.mouseDown[b]) g_IOPending.mousePressed[b] = 1;
    g_IOPending.mouseDown[b] = 1;
    if (button == 1) {
        g_PointerStates[0] = SPointerState{0x80000003u, x, y};
        s_PointerPressUnseen = true;
        s_PointerReleaseWaiting = false;
    }
}

// mouseButton drops to 0 whichever button is released. A left release before any snapshot has seen
// the press is held back for IO_SnapshotPointers; otherwise pointer 0 is cleared at once.
void IO_PostMouseUp(int button, int x, int y)
{
    if (button < 1 || button > IO_MOUSE_BUTTONS) return;
    const int b = button - 1;
    g_IOPending.mouseButton = 0;
    g_IOPending.mouseDown[b] = 0;
    // The pending pressed flag stays: a click between two steps is reported
    // both pressed and released in the next step, like a key tap.
    g_IOPending.mouseReleased[b] = 1;
    if (button == 1) {
        if (s_PointerPressUnseen) {
            s_PointerRelease = SPointerState{0, x, y};
            s_PointerReleaseWaiting = true;
        } else {
            g_PointerStates[0] = SPointerState{0, x, y};
        }
    }
}

void IO_PostWheelUp(bool* handled)
{
    // Reported in the next step only, since the merge copies and then clears it.
    g_IOPending.wheelUp = 1;
    if (handled) *handled = true;
}

void IO_PostWheelDown(bool* handled)
{
    g_IOPending.wheelDown = 1;
    if (handled) *handled = true;
}

// ---------------------------------------------------------------------------
// Queries and setters

bool IO_KeyDown(int key)
{
    // Out-of-range codes read as not held; the pressed and released queries below follow the same
    // rule.
    return key >= 0 && key < IO_KEY_COUNT && g_IOState.keyDown[key];
}

bool IO_KeyPressed(int key)
{
    return key >= 0 && key < IO_KEY_COUNT && g_IOState.keyPressed[key];
}

bool IO_KeyReleased(int key)
{
    return key >= 0 && key < IO_KEY_COUNT && g_IOState.keyReleased[key];
}

// Pending is cleared too, so the next merge does not bring the key back.
void IO_KeyClear(int key)
{
    if (key < 0 || key >= IO_KEY_COUNT) return;
    g_IOState.keyDown[key] = g_IOState.keyPressed[key] = g_IOState.keyReleased[key] = 0;
    g_IOPending.keyDown[key] = g_IOPending.keyPressed[key] = g_IOPending.keyReleased[key] = 0;
}

// Clears every key flag and the key and character values in both states; the typed string is left
// alone.
void IO_ClearKeys()
{
    g_IOState.lastKey = g_IOState.currentKey = 0;
    g_IOState.lastChar = 0;
    g_IOPending.lastKey = g_IOPending.currentKey = 0;
    g_IOPending.lastChar = 0;
    std::memset(g_IOState.keyDown, 0, sizeof g_IOState.keyDown);
    std::memset(g_IOState.keyPressed, 0, sizeof g_IOState.keyPressed);
    std::memset(g_IOState.keyReleased, 0, sizeof g_IOState.keyReleased);
    std::memset(g_IOPending.keyDown, 0, sizeof g_IOPending.keyDown);
    std::memset(g_IOPending.keyPressed, 0, sizeof g_IOPending.keyPressed);
    std::memset(g_IOPending.keyReleased, 0, sizeof g_IOPending.keyReleased);
}

uint16_t IO_GetLastChar()
{
    return g_IOState.lastChar;
}

void IO_SetLastChar(uint16_t unit)
{
    // Written to pending as well, so the next merge keeps it.
    g_IOState.lastChar = unit;
    g_IOPending.lastChar = unit;
}

// Returns one static buffer that the next call overwrites.
const char* IO_GetKeyboardString()
{
    // Each unit is at most 3 bytes; a surrogate pair is 4 bytes for 2 units.
    static char text[IO_STRING_UNITS * 3 + 1];
    KeyMap_Utf16ToUtf8(g_IOState.keyboardString, IO_STRING_UNITS, text, sizeof text);
    return text;
}

void IO_SetKeyboardString(const char* text)
{
    // At most IO_STRING_UNITS-1 units, so the terminator fits; null text gives an empty string.
    int n = text ? KeyMap_Utf8ToUtf16(text, g_IOState.keyboardString, IO_STRING_UNITS - 1) : 0;
    g_IOState.keyboardString[n] = 0;
    g_IOStringLength = n;
    // The copy to pending keeps the string through the next merge, and IO_PostChar goes on from
    // g_IOStringLength.
    std::memcpy(g_IOPending.keyboardString, g_IOState.keyboardString, sizeof g_IOPending.keyboardString);
}

int32_t IO_GetLastKey()
{
    return g_IOState.lastKey;
}

int32_t IO_GetKey()
{
    return g_IOState.currentKey;
}

// Clearing the pending current key makes the next merge report no current key until a new key goes
// down.
void IO_SetLastKey(int32_t value)
{
    g_IOState.lastKey = value;
    g_IOPending.lastKey = value;
    g_IOPending.currentKey = 0;
}

// Only the step state changes, so the next merge replaces it from pending.
void IO_SetKey(int32_t value)
{
    if (value >= 0 && value < IO_KEY_COUNT) g_IOState.currentKey = value;
}

int32_t IO_GetMouseLastButton(int device)
{
    return (device >= 0 && device < IO_MOUSE_DEVICES) ? g_IOState.mouseLastButton[device] : 0;
}

int32_t IO_GetMouseButton(int device)
{
    return (device >= 0 && device < IO_MOUSE_DEVICES) ? g_IOState.mouseButton[device] : 0;
}

void IO_SetMouseLastButton(int button, int device)
{
    // ButtonIndex only validates the button and device pair here.
    if (ButtonIndex(button, device) >= 0) g_IOState.mouseLastButton[device] = button;
}

void IO_SetMouseButton(int button, int device)
{
    if (ButtonIndex(button, device) >= 0) g_IOState.mouseButton[device] = button;
}

bool IO_MouseButtonDown(int button, int device)
{
    int i = ButtonIndex(button, device);
    return i >= 0 && g_IOState.mouseDown[i];
}

bool IO_MouseButtonPressed(int button, int device)
{
    int i = ButtonIndex(button, device);
    return i >= 0 && g_IOState.mousePressed[i];
}

bool IO_MouseButtonReleased(int button, int device)
{
    int i = ButtonIndex(button, device);
    return i >= 0 && g_IOState.mouseReleased[i];
}

// Button 0 asks whether none of buttons 1 to 3 matches, and -1 whether any does. E.g. with only
// button 2 held, -1 gives 1 and 0 gives 0; state is one of the Down, Pressed or Released queries.
double IO_MouseButtonCheck(int32_t device, int32_t button, bool (*state)(int button, int device))
{
    if (device < 0 || device >= IO_MOUSE_DEVICES) return 0;
    if (button == 0 || button == -1) {
        bool any = state(1, device) || state(2, device) || state(3, device);
        return (button == 0) != any ? 1 : 0;
    }
    if (button < 1 || button > IO_MOUSE_BUTTONS) return 0;
    return state(button, device) ? 1 : 0;
}

bool IO_MouseWheelUp(int device)
{
    return device >= 0 && device < IO_MOUSE_DEVICES && g_IOState.wheelUp[device];
}

bool IO_MouseWheelDown(int device)
{
    return device >= 0 && device < IO_MOUSE_DEVICES && g_IOState.wheelDown[device];
}

void IO_MouseClear(int button, int device)
{
    int i = ButtonIndex(button, device);
    if (i < 0) return;
    g_IOState.mouseDown[i] = g_IOState.mousePressed[i] = g_IOState.mouseReleased[i] = 0;
    // The pending state holds one device, so only device 0's pending flags exist to clear.
    if (device == 0) {
        const int b = button - 1;
        g_IOPending.mouseDown[b] = g_IOPending.mousePressed[b] = g_IOPending.mouseReleased[b] = 0;
    }
}

int32_t IO_GetKeyMap(int key)
{
    // Out-of-range keys map to themselves.
    return (key >= 0 && key < IO_KEY_COUNT) ? g_KeyMap[key] : key;
}

void IO_SetKeyMap(int key, int32_t value)
{
    // Any value is stored; a value outside 0..IO_KEY_COUNT-1 makes MapKey drop every event for
    // that key.
    if (key >= 0 && key < IO_KEY_COUNT) g_KeyMap[key] = value;
}

namespace {

void WindowWheel(int32_t delta, bool* handled)
{
    // A zero delta posts nothing and leaves handled untouched.
    if (delta > 0) IO_PostWheelUp(handled);
    else if (delta < 0) IO_PostWheelDown(handled);
}

void WindowCloseRequested()
{
    // Without the launch flag, a close request is ignored here.
    if (g_LaunchedWithReturn) Game_RequestEnd();
}

} // namespace

// Also routes a change in the set of gamepads to Gamepad_Discover.
void IO_InstallWindowHost()
{
    // The window's pump calls the posts themselves: one call up per event.
    g_WindowHost.keyDown = IO_PostKeyDown;
    g_WindowHost.keyUp = IO_PostKeyUp;
    g_WindowHost.charTyped = IO_PostChar;
    g_WindowHost.mouseDown = IO_PostMouseDown;
    g_WindowHost.mouseUp = IO_PostMouseUp;
    g_WindowHost.wheel = WindowWheel;
    g_WindowHost.gamepadsChanged = Gamepad_Discover;
    g_WindowHost.closeRequested = WindowCloseRequested;
}

int IO_MouseGetX()
{
    // Device 0's position, from the live mouse or from a played-back frame.
    return g_MouseX[0];
}

int IO_MouseGetY()
{
    return g_MouseY[0];
}

namespace {

void ViewsMouse(int device, int* roomX, int* roomY)
{
    // An invalid device gives room position 0, 0.
    if (device < 0 || device >= IO_MOUSE_DEVICES) {
        *roomX = 0;
        *roomY = 0;
        return;
    }
    Window_ViewsMouse(g_MouseX[device], g_MouseY[device], roomX, roomY);
}

} // namespace

int32_t IO_ViewsMouseGetX(int device)
{
    int x, y;
    ViewsMouse(device, &x, &y);
    return x;
}

int32_t IO_ViewsMouseGetY(int device)
{
    int x, y;
    ViewsMouse(device, &x, &y);
    return y;
}

int32_t IO_ViewMouseGetX(int view)
{
    int x, y;
    // View positions always use mouse device 0.
    Window_ViewMouse(view, g_MouseX[0], g_MouseY[0], &x, &y);
    return x;
}

int32_t IO_ViewMouseGetY(int view)
{
    int x, y;
    Window_ViewMouse(view, g_MouseX[0], g_MouseY[0], &x, &y);
    return y;
}
