/*
 * Tests the input layer by posting window events into the pending state and reading what each
 * IO_StartStep makes of them: key and mouse-button edges, current and last key and button, the
 * typed string, the wheel and the mouse position. Most tests follow one pattern: post events, call
 * Step, then check the per-step flags. The virtual-key tests write pointer record 0 and snapshot
 * it, so a step can hit-test on-screen rectangles that act as keys or mouse buttons. The same
 * records are checked for loading from options, saving and loading as a block, and the vertices
 * they draw. The record and playback tests write a frame per step to a file and replay it.
 */
#include "runner/input/IO_Input.h"

#include "base/Buffer.h"

#include "graphics/display/Graphics_Display.h"
#include "graphics/textures/Graphics_Surface.h"
#include "graphics/textures/Graphics_View.h"
#include "common/KeepGlobal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Each test starts from IO_Init and ends with IO_Shutdown, so state left by one test does not
// reach the next.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override { IO_Init(); }
    void TearDown() override { IO_Shutdown(); }
    static void Step() { IO_StartStep(); }
    // Posts each byte of an ASCII string as one typed character; the step that follows folds them
    // into the keyboard string.
    static void Type(const char* ascii)
    {
        for (const char* p = ascii; *p; ++p) IO_PostChar((uint8_t)*p);
    }
};

// The key flags a step reports for one key.
struct KeyFlags {
    // Held, pressed and released, in the order FlagsOf reads them; the defaulted == lets EXPECT_EQ
    // compare a whole step at once.
    bool held, pressed, released;
    bool operator==(const KeyFlags&) const = default;
};

KeyFlags FlagsOf(int key)
{
    return {IO_KeyDown(key), IO_KeyPressed(key), IO_KeyReleased(key)};
}

std::ostream& operator<<(std::ostream& os, const KeyFlags& f)
{
    return os << "{held " << f.held << ", pressed " << f.pressed << ", released " << f.released << "}";
}

// Each case lists the events posted before each step and the three flags expected after it; a
// Repeat is a key-down whose repeat argument is true.
TEST_F(InputTest, KeyEventsBetweenStepsGiveTheStepFlags)
{
    enum Ev { Down, Repeat, Up };
    struct Case {
        const char* name;
        std::vector<std::vector<Ev>> steps; // events before each step
        std::vector<KeyFlags> expected;     // flags seen in each step
    } cases[] = {
        {"press and hold", {{Down}, {}, {Up}, {}},
         {{true, true, false}, {true, false, false}, {false, false, true}, {false, false, false}}},
        {"tap between two steps", {{Down, Up}, {}}, {{false, true, true}, {false, false, false}}},
        {"auto-repeat sets no new edge", {{Down}, {Repeat, Repeat}}, {{true, true, false}, {true, false, false}}},
        {"repeat without a press", {{Repeat}}, {{true, false, false}}},
        {"release and press again", {{Down}, {Up, Down}}, {{true, true, false}, {true, true, true}}},
    };
    for (const Case& c : cases) {
        // Clearing and then stepping once flushes the previous case, so every case begins with key
        // 'K' up and no edges left.
        IO_Clear();
        Step();
        for (size_t s = 0; s < c.steps.size(); ++s) {
            for (Ev e : c.steps[s]) {
                // An event for 'K' before the step: Up is a key-up, Down and Repeat both post a
                // key-down and differ only in the repeat flag.
                if (e == Up) IO_PostKeyUp('K');
                else IO_PostKeyDown('K', e == Repeat);
            }
            Step();
            EXPECT_EQ(FlagsOf('K'), c.expected[s]) << c.name << ", step " << s;
        }
    }
}

// When the current key is released, the current key falls back to another key still held, while
// the last key keeps the most recent press.
TEST_F(InputTest, CurrentKeyFallsBackToAHeldKey)
{
    IO_PostKeyDown('A', false);
    IO_PostKeyDown('B', false);
    Step();
    EXPECT_EQ(IO_GetKey(), 'B');
    EXPECT_EQ(IO_GetLastKey(), 'B');
    // After 'B' is released, 'A' is still held, so it becomes current again while the last key
    // stays 'B'.
    IO_PostKeyUp('B');
    Step();
    EXPECT_EQ(IO_GetKey(), 'A');
    EXPECT_EQ(IO_GetLastKey(), 'B');
    IO_PostKeyUp('A');
    Step();
    EXPECT_EQ(IO_GetKey(), 0);

    // An auto-repeat of a held key makes it current and last again.
    IO_PostKeyDown('A', false);
    // 'B' is pressed after 'A', but the auto-repeat of 'A' posted last makes 'A' both current and
    // last.
    IO_PostKeyDown('B', false);
    IO_PostKeyDown('A', true);
    Step();
    EXPECT_EQ(IO_GetKey(), 'A');
    EXPECT_EQ(IO_GetLastKey(), 'A');
    EXPECT_FALSE(IO_KeyPressed('C'));
}

