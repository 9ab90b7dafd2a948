// The runner's input state: keyboard, mouse, wheel, on-screen virtual keys
// and the recording and playback of input.
//
// The window reports events at any time between steps into a pending copy;
// IO_StartStep moves it into the current copy that scripts and the event
// phases read. With recording on, every step's current state is appended to
// a file; with playback on, that file replaces the window as the source.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The window keeps the raw mouse position (g_Win32MouseX/Y).
#include "platform/Window.h"

constexpr int IO_KEY_COUNT = 256;
constexpr int IO_MOUSE_DEVICES = 10;
constexpr int IO_MOUSE_BUTTONS = 3;
constexpr int IO_STRING_UNITS = 1025;      // 1024 units and a terminating 0
constexpr int IO_TYPED_LIMIT = 1023;       // typing restarts the string here
constexpr int IO_POINTER_COUNT = 128;
constexpr int IO_VIRTUAL_KEY_COUNT = 128;
constexpr int IO_RECORD_FRAME_SIZE = 3034;
constexpr int IO_SAVE_VERSION = 851;

// One touch-style pointer: bit 31 of flags is set while it is down; x and y
// are window client coordinates.
struct SPointerState {
    uint32_t flags;
    int32_t x;
    int32_t y;
};

// One on-screen virtual key: a rectangle in GUI-layer coordinates that acts
// as a key or, with key code 0, as a mouse button.
struct SVirtualKey {
    int16_t flags;  // bit 0 active, bit 1 shown
    int16_t index;  // slot number
    int32_t left, top, right, bottom; // right and bottom exclusive
    int32_t width, height;
    int32_t u, v;
    int32_t keycode;
    int32_t button;
};

// The state a step sees (and that a record frame holds).
struct SIOState {
    uint16_t lastChar;
    uint16_t keyboardString[IO_STRING_UNITS];
    int32_t lastKey;
    int32_t currentKey;
    uint8_t keyDown[IO_KEY_COUNT];
    uint8_t keyReleased[IO_KEY_COUNT];
    uint8_t keyPressed[IO_KEY_COUNT];
    int32_t mouseLastButton[IO_MOUSE_DEVICES];
    int32_t mouseButton[IO_MOUSE_DEVICES];
    uint8_t mouseDown[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
    uint8_t mouseReleased[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
    uint8_t mousePressed[IO_MOUSE_DEVICES * IO_MOUSE_BUTTONS];
    uint8_t wheelUp[IO_MOUSE_DEVICES];
    uint8_t wheelDown[IO_MOUSE_DEVICES];
    int32_t cursorScreenX, cursorScreenY;
    int32_t mouseX, mouseY; // window client coordinates
};

// What the window events write between steps. Mouse entries are device 0's.
struct SIOPending {
    uint16_t lastChar;
    uint16_t keyboardString[IO_STRING_UNITS];
    int32_t lastKey;
    int32_t currentKey;
    int32_t previousKey;
    uint8_t keyDown[IO_KEY_COUNT];
    uint8_t keyReleased[IO_KEY_COUNT];
    uint8_t keyPressed[IO_KEY_COUNT];
    int32_t mouseLastButton;
    int32_t mouseButton;
    uint8_t mouseDown[IO_MOUSE_BUTTONS];
    uint8_t mouseReleased[IO_MOUSE_BUTTONS];
    uint8_t mousePressed[IO_MOUSE_BUTTONS];
    uint8_t wheelUp;
    uint8_t wheelDown;
};

extern SIOState g_IOState;
extern SIOPending g_IOPending;
extern int32_t g_IOStringLength;          // length of the pending typed string

// Per-device mouse positions in window client pixels (device 0 follows the
// mouse at every step).
extern int32_t g_MouseX[IO_MOUSE_DEVICES];
extern int32_t g_MouseY[IO_MOUSE_DEVICES];
// The mouse position the window last reported (g_Win32MouseX/Y, platform/
// Window.h) is taken over at the step.

// The window's pointer records (record 0 fed by the left button) and the
// per-frame copy the virtual keys read.
extern SPointerState g_PointerStates[IO_POINTER_COUNT];
extern SPointerState g_PointerSnapshot[IO_POINTER_COUNT];

extern int32_t g_KeyMap[IO_KEY_COUNT];

extern SVirtualKey* g_VirtualKeys;
extern int32_t g_VirtualKeyCount;
extern char* g_VirtualKeyTexture;
extern uint32_t g_VirtualKeyPrevMask;

// Input recording, set from the command line (-record FILE, -playback FILE)
// before IO_Init.
extern uint8_t g_IORecord;
extern uint8_t g_IOPlayback;
extern char* g_IORecordFileName;

// Life cycle and step. IO_Init is false, with the reason in *error when it
// is given, when the -record or -playback file cannot be opened; the rest
// of the input state is set up all the same.
bool IO_Init(std::string* error = nullptr);
void IO_Shutdown();
void IO_StartStep();
void IO_Clear();
void IO_TransferWin32Input();
void IO_UpdateVirtualKeys();
void IO_DrawVirtualKeys();
// The drawing of the shown virtual keys: two triangles per key in
// back-buffer pixels, the GUI layer stretched over the application surface's
// place. Returns the vertices written (at most maxVertices).
struct SVirtualKeyVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(SVirtualKeyVertex) == 24, "the batch's 24-byte layout");
int IO_CountShownVirtualKeys();
int IO_BuildVirtualKeyVertices(SVirtualKeyVertex* out, int maxVertices);
void IO_ReadRecordFrame();
void IO_WriteRecordFrame();
// The main loop's copy of the window's pointer records before each frame.
void IO_SnapshotPointers();

// Window events.
void IO_PostKeyDown(int key, bool repeat);
void IO_PostKeyUp(int key);
void IO_PostChar(uint16_t unit);
void IO_PostMouseDown(int button, int x, int y);
void IO_PostMouseUp(int button, int x, int y);
void IO_PostWheelUp(bool* handled);
void IO_PostWheelDown(bool* handled);
// Points the window's event table at the posts above, the gamepad discovery
// and the game end on Alt+F4 (when launched with a return); start-up calls it
// before the window is created.
void IO_InstallWindowHost();
// The mouse position over the window at the current step (device 0).
int IO_MouseGetX();
int IO_MouseGetY();
// A mouse device's position in room coordinates, through the views of the
// room in play; (0, 0) for a device outside 0..9.
int32_t IO_ViewsMouseGetX(int device);
int32_t IO_ViewsMouseGetY(int device);
// Mouse device 0 in the room coordinates of one view.
int32_t IO_ViewMouseGetX(int view);
int32_t IO_ViewMouseGetY(int view);

// Queries and setters of the built-ins.
bool IO_KeyDown(int key);
bool IO_KeyPressed(int key);
bool IO_KeyReleased(int key);
void IO_KeyClear(int key);
void IO_ClearKeys();
uint16_t IO_GetLastChar();
void IO_SetLastChar(uint16_t unit);
// The current string as UTF-8 (a buffer valid until the next call).
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* text);
int32_t IO_GetLastKey();
int32_t IO_GetKey();
void IO_SetLastKey(int32_t value);
void IO_SetKey(int32_t value);
int32_t IO_GetMouseLastButton(int device);
int32_t IO_GetMouseButton(int device);
void IO_SetMouseLastButton(int button, int device);
void IO_SetMouseButton(int button, int device);
bool IO_MouseButtonDown(int button, int device);
bool IO_MouseButtonPressed(int button, int device);
bool IO_MouseButtonReleased(int button, int device);
// A button test of mouse device `device` (0..9, else 0) through one of the
// IO_MouseButton* tests: -1 any of buttons 1 to 3, 0 none of them, 1 to 3
// that button; another code gives 0. The result is 1 or 0.
double IO_MouseButtonCheck(int32_t device, int32_t button, bool (*state)(int button, int device));
bool IO_MouseWheelUp(int device);
bool IO_MouseWheelDown(int device);
void IO_MouseClear(int button, int device);
int32_t IO_GetKeyMap(int key);
void IO_SetKeyMap(int key, int32_t value);
void IO_ResetKeyMap();

