/*
 * Checks the gamepad script functions against two backends: a fake whose pad fields a test writes
 * directly, and the platform's own, fed through SDL's virtual joysticks. A test changes a
 * controller, calls XInput_PollPads to carry the change into the engine's pads, and reads the
 * result back through Call. The backend, the pads and the header's feature mask are global, so the
 * fixtures set them before each test and free the pads before the backend behind them goes away.
 * The SDL fixture builds on the fake one and swaps the backend.
 */
#include "shell/Gamepad_Pads.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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
  // Gives each test the same start: every header feature on, the fake backend in place and newly
  // made pads, so that no dead zone or connection carries over from an earlier test.
  void SetUp() override {
    ScriptedDialogs::SetUp();
    Code_Error_SetDialogOn(false);
    g_GameHeader.featureMask = ~0ull;
    Gamepad_SetBackend(&fake);
    // gtest builds a new fixture for each test, but a local static is initialised once per
    // process, so the script functions are registered a single time.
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
    // The fake is a member and dies with the fixture, so the pads are freed and the global backend
    // pointer is cleared while it still exists.
    XInput_FreePads();
    Gamepad_SetBackend(nullptr);
    g_GameHeader.featureMask = ~0ull;
    ScriptedDialogs::TearDown();
  }
  // Polls until every pad has been probed once.
  static void PollAround() {
    // Disconnected pads are probed in rotation, not all in one step, so a new controller may need
    // a full round before it is seen.
    for (int i = 0; i < kGamepadCount; ++i) XInput_PollPads();
  }
  FakeGamepadBackend fake;
};

