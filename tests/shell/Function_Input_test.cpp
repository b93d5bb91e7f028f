/*
 * Drives the keyboard, mouse and joystick built-ins by name and checks what a game would read.
 * Input enters through the window-level IO calls, through built-ins that synthesise keys, or from
 * virtual SDL joysticks. A synthesised key must first be pumped by Win32_ProcessMessages, and
 * IO_StartStep then makes it readable for the new step. Input state is global, so each test begins
 * by clearing it.
 */
#include "shell/Function_Input.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Function_Table.h"
#include "input/IO_Input.h"
#include "platform/window/x11/Window_X11Keyboard.h"
#include "shell/Window_Main.h"
#include "shell/X_Server_Support.h"
#include "support/Builtin_Call.h"

namespace {

class InputBuiltins : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // NumLockOnX inherits this function, so it runs once for each of the two suites; the guard
    // keeps the built-ins from being registered twice.
    if (s_first < 0) {
      s_first = Code_Function_Count();
      Function_Interaction_Init();
    }
  }
  void SetUp() override {
    // Drops keys and buttons that an earlier test left held.
    IO_Clear();
    IO_StartStep();
  }
  static double Call(const char* name, std::vector<double> reals = {}) { return testsupport::CallReal(name, reals); }
  static int32_t s_first;
};
int32_t InputBuiltins::s_first = -1;

TEST_F(InputBuiltins, KeyboardRulesForNoKeyAnyKeyAndEdges) {
  // Code 0 asks whether no key is down and code 1 whether any key is, so their answers swap once
  // key 65 goes down.
  EXPECT_EQ(Call("keyboard_check", {0}), 1);
  EXPECT_EQ(Call("keyboard_check", {1}), 0);
  IO_WindowKeyDown(65, 0, 0);
  IO_StartStep();
  EXPECT_EQ(Call("keyboard_check", {0}), 0);
  EXPECT_EQ(Call("keyboard_check", {1}), 1);
  EXPECT_EQ(Call("keyboard_check_pressed", {65}), 1);
  EXPECT_EQ(Interaction_KeyboardCheck(65), 1);
  // A new step without a new event ends the pressed edge, while the key still counts as held.
  IO_StartStep();
  EXPECT_EQ(Call("keyboard_check_pressed", {65}), 0);
  EXPECT_EQ(Call("keyboard_check", {65}), 1);
  EXPECT_EQ(Call("keyboard_check", {300}), 0);
}

TEST_F(InputBuiltins, MouseRulesForAnyAndNone) {
  IO_WindowMouseButtonDown(2);
  IO_StartStep();
  // Here -1 means any button and 0 means none, unlike the keyboard, where any key is 1.
  EXPECT_EQ(Call("mouse_check_button", {-1}), 1);
  EXPECT_EQ(Call("mouse_check_button", {0}), 0);
  EXPECT_EQ(Call("mouse_check_button", {2}), 1);
  EXPECT_EQ(Call("mouse_check_button_pressed", {2}), 1);
  // Clearing acts at once: the button reads as up without another IO_StartStep.
  Call("mouse_clear", {-1});
  EXPECT_EQ(Call("mouse_check_button", {2}), 0);
}

TEST_F(InputBuiltins, KeyMapAndSynthesisedKeysArriveThroughThePump) {
  Call("keyboard_set_map", {65, 37});
  EXPECT_EQ(Call("keyboard_get_map", {65}), 37);
  // A code without a mapping comes back unchanged, even one as large as 400.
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

// A posted left- or right-hand Shift, Control or Alt arrives as the system's own key does: the
// generic key, then the one of its hand.
TEST_F(InputBuiltins, SynthesisedKeysOfOneHandArriveWithTheirGenericKey) {
  const std::pair<int, int> cases[] = {{160, 16}, {161, 16}, {162, 17}, {163, 17}, {164, 18}, {165, 18}};
  for (auto [key, generic] : cases) {
    Call("keyboard_key_press", {static_cast<double>(key)});
    Win32_ProcessMessages();
    IO_StartStep();
    EXPECT_EQ(Call("keyboard_check_pressed", {static_cast<double>(generic)}), 1) << key;
    EXPECT_EQ(Call("keyboard_check_pressed", {static_cast<double>(key)}), 1) << key;
    // The two hands of a key differ only in the lowest bit: 160 ^ 1 is 161, and 165 ^ 1 is 164.
    EXPECT_EQ(Call("keyboard_check", {static_cast<double>(key ^ 1)}), 0) << key << ": the other hand";
    Call("keyboard_key_release", {static_cast<double>(key)});
    Win32_ProcessMessages();
    IO_StartStep();
    EXPECT_EQ(Call("keyboard_check_released", {static_cast<double>(key)}), 1) << key;
    // The generic key must be up again before the next pass: 160 and 161 share 16, and a key still
    // held would give no new pressed edge.
    EXPECT_EQ(Call("keyboard_check", {static_cast<double>(generic)}), 0) << key;
  }
}

TEST_F(InputBuiltins, AbsentJoystickReadsCentred) {
  EXPECT_EQ(Call("joystick_exists", {1}), 0);
  // A missing stick answers 101 for direction and -1 for the hat, not 0, so game code must compare
  // with those values.
  EXPECT_EQ(Call("joystick_direction", {1}), 101);
  EXPECT_EQ(Call("joystick_pov", {2}), -1);
  EXPECT_EQ(Call("joystick_xpos", {1}), 0);
  EXPECT_EQ(Call("joystick_check_button", {1, 1}), 0);
}

// A virtual joystick with a name of its own, unplugged when it goes.
class VirtualJoystick {
 public:
  explicit VirtualJoystick(const char* name) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.naxes = 2;
    desc.nbuttons = 4;
    desc.nhats = 1;
    desc.name = name;
    int index = SDL_JoystickAttachVirtualEx(&desc);
    // Device indices shift as joysticks come and go, so the instance id is kept instead. If
    // attaching fails, m_id stays -1.
    if (index >= 0) m_id = SDL_JoystickGetDeviceInstanceID(index);
  }
  ~VirtualJoystick() { Unplug(); }
  // A copy would hold the same id and unplug the device when it went.
  VirtualJoystick(const VirtualJoystick&) = delete;
  VirtualJoystick& operator=(const VirtualJoystick&) = delete;
  // May be called repeatedly: once m_id is -1 it matches no attached device, so the destructor
  // does nothing after an explicit call.
  void Unplug() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == m_id) SDL_JoystickDetachVirtual(i);
    }
    m_id = -1;
  }

 private:
  SDL_JoystickID m_id = -1;
};

