/*
 * Calls the date built-ins by name through the function table and checks them against dates worked
 * out by hand or with the C library. A date is a real that counts days, 1 January 1970 being
 * 25569, with the time of day in the fraction. Call turns a name and arguments into a number or a
 * text, and Make builds the dates that the other built-ins then take apart. The time zone is state
 * of the whole process: the fixture sets UTC before each test, and the test that walks through
 * zones sets it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/Function_Table.h"
#include "core/values/Value_Script.h"
#include "library/Function_Date.h"

namespace {

// Owns one script value: the destructor frees it, so a copy must go through ScriptValue_Copy, and
// assignment is deleted because it would drop the old value unfreed.
struct Val {
  ScriptValue v{};
  Val(double r) { v = ScriptValue_Real(r); }         // NOLINT: implicit on purpose
  // Without this overload a literal 0 would be ambiguous, as it converts equally well to double
  // and to a null const char*.
  Val(int i) { v = ScriptValue_Real(i); }            // NOLINT
  Val(const char* s) { v = ScriptValue_String(s); }  // NOLINT
  // Needed for the braced argument lists: a vector copies its elements out of an initializer list
  // and cannot move them.
  Val(const Val& o) { ScriptValue_Copy(&v, &o.v); }
  Val& operator=(const Val&) = delete;
  ~Val() { ScriptValue_Free(&v); }
};

// Results as the caller sees them: a real, or a string through str.
struct Result {
  double real = 0;
  std::string str;
};

Result Call(const char* name, const std::vector<Val>& args) {
  static bool registered = [] {
    int32_t id;
    // Runs once per process, and registers the date functions only if an earlier user of the table
    // has not done so.
    if (!Code_Function_Lookup("date_current_datetime", &id)) Function_Date_Init();
    return true;
  }();
  (void)registered;
  int32_t id = -1;
  EXPECT_TRUE(Code_Function_Lookup(name, &id)) << name;
  std::vector<ScriptValue> copies(args.size());
  size_t i = 0;
  // The routine gets its own copies, so whatever it does to its arguments leaves the caller's
  // values alone.
  for (const Val& a : args) ScriptValue_Copy(&copies[i++], &a.v);
  ScriptValue result{};
  Code_Function_Entry(id)->routine(result, nullptr, nullptr, static_cast<int>(copies.size()), copies.data());
  for (ScriptValue& c : copies) ScriptValue_Free(&c);
  Result r;
  r.real = result.real;
  // The text is copied before the result is freed below; for a result that is not a string, str
  // stays empty.
  if (result.kind == VALUE_STRING && result.text) r.str = result.text;
  ScriptValue_Free(&result);
  return r;
}

// The tests run with TZ=UTC, so local and UTC parts agree.
class DateBuiltins : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    // setenv only changes the environment; tzset makes the C library take up the new zone.
    tzset();
  }
  static double Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return Call("date_create_datetime", {y, mo, d, h, mi, s}).real;
  }
};

TEST_F(DateBuiltins, CreateAndFormat) {
  double v = Make(2000, 1, 1);
  // Half a second is part of each created date-time: 946684800 s / 86400 = 10957 days, plus 25569
  // gives 36526, and 0.5 / 86400 adds 0.000005787. It keeps rounding in the real from pulling the
  // value into the second before.
  EXPECT_DOUBLE_EQ(v, 36526.000005787037);
  EXPECT_EQ(v, (946684800.0 + 0.5) / 86400 + 25569);
  // The added half second is dropped again when the value is read.
  EXPECT_EQ(Call("date_datetime_string", {v}).str, "01/01/2000 00:00:00");
  EXPECT_EQ(Call("date_date_string", {Make(2024, 2, 29, 13, 5, 9)}).str, "29/02/2024");
  EXPECT_EQ(Call("date_time_string", {Make(2024, 2, 29, 13, 5, 9)}).str, "13:05:09");
  EXPECT_EQ(Call("date_datetime_string", {std::nan("")}).str, "invalid time");

  // Truncated parts for create_datetime, rounded ones for create_date; the year is clamped at 1900.
  EXPECT_EQ(Call("date_get_month", {Call("date_create_datetime", {2001, 2.9, 1, 0, 0, 0}).real}).real, 2);
  EXPECT_EQ(Call("date_get_month", {Call("date_create_date", {2001, 2.9, 1}).real}).real, 3);
  EXPECT_EQ(Call("date_get_year", {Call("date_create_datetime", {1850, 1, 1, 0, 0, 0}).real}).real, 1900);
  // Time of day on 31 December 1899, day 1.
  EXPECT_NEAR(Call("date_create_time", {12, 0, 0}).real, 1.5, 1e-4);
}

TEST_F(DateBuiltins, ValidityChecks) {
  struct Case {
    const char* name;
    std::vector<double> args;
    double expected;
  } cases[] = {
      {"date_valid_date", {2000, 2, 29}, 1},     {"date_valid_date", {1900, 2, 29}, 0},
      {"date_valid_date", {2001, 2, 29}, 0},     {"date_valid_date", {2000, 2, 29.5}, 0},
      {"date_valid_date", {-1, 1, 1}, 0},        {"date_valid_date", {2000, 13, 1}, 0},
      {"date_valid_time", {24, 0, 0}, 0},        {"date_valid_time", {-1, 0, 0}, 0},
      {"date_valid_time", {23, 59, 59}, 1},      {"date_valid_datetime", {2000, 1, 31, 23, 59, 59}, 1},
      {"date_valid_datetime", {2000, 4, 31, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    std::vector<Val> args(c.args.begin(), c.args.end());
    // The message prints three arguments, so each row of the table needs at least three.
    EXPECT_EQ(Call(c.name, args).real, c.expected) << c.name << " " << c.args[0] << "," << c.args[1] << "," << c.args[2];
  }
  // A string is not converted: "2000" makes the date invalid although the number 2000 would pass.
  EXPECT_EQ(Call("date_valid_date", {"2000", 1, 1}).real, 0);
  EXPECT_EQ(Call("date_valid_date", {2000, 1}).real, 0) << "the argument count is part of the check";
}

TEST_F(DateBuiltins, IncrementsNormaliseInUtc) {
  double jan31 = Make(2001, 1, 31, 12);
  // The month is raised first and the surplus days carried over: 31 February 2001 is three days
  // past the 28th, hence 3 March. In the leap year 2004 it is two days past the 29th, hence 2
  // March.
  EXPECT_EQ(Call("date_date_string", {Call("date_inc_month", {jan31, 1}).real}).str, "03/03/2001");
  EXPECT_EQ(Call("date_date_string", {Call("date_inc_month", {Make(2004, 1, 31), 1}).real}).str, "02/03/2004");
  double late = Make(2001, 5, 5, 23);
  EXPECT_EQ(Call("date_datetime_string", {Call("date_inc_hour", {late, 2}).real}).str, "06/05/2001 01:00:00");
  // Fractions are treated differently by unit: days are cut towards zero (1.9 gives 1, -1.9 gives
  // -1), while hours are rounded with halves going to the even number (1.5 and 2.5 both give 2).
  struct Case {
    const char* name;
    double amount;
    double days;
  } cases[] = {{"date_inc_day", 1.9, 1},       {"date_inc_day", -1.9, -1},      {"date_inc_hour", 1.5, 2 / 24.0},
               {"date_inc_hour", 2.5, 2 / 24.0}, {"date_inc_week", 1, 7},        {"date_inc_minute", 90, 90 / 1440.0},
               {"date_inc_second", 30, 30 / 86400.0}, {"date_inc_year", 1, 365}};
  for (const Case& c : cases) {
    // No 29 February lies between 10 March 2001 and 10 March 2002, so a year is 365 days here.
    double base = Make(2001, 3, 10, 6);
    // The tolerance of 1e-9 days is under a tenth of a millisecond, so an error of one second
    // (about 1.2e-5 days) still fails.
    EXPECT_NEAR(Call(c.name, {base, c.amount}).real - base, c.days, 1e-9) << c.name << " " << c.amount;
  }
}

TEST_F(DateBuiltins, PartsOfAValue) {
  double v = Make(2024, 2, 29, 13, 5, 9);
  // 29 February is day 31 + 29 = 60, with 59 full days before it. The counts of hours, minutes and
  // seconds start from those 59 days, the week is 59 / 7 = 8, and weekday 4 is Thursday, counted
  // from Sunday as 0.
  struct Case {
    const char* name;
    double expected;
  } cases[] = {{"date_get_year", 2024},        {"date_get_month", 2},          {"date_get_day", 29},
               {"date_get_hour", 13},          {"date_get_minute", 5},         {"date_get_second", 9},
               {"date_get_weekday", 4},        {"date_get_day_of_year", 60},   {"date_get_week", 8},
               {"date_get_hour_of_year", 59 * 24 + 13}, {"date_get_minute_of_year", (59 * 24 + 13) * 60 + 5},
               {"date_get_second_of_year", ((59 * 24 + 13) * 60 + 5) * 60 + 9},
               {"date_days_in_month", 29},     {"date_days_in_year", 366},     {"date_leap_year", 1}};
  for (const Case& c : cases) EXPECT_EQ(Call(c.name, {v}).real, c.expected) << c.name;
  EXPECT_EQ(Call("date_get_day_of_year", {Make(2023, 1, 1)}).real, 1);
  // Weeks are blocks of seven days from 1 January, numbered from 0, whatever the weekday: 7
  // January has 6 days before it (6 / 7 = 0), 8 January has 7.
  EXPECT_EQ(Call("date_get_week", {Make(2023, 1, 7)}).real, 0);
  EXPECT_EQ(Call("date_get_week", {Make(2023, 1, 8)}).real, 1);
  EXPECT_EQ(Call("date_days_in_year", {Make(1900, 6, 1)}).real, 365);
  // Today is today, unless a new day began between the two reads of the clock.
  double now = Call("date_current_datetime", {}).real;
  double today = Call("date_is_today", {now}).real;
  EXPECT_TRUE(today == 1 || std::floor(Call("date_current_datetime", {}).real) != std::floor(now)) << now;
  EXPECT_EQ(Call("date_is_today", {v}).real, 0);
}

TEST_F(DateBuiltins, ClockSpansAndComparisons) {
  // Each read lies between two readings of the clock, however long the machine takes between them.
  double a = Call("date_current_datetime", {}).real;
  double b = Call("date_current_date", {}).real;
  double c = Call("date_current_time", {}).real;
  double d = Call("date_current_datetime", {}).real;
  // The current date carries its time of day as well: cut to midnight it would fall below a. The
  // current time likewise carries its day.
  EXPECT_TRUE(a <= b && b <= d) << a << " " << b << " " << d;
  EXPECT_TRUE(a <= c && c <= d) << a << " " << c << " " << d;
  // Spans use average lengths, 365.25 days to a year and a twelfth of that, 30.4375, to a month,
  // and come out positive in either order of the arguments.
  EXPECT_EQ(Call("date_year_span", {1000, 1365.25}).real, 1);
  EXPECT_EQ(Call("date_month_span", {30.4375, 0}).real, 1);
  EXPECT_EQ(Call("date_week_span", {0, 14}).real, 2);
  EXPECT_EQ(Call("date_hour_span", {1, 0.5}).real, 12);
  EXPECT_EQ(Call("date_second_span", {0, 1}).real, 86400);
  // Comparing times looks at the fractions alone (.75 and .75), comparing dates at the whole days
  // alone (10 and 10, then 11 and 10).
  EXPECT_EQ(Call("date_compare_time", {10.75, 3.75}).real, 0);
  EXPECT_EQ(Call("date_compare_date", {10.75, 10.1}).real, 0);
  EXPECT_EQ(Call("date_compare_date", {11.1, 10.9}).real, 1);
  EXPECT_EQ(Call("date_compare_datetime", {1, 2}).real, -1);
  EXPECT_EQ(Call("date_date_of", {10.75}).real, 10);
  EXPECT_EQ(Call("date_time_of", {10.75}).real, 0.75);
}

// Before 1970 the seconds are negative: the way back from a value must not move them up a second.
// Every built-in that takes a value apart, in zones on both sides of UTC (POSIX rules, so that no
// zone database is needed).
TEST_F(DateBuiltins, DatesBefore1970ReadBackExactlyInEveryZone) {
  struct Moment {
    int y, mo, d, h, mi, s;
  };
  // Includes both sides of second 0, and in UTC the lowest 32-bit time (13 December 1901) and
  // second 1000000000 (9 September 2001). Nothing is earlier than 1900, where creation clamps the
  // year.
  const Moment moments[] = {{1969, 7, 20, 20, 17, 40}, {1969, 12, 31, 23, 59, 59}, {1970, 1, 1, 0, 0, 0},
                            {1950, 3, 15, 6, 7, 8},    {1901, 12, 13, 20, 45, 52}, {1900, 1, 1, 0, 0, 1},
                            {2001, 9, 9, 1, 46, 40}};
  // POSIX offsets count westwards: EST5 is five hours behind UTC, and <+0530>-5:30 is ahead of it.
  // The M rules give the month, week and weekday of the summer time changes.
  const char* zones[] = {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "<+0530>-5:30", "<-0930>9:30", "CET-1CEST,M3.5.0,M10.5.0/3"};
  const char* increments[] = {"date_inc_year", "date_inc_month", "date_inc_week", "date_inc_day",
                              "date_inc_hour", "date_inc_minute", "date_inc_second"};
  for (const char* zone : zones) {
    setenv("TZ", zone, 1);
    tzset();
    for (const Moment& m : moments) {
      double v = Make(m.y, m.mo, m.d, m.h, m.mi, m.s);
      char text[64];
      std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", m.d, m.mo, m.y, m.h, m.mi, m.s);
      std::string where = std::string(zone) + " " + text;
      EXPECT_EQ(Call("date_datetime_string", {v}).str, text) << where;
      // The date fills the first 10 characters and a space follows, so the time starts at 11.
      EXPECT_EQ(Call("date_time_string", {v}).str, std::string(text + 11)) << where;
      EXPECT_EQ(Call("date_date_string", {v}).str, std::string(text, 10)) << where;
      std::tm start{};
      start.tm_year = m.y - 1900;
      start.tm_mday = 1;
      std::tm at = start;
      at.tm_mon = m.mo - 1;
      at.tm_mday = m.d;
      // timegm reads both midnights as UTC, so no summer time change can spoil the division by
      // 86400, and it also fills in at.tm_wday for the weekday below. For 20 July 1969 the result
      // is 200, which gives day 201 and week 28.
      int64_t yearDay = (static_cast<int64_t>(timegm(&at)) - timegm(&start)) / 86400;
      int64_t ofYear = ((yearDay * 24 + m.h) * 60 + m.mi) * 60 + m.s;
      // The leap year test in the table leaves out the rule for multiples of 400, which holds
      // while no moment lies in such a year.
      struct Part {
        const char* name;
        double expected;
      } parts[] = {{"date_get_year", double(m.y)},
                   {"date_get_month", double(m.mo)},
                   {"date_get_day", double(m.d)},
                   {"date_get_hour", double(m.h)},
                   {"date_get_minute", double(m.mi)},
                   {"date_get_second", double(m.s)},
                   {"date_get_weekday", double(at.tm_wday)},
                   {"date_get_week", double(yearDay / 7)},
                   {"date_get_day_of_year", double(yearDay + 1)},
                   {"date_get_hour_of_year", double(ofYear / 3600)},
                   {"date_get_minute_of_year", double(ofYear / 60)},
                   {"date_get_second_of_year", double(ofYear)},
                   {"date_days_in_year", (m.y % 4 == 0 && m.y % 100 != 0) ? 366.0 : 365.0}};
      for (const Part& p : parts) EXPECT_EQ(Call(p.name, {v}).real, p.expected) << p.name << " " << where;
      // Adding nothing gives the value back; a day later is exactly one day later.
      for (const char* inc : increments) EXPECT_EQ(Call(inc, {v, 0}).real, v) << inc << " " << where;
      EXPECT_NEAR(Call("date_inc_day", {v, 1}).real - v, 1, 1e-9) << where;
      EXPECT_NEAR(Call("date_inc_second", {v, -1}).real - v, -1 / 86400.0, 1e-9) << where;
      // For a moment ending in :59 this passes 60 seconds, which creation carries into the next
      // minute, and at the end of 1969 into the next year.
      double next = Make(m.y, m.mo, m.d, m.h, m.mi, m.s + 1);
      EXPECT_EQ(Call("date_compare_datetime", {v, next}).real, -1) << where;
    }
    // A time alone lies on 31 December 1899; a date alone at its midnight.
    double t = Call("date_create_time", {10, 20, 30}).real;
    EXPECT_EQ(Call("date_time_string", {t}).str, "10:20:30") << zone;
    EXPECT_EQ(Call("date_get_second", {t}).real, 30) << zone;
    EXPECT_EQ(Call("date_date_string", {t}).str, "31/12/1899") << zone;
    double d = Call("date_create_date", {1969, 7, 20}).real;
    EXPECT_EQ(Call("date_datetime_string", {d}).str, "20/07/1969 00:00:00") << zone;
  }
  // The texts below are UTC times, and the loop has left the last zone of the list in force.
  setenv("TZ", "UTC", 1);
  tzset();
  // Values made by arithmetic, a fraction of a second either side of 1970: the part of a second
  // is dropped, before 1970 as after it.
  struct Raw {
    // Dropping means going down to the earlier second, not towards 1970: a quarter second before
    // 25569 is still 23:59:59. For 25568.999, 0.999 * 86400 = 86313.6, cut to 86313, is 23:58:33.
    double value;
    const char* text;
  } raws[] = {{25569 - 0.25 / 86400, "31/12/1969 23:59:59"},
              {25569 + 0.25 / 86400, "01/01/1970 00:00:00"},
              {25568.75, "31/12/1969 18:00:00"},
              {25568.999, "31/12/1969 23:58:33"},
              {25569.001, "01/01/1970 00:01:26"}};
  for (const Raw& r : raws) EXPECT_EQ(Call("date_datetime_string", {r.value}).str, r.text) << r.value;
}

}  // namespace
