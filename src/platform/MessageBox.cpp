#include "platform/MessageBox.h"

#include "base/Console.h"

#include <SDL.h>
#include <unistd.h>
#include <cstring>

void Platform_FatalMessageBox(const char* text, const char* caption)
{
    // Standard error first: it needs no memory and always works.
    ssize_t r = write(2, caption, std::strlen(caption));
    r = write(2, ": ", 2);
    r = write(2, text, std::strlen(text));
    r = write(2, "\n", 1);
    (void)r;
    if (g_Headless) return;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}
