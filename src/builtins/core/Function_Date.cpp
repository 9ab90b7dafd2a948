// The date built-ins. All arithmetic goes through the C library's 64-bit
// time functions and broken-down calendar time. Dates before 1970 are
// handled like any other: glibc's conversions work on negative times, and a
// conversion result of -1 (one second before 1970) is a valid time, so
// failure is told apart by errno and by an explicit range check.
#include "builtins/core/Function_Date.h"

#include "base/RealConvert.h"
#include "builtins/Builtin_Binding.h"
#include "builtins/core/Function_Misc.h"
#include "script/Code_Args.h"
#include "script/Code_Function.h"
#include "script/VM_Error.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstring>
#include <locale.h>

uint8_t g_DateUseLocalTime = 1;

namespace {

constexpr double DATE_UNIX_EPOCH = 25569.0;
constexpr double SECONDS_PER_DAY = 86400.0;
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int DaysInMonth(int month0, int year)
{
    if (month0 == 1 && Date_IsLeapYear(year)) return 29;
    return kMonthDays[month0];
}

// tm -> seconds, as local time or UTC; the library normalises out-of-range
// fields. False when the library fails or the result is out of range.
bool Build(std::tm* tm, bool local, int64_t* seconds)
{
    tm->tm_isdst = -1;
    errno = 0;
    time_t t = local ? mktime(tm) : timegm(tm);
    if (t == (time_t)-1 && errno != 0) return false;
    if ((int64_t)t < DATE_SECONDS_MIN || (int64_t)t > DATE_SECONDS_MAX) return false;
    *seconds = (int64_t)t;
    return true;
}

void SetReal(SValue* result, double d) { SValue_SetReal(result, d); }

// The value of a built calendar time, reporting a conversion that fails.
double BuildValue(std::tm* tm)
{
    int64_t seconds;
    if (!Build(tm, g_DateUseLocalTime != 0, &seconds)) {
        VM_RuntimeError("invalid date conversion - date out of range");
        seconds = -1;
    }
    return Date_SecondsToValue(seconds);
}

// ---- creating ----------------------------------------------------------------

FW_BUILTIN(F_DateCurrentDatetime)
{
    SetReal(result, Date_SecondsToValue((int64_t)time(nullptr)));
}

// A calendar field from a script number already made whole (rounded or
// truncated), plus `offset`; false for NaN, the infinities and numbers the
// field cannot hold, which no date in range is built from.
bool FieldOf(double whole, int32_t offset, int* out)
{
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) return false; // NaN fails too
    int64_t v = Real_ToInt64(whole) + offset;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    *out = (int)v;
    return true;
}

// The value of a calendar time whose fields were all read; a field that
// could not be read is reported as a conversion that fails.
double BuildValueIf(bool fieldsRead, std::tm* tm)
{
    if (fieldsRead) return BuildValue(tm);
    VM_RuntimeError("invalid date conversion - date out of range");
    return Date_SecondsToValue(-1);
}

FW_BUILTIN(F_DateCreateDatetime)
{
    if (argc < 6) return;
    std::tm tm{};
    // The year never goes below 1900.
    double year = std::nearbyint(Arg_RealOrZero(args, 0));
    bool read = FieldOf(year < 1900.0 ? 1900.0 : year, -1900, &tm.tm_year) &&
                FieldOf(std::trunc(Arg_RealOrZero(args, 1)), -1, &tm.tm_mon) &&
                FieldOf(std::trunc(Arg_RealOrZero(args, 2)), 0, &tm.tm_mday) &&
                FieldOf(std::trunc(Arg_RealOrZero(args, 3)), 0, &tm.tm_hour) &&
                FieldOf(std::trunc(Arg_RealOrZero(args, 4)), 0, &tm.tm_min) &&
                FieldOf(std::trunc(Arg_RealOrZero(args, 5)), 0, &tm.tm_sec);
    SetReal(result, BuildValueIf(read, &tm));
}

FW_BUILTIN(F_DateCreateDate)
{
    if (argc < 3) return;
    std::tm tm{};
    bool read = FieldOf(std::nearbyint(Arg_RealOrZero(args, 0)), -1900, &tm.tm_year) &&
                FieldOf(std::nearbyint(Arg_RealOrZero(args, 1)), -1, &tm.tm_mon) &&
                FieldOf(std::nearbyint(Arg_RealOrZero(args, 2)), 0, &tm.tm_mday);
    SetReal(result, BuildValueIf(read, &tm));
}

