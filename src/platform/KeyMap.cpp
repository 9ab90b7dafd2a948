/*
 * Translates SDL keyboard data into the runner's virtual-key codes and converts typed text between
 * UTF-8 and UTF-16. BuildTable fills kTable once during static initialisation: first with ranges
 * for letters, digits, F-keys and keypad digits, then with the fixed pairs in kFixed.
 * KeyMap_ScancodeToVK reads that table, except that with Num Lock off the keypad digits and point
 * take their navigation codes. KeyMap_VKToScancode inverts the mapping by searching
 * KeyMap_ScancodeToVK itself, so the two directions always agree. The control-character, modifier
 * and text helpers stand alone and share no state.
 */
#include "platform/KeyMap.h"

#include <SDL.h>

#include <array>

namespace {

// One fixed pair of the table: an SDL scan code and the virtual-key code stored for it.
struct ScanVK {
    SDL_Scancode scancode;
    uint8_t vk;
};

// Every SDL scancode that has a virtual-key equivalent on a standard
// keyboard with the US layout. Letters, digits, F-keys and the keypad digits
// are filled by ranges in BuildTable.
constexpr ScanVK kFixed[] = {
    {SDL_SCANCODE_RETURN, 0x0D},     {SDL_SCANCODE_ESCAPE, 0x1B},
    {SDL_SCANCODE_BACKSPACE, 0x08},  {SDL_SCANCODE_TAB, 0x09},
    {SDL_SCANCODE_SPACE, 0x20},      {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_EQUALS, 0xBB},     {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD}, {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_NONUSHASH, 0xDC},  {SDL_SCANCODE_SEMICOLON, 0xBA},
    {SDL_SCANCODE_APOSTROPHE, 0xDE}, {SDL_SCANCODE_GRAVE, 0xC0},
    {SDL_SCANCODE_COMMA, 0xBC},      {SDL_SCANCODE_PERIOD, 0xBE},
    {SDL_SCANCODE_SLASH, 0xBF},      {SDL_SCANCODE_CAPSLOCK, 0x14},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C}, {SDL_SCANCODE_SCROLLLOCK, 0x91},
    {SDL_SCANCODE_PAUSE, 0x13},      {SDL_SCANCODE_INSERT, 0x2D},
    {SDL_SCANCODE_HOME, 0x24},       {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_DELETE, 0x2E},     {SDL_SCANCODE_END, 0x23},
    {SDL_SCANCODE_PAGEDOWN, 0x22},   {SDL_SCANCODE_RIGHT, 0x27},
    {SDL_SCANCODE_LEFT, 0x25},       {SDL_SCANCODE_DOWN, 0x28},
    {SDL_SCANCODE_UP, 0x26},         {SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F},  {SDL_SCANCODE_KP_MULTIPLY, 0x6A},
    {SDL_SCANCODE_KP_MINUS, 0x6D},   {SDL_SCANCODE_KP_PLUS, 0x6B},
    {SDL_SCANCODE_KP_ENTER, 0x0D},   {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
    {SDL_SCANCODE_APPLICATION, 0x5D}, {SDL_SCANCODE_KP_EQUALS, 0x92},
    {SDL_SCANCODE_EXECUTE, 0x2B},    {SDL_SCANCODE_HELP, 0x2F},
    {SDL_SCANCODE_MENU, 0x5D},       {SDL_SCANCODE_SELECT, 0x29},
    {SDL_SCANCODE_STOP, 0xA9},       {SDL_SCANCODE_MUTE, 0xAD},
    {SDL_SCANCODE_VOLUMEUP, 0xAF},   {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_KP_COMMA, 0x6C},   {SDL_SCANCODE_KP_EQUALSAS400, 0x92},
    {SDL_SCANCODE_INTERNATIONAL1, 0xC1}, {SDL_SCANCODE_INTERNATIONAL2, 0x15},
    {SDL_SCANCODE_INTERNATIONAL3, 0xDC}, {SDL_SCANCODE_INTERNATIONAL4, 0x1C},
    {SDL_SCANCODE_INTERNATIONAL5, 0x1D}, {SDL_SCANCODE_LANG1, 0x15},
    {SDL_SCANCODE_LANG2, 0x19},      {SDL_SCANCODE_ALTERASE, 0x08},
    {SDL_SCANCODE_SYSREQ, 0x2C},     {SDL_SCANCODE_CANCEL, 0x03},
    {SDL_SCANCODE_CLEAR, 0x0C},      {SDL_SCANCODE_PRIOR, 0x21},
    {SDL_SCANCODE_RETURN2, 0x0D},    {SDL_SCANCODE_SEPARATOR, 0x6C},
    {SDL_SCANCODE_CRSEL, 0xF7},      {SDL_SCANCODE_EXSEL, 0xF8},
    {SDL_SCANCODE_KP_DECIMAL, 0x6E}, {SDL_SCANCODE_KP_TAB, 0x09},
    {SDL_SCANCODE_KP_BACKSPACE, 0x08}, {SDL_SCANCODE_KP_SPACE, 0x20},
    {SDL_SCANCODE_KP_CLEAR, 0x0C},   {SDL_SCANCODE_KP_CLEARENTRY, 0x0C},
    {SDL_SCANCODE_LCTRL, 0xA2},      {SDL_SCANCODE_LSHIFT, 0xA0},
    {SDL_SCANCODE_LALT, 0xA4},       {SDL_SCANCODE_LGUI, 0x5B},
    {SDL_SCANCODE_RCTRL, 0xA3},      {SDL_SCANCODE_RSHIFT, 0xA1},
    {SDL_SCANCODE_RALT, 0xA5},       {SDL_SCANCODE_RGUI, 0x5C},
    {SDL_SCANCODE_MODE, 0xA5},       {SDL_SCANCODE_AUDIONEXT, 0xB0},
    {SDL_SCANCODE_AUDIOPREV, 0xB1},  {SDL_SCANCODE_AUDIOSTOP, 0xB2},
    {SDL_SCANCODE_AUDIOPLAY, 0xB3},  {SDL_SCANCODE_AUDIOMUTE, 0xAD},
    {SDL_SCANCODE_MEDIASELECT, 0xB5}, {SDL_SCANCODE_WWW, 0xAC},
    {SDL_SCANCODE_MAIL, 0xB4},       {SDL_SCANCODE_CALCULATOR, 0xB7},
    {SDL_SCANCODE_COMPUTER, 0xB6},   {SDL_SCANCODE_AC_SEARCH, 0xAA},
    {SDL_SCANCODE_AC_HOME, 0xAC},    {SDL_SCANCODE_AC_BACK, 0xA6},
    {SDL_SCANCODE_AC_FORWARD, 0xA7}, {SDL_SCANCODE_AC_STOP, 0xA9},
    {SDL_SCANCODE_AC_REFRESH, 0xA8}, {SDL_SCANCODE_AC_BOOKMARKS, 0xAB},
    {SDL_SCANCODE_SLEEP, 0x5F},      {SDL_SCANCODE_AUDIOREWIND, 0xB1},
    {SDL_SCANCODE_AUDIOFASTFORWARD, 0xB0},
};

// The keypad's navigation meaning while Num Lock is off, by keypad digit
// 0..9, then the decimal point.
constexpr uint8_t kKeypadNav[11] = {0x2D, 0x23, 0x28, 0x22, 0x25, 0x0C, 0x27, 0x24, 0x26, 0x21, 0x2E};

// The ranges rely on SDL numbering each group contiguously; for example F1 gives 0x70 and F12
// gives 0x7B, and F13 continues at 0x7C.
std::array<uint8_t, SDL_NUM_SCANCODES> BuildTable()
{
    std::array<uint8_t, SDL_NUM_SCANCODES> t{};
    for (int i = 0; i < 26; ++i) t[SDL_SCANCODE_A + i] = uint8_t('A' + i);
    // SDL places 0 after 9, so '0' is set on its own after the 1..9 range.
    for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_1 + i] = uint8_t('1' + i);
    t[SDL_SCANCODE_0] = '0';
    for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F1 + i] = uint8_t(0x70 + i);
    for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F13 + i] = uint8_t(0x7C + i);
    // Keypad 1..9 become 0x61..0x69 and keypad 0 becomes 0x60, the Num Lock-on codes; Num Lock off
    // is handled at lookup time.
    for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_KP_1 + i] = uint8_t(0x61 + i);
    t[SDL_SCANCODE_KP_0] = 0x60;
    t[SDL_SCANCODE_KP_PERIOD] = 0x6E;
    // Applied last, so a pair here overrides any range value for the same scan code. Several scan
    // codes share one code (RETURN, KP_ENTER and RETURN2 all give 0x0D).
    for (const ScanVK& e : kFixed) t[e.scancode] = e.vk;
    return t;
}

