// The date built-ins against python's datetime, zoneinfo and calendar: the
// test writes the inputs, python computes the expected values on its own
// (its time-zone code reads the zone files itself, independent of the C
// library), and every case is compared.
#include "BuiltinCall.h"

#include "builtins/core/Function_Date.h"
#include "builtins/Register.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

// The zone has daylight saving; the same name goes both to TZ for the C library and to Python's
// zoneinfo.
constexpr const char* kZone = "America/New_York";

struct DateCase {
    int y, mo, d, h, mi, s;
};

// Dates on both sides of 1970, across leap days and both sides of the
// daylight-saving changes of the zone (never inside a skipped or repeated
// hour, where "local time" has no single answer).
const DateCase kCases[] = {
    {2015, 10, 10, 12, 0, 0}, {1970, 1, 1, 0, 0, 0},    {1969, 12, 31, 23, 59, 59}, {1960, 1, 1, 0, 0, 0},
    {1960, 7, 15, 6, 45, 10}, {1900, 3, 1, 0, 0, 0},    {2016, 2, 29, 5, 30, 0},    {2000, 12, 31, 23, 0, 0},
    {2024, 7, 4, 12, 0, 0},   {2024, 1, 15, 12, 0, 0},  {2024, 3, 10, 1, 59, 59},   {2024, 3, 10, 3, 0, 0},
    {2038, 1, 19, 3, 14, 8},  {2100, 2, 28, 13, 1, 2},  {1918, 11, 11, 11, 0, 0},   {9999, 12, 30, 23, 59, 59},
};

// Python prints, per case: the UTC value, the local value, weekday (0 =
// Sunday), day of the year, days in the month, leap flag, then the UTC
// results of adding one month and of adding 13 months to the date.
std::string PythonScript()
{
    // value() gives days since 1899-12-30, which lies 25569 days before the epoch, plus half a
    // second, so 1970-01-01 00:00:00 UTC is 25569 + 0.5/86400. add_months carries the month count
    // into years with floor division, then adds the day as an offset from the first of the target
    // month. Thus 2015-01-31 plus one month is 2015-02-01 plus 30 days, 2015-03-03. A result past
    // the year 9999 is None and prints as x.
    std::ostringstream py;
    py << "import datetime, calendar, zoneinfo\n"
          "UTC = datetime.timezone.utc\n"
          "Z = zoneinfo.ZoneInfo('" << kZone << "')\n"
          "EPOCH = datetime.datetime(1970, 1, 1, tzinfo=UTC)\n"
          "def value(dt): return repr(((dt - EPOCH).total_seconds() + 0.5) / 86400 + 25569)\n"
          "def add_months(y, mo, d, n):\n"
          "    m0 = mo - 1 + n\n"
          "    y2, m2 = y + m0 // 12, m0 % 12 + 1\n"
          "    if y2 > 9999 or (y2 == 9999 and m2 == 12 and d > 31): return None\n"
          "    return datetime.datetime(y2, m2, 1, tzinfo=UTC) + datetime.timedelta(days=d - 1)\n"
          "cases = [";
    // Each case becomes one Python tuple in kCases order, so output line i belongs to case i.
    for (const DateCase& c : kCases) py << "(" << c.y << "," << c.mo << "," << c.d << "," << c.h << "," << c.mi << "," << c.s << "),";
    py << "]\n"
          "for (y, mo, d, h, mi, s) in cases:\n"
          "    u = datetime.datetime(y, mo, d, h, mi, s, tzinfo=UTC)\n"
          "    l = datetime.datetime(y, mo, d, h, mi, s, tzinfo=Z)\n"
          "    m1 = add_months(y, mo, d, 1)\n"
          "    m13 = add_months(y, mo, d, 13)\n"
          "    m1 = m1 and m1.replace(hour=h, minute=mi, second=s)\n"
          "    m13 = m13 and m13.replace(hour=h, minute=mi, second=s)\n"
          "    print(value(u), value(l), u.isoweekday() % 7, u.timetuple().tm_yday,\n"
          "          calendar.monthrange(y, mo)[1], int(calendar.isleap(y)),\n"
          "          value(m1) if m1 else 'x', value(m13) if m13 else 'x')\n";
    return py.str();
}

// Fields follow the order the script prints them; the month results stay text because x marks a
// date out of range.
struct Expected {
    double utc, local;
    int weekday, yday, dim, leap;
    std::string plus1, plus13;
};

