// Game controllers as the engine reads them: up to four pads, each a button word, two triggers and
// two sticks in the classic pad layout, with the y axes pointing up, plus two rumble motors.
#pragma once
#include <cstdint>

// Button word bits.
enum : uint16_t {
  kPadUp = 0x0001,
  kPadDown = 0x0002,
  kPadLeft = 0x0004,
  kPadRight = 0x0008,
  kPadStart = 0x0010,
  kPadBack = 0x0020,
  kPadLeftStick = 0x0040,
  kPadRightStick = 0x0080,
  kPadLeftShoulder = 0x0100,
  kPadRightShoulder = 0x0200,
  kPadA = 0x1000,
  kPadB = 0x2000,
  kPadX = 0x4000,
  kPadY = 0x8000,
};

struct GamepadRawState {
  uint16_t buttons = 0;
  uint8_t leftTrigger = 0, rightTrigger = 0;  // 0..255
  int16_t leftX = 0, leftY = 0, rightX = 0, rightY = 0;  // y positive up
};

// Device kinds, numbered as the engine's descriptions are.
enum GamepadSubtype : int {
  kPadSubtypeUnknown = 0,
  kPadSubtypeGamepad = 1,
  kPadSubtypeWheel = 2,
  kPadSubtypeArcadeStick = 3,
  kPadSubtypeFlightStick = 4,
  kPadSubtypeDancePad = 5,
  kPadSubtypeGuitar = 6,
  kPadSubtypeDrumKit = 8,
};

class IGamepadBackend {
 public:
  virtual ~IGamepadBackend() = default;
  // Once per poll, before the pads are read.
  virtual void BeginPoll() {}
  // False when no pad answers at that index (0-3).
  virtual bool GetState(int pad, GamepadRawState* state) = 0;
  virtual bool GetSubtype(int pad, int* subtype) = 0;
  // Motor speeds 0..65535; they stay on while the engine keeps sending them.
  virtual void SetVibration(int pad, uint16_t left, uint16_t right) = 0;
};

// The controller backend of the platform, or null when its subsystem cannot start.
IGamepadBackend* Gamepad_CreatePlatformBackend();
