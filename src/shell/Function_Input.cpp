/*
 * Implements the script built-ins for keyboard, mouse, raw input and joysticks, and registers them
 * by name. Checks read the state kept by the input module, and two shared rules give the special
 * key and button numbers their meaning. Routines that clear or wait first pump the window's
 * messages, since input still in the queue would otherwise arrive after the clear or never be
 * seen. Joystick routines ask the platform afresh on each call and keep nothing, so a device that
 * cannot be read gives a neutral answer.
 */
#include "shell/Function_Input.h"

#include <chrono>
#include <thread>

#include "core/Function_Table.h"
#include "core/values/Number_Convert.h"
#include "platform/joystick/Joystick_Platform.h"
#include "platform/system/System_Exit.h"
#include "platform/window/Window_Events.h"
#include "input/IO_Input.h"
#include "shell/Window_Main.h"

namespace {

constexpr int kVkNumLock = 144;
// A balance for the wait loops: a key may be noticed up to about 50 ms late, but the thread sleeps
// between checks instead of using a whole processor core.
constexpr auto kWaitPoll = std::chrono::milliseconds(50);

using KeyState = uint8_t (*)(int key);
using ButtonState = uint8_t (*)(int button, int device);

bool g_doubleClickEnabled = false;  // stored; nothing reads it on this platform

int IntArg(int argc, const ScriptValue* args, int i) { return i < argc ? Convert::RoundToInt32(args[i].real) : 0; }
void SetReal(ScriptValue& r, double v) { r = ScriptValue_Real(v); }

// The state function decides what is asked, so one loop serves down, pressed and released alike.
int AnyKey(KeyState state) {
  for (int k = 0; k < kKeyCount; ++k) {
    if (state(k)) return 1;
  }
  return 0;
}

// 0: no key, 1: any key, 2-255: that key, other: 0.
int KeyRule(KeyState state, int key) {
  // "No key" is the exact opposite of "any key" for the same state: with IO_KeyPressed, 0 answers
  // 1 when no key has just been pressed, even if one is being held.
  if (key == 0) return 1 - AnyKey(state);
  if (key == 1) return AnyKey(state);
  if (key >= 2 && key <= 255) return state(key) ? 1 : 0;
  return 0;
}

int AnyButton(ButtonState state) {
  for (int b = 1; b <= kMouseButtons; ++b) {
    if (state(b, 0)) return 1;
  }
  return 0;
}

// Like KeyRule but with other special numbers: 0 is no button and -1 is any button, because 1 is
// already a real button. Numbers outside -1 to 3 answer 0. Device 0 is the one asked throughout.
int ButtonRule(ButtonState state, int button) {
  if (button == 0) return 1 - AnyButton(state);
  if (button == -1) return AnyButton(state);
  if (button >= 1 && button <= 3) return state(button, 0) ? 1 : 0;
  return 0;
}

#define BUILTIN(name) void name(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args)

BUILTIN(keyboard_check) { SetReal(result, KeyRule(IO_KeyDown, IntArg(argc, args, 0))); }
BUILTIN(keyboard_check_pressed) { SetReal(result, KeyRule(IO_KeyPressed, IntArg(argc, args, 0))); }
BUILTIN(keyboard_check_released) { SetReal(result, KeyRule(IO_KeyReleased, IntArg(argc, args, 0))); }
// Goes straight to the window and skips KeyRule, so 0 and 1 do not mean "no key" and "any key"
// here.
BUILTIN(keyboard_check_direct) { SetReal(result, Window_IsKeyDownNow(IntArg(argc, args, 0)) ? 1 : 0); }
BUILTIN(keyboard_get_numlock) { (void)argc, (void)args; SetReal(result, Window_GetNumLock() ? 1 : 0); }

BUILTIN(keyboard_set_numlock) {
  bool on = argc > 0 && args[0].real >= 0.5;
  // Nothing happens when the lock already has the wanted state, so the game sees no key events for
  // a change that did not take place. A missing argument counts as off.
  if (Window_GetNumLock() != on) {
    // The lock toggles now; the game sees the key's press and release through the pump.
    Window_SetNumLock(on);
    Window_PostKey(kVkNumLock, true);
    Window_PostKey(kVkNumLock, false);
  }
  SetReal(result, 0);
}

BUILTIN(keyboard_key_press) { Window_PostKey(IntArg(argc, args, 0), true), SetReal(result, 0); }
BUILTIN(keyboard_key_release) { Window_PostKey(IntArg(argc, args, 0), false), SetReal(result, 0); }

BUILTIN(keyboard_set_map) {
  int key = IntArg(argc, args, 0);
  // A key outside 0 to 255 is ignored, which keeps the index within the range of key codes.
  if (key >= 0 && key <= 255) IO_SetKeyMap(key, IntArg(argc, args, 1));
  SetReal(result, 0);
}
BUILTIN(keyboard_get_map) { SetReal(result, IO_MapKey(IntArg(argc, args, 0))); }
BUILTIN(keyboard_unset_map) { (void)argc, (void)args; IO_ResetKeyMap(), SetReal(result, 0); }

BUILTIN(keyboard_clear) {
  // Pumping comes first so that presses already waiting in the queue are taken in and then
  // cleared. In the reverse order they would set the key again right after the clear.
  Win32_ProcessMessages();
  IO_ClearKey(IntArg(argc, args, 0));
  SetReal(result, 0);
}

// Waits pump the window without running the game's step; the closed window ends a wait too, and
// so does the system's request to stop, which ends the game as the window's close does.
template <typename Done>
void WaitFor(Done done) {
  // Both ends are tested before each round, so a wait that starts when the game is already
  // stopping returns without pumping.
  while (g_Running && !PlatformSystem::TerminationRequested()) {
    Win32_ProcessMessages();
    // The condition is tested after the pump and before the sleep, so a key that has just arrived
    // ends the wait without a further delay.
    if (done()) return;
    std::this_thread::sleep_for(kWaitPoll);
  }
}

BUILTIN(keyboard_wait) {
  (void)argc, (void)args;
  // The last key is set to 0 before the wait starts, because any nonzero key ends it and an
  // earlier press should not count.
  IO_SetLastKey(0);
  WaitFor([] { return IO_WindowLastKey() != 0; });
  // The answer is 0 whether a key came or the game is closing, so the result does not tell the two
  // apart.
  SetReal(result, 0);
}

BUILTIN(mouse_check_button) { SetReal(result, ButtonRule(IO_MouseButtonDown, IntArg(argc, args, 0))); }
BUILTIN(mouse_check_button_pressed) { SetReal(result, ButtonRule(IO_MouseButtonPressed, IntArg(argc, args, 0))); }
BUILTIN(mouse_check_button_released) { SetReal(result, ButtonRule(IO_MouseButtonReleased, IntArg(argc, args, 0))); }
BUILTIN(mouse_wheel_up) { (void)argc, (void)args; SetReal(result, IO_WheelUp(0)); }
BUILTIN(mouse_wheel_down) { (void)argc, (void)args; SetReal(result, IO_WheelDown(0)); }

BUILTIN(mouse_clear) {
  Win32_ProcessMessages();
  int button = IntArg(argc, args, 0);
  // -1 clears the buttons one by one, with the same meaning of "any" as in ButtonRule.
  if (button == -1) {
    for (int b = 1; b <= kMouseButtons; ++b) IO_ClearMouseButton(b, 0);
  } else {
    IO_ClearMouseButton(button, 0);
  }
  SetReal(result, 0);
}

BUILTIN(mouse_wait) {
  (void)argc, (void)args;
  // Without this reset, a button clicked before the call would end the wait in its first round.
  IO_SetWindowMouseLastButton(0);
  WaitFor([] { return IO_WindowMouseLastButton() != 0; });
  SetReal(result, 0);
}

BUILTIN(device_mouse_dbclick_enable) {
  if (argc == 1 && args[0].IsReal()) g_doubleClickEnabled = args[0].real > 0.5;
  SetReal(result, 0);
}

BUILTIN(io_clear) {
  (void)argc, (void)args;
  // The waiting messages are taken in before the clear, as in keyboard_clear, so that old input
  // does not return with the next pump.
  Win32_ProcessMessages();
  IO_Clear();
  SetReal(result, 0);
}
BUILTIN(io_handle) { (void)argc, (void)args; Win32_ProcessMessages(), SetReal(result, 0); }

// The id 2 selects the second joystick, any other the first.
int JoystickIndex(int argc, const ScriptValue* args) { return IntArg(argc, args, 0) == 2 ? 1 : 0; }

BUILTIN(joystick_exists) {
  JoystickPosition p;
  // A joystick exists when its position can be read at this moment, so unplugging it changes the
  // answer.
  SetReal(result, Joystick_GetPosition(JoystickIndex(argc, args), &p) ? 1 : 0);
}
BUILTIN(joystick_name) {
  JoystickCaps caps;
  result = ScriptValue_String(Joystick_GetCaps(JoystickIndex(argc, args), &caps) ? caps.name.c_str() : "");
}
BUILTIN(joystick_axes) {
  JoystickCaps caps;
  SetReal(result, Joystick_GetCaps(JoystickIndex(argc, args), &caps) ? caps.axes : 0);
}
BUILTIN(joystick_buttons) {
  JoystickCaps caps;
  SetReal(result, Joystick_GetCaps(JoystickIndex(argc, args), &caps) ? caps.buttons : 0);
}
BUILTIN(joystick_has_pov) {
  JoystickCaps caps;
  // The capabilities are looked at only after the call has succeeded, since a failed call may
  // leave them unfilled.
  SetReal(result, Joystick_GetCaps(JoystickIndex(argc, args), &caps) && caps.hasPov ? 1 : 0);
}
BUILTIN(joystick_check_button) {
  JoystickPosition p;
  int n = IntArg(argc, args, 1);
  // Buttons count from 1 to 32. The limits also keep the shift below between 0 and 31, where it is
  // defined for a 32-bit value.
  bool ok = Joystick_GetPosition(JoystickIndex(argc, args), &p) && n >= 1 && n <= 32;
  // Button n is bit n - 1: for n = 3 the mask is shifted right by 2, so a mask of 4 answers 1 and
  // a mask of 3 answers 0.
  SetReal(result, ok ? (p.buttons >> (n - 1)) & 1u : 0);
}

template <int Axis>
BUILTIN(joystick_axis) {
  JoystickPosition p;
  // Maps a raw reading to a range around zero: 0 gives -1, 32767 gives 0 and 65534 gives 1. An
  // unreadable joystick gives 0, the same as a centred axis.
  SetReal(result, Joystick_GetPosition(JoystickIndex(argc, args), &p) ? p.axis[Axis] / 32767.0 - 1.0 : 0.0);
}

BUILTIN(joystick_pov) {
  JoystickPosition p;
  if (!Joystick_GetPosition(JoystickIndex(argc, args), &p)) return SetReal(result, -1);
  // The reading is in hundredths of a degree, so 9000 is 90. Anything above 36000 is no direction:
  // 65535, for example, becomes 655.35 and answers -1.
  double degrees = p.pov / 100.0;
  SetReal(result, degrees > 360 ? -1 : degrees);
}

BUILTIN(joystick_direction) {
  JoystickPosition p;
  // 101 is also the answer for a centred stick, so a missing joystick reads as one at rest.
  if (!Joystick_GetPosition(JoystickIndex(argc, args), &p)) return SetReal(result, 101);
  // The answer is a keypad key code whose place on the keypad shows the direction. Low y selects
  // the top row (6) and low x the left column (97). A stick at x = 0 and y = 0 gives 97 + 6 = 103,
  // keypad 7, and a centred one gives 98 + 3 = 101, keypad 5.
  int row = p.axis[1] < 20000 ? 6 : (p.axis[1] < 44001 ? 3 : 0);
  int column = p.axis[0] < 20000 ? 97 : (p.axis[0] < 44001 ? 98 : 99);
  SetReal(result, column + row);
}

#undef BUILTIN

}  // namespace

