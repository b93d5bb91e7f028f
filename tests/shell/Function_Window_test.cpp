#include "shell/Function_Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Function_Table.h"
#include "graphics/device/Graphics_Display.h"
#include "shell/Window_Main.h"
#include "world/gamedata/Game_Options.h"
#include "support/Builtin_Call.h"

namespace {

class WindowBuiltins : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (s_first < 0) {
      s_first = Code_Function_Count();
      Function_Window_Register();
    }
  }
  static testsupport::Val Call(const char* name, std::initializer_list<testsupport::Val> args = {}) {
    return testsupport::CallBuiltin(name, args);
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
  Call("window_set_caption", {"Hello"});
  {
    testsupport::Val caption = Call("window_get_caption");
    ASSERT_TRUE(caption.isString());
    EXPECT_EQ(caption.str(), "Hello");
  }
  EXPECT_STREQ(Window_GetCaption(), "Hello");
}

TEST_F(WindowBuiltins, CursorSetsTheShowCursorOption) {
  Call("window_set_cursor", {testsupport::Val(-1)});
  EXPECT_FALSE(g_GameOptions.showCursor);
  EXPECT_EQ(Call("window_get_cursor").real(), -1);
  Call("window_set_cursor", {testsupport::Val(-3)});
  EXPECT_TRUE(g_GameOptions.showCursor);
}

TEST_F(WindowBuiltins, SizeChangesWaitForTheDisplay) {
  g_WindowSettings.clientWidth = 320;
  g_WindowSettings.clientHeight = 240;
  g_Run.deviceResetRequested = false;
  Call("window_set_size", {testsupport::Val(320), testsupport::Val(240)});
  EXPECT_FALSE(g_Run.deviceResetRequested);
  Call("window_set_size", {testsupport::Val(400), testsupport::Val(300)});
  EXPECT_TRUE(g_Run.deviceResetRequested);
  EXPECT_EQ(Call("window_get_width").real(), 320);
  EXPECT_EQ(Call("window_get_visible").real(), 1);
  EXPECT_EQ(Call("window_get_colour").real(), Window_GetColour());
}

}  // namespace
