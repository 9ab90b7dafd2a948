/*
 * Implements the math built-ins: random numbers drawn from the shared generator in Common,
 * rounding and arithmetic, trigonometry in degrees and radians, distances, directions and dot
 * products, and min and max helpers that take pointers to values. Many results pass through
 * Single, which rounds to single precision, and through NearZero, so each step is rounded as
 * single-precision arithmetic would round it. PI_F is the one pi that every conversion between
 * degrees and radians shares. Math_RandomInt64 backs irandom and irandom_range, and
 * Math_PointDirection and the lengthdir pair are also callable from outside this file. kMathRows
 * binds each script name to its handler and argument count.
 */
#include "builtins/core/Function_Math.h"

#include "base/Common.h"
#include "base/RealConvert.h"
#include "base/Timing.h"
#include "builtins/Builtin_Binding.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// pi rounded to single precision and widened back: every conversion between
// degrees and radians uses it, which is what makes dsin(180) exactly 0.
constexpr double PI_F = 3.1415927410125732;
// Results of the trigonometry closer to 0 than this become exactly 0.
constexpr double TRIG_ZERO = (double)0.00001f;
// lengthdir results this close past an integer snap to it.
constexpr double LENGTHDIR_SNAP = (double)0.0001f;

// v rounded to the nearest single-precision number and widened back. Values
// beyond the single range become infinities (IEEE 754 conversion).
inline double Single(double v) { return (double)(float)v; }

// ---- random numbers ----------------------------------------------------------------------------

FW_BUILTIN(F_Random)
{
    // Common_RandomReal(1.0) is scaled by the argument.
    SValue_SetReal(result, Common_RandomReal(1.0) * Arg_Real(args, 0));
}

FW_BUILTIN(F_RandomRange)
{
    double a = Arg_Real(args, 0), b = Arg_Real(args, 1);
    // The bounds may come in either order: random_range(5, 2) draws like random_range(2, 5), from
    // 2 over a width of 3.
    double lo = a < b ? a : b;
    double width = a < b ? b - a : a - b;
    SValue_SetReal(result, Common_RandomReal(1.0) * width + lo);
}

FW_BUILTIN(F_IRandom)
{
    double x = Arg_Real(args, 0);
    // The bound is pushed one step away from zero. For 3 it is 4, so Math_RandomInt64 gives 0 to
    // 3; for -3 it is -4, giving 0 down to -3.
    double s = x < 0 ? -1.0 : 1.0;
    SValue_SetReal(result, (double)Math_RandomInt64(Real_ToInt64(x + s)));
}

FW_BUILTIN(F_IRandomRange)
{
    double a = Arg_Real(args, 0), b = Arg_Real(args, 1);
    double lo, width;
    // Example: irandom_range(5, 2) gives lo = 2 and width = 3, so the bound is 4 and results run
    // from 2 to 5, both ends included.
    if (a < b) {
        lo = a;
        width = b - a;
    } else {
        lo = b;
        width = a - b;
    }
    // 64-bit addition that wraps instead of overflowing.
    uint64_t sum = (uint64_t)Real_ToInt64(lo) + (uint64_t)Math_RandomInt64(Real_ToInt64(width + 1.0));
    SValue_SetReal(result, (double)(int64_t)sum);
}

FW_BUILTIN(F_RandomSetSeed)
{
    // The argument is wrapped into 32 bits and stored as a signed seed.
    Common_SeedRandom((int32_t)Real_ToUInt32Wrap(Arg_Real(args, 0)));
}

FW_BUILTIN(F_RandomGetSeed)
{
    // Reported as unsigned, so a seed stored as negative comes back as a value of 2^31 or more.
    SValue_SetReal(result, (double)(uint32_t)g_RandomState.seed);
}

FW_BUILTIN(F_Randomize)
{
    // XORs the sum of the clock's two 32-bit halves with the low half rotated by 16 bits, seeds
    // the generator, and returns the seed as a signed value.
    uint64_t t = (uint64_t)Timing_GetMicroseconds() + (uint64_t)g_TimerStart;
    uint32_t lo = (uint32_t)t, hi = (uint32_t)(t >> 32);
    uint32_t seed = (hi + lo) ^ ((lo >> 16) & 0xFFFFu) ^ (lo << 16);
    Common_SeedRandom((int32_t)seed);
    SValue_SetReal(result, (double)(int32_t)seed);
}