// Key codes outside 0..255 are neither mapped nor reported; a mapping to an out-of-range code
// drops the key.
TEST_F(InputTest, KeyMapReplacesCodesAndOutOfRangeIsIgnored)
{
    IO_SetKeyMap('A', 'B');
    // 'C' maps to 300, so its press below reaches no key and leaves 'B' as the current key.
    IO_SetKeyMap('C', 300);
    EXPECT_EQ(IO_GetKeyMap('A'), 'B');
    EXPECT_EQ(IO_GetKeyMap(400), 400);
    IO_SetKeyMap(400, 1); // not stored
    EXPECT_EQ(IO_GetKeyMap(400), 400);
    IO_PostKeyDown('A', false);
    IO_PostKeyDown('C', false);
    // Codes -5 and 999 are outside the key range; posting them changes nothing.
    IO_PostKeyDown(-5, false);
    IO_PostKeyDown(999, false);
    Step();
    EXPECT_TRUE(IO_KeyPressed('B'));
    EXPECT_FALSE(IO_KeyPressed('A'));
    EXPECT_EQ(IO_GetKey(), 'B');
    // -1, 256 and 1000 lie outside the key range, so every query for them returns false.
    for (int k : {-1, 256, 1000}) EXPECT_FALSE(IO_KeyDown(k) || IO_KeyPressed(k) || IO_KeyReleased(k));
    IO_ResetKeyMap();
    EXPECT_EQ(IO_GetKeyMap('A'), 'A');
}

// Buttons 1, 2 and 3 on device 0, checked with the same held, pressed and released pattern as the
// keys.
TEST_F(InputTest, MouseButtonsBetweenSteps)
{
    struct MouseFlags {
        bool held, pressed, released;
    };
    struct Case {
        const char* name;
        int button;
        std::vector<std::vector<bool>> steps; // true = down, false = up
        std::vector<MouseFlags> expected;
    } cases[] = {
        {"press, hold, release", 1, {{true}, {}, {false}},
         {{true, true, false}, {true, false, false}, {false, false, true}}},
        // A click between two steps is reported pressed as well as released.
        {"click between steps", 2, {{true, false}, {}}, {{false, true, true}, {false, false, false}}},
        {"middle button", 3, {{true}, {false}}, {{true, true, false}, {false, false, true}}},
    };
    // As with keys, clear and step once so every case begins with the button up and no edges.
    for (const Case& c : cases) {
        IO_Clear();
        Step();
        for (size_t s = 0; s < c.steps.size(); ++s) {
            for (bool down : c.steps[s]) {
                if (down) IO_PostMouseDown(c.button, 10, 20);
                else IO_PostMouseUp(c.button, 10, 20);
            }
            Step();
            const MouseFlags& e = c.expected[s];
            EXPECT_EQ(IO_MouseButtonDown(c.button, 0), e.held) << c.name << " step " << s;
            EXPECT_EQ(IO_MouseButtonPressed(c.button, 0), e.pressed) << c.name << " step " << s;
            EXPECT_EQ(IO_MouseButtonReleased(c.button, 0), e.released) << c.name << " step " << s;
        }
    }
}

// Button values run 1..3 and devices 0..9; the setters ignore anything outside these, and the
// getters and queries answer 0 or false.
TEST_F(InputTest, MouseButtonValuesAndRanges)
{
    IO_PostMouseDown(2, 0, 0);
    Step();
    EXPECT_EQ(IO_GetMouseButton(0), 2);
    EXPECT_EQ(IO_GetMouseLastButton(0), 2);
    IO_PostMouseUp(2, 0, 0);
    Step();
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_EQ(IO_GetMouseLastButton(0), 2);

    // Setting the current button to 0 or 4 is ignored, so 3 stays.
    IO_SetMouseButton(3, 0);
    IO_SetMouseButton(0, 0); // ignored
    IO_SetMouseButton(4, 0); // ignored
    EXPECT_EQ(IO_GetMouseButton(0), 3);
    // Device 9 is the last one with a record; device 10 is refused by the setter and reads back as
    // 0.
    IO_SetMouseLastButton(1, 9);
    IO_SetMouseLastButton(1, 10); // no such device
    EXPECT_EQ(IO_GetMouseLastButton(9), 1);
    EXPECT_EQ(IO_GetMouseLastButton(10), 0);
    EXPECT_FALSE(IO_MouseButtonDown(0, 0));
    EXPECT_FALSE(IO_MouseButtonDown(4, 0));
    EXPECT_FALSE(IO_MouseButtonDown(1, 10));
    EXPECT_FALSE(IO_MouseWheelUp(10));
}

// The wheel is an edge that lasts one step; the mouse position is read from g_Win32MouseX and
// g_Win32MouseY at the step, not from the event.
TEST_F(InputTest, WheelAndMousePosition)
{
    bool handled = false;
    // The wheel post reports through `handled` that the event was taken.
    IO_PostWheelUp(&handled);
    EXPECT_TRUE(handled);
    g_Win32MouseX = -3;
    g_Win32MouseY = 45;
    // The step copies the window position -3, 45 into device 0's mouse record and into g_IOState.
    Step();
    EXPECT_TRUE(IO_MouseWheelUp(0));
    EXPECT_FALSE(IO_MouseWheelDown(0));
    EXPECT_EQ(g_MouseX[0], -3);
    EXPECT_EQ(g_MouseY[0], 45);
    EXPECT_EQ(g_IOState.mouseX, -3);
    // With no new wheel event, the up flag from the step before is gone.
    Step();
    EXPECT_FALSE(IO_MouseWheelUp(0));
    IO_PostWheelDown(&handled);
    Step();
    EXPECT_TRUE(IO_MouseWheelDown(0));
}

