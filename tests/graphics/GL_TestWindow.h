// A hidden SDL window that can carry an OpenGL 3.3 core context, for the
// render tests (SDL_VIDEODRIVER=offscreen gives one on Mesa's llvmpipe).
#pragma once

#include <SDL2/SDL.h>

struct GLTestWindow {
    SDL_Window* window = nullptr;

    bool Open(int width, int height)
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        window = SDL_CreateWindow("fw test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        return window != nullptr;
    }
    ~GLTestWindow()
    {
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};
