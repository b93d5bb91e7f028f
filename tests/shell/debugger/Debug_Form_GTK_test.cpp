// The debug form's GTK window on an X display (a private Xvfb when there is none): its panels
// show what the form lists. Skipped when no display can be had.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/variables/Variable_List.h"
#include "core/variables/Variable_Names.h"
#include "platform/dialog/gtk/Dialog_GTK.h"
#include "shell/X_Server_Support.h"
#include "shell/debugger/Debug_Form_Fixture.h"

namespace {

class DebugFormWindowTest : public DebugFormTest {
 protected:
  void SetUp() override {
    DebugFormTest::SetUp();
    setenv("NO_AT_BRIDGE", "1", 0);
    // Headless test runs name the offscreen video driver, which keeps windows away; this test wants one.
    if (const char* driver = std::getenv("SDL_VIDEODRIVER")) m_driver = driver;
    unsetenv("SDL_VIDEODRIVER");
    if (!PrivateXServer_Ready() || !Dialog_GTK_Init()) GTEST_SKIP() << "no X display and no Xvfb";
  }
  void TearDown() override {
    if (!m_driver.empty()) setenv("SDL_VIDEODRIVER", m_driver.c_str(), 1);
    DebugFormTest::TearDown();
  }
  std::string m_driver;
};

TEST_F(DebugFormWindowTest, ThePanelsShowTheRunningInstancesGlobalsAndWatches) {
  CRunInstance* player = m_room.AddInstance(1, 2, 0);
  CRunInstance* wall = m_room.AddInstance(3, 4, 1);
  CDebugForm form;
  form.Create(true);
  ASSERT_NE(form.Window(), nullptr);
  form.Show(true);
  form.AddWatch("1/3");
  form.Command(kFormShowInstances);
  form.Command(kFormShowGlobals);
  form.Update();
  form.Pump();

  std::vector<std::string> ids, objects, globals, watches;
  ASSERT_TRUE(form.Window()->ShownRows(kPanelInstances, 0, &ids));
  ASSERT_TRUE(form.Window()->ShownRows(kPanelInstances, 1, &objects));
  std::vector<std::string> expectedIds = {std::to_string(player->id), std::to_string(wall->id)};
  std::sort(ids.begin(), ids.end());
  std::sort(expectedIds.begin(), expectedIds.end());
  EXPECT_EQ(ids, expectedIds);
  std::sort(objects.begin(), objects.end());
  EXPECT_EQ(objects, (std::vector<std::string>{"obj_player", "obj_wall"}));
  ASSERT_TRUE(form.Window()->ShownRows(kPanelGlobals, 0, &globals));
  EXPECT_EQ(globals, form.Panel(kPanelGlobals).lists[0]);
  ASSERT_TRUE(form.Window()->ShownRows(-1, 1, &watches));
  EXPECT_EQ(watches, (std::vector<std::string>{"0.3333333333"}));
  // A panel's close button hides it.
  form.HidePanel(kPanelGlobals);
  EXPECT_FALSE(form.Window()->ShownRows(kPanelGlobals, 0, &globals));
  form.Close();
  EXPECT_EQ(form.Window(), nullptr);
}

// New console lines go above the ones shown, and a selection stays on its lines; the wheel moves
// the selections the window shows.
TEST_F(DebugFormWindowTest, NewMessagesGoOnTopAndTheSelectionsFollowTheWheel) {
  CDebugForm form;
  form.Create(true);
  ASSERT_NE(form.Window(), nullptr);
  form.Show(true);
  form.AddMessage("first");
  form.AddMessage("second");
  form.Command(kFormShowMessages);
  form.Pump();
  std::vector<std::string> rows;
  ASSERT_TRUE(form.Window()->ShownRows(kPanelMessages, 0, &rows));
  EXPECT_EQ(rows, (std::vector<std::string>{"second", "first"}));

  form.SelectRows(kPanelMessages, {1});
  form.Update();
  form.AddMessage("third");
  form.AddMessage("fourth");
  form.Update();
  form.Pump();
  ASSERT_TRUE(form.Window()->ShownRows(kPanelMessages, 0, &rows));
  EXPECT_EQ(rows, (std::vector<std::string>{"fourth", "third", "second", "first"}));
  std::vector<int> selected;
  ASSERT_TRUE(form.Window()->SelectedRows(kPanelMessages, &selected));
  EXPECT_EQ(selected, (std::vector<int>{3}));

  form.Wheel(kPanelMessages, 1);  // away from the user: up
  ASSERT_TRUE(form.Window()->SelectedRows(kPanelMessages, &selected));
  EXPECT_EQ(selected, (std::vector<int>{2}));

  form.AddWatch("1");
  form.AddWatch("2");
  form.Update();
  form.Wheel(-1, 1);  // away from the user: down
  ASSERT_TRUE(form.Window()->SelectedRows(-1, &selected));
  EXPECT_EQ(selected, (std::vector<int>{1}));
  form.Close();
}

// Game texts with a broken character (cut short, or a stray byte) are shown with that piece
// replaced: the toolkit would show nothing of them.
TEST_F(DebugFormWindowTest, BrokenCharactersInGameTextsAreShownReplaced) {
  const std::string r = "\xef\xbf\xbd";
  CDebugForm form;
  form.Create(true);
  ASSERT_NE(form.Window(), nullptr);
  form.Show(true);
  form.AddMessage("cut \xe4\xb8");
  form.Command(kFormShowMessages);
  form.AddWatch("\"\xc3\"");
  form.Update();
  form.Pump();
  form.AddMessage("stray \xff byte");  // added to the lines shown
  form.Update();
  form.Pump();
  std::vector<std::string> rows, watches;
  ASSERT_TRUE(form.Window()->ShownRows(kPanelMessages, 0, &rows));
  EXPECT_EQ(rows, (std::vector<std::string>{"stray " + r + " byte", "cut " + r}));
  ASSERT_TRUE(form.Window()->ShownRows(-1, 0, &watches));
  EXPECT_EQ(watches, (std::vector<std::string>{"\"" + r + "\""}));
  form.Close();
}

// Panels without a saved place open one further right and down than the other, from the form's
// place, at the size they have.
TEST_F(DebugFormWindowTest, PanelsWithoutASavedPlaceCascadeFromTheForm) {
  CRunInstance* wall = m_room.AddInstance(3, 4, 1);
  WriteSettings("[MessagesWindow]\r\nVisible=true\r\n[LocalsWindow3]\r\nVisible=true\r\nInstanceID=" +
                std::to_string(wall->id) + "\r\n");
  CDebugForm form;
  form.Create(true);
  ASSERT_NE(form.Window(), nullptr);
  form.Update();
  form.Pump();
  ASSERT_TRUE(form.Panel(kPanelMessages).visible);
  ASSERT_TRUE(form.Panel(kPanelFirstLocals).visible);
  DebugFormRectangle at, messages, locals;
  ASSERT_TRUE(form.Window()->FormRectangle(&at));
  ASSERT_TRUE(form.Window()->PanelRectangle(kPanelMessages, &messages));
  ASSERT_TRUE(form.Window()->PanelRectangle(kPanelFirstLocals, &locals));
  EXPECT_EQ(messages.left, at.left + 8);
  EXPECT_EQ(messages.top, at.top + 32);
  EXPECT_EQ(locals.left, at.left + 16);
  EXPECT_EQ(locals.top, at.top + 64);
  // Both keep the size a panel window is made with.
  EXPECT_EQ(locals.right - locals.left, messages.right - messages.left);
  EXPECT_EQ(locals.bottom - locals.top, messages.bottom - messages.top);
  EXPECT_GT(messages.right - messages.left, 100);
  EXPECT_GT(messages.bottom - messages.top, 100);
  form.Close();
}

// The globals are listed again after every step; a double click whose two clicks have a step
// between them still adds its row's watch, and the selection stays on its row.
TEST_F(DebugFormWindowTest, ADoubleClickAcrossARefreshAddsItsWatch) {
  const int32_t counter = Code_Variable_Resolve("my_counter");
  auto step = [&](double value) {
    ScriptValue v = ScriptValue_Real(value);
    Variable_GlobalList()->SetValue(counter, -1, &v);
    ScriptValue_Free(&v);
  };
  step(0);
  CDebugForm form;
  form.Create(true);
  ASSERT_NE(form.Window(), nullptr);
  form.Update();
  form.Command(kFormShowGlobals);
  form.Update();
  form.Pump();
  const std::vector<std::string>& names = form.Panel(kPanelGlobals).lists[0];
  ASSERT_GT(names.size(), 2u);
  ASSERT_EQ(names[1], "mouse_y");
  for (int round = 1; round <= 4; ++round) {
    const size_t watches = form.Watches().size();
    ASSERT_TRUE(form.Window()->DoubleClickRow(kPanelGlobals, 1, [&] {
      step(round);
      form.Update();
    }));
    form.Pump();
    ASSERT_EQ(form.Watches().size(), watches + 1) << "round " << round;
    EXPECT_EQ(form.Watches().back().expression, "mouse_y");
    std::vector<int> selected;
    ASSERT_TRUE(form.Window()->SelectedRows(kPanelGlobals, &selected));
    EXPECT_EQ(selected, (std::vector<int>{1}));
    std::vector<std::string> shownNames, shownValues;
    ASSERT_TRUE(form.Window()->ShownRows(kPanelGlobals, 0, &shownNames));
    ASSERT_TRUE(form.Window()->ShownRows(kPanelGlobals, 1, &shownValues));
    auto at = std::find(shownNames.begin(), shownNames.end(), "my_counter");
    ASSERT_NE(at, shownNames.end());
    EXPECT_EQ(shownValues[static_cast<size_t>(at - shownNames.begin())], std::to_string(round));
  }
  form.Close();
}

}  // namespace
