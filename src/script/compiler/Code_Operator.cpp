/*
 * Computes the language's operators on constant values in place: the result always replaces the
 * left operand, and a type mismatch, a zero divisor or an overlong string reports through the
 * current host and returns false. Truth is a real of at least 0.5, results of logic and comparison
 * are 1.0 or 0.0, and bitwise operators work on operands rounded to 32-bit integers and give back
 * reals.
 */
#include "script/compiler/Code_Operator.h"

#include "base/RealConvert.h"

#include "base/MemoryManager.h"
#include "script/compiler/Code_Phase1.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

inline bool IsReal(const SValue* v) { return v->kind == VALUE_REAL; }
inline bool IsString(const SValue* v) { return v->kind == VALUE_STRING; }

// Reports, then returns false so callers can write `return Fail(...)`.
inline bool Fail(CCode* code, int32_t position, const char* message)
{
    Code_Compile_Error(code, position, message);
    return false;
}

// A payload read as a double, whatever its kind.
inline double PayloadAsDouble(const SValue* v)
{
    double d;
    // Copying the bits reads the payload as a double without breaking aliasing rules; Compare uses
    // it only once both kinds match.
    std::memcpy(&d, &v->bits, sizeof d);
    return d;
}

inline bool InInt32Range(double d)
{
    // The lower bound is included and the upper one is not: 2147483647.0 is in range, 2147483648.0
    // is not.
    return d >= -2147483648.0 && d < 2147483648.0;
}

} // namespace

bool Code_Operator_Unary(CCode* code, int32_t position, int32_t op, SValue* value)
{
    // A string operand fails before anything is changed.
    if (!IsReal(value)) return Fail(code, position, "Wrong type of arguments to unary operator.");
    switch (op) {
    // 0.4 gives 1.0, 0.5 gives 0.0.
    case TOKEN_NOT: value->val = value->val >= 0.5 ? 0.0 : 1.0; return true;
    case TOKEN_PLUS: return true;
    case TOKEN_MINUS: value->val = -0.0 - value->val; return true;
    // Example: 5.0 becomes 5, ~5 is -6, stored as -6.0.
    case TOKEN_BITNEGATE: value->val = (double)~Real_RoundToInt32(value->val); return true;
    default: return Fail(code, position, "Internal error: unknown unary operator.");
    }
}

