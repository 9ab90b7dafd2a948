#include "graphics/device/GL_Functions.h"

#include <SDL2/SDL.h>

#include "base/Console.h"

#define FW_GL_DEFINE(type, name) type fwgl##name = nullptr;
FW_GL_FUNCTIONS(FW_GL_DEFINE)
#undef FW_GL_DEFINE

bool GL_LoadFunctions()
{
    bool ok = true;
#define FW_GL_LOAD(type, name)                                                         \
    fwgl##name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));          \
    if (fwgl##name == nullptr) {                                                       \
        g_DebugConsole->Output("OpenGL entry point gl%s is missing\n", #name);         \
        ok = false;                                                                    \
    }
    FW_GL_FUNCTIONS(FW_GL_LOAD)
#undef FW_GL_LOAD
    return ok;
}
