#include "shell/Function_Input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Function_Table.h"
#include "input/IO_Input.h"
#include "shell/Window_Main.h"
#include "support/Builtin_Call.h"

namespace {

class InputBuiltins : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (s_first < 0) {
      s_first = Code_Function_Count();
      Function_Interaction_Init();
    }
  }
  void SetUp() override {
    IO_Clear();
    IO_StartStep();
  }
  static double Call(const char* name, std::vector<double> reals = {}) { return testsupport::CallReal(name, reals); }
  static int32_t s_first;
};
int32_t InputBuiltins::s_first = -1;

TEST_F(InputBuiltins, KeyboardRulesForNoKeyAnyKeyAndEdges) {
  EXPECT_EQ(Call("keyboard_check", {0}), 1);
  EXPECT_EQ(Call("keyboard_check", {1}), 0);
  IO_WindowKeyDown(65, 0, 0);
  IO_StartStep();
  EXPECT_EQ(Call("keyboard_check", {0}), 0);
  EXPECT_EQ(Call("keyboard_check", {1}), 1);
  EXPECT_EQ(Call("keyboard_check_pressed", {65}), 1);
  EXPECT_EQ(Interaction_KeyboardCheck(65), 1);
  IO_StartStep();
  EXPECT_EQ(Call("keyboard_check_pressed", {65}), 0);
  EXPECT_EQ(Call("keyboard_check", {65}), 1);
  EXPECT_EQ(Call("keyboard_check", {300}), 0);
}

TEST_F(InputBuiltins, MouseRulesForAnyAndNone) {
  IO_WindowMouseButtonDown(2);
  IO_StartStep();
  EXPECT_EQ(Call("mouse_check_button", {-1}), 1);
  EXPECT_EQ(Call("mouse_check_button", {0}), 0);
  EXPECT_EQ(Call("mouse_check_button", {2}), 1);
  EXPECT_EQ(Call("mouse_check_button_pressed", {2}), 1);
  Call("mouse_clear", {-1});
  EXPECT_EQ(Call("mouse_check_button", {2}), 0);
}

TEST_F(InputBuiltins, KeyMapAndSynthesisedKeysArriveThroughThePump) {
  Call("keyboard_set_map", {65, 37});
  EXPECT_EQ(Call("keyboard_get_map", {65}), 37);
  EXPECT_EQ(Call("keyboard_get_map", {400}), 400);
  Call("keyboard_unset_map");
  EXPECT_EQ(Call("keyboard_get_map", {65}), 65);

  Call("keyboard_key_press", {70});
  EXPECT_EQ(Call("keyboard_check", {70}), 0);  // nothing changes in the current step
  Win32_ProcessMessages();
  IO_StartStep();
  EXPECT_EQ(Call("keyboard_check_pressed", {70}), 1);
  Call("keyboard_key_release", {70});
  Win32_ProcessMessages();
  IO_StartStep();
  EXPECT_EQ(Call("keyboard_check_released", {70}), 1);
}

TEST_F(InputBuiltins, AbsentJoystickReadsCentred) {
  EXPECT_EQ(Call("joystick_exists", {1}), 0);
  EXPECT_EQ(Call("joystick_direction", {1}), 101);
  EXPECT_EQ(Call("joystick_pov", {2}), -1);
  EXPECT_EQ(Call("joystick_xpos", {1}), 0);
  EXPECT_EQ(Call("joystick_check_button", {1, 1}), 0);
}

}  // namespace
