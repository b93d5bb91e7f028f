#include "shell/Gamepad_Pads.h"

#include <gtest/gtest.h>

#include "platform/gamepad/fake/Gamepad_Fake.h"
#include "shell/Dialog_Test_Support.h"
#include "world/gamedata/Game_Header.h"

using shelltest::Call;

namespace {

constexpr int kFace1 = 32769;
constexpr int kShoulderLB = 32775;
constexpr int kAxisLV = 32786;

class Gamepads : public shelltest::ScriptedDialogs {
 protected:
  void SetUp() override {
    ScriptedDialogs::SetUp();
    Code_Error_SetDialogOn(false);
    g_GameHeader.featureMask = ~0ull;
    Gamepad_SetBackend(&fake);
    static bool registered = [] {
      Function_Gamepad_Init();
      return true;
    }();
    (void)registered;
    XInput_FreePads();
    Gamepad_SetCount(kGamepadCount);
    Gamepad_CreatePads();
  }
  void TearDown() override {
    XInput_FreePads();
    Gamepad_SetBackend(nullptr);
    g_GameHeader.featureMask = ~0ull;
    ScriptedDialogs::TearDown();
  }
  // Polls until every pad has been probed once.
  static void PollAround() {
    for (int i = 0; i < kGamepadCount; ++i) XInput_PollPads();
  }
  FakeGamepadBackend fake;
};

TEST_F(Gamepads, VibrationDrivesTheMotorsScaledTo16Bits) {
  fake.pads[0].connected = true;
  PollAround();
  Call("gamepad_set_vibration", {0, 0.5, 0});
  XInput_PollPads();
  EXPECT_EQ(fake.pads[0].motorLeft, 32768);
  EXPECT_EQ(fake.pads[0].motorRight, 0);
  Call("gamepad_set_vibration", {0, 1, 7});  // clamped to full speed
  XInput_PollPads();
  EXPECT_EQ(fake.pads[0].motorLeft, 65535);
  EXPECT_EQ(fake.pads[0].motorRight, 65535);
}

TEST_F(Gamepads, DeadZoneRescalesAxesAndAxesReadAsButtons) {
  fake.pads[1].connected = true;
  PollAround();
  Call("gamepad_set_axis_deadzone", {1, 0.2});
  struct Case {
    int16_t raw;
    int axisOrButton;
    bool asButton;
    double expected;
  } cases[] = {
      {19661, 0, false, 0.5},                                     // 0.6
      {3277, 0, false, 0.0},                                      // 0.1
      {-19661, 0, false, -0.5},
      {3277, 0x1000, true, 0.0},                                  // 0.1 either way
      {3277, 0x1000 | 0x2000, true, 0.0},
      {-16384, 0x1000 | 0x2000, true, 0.5},                       // -0.5, negative direction
      {-16384, 0x1000, true, 0.0},
  };
  for (const Case& c : cases) {
    fake.pads[1].state.leftX = c.raw;
    XInput_PollPads();
    const char* builtin = c.asButton ? "gamepad_button_value" : "gamepad_axis_value";
    EXPECT_NEAR(Call(builtin, {1, c.axisOrButton}).real(), c.expected, 1e-4) << c.raw << " " << c.axisOrButton;
  }
  EXPECT_EQ(Call("gamepad_axis_value", {1, 4}).real(), 0);        // beyond the axes
  EXPECT_EQ(Call("gamepad_button_value", {1, 0x1000 | 9}).real(), 0);
  EXPECT_EQ(Call("gamepad_button_check", {1, 99}).real(), 0);
}

TEST_F(Gamepads, ConstantsMapToSlotsTriggersAndInvertedAxes) {
  fake.pads[0].connected = true;
  fake.pads[0].state.leftTrigger = 128;
  fake.pads[0].state.leftY = 16384;  // up
  fake.pads[0].state.buttons = kPadA;
  PollAround();
  EXPECT_NEAR(Call("gamepad_button_value", {0, kShoulderLB}).real(), 0.5, 1e-6);
  EXPECT_EQ(Call("gamepad_button_check", {0, kShoulderLB}).real(), 1);
  EXPECT_EQ(Call("gamepad_button_check", {0, kFace1}).real(), 1);
  EXPECT_EQ(Call("gamepad_axis_value", {0, kAxisLV}).real(), -0.5);
  EXPECT_EQ(Call("gamepad_button_check", {0, 40000}).real(), 0);  // unknown constant: slot 0
}

TEST_F(Gamepads, PressesAndReleasesAreEdgesBetweenSteps) {
  fake.pads[2].connected = true;
  PollAround();
  fake.pads[2].state.buttons = kPadStart;
  XInput_PollPads();
  EXPECT_EQ(Call("gamepad_button_check_pressed", {2, 4}).real(), 1);
  XInput_PollPads();
  EXPECT_EQ(Call("gamepad_button_check_pressed", {2, 4}).real(), 0);
  EXPECT_EQ(Call("gamepad_button_check", {2, 4}).real(), 1);
  fake.pads[2].state.buttons = 0;
  XInput_PollPads();
  EXPECT_EQ(Call("gamepad_button_check_released", {2, 4}).real(), 1);
}

TEST_F(Gamepads, UnplugClearsAtOnceAndReplugIsSeenWithinFourSteps) {
  fake.pads[3].connected = true;
  fake.pads[3].subtype = kPadSubtypeWheel;
  fake.pads[3].state.rightX = 32767;
  PollAround();
  EXPECT_EQ(Call("gamepad_is_connected", {3}).real(), 1);
  EXPECT_EQ(Call("gamepad_get_description", {3}).str(), "Xbox 360 Controller (XInput WHEEL)");
  EXPECT_GT(Call("gamepad_axis_value", {3, 2}).real(), 0.99);

  fake.pads[3].connected = false;
  XInput_PollPads();
  EXPECT_EQ(Call("gamepad_is_connected", {3}).real(), 0);
  EXPECT_EQ(Call("gamepad_axis_value", {3, 2}).real(), 0);
  EXPECT_EQ(Call("gamepad_get_description", {3}).str(), "");

  fake.pads[3].connected = true;
  PollAround();
  EXPECT_EQ(Call("gamepad_is_connected", {3}).real(), 1);
}

TEST_F(Gamepads, WithoutTheHeaderFeatureNoPadConnects) {
  g_GameHeader.featureMask &= ~kFeatureGamepads;
  fake.pads[0].connected = true;
  fake.pads[0].stateReads = 0;
  PollAround();
  EXPECT_EQ(Call("gamepad_is_connected", {0}).real(), 0);
  EXPECT_EQ(fake.pads[0].stateReads, 0);
}

TEST_F(Gamepads, SettingsAreCheckedAndBadPadsGiveZero) {
  Call("gamepad_set_button_threshold", {0, 1.5});
  EXPECT_EQ(std::string(Code_Error_LastShown()), "Button threshold is outside the accepted range");
  EXPECT_EQ(Call("gamepad_get_button_threshold", {0}).real(), 0.5);
  Call("gamepad_set_axis_deadzone", {0, -0.1});
  EXPECT_EQ(std::string(Code_Error_LastShown()), "Axis dead zone is outside the accepted range");
  Call("gamepad_button_check", {0});
  EXPECT_EQ(std::string(Code_Error_LastShown()), "Wrong number of arguments to function or script.");
  EXPECT_EQ(Call("gamepad_is_connected", {7}).real(), 0);
  EXPECT_EQ(Call("gamepad_get_description", {-1}).str(), "");
  EXPECT_EQ(Call("gamepad_get_device_count", {}).real(), 4);
}

TEST_F(Gamepads, WithoutControllerSupportTheMissingMessageShowsOnce) {
  XInput_FreePads();
  Gamepad_SetBackend(nullptr);  // nothing loaded
  Gamepad_SetCount(kGamepadCount);
  Gamepad_CreatePads();
  EXPECT_EQ(Call("gamepad_is_supported", {}).real(), 0);
  Call("gamepad_button_check", {0, 0});
  Call("gamepad_axis_value", {0, 0});
  std::string needle = "xinput1_3.dll not found. Gamepad support disabled";
  size_t first = errors.text.find(needle);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(errors.text.find(needle, first + 1), std::string::npos);
}

}  // namespace
