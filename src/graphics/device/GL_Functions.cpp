/*
 * Defines one null function pointer for each entry in the header's list, fills them from the
 * current SDL OpenGL context, and pins the driver libraries already mapped so they stay loaded
 * until the process exits.
 */
#include "graphics/device/GL_Functions.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include "base/Console.h"

#define FW_GL_DEFINE(type, name) type fwgl##name = nullptr;
FW_GL_FUNCTIONS(FW_GL_DEFINE)
#undef FW_GL_DEFINE

void GL_KeepDriverLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* n = info->dlpi_name;
            // With RTLD_NOLOAD, dlopen loads nothing new and only takes a reference on a library
            // already mapped. RTLD_NODELETE keeps that library mapped when its reference count
            // later drops.
            if (n && n[0] && (std::strstr(n, "EGL") || std::strstr(n, "GL") || std::strstr(n, "glapi") ||
                              std::strstr(n, "dri") || std::strstr(n, "gallium") || std::strstr(n, "LLVM")))
                dlopen(n, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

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