// A time of day on day 0 of the date-time scale (30 December 1899), so that
// the fraction holds the time and the hour, minute and second getters read it.
FW_BUILTIN(F_DateCreateTime)
{
    if (argc < 3) return;
    std::tm tm{};
    tm.tm_year = -1;
    tm.tm_mon = 11;
    tm.tm_mday = 30;
    bool read = FieldOf(std::nearbyint(Arg_RealOrZero(args, 0)), 0, &tm.tm_hour) &&
                FieldOf(std::nearbyint(Arg_RealOrZero(args, 1)), 0, &tm.tm_min) &&
                FieldOf(std::nearbyint(Arg_RealOrZero(args, 2)), 0, &tm.tm_sec);
    SetReal(result, BuildValueIf(read, &tm));
}

// ---- validity ------------------------------------------------------------------

// The n arguments as whole numbers; false unless there are exactly n and each
// is a real holding a whole number.
bool WholeArgs(int32_t argc, const SValue* args, int32_t n, int32_t* out)
{
    if (argc != n) return false;
    for (int32_t i = 0; i < n; ++i) {
        if ((args[i].kind & VALUE_KIND_MASK) != VALUE_REAL) return false;
        double v = args[i].val;
        if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) > 2147483647.0) return false;
        out[i] = (int32_t)v;
    }
    return true;
}

bool ValidTime(int32_t h, int32_t m, int32_t s) { return h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s <= 59; }

FW_BUILTIN(F_DateValidDatetime)
{
    int32_t a[6];
    bool ok = WholeArgs(argc, args, 6, a) && Date_IsValidDate(a[2], a[1], a[0]) && ValidTime(a[3], a[4], a[5]);
    SetReal(result, ok ? 1.0 : 0.0);
}

FW_BUILTIN(F_DateValidDate)
{
    int32_t a[3];
    SetReal(result, WholeArgs(argc, args, 3, a) && Date_IsValidDate(a[2], a[1], a[0]) ? 1.0 : 0.0);
}

FW_BUILTIN(F_DateValidTime)
{
    int32_t a[3];
    SetReal(result, WholeArgs(argc, args, 3, a) && ValidTime(a[0], a[1], a[2]) ? 1.0 : 0.0);
}

// ---- shifting --------------------------------------------------------------------

enum EDateField { FIELD_YEAR, FIELD_MONTH, FIELD_WEEK, FIELD_DAY, FIELD_HOUR, FIELD_MINUTE, FIELD_SECOND };

// The shortest length of each field's unit in seconds (a year of 365 days, a
// month of 28): a shift of more units than the supported range holds seconds
// divided by this lands outside it whatever the date.
constexpr int64_t kShortestUnit[] = {365 * 86400, 28 * 86400, 7 * 86400, 86400, 3600, 60, 1};

template <EDateField Field>
FW_BUILTIN(F_DateInc)
{
    SetReal(result, -1.0);
    if (argc < 2) return;
    std::tm tm;
    double value = Arg_RealOrZero(args, 0);
    if (!Date_BreakDown(value, false, &tm)) return;
    // The amount in whole units, its range known before it becomes an
    // integer; a larger shift (and NaN) gives the failure value.
    double amount = Arg_RealOrZero(args, 1);
    double whole = Field == FIELD_DAY ? std::trunc(amount) : std::nearbyint(amount);
    const double limit = (double)((DATE_SECONDS_MAX - DATE_SECONDS_MIN) / kShortestUnit[Field] + 1);
    if (!(std::fabs(whole) <= limit)) return;
    int64_t units = Real_ToInt64(whole);
    int64_t seconds;
    if (Field == FIELD_YEAR || Field == FIELD_MONTH) {
        // Months counted from 1900 in 64 bits, then split back into the
        // fields; the library normalises the day (31 January plus one month
        // is 2 or 3 March).
        int64_t months = (int64_t)tm.tm_year * 12 + tm.tm_mon + (Field == FIELD_YEAR ? units * 12 : units);
        int64_t year = months >= 0 ? months / 12 : -((-months + 11) / 12);
        tm.tm_year = (int)year;
        tm.tm_mon = (int)(months - year * 12);
        if (!Build(&tm, false, &seconds)) return;
    } else {
        // UTC days, hours, minutes and seconds have fixed lengths: the shift
        // is the same as the normalised field's.
        if (!Date_ValueToSeconds(value, &seconds)) return;
        seconds += units * kShortestUnit[Field];
        if (seconds < DATE_SECONDS_MIN || seconds > DATE_SECONDS_MAX) return;
    }
    SetReal(result, Date_SecondsToValue(seconds));
}

