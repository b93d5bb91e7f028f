/*
 * Checks which names a family's init function adds to the function table, and in what order, then
 * calls two of its debug built-ins and looks at their effect. The registration test runs the same
 * init several times and compares only what each run added. Global switches decide whether the
 * external call names are included, and the overlay flags are global as well, so the tests put
 * these back before they end.
 */
#include "builtins/Function_Misc.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/Console_Log.h"
#include "core/Function_Table.h"
#include "graphics/debug/Debug_Overlay.h"
#include "library/File_Test_Fixture.h"
#include "settings/Settings_CommandLine.h"
#include "support/Builtin_Call.h"
#include "world/gamedata/Game_Header.h"

namespace {

// Adjacent literals are joined, so the space that ends each piece but the last keeps two names
// from merging into one. The order matters, as the list is compared entry by entry.
const char* const kMiscNames =
    "event_inherited event_perform event_user event_perform_object "
    "external_define external_call external_free external_define0 external_call0 external_define1 external_call1 "
    "external_define2 external_call2 external_define3 external_call3 external_define4 external_call4 "
    "external_define5 external_call5 external_define6 external_call6 external_define7 external_call7 "
    "external_define8 external_call8 "
    "window_handle show_debug_message show_debug_overlay set_program_priority set_application_title "
    "variable_global_exists variable_global_get variable_global_array_get variable_global_array2_get "
    "variable_global_set variable_global_array_set variable_global_array2_set variable_local_exists "
    "variable_local_get variable_local_array_get variable_local_array2_get variable_local_set "
    "variable_local_array_set variable_local_array2_set "
    "clipboard_has_text clipboard_set_text clipboard_get_text "
    "date_current_datetime date_current_date date_current_time date_create_datetime date_create_date "
    "date_create_time date_valid_datetime date_valid_date date_valid_time date_inc_year date_inc_month "
    "date_inc_week date_inc_day date_inc_hour date_inc_minute date_inc_second date_get_year date_get_month "
    "date_get_week date_get_day date_get_hour date_get_minute date_get_second date_get_weekday "
    "date_get_day_of_year date_get_hour_of_year date_get_minute_of_year date_get_second_of_year date_year_span "
    "date_month_span date_week_span date_day_span date_hour_span date_minute_span date_second_span "
    "date_compare_datetime date_compare_date date_compare_time date_date_of date_time_of date_datetime_string "
    "date_date_string date_time_string date_days_in_month date_days_in_year date_leap_year date_is_today";

// Takes the table's count before init runs and reads only from there on. This lets one process run
// the same init repeatedly: with 94 entries present, the next run's names are read from id 94.
std::vector<std::string> Registered(void (*init)()) {
  int32_t first = Code_Function_Count();
  init();
  std::vector<std::string> names;
  for (int32_t i = first; i < Code_Function_Count(); ++i) names.push_back(Code_Function_Entry(i)->name);
  return names;
}

TEST(MiscFamily, RegistersItsNinetyFourInOrderAndLeavesExternalCallsOutWithSteam) {
  std::istringstream in(kMiscNames);
  std::vector<std::string> expected;
  for (std::string w; in >> w;) expected.push_back(w);
  // Guards the list itself before it is used as the expectation. Both ASSERTs come before any
  // switch is set, so an early exit leaves the globals alone.
  ASSERT_EQ(expected.size(), 94u);
  EXPECT_EQ(Registered(Function_Misc_Init), expected);

  std::vector<std::string> withoutExternal;
  for (const std::string& name : expected) {
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    if (name.rfind("external_", 0) != 0) withoutExternal.push_back(name);
  }
  // The 21 names dropped are define, call and free plus nine numbered pairs, 0 to 8: 94 - 21 = 73.
  ASSERT_EQ(withoutExternal.size(), 73u);
  g_CommandLine.steam = true;
  EXPECT_EQ(Registered(Function_Misc_Init), withoutExternal);
  // Cleared before the header's switch is set, to show that either one alone leaves the external
  // names out.
  g_CommandLine.steam = false;
  g_GameHeader.useSteam = true;
  EXPECT_EQ(Registered(Function_Misc_Init), withoutExternal);
  g_GameHeader.useSteam = false;
}

class DebugBuiltins : public FileAreas {
 protected:
  // Runs once before the suite's first test, so these tests do not depend on the registration test
  // having run.
  static void SetUpTestSuite() { testsupport::EnsureFamily("show_debug_message", Function_Misc_Init); }
};

TEST_F(DebugBuiltins, DebugMessageIsOneLineOnTheErrorConsole) {
  for (testsupport::Val v : {testsupport::Val("abc"), testsupport::Val(3), testsupport::Val(2.5), testsupport::Val("")}) {
    testsupport::CallBuiltin("show_debug_message", {v});
  }
  // A whole number prints without decimals, 2.5 with two, and an empty string still gives its line
  // end.
  EXPECT_EQ(errors.text, "abc\n3\n2.50\n\n");
  EXPECT_EQ(output.text, "");
}

TEST_F(DebugBuiltins, DebugOverlayFollowsARealArgumentOnly) {
  uint32_t saved = DebugOverlay_Flags;
  // Starts with bit 1 set to show that the built-in changes bit 2 alone: 1 becomes 3 when switched
  // on and returns to 1 when switched off.
  DebugOverlay_Flags = 1;
  testsupport::CallBuiltin("show_debug_overlay", {1});
  EXPECT_EQ(DebugOverlay_Flags, 3u);
  testsupport::CallBuiltin("show_debug_overlay", {"0"});  // a string changes nothing
  EXPECT_EQ(DebugOverlay_Flags, 3u);
  // Not every nonzero number switches the overlay on: 0.5 counts as off.
  testsupport::CallBuiltin("show_debug_overlay", {0.5});
  EXPECT_EQ(DebugOverlay_Flags, 1u);
  DebugOverlay_Flags = saved;
}

}  // namespace
