/*
 * Checks a built-in's argument count and then each argument's kind word against a variadic list of
 * kinds, stopping at the first mismatch with a non-fatal run-time error.
 */
#include "builtins/core/Function_CheckArgs.h"

#include "script/VM_Error.h"

#include <cstdarg>

bool Function_CheckArgs(int32_t argc, const SValue* args, int32_t expected, ...)
{
    if (argc != expected) {
        Code_Error_Runtime("Illegal argument count", false);
        return false;
    }
    va_list kinds;
    va_start(kinds, expected);
    bool ok = true;
    for (int32_t i = 0; i < expected; ++i) {
        // Kind words arrive promoted to int through the variadic list, so each is read as int and
        // turned back into the unsigned kind word.
        uint32_t kind = (uint32_t)va_arg(kinds, int);
        if (args[i].kind != kind) {
            Code_Error_Runtime("Illegal argument type", false);
            ok = false;
            break;
        }
    }
    va_end(kinds);
    return ok;
}