// ---- fields ------------------------------------------------------------------------

enum EDateGet { GET_YEAR, GET_MONTH, GET_WEEK, GET_DAY, GET_HOUR, GET_MINUTE, GET_SECOND, GET_WEEKDAY };

template <EDateGet What>
FW_BUILTIN(F_DateGet)
{
    SetReal(result, -1.0);
    std::tm tm;
    if (argc < 1 || !Date_BreakDown(Arg_RealOrZero(args, 0), g_DateUseLocalTime != 0, &tm)) return;
    int32_t v = 0;
    switch (What) {
    case GET_YEAR: v = tm.tm_year + 1900; break;
    case GET_MONTH: v = tm.tm_mon + 1; break;
    case GET_WEEK: v = tm.tm_yday / 7; break;
    case GET_DAY: v = tm.tm_mday; break;
    case GET_HOUR: v = tm.tm_hour; break;
    case GET_MINUTE: v = tm.tm_min; break;
    case GET_SECOND: v = tm.tm_sec; break;
    case GET_WEEKDAY: v = tm.tm_wday; break;
    }
    SetReal(result, v);
}

template <int64_t Divisor>
FW_BUILTIN(F_DateOfYear)
{
    SetReal(result, 0.0);
    std::tm tm;
    if (argc < 1 || !Date_BreakDown(Arg_RealOrZero(args, 0), g_DateUseLocalTime != 0, &tm)) return;
    int64_t seconds = Date_SecondsIntoYear(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    // The day count starts at 1 for 1 January; the others at 0.
    SetReal(result, (double)(seconds / Divisor + (Divisor == 86400 ? 1 : 0)));
}

// ---- spans and comparisons -------------------------------------------------------------

constexpr double SPAN_YEAR = 0.0027378507871321013;
constexpr double SPAN_MONTH = 0.03285420944558522;

void Span(SValue* result, int32_t argc, SValue* args, double factor)
{
    if (argc < 2) return;
    SetReal(result, std::fabs(Arg_RealOrZero(args, 0) - Arg_RealOrZero(args, 1)) * factor);
}
FW_BUILTIN(F_DateYearSpan) { Span(result, argc, args, SPAN_YEAR); }
FW_BUILTIN(F_DateMonthSpan) { Span(result, argc, args, SPAN_MONTH); }
FW_BUILTIN(F_DateWeekSpan) { Span(result, argc, args, 1.0 / 7.0); }
FW_BUILTIN(F_DateHourSpan) { Span(result, argc, args, 24.0); }
FW_BUILTIN(F_DateMinuteSpan) { Span(result, argc, args, 1440.0); }
FW_BUILTIN(F_DateSecondSpan) { Span(result, argc, args, 86400.0); }
FW_BUILTIN(F_DateDaySpan)
{
    if (argc < 2) return;
    double a = Arg_Real(args, 0);
    double b = Arg_Real(args, 1);
    SetReal(result, std::fabs(a - b));
}

double Compare(double a, double b) { return a == b ? 0.0 : (a > b ? 1.0 : -1.0); }
double TimePart(double v)
{
    double whole;
    return std::modf(v, &whole);
}

FW_BUILTIN(F_DateCompareDatetime)
{
    if (argc >= 2) SetReal(result, Compare(Arg_RealOrZero(args, 0), Arg_RealOrZero(args, 1)));
}
FW_BUILTIN(F_DateCompareDate)
{
    if (argc >= 2) SetReal(result, Compare(Arg_TruncOrZero(args, 0), Arg_TruncOrZero(args, 1)));
}
FW_BUILTIN(F_DateCompareTime)
{
    if (argc >= 2) SetReal(result, Compare(TimePart(Arg_RealOrZero(args, 0)), TimePart(Arg_RealOrZero(args, 1))));
}
FW_BUILTIN(F_DateDateOf)
{
    if (argc >= 1) SetReal(result, Arg_TruncOrZero(args, 0));
}
FW_BUILTIN(F_DateTimeOf)
{
    if (argc >= 1) SetReal(result, TimePart(Arg_RealOrZero(args, 0)));
}

// ---- text ------------------------------------------------------------------------------

// Printed in the user's locale (LANG / LC_*) through a locale object of its
// own, so the process-wide locale is never switched.
void DateString(SValue* result, int32_t argc, SValue* args, const char* format)
{
    std::tm tm;
    if (argc < 1 || !Date_BreakDown(Arg_RealOrZero(args, 0), g_DateUseLocalTime != 0, &tm)) {
        SValue_SetString(result, "invalid time");
        return;
    }
    locale_t loc = newlocale(LC_ALL_MASK, "", (locale_t)0);
    if (loc == (locale_t)0) loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    char text[1024];
    size_t n = loc ? strftime_l(text, sizeof(text), format, &tm, loc) : strftime(text, sizeof(text), format, &tm);
    if (loc) freelocale(loc);
    text[n < sizeof(text) ? n : 0] = '\0';
    SValue_SetString(result, text);
}
FW_BUILTIN(F_DateDatetimeString) { DateString(result, argc, args, "%c"); }
FW_BUILTIN(F_DateDateString) { DateString(result, argc, args, "%x"); }
FW_BUILTIN(F_DateTimeString) { DateString(result, argc, args, "%X"); }

// ---- calendar ---------------------------------------------------------------------------

FW_BUILTIN(F_DateDaysInMonth)
{
    std::tm tm;
    if (argc < 1 || !Date_BreakDown(Arg_RealOrZero(args, 0), g_DateUseLocalTime != 0, &tm)) return;
    SetReal(result, DaysInMonth(tm.tm_mon, tm.tm_year + 1900));
}
FW_BUILTIN(F_DateDaysInYear)
{
    std::tm tm;
    bool leap = argc >= 1 && Date_BreakDown(Arg_RealOrZero(args, 0), g_DateUseLocalTime != 0, &tm) &&
                Date_IsLeapYear(tm.tm_year + 1900);
    SetReal(result, leap ? 366.0 : 365.0);
}
FW_BUILTIN(F_DateLeapYear)
{
    std::tm tm;
    bool leap = argc >= 1 && Date_BreakDown(Arg_RealOrZero(args, 0), g_DateUseLocalTime != 0, &tm) &&
                Date_IsLeapYear(tm.tm_year + 1900);
    SetReal(result, leap ? 1.0 : 0.0);
}
FW_BUILTIN(F_DateIsToday)
{
    std::tm tm;
    if (argc < 1 || !Date_BreakDown(Arg_RealOrZero(args, 0), g_DateUseLocalTime != 0, &tm)) return;
    std::tm now = Date_GetCurrentTime();
    bool same = tm.tm_year == now.tm_year && tm.tm_mon == now.tm_mon && tm.tm_yday == now.tm_yday;
    SetReal(result, same ? 1.0 : 0.0);
}
FW_BUILTIN(F_DateSetTimezone)
{
    if (argc >= 1) g_DateUseLocalTime = Arg_RoundOrZero(args, 0) == 0 ? 1 : 0;
}
FW_BUILTIN(F_DateGetTimezone)
{
    SetReal(result, g_DateUseLocalTime ? 0.0 : 1.0);
}

} // namespace

