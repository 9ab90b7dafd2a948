// The rules every compiled event script of the carried game follows: how it
// calls a built-in function, reads and writes built-in variables and the
// instance's own variables, and how it compares and combines values. The
// scripts (Game_Scripts.cpp) are written against these helpers only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/data/GameLink.h"
#include "base/Value.h"

// Built-in functions, by their position in the built-in reference table.
enum eGameBuiltin : int32_t {
    GB_RANDOMIZE,
    GB_DS_LIST_CREATE,
    GB_DS_LIST_ADD,
    GB_SURFACE_CREATE,
    GB_SHADER_GET_UNIFORM,
    GB_IRANDOM_RANGE,
    GB_DS_LIST_SIZE,
    GB_DS_LIST_DELETE,
    GB_DS_LIST_FIND_VALUE,
    GB_IS_UNDEFINED,
    GB_SHOW_MESSAGE,
    GB_STRING,
    GB_AUDIO_PLAY_SOUND,
    GB_DS_LIST_SET,
    GB_KEYBOARD_CHECK_PRESSED,
    GB_MOUSE_CHECK_BUTTON_PRESSED,
    GB_CLAMP,
    GB_FLOOR,
    GB_SHADER_SET,
    GB_SHADER_SET_UNIFORM_F,
    GB_DRAW_SURFACE,
    GB_SHADER_RESET,
    GB_DRAW_SPRITE,
    GB_COUNT
};

// Variables, by their position in the variable reference table.
enum eGameVariable : int32_t {
    GVR_LST_AUDIOSOUND,
    GVR_GRIDW,
    GVR_GRIDH,
    GVR_LST_AUTOMATAD,
    GVR_LST_AUTOMATAX,
    GVR_LST_AUTOMATAY,
    GVR_DELAY,
    GVR_BAR_DELAY,
    GVR_REGEN_DELAY,
    GVR_ALARM,
    GVR_VIEW_WVIEW,
    GVR_VIEW_HVIEW,
    GVR_SRF_VISUALISATION,
    GVR_VISUALISATION_TIME,
    GVR_VISUALISATION_ACCELERATION,
    GVR_VISUALISATION_U,
    GVR_DRAW,
    GVR_MOUSE_X,
    GVR_MOUSE_Y,
    GVR_VIEW_XVIEW,
    GVR_VIEW_YVIEW,
    GVR_COUNT
};

// The instance's own variables, by their position in its own-variable array.
enum eGameOwnVariable : int32_t {
    OWN_LST_AUDIOSOUND,
    OWN_GRIDW,
    OWN_GRIDH,
    OWN_LST_AUTOMATAD,
    OWN_LST_AUTOMATAX,
    OWN_LST_AUTOMATAY,
    OWN_DELAY,
    OWN_BAR_DELAY,
    OWN_REGEN_DELAY,
    OWN_SRF_VISUALISATION,
    OWN_VISUALISATION_TIME,
    OWN_VISUALISATION_ACCELERATION,
    OWN_VISUALISATION_U,
    OWN_DRAW,
    OWN_COUNT
};

// The reference tables the link record hands to the loader (null-terminated);
// the loader writes their slots and indices.
extern SGameVariableRef* g_GameVariableRefs[GVR_COUNT + 1];
extern SGameBuiltinRef* g_GameBuiltinRefs[GB_COUNT + 1];

// A working value of one run of a script: undefined on entry, released when
// the script returns.
struct GameValue {
    SValue v;
    GameValue() { v.bits = 0, v.spare = 0, v.kind = VALUE_UNDEFINED; }
    explicit GameValue(double d) { v.val = d, v.spare = 0, v.kind = VALUE_REAL; }
    ~GameValue() { SValue_Free(&v); }
    GameValue(const GameValue&) = delete;
    GameValue& operator=(const GameValue&) = delete;
};

// A script value that holds undefined (the static result values start so).
constexpr SValue GameUndefined()
{
    SValue v{};
    v.bits = 0;
    v.spare = 0;
    v.kind = VALUE_UNDEFINED;
    return v;
}

// Calls a built-in through the table, with the index its reference holds at
// the moment of the call. `result` is released first and left undefined
// when the built-in gives nothing (or this build does not have it).
SValue* Game_Call(CInstance* self, CInstance* other, SValue* result, eGameBuiltin builtin, int32_t argc,
                  SValue** args);
// Reads a built-in variable into `out` (array index 0x80000000: none).
void Game_GetBuiltinVariable(CInstance* self, eGameVariable variable, int32_t index, SValue* out);
// Writes a built-in variable: the value is copied into a working value that
// goes to the variable's setter and is released afterwards.
void Game_SetBuiltinVariable(CInstance* self, eGameVariable variable, int32_t index, const SValue* value);

// The instance's own variable at this position. An instance without an
// own-variable array (never one of this game's) gets a scratch value.
SValue* Game_Own(CInstance* self, eGameOwnVariable position);
// Assigns to an own variable: the old content released, the new one copied
// by kind (strings duplicated, arrays shared).
void Game_Assign(SValue* target, const SValue* value);
void Game_AssignReal(SValue* target, double number);
// variable += number: a real grows, a string is an error and stays, any
// other kind is left as it is.
void Game_AddNumber(SValue* variable, double number);
// out := a + b: the real sum, or for a string the two texts joined; any
// other left kind gives a copy of a.
void Game_Sum(SValue* out, const SValue* a, const SValue* b);

// The number a value stands for: a real's value, an integer's value, else 0.
double Game_Number(const SValue* v);
// True when the value's number is greater than 0.5.
bool Game_IsTrue(const SValue* v);
// a < b and a > b with the math epsilon; a loop bound that is not a real
// ends the loop at once (Game_LoopLess).
bool Game_Less(double a, double b);
bool Game_Greater(double a, double b);
bool Game_LoopLess(double i, const SValue* n);
// a == b: equal kinds; reals within the epsilon, strings byte for byte (a
// missing text equals nothing), undefined always, pointers when the same.
bool Game_Equal(const SValue* a, const SValue* b);
// not a: real 1 when a is not true, else real 0.
void Game_Not(SValue* out, const SValue* a);
// (a + 1) mod 4 as the floating-point remainder; a value that is not a real
// stays as it is.
void Game_NextQuarter(SValue* out, const SValue* a);

// A message built from several pieces in one growing buffer of the script.
class GameText {
public:
    GameText() = default;
    ~GameText();
    GameText(const GameText&) = delete;
    GameText& operator=(const GameText&) = delete;
    void Append(const char* piece);
    // The text so far (never null).
    const char* Text() const { return m_Buffer ? m_Buffer : ""; }
    size_t Capacity() const { return m_Capacity; }

private:
    char* m_Buffer = nullptr;
    size_t m_Length = 0;
    size_t m_Capacity = 0;
};
