// Message boxes on SDL. With -headless, or when no display can show one, the
// text goes to standard error and the box is answered without waiting.
#pragma once

// Shows a fatal error; must not allocate much, it runs when memory is gone.
void Platform_FatalMessageBox(const char* text, const char* caption);