bool Date_IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool Date_IsValidDate(int32_t day, int32_t month, int32_t year)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
    return day >= 1 && day <= DaysInMonth(month - 1, year);
}

int64_t Date_SecondsIntoYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    int64_t days = 0;
    for (int m = 0; m < month - 1 && m < 12; ++m) days += DaysInMonth(m, year);
    days += day - 1;
    return ((days * 24 + hour) * 60 + minute) * 60 + second;
}

bool Date_ValueToSeconds(double value, int64_t* seconds)
{
    double s = std::floor((value - DATE_UNIX_EPOCH) * SECONDS_PER_DAY);
    if (!(s >= (double)DATE_SECONDS_MIN && s <= (double)DATE_SECONDS_MAX)) return false; // NaN fails too
    *seconds = (int64_t)s;
    return true;
}

double Date_SecondsToValue(int64_t seconds) { return ((double)seconds + 0.5) / SECONDS_PER_DAY + DATE_UNIX_EPOCH; }

bool Date_BreakDown(double value, bool local, std::tm* out)
{
    int64_t seconds;
    if (!Date_ValueToSeconds(value, &seconds)) return false;
    time_t t = (time_t)seconds;
    if (local) tzset();
    return (local ? localtime_r(&t, out) : gmtime_r(&t, out)) != nullptr;
}

