// The platform's controllers driven through SDL's virtual joysticks: which pad a controller gets
// when it is plugged, unplugged and plugged back, and how its triggers read.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gamepad/Gamepad_Platform.h"
#include "shell/Dialog_Test_Support.h"
#include "shell/Gamepad_Pads.h"
#include "world/gamedata/Game_Header.h"

using shelltest::Call;

namespace {

constexpr int kLeftTrigger = 32775;  // gp_shoulderlb

// One virtual game controller, told apart from the others by its model and its left stick.
class VirtualPad {
 public:
  // Attaches a device with the full set of controller axes and buttons and opens it. The same
  // product number makes a later VirtualPad the same model again. If attaching fails, m_stick
  // stays null and the other methods do nothing.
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
    // desc only points at the text, so name has to live until the attach call has returned.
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
    // SDL holds the value back until its next joystick update, so a reading taken before that is
    // still the old one.
    if (m_stick) SDL_JoystickSetVirtualAxis(m_stick, axis, value);
  }
  void Unplug() {
    if (!m_stick) return;
    SDL_JoystickID id = SDL_JoystickInstanceID(m_stick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    SDL_JoystickClose(m_stick);
    // Lets the destructor run after an explicit Unplug without closing the joystick twice.
    m_stick = nullptr;
  }

 private:
  SDL_Joystick* m_stick = nullptr;
};

class SdlGamepads : public shelltest::ScriptedDialogs {
 protected:
  void SetUp() override {
    ScriptedDialogs::SetUp();
    backend.reset(Gamepad_CreatePlatformBackend());
    if (!backend) GTEST_SKIP() << "no controller support: " << SDL_GetError();
    // A real controller would take a pad of its own and shift the expected holders, and device 0
    // might not be the virtual one.
    if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "a real controller is attached";
    g_GameHeader.featureMask = ~0ull;
    Gamepad_SetBackend(backend.get());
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
    // Teardown runs from the user to the used: the engine's pads, the global pointer to the
    // backend, the virtual joysticks, and the backend last.
    XInput_FreePads();
    Gamepad_SetBackend(nullptr);
    pads.clear();
    backend.reset();
    ScriptedDialogs::TearDown();
  }

  VirtualPad& Plug(uint16_t product, Sint16 stickX) {
    // The vector holds pointers, so the returned reference survives later plugging and ends when
    // its entry is replaced. Entries follow the order of plugging, not the engine's pad numbers.
    VirtualPad& pad = *pads.emplace_back(std::make_unique<VirtualPad>(product, stickX));
    EXPECT_TRUE(pad.Plugged()) << SDL_GetError();
    return pad;
  }
  // Steps until every pad has been probed once, as the engine does.
  static void StepAround() {
    for (int i = 0; i < kGamepadCount; ++i) XInput_PollPads();
  }
  // Which controller each pad holds, by the left stick it was given (0 for none).
  static std::vector<int> Holders() {
    std::vector<int> holders;
    for (int pad = 0; pad < kGamepadCount; ++pad) {
      bool connected = Call("gamepad_is_connected", {pad}).real() == 1;
      // Adding 0.5 before the cut rounds to the nearest number, so a reading slightly under n / 8
      // still names controller n.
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
  StepAround();
  Plug(2, Stick(2));
  StepAround();
  ASSERT_EQ(Holders(), (std::vector<int>{1, 2, 0, 0}));
  // The probe of disconnected pads rotates; come back at each point of the rotation.
  for (int stepsAway = 1; stepsAway <= kGamepadCount; ++stepsAway) {
    pads[0]->Unplug();
    XInput_PollPads();
    EXPECT_EQ(Holders(), (std::vector<int>{0, 2, 0, 0})) << "cleared at the next step";
    for (int i = 1; i < stepsAway; ++i) XInput_PollPads();
    // The new controller is attached before the old entry is destroyed, so the old one has to be
    // unplugged by now or two of the same model would be present.
    pads[0] = std::make_unique<VirtualPad>(1, Stick(1));
    StepAround();
    EXPECT_EQ(Holders(), (std::vector<int>{1, 2, 0, 0})) << "back after " << stepsAway << " steps away";
  }
}

TEST_F(SdlGamepads, ANewControllerTakesTheLowestFreePad) {
  Plug(1, Stick(1));
  Plug(2, Stick(2));
  Plug(3, Stick(3));
  StepAround();
  ASSERT_EQ(Holders(), (std::vector<int>{1, 2, 3, 0}));
  pads[1]->Unplug();  // not the last pad's
  XInput_PollPads();
  EXPECT_EQ(Holders(), (std::vector<int>{1, 0, 3, 0}));
  Plug(4, Stick(4));
  StepAround();
  EXPECT_EQ(Holders(), (std::vector<int>{1, 4, 3, 0}));
  // With controller 4 on pad 1, the returning controller 2 cannot have its old pad and gets pad 3,
  // the only free one.
  pads[1] = std::make_unique<VirtualPad>(2, Stick(2));  // its pad was taken meanwhile
  StepAround();
  EXPECT_EQ(Holders(), (std::vector<int>{1, 4, 3, 2}));
}

TEST_F(SdlGamepads, AJoystickThatIsNoControllerTakesNoPad) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.naxes = 2;
  desc.nbuttons = 2;
  desc.name = "Plain stick";
  int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0) << SDL_GetError();
  // Neither a controller type nor a mapping is given, so SDL knows this device as a bare joystick;
  // the test means nothing unless that holds.
  ASSERT_FALSE(SDL_IsGameController(index));
  Plug(1, Stick(1));
  StepAround();
  EXPECT_EQ(Holders(), (std::vector<int>{1, 0, 0, 0}));
  SDL_JoystickDetachVirtual(index);
}

TEST_F(SdlGamepads, ATriggerPulledHalfwayIsDown) {
  VirtualPad& pad = Plug(1, 0);
  StepAround();
  // A second handle on the same controller, to confirm SDL's own reading first; a failure further
  // down then lies with the pads.
  SDL_GameController* reader = SDL_GameControllerOpen(0);
  ASSERT_NE(reader, nullptr);
  // SDL spreads a trigger's whole axis range over 0..32767: just above the middle reads 16384.
  pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1);
  // Brings the new axis value into SDL's state. Raw 1 is 32769 steps above the lowest value, and
  // 32769 / 65535 * 32767 is about 16384.25, read as 16384.
  SDL_GameControllerUpdate();
  ASSERT_EQ(SDL_GameControllerGetAxis(reader, SDL_CONTROLLER_AXIS_TRIGGERLEFT), 16384);
  XInput_PollPads();
  EXPECT_EQ(Call("gamepad_button_value", {0, kLeftTrigger}).real(), 0.5);
  // Reaching 0.5 exactly is enough to count as down.
  EXPECT_EQ(Call("gamepad_button_check", {0, kLeftTrigger}).real(), 1);

  pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  // The lowest raw value is a released trigger; raw 0 would be one pulled halfway.
  pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  XInput_PollPads();
  EXPECT_EQ(Call("gamepad_button_value", {0, kLeftTrigger}).real(), 255.0 / 256);
  EXPECT_EQ(Call("gamepad_button_value", {0, kLeftTrigger + 1}).real(), 0);
  SDL_GameControllerClose(reader);
}

}  // namespace
