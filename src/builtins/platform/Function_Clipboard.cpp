// The clipboard built-ins. Until the window's video runs the clipboard is
// empty and keeps nothing.
#include "builtins/Builtin_Binding.h"
#include "platform/Clipboard.h"
#include "script/Code_Args.h"

#include <string>

namespace {

FW_BUILTIN(F_ClipboardHasText)
{
    SValue_SetReal(result, Clipboard_HasText() ? 1.0 : 0.0);
}

// A missing or non-string argument leaves the clipboard untouched, and nothing is written to the
// result.
FW_BUILTIN(F_ClipboardSetText)
{
    const char* text = argc >= 1 ? Arg_StringOrNull(args, 0) : nullptr;
    if (text) Clipboard_SetText(text);
}

FW_BUILTIN(F_ClipboardGetText)
{
    // Presets a null string, so an empty clipboard returns it. Non-empty text is copied in its
    // place.
    SValue_SetString(result, nullptr);
    const std::string text = Clipboard_GetText();
    if (!text.empty()) SValue_SetString(result, text.c_str());
}

const SBuiltinBinding kClipboardRows[] = {
    {"clipboard_has_text", F_ClipboardHasText, 0},
    {"clipboard_set_text", F_ClipboardSetText, 1},
    {"clipboard_get_text", F_ClipboardGetText, 0},
};

} // namespace

FW_BINDINGS(g_ClipboardBindings, kClipboardRows);
