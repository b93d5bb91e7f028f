// The message, question, information and video actions through the scripted dialog service: what
// each shows, what it answers, and that the input that closed a dialog does not reach the game.
#include <cstdio>
#include <string>

#include "Action_Family.h"
#include "shell/Dialog_Test_Support.h"
#include "input/IO_Input.h"

namespace {

using testsupport::Val;

// Fixture for the dialog actions. The action family and the family holding splash_set_main are
// registered before the base SetUp, and the scripted service is reset last, so each test counts
// its shown dialogs from zero.
class ActionDialogTest : public shelltest::ScriptedDialogs {
 protected:
  void SetUp() override {
    ActionFamilyIds();
    testsupport::EnsureFamily("splash_set_main", Function_Dialog_Init);
    ScriptedDialogs::SetUp();
    service.Reset();
  }
  void TearDown() override {
    // HoldButton can leave a button down in the global input state, as the empty message does, so
    // it is cleared before the next test.
    IO_Clear();
    ScriptedDialogs::TearDown();
  }
  // A button held as a dialog opens.
  static void HoldButton() {
    IO_WindowMouseButtonDown(1);
    IO_StartStep();
    // The press counts as held only once a step has started. Checking it here proves that a later
    // 0 comes from the dialog. A failed ASSERT leaves this helper only, not the calling test.
    ASSERT_EQ(IO_MouseButtonDown(1, 0), 1);
  }
};

TEST_F(ActionDialogTest, MessageShowsTextWithLineBreaksOrARealAndClearsTheInput) {
  HoldButton();
  EXPECT_EQ(testsupport::CallBuiltin("action_message", {"a#b"}).real(), 1);
  ASSERT_EQ(service.Shown().size(), 1u);
  EXPECT_EQ(service.Shown()[0].kind, DialogKind::Message);
  EXPECT_EQ(service.Shown()[0].text, "a\rb");
  EXPECT_EQ(IO_MouseButtonDown(1, 0), 0);

  EXPECT_EQ(testsupport::CallBuiltin("action_message", {1}).real(), 1);
  char expected[64];
  // The expected text is printed with the same %e format, so the test does not depend on how the C
  // library writes exponents.
  std::snprintf(expected, sizeof expected, "%e", 1.0);
  ASSERT_EQ(service.Shown().size(), 2u);
  EXPECT_EQ(service.Shown()[1].text, expected);

  // An empty text shows nothing and leaves the input alone.
  HoldButton();
  EXPECT_EQ(testsupport::CallBuiltin("action_message", {""}).real(), 1);
  EXPECT_EQ(service.Shown().size(), 2u);
  EXPECT_EQ(IO_MouseButtonDown(1, 0), 1);
}

TEST_F(ActionDialogTest, QuestionAnswersOneForYesAndClearsTheInput) {
  service.QueueAnswer(true);
  HoldButton();
  EXPECT_EQ(testsupport::CallBuiltin("action_if_question", {"Go#on?"}).real(), 1);
  ASSERT_EQ(service.Shown().size(), 1u);
  EXPECT_EQ(service.Shown()[0].kind, DialogKind::Question);
  EXPECT_EQ(service.Shown()[0].caption, "");
  EXPECT_EQ(service.Shown()[0].text, "Go\ron?");
  EXPECT_EQ(IO_MouseButtonDown(1, 0), 0);
  // Answers are queued before the call that uses them; this No is taken by "again", which leaves
  // the queue empty for the last question.
  service.QueueAnswer(false);
  EXPECT_EQ(testsupport::CallBuiltin("action_if_question", {"again"}).real(), 0);
  EXPECT_EQ(testsupport::CallBuiltin("action_if_question", {3}).real(), 0);  // nothing queued: No
  EXPECT_EQ(service.Shown().size(), 3u);
}

TEST_F(ActionDialogTest, MessagesAndQuestionsKeepEveryCharacterOfTheirText) {
  for (const char* action : {"action_message", "action_if_question"}) {
    for (const shelltest::HashTextCase& text : shelltest::kHashTexts) {
      SCOPED_TRACE(std::string(action) + " " + text.game);
      testsupport::CallBuiltin(action, {text.game});
      ASSERT_FALSE(service.Shown().empty());
      EXPECT_EQ(service.Shown().back().text, text.shown);
    }
  }
}

TEST_F(ActionDialogTest, InformationAndVideoShowNothingAndKeepTheSplashOptions) {
  HoldButton();
  testsupport::CallBuiltin("action_show_info", {});
  EXPECT_EQ(IO_MouseButtonDown(1, 0), 0);
  // The second argument sets fullscreen and the third main. The next call swaps both, with 0.4
  // counting as false, so a stuck or crossed flag would show.
  testsupport::CallBuiltin("action_show_video", {"intro.mpg", 1, 0});
  EXPECT_TRUE(Dialog_SplashSettings().fullscreen);
  EXPECT_FALSE(Dialog_SplashSettings().main);
  testsupport::CallBuiltin("action_show_video", {"intro.mpg", 0.4, 1});
  EXPECT_FALSE(Dialog_SplashSettings().fullscreen);
  EXPECT_TRUE(Dialog_SplashSettings().main);
  EXPECT_TRUE(service.Shown().empty());
  EXPECT_EQ(Code_Error_LastShown(), nullptr);
}

}  // namespace