// Scan codes that no range or pair sets stay 0, which means "no virtual key".
const std::array<uint8_t, SDL_NUM_SCANCODES> kTable = BuildTable();

// Index 0..9 for keypad digits, 10 for the keypad point, -1 otherwise.
int KeypadIndex(SDL_Scancode sc)
{
    if (sc == SDL_SCANCODE_KP_0) return 0;
    // KP_1..KP_9 are contiguous but KP_0 follows KP_9, hence the separate checks; for example KP_7
    // gives index 7, which kKeypadNav maps to 0x24.
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 1 + (sc - SDL_SCANCODE_KP_1);
    if (sc == SDL_SCANCODE_KP_PERIOD) return 10;
    return -1;
}

} // namespace

int KeyMap_ScancodeToVK(int scancode, bool numLock)
{
    // An out-of-range scan code yields 0 rather than reading outside the table.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    if (!numLock) {
        int k = KeypadIndex((SDL_Scancode)scancode);
        if (k >= 0) return kKeypadNav[k];
    }
    return kTable[scancode];
}

// The search runs upward from scan code 1 and returns the lowest match, so 0x0D finds RETURN
// before KP_ENTER. Each lookup can make up to SDL_NUM_SCANCODES calls.
int KeyMap_VKToScancode(int vk, bool numLock)
{
    // Zero is rejected first; otherwise it would match the first unmapped scan code.
    if (vk <= 0) return SDL_SCANCODE_UNKNOWN;
    for (int s = 1; s < SDL_NUM_SCANCODES; s++)
        if (KeyMap_ScancodeToVK(s, numLock) == vk) return s;
    return SDL_SCANCODE_UNKNOWN;
}

