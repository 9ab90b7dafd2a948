#include "script/compiler/Code_CompileStream.h"

#include "script/compiler/Code_Phase4.h"

#include <string>
#include <vector>

namespace {

// While a statement is folded the parse goes on after it, and a parse error
// further on is the one to report: folding errors are kept here instead (the
// first one, as the error record keeps), and so are the globals the
// generator declares, which only a compile that succeeds declares.
struct SStreamState {
    CCode* code = nullptr;
    CCodeGen* gen = nullptr;
    const SCompileHost* outer = nullptr;
    bool failed = false;
    int32_t errorAt = 0;
    std::string message;
    std::vector<int32_t> globals;
};
SStreamState* s_State = nullptr;

const char* KeptGetText(CCode* code) { return s_State->outer->GetText(code); }
void KeptError(CCode*, int32_t position, const char* message)
{
    if (s_State->failed) return;
    s_State->failed = true;
    s_State->errorAt = position;
    s_State->message = message ? message : "";
}
void KeptClearError() { s_State->failed = false; }
bool KeptErrorFlag() { return s_State->failed; }
bool KeptFunctionResolve(const char* name, int32_t* id) { return s_State->outer->FunctionResolve(name, id); }
int32_t KeptFunctionArgCount(int32_t id) { return s_State->outer->FunctionArgCount(id); }
bool KeptResolveName(const char* name, SValue* out) { return s_State->outer->ResolveName(name, out); }
int32_t KeptVariableId(const char* name) { return s_State->outer->VariableId(name); }
void KeptDeclareGlobal(int32_t slot) { s_State->globals.push_back(slot); }
int32_t KeptStringIndex(const char* text) { return s_State->outer->StringIndex(text); }

const SCompileHost s_KeptHost = {KeptGetText,   KeptError,       KeptClearError,     KeptErrorFlag,
                                 KeptFunctionResolve, KeptFunctionArgCount, KeptResolveName, KeptVariableId,
                                 KeptDeclareGlobal,   KeptStringIndex};

void TakeStatement(void* context, SParseNode* statement)
{
    SStreamState* state = (SStreamState*)context;
    if (state->failed) return; // the compile fails: nothing more to fold
    s_State = state;
    Code_Compile_SetHost(&s_KeptHost);
    if (Code_Phase4_FoldMore(state->code, statement)) state->gen->Statement(statement);
    Code_Compile_SetHost(state->outer);
    s_State = nullptr;
}

} // namespace

bool Code_Compile_ProgramStreamed(CCode* code, const SResolvedList* items, SParseNode* root, CCodeGen* gen)
{
    SStreamState state;
    state.code = code;
    state.gen = gen;
    state.outer = Code_Compile_GetHost();
    Code_Phase4_Start();
    const SStatementSink sink = {TakeStatement, &state};
    if (!Code_Phase3_ParseProgramStreamed(code, items, root, &sink)) return false;
    if (state.failed) {
        Code_Compile_Error(code, state.errorAt, state.message.c_str());
        return false;
    }
    // What the parser kept (a program in braces, or none: then an empty
    // block), after the statements folded before it.
    if (!Code_Phase4_FoldMore(code, root)) return false;
    for (int32_t slot : state.globals) state.outer->DeclareGlobal(slot);
    gen->Program(root);
    return true;
}