FW_BUILTIN(F_Choose)
{
    if (argc <= 0) return;
    // The chosen argument is copied whole, strings included.
    SValue_Assign(result, &args[Common_RandomInt(argc)]);
}

// ---- arithmetic and rounding -------------------------------------------------------------------

FW_BUILTIN(F_Abs)
{
    // The argument is rounded to single precision before its sign is dropped.
    SValue_SetReal(result, std::fabs(Single(Arg_Real(args, 0))));
}

FW_BUILTIN(F_Round)
{
    // Halves go to the even neighbour; outside 32 bits the x86 result, -2^31.
    SValue_SetReal(result, Arg_Round(args, 0));
}

FW_BUILTIN(F_Floor)
{
    SValue_SetReal(result, std::floor(Arg_Real(args, 0)));
}
FW_BUILTIN(F_Ceil)
{
    SValue_SetReal(result, std::ceil(Arg_Real(args, 0)));
}

FW_BUILTIN(F_Sign)
{
    double x = Arg_Real(args, 0);
    // A NaN compares as "below" here, as the x87 comparison this mirrors did.
    SValue_SetReal(result, (std::isnan(x) || x < 0) ? -1.0 : (x == 0 ? 0.0 : 1.0));
}

FW_BUILTIN(F_Frac)
{
    double whole;
    // modf keeps the sign: frac(-2.5) is -0.5.
    SValue_SetReal(result, std::modf(Arg_Real(args, 0), &whole));
}

FW_BUILTIN(F_Sqrt)
{
    double x = Arg_Real(args, 0);
    // A negative argument reports a non-fatal error and leaves the result as it was.
    if (x < 0) {
        Function_Error(false, "Cannot apply sqrt to negative number.");
        return;
    }
    SValue_SetReal(result, std::sqrt(x));
}

FW_BUILTIN(F_Sqr)
{
    double x = Arg_Real(args, 0);
    SValue_SetReal(result, x * x);
}

FW_BUILTIN(F_Exp)
{
    SValue_SetReal(result, std::exp(Arg_Real(args, 0)));
}
FW_BUILTIN(F_Ln)
{
    SValue_SetReal(result, std::log(Arg_Real(args, 0)));
}
FW_BUILTIN(F_Log2)
{
    // Computed as a ratio of natural logarithms.
    SValue_SetReal(result, std::log(Arg_Real(args, 0)) / std::log(2.0));
}
FW_BUILTIN(F_Log10)
{
    SValue_SetReal(result, std::log10(Arg_Real(args, 0)));
}
FW_BUILTIN(F_Power)
{
    SValue_SetReal(result, std::pow(Arg_Real(args, 0), Arg_Real(args, 1)));
}
FW_BUILTIN(F_Logn)
{
    // The first argument is the base.
    SValue_SetReal(result, std::log(Arg_Real(args, 1)) / std::log(Arg_Real(args, 0)));
}
FW_BUILTIN(F_DegToRad)
{
    SValue_SetReal(result, Arg_Real(args, 0) * PI_F / 180.0);
}
FW_BUILTIN(F_RadToDeg)
{
    SValue_SetReal(result, Arg_Real(args, 0) * 180.0 / PI_F);
}

template <bool Max>
FW_BUILTIN(F_MinMax)
{
    if (argc <= 0) return;
    for (int32_t i = 0; i < argc; i++) {
        // Every argument must be a plain real, checked before any comparison, so min(1, "a")
        // reports an error and sets nothing.
        if (args[i].kind != VALUE_REAL) {
            Function_Error(false, Max ? "Error max(): illegal argument; strings not permitted"
                                      : "Error min(): illegal argument; strings not permitted");
            return;
        }
    }
    double best = args[0].val;
    for (int32_t i = 1; i < argc; i++) {
        double v = args[i].val;
        // Comparisons with a NaN are false, so a NaN never replaces the best value unless it comes
        // first.
        if (Max ? v > best : v < best) best = v;
    }
    SValue_SetReal(result, best);
}

