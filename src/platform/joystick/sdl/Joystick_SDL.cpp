// Legacy joysticks over SDL2's joystick API.
#include <SDL2/SDL.h>

#include <algorithm>

#include "platform/joystick/Joystick_Platform.h"

namespace {

// The joystick now at that device index (0 or 1). The device at an index changes when one before
// it is unplugged or another comes back, so a joystick kept open for the index is checked first.
SDL_Joystick* Open(int index) {
  if (index < 0 || index >= 2) return nullptr;
  if (!SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return nullptr;
  SDL_JoystickUpdate();
  static SDL_Joystick* opened[2] = {};
  SDL_Joystick*& stick = opened[index];
  SDL_JoystickID id = index < SDL_NumJoysticks() ? SDL_JoystickGetDeviceInstanceID(index) : -1;
  if (stick && (id < 0 || SDL_JoystickInstanceID(stick) != id)) {
    SDL_JoystickClose(stick);
    stick = nullptr;
  }
  if (!stick && id >= 0) stick = SDL_JoystickOpen(index);
  return stick;
}

// SDL axes run -32768..32767; the engine's run 0..65535.
uint32_t ToUnsignedAxis(Sint16 value) { return static_cast<uint32_t>(static_cast<int32_t>(value) + 32768); }

uint32_t PovHundredths(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFF;
  }
}

}  // namespace

bool Joystick_GetCaps(int index, JoystickCaps* caps) {
  SDL_Joystick* stick = Open(index);
  if (!stick) return false;
  const char* name = SDL_JoystickName(stick);
  caps->name = name ? name : "";
  caps->axes = SDL_JoystickNumAxes(stick);
  caps->buttons = SDL_JoystickNumButtons(stick);
  caps->hasPov = SDL_JoystickNumHats(stick) > 0;
  return true;
}

bool Joystick_GetPosition(int index, JoystickPosition* position) {
  SDL_Joystick* stick = Open(index);
  if (!stick) return false;
  *position = JoystickPosition{};
  int axes = std::min(SDL_JoystickNumAxes(stick), 6);
  for (int a = 0; a < axes; ++a) position->axis[a] = ToUnsignedAxis(SDL_JoystickGetAxis(stick, a));
  int buttons = std::min(SDL_JoystickNumButtons(stick), 32);
  for (int b = 0; b < buttons; ++b) {
    if (SDL_JoystickGetButton(stick, b)) position->buttons |= 1u << b;
  }
  if (SDL_JoystickNumHats(stick) > 0) position->pov = PovHundredths(SDL_JoystickGetHat(stick, 0));
  return true;
}