// Clearing a button or key before the step also clears the press still pending, so the step
// reports neither held nor pressed.
TEST_F(InputTest, MouseClearAndKeyClearReachThePendingCopy)
{
    IO_PostMouseDown(1, 0, 0);
    IO_PostKeyDown('Q', false);
    IO_MouseClear(1, 0);
    IO_KeyClear('Q');
    Step();
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
    EXPECT_FALSE(IO_MouseButtonPressed(1, 0));
    EXPECT_FALSE(IO_KeyDown('Q'));
    EXPECT_FALSE(IO_KeyPressed('Q'));
}

// Typed UTF-16 units are turned into the UTF-8 keyboard string; backspace (8) removes the last
// character, and the last character is the last unit posted, even one that adds nothing.
TEST_F(InputTest, TypedTextBuildsKeyboardString)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> units;
        const char* expected;
        uint16_t lastChar;
    } cases[] = {
        {"plain", {'h', 'i'}, "hi", 'i'},
        {"backspace removes", {'a', 'b', 8, 'c'}, "ac", 'c'},
        {"backspace on empty", {8, 8}, "", 8},
        {"control characters are not added", {'a', 13, 9, 27, 1, 'b'}, "ab", 'b'},
        {"non-ASCII", {0xE9, 0x20AC}, "\xC3\xA9\xE2\x82\xAC", 0x20AC},
        {"surrogate pair joined", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", 0xDE00},
        {"backspace removes a whole pair", {'a', 0xD83D, 0xDE00, 8}, "a", 8},
    };
    // The units of a case are posted between a clear and one step, and the string and last
    // character are read after that step.
    for (const Case& c : cases) {
        IO_Clear();
        for (uint16_t u : c.units) IO_PostChar(u);
        Step();
        EXPECT_STREQ(IO_GetKeyboardString(), c.expected) << c.name;
        EXPECT_EQ(IO_GetLastChar(), c.lastChar) << c.name;
    }
}

// The typed string holds IO_TYPED_LIMIT characters; one more restarts it with the last character
// typed before followed by the new one.
TEST_F(InputTest, TypingPastTheLimitRestartsTheString)
{
    std::string typed;
    for (int i = 0; i < IO_TYPED_LIMIT; ++i) {
        char c = char('a' + i % 26);
        typed += c;
        IO_PostChar((uint8_t)c);
    }
    Step();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), typed);
    // Typing '#' past the limit: the expected string is the last earlier character, then '#'.
    IO_PostChar('#');
    Step();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1, typed.back()) + "#");
}

// Setting the string cuts it to 1024 units, and the setter writes the pending copy too, so later
// typing acts on the set text.
TEST_F(InputTest, SetKeyboardStringKeeps1024UnitsAndTypingGoesOn)
{
    std::string text(2000, 'x');
    // 2000 'x' characters set, 1024 read back.
    IO_SetKeyboardString(text.c_str());
    EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1024, 'x'));
    // The pending copy took the string; typing now restarts it.
    IO_PostChar('y');
    // Typing 'y' on the full 1024-unit string restarts it as in the limit test, leaving "xy".
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "xy");

    // The set string is UTF-8 with a four-byte character between 'a' and 'b'.
    IO_SetKeyboardString("a\xF0\x9F\x98\x80" "b");
    EXPECT_STREQ(IO_GetKeyboardString(), "a\xF0\x9F\x98\x80" "b");
    // Each backspace removes one whole character: first 'b', then all four bytes of the four-byte
    // character.
    IO_PostChar(8);
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "a\xF0\x9F\x98\x80");
    IO_PostChar(8);
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "a");
    IO_SetKeyboardString(nullptr);
    EXPECT_STREQ(IO_GetKeyboardString(), "");
}

// Setters for last character, last key and current key; the step after a setter keeps the set
// value, since the pending copy is written too.
TEST_F(InputTest, SettersOfKeysAndCharacters)
{
    IO_SetLastChar('z');
    EXPECT_EQ(IO_GetLastChar(), 'z');
    Step();
    EXPECT_EQ(IO_GetLastChar(), 'z'); // the pending copy holds it too

    // 'A' is posted down before the last key is set; after the step the test expects last key 77
    // and no current key.
    IO_PostKeyDown('A', false);
    IO_SetLastKey(77);
    EXPECT_EQ(IO_GetLastKey(), 77);
    Step();
    EXPECT_EQ(IO_GetLastKey(), 77);
    EXPECT_EQ(IO_GetKey(), 0);

    IO_SetKey(65);
    EXPECT_EQ(IO_GetKey(), 65);
    // 256 and -1 are outside the key range, so the current key stays 65.
    IO_SetKey(256);
    IO_SetKey(-1);
    EXPECT_EQ(IO_GetKey(), 65);

    // IO_ClearKeys before the step also drops the pending press of 'B', so current key, last key
    // and 'B' are all clear.
    IO_PostKeyDown('B', false);
    IO_ClearKeys();
    Step();
    EXPECT_EQ(IO_GetKey(), 0);
    EXPECT_EQ(IO_GetLastKey(), 0);
    EXPECT_FALSE(IO_KeyDown('B'));
}

// IO_Clear resets device 0's mouse and the typed string, but the test expects device 3's current
// button to be left alone.
TEST_F(InputTest, ClearForgetsDeviceZeroOnly)
{
    // A value set straight into device 3's record, to see whether the clear touches it.
    g_IOState.mouseButton[3] = 2;
    IO_PostMouseDown(1, 0, 0);
    Type("abc");
    IO_Clear();
    Step();
    EXPECT_FALSE(IO_MouseButtonDown(1, 0));
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_EQ(IO_GetMouseButton(3), 2);
    EXPECT_STREQ(IO_GetKeyboardString(), "");
}