FW_BUILTIN(F_Mean)
{
    if (argc <= 0) return;
    double sum = 0;
    for (int32_t i = 0; i < argc; i++) sum += Arg_Real(args, i);
    // argc is at least 1 here, so the division is defined.
    SValue_SetReal(result, sum / argc);
}

FW_BUILTIN(F_Median)
{
    if (argc <= 0) return;
    // An insertion sort: stable, and well defined whatever a NaN does to the
    // comparisons (a library sort needs a strict weak order, which NaN breaks).
    double stackValues[16];
    // Up to 16 values stay on the stack; more go on the heap and are freed below.
    double* v = argc <= 16 ? stackValues : new double[(size_t)argc];
    for (int32_t i = 0; i < argc; i++) {
        double x = Arg_Real(args, i);
        int32_t j = i;
        // The strict comparison keeps equal values in their input order.
        while (j > 0 && x < v[j - 1]) {
            v[j] = v[j - 1];
            j--;
        }
        v[j] = x;
    }
    // For an even count this is the upper middle value: median(1, 2, 3, 4) gives 3.
    SValue_SetReal(result, v[argc / 2]);
    if (v != stackValues) delete[] v;
}

FW_BUILTIN(F_Clamp)
{
    if (argc != 3) return;
    double r = Arg_Real(args, 0), a = Arg_Real(args, 1), b = Arg_Real(args, 2);
    // The lower bound is applied first, so when a > b the upper bound wins: clamp(5, 10, 0) gives
    // 0.
    if (r < a) r = a;
    if (b < r) r = b;
    SValue_SetReal(result, r);
}

FW_BUILTIN(F_Lerp)
{
    if (argc != 3) return;
    double a = Arg_Real(args, 0), b = Arg_Real(args, 1), t = Arg_Real(args, 2);
    // t is not limited to [0, 1]: lerp(0, 10, 2) gives 20.
    SValue_SetReal(result, (b - a) * t + a);
}

// ---- trigonometry ------------------------------------------------------------------------------

double NearZero(double r) { return std::fabs(r) < TRIG_ZERO ? 0.0 : r; }
// The degrees and the product are each rounded to single precision around the multiplication by
// PI_F.
double DegreesToRadiansSingle(double degrees) { return Single(Single(degrees) * PI_F / 180.0); }
double RadiansToDegreesSingle(double radians) { return Single(radians * 180.0 / PI_F); }

typedef double (*MathFn)(double);
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }

template <MathFn Fn>
FW_BUILTIN(F_TrigRad)
{
    // The argument and the result are each rounded to single precision, and a result within
    // TRIG_ZERO of zero becomes exactly 0.
    SValue_SetReal(result, NearZero(Single(Fn(Single(Arg_Real(args, 0))))));
}

template <MathFn Fn>
FW_BUILTIN(F_TrigDeg)
{
    // Example: dsin(180) becomes PI_F in DegreesToRadiansSingle. The sine of that is about
    // -8.7e-8, which NearZero turns into exactly 0.
    SValue_SetReal(result, NearZero(Single(Fn(DegreesToRadiansSingle(Arg_Real(args, 0))))));
}

// arcsin and arccos: the argument must lie in [-1, 1] once in single precision.
template <bool Cosine, bool Degrees>
FW_BUILTIN(F_ArcSinCos)
{
    double x = Single(Arg_Real(args, 0));
    // The range check comes after rounding, so a value a hair above 1 that rounds to 1.0 passes.
    if (x < -1.0 || x > 1.0) {
        Function_Error(false, Cosine ? "Error in function arccos()." : "Error in function arcsin().");
        return;
    }
    double r = Single(Cosine ? std::acos(x) : std::asin(x));
    SValue_SetReal(result, NearZero(Degrees ? RadiansToDegreesSingle(r) : r));
}

template <bool Degrees>
FW_BUILTIN(F_ArcTan)
{
    double r = Single(std::atan(Single(Arg_Real(args, 0))));
    SValue_SetReal(result, NearZero(Degrees ? RadiansToDegreesSingle(r) : r));
}

template <bool Degrees>
FW_BUILTIN(F_ArcTan2)
{
    // The first argument is y and the second x, as for std::atan2, so arctan2(1, 0) gives about
    // pi/2.
    double r = Single(std::atan2(Single(Arg_Real(args, 0)), Single(Arg_Real(args, 1))));
    SValue_SetReal(result, NearZero(Degrees ? RadiansToDegreesSingle(r) : r));
}

