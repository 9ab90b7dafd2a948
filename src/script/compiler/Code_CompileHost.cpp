/*
 * Installs and reads the compile host the phases use, falling back to the engine's own when none
 * is set, and sends the error calls to whichever host is current; also gives the value helpers
 * that release a constant or store an owned copy of some text in it.
 */
#include "script/compiler/Code_CompileHost.h"

#include "base/MemoryManager.h"
#include "script/compiler/Code_CompileEngine.h"

#include <cstring>

void CodeValue_Free(SValue* v)
{
    SValue_Free(v);
    // Left as the real 0, so the value can be freed again or overwritten without a second release.
    SValue_SetReal(v, 0.0);
}

void CodeValue_SetString(SValue* v, const char* text, int32_t length)
{
    // The copy is made before the old value is released, so `text` may point into the value's own
    // string.
    char* copy = (char*)MemoryManager_AllocNoClear(length + 1);
    if (length > 0) std::memcpy(copy, text, (size_t)length);
    copy[length] = 0;
    SValue_Free(v);
    SValue_TakeString(v, copy);
}

namespace {

// The host in use; null means the engine's own tables.
const SCompileHost* s_Host = nullptr;

} // namespace

const SCompileHost* Code_Compile_GetHost()
{
    // Looked up on every call, so a host installed or removed mid-compile takes effect at once.
    return s_Host ? s_Host : Code_Compile_EngineHost();
}

void Code_Compile_SetHost(const SCompileHost* host)
{
    s_Host = host;
}

void Code_Compile_Error(CCode* code, int32_t position, const char* message)
{
    Code_Compile_GetHost()->ErrorCompile(code, position, message);
}

void Code_Compile_ClearError()
{
    Code_Compile_GetHost()->ClearError();
}

bool Code_Compile_ErrorFlag()
{
    return Code_Compile_GetHost()->ErrorFlag();
}
