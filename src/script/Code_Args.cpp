/*
 * Reads built-in function arguments out of an SValue array and turns each accepted kind into a
 * real, an integer, a pointer or text. When a kind is refused, it raises a runtime error that
 * names the current built-in and the argument's position. After that error the checked readers
 * return a fallback so the caller can carry on, while Arg_RealOrZero returns 0.0 without an error.
 * Arg_Check, Arg_CountIs and Arg_AllReals compare whole kind words and report through
 * Code_Error_Runtime with its second argument false.
 */
#include "script/Code_Args.h"

#include "script/Code_Function.h"
#include "script/VM_Error.h"

#include <cstdarg>

namespace {

const char* const NUMBER_MESSAGE = "%s argument %d incorrect type expecting a Number";

// The index is 0-based but the message counts from 1, so a wrong third argument (index 2) is
// reported as argument 3.
void WrongKind(const char* message, int32_t index) { VM_RuntimeError(message, Code_Function_CurrentName(), index + 1); }

} // namespace

double Arg_RealSlow(const SValue* args, int32_t index)
{
    const SValue* v = &args[index];
    switch (SValue_Kind(v)) {
    case VALUE_REAL: return v->val; // a real carrying a container mark
    case VALUE_INT64: return (double)v->v64;
    case VALUE_INT32: return (double)v->v32;
    // A pointer-kind value is accepted as a number and converted to its real value.
    case VALUE_PTR: return (double)v->ptr;
    default:
        WrongKind(NUMBER_MESSAGE, index);
        return 0.0;
    }
}

double Arg_RealOrZero(const SValue* args, int32_t index)
{
    const SValue* v = &args[index];
    switch (SValue_Kind(v)) {
    case VALUE_REAL: return v->val;
    case VALUE_INT64: return (double)v->v64;
    case VALUE_INT32: return (double)v->v32;
    case VALUE_PTR: return (double)v->ptr;
    default: return 0.0;
    }
}

int32_t Arg_Int32(const SValue* args, int32_t index)
{
    const SValue* v = &args[index];
    switch (SValue_Kind(v)) {
    case VALUE_REAL: return Real_ToInt32(v->val);
    case VALUE_INT64: return (int32_t)(uint32_t)(uint64_t)v->v64; // low 32 bits
    case VALUE_INT32: return v->v32;
    default:
        WrongKind(NUMBER_MESSAGE, index);
        return 0;
    }
}

int64_t Arg_Int64(const SValue* args, int32_t index)
{
    const SValue* v = &args[index];
    switch (SValue_Kind(v)) {
    case VALUE_REAL: return Real_ToInt64(v->val);
    case VALUE_INT64: return v->v64;
    case VALUE_INT32: return v->v32;
    default:
        WrongKind(NUMBER_MESSAGE, index);
        return 0;
    }
}

intptr_t Arg_Pointer(const SValue* args, int32_t index)
{
    const SValue* v = &args[index];
    switch (SValue_Kind(v)) {
    case VALUE_REAL: return Real_ToIntPtr(v->val);
    case VALUE_INT64: return (intptr_t)v->v64; // the pointer-sized part: all of it here
    case VALUE_INT32: return v->v32;
    case VALUE_PTR: return v->ptr;
    default:
        WrongKind("%s argument %d incorrect type expecting a Number or Pointer", index);
        // A refused pointer gives -1, where the number readers give 0.
        return -1;
    }
}

const char* Arg_String(const SValue* args, int32_t index)
{
    const SValue* v = &args[index];
    if (SValue_Kind(v) == VALUE_STRING) return v->str;
    WrongKind("%s argument %d incorrect type expecting a String", index);
    return nullptr;
}

bool Arg_Check(int32_t argc, const SValue* args, int32_t expected, ...)
{
    // The count is checked before va_start, so on a count mismatch no kinds are read from the
    // variadic list.
    if (argc != expected) {
        Code_Error_Runtime("Illegal argument count", false);
        return false;
    }
    va_list kinds;
    va_start(kinds, expected);
    bool ok = true;
    for (int32_t i = 0; i < expected; ++i) {
        // The kinds passed through the ellipsis undergo default argument promotion to int, so each
        // is read as int and widened to compare with the whole 32-bit kind word.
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

bool Arg_CountIs(int32_t argc, int32_t expected)
{
    if (argc == expected) return true;
    Code_Error_Runtime("Illegal argument count", false);
    return false;
}

// Only the first n arguments are checked, and there is no count check; n of 0 returns true.
bool Arg_AllReals(const SValue* args, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (args[i].kind != (uint32_t)VALUE_REAL) {
            Code_Error_Runtime("Illegal argument type", false);
            return false;
        }
    return true;
}