// Only the left button writes pointer record 0, and the flags and position are written as soon as
// the event is posted, before any step.
TEST_F(InputTest, LeftButtonFeedsPointerRecordZero)
{
    IO_PostMouseDown(1, 11, 22);
    EXPECT_EQ(g_PointerStates[0].flags, 0x80000003u);
    EXPECT_EQ(g_PointerStates[0].x, 11);
    // A right-button press at 50, 60 leaves x at 11 from the left press.
    IO_PostMouseDown(2, 50, 60); // other buttons leave the record alone
    EXPECT_EQ(g_PointerStates[0].x, 11);
    // After the snapshot, the release writes flags 0 and the new position straight into the
    // record.
    IO_SnapshotPointers();
    IO_PostMouseUp(1, 13, 24);
    EXPECT_EQ(g_PointerStates[0].flags, 0u);
    EXPECT_EQ(g_PointerStates[0].y, 24);
}

// ---------------------------------------------------------------------------
// Virtual keys

SVirtualKey* AddKey(int left, int top, int width, int height, int keycode, int button = 0)
{
    // Takes a free record; returns null when all records are in use, which
    // FreeAndDeletedVirtualKeys uses to count them.
    SVirtualKey* k = IO_FindFreeVirtualKey();
    if (!k) return nullptr;
    k->left = left;
    k->top = top;
    k->width = width;
    k->height = height;
    // Right and bottom are derived from the size: a key at 100 of width 50 ends at 150, and that
    // edge is outside the key.
    k->right = left + width;
    k->bottom = top + height;
    k->keycode = keycode;
    k->button = button;
    // Flags 1 makes the key active; the drawing test sets 3 to also show it.
    k->flags = 1;
    return k;
}

// Marks pointer record 0 as held at x, y with the same flags a left-button press writes, then
// snapshots it for the next step.
void Touch(int x, int y)
{
    g_PointerStates[0] = SPointerState{0x80000003u, x, y};
    IO_SnapshotPointers();
}

// A key touched in steps 0 to 2 and let go in step 3: the first step reports pressed without held,
// the middle steps held only, and step 3 released only.
TEST_F(InputTest, VirtualKeyHeldOverThreeStepsThenLetGo)
{
    ASSERT_NE(AddKey(100, 100, 50, 50, 'V'), nullptr);
    // One expected triple per step; step 4 expects no flags once the release edge has passed.
    const KeyFlags expected[] = {{false, true, false}, {true, false, false}, {true, false, false},
                                 {false, false, true}, {false, false, false}};
    for (int s = 0; s < 5; ++s) {
        if (s < 3) {
            Touch(120, 130);
        } else {
            g_PointerStates[0].flags = 0;
            IO_SnapshotPointers();
        }
        Step();
        EXPECT_EQ(FlagsOf('V'), expected[s]) << "step " << s;
    }
}

// A key with keycode 0 and button 2 drives the right mouse button instead of a key.
TEST_F(InputTest, VirtualKeyDrivesAMouseButton)
{
    ASSERT_NE(AddKey(0, 0, 10, 10, 0, 2), nullptr);
    Touch(5, 5);
    Step();
    EXPECT_TRUE(IO_MouseButtonPressed(2, 0));
    Touch(5, 5);
    Step();
    EXPECT_TRUE(IO_MouseButtonDown(2, 0));
    // No new Touch before this step, so the key reports the button released.
    Step();
    EXPECT_TRUE(IO_MouseButtonReleased(2, 0));
}

// A press and release that both arrive before one snapshot still give a press, then a release one
// step later.
TEST_F(InputTest, TapBetweenTwoFramesStillPressesAVirtualKey)
{
    AddKey(0, 0, 100, 100, 'T');
    IO_PostMouseDown(1, 50, 50);
    IO_PostMouseUp(1, 60, 60);
    // The snapshot sees the press; the release reaches the record after it.
    IO_SnapshotPointers();
    EXPECT_EQ(g_PointerSnapshot[0].flags, 0x80000003u);
    EXPECT_EQ(g_PointerStates[0].flags, 0u);
    EXPECT_EQ(g_PointerStates[0].x, 60);
    Step();
    EXPECT_EQ(FlagsOf('T'), (KeyFlags{false, true, false}));
    IO_SnapshotPointers();
    Step();
    EXPECT_EQ(FlagsOf('T'), (KeyFlags{false, false, true}));
}

// 40 keys all cover 0..9; the 'A' keys in slots 0..31 are turned off, so only 'Z' keys in slots
// 32..39 could be hit, and none are.
TEST_F(InputTest, VirtualKeyEdgesAndSlotsBeyondTheMask)
{
    // Rectangles are right- and bottom-exclusive; slots 32 and above are
    // never hit (the hit mask has 32 bits).
    for (int i = 0; i < 40; ++i) ASSERT_NE(AddKey(0, 0, 10, 10, i < 32 ? 'A' : 'Z'), nullptr);
    // Turning off the first 32 slots leaves only the slots past the hit mask active.
    for (int i = 0; i < 32; ++i) g_VirtualKeys[i].flags = 0;
    Touch(9, 9);
    Step();
    EXPECT_FALSE(IO_KeyPressed('Z'));
    EXPECT_FALSE(IO_KeyPressed('A'));

    IO_ClearVirtualKeys();
    ASSERT_EQ(IO_FindFreeVirtualKey(), &g_VirtualKeys[0]);
    AddKey(0, 0, 10, 10, 'B');
    // x 10 equals the key's right edge (0 + 10), which is outside the key.
    Touch(10, 5);
    Step();
    EXPECT_FALSE(IO_KeyPressed('B'));
    Touch(9, 5);
    Step();
    EXPECT_TRUE(IO_KeyPressed('B'));
}

