// Date-time values: reals counting days from 30 December 1899, 00:00, so
// that 25569.0 is 1 January 1970. The date built-ins create, take apart,
// shift, compare and print them, in local time or in UTC.
#pragma once

#include <cstdint>
#include <ctime>

// 1 (the start value): values are read and built as local time; 0: UTC.
extern uint8_t g_DateUseLocalTime;

// The supported range of seconds since 1970: 1 January 0001 00:00:00 to
// 31 December 9999 23:59:59 (UTC). Values outside it cannot be converted.
constexpr int64_t DATE_SECONDS_MIN = -62135596800LL;
constexpr int64_t DATE_SECONDS_MAX = 253402300799LL;

// Now, broken down as local time or UTC by the time-zone setting.
std::tm Date_GetCurrentTime();
bool Date_IsLeapYear(int32_t year);
bool Date_IsValidDate(int32_t day, int32_t month, int32_t year);
// Seconds from the start of the year (month 1-12) to the given moment.
int64_t Date_SecondsIntoYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

// value -> seconds since 1970 (rounded down, so that values before 1970
// land on the second they were built from); false outside the range.
bool Date_ValueToSeconds(double value, int64_t* seconds);
double Date_SecondsToValue(int64_t seconds);
// The calendar time of a value (local or UTC); false when it cannot be had.
bool Date_BreakDown(double value, bool local, std::tm* out);
