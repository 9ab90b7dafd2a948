// Keyboard translation from SDL to the runner's key codes. Key codes are the
// Windows virtual-key numbers the games were written against (0..255):
// letters and digits are their upper-case ASCII codes, F1 is 0x70, the arrow
// keys 0x25..0x28, and so on. Characters arrive from SDL as UTF-8 and become
// the UTF-16 code units the input state stores.
#pragma once

#include <cstdint>

// Virtual-key codes the window treats specially.
enum : int {
    VK_BACK_CODE = 0x08,
    VK_TAB_CODE = 0x09,
    VK_RETURN_CODE = 0x0D,
    VK_SHIFT_CODE = 0x10,
    VK_CONTROL_CODE = 0x11,
    VK_MENU_CODE = 0x12,
    VK_ESCAPE_CODE = 0x1B,
    VK_F4_CODE = 0x73,
    VK_LSHIFT_CODE = 0xA0,
    VK_RSHIFT_CODE = 0xA1,
    VK_LCONTROL_CODE = 0xA2,
    VK_RCONTROL_CODE = 0xA3,
    VK_LMENU_CODE = 0xA4,
    VK_RMENU_CODE = 0xA5,
};

// Scan codes and modifier states are SDL's (SDL_Scancode, SDL_Keymod) as
// plain numbers.

// The virtual-key code of a physical key; 0 for keys that have none.
// numLock chooses between the digit codes and the navigation codes of the
// keypad, as the keypad itself does.
int KeyMap_ScancodeToVK(int scancode, bool numLock);

// The physical key of a virtual-key code: the first scan code that
// KeyMap_ScancodeToVK maps to it under the same Num Lock state; 0 (no key)
// for a code no key has.
int KeyMap_VKToScancode(int vk, bool numLock);

// For the left/right modifier codes (0xA0..0xA5) the side-less code that is
// reported first (0x10 Shift, 0x11 Ctrl, 0x12 Alt); 0 for any other code.
int KeyMap_GenericModifier(int vk);

// The control character a key produces as typed text (backspace 8, tab 9,
// enter 13, escape 27, Ctrl+letter 1..26), or 0 when the key types nothing
// by itself. SDL reports these keys only as key events, never as text.
int KeyMap_ControlChar(int scancode, uint16_t mod);

// Decodes UTF-8 text into UTF-16 units: characters above 0xFFFF become a
// surrogate pair; malformed bytes become U+FFFD. Writes at most maxUnits and
// returns the number written.
int KeyMap_Utf8ToUtf16(const char* text, uint16_t* out, int maxUnits);

// Encodes UTF-16 units as UTF-8, joining surrogate pairs into one 4-byte
// character; a lone surrogate becomes U+FFFD. Stops at a 0 unit or after
// count units. Writes at most outSize - 1 bytes plus a terminating 0 and
// returns the bytes written (without the 0). Never splits a character.
int KeyMap_Utf16ToUtf8(const uint16_t* units, int count, char* out, int outSize);