// The touch point is mapped by g_GUIInverseMatrix before the hit test; KeepGlobal puts the matrix
// back after the test.
TEST_F(InputTest, VirtualKeysUseTheGuiTransform)
{
    AddKey(0, 0, 100, 100, 'G');
    KeepGlobal keepMatrix(g_GUIInverseMatrix);
    // Window pixels to GUI coordinates: halve and shift by 10.
    float m[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 10, 10, 0, 1};
    std::memcpy(g_GUIInverseMatrix, m, sizeof m);
    // 170 * 0.5 + 10 = 95 on both axes, inside the 0..99 key.
    Touch(170, 170); // -> 95, 95
    Step();
    EXPECT_TRUE(IO_KeyPressed('G'));
    IO_ClearKeys();
    // x 190 * 0.5 + 10 = 105 is past the right edge 100, so 'G' is not held, even though y 100 *
    // 0.5 + 10 = 60 is inside.
    Touch(190, 100); // -> 105, 60
    Step();
    EXPECT_FALSE(IO_KeyDown('G'));
}

// Fills every record to count them, then frees one; out-of-range deletes are ignored.
TEST_F(InputTest, FreeAndDeletedVirtualKeys)
{
    std::vector<SVirtualKey*> keys;
    while (SVirtualKey* k = AddKey(0, 0, 1, 1, 'A')) keys.push_back(k);
    EXPECT_EQ(keys.size(), 128u);
    // Deletes slot 5; 128 and -1 name no record and change nothing.
    IO_DeleteVirtualKey(5);
    IO_DeleteVirtualKey(128); // beyond the records
    IO_DeleteVirtualKey(-1);
    // The freed slot 5 is the first free one found, and its index still names its place.
    EXPECT_EQ(IO_FindFreeVirtualKey(), &g_VirtualKeys[5]);
    EXPECT_EQ(g_VirtualKeys[5].index, 5);
}

// A stand-in with the ini-file class's two readers.
struct FakeIni {
    // Section name to key name to value text.
    std::map<std::string, std::map<std::string, std::string>> sections;
    // Returns `def` when the section or key is absent, else the value parsed with atoi.
    int ReadInt(const char* s, const char* k, int def)
    {
        auto sec = sections.find(s);
        if (sec == sections.end() || !sec->second.count(k)) return def;
        return std::atoi(sec->second[k].c_str());
    }
    // Returns `def` when absent; otherwise a pointer into the map's own string, valid while the
    // entry lives.
    const char* ReadString(const char* s, const char* k, const char* def)
    {
        auto sec = sections.find(s);
        if (sec == sections.end() || !sec->second.count(k)) return def;
        return sec->second[k].c_str();
    }
};

// Installed as g_IOConstantLookup: it resolves only the three names in its table, returning false
// for any other name.
bool TestConstants(const char* name, double* value)
{
    static const std::map<std::string, double> constants = {{"VK_LEFT", 37}, {"VK_SPACE", 32}, {"MB_RIGHT", 2}};
    auto it = constants.find(name);
    if (it == constants.end()) return false;
    *value = it->second;
    return true;
}

// Loads six buttons from the IO_VIRTUAL_BUTTONS and IO_BUTTON_n sections and checks the key and
// button each one gets.
TEST_F(InputTest, VirtualButtonsFromOptionsIni)
{
    g_IOConstantLookup = TestConstants;
    FakeIni ini;
    ini.sections["IO_VIRTUAL_BUTTONS"] = {{"NUM_BUTTONS", "6"}, {"TEXTURE", "pad.png"}};
    // Key texts: a known constant, a single letter, a constant the lookup lacks, a letter after a
    // space, an unknown name, and no KEY entry at all.
    const char* keys[] = {"VK_LEFT", "Q", "MB_LEFT", " x", "VK_NOPE", nullptr};
    for (int i = 0; i < 6; ++i) {
        auto& s = ini.sections["IO_BUTTON_" + std::to_string(i)];
        s = {{"X", std::to_string(10 * i)}, {"Y", "5"}, {"W", "8"}, {"H", "9"}, {"U", "1"}, {"V", "2"}};
        if (keys[i]) s["KEY"] = keys[i];
    }
    // Button 2 gets a constant the lookup knows; button 3 gets a bare word the lookup lacks.
    ini.sections["IO_BUTTON_2"]["BUTTON"] = "MB_RIGHT";
    ini.sections["IO_BUTTON_3"]["BUTTON"] = "RIGHT";
    IO_LoadVirtualButtons(&ini);

    // Only "VK_LEFT" (37) and "Q" give a key and only "MB_RIGHT" gives a button; every other text
    // gives 0.
    const int expectedKey[] = {37, 'Q', 0, 0, 0, 0};
    const int expectedButton[] = {0, 0, 2, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        const SVirtualKey& k = g_VirtualKeys[i];
        EXPECT_EQ(k.flags, 1) << i;
        EXPECT_EQ(k.left, 10 * i);
        EXPECT_EQ(k.right, 10 * i + 8);
        EXPECT_EQ(k.bottom, 14);
        EXPECT_EQ(k.u, 1);
        EXPECT_EQ(k.keycode, expectedKey[i]) << i;
        EXPECT_EQ(k.button, expectedButton[i]) << i;
    }
    // NUM_BUTTONS is 6, so slot 6 stays unused.
    EXPECT_EQ(g_VirtualKeys[6].flags, 0);
    EXPECT_STREQ(g_VirtualKeyTexture, "pad.png");

    // The buttons act at once: touching the first one presses VK_LEFT.
    Touch(2, 7);
    Step();
    EXPECT_TRUE(IO_KeyPressed(37));
}

