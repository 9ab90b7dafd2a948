// The URL built-ins: opening a web address, or a saved or included file,
// with the desktop's program for it, and the domain the game runs on.

#include <cctype>
#include <cstring>

#include "base/LoadSave.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/platform/Zuzo_FunctionsM.h"
#include "script/Code_Args.h"
#include "script/VM_Error.h"

namespace {

void RuntimeError(const char* message) { Code_Error_Runtime(message, false); }


FW_BUILTIN(F_UrlGetDomain) { SValue_SetString(result, "localhost"); }

// "file:/" at the start in any letter case.
bool IsFileScheme(const char* text)
{
    static const char kFile[] = "file:/";
    for (int i = 0; i < 6; ++i)
        if (std::tolower((unsigned char)text[i]) != kFile[i]) return false;
    return true;
}

void OpenUrlArgument(SValue* result, int32_t argc, SValue* args)
{
    SValue_SetReal(result, 0.0);
    if (!Arg_CountIs(argc, 1)) return;
    if (!SValue_IsString(&args[0])) {
        RuntimeError("Illegal argument type");
        return;
    }
    const char* text = args[0].str ? args[0].str : "";
    const char* colon = std::strchr(text, ':');
    if (!colon || colon == text + 1) {
        // No scheme (or a drive letter): a saved file or a file of the game.
        char path[1024] = "";
        if (LoadSave_SaveFileExists(text)) LoadSave_MapSavePath(path, sizeof path, text);
        else if (LoadSave_GameFileExists(text)) LoadSave_MapLoadPath(path, sizeof path, text);
        else {
            RuntimeError("Protocol missing from URL. Should start with http, https, mailto etc or reference a saved "
                         "or included file.");
            return;
        }
        if (path[0]) {
            SValue_SetReal(result, ZuzoM_OpenFile(path));
            return;
        }
    }
    if (IsFileScheme(text)) {
        RuntimeError("file URI protocol not support.");
        return;
    }
    SValue_SetReal(result, OpenURL(text));
}

// The ext and full forms open their first argument only.
FW_BUILTIN(F_UrlOpen) { OpenUrlArgument(result, argc > 0 ? 1 : argc, args); }

const SBuiltinBinding kUrlRows[] = {
    {"url_open", F_UrlOpen, 1},
    {"url_open_ext", F_UrlOpen, 2},
    {"url_open_full", F_UrlOpen, 3},
    {"url_get_domain", F_UrlGetDomain, 1},
    {"Zuzo_OpenURL", F_UrlOpen, 1},
    {"Zuzo_OpenURL_ext", F_UrlOpen, 2},
    {"Zuzo_OpenURL_full", F_UrlOpen, 3},
};

} // namespace

FW_BINDINGS(g_UrlBindings, kUrlRows);
