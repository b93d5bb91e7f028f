#include "shell/Function_Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Function_Table.h"
#include "graphics/Graphics_Display.h"
#include "shell/Window_Main.h"
#include "world/Game_Options.h"

namespace {

class WindowBuiltins : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (s_first < 0) {
      s_first = Code_Function_Count();
      Function_Window_Register();
    }
  }
  static ScriptValue Call(const char* name, std::vector<ScriptValue> args = {}) {
    for (int32_t id = s_first; id < Code_Function_Count(); ++id) {
      if (std::string(Code_Function_Entry(id)->name) != name) continue;
      ScriptValue result{};
      Code_Function_Entry(id)->routine(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
      for (ScriptValue& v : args) ScriptValue_Free(&v);
      return result;
    }
    ADD_FAILURE() << name;
    return {};
  }
  static int32_t s_first;
};
int32_t WindowBuiltins::s_first = -1;

TEST_F(WindowBuiltins, ThirtyEightInTheirOrder) {
  ASSERT_EQ(Code_Function_Count() - s_first, 38);
  EXPECT_STREQ(Code_Function_Entry(s_first)->name, "window_set_visible");
  EXPECT_STREQ(Code_Function_Entry(s_first + 37)->name, "window_views_mouse_set");
}

TEST_F(WindowBuiltins, CaptionCopiesAreIndependent) {
  Call("window_set_caption", {ScriptValue_String("Hello")});
  ScriptValue caption = Call("window_get_caption");
  ASSERT_TRUE(caption.IsString());
  EXPECT_STREQ(caption.text, "Hello");
  ScriptValue_Free(&caption);
  EXPECT_STREQ(Window_GetCaption(), "Hello");
}

TEST_F(WindowBuiltins, CursorSetsTheShowCursorOption) {
  Call("window_set_cursor", {ScriptValue_Real(-1)});
  EXPECT_FALSE(g_GameOptions.showCursor);
  EXPECT_EQ(Call("window_get_cursor").real, -1);
  Call("window_set_cursor", {ScriptValue_Real(-3)});
  EXPECT_TRUE(g_GameOptions.showCursor);
}

TEST_F(WindowBuiltins, SizeChangesWaitForTheDisplay) {
  g_WindowSettings.clientWidth = 320;
  g_WindowSettings.clientHeight = 240;
  g_Run.deviceResetRequested = false;
  Call("window_set_size", {ScriptValue_Real(320), ScriptValue_Real(240)});
  EXPECT_FALSE(g_Run.deviceResetRequested);
  Call("window_set_size", {ScriptValue_Real(400), ScriptValue_Real(300)});
  EXPECT_TRUE(g_Run.deviceResetRequested);
  EXPECT_EQ(Call("window_get_width").real, 320);
  EXPECT_EQ(Call("window_get_visible").real, 1);
  EXPECT_EQ(Call("window_get_colour").real, Window_GetColour());
}

}  // namespace