// The plain save block: a version word, a count word, then 44 bytes for each of the 128 records;
// load refuses bad blocks without changing the records.
TEST_F(InputTest, VirtualKeysSaveAndLoad)
{
    SVirtualKey* k = AddKey(1, 2, 3, 4, 'K', 0);
    k->u = -7;
    k->flags = 3;
    std::vector<uint8_t> block(IO_VirtualKeysSaveSize());
    ASSERT_EQ(IO_SaveVirtualKeysTo(block.data()), (int)block.size());
    // 8 + 44 * 128 = 5640 bytes.
    EXPECT_EQ(block.size(), 8u + 44u * 128u);
    int32_t version;
    std::memcpy(&version, block.data(), 4);
    EXPECT_EQ(version, 851);

    IO_ClearVirtualKeys();
    ASSERT_TRUE(IO_LoadVirtualKeysFrom(block.data(), (int)block.size()));
    EXPECT_EQ(g_VirtualKeys[0].flags, 3);
    EXPECT_EQ(g_VirtualKeys[0].u, -7);
    EXPECT_EQ(g_VirtualKeys[0].keycode, 'K');
    EXPECT_EQ(g_VirtualKeys[0].bottom, 6);
    EXPECT_EQ(g_VirtualKeys[127].index, 127);

    // A wrong version, a count above the records or a block cut short are
    // refused and change nothing.
    std::vector<uint8_t> bad = block;
    // A version one below 851, and a count one above the 128 records.
    int32_t v850 = 850, tooMany = 129;
    std::memcpy(bad.data(), &v850, 4);
    g_VirtualKeys[0].flags = 0;
    EXPECT_FALSE(IO_LoadVirtualKeysFrom(bad.data(), (int)bad.size()));
    bad = block;
    std::memcpy(bad.data() + 4, &tooMany, 4);
    // The block is grown to hold 129 records, so the refusal comes from the count and not from the
    // length.
    bad.resize(8 + 44 * 129);
    EXPECT_FALSE(IO_LoadVirtualKeysFrom(bad.data(), (int)bad.size()));
    // One byte short of a full block is refused too; flags stayed 0 from before the first bad
    // load, proving none of the three changed a record.
    EXPECT_FALSE(IO_LoadVirtualKeysFrom(block.data(), (int)block.size() - 1));
    EXPECT_EQ(g_VirtualKeys[0].flags, 0);
    EXPECT_EQ(g_VirtualKeyCount, 128);
}

// The game-save block through a byte buffer: a round trip through buffers of
// both alignments, and every malformed block refused without a change.
TEST_F(InputTest, VirtualKeysThroughAByteBuffer)
{
    // A key with a negative left, a wide width and a v beyond 16 bits, so a round trip shows sign
    // and width are kept.
    SVirtualKey* k = AddKey(-5, 2, 300, 4, 0, 2);
    k->flags = 3;
    k->v = -70000;
    for (int alignment : {1, 4}) {
        SCOPED_TRACE(alignment);
        Buffer_Standard buffer(16, eBuffer_Grow, alignment);
        ASSERT_TRUE(IO_SaveVirtualKeys(&buffer));
        // Unaligned, byte for byte the plain block; aligned, each 16-bit
        // value starts a word of its own and reads back the same way.
        std::vector<uint8_t> plain(IO_VirtualKeysSaveSize());
        IO_SaveVirtualKeysTo(plain.data());
        if (alignment == 1) {
            ASSERT_EQ(buffer.GetUsedSize(), (int)plain.size());
            EXPECT_EQ(std::memcmp(buffer.GetData(), plain.data(), plain.size()), 0);
        } else {
            EXPECT_EQ(buffer.GetUsedSize(), 8 + 48 * 128);
        }

        // Record 0 is wiped and the buffer rewound before reading, so the values checked can only
        // come from the buffer.
        g_VirtualKeys[0] = SVirtualKey{};
        buffer.Seek(0, 0);
        ASSERT_TRUE(IO_LoadVirtualKeys(&buffer));
        EXPECT_EQ(g_VirtualKeys[0].flags, 3);
        EXPECT_EQ(g_VirtualKeys[0].left, -5);
        EXPECT_EQ(g_VirtualKeys[0].right, 295);
        EXPECT_EQ(g_VirtualKeys[0].v, -70000);
        EXPECT_EQ(g_VirtualKeys[0].button, 2);
        EXPECT_EQ(g_VirtualKeys[127].index, 127);
    }

    // A fixed buffer too small for the block reports the failure.
    Buffer_Standard tooSmall(100, eBuffer_Fixed, 1);
    EXPECT_FALSE(IO_SaveVirtualKeys(&tooSmall));

    std::vector<uint8_t> good(IO_VirtualKeysSaveSize());
    IO_SaveVirtualKeysTo(good.data());
    // Each bad block sets its own version and count and is cut or grown to its length before
    // loading.
    struct Bad {
        const char* name;
        int32_t version, count;
        size_t length;
    } bad[] = {
        {"version 850", 850, 128, good.size()},
        {"more records than exist", 851, 129, good.size() + 44},
        {"negative count", 851, -1, good.size()},
        {"cut inside the last record", 851, 128, good.size() - 1},
        {"cut inside the count", 851, 128, 6},
        {"only the version", 851, 128, 4},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        std::vector<uint8_t> bytes = good;
        // Growing the copy first lets the memcpy below read `length` bytes even when it is longer
        // than the good block.
        bytes.resize(std::max(bytes.size(), b.length));
        std::memcpy(bytes.data(), &b.version, 4);
        std::memcpy(bytes.data() + 4, &b.count, 4);
        Buffer_Standard buffer((int)b.length, eBuffer_Fixed, 1);
        std::memcpy(buffer.GetData(), bytes.data(), b.length);
        // Flags 1 differs from the saved 3, so a load that wrote record 0 would show here.
        g_VirtualKeys[0].flags = 1;
        EXPECT_FALSE(IO_LoadVirtualKeys(&buffer));
        EXPECT_EQ(g_VirtualKeys[0].flags, 1);
        EXPECT_EQ(g_VirtualKeys[0].v, -70000);
        EXPECT_EQ(g_VirtualKeyCount, 128);
    }
}