namespace {

bool Compare(CCode* code, int32_t position, int32_t op, SValue* left, const SValue* right)
{
    // Mixed kinds never compare, not even for equality.
    if (left->kind != right->kind) return Fail(code, position, "Cannot compare arguments.");
    double diff;
    if (IsString(left)) {
        const char* a = left->str ? left->str : "";
        const char* b = right->str ? right->str : "";
        int c = std::strcmp(a, b);   // compares as unsigned bytes
        // The strcmp result is reduced to -1, 0 or 1, so strings and reals share the switch below.
        diff = c < 0 ? -1.0 : (c > 0 ? 1.0 : 0.0);
    } else {
        // Example: 2 < 3 gives diff -1, so TOKEN_LESS yields 1.0.
        diff = PayloadAsDouble(left) - PayloadAsDouble(right);
    }
    bool result;
    switch (op) {
    case TOKEN_LESS: result = diff < 0; break;
    case TOKEN_LESSEQUAL: result = diff <= 0; break;
    case TOKEN_NOTEQUAL: result = diff != 0; break;
    case TOKEN_GREATEREQUAL: result = diff >= 0; break;
    case TOKEN_GREATER: result = diff > 0; break;
    default: result = diff == 0; break;   // "=" and "=="
    }
    // The result is a real even when both operands were strings.
    SValue_SetReal(left, result ? 1.0 : 0.0);
    return true;
}

bool BothReal(const SValue* left, const SValue* right)
{
    return IsReal(left) && IsReal(right);
}

// A real times a string: the string repeated round(n) times.
bool RepeatString(CCode* code, int32_t position, SValue* left, const SValue* right)
{
    // In the default rounding mode halves go to even: 2.5 repeats twice, 3.5 four times.
    double n = std::nearbyint(left->val);
    const char* text = right->str ? right->str : "";
    int64_t length = (int64_t)std::strlen(text);
    // NaN fails n == n and gives 0; a count past the limit is clamped to one more than it, so the
    // cast never overflows and the check below zeroes it.
    int64_t count = (n > 0 && n == n) ? (n > (double)CODE_MAX_STRING_RESULT ? CODE_MAX_STRING_RESULT + 1 : (int64_t)n) : 0;
    // Longer than a string operator may build: the empty text, as
    // string_repeat gives (a count from data must not end the game).
    if (length > 0 && count > CODE_MAX_STRING_RESULT / length) count = 0;
    int64_t total = length * count;
    char* out = (char*)MemoryManager_AllocNoClear(total + 1);
    // The text once, then what is already written doubled in each step: a
    // short text repeated a few hundred million times is a handful of large
    // copies rather than one call per repetition.
    if (total > 0) {
        std::memcpy(out, text, (size_t)length);
        // Example: "ab" with total 7 copies 2 bytes (done 4), then 3 (done 7).
        for (int64_t done = length; done < total;) {
            int64_t piece = std::min(done, total - done);
            std::memcpy(out + done, out, (size_t)piece);
            done += piece;
        }
    }
    // The terminator is written even when total is 0, giving the empty string.
    out[total] = 0;
    CodeValue_Free(left);
    left->str = out;
    left->kind = VALUE_STRING;
    return true;
}

bool Concatenate(CCode* code, int32_t position, SValue* left, const SValue* right)
{
    const char* a = left->str ? left->str : "";
    const char* b = right->str ? right->str : "";
    int64_t la = (int64_t)std::strlen(a), lb = (int64_t)std::strlen(b);
    // On failure left keeps its old text.
    if (la + lb > CODE_MAX_STRING_RESULT) return Fail(code, position, "String result too long.");
    char* out = (char*)MemoryManager_AllocNoClear(la + lb + 1);
    std::memcpy(out, a, (size_t)la);
    std::memcpy(out + la, b, (size_t)lb);
    out[la + lb] = 0;
    // Left is released only after its text was copied, since `a` points into it.
    CodeValue_Free(left);
    left->str = out;
    left->kind = VALUE_STRING;
    return true;
}

} // namespace

