// The graphics engine started for a benchmark: a hidden 640 x 480 window on
// llvmpipe (SDL_VIDEODRIVER=offscreen unless the environment says
// otherwise) and the device on it.
#pragma once

#include <SDL2/SDL.h>

#include <cstdlib>

#include "graphics/display/Graphics_Display.h"

// False when there is no OpenGL device to be had.
inline bool GraphicsBench_Open(SDL_Window** window)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    *window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    g_ClientWidth = 640, g_ClientHeight = 480;
    return *window != nullptr && GR_D3D_Init(*window, 640, 480, 0);
}
