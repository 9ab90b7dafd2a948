// What the compiler needs from the rest of the script engine, gathered in one
// place: the code object's text, the compile-error record, and the name
// tables (built-in functions, scripts, extension functions, resources, named
// constants and variable slots). The phases reach all of them through the
// host below, so that tests and tools can compile against tables of their
// own and the engine plugs its real tables in once at start-up.
//
// Constants carried by tokens and syntax-tree nodes are held in SCodeValue, a
// record laid out like the engine's 16-byte script value (payload, spare word,
// kind word; kind 0 a real, 1 an owned string). Only reals and strings occur
// as compile-time constants here.
#pragma once

#include <cstdint>

class CCode;

constexpr uint32_t CODEVALUE_REAL = 0;
constexpr uint32_t CODEVALUE_STRING = 1;

struct SCodeValue {
    union {
        double real;
        char* text;     // kind 1: owned memory-manager block, or null
        int64_t bits;
    };
    uint32_t spare;
    uint32_t kind;      // low 24 bits the kind, top 8 bits flags
};
static_assert(sizeof(SCodeValue) == 16, "a constant is the size of a script value");

// Releases what the value owns and leaves it the real 0.
void CodeValue_Free(SCodeValue* v);
// Releases the target, then copies the source into it (strings duplicated).
void CodeValue_Assign(SCodeValue* target, const SCodeValue* source);
void CodeValue_SetReal(SCodeValue* v, double d);
// Releases the value and makes it a string owning a copy of the given bytes.
void CodeValue_SetString(SCodeValue* v, const char* text, int32_t length);
inline bool CodeValue_IsReal(const SCodeValue& v) { return v.kind == CODEVALUE_REAL; }
inline bool CodeValue_IsString(const SCodeValue& v) { return v.kind == CODEVALUE_STRING; }

struct SCompileHost {
    // The source text of a code object; null counts as empty text.
    const char* (*GetText)(CCode* code);
    // Records a compile error of the code object at a byte offset of its text.
    // Only the first error after the flag was cleared is kept.
    void (*ErrorCompile)(CCode* code, int32_t position, const char* message);
    // Clears the compile-error flag; each phase starts with a clean flag.
    void (*ClearError)();
    // True when an error has been recorded since the flag was last cleared.
    bool (*ErrorFlag)();
    // Function, script or extension name to function id; false when unknown.
    bool (*FunctionResolve)(const char* name, int32_t* id);
    // Argument count a function id takes: -1 any, -100 unknown id.
    int32_t (*FunctionArgCount)(int32_t id);
    // Resource name or named constant to its value; false when unknown.
    // The out value holds nothing to release when called.
    bool (*ResolveName)(const char* name, SCodeValue* out);
    // Variable slot of a name: a built-in variable's slot (below 10000) or a
    // user variable's (100000 and up), adding a new user variable when new.
    int32_t (*VariableId)(const char* name);
};

// The host in use. Until the engine installs its own, every lookup reports
// the missing service and fails, and errors are kept by the compiler itself.
const SCompileHost* Code_Compile_GetHost();
// Installs a host (null restores the default). The host must outlive its use.
void Code_Compile_SetHost(const SCompileHost* host);

// Shorthands used by the phases.
void Code_Compile_Error(CCode* code, int32_t position, const char* message);
void Code_Compile_ClearError();
bool Code_Compile_ErrorFlag();
