/*
 * Checks the key and text helpers of KeyMap. The helpers turn SDL scancodes into virtual key
 * codes, taking the Num Lock state into account, and fold sided modifier codes into sideless ones.
 * They also give the control character a key and its modifiers type, and convert between UTF-8 and
 * UTF-16. The conversions are compared with the C library's iconv, and the tests pin down how they
 * treat malformed input, surrogates and a full output buffer.
 */
#include "platform/KeyMap.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <iconv.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One expected mapping: a scancode, the Num Lock state it is looked up under, and the virtual key
// code it must give, where 0 means the key has no code.
struct ScanCase {
    SDL_Scancode scancode;
    bool numLock;
    int vk;
};

TEST(KeyMap, ScancodesGiveTheVirtualKeyCodes)
{
    // With Num Lock off the keypad keys give the codes of the keys they double as: KP_0 gives 0x2D
    // like INSERT, KP_1 gives 0x23 like END, and KP_5 gives 0x0C. SDL_NUM_SCANCODES is one past
    // the last scancode, so it stands for an out-of-range input and must give 0.
    const ScanCase cases[] = {
        {SDL_SCANCODE_A, true, 'A'},           {SDL_SCANCODE_Z, true, 'Z'},
        {SDL_SCANCODE_1, true, '1'},           {SDL_SCANCODE_9, true, '9'},
        {SDL_SCANCODE_0, true, '0'},           {SDL_SCANCODE_F1, true, 0x70},
        {SDL_SCANCODE_F4, true, 0x73},         {SDL_SCANCODE_F12, true, 0x7B},
        {SDL_SCANCODE_F13, true, 0x7C},        {SDL_SCANCODE_F24, true, 0x87},
        {SDL_SCANCODE_RETURN, true, 0x0D},     {SDL_SCANCODE_KP_ENTER, true, 0x0D},
        {SDL_SCANCODE_ESCAPE, true, 0x1B},     {SDL_SCANCODE_BACKSPACE, true, 0x08},
        {SDL_SCANCODE_TAB, true, 0x09},        {SDL_SCANCODE_SPACE, true, 0x20},
        {SDL_SCANCODE_LEFT, true, 0x25},       {SDL_SCANCODE_UP, true, 0x26},
        {SDL_SCANCODE_RIGHT, true, 0x27},      {SDL_SCANCODE_DOWN, true, 0x28},
        {SDL_SCANCODE_PAGEUP, true, 0x21},     {SDL_SCANCODE_PAGEDOWN, true, 0x22},
        {SDL_SCANCODE_END, true, 0x23},        {SDL_SCANCODE_HOME, true, 0x24},
        {SDL_SCANCODE_INSERT, true, 0x2D},     {SDL_SCANCODE_DELETE, true, 0x2E},
        {SDL_SCANCODE_LSHIFT, true, 0xA0},     {SDL_SCANCODE_RSHIFT, true, 0xA1},
        {SDL_SCANCODE_LCTRL, true, 0xA2},      {SDL_SCANCODE_RCTRL, true, 0xA3},
        {SDL_SCANCODE_LALT, true, 0xA4},       {SDL_SCANCODE_RALT, true, 0xA5},
        {SDL_SCANCODE_LGUI, true, 0x5B},       {SDL_SCANCODE_RGUI, true, 0x5C},
        {SDL_SCANCODE_APPLICATION, true, 0x5D}, {SDL_SCANCODE_CAPSLOCK, true, 0x14},
        {SDL_SCANCODE_NUMLOCKCLEAR, true, 0x90}, {SDL_SCANCODE_SCROLLLOCK, true, 0x91},
        {SDL_SCANCODE_PRINTSCREEN, true, 0x2C}, {SDL_SCANCODE_PAUSE, true, 0x13},
        {SDL_SCANCODE_SEMICOLON, true, 0xBA},  {SDL_SCANCODE_EQUALS, true, 0xBB},
        {SDL_SCANCODE_COMMA, true, 0xBC},      {SDL_SCANCODE_MINUS, true, 0xBD},
        {SDL_SCANCODE_PERIOD, true, 0xBE},     {SDL_SCANCODE_SLASH, true, 0xBF},
        {SDL_SCANCODE_GRAVE, true, 0xC0},      {SDL_SCANCODE_LEFTBRACKET, true, 0xDB},
        {SDL_SCANCODE_BACKSLASH, true, 0xDC},  {SDL_SCANCODE_RIGHTBRACKET, true, 0xDD},
        {SDL_SCANCODE_APOSTROPHE, true, 0xDE}, {SDL_SCANCODE_NONUSBACKSLASH, true, 0xE2},
        {SDL_SCANCODE_KP_DIVIDE, true, 0x6F},  {SDL_SCANCODE_KP_MULTIPLY, true, 0x6A},
        {SDL_SCANCODE_KP_MINUS, true, 0x6D},   {SDL_SCANCODE_KP_PLUS, true, 0x6B},
        // The keypad digits follow Num Lock.
        {SDL_SCANCODE_KP_0, true, 0x60},       {SDL_SCANCODE_KP_5, true, 0x65},
        {SDL_SCANCODE_KP_9, true, 0x69},       {SDL_SCANCODE_KP_PERIOD, true, 0x6E},
        {SDL_SCANCODE_KP_0, false, 0x2D},      {SDL_SCANCODE_KP_1, false, 0x23},
        {SDL_SCANCODE_KP_2, false, 0x28},      {SDL_SCANCODE_KP_5, false, 0x0C},
        {SDL_SCANCODE_KP_7, false, 0x24},      {SDL_SCANCODE_KP_9, false, 0x21},
        {SDL_SCANCODE_KP_PERIOD, false, 0x2E},
        // Keys that only move with Num Lock are unaffected by it.
        {SDL_SCANCODE_A, false, 'A'},          {SDL_SCANCODE_KP_ENTER, false, 0x0D},
        // Keys without a code, and scancodes out of range.
        {SDL_SCANCODE_UNKNOWN, true, 0},       {SDL_SCANCODE_POWER, true, 0},
        {SDL_NUM_SCANCODES, true, 0},
    };
    for (const ScanCase& c : cases) {
        // The message names the scancode and the Num Lock state, so a failing row of the table can
        // be told apart from the others.
        EXPECT_EQ(KeyMap_ScancodeToVK(c.scancode, c.numLock), c.vk)
            << SDL_GetScancodeName(c.scancode) << " numlock " << c.numLock;
    }
}

