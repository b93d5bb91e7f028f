// Legacy joysticks as the joystick built-ins see them: capabilities, and positions in the
// 0..65535 range per axis, a 32-bit button word and a point-of-view angle in hundredths of degrees.
#pragma once
#include <cstdint>
#include <string>

struct JoystickCaps {
  std::string name;
  int axes = 0;
  int buttons = 0;
  bool hasPov = false;
};

struct JoystickPosition {
  uint32_t axis[6] = {32767, 32767, 32767, 32767, 32767, 32767};  // x, y, z, r, u, v
  uint32_t buttons = 0;
  uint32_t pov = 0xFFFF;  // centred
};

// index 0 is the first joystick, 1 the second. False when there is no such joystick.
bool Joystick_GetCaps(int index, JoystickCaps* caps);
bool Joystick_GetPosition(int index, JoystickPosition* position);