TEST_F(InputBuiltins, JoysticksFollowUnplugsAndReplugs) {
  Call("joystick_exists", {1});  // the built-ins start SDL's joysticks, and keep them
  ASSERT_TRUE(SDL_WasInit(SDL_INIT_JOYSTICK)) << SDL_GetError();
  // Ids count all attached joysticks, so a real one would shift the names expected below.
  if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "a real joystick is attached";
  auto name = [](int id) { return testsupport::CallBuiltin("joystick_name", {id}).str(); };
  auto first = std::make_unique<VirtualJoystick>("first");
  VirtualJoystick second("second");
  EXPECT_EQ(name(1), "first");
  EXPECT_EQ(name(2), "second");
  EXPECT_EQ(Call("joystick_axes", {2}), 2);

  first->Unplug();
  EXPECT_EQ(name(1), "second");  // the one left is the first joystick there is
  // The second joystick is gone: every built-in gives its answer for a missing one.
  EXPECT_EQ(Call("joystick_exists", {2}), 0);
  EXPECT_EQ(name(2), "");
  EXPECT_EQ(Call("joystick_axes", {2}), 0);
  EXPECT_EQ(Call("joystick_buttons", {2}), 0);
  EXPECT_EQ(Call("joystick_has_pov", {2}), 0);
  EXPECT_EQ(Call("joystick_check_button", {2, 1}), 0);
  EXPECT_EQ(Call("joystick_ypos", {2}), 0);
  EXPECT_EQ(Call("joystick_pov", {2}), -1);
  EXPECT_EQ(Call("joystick_direction", {2}), 101);

  // The old object is destroyed only after the new one is attached, but it was already unplugged,
  // so it leaves the new device alone.
  first = std::make_unique<VirtualJoystick>("first");
  // Compared as sets because the order after a replug is left open. Two ids reading the same
  // joystick would give a set of one name and fail.
  EXPECT_EQ((std::set<std::string>{name(1), name(2)}), (std::set<std::string>{"first", "second"}))
      << "each id reads a joystick of its own";
  first.reset();
  second.Unplug();
  EXPECT_EQ(Call("joystick_exists", {1}), 0);
}

TEST_F(InputBuiltins, SettingNumLockChangesWhatIsRead) {
  bool before = Call("keyboard_get_numlock") == 1;
  // Starting with the opposite state makes both passes real changes, and the second one returns
  // the lock to where it was.
  for (bool on : {!before, before}) {
    Call("keyboard_set_numlock", {on ? 1.0 : 0.0});
    EXPECT_EQ(Call("keyboard_get_numlock"), on ? 1 : 0);
    // The game sees the key pressed and released, as when the player presses it.
    Win32_ProcessMessages();
    IO_StartStep();
    // Press and release are pumped together, so both edges show in the same step.
    EXPECT_EQ(Call("keyboard_check_pressed", {144}), 1);
    EXPECT_EQ(Call("keyboard_check_released", {144}), 1);
  }
  Call("keyboard_set_numlock", {before ? 1.0 : 0.0});  // already so: nothing is synthesised
  Win32_ProcessMessages();
  IO_StartStep();
  EXPECT_EQ(Call("keyboard_check_pressed", {144}), 0);
}

// NumLock on an X server: the server's lock (asked of the server itself) follows the built-in, and
// so does what the built-in reads.
class NumLockOnX : public InputBuiltins {
 protected:
  void SetUp() override {
    InputBuiltins::SetUp();
    if (!PrivateXServer_Ready()) GTEST_SKIP() << "no X display and no Xvfb";
    if (const char* driver = std::getenv("SDL_VIDEODRIVER")) m_driver = driver;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // Only m_video records that this fixture started video; TearDown also runs after a skip and
    // must not quit a subsystem it never started.
    m_video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!m_video) GTEST_SKIP() << SDL_GetError();
    // If video was already running, SDL only counts another user and keeps the current driver,
    // whatever the environment variable now says.
    if (std::string(SDL_GetCurrentVideoDriver()) != "x11") GTEST_SKIP() << "video already started elsewhere";
  }
  void TearDown() override {
    if (m_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (m_driver.empty()) unsetenv("SDL_VIDEODRIVER");
    else setenv("SDL_VIDEODRIVER", m_driver.c_str(), 1);
  }
  bool m_video = false;
  std::string m_driver;
};

TEST_F(NumLockOnX, TheServersLockToggles) {
  bool before = Call("keyboard_get_numlock") == 1;
  for (bool on : {!before, before}) {
    Call("keyboard_set_numlock", {on ? 1.0 : 0.0});
    // Asking the server directly shows that the lock really moved; the built-in's own answer could
    // agree with a mere record of the last setting. No pump is needed in between.
    EXPECT_EQ(X11Keyboard_IsNumLockLocked(), on);
    EXPECT_EQ(Call("keyboard_get_numlock"), on ? 1 : 0);
  }
}

}  // namespace