// Lets other C++ code ask with the same key rule as the script's keyboard_check, including the
// special meaning of 0 and 1.
int Interaction_KeyboardCheck(int key) { return KeyRule(IO_KeyDown, key); }

void Function_Input_Register() {
  struct Entry {
    const char* name;
    BuiltinRoutine routine;
    int argc;
  };
  // The six axis names, from joystick_xpos to joystick_vpos, are one template with the axis index
  // 0 to 5, so their order must match that of the platform's axis array.
  static const Entry kEntries[] = {
      {"keyboard_check", keyboard_check, 1},
      {"keyboard_check_pressed", keyboard_check_pressed, 1},
      {"keyboard_check_released", keyboard_check_released, 1},
      {"keyboard_check_direct", keyboard_check_direct, 1},
      {"keyboard_get_numlock", keyboard_get_numlock, 0},
      {"keyboard_set_numlock", keyboard_set_numlock, 1},
      {"keyboard_key_press", keyboard_key_press, 1},
      {"keyboard_key_release", keyboard_key_release, 1},
      {"keyboard_set_map", keyboard_set_map, 2},
      {"keyboard_get_map", keyboard_get_map, 1},
      {"keyboard_unset_map", keyboard_unset_map, 0},
      {"keyboard_clear", keyboard_clear, 1},
      {"keyboard_wait", keyboard_wait, 0},
      {"mouse_check_button", mouse_check_button, 1},
      {"mouse_check_button_pressed", mouse_check_button_pressed, 1},
      {"mouse_check_button_released", mouse_check_button_released, 1},
      {"mouse_wheel_up", mouse_wheel_up, 0},
      {"mouse_wheel_down", mouse_wheel_down, 0},
      {"mouse_clear", mouse_clear, 1},
      {"mouse_wait", mouse_wait, 0},
      {"device_mouse_dbclick_enable", device_mouse_dbclick_enable, 0},
      {"io_clear", io_clear, 0},
      {"io_handle", io_handle, 0},
      {"joystick_exists", joystick_exists, 1},
      {"joystick_name", joystick_name, 1},
      {"joystick_axes", joystick_axes, 1},
      {"joystick_buttons", joystick_buttons, 1},
      {"joystick_has_pov", joystick_has_pov, 1},
      {"joystick_check_button", joystick_check_button, 2},
      {"joystick_xpos", joystick_axis<0>, 1},
      {"joystick_ypos", joystick_axis<1>, 1},
      {"joystick_zpos", joystick_axis<2>, 1},
      {"joystick_rpos", joystick_axis<3>, 1},
      {"joystick_upos", joystick_axis<4>, 1},
      {"joystick_vpos", joystick_axis<5>, 1},
      {"joystick_pov", joystick_pov, 1},
      {"joystick_direction", joystick_direction, 1},
  };
  for (const Entry& e : kEntries) Code_Function_Register(e.name, e.routine, e.argc);
}

void Function_Interaction_Init() { Function_Input_Register(); }