bool Code_Operator_Binary(CCode* code, int32_t position, int32_t op, SValue* left, const SValue* right)
{
    switch (op) {
    // TOKEN_ASSIGN is here because "=" inside an expression compares.
    case TOKEN_ASSIGN:
    case TOKEN_EQUAL:
    case TOKEN_LESS:
    case TOKEN_LESSEQUAL:
    case TOKEN_NOTEQUAL:
    case TOKEN_GREATEREQUAL:
    case TOKEN_GREATER:
        return Compare(code, position, op, left, right);

    case TOKEN_AND:
        if (!BothReal(left, right)) return Fail(code, position, "Wrong type of arguments for &&.");
        left->val = (left->val >= 0.5 && right->val >= 0.5) ? 1.0 : 0.0;
        return true;
    case TOKEN_OR:
        if (!BothReal(left, right)) return Fail(code, position, "Wrong type of arguments for ||.");
        left->val = (left->val >= 0.5 || right->val >= 0.5) ? 1.0 : 0.0;
        return true;
    case TOKEN_XOR:
        if (!BothReal(left, right)) return Fail(code, position, "Wrong type of arguments for ^^.");
        left->val = ((left->val >= 0.5) != (right->val >= 0.5)) ? 1.0 : 0.0;
        return true;

    case TOKEN_PLUS:
        if (BothReal(left, right)) {
            left->val = left->val + right->val;
            return true;
        }
        // A string and a real fail: nothing is converted.
        if (IsString(left) && IsString(right)) return Concatenate(code, position, left, right);
        return Fail(code, position, "Wrong type of arguments to +.");
    case TOKEN_MINUS:
        if (!BothReal(left, right)) return Fail(code, position, "Wrong type of arguments to -.");
        left->val = left->val - right->val;
        return true;
    case TOKEN_TIMES:
        if (BothReal(left, right)) {
            left->val = left->val * right->val;
            return true;
        }
        // Only a real on the left repeats; a string times a real fails.
        if (IsReal(left) && IsString(right)) return RepeatString(code, position, left, right);
        return Fail(code, position, "Wrong type of arguments to *.");
    case TOKEN_DIVIDE:
        if (!BothReal(left, right)) return Fail(code, position, "Wrong type of arguments to /.");
        // Only an exact zero fails, so 0.0 and -0.0 do and 1e-300 does not.
        if (right->val == 0) return Fail(code, position, "Division by 0.");
        left->val = left->val / right->val;
        return true;
    case TOKEN_DIV: {
        if (!BothReal(left, right)) return Fail(code, position, "Wrong type of arguments to div.");
        // The check is on the converted divisor, so any real that converts to 0 fails even when it
        // is not 0.
        int32_t b = Real_ToInt32(right->val);
        if (b == 0) return Fail(code, position, "Division by 0.");
        int32_t a = Real_ToInt32(left->val);
        // INT32_MIN div -1 wraps to INT32_MIN instead of trapping.
        int32_t q = (b == -1) ? (int32_t)(0u - (uint32_t)a) : a / b;
        left->val = (double)q;
        return true;
    }
    case TOKEN_MOD: {
        if (!BothReal(left, right)) return Fail(code, position, "Wrong type of arguments to mod.");
        if (right->val == 0) return Fail(code, position, "Modulo by 0.");
        double q = left->val / right->val;
        // The quotient is truncated to a 32-bit integer; beyond that range it
        // is truncated as a real, so the result keeps the sign of the left.
        double t = InInt32Range(std::trunc(q)) ? (double)Real_ToInt32(q) : std::trunc(q);
        // Example: -7 mod 3 has q -2.33, t -2, result -7 + 6 = -1; 7.5 mod 2 gives 1.5.
        left->val = left->val - right->val * t;
        return true;
    }

    case TOKEN_BITOR:
    case TOKEN_BITAND:
    case TOKEN_BITXOR: {
        if (!BothReal(left, right))
            return Fail(code, position,
                        op == TOKEN_BITOR    ? "Wrong type of arguments for |."
                        : op == TOKEN_BITAND ? "Wrong type of arguments for &."
                                             : "Wrong type of arguments for ^.");
        int32_t a = Real_RoundToInt32(left->val);
        int32_t b = Real_RoundToInt32(right->val);
        // Operands are rounded to 32-bit integers first, so 6.0 | 1.0 is 7.0.
        int32_t r = op == TOKEN_BITOR ? (a | b) : op == TOKEN_BITAND ? (a & b) : (a ^ b);
        left->val = (double)r;
        return true;
    }
    case TOKEN_SHIFTLEFT:
    case TOKEN_SHIFTRIGHT: {
        if (!BothReal(left, right))
            return Fail(code, position,
                        op == TOKEN_SHIFTLEFT ? "Wrong type of arguments for <<." : "Wrong type of arguments for >>.");
        int32_t a = Real_RoundToInt32(left->val);
        // Only the low five bits of the count are used: 33 shifts by 1, -1 by 31.
        int32_t n = Real_RoundToInt32(right->val) & 31;
        // The left shift is done unsigned, so bits pushed out of the top are dropped: 1 << 31
        // gives -2147483648; >> on a negative value brings in sign bits.
        int32_t r = op == TOKEN_SHIFTLEFT ? (int32_t)((uint32_t)a << n) : (a >> n);
        left->val = (double)r;
        return true;
    }
    default:
        return Fail(code, position, "Internal error: unknown binary operator.");
    }
}
