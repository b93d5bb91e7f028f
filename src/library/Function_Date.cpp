/*
 * These date built-ins work on a real that counts days, with the time of day as its fraction and 1
 * January 1970 UTC at 25569. Creation fills a std::tm with local parts and turns it into seconds,
 * then into days; the getters, the texts and the calendar facts go the other way through
 * LocalParts. Increments use UTC parts instead, while spans and comparisons do arithmetic on the
 * day numbers directly. Function_Date_Init hands the table of names, routines and argument counts
 * to the function table.
 */
#include "library/Function_Date.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include "core/values/Number_Convert.h"

namespace {

// Gives each routine the shared built-in signature. The two instance pointers stay unnamed because
// no date routine needs them.
#define DATE_ROUTINE(name)                                                                            \
  void name([[maybe_unused]] ScriptValue& result, CRunInstance*, CRunInstance*, [[maybe_unused]] int argc, \
            [[maybe_unused]] ScriptValue* args)

constexpr double kUnixEpochDay = 25569.0;  // day number of 1 January 1970
constexpr double kSecondsPerDay = 86400.0;

// Game code can see which of the two conversions a routine uses: a month of 1.7 becomes 2 with Int
// but 1 with Trunc.
int32_t Int(const ScriptValue* args, int i) { return Convert::RoundToInt32(args[i].real); }
int32_t Trunc(const ScriptValue* args, int i) { return Convert::TruncToInt32(args[i].real); }

// The old value is released before it is overwritten. The new one arrives by value, so the
// arguments have already been read by then.
void SetReal(ScriptValue& result, double value) {
  ScriptValue_Free(&result);
  result = ScriptValue_Real(value);
}

// Returns false when the moment has no local calendar form, for instance when its year doesn't fit
// an int; the parts must not be used then.
bool LocalParts(double value, std::tm* parts) {
  std::time_t t = static_cast<std::time_t>(Date_ToSeconds(value));
  return localtime_r(&t, parts) != nullptr;
}

// 2000 is a leap year and 1900 is not. Year 0 counts as one.
bool IsLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be in range, since it indexes the table directly.
int MonthLength(int64_t year, int month) {  // month 1..12
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Seconds from the start of the year, in 32-bit integers as the built-ins define them.
int32_t YearOffset(int64_t year, int month, int day, int hour, int minute, int second) {
  if (year < 0) return 0;
  // Unsigned arithmetic wraps instead of overflowing. For 1 March 2024 at midnight the loop adds
  // 31 + 29 = 60 days, day 1 adds none, and the result is 60 * 86400 = 5184000.
  uint32_t days = 0;
  for (int m = 1; m < month && m <= 12; ++m) days += static_cast<uint32_t>(MonthLength(year, m));
  uint32_t s = ((((days + static_cast<uint32_t>(day) - 1) * 24 + static_cast<uint32_t>(hour)) * 60 +
                 static_cast<uint32_t>(minute)) * 60) + static_cast<uint32_t>(second);
  return static_cast<int32_t>(s);
}

// A tm_isdst of -1 makes mktime work out whether daylight saving applies; 0 would put summer times
// an hour off. mktime also carries parts that are out of range into the next field, and it
// rewrites its argument, hence the copy.
double FromLocalParts(std::tm parts) {
  parts.tm_isdst = -1;
  return Date_FromSeconds(static_cast<int64_t>(std::mktime(&parts)));
}

// ---- clock and creation ----

DATE_ROUTINE(F_DateCurrentDatetime) { SetReal(result, Date_FromSeconds(static_cast<int64_t>(std::time(nullptr)))); }

DATE_ROUTINE(F_DateCreateDatetime) {
  std::tm parts{};
  int32_t year = Int(args, 0);
  // Years before 1900 are raised to 1900 here, which date_create_date does not do.
  parts.tm_year = year - 1900 < 0 ? 0 : year - 1900;
  parts.tm_mon = Trunc(args, 1) - 1;
  parts.tm_mday = Trunc(args, 2);
  parts.tm_hour = Trunc(args, 3);
  parts.tm_min = Trunc(args, 4);
  parts.tm_sec = Trunc(args, 5);
  SetReal(result, FromLocalParts(parts));
}

DATE_ROUTINE(F_DateCreateDate) {
  std::tm parts{};
  // The subtraction is done in 64 bits so that a very low year can't overflow it.
  parts.tm_year = static_cast<int>(static_cast<int64_t>(Int(args, 0)) - 1900);
  parts.tm_mon = Int(args, 1) - 1;
  parts.tm_mday = Int(args, 2);
  SetReal(result, FromLocalParts(parts));
}

// The unset tm_mday of 0 is what selects the last day of 1899, which is day number 1. In a UTC
// zone, 6:00:00 therefore gives 1.25 plus the half second.
DATE_ROUTINE(F_DateCreateTime) {
  std::tm parts{};  // day 0 of January 1900: 31 December 1899
  parts.tm_hour = Int(args, 0);
  parts.tm_min = Int(args, 1);
  parts.tm_sec = Int(args, 2);
  SetReal(result, FromLocalParts(parts));
}

// ---- validity ----

// Whole reals only; false for a string or a fraction.
bool WholeArgs(int argc, int wanted, const ScriptValue* args, int64_t* out) {
  // The count is checked first, so no argument is read that wasn't passed. The output is complete
  // only when the function returns true.
  if (argc != wanted) return false;
  for (int i = 0; i < wanted; ++i) {
    if (args[i].kind != VALUE_REAL || std::floor(args[i].real) != args[i].real) return false;
    // Below this bound a double holds whole numbers exactly and the cast is defined. Infinity
    // passes the floor test above and is stopped here.
    if (!(std::fabs(args[i].real) < 9.0e15)) return false;
    out[i] = static_cast<int64_t>(args[i].real);
  }
  return true;
}

// The month test has to come before MonthLength, which relies on it. 29 February passes for 2024
// and fails for 2023.
bool ValidDate(int64_t year, int64_t month, int64_t day) {
  return year >= 0 && month >= 1 && month <= 12 && day >= 1 && day <= MonthLength(year, static_cast<int>(month));
}

// The unsigned casts turn negative numbers into huge ones, so one comparison covers both ends of
// the range. A second of 60 is refused.
bool ValidTime(int64_t hour, int64_t minute, int64_t second) {
  return static_cast<uint64_t>(hour) <= 23 && static_cast<uint64_t>(minute) <= 59 && static_cast<uint64_t>(second) <= 59;
}

// The && order matters: the array is unset until WholeArgs succeeds.
DATE_ROUTINE(F_DateValidDatetime) {
  int64_t v[6];
  SetReal(result, WholeArgs(argc, 6, args, v) && ValidDate(v[0], v[1], v[2]) && ValidTime(v[3], v[4], v[5]) ? 1 : 0);
}
DATE_ROUTINE(F_DateValidDate) {
  int64_t v[3];
  SetReal(result, WholeArgs(argc, 3, args, v) && ValidDate(v[0], v[1], v[2]) ? 1 : 0);
}
DATE_ROUTINE(F_DateValidTime) {
  int64_t v[3];
  SetReal(result, WholeArgs(argc, 3, args, v) && ValidTime(v[0], v[1], v[2]) ? 1 : 0);
}

// ---- increments, in UTC parts ----

enum class Part { Year, Month, Day, Hour, Minute, Second };

// Adds to a single UTC field and lets timegm normalise the rest. One month after 31 January 2023
// is 31 February, which becomes 3 March. Working in UTC keeps daylight saving changes out, so a
// day is always 86400 seconds.
void Increment(ScriptValue& result, const ScriptValue* args, Part part, int64_t amount) {
  std::time_t t = static_cast<std::time_t>(Date_ToSeconds(args[0].real));
  std::tm parts{};
  int64_t seconds = -1;  // what a failed conversion gives
  if (gmtime_r(&t, &parts)) {
    int* field = nullptr;
    switch (part) {
      case Part::Year: field = &parts.tm_year; break;
      case Part::Month: field = &parts.tm_mon; break;
      case Part::Day: field = &parts.tm_mday; break;
      case Part::Hour: field = &parts.tm_hour; break;
      case Part::Minute: field = &parts.tm_min; break;
      case Part::Second: field = &parts.tm_sec; break;
    }
    // The sum is formed in 64 bits and checked before it is narrowed. A sum that doesn't fit
    // leaves seconds at -1, so the result is the last second of 1969 in UTC.
    int64_t sum = *field + amount;
    if (sum >= std::numeric_limits<int>::min() && sum <= std::numeric_limits<int>::max()) {
      *field = static_cast<int>(sum);
      seconds = static_cast<int64_t>(timegm(&parts));
    }
  }
  SetReal(result, Date_FromSeconds(seconds));
}

DATE_ROUTINE(F_DateIncYear) { Increment(result, args, Part::Year, Int(args, 1)); }
DATE_ROUTINE(F_DateIncMonth) { Increment(result, args, Part::Month, Int(args, 1)); }
// Widened before the multiplication, which could overflow 32 bits; Increment then checks the sum.
DATE_ROUTINE(F_DateIncWeek) { Increment(result, args, Part::Day, static_cast<int64_t>(Int(args, 1)) * 7); }
// Days are truncated where the other increments round, so 1.9 adds one day here but two hours in
// date_inc_hour.
DATE_ROUTINE(F_DateIncDay) { Increment(result, args, Part::Day, Trunc(args, 1)); }
DATE_ROUTINE(F_DateIncHour) { Increment(result, args, Part::Hour, Int(args, 1)); }
DATE_ROUTINE(F_DateIncMinute) { Increment(result, args, Part::Minute, Int(args, 1)); }
DATE_ROUTINE(F_DateIncSecond) { Increment(result, args, Part::Second, Int(args, 1)); }

// ---- parts in local time ----

// Runs fn on the local parts of the first argument; the result stays 0 when they don't exist.
template <typename Fn>
void WithLocal(ScriptValue& result, const ScriptValue* args, Fn fn) {
  std::tm p{};
  if (LocalParts(args[0].real, &p)) SetReal(result, fn(p));
}

int64_t Year(const std::tm& p) { return static_cast<int64_t>(p.tm_year) + 1900; }
// dayShift makes the count start at one instead of zero: on 1 January a shift of 1 gives at least
// 86400 seconds, and so day 1.
int32_t OffsetOf(const std::tm& p, int dayShift) {
  return YearOffset(Year(p), p.tm_mon + 1, p.tm_mday + dayShift, p.tm_hour, p.tm_min, p.tm_sec);
}

DATE_ROUTINE(F_DateGetYear) { WithLocal(result, args, [](const std::tm& p) { return double(Year(p)); }); }
DATE_ROUTINE(F_DateGetMonth) { WithLocal(result, args, [](const std::tm& p) { return p.tm_mon + 1.0; }); }
// Counts blocks of seven days from 1 January, starting at 0, not calendar weeks: 1 to 7 January
// are week 0 and 31 December is week 52.
DATE_ROUTINE(F_DateGetWeek) { WithLocal(result, args, [](const std::tm& p) { return double(p.tm_yday / 7); }); }
DATE_ROUTINE(F_DateGetDay) { WithLocal(result, args, [](const std::tm& p) { return double(p.tm_mday); }); }
DATE_ROUTINE(F_DateGetHour) { WithLocal(result, args, [](const std::tm& p) { return double(p.tm_hour); }); }
DATE_ROUTINE(F_DateGetMinute) { WithLocal(result, args, [](const std::tm& p) { return double(p.tm_min); }); }
DATE_ROUTINE(F_DateGetSecond) { WithLocal(result, args, [](const std::tm& p) { return double(p.tm_sec); }); }
// Sunday is 0 and Saturday is 6.
DATE_ROUTINE(F_DateGetWeekday) { WithLocal(result, args, [](const std::tm& p) { return double(p.tm_wday); }); }
DATE_ROUTINE(F_DateGetDayOfYear) {
  WithLocal(result, args, [](const std::tm& p) { return double(OffsetOf(p, 1) / 86400); });
}
// Starts at 0, unlike the day of the year: 01:00 on 2 January is hour 25.
DATE_ROUTINE(F_DateGetHourOfYear) {
  WithLocal(result, args, [](const std::tm& p) { return double(OffsetOf(p, 0) / 3600); });
}
DATE_ROUTINE(F_DateGetMinuteOfYear) {
  WithLocal(result, args, [](const std::tm& p) { return double(OffsetOf(p, 0) / 60); });
}
DATE_ROUTINE(F_DateGetSecondOfYear) {
  WithLocal(result, args, [](const std::tm& p) { return double(OffsetOf(p, 0)); });
}

// ---- spans and comparisons ----

double Span(const ScriptValue* args) { return std::fabs(args[0].real - args[1].real); }
// Years and months use average lengths, 365.25 days and a twelfth of that, and spans keep their
// fraction. 365 days are therefore slightly less than one year. The order of the two dates makes
// no difference.
DATE_ROUTINE(F_DateYearSpan) { SetReal(result, Span(args) / 365.25); }
DATE_ROUTINE(F_DateMonthSpan) { SetReal(result, Span(args) / 30.4375); }
DATE_ROUTINE(F_DateWeekSpan) { SetReal(result, Span(args) / 7); }
DATE_ROUTINE(F_DateDaySpan) { SetReal(result, Span(args)); }
DATE_ROUTINE(F_DateHourSpan) { SetReal(result, Span(args) * 24); }
DATE_ROUTINE(F_DateMinuteSpan) { SetReal(result, Span(args) * 1440); }
DATE_ROUTINE(F_DateSecondSpan) { SetReal(result, Span(args) * 86400); }

double Compare(double a, double b) { return a == b ? 0 : (a > b ? 1 : -1); }
// The fraction keeps the sign of the value, so -1.25 gives -0.25.
double Fraction(double v) {
  double whole;
  return std::modf(v, &whole);
}
DATE_ROUTINE(F_DateCompareDatetime) { SetReal(result, Compare(args[0].real, args[1].real)); }
// Whole day numbers change at midnight UTC, not local midnight. In a zone two hours ahead, 01:00
// still belongs to the previous day here, although date_get_day reports the new one.
DATE_ROUTINE(F_DateCompareDate) { SetReal(result, Compare(std::trunc(args[0].real), std::trunc(args[1].real))); }
DATE_ROUTINE(F_DateCompareTime) { SetReal(result, Compare(Fraction(args[0].real), Fraction(args[1].real))); }
// Dropping the fraction drops the half second too; the whole number left still converts back to
// exactly midnight UTC.
DATE_ROUTINE(F_DateDateOf) { SetReal(result, std::trunc(args[0].real)); }
DATE_ROUTINE(F_DateTimeOf) { SetReal(result, Fraction(args[0].real)); }

// ---- text ----

void Format(ScriptValue& result, const ScriptValue* args, const char* format) {
  std::tm p{};
  char text[1024] = "invalid time";
  // The preset text survives when there are no local parts. When strftime returns 0 the buffer
  // contents are unspecified, so the text is emptied.
  if (LocalParts(args[0].real, &p) && std::strftime(text, sizeof text, format, &p) == 0) text[0] = '\0';
  ScriptValue_Free(&result);
  result = ScriptValue_String(text);
}
DATE_ROUTINE(F_DateDatetimeString) { Format(result, args, "%d/%m/%Y %H:%M:%S"); }
DATE_ROUTINE(F_DateDateString) { Format(result, args, "%d/%m/%Y"); }
DATE_ROUTINE(F_DateTimeString) { Format(result, args, "%H:%M:%S"); }

// ---- calendar facts ----

DATE_ROUTINE(F_DateDaysInMonth) {
  WithLocal(result, args, [](const std::tm& p) { return double(MonthLength(Year(p), p.tm_mon + 1)); });
}
DATE_ROUTINE(F_DateDaysInYear) { WithLocal(result, args, [](const std::tm& p) { return IsLeap(Year(p)) ? 366.0 : 365.0; }); }
DATE_ROUTINE(F_DateLeapYear) { WithLocal(result, args, [](const std::tm& p) { return IsLeap(Year(p)) ? 1.0 : 0.0; }); }
// Both moments are split in local time, so the day changes at local midnight. If the clock can't
// be split, the result is left untouched.
DATE_ROUTINE(F_DateIsToday) {
  std::time_t now = std::time(nullptr);
  std::tm today{};
  if (!localtime_r(&now, &today)) return;
  WithLocal(result, args, [&](const std::tm& p) {
    return p.tm_year == today.tm_year && p.tm_mon == today.tm_mon && p.tm_yday == today.tm_yday ? 1.0 : 0.0;
  });
}

struct Registration {
  const char* name;
  BuiltinRoutine routine;
  int argc;
};

// The first three names share one routine, so the current date and the current time each return
// the full moment.
const Registration kBuiltins[] = {
    {"date_current_datetime", F_DateCurrentDatetime, 0},
    {"date_current_date", F_DateCurrentDatetime, 0},
    {"date_current_time", F_DateCurrentDatetime, 0},
    {"date_create_datetime", F_DateCreateDatetime, 6},
    {"date_create_date", F_DateCreateDate, 3},
    {"date_create_time", F_DateCreateTime, 3},
    {"date_valid_datetime", F_DateValidDatetime, 6},
    {"date_valid_date", F_DateValidDate, 3},
    {"date_valid_time", F_DateValidTime, 3},
    {"date_inc_year", F_DateIncYear, 2},
    {"date_inc_month", F_DateIncMonth, 2},
    {"date_inc_week", F_DateIncWeek, 2},
    {"date_inc_day", F_DateIncDay, 2},
    {"date_inc_hour", F_DateIncHour, 2},
    {"date_inc_minute", F_DateIncMinute, 2},
    {"date_inc_second", F_DateIncSecond, 2},
    {"date_get_year", F_DateGetYear, 1},
    {"date_get_month", F_DateGetMonth, 1},
    {"date_get_week", F_DateGetWeek, 1},
    {"date_get_day", F_DateGetDay, 1},
    {"date_get_hour", F_DateGetHour, 1},
    {"date_get_minute", F_DateGetMinute, 1},
    {"date_get_second", F_DateGetSecond, 1},
    {"date_get_weekday", F_DateGetWeekday, 1},
    {"date_get_day_of_year", F_DateGetDayOfYear, 1},
    {"date_get_hour_of_year", F_DateGetHourOfYear, 1},
    {"date_get_minute_of_year", F_DateGetMinuteOfYear, 1},
    {"date_get_second_of_year", F_DateGetSecondOfYear, 1},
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
};
// Adding or removing a built-in fails to compile until this count is changed to match.
static_assert(sizeof(kBuiltins) / sizeof(kBuiltins[0]) == 47);

}  // namespace

// Near present-day values a double resolves to under a microsecond, so rounding can't use up the
// half second.
double Date_FromSeconds(int64_t seconds) {
  // The half second makes the way back exact.
  return (static_cast<double>(seconds) + 0.5) / kSecondsPerDay + kUnixEpochDay;
}

// Cut downwards, not towards zero: with the half second a value carries, that is the nearest second
// on both sides of 1970 (cutting towards zero would move every moment before 1970 a second later).
int64_t Date_ToSeconds(double value) {
  // Second -1 is stored as -0.5 seconds from the epoch: the floor returns -1, where cutting
  // towards zero would give 0.
  return Convert::TruncToInt64(std::floor((value - kUnixEpochDay) * kSecondsPerDay));
}

// Registers in table order. The names are string literals, so they stay valid for the whole run.
void Function_Date_Init() {
  for (const Registration& r : kBuiltins) Code_Function_Register(r.name, r.routine, r.argc);
}
