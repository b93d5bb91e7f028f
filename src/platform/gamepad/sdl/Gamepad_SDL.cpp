#include <SDL2/SDL.h>

#include <cstring>
#include <string>
#include <vector>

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

// SDL's triggers run 0..32767; the pad's byte is the nearest, so half travel is 128.
uint8_t Trigger(Sint16 value) {
  return value <= 0 ? 0 : static_cast<uint8_t>((static_cast<int32_t>(value) * 255 + 32767 / 2) / 32767);
}

// What tells one controller from another across an unplug: its model and, where the device
// reports one, its serial number.
struct ControllerIdentity {
  SDL_JoystickGUID guid{};
  std::string serial;
  bool known = false;

  static ControllerIdentity Of(SDL_GameController* c) {
    SDL_Joystick* j = SDL_GameControllerGetJoystick(c);
    const char* serial = SDL_JoystickGetSerial(j);
    return {SDL_JoystickGetGUID(j), serial ? serial : "", true};
  }
  bool SameAs(const ControllerIdentity& other) const {
    if (!known || !other.known || std::memcmp(guid.data, other.guid.data, sizeof guid.data) != 0) return false;
    return serial.empty() || other.serial.empty() || serial == other.serial;
  }
};

class SdlGamepadBackend : public IGamepadBackend {
 public:
  ~SdlGamepadBackend() override {
    for (Slot& slot : m_pads) Close(slot.controller);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  // Gives newly attached controllers their pads, whichever pad the engine probes first: one that
  // comes back takes the pad it had when that is free, any other the lowest free pad.
  void BeginPoll() override {
    SDL_GameControllerUpdate();
    CloseDetached();
    std::vector<SDL_GameController*> arrivals = OpenArrivals();
    // Those coming back first, so that a newcomer does not take a returning one's pad.
    for (SDL_GameController*& c : arrivals) GiveOwnPad(c);
    for (SDL_GameController*& c : arrivals) GiveLowestFreePad(c);
  }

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
  struct Slot {
    SDL_GameController* controller = nullptr;
    ControllerIdentity last;  // the controller the pad had last, kept while it is away
  };

  static void Close(SDL_GameController*& c) {
    if (c) SDL_GameControllerClose(c);
    c = nullptr;
  }

  static void Assign(Slot& slot, SDL_GameController*& c) {
    slot.controller = c;
    slot.last = ControllerIdentity::Of(c);
    c = nullptr;
  }

  void CloseDetached() {
    for (Slot& slot : m_pads)
      if (slot.controller && !SDL_GameControllerGetAttached(slot.controller)) Close(slot.controller);
  }

  // Opens the controllers that no pad holds yet, no more than there are free pads.
  std::vector<SDL_GameController*> OpenArrivals() const {
    std::vector<SDL_GameController*> arrivals;
    for (int i = 0; i < SDL_NumJoysticks() && FreePads() > arrivals.size(); ++i) {
      if (!SDL_IsGameController(i) || InUse(SDL_JoystickGetDeviceInstanceID(i))) continue;
      if (SDL_GameController* c = SDL_GameControllerOpen(i)) arrivals.push_back(c);
    }
    return arrivals;
  }

  void GiveOwnPad(SDL_GameController*& c) {
    if (!c) return;
    ControllerIdentity identity = ControllerIdentity::Of(c);
    for (Slot& slot : m_pads)
      if (c && !slot.controller && slot.last.SameAs(identity)) Assign(slot, c);
  }

  void GiveLowestFreePad(SDL_GameController*& c) {
    for (Slot& slot : m_pads)
      if (c && !slot.controller) Assign(slot, c);
  }

  size_t FreePads() const {
    size_t free = 0;
    for (const Slot& slot : m_pads) free += slot.controller ? 0 : 1;
    return free;
  }

  bool InUse(SDL_JoystickID id) const {
    for (const Slot& slot : m_pads)
      if (slot.controller && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(slot.controller)) == id) return true;
    return false;
  }

  // The pad's controller while it is still attached.
  SDL_GameController* Attached(int pad) const {
    if (pad < 0 || pad >= kPads) return nullptr;
    SDL_GameController* c = m_pads[pad].controller;
    return c && SDL_GameControllerGetAttached(c) ? c : nullptr;
  }

  Slot m_pads[kPads];
};

}  // namespace

IGamepadBackend* Gamepad_CreatePlatformBackend() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return nullptr;
  return new SdlGamepadBackend();
}