std::vector<Expected> RunPython()
{
    // Writes the script into the test temp folder, runs it with python3 and parses one Expected
    // per printed line. The checks here are EXPECT, so a failure yields fewer lines, which the
    // size assertion in the test then catches.
    std::string path = testing::TempDir() + "date_cases.py";
    FILE* f = fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    std::string script = PythonScript();
    fwrite(script.data(), 1, script.size(), f);
    fclose(f);
    std::vector<Expected> out;
    FILE* p = popen(("python3 " + path).c_str(), "r");
    EXPECT_NE(p, nullptr);
    char line[512];
    while (p && fgets(line, sizeof(line), p)) {
        std::istringstream in(line);
        Expected e;
        in >> e.utc >> e.local >> e.weekday >> e.yday >> e.dim >> e.leap >> e.plus1 >> e.plus13;
        out.push_back(e);
    }
    // A nonzero exit status from python3 fails the test.
    if (p) { EXPECT_EQ(pclose(p), 0); }
    return out;
}

class DateTest : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        // TZ must be set and tzset called before any date call, so the C library's local time
        // follows the zone Python uses.
        setenv("TZ", kZone, 1);
        tzset();
        InitMiscFunctions();
        g_DateUseLocalTime = 1;
    }
    TestValue Create(const DateCase& c)
    {
        // Creates a date-time from the case's six fields under whichever zone setting is current.
        return Call("date_create_datetime", {R(c.y), R(c.mo), R(c.d), R(c.h), R(c.mi), R(c.s)});
    }
};

TEST_F(DateTest, AgreesWithPythonInUtcAndInLocalTimeWithDaylightSaving)
{
    std::vector<Expected> expected = RunPython();
    ASSERT_EQ(expected.size(), std::size(kCases));
    for (size_t i = 0; i < expected.size(); ++i) {
        const DateCase& c = kCases[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s);

        // Local time (TZ set): the value, and the fields read back locally.
        g_DateUseLocalTime = 1;
        TestValue local = Create(c);
        EXPECT_DOUBLE_EQ(local.v.val, e.local);
        // Read back in local time, the hour and day match what was given.
        EXPECT_EQ(Real("date_get_hour", {local}), c.h);
        EXPECT_EQ(Real("date_get_day", {local}), c.d);

        // UTC.
        Call("date_set_timezone", {R(1)});
        // With the zone setting at 1, the same fields give the UTC value.
        TestValue utc = Create(c);
        EXPECT_DOUBLE_EQ(utc.v.val, e.utc);
        // The derived fields use a worked case: 2015-10-10 12:00 is day 283 of the year. Its week
        // is (283-1)/7 = 40 by integer division, and its hour of year is 282*24+12 = 6780. Second
        // of year carries that on through minutes and seconds.
        struct Field {
            const char* fn;
            double want;
        } fields[] = {
            {"date_get_year", (double)c.y},     {"date_get_month", (double)c.mo},
            {"date_get_day", (double)c.d},      {"date_get_hour", (double)c.h},
            {"date_get_minute", (double)c.mi},  {"date_get_second", (double)c.s},
            {"date_get_weekday", (double)e.weekday},
            {"date_get_week", (double)((e.yday - 1) / 7)},
            {"date_get_day_of_year", (double)e.yday},
            {"date_get_hour_of_year", (double)((e.yday - 1) * 24 + c.h)},
            {"date_get_second_of_year", (double)((((e.yday - 1) * 24 + c.h) * 60 + c.mi) * 60 + c.s)},
            {"date_days_in_month", (double)e.dim},
            {"date_days_in_year", e.leap ? 366.0 : 365.0},
            {"date_leap_year", (double)e.leap},
        };
        for (const Field& f : fields) EXPECT_EQ(Real(f.fn, {utc}), f.want) << f.fn;
        // Month additions are checked only where Python produced a date.
        if (e.plus1 != "x") { EXPECT_DOUBLE_EQ(Real("date_inc_month", {utc, R(1)}), std::stod(e.plus1)); }
        if (e.plus13 != "x") { EXPECT_DOUBLE_EQ(Real("date_inc_month", {utc, R(13)}), std::stod(e.plus13)); }
        // Puts the zone back to local for the next case.
        Call("date_set_timezone", {R(0)});
    }
    EXPECT_TRUE(NothingReported());
}

