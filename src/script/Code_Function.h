// The built-in function table and function ids.
//
// Every built-in script function is a handler entered by name into one
// table at start-up; scripts call it by its index in the table. The same id
// space names scripts (100000 + n), script_execute (499999) and extension
// functions (500000 + n). Handlers read their arguments through the readers
// of script/Code_Args.h.
#pragma once

#include <cstdint>

#include "script/Instance_Fwd.h"
#include "base/Value.h"

typedef void (*BuiltinHandler)(SValue* result, CInstance* self, CInstance* other, int32_t argc, SValue* args);

// Declares or defines the built-in handler `name`: every handler has the one
// signature of BuiltinHandler, written only here.
#define FW_BUILTIN(name) void name(SValue* result, CInstance* self, CInstance* other, int32_t argc, SValue* args)

constexpr int BUILTIN_NAME_SIZE = 64; // 63 bytes and the terminator

struct SBuiltinFunction {
    char name[BUILTIN_NAME_SIZE];
    BuiltinHandler handler;
    int32_t argc;   // -1: any number
    uint8_t flags;  // the registrar's flag byte
    int32_t calls;  // -1 when registered; counted by the tree executor
};

// Function id ranges.
constexpr int32_t FUNCTION_ID_NONE = -1;
constexpr int32_t FUNCTION_ID_SCRIPT = 100000;
constexpr int32_t FUNCTION_ID_SCRIPT_EXECUTE = 499999;
constexpr int32_t FUNCTION_ID_EXTENSION = 500000;
// Code_Function_ArgCount's answer for an id nobody knows.
constexpr int32_t FUNCTION_ARGC_UNKNOWN = -100;

struct SBuiltinFunctionTable {
    SBuiltinFunction* records;
    int32_t count;
    int32_t capacity; // grows by 500 records
};
extern SBuiltinFunctionTable g_BuiltinFunctions;

// The built-in being called: its name fills the "%s" of argument and
// conversion messages. Set by the interpreter before each handler call.
extern SBuiltinFunction* g_CurrentBuiltin;
// The name the messages use: the current built-in's, or "<unknown>".
const char* Code_Function_CurrentName();

// Appends a record (a name of more than 63 bytes is cut) and returns the new
// number of records. A repeated name adds a record too; lookups find the
// first record of a name.
int32_t Code_Function_Register(const char* name, BuiltinHandler handler, int32_t argc, uint8_t flags);
// Gives the first record of that name a new handler; nothing when none.
void Code_Function_Replace(const char* name, BuiltinHandler handler);
// Name to function id: a script of that name first, then an extension
// function, then script_execute (byte-code games), then the first built-in.
bool Code_Function_Resolve(const char* name, int32_t* id);
// The first built-in record of that name, or -1 (no script or extension
// takes part).
int32_t Code_Function_Find(const char* name);
int32_t Code_Function_ArgCount(int32_t id);
void Code_Function_FreeAll();

// The tables whose names outrank the built-ins. The script table and the
// extension packages install their finders when they are loaded; while a
// finder is null that table has no names. `g_CodeIsNative` is set for a game
// whose scripts are compiled into the executable.
extern int32_t (*g_FunctionFindScript)(const char* name);        // index or -1
extern int32_t (*g_FunctionFindExtension)(const char* name);     // id or -1
extern int32_t (*g_FunctionExtensionArgCount)(int32_t id);       // count or -100
extern bool g_CodeIsNative;
