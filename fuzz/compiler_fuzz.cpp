// Fuzz target for the compiler: any bytes are tokenized, resolved, parsed
// as a program and as an expression, folded and turned into byte code.
// Nothing may crash, read out of bounds or leak, whatever the text.
#include "base/MemoryManager.h"
#include "script/compiler/Code_CodeGen.h"
#include "script/compiler/Code_CompileHost.h"
#include "script/compiler/Code_Phase1.h"
#include "script/compiler/Code_Phase2.h"
#include "script/compiler/Code_Phase3.h"
#include "script/compiler/Code_Phase4.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A small fixed set of names, so that calls, constants and built-in
// variables all occur in fuzzed text.
struct SFuzzName {
    const char* name;
    int32_t id;
    int32_t argc;
};
const SFuzzName FUNCTIONS[] = {
    {"f", 0, -1}, {"g", 1, 1}, {"h", 2, 2}, {"s", 100000, -1}, {"e", 500000, 3},
};
const char* const CONSTANTS[] = {"o", "k", "t"};
const char* const BUILTIN_VARIABLES[] = {"x", "y", "z"};

bool s_Error = false;
std::string s_Text;

const char* GetText(CCode*) { return s_Text.c_str(); }
void ErrorCompile(CCode*, int32_t, const char*) { s_Error = true; }
void ClearError() { s_Error = false; }
bool ErrorFlag() { return s_Error; }

bool FunctionResolve(const char* name, int32_t* id)
{
    for (const SFuzzName& f : FUNCTIONS) {
        if (std::strcmp(f.name, name) == 0) {
            *id = f.id;
            return true;
        }
    }
    *id = -1;
    return false;
}

int32_t FunctionArgCount(int32_t id)
{
    for (const SFuzzName& f : FUNCTIONS)
        if (f.id == id) return f.argc;
    return -100;
}

bool ResolveName(const char* name, SValue* out)
{
    for (size_t i = 0; i < sizeof(CONSTANTS) / sizeof(CONSTANTS[0]); i++) {
        if (std::strcmp(CONSTANTS[i], name) == 0) {
            if (i == 2) CodeValue_SetString(out, "text", 4);
            else SValue_SetReal(out, (double)i);
            return true;
        }
    }
    return false;
}

int32_t VariableId(const char* name)
{
    for (size_t i = 0; i < sizeof(BUILTIN_VARIABLES) / sizeof(BUILTIN_VARIABLES[0]); i++)
        if (std::strcmp(BUILTIN_VARIABLES[i], name) == 0) return (int32_t)i;
    // User slots from a hash of the name: stable, and no table that grows
    // over the whole fuzzing run.
    uint32_t h = 2166136261u;
    for (const char* p = name; *p; p++) h = (h ^ (uint8_t)*p) * 16777619u;
    return 100000 + (int32_t)(h % 1000);
}

void DeclareGlobal(int32_t) {}
int32_t StringIndex(const char*) { return 0; }

const SCompileHost FUZZ_HOST = {GetText,          ErrorCompile, ClearError, ErrorFlag,     FunctionResolve,
                                FunctionArgCount, ResolveName,  VariableId, DeclareGlobal, StringIndex};

void CompileOnce(bool expression)
{
    STokenList tokens{};
    SResolvedList items{};
    SParseNode root{};
    if (Code_Phase1_Tokenize(nullptr, &tokens) && Code_Phase2_Resolve(nullptr, &tokens, &items)) {
        bool parsed = expression ? Code_Phase3_ParseExpression(nullptr, &items, &root)
                                 : Code_Phase3_ParseProgram(nullptr, &items, &root);
        if (parsed && Code_Phase4_Fold(nullptr, &root)) {
            CCodeGen gen;
            gen.Init();
            gen.CreateBuffers(16, 16);
            if (expression) gen.ExpressionCode(&root);
            else gen.Program(&root);
            uint8_t *code, *debug;
            int32_t codeLength, debugLength;
            gen.TakeBuffers(&code, &codeLength, &debug, &debugLength);
            gen.FreeTypeStack();
            if (code) MemoryManager_Free(code);
            if (debug) MemoryManager_Free(debug);
        }
    }
    Code_FreeTree(&root, false);
    Code_Phase2_Free(&items);
    Code_Phase1_FreeTokens(&tokens);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Code_Compile_SetHost(&FUZZ_HOST);
    s_Text.assign((const char*)data, size);
    CompileOnce(false);
    CompileOnce(true);
    return 0;
}