TEST_F(DateTest, PartsEdgeCasesInUtc)
{
    Call("date_set_timezone", {R(1)});
    EXPECT_EQ(Real("date_get_timezone", {}), 1.0);
    // 2015-10-10 is day 42287, noon adds 0.5, and every created value carries the extra half
    // second.
    EXPECT_DOUBLE_EQ(Real("date_create_datetime", {R(2015), R(10), R(10), R(12), R(0), R(0)}), 42287.5 + 0.5 / 86400);
    double jan31_2015 = Real("date_create_date", {R(2015), R(1), R(31)});
    double jan31_2016 = Real("date_create_date", {R(2016), R(1), R(31)});
    // Day 31 carried past February gives March 3 in 2015 but March 2 in leap 2016.
    EXPECT_DOUBLE_EQ(Real("date_inc_month", {R(jan31_2015), R(1)}), Real("date_create_date", {R(2015), R(3), R(3)}));
    EXPECT_DOUBLE_EQ(Real("date_inc_month", {R(jan31_2016), R(1)}), Real("date_create_date", {R(2016), R(3), R(2)}));

    double base = Real("date_create_datetime", {R(2020), R(5), R(5), R(10), R(0), R(0)});
    // The expected change in hours for each increment: days and weeks truncate, so 1.7 days is one
    // day and -1.7 is minus one. Hours round half to even, so 1.5 and 2.5 both give 2. Minutes and
    // seconds keep fractions. A year from 2020-05-05 spans 365 days because it crosses no February
    // 29.
    struct Inc {
        const char* fn;
        double amount;
        double hours;
    } incs[] = {
        {"date_inc_day", 1.7, 24}, {"date_inc_day", -1.7, -24}, {"date_inc_hour", 1.5, 2},
        {"date_inc_hour", 2.5, 2}, {"date_inc_week", 1, 168},   {"date_inc_minute", 90, 1.5},
        {"date_inc_second", 3600, 1}, {"date_inc_year", 1, 365 * 24},
    };
    // The difference is taken in days and scaled to hours, so a small tolerance absorbs
    // floating-point error.
    for (const Inc& c : incs) EXPECT_NEAR((Real(c.fn, {R(base), R(c.amount)}) - base) * 24, c.hours, 1e-6) << c.fn << " " << c.amount;

    double jan7 = Real("date_create_date", {R(2021), R(1), R(7)});
    // Week 0 is 1 January through 7 January; 8 January starts week 1.
    EXPECT_EQ(Real("date_get_week", {R(jan7)}), 0.0);
    EXPECT_EQ(Real("date_get_week", {R(jan7 + 1)}), 1.0);
    double jan1 = Real("date_create_datetime", {R(2021), R(1), R(1), R(5), R(30), R(0)});
    EXPECT_EQ(Real("date_get_day_of_year", {R(jan1)}), 1.0);
    EXPECT_EQ(Real("date_get_hour_of_year", {R(jan1)}), 5.0);
    // 5:30 on 1 January is hour 5 and minute 5*60+30 = 330 of the year.
    EXPECT_EQ(Real("date_get_minute_of_year", {R(jan1)}), 330.0);
}

TEST_F(DateTest, BeforeNineteenSeventyIsExactAndNotAnError)
{
    Call("date_set_timezone", {R(1)});
    // 25569 less 3653 days, the ten years 1960 to 1969 with three leap years among them.
    double v = Real("date_create_datetime", {R(1960), R(1), R(1), R(0), R(0), R(0)});
    EXPECT_DOUBLE_EQ(v, 21916.0 + 0.5 / 86400); // 1960-01-01 is day 21916
    EXPECT_TRUE(NothingReported());
    // One second before 1970 (the C library's -1) is an ordinary time.
    double last = Real("date_create_datetime", {R(1969), R(12), R(31), R(23), R(59), R(59)});
    EXPECT_EQ(Real("date_get_second", {R(last)}), 59.0);
    EXPECT_EQ(Real("date_get_year", {R(last)}), 1969.0);
    EXPECT_TRUE(NothingReported());
    // 1960 is a leap year.
    EXPECT_EQ(Real("date_days_in_year", {R(v)}), 366.0);
}

TEST_F(DateTest, OutOfRangeValuesGiveTheFailureValues)
{
    struct Case {
        const char* fn;
        double want;
    } cases[] = {
        {"date_get_year", -1},        {"date_get_weekday", -1}, {"date_inc_day", -1},
        {"date_get_day_of_year", 0},  {"date_days_in_month", 0}, {"date_days_in_year", 365},
        {"date_leap_year", 0},        {"date_is_today", 0},
    };
    // Each value is out of range or not finite, and every function must give its listed failure
    // value. date_inc_day gets a second argument of 1 because it takes an amount.
    const double bad[] = {-1e9, 1e9, NAN, INFINITY};
    for (double v : bad)
        for (const Case& c : cases) {
            std::vector<TestValue> args{R(v)};
            if (std::string(c.fn) == "date_inc_day") args.push_back(R(1));
            EXPECT_EQ(Real(c.fn, args), c.want) << c.fn << " " << v;
        }
    EXPECT_EQ(Text("date_datetime_string", {R(1e9)}), "invalid time");
}