// ---- geometry ----------------------------------------------------------------------------------

FW_BUILTIN(F_PointDistance)
{
    // Arguments are x1, y1, x2, y2, and each coordinate is rounded to single precision before
    // subtracting.
    double dx = Single(Arg_Real(args, 2)) - Single(Arg_Real(args, 0));
    double dy = Single(Arg_Real(args, 3)) - Single(Arg_Real(args, 1));
    SValue_SetReal(result, Single(std::sqrt(Single(dx * dx + dy * dy))));
}

FW_BUILTIN(F_PointDistance3D)
{
    double dx = Single(Arg_Real(args, 3)) - Single(Arg_Real(args, 0));
    double dy = Single(Arg_Real(args, 4)) - Single(Arg_Real(args, 1));
    double dz = Single(Arg_Real(args, 5)) - Single(Arg_Real(args, 2));
    SValue_SetReal(result, Single(std::sqrt(Single(dx * dx + dy * dy + dz * dz))));
}

FW_BUILTIN(F_PointDirection)
{
    SValue_SetReal(result, Math_PointDirection(Arg_Float(args, 0), Arg_Float(args, 1), Arg_Float(args, 2),
                                               Arg_Float(args, 3)));
}

FW_BUILTIN(F_LengthDirX)
{
    SValue_SetReal(result, Math_LengthDirX(Arg_Float(args, 0), Arg_Float(args, 1)));
}

FW_BUILTIN(F_LengthDirY)
{
    SValue_SetReal(result, Math_LengthDirY(Arg_Float(args, 0), Arg_Float(args, 1)));
}

FW_BUILTIN(F_DotProduct)
{
    double x1 = Arg_Real(args, 0), y1 = Arg_Real(args, 1), x2 = Arg_Real(args, 2), y2 = Arg_Real(args, 3);
    SValue_SetReal(result, y1 * y2 + x1 * x2);
}

FW_BUILTIN(F_DotProduct3D)
{
    double x1 = Arg_Real(args, 0), y1 = Arg_Real(args, 1), z1 = Arg_Real(args, 2);
    double x2 = Arg_Real(args, 3), y2 = Arg_Real(args, 4), z2 = Arg_Real(args, 5);
    SValue_SetReal(result, (y1 * y2 + x1 * x2) + z1 * z2);
}

// Length of a vector, with the sum of squares and the root each rounded to single precision.
double LengthSingle(double x, double y, double z) { return Single(std::sqrt(Single(x * x + y * y + z * z))); }

// Zero-length vectors are not checked: the division gives NaN or an infinity.
FW_BUILTIN(F_DotProductNormalised)
{
    double x1 = Single(Arg_Real(args, 0)), y1 = Single(Arg_Real(args, 1));
    double x2 = Single(Arg_Real(args, 2)), y2 = Single(Arg_Real(args, 3));
    double dot = y1 * y2 + x1 * x2;
    SValue_SetReal(result, dot / (LengthSingle(x1, y1, 0) * LengthSingle(x2, y2, 0)));
}

FW_BUILTIN(F_DotProduct3DNormalised)
{
    double x1 = Single(Arg_Real(args, 0)), y1 = Single(Arg_Real(args, 1)), z1 = Single(Arg_Real(args, 2));
    double x2 = Single(Arg_Real(args, 3)), y2 = Single(Arg_Real(args, 4)), z2 = Single(Arg_Real(args, 5));
    double dot = (y1 * y2 + x1 * x2) + z1 * z2;
    SValue_SetReal(result, dot / (LengthSingle(x1, y1, z1) * LengthSingle(x2, y2, z2)));
}

FW_BUILTIN(F_MathSetEpsilon)
{
    // A non-real argument or a wrong count is ignored without an error.
    if (argc != 1 || args[0].kind != VALUE_REAL) return;
    double e = args[0].val;
    // The accepted range is [0, 1); anything else, NaN included, raises a fatal error.
    if (e >= 0 && e < 1) g_MathEpsilon = e;
    else Function_Error(true, "math_set_epsilon :: value should be greater than or equal to 0 and less than 1");
}

