/*
 * Wraps the window library's clipboard calls, answering empty or false whenever its video
 * subsystem has not been started.
 */
#include "platform/Clipboard.h"

#include <SDL.h>

namespace {

bool VideoStarted() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

} // namespace

bool Clipboard_HasText()
{
    return VideoStarted() && SDL_HasClipboardText();
}

bool Clipboard_SetText(const char* text)
{
    return text && VideoStarted() && SDL_SetClipboardText(text) == 0;
}

std::string Clipboard_GetText()
{
    std::string out;
    if (!Clipboard_HasText()) return out;
    char* text = SDL_GetClipboardText();
    if (text) out = text;
    // The library's copy is freed once it was copied into out.
    SDL_free(text);
    return out;
}