// ---------------------------------------------------------------------------
// Record and playback

std::string TempFile(const char* tag)
{
    // A name per tag and process under the test temp folder; any file left from an earlier run is
    // removed first.
    std::string name = std::string(::testing::TempDir()) + "fw_io_" + tag + "_" + std::to_string(getpid());
    std::remove(name.c_str());
    return name;
}

// One step's input, applied to the pending state before the step.
void ScriptedEvents(int step)
{
    // Seven patterns in turn, so 30 steps cover key repeats, clicks, the wheel, typed units
    // including backspace, and moved positions.
    switch (step % 7) {
    case 0: IO_PostKeyDown('W', false); IO_PostChar('w'); break;
    case 1: IO_PostKeyDown('W', true); IO_PostMouseDown(1, step, 2 * step); break;
    case 2: IO_PostKeyUp('W'); IO_PostMouseUp(1, step, 3); g_Win32MouseX = step * 5; break;
    case 3: { bool h; IO_PostWheelDown(&h); IO_PostChar(0x20AC); break; }
    case 4: IO_PostKeyDown('E', false); IO_PostKeyUp('E'); IO_PostChar(8); break;
    case 5: IO_PostMouseDown(3, 0, 0); g_Win32MouseY = -step; break;
    default: IO_PostMouseUp(3, 0, 0); IO_PostChar('z'); break;
    }
}

// Recording and playback: the switches and the file name (a test's own
// string) are put back after each test, for the tests after it.
class InputRecord : public ::testing::Test {
protected:
    // KeepGlobal restores the record and playback switches and the file name when each test ends.
    KeepGlobal<uint8_t> m_KeepRecord{g_IORecord};
    KeepGlobal<uint8_t> m_KeepPlayback{g_IOPlayback};
    KeepGlobal<char*> m_KeepName{g_IORecordFileName};
};

// Records 30 scripted steps, then plays them back from zeroed state and expects each step's
// g_IOState to match byte for byte.
TEST_F(InputRecord, PlaybackReproducesEveryRecordedStep)
{
    const std::string file = TempFile("roundtrip");
    const int steps = 30;
    std::vector<SIOState> recorded;

    g_IORecord = 1;
    g_IORecordFileName = const_cast<char*>(file.c_str());
    IO_Init();
    for (int s = 0; s < steps; ++s) {
        ScriptedEvents(s);
        IO_StartStep();
        recorded.push_back(g_IOState);
    }
    IO_Shutdown();

    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(std::ftell(f), (long)steps * IO_RECORD_FRAME_SIZE);
    std::fclose(f);

    // Playback: fresh state, the window's events are ignored.
    std::memset(&g_IOState, 0, sizeof g_IOState);
    // Both the step state and the pending copy are zeroed, so nothing from recording can leak into
    // playback.
    std::memset(&g_IOPending, 0, sizeof g_IOPending);
    g_IORecord = 0;
    g_IOPlayback = 1;
    IO_Init();
    // The 'X' posted each step must not appear in the state: playback takes input only from the
    // file.
    for (int s = 0; s < steps; ++s) {
        IO_PostKeyDown('X', false); // not reaching the game during playback
        IO_StartStep();
        ASSERT_EQ(std::memcmp(&g_IOState, &recorded[s], sizeof(SIOState)), 0) << "step " << s;
    }
    // At the end of the file the held values stay and the edges clear.
    IO_StartStep();
    // Two steps past the last frame: the held keys and last key stay as in the final frame while
    // every pressed and released flag is clear.
    IO_StartStep();
    EXPECT_EQ(std::memcmp(g_IOState.keyDown, recorded.back().keyDown, IO_KEY_COUNT), 0);
    EXPECT_EQ(g_IOState.lastKey, recorded.back().lastKey);
    for (int k = 0; k < IO_KEY_COUNT; ++k) ASSERT_FALSE(g_IOState.keyPressed[k] || g_IOState.keyReleased[k]);
    EXPECT_FALSE(IO_KeyDown('X'));
    IO_Shutdown();
    std::remove(file.c_str());
}

