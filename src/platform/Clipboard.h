// The desktop's clipboard text through the window library. The clipboard
// needs the library's video (the window starts it); without it the
// clipboard is empty and keeps nothing.
#pragma once

#include <string>

// Whether the clipboard holds text (an empty text counts as none).
bool Clipboard_HasText();
// Puts UTF-8 text on the clipboard; an empty text clears it. False without
// video or when the clipboard refused it.
bool Clipboard_SetText(const char* text);
// The clipboard's UTF-8 text; empty when it holds none.
std::string Clipboard_GetText();
