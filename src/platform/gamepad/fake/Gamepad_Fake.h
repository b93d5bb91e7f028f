// A pad backend for tests: the test sets what each pad reports and reads what was sent to it.
#pragma once
#include "platform/gamepad/Gamepad_Platform.h"

class FakeGamepadBackend : public IGamepadBackend {
 public:
  struct Pad {
    bool connected = false;
    int subtype = kPadSubtypeGamepad;
    GamepadRawState state;
    uint16_t motorLeft = 0, motorRight = 0;
    int stateReads = 0;
  };
  Pad pads[4];

  bool GetState(int pad, GamepadRawState* state) override {
    if (pad < 0 || pad >= 4) return false;
    ++pads[pad].stateReads;
    if (!pads[pad].connected) return false;
    *state = pads[pad].state;
    return true;
  }
  bool GetSubtype(int pad, int* subtype) override {
    if (pad < 0 || pad >= 4 || !pads[pad].connected) return false;
    *subtype = pads[pad].subtype;
    return true;
  }
  void SetVibration(int pad, uint16_t left, uint16_t right) override {
    if (pad < 0 || pad >= 4) return;
    pads[pad].motorLeft = left;
    pads[pad].motorRight = right;
  }
};
