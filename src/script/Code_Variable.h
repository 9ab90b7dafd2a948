// Variable names and the built-in variable table.
//
// Every variable name in script code becomes an integer slot when code is
// compiled or the data file's variable references are patched: slots below
// 10000 are built-in variables (getter/setter pairs in a table filled at
// start-up), slots from 100000 up are user variables, keys into variable
// lists. This module owns both name tables; reading and writing variables
// by slot, the global user variables and the table of names declared with
// globalvar are in Code_Globals.h.
#pragma once

#include <cstdint>

#include "script/Instance_Fwd.h"
#include "base/Value.h"

typedef bool (*BuiltinVarGetter)(CInstance* instance, int32_t index, SValue* out);
typedef bool (*BuiltinVarSetter)(CInstance* instance, int32_t index, const SValue* value);

struct SBuiltinVariable {
    char* name;
    BuiltinVarGetter getter;
    BuiltinVarSetter setter; // null: read-only
    bool canSet;
    // The argument slot the getter reads (registered with
    // Variable_ArgumentGetter), else -1: the interpreter reads such a
    // variable straight from the slot.
    int8_t argumentSlot;
    // An instance variable the instance keeps as a float at this byte offset
    // of its record, whose getter gives that float as a real (else -1): the
    // interpreter reads it straight from self. Writes go through the setter.
    int16_t floatOffset;
};

constexpr int32_t BUILTIN_VARIABLE_MAX = 500;
constexpr int32_t BUILTIN_SLOT_LIMIT = 10000;   // slots below are built-in
constexpr int32_t USER_SLOT_BASE = 100000;      // user slot = 100000 + name index

extern SBuiltinVariable g_BuiltinVariables[BUILTIN_VARIABLE_MAX];
extern int32_t g_BuiltinVariableCount;

extern char** g_UserVariableNames;
extern int32_t g_UserVariableCount;

// Set when a target read found no instance to read from.
extern bool g_VariableNoInstance;

// ---- names and slots ------------------------------------------------------

void Variable_RegisterBuiltIn(const char* name, BuiltinVarGetter getter, BuiltinVarSetter setter);
// Marks registered instance variable `name` as the float at `offset` of the
// instance record (see SBuiltinVariable::floatOffset); the owner of the
// record gives the offset.
void Variable_SetBuiltInFloatField(const char* name, int32_t offset);
// The getter of argumentN (n = 0..15; null otherwise): the value of argument
// slot n, an element of it when indexed.
BuiltinVarGetter Variable_ArgumentGetter(int32_t n);
int32_t Variable_FindBuiltIn(const char* name);        // slot or -1 (first record)
const char* Variable_BuiltInName(int32_t slot);        // "<unknown built-in variable>"
int32_t Code_Variable_FindUser(const char* name);      // slot or -1
int32_t Code_Variable_Add(const char* name);           // slot, new or existing
int32_t Code_Variable_Id(const char* name);            // built-in slot, else user slot
const char* Code_Variable_Name(int32_t slot);          // "<unknown variable>"
void Code_Variable_Free();
// Empties the built-in variable table (Variable_FreeAll calls it).
void Variable_FreeBuiltIns();
