#pragma once
#include <functional>
#include <string>

// Date and time texts of the logs, the error list and the settings file. The layout is fixed and
// never follows the machine's locale, so a log reads the same on every machine:
//
//   date and time   "YYYY-MM-DD hh:mm:ss"   e.g. "2026-03-07 09:05:02" (24-hour clock, local time)
//   time            "hh:mm:ss"              e.g. "09:05:02"
//   seconds         fixed point, 3 decimals, '.' as decimal point, e.g. "12.345"
//
// The time is always written, also at midnight, so every line has the same columns.

struct TLocalDateTime {
  int Year = 1970, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
};

// The current local date and time. Tests replace the source with a fixed one; an empty function
// restores the system's clock.
TLocalDateTime CurrentLocalDateTime();
void SetLocalDateTimeSource(std::function<TLocalDateTime()> source);

std::string DateTimeText(const TLocalDateTime& t);
std::string TimeText(const TLocalDateTime& t);
std::string NowDateTimeText();
std::string NowTimeText();

// `seconds` in fixed point with 3 decimals ("0.000" for values that are not finite).
std::string SecondsText(double seconds);