TEST_F(Gamepads, VibrationDrivesTheMotorsScaledTo16Bits) {
  fake.pads[0].connected = true;
  PollAround();
  // Half speed is 0.5 * 65535 = 32767.5, rounded up to 32768.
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
  // Axis reads below the dead zone give 0 and the rest is stretched over the full range: raw 19661
  // is about 0.6, and (0.6 - 0.2) / (1 - 0.2) = 0.5.
  Call("gamepad_set_axis_deadzone", {1, 0.2});
  struct Case {
    int16_t raw;
    // An axis number, or the same number with 0x1000 to read it as a button; adding 0x2000 picks
    // the negative direction, and a push the other way reads 0.
    int axisOrButton;
    bool asButton;
    // Button reads are cut by the dead zone but not rescaled: -16384 gives 0.5, where the axis
    // formula would give (0.5 - 0.2) / 0.8 = 0.375.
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
  // Triggers are divided by 256, so 128 reads 0.5; 128 / 255 would be 0.502 and miss the
  // tolerance.
  fake.pads[0].state.leftTrigger = 128;
  fake.pads[0].state.leftY = 16384;  // up
  fake.pads[0].state.buttons = kPadA;
  PollAround();
  EXPECT_NEAR(Call("gamepad_button_value", {0, kShoulderLB}).real(), 0.5, 1e-6);
  EXPECT_EQ(Call("gamepad_button_check", {0, kShoulderLB}).real(), 1);
  EXPECT_EQ(Call("gamepad_button_check", {0, kFace1}).real(), 1);
  // Up is positive in the backend and negative for scripts: 16384 / 32768 becomes -0.5.
  EXPECT_EQ(Call("gamepad_axis_value", {0, kAxisLV}).real(), -0.5);
  EXPECT_EQ(Call("gamepad_button_check", {0, 40000}).real(), 0);  // unknown constant: slot 0
}

TEST_F(Gamepads, PressesAndReleasesAreEdgesBetweenSteps) {
  fake.pads[2].connected = true;
  PollAround();
  fake.pads[2].state.buttons = kPadStart;
  XInput_PollPads();
  EXPECT_EQ(Call("gamepad_button_check_pressed", {2, 4}).real(), 1);
  // The button is still held, but a press lasts for one step only: this poll finds it down before
  // and after, so the pressed check falls back to 0.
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
  // One poll has to wipe the stick and the description too, or scripts would go on reading the
  // last position of a controller that is gone.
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
  // Counts from here, so the 0 below shows that the backend was not even asked, rather than asked
  // and its answer dropped.
  fake.pads[0].stateReads = 0;
  PollAround();
  EXPECT_EQ(Call("gamepad_is_connected", {0}).real(), 0);
  EXPECT_EQ(fake.pads[0].stateReads, 0);
}

TEST_F(Gamepads, SettingsAreCheckedAndBadPadsGiveZero) {
  // A refused value raises the error and leaves the old setting, hence the 0.5 read back.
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
  // SetUp has already made pads on the fake, so they are freed and made again with no backend.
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

// One virtual game controller, told apart from the others by its model and its left stick.
class VirtualPad {
 public:
  VirtualPad(uint16_t product, Sint16 stickX) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.vendor_id = 0x1209;
    desc.product_id = product;
    std::string name = "Test pad " + std::to_string(product);
    desc.name = name.c_str();
    int index = SDL_JoystickAttachVirtualEx(&desc);
    m_stick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    SetAxis(SDL_CONTROLLER_AXIS_LEFTX, stickX);
  }
  ~VirtualPad() { Unplug(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool Plugged() const { return m_stick != nullptr; }
  void SetAxis(SDL_GameControllerAxis axis, Sint16 value) {
    if (m_stick) SDL_JoystickSetVirtualAxis(m_stick, axis, value);
  }
  void Unplug() {
    if (!m_stick) return;
    // Device indices shift as devices come and go while the instance id stays, so the index to
    // detach is looked up afresh.
    SDL_JoystickID id = SDL_JoystickInstanceID(m_stick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    SDL_JoystickClose(m_stick);
    m_stick = nullptr;
  }

 private:
  SDL_Joystick* m_stick = nullptr;
};

// The platform's controllers, driven through SDL's virtual joysticks.
class SdlGamepads : public Gamepads {
 protected:
  // The base fixture starts on the fake, which the platform's backend then replaces. After a skip
  // gtest leaves out the test body but still runs TearDown, which must therefore cope with a null
  // backend.
  void SetUp() override {
    Gamepads::SetUp();
    backend.reset(Gamepad_CreatePlatformBackend());
    if (!backend) GTEST_SKIP() << "no controller support: " << SDL_GetError();
    if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "a real controller is attached";
    Gamepad_SetBackend(backend.get());
  }
  void TearDown() override {
    Gamepads::TearDown();
    pads.clear();
    backend.reset();
  }

  VirtualPad& Plug(uint16_t product, Sint16 stickX) {
    VirtualPad& pad = *pads.emplace_back(std::make_unique<VirtualPad>(product, stickX));
    EXPECT_TRUE(pad.Plugged()) << SDL_GetError();
    return pad;
  }
  // Which controller each pad holds, by the left stick it was given (0 for none).
  static std::vector<int> Holders() {
    std::vector<int> holders;
    for (int pad = 0; pad < kGamepadCount; ++pad) {
      bool connected = Call("gamepad_is_connected", {pad}).real() == 1;
      // Stick(2) is 8192, an axis value of 0.25, and 0.25 * 8 + 0.5 = 2.5 is cut to 2. This works
      // for n from 1 to 7, since 8 * 4096 does not fit in an Sint16.
      holders.push_back(connected ? static_cast<int>(Call("gamepad_axis_value", {pad, 0}).real() * 8 + 0.5) : 0);
    }
    return holders;
  }

  std::unique_ptr<IGamepadBackend> backend;
  std::vector<std::unique_ptr<VirtualPad>> pads;
};

// Sticks of 1/8, 2/8, ... tell the controllers apart.
constexpr Sint16 Stick(int n) { return static_cast<Sint16>(n * 4096); }

TEST_F(SdlGamepads, AControllerThatComesBackTakesItsOwnPadWhicheverPadIsProbedNext) {
  Plug(1, Stick(1));
  PollAround();
  Plug(2, Stick(2));
  PollAround();
  ASSERT_EQ(Holders(), (std::vector<int>{1, 2, 0, 0}));
  // The probe of disconnected pads rotates; come back at each point of the rotation.
  for (int stepsAway = 1; stepsAway <= kGamepadCount; ++stepsAway) {
    pads[0]->Unplug();
    XInput_PollPads();
    EXPECT_EQ(Holders(), (std::vector<int>{0, 2, 0, 0})) << "cleared at the next step";
    // The poll above was the first step away, so a stepsAway of 3 adds two more here.
    for (int i = 1; i < stepsAway; ++i) XInput_PollPads();
    pads[0] = std::make_unique<VirtualPad>(1, Stick(1));
    PollAround();
    EXPECT_EQ(Holders(), (std::vector<int>{1, 2, 0, 0})) << "back after " << stepsAway << " steps away";
  }
}

TEST_F(SdlGamepads, ANewControllerTakesTheLowestFreePad) {
  Plug(1, Stick(1));
  Plug(2, Stick(2));
  Plug(3, Stick(3));
  PollAround();
  ASSERT_EQ(Holders(), (std::vector<int>{1, 2, 3, 0}));
  pads[1]->Unplug();  // not the last pad's
  XInput_PollPads();
  EXPECT_EQ(Holders(), (std::vector<int>{1, 0, 3, 0}));
  // Pads 1 and 3 are both free now, and the lower one is taken although controller 2 held it
  // before.
  Plug(4, Stick(4));
  PollAround();
  EXPECT_EQ(Holders(), (std::vector<int>{1, 4, 3, 0}));
  pads[1] = std::make_unique<VirtualPad>(2, Stick(2));  // its pad was taken meanwhile
  PollAround();
  EXPECT_EQ(Holders(), (std::vector<int>{1, 4, 3, 2}));
}

TEST_F(SdlGamepads, AJoystickThatIsNoControllerTakesNoPad) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.naxes = 2;
  desc.nbuttons = 2;
  desc.name = "Plain stick";
  // Attached first, the plain stick precedes the controller in SDL's list, so the controller gets
  // pad 0 only if pads are not handed out by device index.
  int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0) << SDL_GetError();
  ASSERT_FALSE(SDL_IsGameController(index));
  Plug(1, Stick(1));
  PollAround();
  EXPECT_EQ(Holders(), (std::vector<int>{1, 0, 0, 0}));
  SDL_JoystickDetachVirtual(index);
}

TEST_F(SdlGamepads, ATriggerPulledHalfwayIsDown) {
  VirtualPad& pad = Plug(1, 0);
  PollAround();
  SDL_GameController* reader = SDL_GameControllerOpen(0);
  ASSERT_NE(reader, nullptr);
  // SDL spreads a trigger's whole axis range over 0..32767: just above the middle reads 16384.
  pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1);
  SDL_GameControllerUpdate();
  ASSERT_EQ(SDL_GameControllerGetAxis(reader, SDL_CONTROLLER_AXIS_TRIGGERLEFT), 16384);
  XInput_PollPads();
  EXPECT_EQ(Call("gamepad_button_value", {0, kShoulderLB}).real(), 0.5);
  EXPECT_EQ(Call("gamepad_button_check", {0, kShoulderLB}).real(), 1);

  pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  XInput_PollPads();
  // A full pull counts as 255 of 256, so it reads slightly below 1.
  EXPECT_EQ(Call("gamepad_button_value", {0, kShoulderLB}).real(), 255.0 / 256);
  EXPECT_EQ(Call("gamepad_button_value", {0, kShoulderLB + 1}).real(), 0);
  SDL_GameControllerClose(reader);
}

}  // namespace
