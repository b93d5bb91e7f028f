/*
 * Checks the names given to events, and the path of an error from its report to the choice that
 * ends or continues the game. The name tests call the lookups directly. The dialog tests mostly
 * queue button commands on a scripted service, raise an error, then read back what was shown, the
 * clipboard, the logs and the stopped state. Commands must be queued before the error is raised,
 * because the dialog runs inside that call. Hooks, current event, service and pump hook are
 * global, so whatever a test changes has to be put back.
 */
#include "shell/Error_Dialog.h"

#include <gtest/gtest.h>

#include "shell/Dialog_Test_Support.h"
#include "shell/Error_Dialog_Names.h"

namespace {

TEST(EventNames, LongAndShortNamesFollowTheTables) {
  // Names are compared exactly, so the leading space of the step names counts. Some numbers are
  // shown less an offset: other event 25 reads "User Defined 15" (25 - 10), and 57 reads "Boundary
  // View 7" (57 - 50).
  struct Case {
    int type, number;
    const char* longName;
    const char* shortName;
  } cases[] = {
      {0, 0, "Create Event", "Create"},
      {2, 3, "Alarm Event for alarm 3", "Alarm 3"},
      {3, 1, " Step Event1", "BeginStep"},
      {3, 2, " Step Event2", "EndStep"},
      {3, 0, " Step Event0", "Step"},
      {5, 65, "Keyboard Event for A-key Key", "A-key"},
      {5, 55, "Keyboard Event for 7-key Key", "7-key"},
      {9, 113, "Key Press Event for F2 Key", "press F2"},
      {10, 100, "Key Release Event for Keypad-4 Key", "release Keypad-4"},
      {5, 107, "Keyboard Event for Keypad + Key", "Keypad +"},
      {5, 200, "Keyboard Event for <unknown> Key", "<unknown>"},
      {6, 24, "Mouse Event for Joystick 1 Button 4", "Joystick 1 Button 4"},
      {6, 43, "Mouse Event for Joystick 2 Button 8", "Joystick 2 Button 8"},
      {6, 12, "Mouse Event for <unknown>", "<unknown>"},
      {7, 25, "Other Event: User Defined 15", "User Defined 15"},
      {7, 57, "Other Event: Boundary View 7", "Boundary View 7"},
      {7, 63, "Web Event: Dialog", "Dialog"},
      {7, 64, "Web Event: <unknown>", "<unknown>"},
      {8, 0, "Draw Event", "Draw"},
      {11, 0, "<Unknown Event>", "<Unknown Event>"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(Event_GetLongName(c.type, c.number), c.longName) << c.type << "/" << c.number;
    EXPECT_STREQ(Event_GetShortName(c.type, c.number), c.shortName) << c.type << "/" << c.number;
  }
}

TEST(EventNames, CollisionEventsNameTheOtherObject) {
  ErrorReportHooks saved = Code_Error_Hooks();
  // Starting from a copy of the current hooks replaces the object name lookup alone and leaves the
  // others as they were.
  ErrorReportHooks hooks = saved;
  hooks.objectName = [](int32_t index) -> const char* { return index == 4 ? "obj_wall" : nullptr; };
  Code_Error_SetHooks(hooks);
  // For type 4 the event number is the other object's index: 4 goes to the hook, which answers
  // "obj_wall".
  EXPECT_STREQ(Event_GetLongName(4, 4), " Step Eventobj_wall");
  EXPECT_STREQ(Event_GetShortName(4, 4), "obj_wall");
  Code_Error_SetHooks(saved);
}

class ErrorDialog : public shelltest::ScriptedDialogs {
 protected:
  void SetUp() override {
    ScriptedDialogs::SetUp();
    // Saved before ErrorDialog_Install, so that TearDown can put back the hooks from before it.
    saved = Code_Error_Hooks();
    ErrorDialog_Install();
  }
  void TearDown() override {
    Code_Error_SetHooks(saved);
    // A test may leave its own event here, such as 5/65, which later reports would otherwise name.
    g_CurrentEvent = CurrentEventContext();
    ScriptedDialogs::TearDown();
  }
  ErrorReportHooks saved;
};

TEST_F(ErrorDialog, FatalErrorsHideIgnoreAndOnlyAbortCloses) {
  service.QueueErrorCommand(kErrorIgnore);  // hidden: does nothing
  service.QueueErrorCommand(kErrorAbort);
  // The second argument is allowIgnore, the opposite sense of the fatal flag that Code_Error_Show
  // takes. Had the queued Ignore closed the dialog, the result would be 0 and not 1.
  EXPECT_EQ(ErrorDialog_Show("report", false), 1);
  ASSERT_EQ(service.Shown().size(), 1u);
  EXPECT_FALSE(service.Shown()[0].allowIgnore);
  EXPECT_EQ(service.Shown()[0].caption, "Code Error...");

  service.QueueErrorCommand(kErrorIgnore);
  EXPECT_EQ(ErrorDialog_Show("report", true), 0);
}

TEST_F(ErrorDialog, CopyPutsTheReportOnTheClipboardUntilCleared) {
  service.QueueErrorCommand(kErrorCopy);
  // Copy leaves the dialog open, so a closing command has to follow it.
  service.QueueErrorCommand(kErrorIgnore);
  ErrorDialog_Show("the report", true);
  EXPECT_EQ(service.Clipboard(), "the report");

  // Emptied first, or the report copied above would still be there and hide what Copy does after
  // Clear.
  service.SetClipboardText("");
  service.QueueErrorCommand(kErrorClear);
  service.QueueErrorCommand(kErrorCopy);
  service.QueueErrorCommand(kErrorIgnore);
  ErrorDialog_Show("the report", true);
  EXPECT_EQ(service.Clipboard(), "");

  // Driven without a dialog to see the text itself: Clear leaves one space, not an empty string.
  ErrorDialogRequest request("text", true);
  request.Command(kErrorClear);
  EXPECT_STREQ(request.Text(), " ");
}

TEST_F(ErrorDialog, ReportsShowTheEventAndTheChoiceDecidesWhetherTheGameGoesOn) {
  g_CurrentEvent.eventType = 5;
  g_CurrentEvent.eventNumber = 65;
  service.QueueErrorCommand(kErrorIgnore);
  Code_Error_Report("first problem", false);
  ASSERT_EQ(service.Shown().size(), 1u);
  const std::string& shown = service.Shown()[0].text;
  EXPECT_NE(shown.find("Keyboard Event for A-key Key"), std::string::npos);
  EXPECT_NE(shown.find("first problem"), std::string::npos);
  EXPECT_NE(shown.find("\r\n"), std::string::npos);
  EXPECT_FALSE(Code_Error_Stopped());

  // Abort stops the game even though the error is not fatal.
  service.QueueErrorCommand(kErrorAbort);
  Code_Error_Show("second problem", false);
  EXPECT_TRUE(Code_Error_Stopped());
}

TEST_F(ErrorDialog, AHeadlessRunAnswersAbortForFatalErrorsOnly) {
  // With no command queued the service answers by itself: the game goes on after this error and
  // stops after the fatal one.
  Code_Error_Show("not fatal", false);
  EXPECT_FALSE(Code_Error_Stopped());
  Code_Error_Show("fatal", true);
  EXPECT_TRUE(Code_Error_Stopped());
  EXPECT_FALSE(service.Shown().back().allowIgnore);
  EXPECT_NE(errors.text.find("ERROR!!! :: fatal"), std::string::npos);
}

// The window is pumped (after a short sleep) before a dialog that a player sees, never before one
// that nobody sees: a headless run's errors do not wait.
int g_pumps = 0;

class DisplayedDialogs : public ScriptedDialogService {
 public:
  bool ShowsOnDisplay() const override { return true; }
};

TEST_F(ErrorDialog, OnlyADialogOnADisplayWaitsForTheWindowToSettle) {
  g_pumps = 0;
  ErrorDialog_SetPumpHook([] { ++g_pumps; });
  for (int i = 0; i < 20; ++i) Code_Error_Report("not fatal", false);
  EXPECT_EQ(service.Shown().size(), 20u);
  EXPECT_EQ(g_pumps, 0);
  EXPECT_FALSE(Code_Error_Stopped());

  DisplayedDialogs displayed;
  DialogService_Set(&displayed);
  Code_Error_Report("not fatal", false);
  EXPECT_EQ(displayed.Shown().size(), 1u);
  // Both pumps belong to the single dialog shown on the display.
  EXPECT_EQ(g_pumps, 2);
  // The local service is destroyed when the test body ends, before TearDown runs, so the fixture's
  // own must be back in place by then.
  DialogService_Set(&service);
  ErrorDialog_SetPumpHook(nullptr);
}

// A desktop that cannot show its dialogs: nobody chose, so a non-fatal error lets the game go on
// and a fatal one ends it; the error and the failure are logged.
class NoDialogs : public ScriptedDialogService {
 public:
  // -1 is neither answer, 0 for going on or 1 for ending, so the caller has to decide from
  // allowIgnore.
  int RunErrorDialog(IErrorDialogProcedure&) override { return -1; }
};

TEST_F(ErrorDialog, ADialogThatCannotBeShownStopsTheGameOnlyForFatalErrors) {
  NoDialogs none;
  DialogService_Set(&none);
  EXPECT_EQ(ErrorDialog_Show("report", true), 0);
  EXPECT_EQ(ErrorDialog_Show("report", false), 1);
  Code_Error_Show("not fatal", false);
  EXPECT_FALSE(Code_Error_Stopped());
  // The error itself goes to the error console, the failure to show it to the output console.
  EXPECT_NE(errors.text.find("ERROR!!! :: not fatal"), std::string::npos);
  EXPECT_NE(output.text.find("The error dialog could not be shown\n"), std::string::npos);
  Code_Error_Show("fatal", true);
  EXPECT_TRUE(Code_Error_Stopped());
  DialogService_Set(&service);
}

}  // namespace