TEST_F(DateTest, ValidityNeedsExactWholeRealArguments)
{
    // Validity needs real, whole arguments in the right count. Feb 29 fails in 1900, which is not
    // leap, but passes in 2000; day 1.5, month 13, a string year, a missing day, hour 24, minute
    // 60 and June 31 all give 0.
    struct Case {
        const char* fn;
        std::vector<TestValue> args;
        double want;
    } cases[] = {
        {"date_valid_date", {R(2016), R(2), R(29)}, 1},  {"date_valid_date", {R(1900), R(2), R(29)}, 0},
        {"date_valid_date", {R(2015), R(2), R(29)}, 0},  {"date_valid_date", {R(2015), R(1), R(1.5)}, 0},
        {"date_valid_date", {R(2000), R(2), R(29)}, 1},  {"date_valid_date", {R(1960), R(13), R(1)}, 0},
        {"date_valid_date", {S("2015"), R(1), R(1)}, 0}, {"date_valid_date", {R(2015), R(1)}, 0},
        {"date_valid_time", {R(24), R(0), R(0)}, 0},     {"date_valid_time", {R(23), R(59), R(59)}, 1},
        {"date_valid_time", {R(0), R(60), R(0)}, 0},
        {"date_valid_datetime", {R(2015), R(6), R(31), R(0), R(0), R(0)}, 0},
        {"date_valid_datetime", {R(1965), R(6), R(30), R(23), R(0), R(0)}, 1},
    };
    for (Case& c : cases) EXPECT_EQ(Real(c.fn, c.args), c.want) << c.fn;
}

TEST_F(DateTest, SpansComparisonsAndParts)
{
    // Spans come from differences in days: 365.25 days make one year, 1.5 days apart is 1.5
    // regardless of order, and half a day is 12 hours.
    EXPECT_DOUBLE_EQ(Real("date_year_span", {R(1000), R(1365.25)}), 1.0);
    EXPECT_DOUBLE_EQ(Real("date_day_span", {R(3), R(1.5)}), 1.5);
    EXPECT_DOUBLE_EQ(Real("date_hour_span", {R(1), R(1.5)}), 12.0);
    // compare_date looks only at the whole day, so 42287.9 and 42287.1 are equal. compare_time
    // looks at the fraction, 0.9 against 0.1, and gives 1.
    EXPECT_EQ(Real("date_compare_date", {R(42287.9), R(42287.1)}), 0.0);
    EXPECT_EQ(Real("date_compare_time", {R(42287.9), R(42287.1)}), 1.0);
    EXPECT_EQ(Real("date_compare_datetime", {R(1), R(2)}), -1.0);
    EXPECT_EQ(Real("date_date_of", {R(42287.9)}), 42287.0);
    EXPECT_NEAR(Real("date_time_of", {R(42287.75)}), 0.75, 1e-9);
    Real("date_day_span", {S("x"), R(1)});
    EXPECT_TRUE(Reported("argument 1 incorrect type"));
}

TEST_F(DateTest, CreateTimeHoldsTheTimeOfDay)
{
    // The time of day must read back the same under both the local and the UTC setting.
    for (int zone = 0; zone < 2; ++zone) {
        Call("date_set_timezone", {R(zone)});
        TestValue t = Call("date_create_time", {R(13), R(45), R(30)});
        EXPECT_TRUE(NothingReported());
        EXPECT_EQ(Real("date_get_hour", {t}), 13.0);
        EXPECT_EQ(Real("date_get_minute", {t}), 45.0);
        EXPECT_EQ(Real("date_get_second", {t}), 30.0);
    }
}

TEST_F(DateTest, StringsUseTheUsersLocaleWithoutSwitchingTheProcessLocale)
{
    Call("date_set_timezone", {R(1)});
    double v = Real("date_create_datetime", {R(2015), R(10), R(10), R(12), R(5), R(6)});
    // With LC_ALL=C in the environment, the strings come out in the C formats below, and
    // afterwards the process locale queried with a null name is still C.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(Text("date_time_string", {R(v)}), "12:05:06");
    EXPECT_EQ(Text("date_date_string", {R(v)}), "10/10/15");
    EXPECT_EQ(Text("date_datetime_string", {R(v)}), "Sat Oct 10 12:05:06 2015");
    EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C");
}

TEST_F(DateTest, CurrentTimeFollowsTheZoneSetting)
{
    double now = Real("date_current_datetime", {});
    EXPECT_EQ(Real("date_is_today", {R(now)}), 1.0);
    // A value one day earlier is not today.
    EXPECT_EQ(Real("date_is_today", {R(now - 1)}), 0.0);
    Call("date_set_timezone", {R(1)});
    // With UTC set, the current time's year and day of year match gmtime.
    std::tm utc = Date_GetCurrentTime();
    time_t t = time(nullptr);
    std::tm ref;
    gmtime_r(&t, &ref);
    EXPECT_EQ(utc.tm_year, ref.tm_year);
    EXPECT_EQ(utc.tm_yday, ref.tm_yday);
}

} // namespace
