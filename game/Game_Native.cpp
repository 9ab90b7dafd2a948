/*
 * Implements the helpers the compiled scripts call for built-ins, variables, value arithmetic,
 * comparisons and message text. Built-in calls and built-in variable access look up the reference
 * tables at the moment of the call, so they use whatever index or slot the loader has written
 * there. Own variables come from the instance's slot array, with one shared scratch value as the
 * fallback. The arithmetic helpers build a result in a GameValue before it replaces the output, so
 * an output may be the same value as an input. GameText is the one type with state: a buffer that
 * grows by half each time it is too small.
 */
#include "Game_Native.h"

#include <cmath>
#include <cstring>

#include "base/MemoryManager.h"
#include "runner/world/Instance_Class.h"
#include "script/Code_Globals.h"
#include "script/Code_Variable.h"
#include "script/VM.h"
#include "script/VM_Error.h"

SValue* Game_Call(CInstance* self, CInstance* other, SValue* result, eGameBuiltin builtin, int32_t argc,
                  SValue** args)
{
    // The index is read from the table on every call, not cached, so it reflects the loader's most
    // recent write.
    return VM_CallBuiltInNative(self, other, result, argc, g_GameBuiltinRefs[builtin]->index, args);
}

void Game_GetBuiltinVariable(CInstance* self, eGameVariable variable, int32_t index, SValue* out)
{
    // The old content of `out` is released before the read, so a string or array it held is freed
    // rather than overwritten.
    SValue_Free(out);
    Variable_GetOnInstance(self, g_GameVariableRefs[variable]->slot, index, out);
}

void Game_SetBuiltinVariable(CInstance* self, eGameVariable variable, int32_t index, const SValue* value)
{
    // The setter gets a copy, not `value` itself; the GameValue destructor releases that copy once
    // the setter returns.
    GameValue copy;
    SValue_Assign(&copy.v, value);
    Variable_SetOnInstance(self, g_GameVariableRefs[variable]->slot, index, &copy.v);
}

SValue* Game_Own(CInstance* self, eGameOwnVariable position)
{
    if (self) {
        const SInstanceExtra& e = self->Extra(); // the game's own instances hold their slots there
        // A position at or past the instance's slot count falls through to the scratch value, the
        // same as a missing slot array.
        if (e.m_pVariableSlots && position < e.m_VariableSlotCount) return &e.m_pVariableSlots[position];
    }
    // Only the game's own instances run these scripts; anything else reads
    // and writes a value that nobody keeps.
    static SValue s_Scratch = GameUndefined();
    // Every fallback call clears the scratch value. Two such pointers taken in one script are
    // therefore the same value, and each call drops what the previous caller wrote.
    SValue_Free(&s_Scratch);
    return &s_Scratch;
}

void Game_Assign(SValue* target, const SValue* value)
{
    if (target != value) SValue_Assign(target, value);
}

void Game_AssignReal(SValue* target, double number)
{
    SValue_SetReal(target, number);
}

void Game_AddNumber(SValue* variable, double number)
{
    // Only a real changes; int32, int64 and every other kind is left untouched without an error.
    switch (SValue_Kind(variable)) {
    case VALUE_REAL:
        variable->val += number;
        break;
    case VALUE_STRING:
        VM_RuntimeError("unable to add a number to string");
        break;
    default:
        break;
    }
}

void Game_Sum(SValue* out, const SValue* a, const SValue* b)
{
    // The sum is built in a copy of `a` and only then moved into `out`, so a call such as
    // Game_Sum(&d, &d, &one) reads `d` before it is replaced.
    GameValue left;
    SValue_Assign(&left.v, a);
    if (SValue_IsReal(&left.v)) {
        left.v.val += Game_Number(b);
    } else if (SValue_IsString(&left.v)) {
        // A non-string right side is converted to text and that temporary is freed after the join.
        // For example, the string "x" plus the real 4 joins "x" with the text form of 4.
        char* right = SValue_IsString(b) ? nullptr : SValue_ToText(b);
        char* joined = VM_ConcatStrings(left.v.str, SValue_IsString(b) ? b->str : right);
        if (right) MemoryManager_Free(right);
        SValue_TakeString(&left.v, joined);
    }
    SValue_Free(out);
    *out = left.v;
    // The content now belongs to `out`; resetting `left` to undefined keeps its destructor from
    // freeing it a second time.
    left.v = GameUndefined();
}

double Game_Number(const SValue* v)
{
    switch (SValue_Kind(v)) {
    case VALUE_REAL: return v->val;
    case VALUE_INT64: return (double)v->v64;
    case VALUE_INT32: return (double)v->v32;
    default: return 0.0;
    }
}

bool Game_IsTrue(const SValue* v)
{
    // For example, 0.5 is false and 0.51 is true; strings and undefined count as 0, so they are
    // false.
    return Game_Number(v) > 0.5;
}

bool Game_Less(double a, double b)
{
    // Two numbers closer together than g_MathEpsilon are neither less nor greater than each other.
    return a - b < -g_MathEpsilon;
}

bool Game_Greater(double a, double b)
{
    return a - b > g_MathEpsilon;
}

bool Game_LoopLess(double i, const SValue* n)
{
    // An undefined or string bound, and an integer one as well, makes the condition false on the
    // first test.
    return SValue_IsReal(n) && Game_Less(i, n->val);
}

bool Game_Equal(const SValue* a, const SValue* b)
{
    uint32_t kind = SValue_Kind(a);
    if (kind != SValue_Kind(b)) return false;
    switch (kind) {
    case VALUE_REAL: return std::fabs(a->val - b->val) <= g_MathEpsilon;
    case VALUE_STRING: return a->str && b->str && std::strcmp(a->str, b->str) == 0;
    case VALUE_UNDEFINED: return true;
    case VALUE_PTR: return a->ptr == b->ptr;
    default: return false;
    }
}

void Game_Not(SValue* out, const SValue* a)
{
    SValue_SetReal(out, Game_IsTrue(a) ? 0.0 : 1.0);
}

void Game_NextQuarter(SValue* out, const SValue* a)
{
    GameValue one(1.0);
    Game_Sum(out, a, &one.v);
    // For example, 3 becomes 4 and then 0. A negative value keeps its sign through fmod, so -2
    // becomes -1.
    if (SValue_IsReal(out)) out->val = std::fmod(out->val, 4.0);
}

GameText::~GameText()
{
    if (m_Buffer) Code_Free(m_Buffer);
}

void GameText::Append(const char* piece)
{
    if (!piece) piece = "";
    size_t length = std::strlen(piece);
    size_t needed = m_Length + length + 1;
    if (needed > m_Capacity) {
        // One and a half times the larger of the old capacity and the need,
        // so that a message of many pieces grows its buffer a few times only.
        size_t capacity = (m_Capacity > needed ? m_Capacity : needed) * 3 / 2;
        char* grown = (char*)Code_Alloc(capacity);
        if (m_Length) std::memcpy(grown, m_Buffer, m_Length);
        grown[m_Length] = 0;
        if (m_Buffer) Code_Free(m_Buffer);
        m_Buffer = grown;
        m_Capacity = capacity;
    }
    // The terminator is copied along with the piece, so Text() is always a terminated string.
    std::memcpy(m_Buffer + m_Length, piece, length + 1);
    m_Length += length;
}
