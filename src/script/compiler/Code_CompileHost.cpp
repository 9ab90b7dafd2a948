#include "script/compiler/Code_CompileHost.h"

#include "base/MemoryManager.h"
#include "base/Service.h"

#include <cstring>

void CodeValue_Free(SValue* v)
{
    SValue_Free(v);
    SValue_SetReal(v, 0.0);
}

void CodeValue_SetString(SValue* v, const char* text, int32_t length)
{
    char* copy = (char*)MemoryManager_AllocNoClear(length + 1);
    if (length > 0) std::memcpy(copy, text, (size_t)length);
    copy[length] = 0;
    SValue_Free(v);
    SValue_TakeString(v, copy);
}

namespace {

// Errors recorded while no engine host is installed: the flag only, so that
// the phases stop at the first error exactly as they do under the engine.
bool s_DefaultErrorFlag = false;

const char* Default_GetText(CCode*)
{
    FW_SERVICE_NOT_BUILT();
    return nullptr;
}

void Default_ErrorCompile(CCode*, int32_t, const char*)
{
    s_DefaultErrorFlag = true;
}

void Default_ClearError()
{
    s_DefaultErrorFlag = false;
}

bool Default_ErrorFlag()
{
    return s_DefaultErrorFlag;
}

bool Default_FunctionResolve(const char*, int32_t* id)
{
    FW_SERVICE_NOT_BUILT();
    *id = -1;
    return false;
}

int32_t Default_FunctionArgCount(int32_t)
{
    FW_SERVICE_NOT_BUILT();
    return -100;
}

bool Default_ResolveName(const char*, SValue*)
{
    FW_SERVICE_NOT_BUILT();
    return false;
}

int32_t Default_VariableId(const char*)
{
    // Without the variable table every name gets the first user slot: code
    // still parses, and nothing pretends the name was registered.
    FW_SERVICE_NOT_BUILT();
    return 100000;
}

void Default_DeclareGlobal(int32_t)
{
    FW_SERVICE_NOT_BUILT();
}

int32_t Default_StringIndex(const char*)
{
    FW_SERVICE_NOT_BUILT();
    return -1;
}

const SCompileHost s_DefaultHost = {
    Default_GetText,         Default_ErrorCompile,     Default_ClearError,  Default_ErrorFlag,
    Default_FunctionResolve, Default_FunctionArgCount, Default_ResolveName, Default_VariableId,
    Default_DeclareGlobal,   Default_StringIndex,
};

const SCompileHost* s_Host = &s_DefaultHost;

} // namespace

const SCompileHost* Code_Compile_GetHost()
{
    return s_Host;
}

void Code_Compile_SetHost(const SCompileHost* host)
{
    s_Host = host ? host : &s_DefaultHost;
}

void Code_Compile_Error(CCode* code, int32_t position, const char* message)
{
    s_Host->ErrorCompile(code, position, message);
}

void Code_Compile_ClearError()
{
    s_Host->ClearError();
}

bool Code_Compile_ErrorFlag()
{
    return s_Host->ErrorFlag();
}