TEST(KeyMap, EveryCodeFitsTheKeyTable)
{
    // Every scancode, in both Num Lock states, must give a value from 0 to 255, including those
    // that the table above does not list.
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        for (bool numLock : {false, true}) {
            int vk = KeyMap_ScancodeToVK((SDL_Scancode)sc, numLock);
            EXPECT_GE(vk, 0);
            EXPECT_LE(vk, 255);
        }
    }
}

TEST(KeyMap, ModifiersReportTheSidelessCodeFirst)
{
    // Each pair is an input code and the code expected back. Both sides of Shift, Ctrl and Alt
    // collapse to 0x10, 0x11 and 0x12. Any other code, including the sideless 0x10 itself and a
    // GUI key, gives 0.
    const int cases[][2] = {{0xA0, 0x10}, {0xA1, 0x10}, {0xA2, 0x11}, {0xA3, 0x11}, {0xA4, 0x12},
                            {0xA5, 0x12}, {0x10, 0},    {'A', 0},     {0x5B, 0}};
    for (const auto& c : cases) EXPECT_EQ(KeyMap_GenericModifier(c[0]), c[1]) << c[0];
}

TEST(KeyMap, ControlCharactersOfKeys)
{
    // Ctrl with a letter gives the letter's place in the alphabet (A gives 1, Z gives 26),
    // whichever side Ctrl is on. Ctrl together with Right Alt, Ctrl with a digit, and a key with
    // no character all give 0.
    struct Case {
        SDL_Scancode sc;
        uint16_t mod;
        int ch;
    } cases[] = {
        {SDL_SCANCODE_BACKSPACE, 0, 8},   {SDL_SCANCODE_TAB, 0, 9},
        {SDL_SCANCODE_RETURN, 0, 13},     {SDL_SCANCODE_KP_ENTER, 0, 13},
        {SDL_SCANCODE_ESCAPE, 0, 27},     {SDL_SCANCODE_A, KMOD_LCTRL, 1},
        {SDL_SCANCODE_Z, KMOD_RCTRL, 26}, {SDL_SCANCODE_A, 0, 0},
        {SDL_SCANCODE_A, KMOD_CTRL | KMOD_RALT, 0}, {SDL_SCANCODE_1, KMOD_CTRL, 0},
        {SDL_SCANCODE_LEFT, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(KeyMap_ControlChar(c.sc, c.mod), c.ch) << SDL_GetScancodeName(c.sc);
}

// UTF-8 to UTF-16LE units through the C library's converter, as a reference.
std::vector<uint16_t> IconvUtf16(const std::string& utf8)
{
    // The buffer holds 4 bytes per input byte plus 4, more than UTF-16 ever needs. A one-byte
    // character becomes 2 bytes and a four-byte one becomes 4, so a single iconv call converts the
    // whole text.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    std::vector<char> out(utf8.size() * 4 + 4);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char* o = out.data();
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    EXPECT_NE(r, (size_t)-1);
    // The bytes written are the buffer size less what iconv left unused, and two bytes make one
    // unit.
    std::vector<uint16_t> units((out.size() - outLeft) / 2);
    std::memcpy(units.data(), out.data(), units.size() * 2);
    return units;
}

TEST(KeyMap, Utf8AndUtf16AgreeWithTheCLibrary)
{
    const char* texts[] = {"A", "hello world", "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC 5", "\xF0\x9F\x98\x80",
                           "a\xF0\x9D\x84\x9E" "b\xE4\xB8\xAD", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF"};
    for (const char* t : texts) {
        std::vector<uint16_t> expected = IconvUtf16(t);
        uint16_t units[64];
        // The result must match iconv unit for unit, so the text's characters, and any surrogate
        // pairs, come out in the same order.
        int n = KeyMap_Utf8ToUtf16(t, units, 64);
        ASSERT_EQ(std::vector<uint16_t>(units, units + n), expected) << t;

        char back[256];
        // Converting back must restore the original bytes exactly. The check after it requires a 0
        // right after the returned length.
        int len = KeyMap_Utf16ToUtf8(units, n, back, sizeof back);
        EXPECT_EQ(std::string(back, len), std::string(t));
        EXPECT_EQ(back[len], 0);
    }
}

TEST(KeyMap, MalformedTextBecomesReplacementCharacters)
{
    struct Case {
        const char* utf8;
        std::vector<uint16_t> units;
    } cases[] = {
        {"\xC3", {0xFFFD}},                     // cut short
        {"\xC0\x80", {0xFFFD}},                 // overlong
        {"\xED\xA0\x80", {0xFFFD}},             // an encoded surrogate
        {"\xF4\x90\x80\x80", {0xFFFD}},         // above U+10FFFF
        {"\xFF" "a", {0xFFFD, 'a'}},            // not a lead byte
        {"\xE2\x82" "a", {0xFFFD, 'a'}},        // missing continuation
    };
    // A malformed sequence turns into one 0xFFFD, and decoding resumes at the next byte. In the
    // last two cases that lets the trailing 'a' come through unchanged.
    for (const Case& c : cases) {
        uint16_t units[16];
        int n = KeyMap_Utf8ToUtf16(c.utf8, units, 16);
        EXPECT_EQ(std::vector<uint16_t>(units, units + n), c.units);
    }
}

TEST(KeyMap, SurrogatePairsAreJoinedOrReplaced)
{
    struct Case {
        std::vector<uint16_t> units;
        std::string utf8;
    } cases[] = {
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0xD83D}, "\xEF\xBF\xBD"},                 // lone high
        {{0xDE00, 'x'}, "\xEF\xBF\xBDx"},           // lone low
        {{0xD83D, 'x'}, "\xEF\xBF\xBDx"},           // high without its low
        {{'a', 0, 'b'}, "a"},                      // stops at 0
    };
    // A high surrogate joins only with the low one right after it; any other lone surrogate
    // becomes the three-byte replacement character. A 0 unit ends the input even though the count
    // passed is 3, so only "a" is written.
    for (const Case& c : cases) {
        char out[32];
        int n = KeyMap_Utf16ToUtf8(c.units.data(), (int)c.units.size(), out, sizeof out);
        EXPECT_EQ(std::string(out, n), c.utf8);
    }
}

TEST(KeyMap, LimitsNeverSplitACharacter)
{
    // Two units of room hold 'a' but not the pair that follows.
    uint16_t units[2];
    // 'a' takes one of the two units, and the pair that follows needs two more. The whole pair is
    // dropped rather than written as a lone high surrogate, so the count is 1.
    EXPECT_EQ(KeyMap_Utf8ToUtf16("a\xF0\x9F\x98\x80", units, 2), 1);
    // Four bytes (plus the 0) hold "ab" and not the three-byte euro sign.
    const uint16_t text[] = {'a', 'b', 0x20AC};
    char out[5];
    // Of 5 bytes one is kept for the closing 0, which leaves 4. "ab" takes 2, and the euro sign's
    // 3 bytes do not fit, so 2 is returned and the output still ends in 0.
    EXPECT_EQ(KeyMap_Utf16ToUtf8(text, 3, out, sizeof out), 2);
    EXPECT_STREQ(out, "ab");
}

} // namespace
