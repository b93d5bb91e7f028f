// The debug form's state, headless: value texts, watches, "Debug.ini", the panels' rows and the
// choice of locals panels.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/debugger/Debug_Form_Fixture.h"
#include "core/variables/Variable_List.h"
#include "core/variables/Variable_Names.h"
#include "core/Function_Math.h"
#include "core/Function_Table.h"
#include "shell/debugger/Debug_Net.h"
#include "support/Nested_Arrays.h"
#include "support/Thread_Stack.h"

namespace {

std::vector<std::string> Rows(const CDebugForm& form, int panel, int list) { return form.Panel(panel).lists[list]; }

TEST(DebugFormValues, RealsAreShownWithTheFewestDecimalsThatHoldThem) {
  const struct {
    double value;
    const char* text;
  } kCases[] = {{3, "3"},           {-2, "-2"},           {0.5, "0.50"},         {2.5, "2.50"},
                {0.125, "0.1250"},  {0.000001, "0.000001"}, {1.0 / 3, "0.3333333333"}, {1e12 + 0.5, "1000000000000.50"}};
  for (const auto& c : kCases) EXPECT_EQ(DebugForm_FormatValue(ScriptValue_Real(c.value)), c.text) << c.value;
  ScriptValue text = ScriptValue_String("as it is");
  EXPECT_EQ(DebugForm_FormatValue(text), "as it is");
  ScriptValue_Free(&text);
}

TEST_F(DebugFormTest, SettingsRestoreWatchesPanelsAndTheirPlaces) {
  CRunInstance* wall = m_room.AddInstance(5, 5, 1);
  WriteSettings(
      "[DebugForm]\r\nNumWatches=3\r\nWatch0=1+2\r\nWatch2=1 +* (\r\nFPSVisible=false\r\n"
      "[InstancesWindow]\r\nVisible=true\r\nleft=10\r\ntop=20\r\nright=110\r\nbottom=220\r\n"
      "[LocalsWindow5]\r\nVisible=true\r\nInstanceID=" + std::to_string(wall->id) + "\r\n"
      "[MessagesWindow]\r\nVisible=false\r\n");
  CDebugForm form;
  form.Create(false);
  form.Update();
  ASSERT_EQ(form.Watches().size(), 2u);
  EXPECT_EQ(form.Watches()[0].expression, "1+2");
  EXPECT_EQ(form.Watches()[0].value, "3");
  // A watch that does not compile says so and stays.
  EXPECT_EQ(form.Watches()[1].expression, "1 +* (");
  EXPECT_EQ(form.Watches()[1].value, "Unable to evaluate");
  EXPECT_TRUE(form.Panel(kPanelInstances).visible);
  EXPECT_EQ(form.Panel(kPanelInstances).placement.left, 10);
  EXPECT_EQ(form.Panel(kPanelInstances).placement.bottom, 220);
  EXPECT_FALSE(form.Panel(kPanelMessages).visible);
  EXPECT_TRUE(form.Panel(5).visible);
  EXPECT_EQ(form.Panel(5).instanceId, wall->id);
  EXPECT_EQ(form.Panel(5).caption, "Instance Var: obj_wall (" + std::to_string(wall->id) + ")");
  EXPECT_EQ(form.Text(kTextInstances), "inst: 1");
}

// The watch count is read from a file a player can edit: whatever it says, the watches are those
// stored under the numbers below it, in number order. Keys the form never writes (a leading zero,
// a sign) are not watches; a count past the 32-bit range is the largest one.
TEST_F(DebugFormTest, TheWatchCountOnlySelectsAmongTheStoredWatches) {
  const struct {
    const char* count;
    std::vector<std::string> expected;
  } kCases[] = {{"2000000000", {"a", "h"}}, {"99999999999", {"a", "h", "z"}}, {"7", {"a"}}, {"-3", {}}, {"x", {}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.count);
    WriteSettings(std::string("[DebugForm]\r\nWatch7=h\r\nWatch0=a\r\nWatch01=b\r\nWatch-2=c\r\n"
                              "Watch2000000000=z\r\nNumWatches=") + c.count + "\r\n");
    CDebugForm form;
    form.Create(false);
    form.Update();
    std::vector<std::string> expressions;
    for (const DebugWatch& watch : form.Watches()) expressions.push_back(watch.expression);
    EXPECT_EQ(expressions, c.expected);
  }
}

// A panel's place read from the settings file is held to what a window can have, however large
// the numbers there, so that its size never overflows.
TEST_F(DebugFormTest, APanelPlaceFromTheSettingsIsHeldToAWindowsRange) {
  WriteSettings(
      "[GlobalsWindow]\r\nVisible=true\r\nleft=-2000000000\r\ntop=5\r\nright=2000000000\r\nbottom=99999999999\r\n");
  CDebugForm form;
  form.Create(false);
  form.Update();
  const DebugFormRectangle& at = form.Panel(kPanelGlobals).placement;
  EXPECT_EQ(at.left, -32768);
  EXPECT_EQ(at.top, 5);
  EXPECT_EQ(at.right, -1);
  EXPECT_EQ(at.bottom, 32767);
}

TEST_F(DebugFormTest, ClosingWritesTheWatchesAndPanelsBack) {
  CDebugForm form;
  form.Create(false);
  form.Update();
  form.AddWatch("score");
  form.AddWatch("");
  form.ShowPanel(kPanelGlobals);
  form.Close();
  std::string ini = Settings();
  for (const char* line : {"Watch0=score", "NumWatches=1", "[GlobalsWindow]", "Visible=true", "left=8", "top=32",
                           "[MessagesWindow]", "Visible=false"})
    EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
  EXPECT_EQ(ini.find("Watch1"), std::string::npos) << ini;
}

TEST_F(DebugFormTest, PanelsListTheRunningInstancesGlobalsAndLocals) {
  CRunInstance* player = m_room.AddInstance(1, 2, 0);
  CRunInstance* wall = m_room.AddInstance(3, 4, 1);
  CRunInstance* gone = m_room.AddInstance(3, 4, 1);
  gone->marked = 1;
  ScriptValue half = ScriptValue_Real(0.5);
  Variable_GlobalList()->SetValue(Code_Variable_Resolve("my_global"), -1, &half);
  CDebugForm form;
  form.Create(false);
  form.Update();
  form.Command(kFormShowInstances);
  form.Command(kFormShowGlobals);
  form.Update();
  std::vector<std::string> ids = Rows(form, kPanelInstances, 0), objects = Rows(form, kPanelInstances, 1);
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> expected = {std::to_string(player->id), std::to_string(wall->id)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(objects.size(), 2u);
  EXPECT_NE(std::find(objects.begin(), objects.end(), "obj_player"), objects.end());

  std::vector<std::string> names = Rows(form, kPanelGlobals, 0), values = Rows(form, kPanelGlobals, 1);
  ASSERT_GE(names.size(), 25u);
  EXPECT_EQ(names[0], "mouse_x");
  EXPECT_EQ(names[23], "error_last");
  EXPECT_EQ(names.back(), "my_global");
  EXPECT_EQ(values.back(), "0.50");

  // A double click on a global adds it as a watch; on an instance it opens its locals.
  form.Activate(kPanelGlobals, static_cast<int>(names.size()) - 1);
  EXPECT_EQ(form.Watches().back().expression, "my_global");
  std::vector<std::string> shown = Rows(form, kPanelInstances, 0);
  int playerRow = static_cast<int>(std::find(shown.begin(), shown.end(), std::to_string(player->id)) - shown.begin());
  form.Activate(kPanelInstances, playerRow);
  const CDebugPanel& locals = form.Panel(kPanelFirstLocals);
  ASSERT_TRUE(locals.visible);
  ASSERT_GE(locals.lists[0].size(), 49u);
  EXPECT_EQ(locals.lists[0][0], "x");
  EXPECT_EQ(locals.lists[1][0], "1");
  EXPECT_EQ(locals.lists[0][48], "phy_col_normal_y");
  form.Activate(kPanelFirstLocals, 1);
  EXPECT_EQ(form.Watches().back().expression, "(" + std::to_string(player->id) + ").y");
  // A cascade: 8 and 32 pixels further for every panel already visible.
  ASSERT_TRUE(form.Panel(kPanelInstances).position && form.Panel(kPanelGlobals).position);
  EXPECT_EQ(form.Panel(kPanelInstances).position->x, 8);
  EXPECT_EQ(form.Panel(kPanelGlobals).position->x, 16);
  EXPECT_EQ(form.Panel(kPanelGlobals).position->y, 64);
  // An instance that went away empties its panel.
  player->marked = 1;
  form.Update();
  EXPECT_TRUE(form.Panel(kPanelFirstLocals).lists[0].empty());
}

TEST_F(DebugFormTest, InstancesOpenByIdOrObjectNameAndTheSeventhReusesTheLastPanel) {
  std::vector<CRunInstance*> walls;
  for (int i = 0; i < 7; ++i) walls.push_back(m_room.AddInstance(0, 0, 1));
  CDebugForm form;
  form.Create(false);
  form.Update();
  form.OpenInstance("obj_wall");
  EXPECT_EQ(form.Panel(3).instanceId, walls[0]->id);
  form.OpenInstance("12abc");  // names id 12: there is none
  form.OpenInstance("0");      // names id 0: there is none
  form.OpenInstance("obj_nothing");
  // An id past the 32-bit range names no instance, not the one its low bits would name.
  form.OpenInstance(std::to_string((int64_t{1} << 32) + walls[1]->id).c_str());
  EXPECT_FALSE(form.Panel(4).visible);
  // The same instance again stays in its panel.
  form.OpenInstance(std::to_string(walls[0]->id).c_str());
  EXPECT_FALSE(form.Panel(4).visible);
  for (int i = 1; i < 7; ++i) form.OpenInstance(std::to_string(walls[static_cast<size_t>(i)]->id).c_str());
  for (int panel = 3; panel <= 7; ++panel) EXPECT_EQ(form.Panel(panel).instanceId, walls[static_cast<size_t>(panel - 3)]->id);
  EXPECT_EQ(form.Panel(8).instanceId, walls[6]->id);
}

TEST_F(DebugFormTest, MessagesStandNewestFirstAndCopySelectedOrAllRows) {
  CDebugForm form;
  form.AddMessage("first");
  form.AddMessage("second");
  form.AddMessage(std::string(5000, 'x').c_str());
  ASSERT_EQ(form.Messages().size(), 3u);
  EXPECT_EQ(form.Messages().back().size(), 4096u);
  EXPECT_EQ(form.CopyMessages(), std::string(4096, 'x') + "\nsecond\nfirst\n");
  form.SelectRows(kPanelMessages, {2, 1});
  EXPECT_EQ(form.CopyMessages(), "second\nfirst\n");
  // The selection stays on its lines as newer ones arrive above them.
  form.AddMessage("third");
  EXPECT_EQ(form.MessageSelection(), (std::vector<int>{2, 3}));
  EXPECT_EQ(form.CopyMessages(), "second\nfirst\n");
}

// The wheel moves a selection by one row within the rows: the watch lists down for a turn away
// from the user, the panels up; the messages panel's multiple selection moves as one.
TEST_F(DebugFormTest, TheWheelMovesTheSelectionsByOneRow) {
  CDebugForm form;
  form.Create(false);
  for (const char* w : {"1", "2", "3"}) form.AddWatch(w);
  constexpr int kAway = 1, kToward = -1;
  const struct {
    int turn, watch;
  } watchCases[] = {{kAway, 1}, {kAway, 2}, {kAway, 2}, {kToward, 1}, {kToward, 0}, {kToward, 0}};
  for (const auto& c : watchCases) {
    form.Wheel(-1, c.turn);
    EXPECT_EQ(form.WatchSelected(), c.watch) << c.turn;
  }

  form.Command(kFormShowGlobals);
  form.Update();
  const int rows = static_cast<int>(Rows(form, kPanelGlobals, 0).size());
  ASSERT_GT(rows, 1);
  form.Wheel(kPanelGlobals, kToward);  // from no selection to the first row
  EXPECT_EQ(form.Panel(kPanelGlobals).selected, 0);
  form.Wheel(kPanelGlobals, kAway);
  EXPECT_EQ(form.Panel(kPanelGlobals).selected, 0);
  form.Wheel(kPanelGlobals, kToward);
  EXPECT_EQ(form.Panel(kPanelGlobals).selected, 1);
  form.Select(kPanelGlobals, rows - 1);
  form.Wheel(kPanelGlobals, kToward);
  EXPECT_EQ(form.Panel(kPanelGlobals).selected, rows - 1);

  for (const char* m : {"m0", "m1", "m2", "m3", "m4"}) form.AddMessage(m);
  form.SelectRows(kPanelMessages, {1, 3});
  const struct {
    int turn;
    std::vector<int> selection;
  } messageCases[] = {{kToward, {2, 4}}, {kToward, {2, 4}}, {kAway, {1, 3}}, {kAway, {0, 2}}, {kAway, {0, 2}}};
  for (const auto& c : messageCases) {
    form.Wheel(kPanelMessages, c.turn);
    EXPECT_EQ(form.MessageSelection(), c.selection) << c.turn;
  }
  EXPECT_EQ(form.CopyMessages(), "m4\nm2\n");
}

TEST_F(DebugFormTest, WatchCommandsDeleteAndClear) {
  CDebugForm form;
  form.Create(false);
  for (const char* w : {"1", "2", "3"}) form.AddWatch(w);
  form.Select(-1, 1);
  form.Command(kFormDeleteWatch);
  ASSERT_EQ(form.Watches().size(), 2u);
  EXPECT_EQ(form.Watches()[1].expression, "3");
  form.Command(kFormClearWatches);
  EXPECT_TRUE(form.Watches().empty());
  EXPECT_EQ(form.WatchSelected(), 0);
}

// Arrays nested a million levels deep (a tenth under the sanitizer) in the debugger: a watch of
// their text shows it whole, a watch of the arrays shows nothing (arrays are not shown), and a
// remote evaluation whose result outlives the global it read frees the arrays as their last
// holder, on a 2 MB stack too.
TEST_F(DebugFormTest, DeeplyNestedArraysAreEvaluatedShownAndFreed) {
  int32_t known;
  if (!Code_Function_Lookup("string", &known)) Function_Math_Init();
  if (!Code_Function_Lookup("variable_global_get", &known)) Function_Variable_Init();
  const int32_t id = Code_Variable_Resolve("deep_global");
  auto setGlobal = [id](ScriptValue value) {
    Variable_GlobalList()->SetValue(id, -1, &value);
    ScriptValue_Free(&value);
  };
  setGlobal(testsupport::NestedArray(testsupport::kDeepNesting));
  CDebugForm form;
  form.Create(false);
  form.AddWatch("string(variable_global_get(\"deep_global\"))");
  form.AddWatch("variable_global_get(\"deep_global\")");
  form.Update();
  ASSERT_EQ(form.Watches().size(), 2u);
  // variable_global_get reads the global's first item: the arrays one level down.
  EXPECT_TRUE(form.Watches()[0].value == testsupport::NestedArrayText(testsupport::kDeepNesting - 1)) << "the whole text";
  EXPECT_EQ(form.Watches()[1].value, "");

  for (bool smallStack : {false, true}) {
    SCOPED_TRACE(smallStack ? "on a 2 MB stack" : "on the main thread");
    if (smallStack) setGlobal(testsupport::NestedArray(testsupport::kDeepNesting));
    std::function<void()> evaluate = [&] {
      ScriptValue result = ScriptValue_Real(0);
      DebugNet_ExecuteScript("variable_global_get(\"deep_global\")", &result);
      setGlobal(ScriptValue_Real(0));
      EXPECT_EQ(testsupport::ArrayNesting(result), testsupport::kDeepNesting - 1);
      ScriptValue_Free(&result);
    };
    if (smallStack) testsupport::OnThreadWithStack(evaluate);
    else evaluate();
  }
}

}  // namespace