FW_BUILTIN(F_MathGetEpsilon) { SValue_SetReal(result, g_MathEpsilon); }

FW_BUILTIN(F_AngleDifference)
{
    if (argc != 2 || args[0].kind != VALUE_REAL || args[1].kind != VALUE_REAL) {
        Function_Error(true, "angle_difference: illegal argument or argument count");
        return;
    }
    // Trace of angle_difference(10, 350): d = -340, fmod keeps the sign so e = -340, e + 540 =
    // 200, fmod gives 200, and the result is 20. With the arguments swapped, d = 340, 880 mod 360
    // is 160, and the result is -20. Adding 540 makes the second fmod's operand positive for every
    // e, so results lie in [-180, 180).
    double d = Single(Single(args[0].val) - Single(args[1].val));
    double e = Single(std::fmod(d, 360.0));
    double f = Single(std::fmod(Single(e + 540.0), 360.0));
    SValue_SetReal(result, f - 180.0);
}

// ---- min and max of values for compiled code ---------------------------------------------------

template <bool Max>
SValue* MinMaxOfValues(SValue* result, int32_t count, SValue** values)
{
    // An empty list gives 0 rather than an error.
    if (count <= 0) {
        SValue_SetReal(result, 0.0);
        return result;
    }
    // The whole original value is returned rather than its real reading, so a string that wins
    // stays a string.
    SValue_Assign(result, values[0]);
    double kept = Arg_Real(values[0], 0);
    for (int32_t i = 1; i < count; i++) {
        double v = Arg_Real(values[i], 0);
        // Ties keep the earlier value.
        if (Max ? v > kept : v < kept) {
            SValue_Assign(result, values[i]);
            kept = v;
        }
    }
    return result;
}

} // namespace

// ---- shared helpers ----------------------------------------------------------------------------

void Function_Error(bool fatal, const char* format, ...)
{
    // Longer messages are cut to 1023 characters.
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    // Fatal errors go to VM_RuntimeError; others are reported through Code_Error_Runtime as
    // non-fatal.
    if (fatal) VM_RuntimeError("%s", message);
    else Code_Error_Runtime(message, false);
}

int64_t Math_RandomInt64(int64_t n)
{
    // Guards the modulo below against a zero divisor.
    if (n == 0) return 0;
    uint32_t a = Common_NextRandom();
    uint32_t b = Common_NextRandom();
    // Builds a 63-bit draw from two 32-bit outputs, with the top bit of the second cleared.
    uint64_t r = ((uint64_t)(b & 0x7FFFFFFFu) << 32) | a;
    // |n| in unsigned arithmetic: -2^63, which a 64-bit irandom of a huge or
    // NaN argument produces, has no signed magnitude.
    uint64_t magnitude = n < 0 ? 0 - (uint64_t)n : (uint64_t)n;
    uint64_t m = r % magnitude;
    // The result takes the sign of n, and its magnitude is below |n|.
    return n < 0 ? -(int64_t)m : (int64_t)m;
}

float Math_PointDirection(float x1, float y1, float x2, float y2)
{
    // The differences are taken in double, then rounded to single precision.
    float dx = (float)((double)x2 - (double)x1);
    float dy = (float)((double)y2 - (double)y1);
    // Vertical cases skip atan2. y grows downward, so a positive dy points to 270.
    if (dx == 0.0f) {
        if (dy > 0) return 270.0f;
        if (dy < 0) return 90.0f;
        return 0.0f;
    }
    // Example: from (0,0) to (1,1), atan2 gives 45 degrees and the result is 360 - 45 = 315; to
    // (1,-1) it gives -45 and the result is 45.
    double d = Single(Single(std::atan2((double)dy, (double)dx)) * 180.0 / PI_F);
    if (d <= 0) return (float)(0.0 - d); // 0 - d rather than -d: straight right is +0, not -0
    return (float)(360.0 - d);
}

namespace {

// Values just past an integer (away from zero) snap to it; 4.99997 stays.
float SnapLengthDir(float v)
{
    double whole;
    double fraction = std::modf((double)v, &whole);
    return std::fabs(fraction) < LENGTHDIR_SNAP ? (float)whole : v;
}

} // namespace