// Records one step and reads the frame back, checking values at fixed byte offsets, least
// significant byte first.
TEST_F(InputRecord, FrameLayoutIsLittleEndianAtFixedOffsets)
{
    const std::string file = TempFile("layout");
    g_IORecord = 1;
    g_IORecordFileName = const_cast<char*>(file.c_str());
    IO_Init();
    IO_PostChar(0x1234);
    IO_PostKeyDown(0x41, false);
    IO_PostMouseDown(3, 0, 0);
    g_Win32MouseX = 0x01020304;
    g_Win32MouseY = -2;
    IO_StartStep();
    IO_Shutdown();

    std::vector<uint8_t> bytes(IO_RECORD_FRAME_SIZE);
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    // Little-endian readers for a 16-bit and a signed 32-bit value at a byte offset in the frame.
    auto u16 = [&](int at) { return bytes[at] | bytes[at + 1] << 8; };
    auto i32 = [&](int at) { return (int32_t)(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | (uint32_t)bytes[at + 3] << 24); };
    EXPECT_EQ(u16(0), 0x1234);      // last character
    EXPECT_EQ(u16(2), 0x1234);      // keyboard_string[0]
    EXPECT_EQ(u16(4), 0);
    // The keyboard string occupies bytes 2..2051 as 16-bit units, so the 32-bit last key follows
    // at 2052.
    EXPECT_EQ(i32(2052), 0x41);     // last key
    EXPECT_EQ(i32(2056), 0x41);     // current key
    EXPECT_EQ(bytes[2060 + 0x41], 1); // held
    EXPECT_EQ(bytes[2572 + 0x41], 1); // pressed
    EXPECT_EQ(i32(2828), 3);        // last button, device 0
    EXPECT_EQ(i32(2868), 3);        // current button, device 0
    EXPECT_EQ(bytes[2908 + 2], 1);  // middle held
    EXPECT_EQ(bytes[2968 + 2], 1);  // middle pressed
    EXPECT_EQ(i32(3026), 0x01020304); // mouse x
    EXPECT_EQ(i32(3030), -2);       // mouse y
    std::remove(file.c_str());
}

// With playback on and no file, IO_Init turns recording off, creates no file, and the steps report
// no input.
TEST_F(InputRecord, MissingPlaybackFileGivesNoInput)
{
    const std::string file = TempFile("missing");
    g_IOPlayback = 1;
    // Recording is set too, to show that playback switches it off.
    g_IORecord = 1; // playback turns recording off
    g_IORecordFileName = const_cast<char*>(file.c_str());
    IO_Init();
    EXPECT_EQ(g_IORecord, 0);
    IO_PostKeyDown('A', false);
    IO_StartStep();
    EXPECT_FALSE(IO_KeyDown('A'));
    IO_Shutdown();
    FILE* f = std::fopen(file.c_str(), "rb");
    EXPECT_EQ(f, nullptr); // nothing was created
    if (f) std::fclose(f);
}

} // namespace

namespace {

// Only keys with flags 3 are drawn; each shown key becomes six vertices in back-buffer pixels.
TEST_F(InputTest, ShownVirtualKeysAreDrawnOverTheApplicationSurface)
{
    SVirtualKey* a = AddKey(0, 0, 320, 240, 'A');
    AddKey(10, 10, 5, 5, 'B'); // active but not shown
    a->flags = 3;
    ASSERT_EQ(IO_CountShownVirtualKeys(), 1);

    // A 640 x 480 GUI in a 1280 x 720 back buffer, letterboxed by keep-aspect
    // (application surface 640 x 480 lands at x 160..1120).
    g_BackBufferWidth = 1280;
    // Keep-aspect scales the 640 x 480 surface by 720 / 480 = 1.5 to 960 x 720, centred at x (1280
    // - 960) / 2 = 160.
    g_BackBufferHeight = 720;
    g_GUIWidth = 640;
    g_GUIHeight = 480;
    g_KeepAspectRatio = 1;
    g_ApplicationSurfaceActive = 1;
    g_ApplicationSurfaceWidth = 640;
    g_ApplicationSurfaceHeight = 480;
    SVirtualKeyVertex v[12];
    ASSERT_EQ(IO_BuildVirtualKeyVertices(v, 12), 6);
    // The key's 320 x 240 GUI units scale by 1.5 to 480 x 360, so x runs from 160 to 160 + 480 =
    // 640 and y from 0 to 360.
    const float expected[6][2] = {{160, 0}, {640, 0}, {640, 360}, {640, 360}, {160, 360}, {160, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].z, 0.5f);
        EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
    }
    // An unset GUI size is the back buffer's; no room writes nothing.
    g_GUIWidth = g_GUIHeight = -1;
    // With GUI size -1 the GUI is the 1280 x 720 back buffer, no scaling is applied, and the key's
    // corner lands at 320, 240.
    g_KeepAspectRatio = 0;
    ASSERT_EQ(IO_BuildVirtualKeyVertices(v, 6), 6);
    EXPECT_FLOAT_EQ(v[2].x, 320);
    EXPECT_FLOAT_EQ(v[2].y, 240);
    // Room for five vertices is less than one key needs, so nothing is written and the count is 0.
    EXPECT_EQ(IO_BuildVirtualKeyVertices(v, 5), 0);
}

} // namespace
