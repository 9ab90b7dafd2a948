// Named constants: one table of (name, value) pairs, filled at start-up with
// the built-in constants, then with the game's and its extensions' own.
// A name may be defined more than once; lookups find the newest definition.
#pragma once

#include <cstdint>

#include "base/Value.h"

struct SConstantTable {
    char** names;    // owned copies (an entry may have no name)
    SValue* values;  // owned values
    int32_t count;
};
extern SConstantTable g_Constants;

// Resource names outrank constants in compiled code. The runner installs
// the finder over its resource tables (objects, sprites, sounds, ...,
// shaders, in that order); it answers the resource's index or -1.
extern int32_t (*g_ConstantFindResource)(const char* name);

// At least one character; an ASCII letter or "_" first, then ASCII
// letters, digits and "_".
bool Code_Constant_IsValidName(const char* name);
void Code_Constant_Define(const char* name, const SValue* value);
void Code_Constant_DefineReal(const char* name, double value);
// Trims bytes up to 32 from both ends of the name; an invalid name shows
// "Constant name <name>  is not valid." and gives false. The value text is
// a number (decimal, "$" or "0x" hexadecimal), a quoted text, the name of
// a constant defined earlier, or else taken as a text as it stands.
bool Code_Constant_DefineFromText(const char* name, const char* valueText);
// Defines the game's constants in order; false at the first invalid name.
bool Code_Constant_Prepare(int32_t count, const char* const* names, const char* const* valueTexts);
// The newest constant whose name equals `name` ignoring ASCII case, or null.
const SValue* Code_Constant_Lookup(const char* name);
// out := real resource index, else a copy of the newest constant of exactly
// that name; false (out real -1) when neither exists.
bool Code_ResolveName(const char* name, SValue* out);
// The built-in constants. `externalCallsDisabled`: the external-call switch
// as it stands now (dll_cdecl and dll_stdcall are left out when it is on).
void Code_Constant_InitBuiltIn(bool externalCallsDisabled);
void Code_Constant_FreeAll();