// Virtual keys.
SVirtualKey* IO_FindFreeVirtualKey();
void IO_DeleteVirtualKey(int slot);
void IO_ClearVirtualKeys();
void IO_VirtualButtonsLoaded(void* ini);

// Reads the virtual buttons of "options.ini". Ini is any type with
// ReadInt(section, key, default) and ReadString(section, key, default), as
// the ini-file class has.
template <class Ini>
void IO_LoadVirtualButtons(Ini* ini);

// The values a named constant lookup gives (key and mouse-button names of
// "options.ini"); the script engine's constant table answers it. Returns
// false for an unknown name. While none is installed, every name is unknown.
extern bool (*g_IOConstantLookup)(const char* name, double* value);

// Keeps a copy of the TEXTURE text of the virtual buttons (stored only).
void IO_KeepVirtualKeyTexture(const char* text);
// Parses the KEY and BUTTON texts of one virtual button.
int32_t IO_VirtualButtonKeyCode(const char* text);
int32_t IO_VirtualButtonMouseButton(const char* text);

// The game-save block of the virtual keys, through plain little-endian
// 32/16-bit values. The writer appends to out (size at least
// IO_VirtualKeysSaveSize()); the reader refuses a wrong version or a count
// above the 128 records and then changes nothing.
int IO_VirtualKeysSaveSize();
int IO_SaveVirtualKeysTo(uint8_t* out);
bool IO_LoadVirtualKeysFrom(const uint8_t* data, int size);

// The same block through a byte buffer's typed writes and reads (each value
// a 16- or 32-bit signed integer carried by a real), at the buffer's
// position. Saving fails when the buffer runs out of room. Loading reads the
// whole block before it applies anything: a wrong version, a count above the
// records or a block cut short give false and leave the keys as they were.
class IBuffer;
bool IO_SaveVirtualKeys(IBuffer* buffer);
bool IO_LoadVirtualKeys(IBuffer* buffer);

template <class Ini>
void IO_LoadVirtualButtons(Ini* ini)
{
    if (!ini) return;
    int n = ini->ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
    IO_KeepVirtualKeyTexture(ini->ReadString("IO_VIRTUAL_BUTTONS", "TEXTURE", nullptr));
    for (int i = 0; i < n; ++i) {
        char section[32];
        std::snprintf(section, sizeof section, "IO_BUTTON_%d", i);
        SVirtualKey* key = IO_FindFreeVirtualKey();
        if (!key) continue;
        key->left = ini->ReadInt(section, "X", 0);
        key->top = ini->ReadInt(section, "Y", 0);
        key->width = ini->ReadInt(section, "W", 0);
        key->height = ini->ReadInt(section, "H", 0);
        key->u = ini->ReadInt(section, "U", 0);
        key->v = ini->ReadInt(section, "V", 0);
        key->right = (int32_t)((uint32_t)key->left + (uint32_t)key->width);
        key->bottom = (int32_t)((uint32_t)key->top + (uint32_t)key->height);
        key->keycode = IO_VirtualButtonKeyCode(ini->ReadString(section, "KEY", nullptr));
        key->button = IO_VirtualButtonMouseButton(ini->ReadString(section, "BUTTON", nullptr));
        key->flags = 1;
    }
    IO_VirtualButtonsLoaded(ini);
}
