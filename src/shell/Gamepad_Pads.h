// Up to four game controllers, read once per step, with the current and previous values of
// every button and axis so that presses and releases are edges between two steps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class IGamepadBackend;

constexpr int kGamepadCount = 4;
constexpr int kGamepadButtons = 16;
constexpr int kGamepadAxes = 4;

// Flags of button and axis numbers.
constexpr int32_t kPadAxisAsButton = 0x1000;     // in a button number: read an axis
constexpr int32_t kPadAxisNegative = 0x2000;     // ... in its negative direction
constexpr int32_t kPadIgnoredFlag = 0x4000;
constexpr int32_t kPadButtonAsAxis = 0x1000;     // in an axis number: read a button
constexpr int32_t kPadAxisInverted = 0x8000;

class CGamepad {
 public:
  CGamepad(int buttonCount, int axisCount);

  void SetConnected(bool connected);
  bool IsConnected() const { return m_connected; }
  void SetDescription(const char* text);
  const std::string& Description() const { return m_description; }
  int ButtonCount() const { return m_connected ? m_buttonCount : 0; }
  int AxisCount() const { return m_connected ? m_axisCount : 0; }
  void Update(const float* buttons, const float* axes);

  bool ButtonDown(int32_t b) const;
  bool ButtonPressed(int32_t b) const;
  bool ButtonReleased(int32_t b) const;
  float ButtonValue(int32_t b) const;
  float AxisAsButton(int32_t a, const std::vector<float>& axes) const;
  float AxisValue(int32_t a) const;
  void SetVibration(float left, float right);

  float m_buttonThreshold = 0.5f;
  float m_axisDeadZone = 0.0f;
  float m_vibrationLeft = 0.0f;
  float m_vibrationRight = 0.0f;

 private:
  // A button number's value in one step's arrays (buttons, or an axis with the axis flag).
  float Value(int32_t b, const std::vector<float>& buttons, const std::vector<float>& axes) const;
  void ClearValues();

  bool m_connected = false;
  int m_buttonCount;
  int m_axisCount;
  std::vector<float> m_previousButtons, m_currentButtons, m_currentAxes, m_previousAxes;
  std::string m_description;
};

// The pad table.
int Gamepad_Count();
CGamepad* Gamepad_Get(int index);  // null outside the table
void Gamepad_SetCount(int count);
// Puts a pad of 16 buttons and 4 axes in every empty slot.
void Gamepad_CreatePads();

// The controller backend (the platform's unless one is set, e.g. a fake pad in tests).
void Gamepad_SetBackend(IGamepadBackend* backend);  // the caller keeps ownership
void XInput_Load();
bool XInput_IsAvailable();
void XInput_ReportMissing();
void XInput_PollPads();
void XInput_FreePads();

// `gp_` constants to slots: values below 32768 stay, the constants map to their slot (axis
// constants to their axis, the vertical ones inverted), other values to 0.
int32_t Gamepad_MapButton(int32_t value);

// Registers the gamepad built-ins, loads the backend, makes four pads and polls once.
void Function_Gamepad_Init();
