#include <SDL2/SDL.h>

#include "platform/gamepad/Gamepad_Platform.h"

namespace {

constexpr int kPads = 4;
constexpr Uint32 kRumbleMilliseconds = 1000;  // renewed every poll while the game keeps it set

struct ButtonBit {
  SDL_GameControllerButton button;
  uint16_t bit;
};
const ButtonBit kButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadRight},
    {SDL_CONTROLLER_BUTTON_START, kPadStart},
    {SDL_CONTROLLER_BUTTON_BACK, kPadBack},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, kPadLeftStick},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kPadRightStick},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadRightShoulder},
    {SDL_CONTROLLER_BUTTON_A, kPadA},
    {SDL_CONTROLLER_BUTTON_B, kPadB},
    {SDL_CONTROLLER_BUTTON_X, kPadX},
    {SDL_CONTROLLER_BUTTON_Y, kPadY},
};

// SDL's y axes point down; the engine's point up.
int16_t Up(Sint16 value) { return value == -32768 ? 32767 : static_cast<int16_t>(-value); }

uint8_t Trigger(Sint16 value) { return value <= 0 ? 0 : static_cast<uint8_t>(value * 255 / 32767); }

class SdlGamepadBackend : public IGamepadBackend {
 public:
  ~SdlGamepadBackend() override {
    for (SDL_GameController*& c : m_pads) Close(c);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  void BeginPoll() override { SDL_GameControllerUpdate(); }

  bool GetState(int pad, GamepadRawState* state) override {
    SDL_GameController* c = Attached(pad);
    if (!c) return false;
    GamepadRawState s;
    for (const ButtonBit& b : kButtons)
      if (SDL_GameControllerGetButton(c, b.button)) s.buttons |= b.bit;
    s.leftTrigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    s.rightTrigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    s.leftX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    s.leftY = Up(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    s.rightX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    s.rightY = Up(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    *state = s;
    return true;
  }

  bool GetSubtype(int pad, int* subtype) override {
    SDL_GameController* c = Attached(pad);
    if (!c) return false;
    switch (SDL_JoystickGetType(SDL_GameControllerGetJoystick(c))) {
      case SDL_JOYSTICK_TYPE_WHEEL:
        *subtype = kPadSubtypeWheel;
        break;
      case SDL_JOYSTICK_TYPE_ARCADE_STICK:
        *subtype = kPadSubtypeArcadeStick;
        break;
      case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
        *subtype = kPadSubtypeFlightStick;
        break;
      case SDL_JOYSTICK_TYPE_DANCE_PAD:
        *subtype = kPadSubtypeDancePad;
        break;
      case SDL_JOYSTICK_TYPE_GUITAR:
        *subtype = kPadSubtypeGuitar;
        break;
      case SDL_JOYSTICK_TYPE_DRUM_KIT:
        *subtype = kPadSubtypeDrumKit;
        break;
      default:
        *subtype = kPadSubtypeGamepad;
        break;
    }
    return true;
  }

  void SetVibration(int pad, uint16_t left, uint16_t right) override {
    if (SDL_GameController* c = Attached(pad)) SDL_GameControllerRumble(c, left, right, kRumbleMilliseconds);
  }

 private:
  static void Close(SDL_GameController*& c) {
    if (c) SDL_GameControllerClose(c);
    c = nullptr;
  }

  bool InUse(SDL_JoystickID id) const {
    for (SDL_GameController* c : m_pads)
      if (c && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return true;
    return false;
  }

  // The pad's controller, opening the next unused one when the slot is empty.
  SDL_GameController* Attached(int pad) {
    if (pad < 0 || pad >= kPads) return nullptr;
    SDL_GameController*& c = m_pads[pad];
    if (c && !SDL_GameControllerGetAttached(c)) Close(c);
    if (!c) {
      for (int i = 0; i < SDL_NumJoysticks() && !c; ++i) {
        if (!SDL_IsGameController(i) || InUse(SDL_JoystickGetDeviceInstanceID(i))) continue;
        c = SDL_GameControllerOpen(i);
      }
    }
    return c;
  }

  SDL_GameController* m_pads[kPads] = {};
};

}  // namespace

IGamepadBackend* Gamepad_CreatePlatformBackend() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return nullptr;
  return new SdlGamepadBackend();
}