int KeyMap_GenericModifier(int vk)
{
    switch (vk) {
    case VK_LSHIFT_CODE: case VK_RSHIFT_CODE: return VK_SHIFT_CODE;
    case VK_LCONTROL_CODE: case VK_RCONTROL_CODE: return VK_CONTROL_CODE;
    case VK_LMENU_CODE: case VK_RMENU_CODE: return VK_MENU_CODE;
    default: return 0;
    }
}

// The four fixed keys return their character whatever modifiers are held.
int KeyMap_ControlChar(int scancode, uint16_t mod)
{
    switch (scancode) {
    case SDL_SCANCODE_BACKSPACE: case SDL_SCANCODE_KP_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: case SDL_SCANCODE_KP_TAB: return 9;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_RETURN2: case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_ESCAPE: return 27;
    default: break;
    }
    // Ctrl+letter types the control characters 1..26, unless Alt is also held
    // (Ctrl+Alt is AltGr on many layouts and types ordinary text).
    if ((mod & KMOD_CTRL) && !(mod & KMOD_ALT) && scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return 1 + (scancode - SDL_SCANCODE_A);
    // Any other key types no control character.
    return 0;
}

int KeyMap_Utf8ToUtf16(const char* text, uint16_t* out, int maxUnits)
{
    if (!text || !out || maxUnits <= 0) return 0;
    const unsigned char* p = (const unsigned char*)text;
    int n = 0;
    while (*p && n < maxUnits) {
        uint32_t c = *p;
        int extra = 0;
        uint32_t minValue = 0;
        // The lead byte sets the number of continuation bytes, its payload mask and the smallest
        // value that length may encode; an invalid lead byte becomes U+FFFD and only that byte is
        // consumed.
        if (c < 0x80) { extra = 0; }
        else if ((c & 0xE0) == 0xC0) { extra = 1; c &= 0x1F; minValue = 0x80; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; c &= 0x0F; minValue = 0x800; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; c &= 0x07; minValue = 0x10000; }
        else { ++p; out[n++] = 0xFFFD; continue; }
        ++p;
        bool bad = false;
        // A byte that is not a continuation ends the sequence without being consumed, so it is
        // decoded next as a lead byte; the terminating 0 stops a truncated sequence the same way.
        for (int i = 0; i < extra; ++i) {
            if ((*p & 0xC0) != 0x80) { bad = true; break; }
            c = (c << 6) | (*p & 0x3F);
            ++p;
        }
        // Overlong forms, values above U+10FFFF and encoded surrogates all become U+FFFD; for
        // example C0 80 decodes to 0, which is below 0x80.
        if (bad || c < minValue || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        // For example, U+1F600 minus 0x10000 is 0xF600, which gives the high unit 0xD800+0x3D =
        // 0xD83D and the low unit 0xDC00+0x200 = 0xDE00.
        if (c >= 0x10000) {
            // A pair that does not fit ends the output rather than leaving a lone high surrogate.
            if (n + 2 > maxUnits) break;
            c -= 0x10000;
            out[n++] = uint16_t(0xD800 + (c >> 10));
            out[n++] = uint16_t(0xDC00 + (c & 0x3FF));
        } else {
            out[n++] = uint16_t(c);
        }
    }
    return n;
}

int KeyMap_Utf16ToUtf8(const uint16_t* units, int count, char* out, int outSize)
{
    // Without a buffer, or with no room, nothing is written, not even a terminator.
    if (!out || outSize <= 0) return 0;
    int n = 0;
    // A null units pointer runs no iterations and produces an empty string.
    for (int i = 0; units && i < count && units[i] != 0; ++i) {
        uint32_t c = units[i];
        // A pair is joined only when its low unit lies within count; for example D83D DE00 gives
        // 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        char buf[4];
        int len;
        if (c < 0x80) { buf[0] = char(c); len = 1; }
        else if (c < 0x800) { buf[0] = char(0xC0 | (c >> 6)); buf[1] = char(0x80 | (c & 0x3F)); len = 2; }
        else if (c < 0x10000) {
            buf[0] = char(0xE0 | (c >> 12)); buf[1] = char(0x80 | ((c >> 6) & 0x3F));
            buf[2] = char(0x80 | (c & 0x3F)); len = 3;
        } else {
            buf[0] = char(0xF0 | (c >> 18)); buf[1] = char(0x80 | ((c >> 12) & 0x3F));
            buf[2] = char(0x80 | ((c >> 6) & 0x3F)); buf[3] = char(0x80 | (c & 0x3F)); len = 4;
        }
        // One byte is kept for the terminator, and a character that does not fit ends the output.
        if (n + len > outSize - 1) break;
        for (int k = 0; k < len; ++k) out[n++] = buf[k];
    }
    // The output is terminated on every path that reaches here, even an empty one.
    out[n] = 0;
    return n;
}
