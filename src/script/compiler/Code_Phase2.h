// The resolver: binds every name of the token list once, before parsing.
// An identifier before "(" becomes a call of a known function or script; any
// other identifier a constant (resource index or named constant) or a
// variable slot; numbers and strings become constant values.
#pragma once

#include "script/Code_Function.h"
#include "script/compiler/Code_CompileHost.h"
#include "script/compiler/Code_Phase1.h"

#include <cstdint>

enum : int32_t {
    RESOLVED_CONSTANT = 5,
    RESOLVED_CALL = 6,
    RESOLVED_VARIABLE = 7,
    RESOLVED_UNKNOWN_CALL = -1,
};

// First slot of user variables (owned by the variable table).
constexpr int32_t VARIABLE_SLOT_USER = 100000;

// Fields ordered and the constants kept beside the items, so that an item
// takes 12 bytes (a long script has an item for every token).
struct SResolvedToken {
    int32_t kind;       // 5 constant, 6 call, 7 variable, -1 unknown call, else the token kind
    int32_t position;   // the token's source position
    int32_t id;         // call: function id; variable: slot; constant: index of its value in the constants; else 0
};
static_assert(sizeof(SResolvedToken) == 12, "an item packs into 12 bytes");

struct SResolvedList {
    int32_t count;
    SResolvedToken* items;
    int32_t constantCount;
    int32_t constantCapacity;
    SValue* constants;  // the constant items' values, in order
};

// The value of the item at `index`: a constant's own, real 0 for any other.
const SValue* Code_Phase2_Value(const SResolvedList* list, int32_t index);

// Resolves every token in order. False as soon as an item records an error;
// the items after it stay zero.
bool Code_Phase2_Resolve(CCode* code, const STokenList* tokens, SResolvedList* out);
// The same, with the items written over the tokens as they are read: the
// list's array becomes the items' (the tokens keep only their texts, freed
// as before), so that the tokens and the items are never both whole.
bool Code_Phase2_ResolveTaking(CCode* code, STokenList* tokens, SResolvedList* out);
// Releases the items' values and frees the array.
void Code_Phase2_Free(SResolvedList* list);

// Each fills the item; a constant's value goes to `value` (which holds
// nothing before).
void Code_Phase2_ResolveCall(CCode* code, const SToken* token, SResolvedToken* item);
void Code_Phase2_ResolveName(CCode* code, const SToken* token, SResolvedToken* item, SValue* value);
void Code_Phase2_ResolveNumber(CCode* code, const SToken* token, SResolvedToken* item, SValue* value);
void Code_Phase2_ResolveString(CCode* code, const SToken* token, SResolvedToken* item, SValue* value);

// The value of a number token's text, evaluated digit by digit in double
// precision (so "0.3" gives 3 x 0.1, not the double nearest to 0.3).
double Code_Phase2_NumberValue(const char* text);
