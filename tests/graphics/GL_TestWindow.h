// A hidden SDL window that can carry an OpenGL 3.3 core context, for the
// render tests (SDL_VIDEODRIVER=offscreen gives one on Mesa's llvmpipe).
#pragma once

#include "graphics/device/GL_Functions.h"

#include <SDL2/SDL.h>

#include <cstring>

struct GLTestWindow {
    SDL_Window* window = nullptr;

    bool Open(int width, int height)
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        window = SDL_CreateWindow("fw test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window == nullptr) return false;
        PinDriver();
        return true;
    }
    ~GLTestWindow()
    {
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

private:
    // The GL driver keeps a few allocations for the life of the process and
    // is unloaded at exit, before the leak checker of sanitizer builds runs;
    // kept loaded, its frames can be named (and are suppressed by name).
    static void PinDriver()
    {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_Window* probe = SDL_CreateWindow("probe", 0, 0, 8, 8, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (probe == nullptr) return;
        if (SDL_GLContext c = SDL_GL_CreateContext(probe)) {
            GL_KeepDriverLoaded();
            SDL_GL_DeleteContext(c);
        }
        SDL_DestroyWindow(probe);
    }
};