std::tm Date_GetCurrentTime()
{
    time_t now = time(nullptr);
    std::tm tm{};
    if (g_DateUseLocalTime) {
        tzset();
        localtime_r(&now, &tm);
    } else {
        gmtime_r(&now, &tm);
    }
    return tm;
}

namespace {

const SBuiltinBinding kFunctions[] = {
    {"date_current_datetime", F_DateCurrentDatetime, 0},
    {"date_current_date", F_DateCurrentDatetime, 0},
    {"date_current_time", F_DateCurrentDatetime, 0},
    {"date_create_datetime", F_DateCreateDatetime, 6},
    {"date_create_date", F_DateCreateDate, 3},
    {"date_create_time", F_DateCreateTime, 3},
    {"date_valid_datetime", F_DateValidDatetime, 6},
    {"date_valid_date", F_DateValidDate, 3},
    {"date_valid_time", F_DateValidTime, 3},
    {"date_inc_year", F_DateInc<FIELD_YEAR>, 2},
    {"date_inc_month", F_DateInc<FIELD_MONTH>, 2},
    {"date_inc_week", F_DateInc<FIELD_WEEK>, 2},
    {"date_inc_day", F_DateInc<FIELD_DAY>, 2},
    {"date_inc_hour", F_DateInc<FIELD_HOUR>, 2},
    {"date_inc_minute", F_DateInc<FIELD_MINUTE>, 2},
    {"date_inc_second", F_DateInc<FIELD_SECOND>, 2},
    {"date_get_year", F_DateGet<GET_YEAR>, 1},
    {"date_get_month", F_DateGet<GET_MONTH>, 1},
    {"date_get_week", F_DateGet<GET_WEEK>, 1},
    {"date_get_day", F_DateGet<GET_DAY>, 1},
    {"date_get_hour", F_DateGet<GET_HOUR>, 1},
    {"date_get_minute", F_DateGet<GET_MINUTE>, 1},
    {"date_get_second", F_DateGet<GET_SECOND>, 1},
    {"date_get_weekday", F_DateGet<GET_WEEKDAY>, 1},
    {"date_get_day_of_year", F_DateOfYear<86400>, 1},
    {"date_get_hour_of_year", F_DateOfYear<3600>, 1},
    {"date_get_minute_of_year", F_DateOfYear<60>, 1},
    {"date_get_second_of_year", F_DateOfYear<1>, 1},
    {"date_year_span", F_DateYearSpan, 2},
    {"date_month_span", F_DateMonthSpan, 2},
    {"date_week_span", F_DateWeekSpan, 2},
    {"date_day_span", F_DateDaySpan, 2},
    {"date_hour_span", F_DateHourSpan, 2},
    {"date_minute_span", F_DateMinuteSpan, 2},
    {"date_second_span", F_DateSecondSpan, 2},
    {"date_compare_datetime", F_DateCompareDatetime, 2},
    {"date_compare_date", F_DateCompareDate, 2},
    {"date_compare_time", F_DateCompareTime, 2},
    {"date_date_of", F_DateDateOf, 1},
    {"date_time_of", F_DateTimeOf, 1},
    {"date_datetime_string", F_DateDatetimeString, 1},
    {"date_date_string", F_DateDateString, 1},
    {"date_time_string", F_DateTimeString, 1},
    {"date_days_in_month", F_DateDaysInMonth, 1},
    {"date_days_in_year", F_DateDaysInYear, 1},
    {"date_leap_year", F_DateLeapYear, 1},
    {"date_is_today", F_DateIsToday, 1},
    {"date_set_timezone", F_DateSetTimezone, 1},
    {"date_get_timezone", F_DateGetTimezone, 0},
};

} // namespace

FW_BINDINGS(g_DateBindings, kFunctions);

void Date_RegisterFunctions()
{
    Builtins_RegisterGroup(EBuiltinGroup::Date, {&g_DateBindings});
}