float Math_LengthDirX(float length, float direction)
{
    double c = Single(std::cos(DegreesToRadiansSingle(direction)));
    // Example: lengthdir_x(10, 90) multiplies 10 by a cosine of about -4.4e-8 rather than 0, and
    // the snap turns the product into zero.
    return SnapLengthDir((float)(c * length));
}

float Math_LengthDirY(float length, float direction)
{
    double s = Single(std::sin(DegreesToRadiansSingle(direction)));
    // Negated because y grows downward: lengthdir_y(10, 90) gives -10.
    return SnapLengthDir((float)(-(s * length)));
}

// Unlike the min and max built-ins, these do not reject strings: each value is read with Arg_Real.
SValue* Math_MinOfValues(SValue* result, int32_t count, SValue** values) { return MinMaxOfValues<false>(result, count, values); }
SValue* Math_MaxOfValues(SValue* result, int32_t count, SValue** values) { return MinMaxOfValues<true>(result, count, values); }

// ---- registration ------------------------------------------------------------------------------

namespace {

// min3 and max3 reuse the min and max bodies with a fixed count of 3.
const SBuiltinBinding kMathRows[] = {
    {"random", F_Random, 1},
    {"random_range", F_RandomRange, 2},
    {"irandom", F_IRandom, 1},
    {"irandom_range", F_IRandomRange, 2},
    {"random_set_seed", F_RandomSetSeed, 1},
    {"random_get_seed", F_RandomGetSeed, 0},
    {"randomize", F_Randomize, 0},
    {"abs", F_Abs, 1},
    {"round", F_Round, 1},
    {"floor", F_Floor, 1},
    {"ceil", F_Ceil, 1},
    {"sign", F_Sign, 1},
    {"frac", F_Frac, 1},
    {"sqrt", F_Sqrt, 1},
    {"sqr", F_Sqr, 1},
    {"exp", F_Exp, 1},
    {"ln", F_Ln, 1},
    {"log2", F_Log2, 1},
    {"log10", F_Log10, 1},
    {"sin", F_TrigRad<Sin>, 1},
    {"cos", F_TrigRad<Cos>, 1},
    {"tan", F_TrigRad<Tan>, 1},
    {"arcsin", F_ArcSinCos<false, false>, 1},
    {"arccos", F_ArcSinCos<true, false>, 1},
    {"arctan", F_ArcTan<false>, 1},
    {"arctan2", F_ArcTan2<false>, 2},
    {"dsin", F_TrigDeg<Sin>, 1},
    {"dcos", F_TrigDeg<Cos>, 1},
    {"dtan", F_TrigDeg<Tan>, 1},
    {"darcsin", F_ArcSinCos<false, true>, 1},
    {"darccos", F_ArcSinCos<true, true>, 1},
    {"darctan", F_ArcTan<true>, 1},
    {"darctan2", F_ArcTan2<true>, 2},
    {"degtorad", F_DegToRad, 1},
    {"radtodeg", F_RadToDeg, 1},
    {"power", F_Power, 2},
    {"logn", F_Logn, 2},
    {"min", F_MinMax<false>, -1},
    {"max", F_MinMax<true>, -1},
    {"min3", F_MinMax<false>, 3},
    {"max3", F_MinMax<true>, 3},
    {"mean", F_Mean, -1},
    {"median", F_Median, -1},
    {"choose", F_Choose, -1},
    {"clamp", F_Clamp, 3},
    {"lerp", F_Lerp, 3},
    {"point_distance", F_PointDistance, 4},
    {"point_direction", F_PointDirection, 4},
    {"lengthdir_x", F_LengthDirX, 2},
    {"lengthdir_y", F_LengthDirY, 2},
    {"point_distance_3d", F_PointDistance3D, 6},
    {"dot_product", F_DotProduct, 4},
    {"dot_product_normalised", F_DotProductNormalised, 4},
    {"dot_product_3d", F_DotProduct3D, 6},
    {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6},
    {"math_set_epsilon", F_MathSetEpsilon, 1},
    {"math_get_epsilon", F_MathGetEpsilon, 0},
    {"angle_difference", F_AngleDifference, 2},
};

} // namespace

FW_BINDINGS(g_MathBindings, kMathRows);
