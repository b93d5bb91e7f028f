/*
 * Keeps a table of game controllers and refreshes it from a backend, turning raw readings into
 * floats that scripts can query. XInput_PollPads drives the work: it asks the backend for each
 * pad's state, scales it with Convert, hands it to CGamepad::Update and sends the stored vibration
 * back. A pad keeps two steps of values, and presses and releases come from comparing them. The
 * table must be sized with Gamepad_SetCount and filled with Gamepad_CreatePads, and a backend
 * loaded or set, before a poll has any effect.
 */
#include "shell/Gamepad_Pads.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "platform/gamepad/Gamepad_Platform.h"
#include "world/gamedata/Game_Header.h"

namespace {

// Counts the terminator too, so a description keeps at most 511 bytes.
constexpr size_t kDescriptionLimit = 512;
constexpr int32_t kConstantBase = 32768;

std::vector<std::unique_ptr<CGamepad>> g_pads;
// The backend in use, whoever owns it. It points into g_ownedBackend after XInput_Load created
// one, or to the caller's object after Gamepad_SetBackend.
IGamepadBackend* g_backend = nullptr;
std::unique_ptr<IGamepadBackend> g_ownedBackend;
// The slot whose absent pad is tried in the current poll. It starts at the last slot because the
// poll advances it first, so the first poll tries slot 0.
int g_probe = kGamepadCount - 1;
bool g_missingReported = false;

const char* DescriptionOf(int subtype) {
  switch (subtype) {
    case kPadSubtypeGamepad:
      return "Xbox 360 Controller (XInput STANDARD GAMEPAD)";
    case kPadSubtypeWheel:
      return "Xbox 360 Controller (XInput WHEEL)";
    case kPadSubtypeArcadeStick:
      return "Xbox 360 Controller (XInput ARCADE STICK)";
    case kPadSubtypeFlightStick:
      return "Xbox 360 Controller (XInput FLIGHT STICK)";
    case kPadSubtypeDancePad:
      return "Xbox 360 Controller (XInput DANCE PAD)";
    case kPadSubtypeGuitar:
      return "Xbox 360 Controller (XInput GUITAR)";
    case kPadSubtypeDrumKit:
      return "Xbox 360 Controller (XInput DRUM KIT)";
    default:
      return nullptr;
  }
}

// If the backend gives no subtype, or one without a text, the pad's description stays as it was.
void ReadDescription(int index, CGamepad* pad) {
  int subtype = 0;
  if (!g_backend->GetSubtype(index, &subtype)) return;
  if (const char* text = DescriptionOf(subtype)) pad->SetDescription(text);
}

uint16_t MotorSpeed(float vibration) {
  // Full strength gives 65536, one more than 16 bits hold, so the clamp brings it to 65535; 0.5
  // gives 32768.
  double speed = static_cast<double>(vibration) * 65536.0;
  return static_cast<uint16_t>(std::clamp(speed, 0.0, 65535.0));
}

void Convert(const GamepadRawState& s, float* buttons, float* axes) {
  for (int i = 0; i < kGamepadButtons; ++i) buttons[i] = (s.buttons >> i) & 1 ? 1.0f : 0.0f;
  // The triggers replace whatever the loop stored in slots 10 and 11, so these lines must follow
  // it. A reading of 128 gives 0.5, which just reaches the default button threshold.
  buttons[10] = s.leftTrigger / 256.0f;
  buttons[11] = s.rightTrigger / 256.0f;
  axes[0] = s.leftX / 32768.0f;
  axes[1] = s.leftY / 32768.0f;
  axes[2] = s.rightX / 32768.0f;
  axes[3] = s.rightY / 32768.0f;
}

}  // namespace

// The counts are declared before the vectors in the class and so are initialised first; the
// vectors take their sizes from them. Negative counts become 0.
CGamepad::CGamepad(int buttonCount, int axisCount)
    : m_buttonCount(std::max(buttonCount, 0)),
      m_axisCount(std::max(axisCount, 0)),
      m_previousButtons(m_buttonCount),
      m_currentButtons(m_buttonCount),
      m_currentAxes(m_axisCount),
      m_previousAxes(m_axisCount) {
  g_pConsoleOutput->Log("GAMEPAD: %d axis values (last) at 0x%x\n", m_axisCount,
                        static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_previousAxes.data())));
}

void CGamepad::ClearValues() {
  for (auto* v : {&m_previousButtons, &m_currentButtons, &m_currentAxes, &m_previousAxes})
    std::fill(v->begin(), v->end(), 0.0f);
}

// Losing the pad zeroes both steps, so a button held at that moment gives no release. On return
// the previous step is zero, and a button already held counts as a press.
void CGamepad::SetConnected(bool connected) {
  m_connected = connected;
  if (!connected) ClearValues();
}

void CGamepad::SetDescription(const char* text) {
  if (!text) return;
  std::string cut(text, strnlen(text, kDescriptionLimit - 1));
  if (cut != m_description) m_description = cut;
}

// The current values move to the previous ones before the new ones are copied in; the other order
// would lose every edge. The arrays must hold at least m_buttonCount and m_axisCount values.
void CGamepad::Update(const float* buttons, const float* axes) {
  m_previousButtons = m_currentButtons;
  m_previousAxes = m_currentAxes;
  std::copy(buttons, buttons + m_buttonCount, m_currentButtons.begin());
  std::copy(axes, axes + m_axisCount, m_currentAxes.begin());
}

// Reads one direction of an axis as a button strength that is never negative. With a dead zone of
// 0.2, -0.7 gives 0.7 when the negative flag is set and 0 without it. Unlike AxisValue, it doesn't
// rescale what lies beyond the zone.
float CGamepad::AxisAsButton(int32_t a, const std::vector<float>& axes) const {
  int32_t axis = a & ~(kPadAxisAsButton | kPadAxisNegative | kPadIgnoredFlag);
  if (axis < 0 || axis >= static_cast<int32_t>(axes.size())) return 0.0f;
  float value = axes[axis];
  float d = m_axisDeadZone;
  if (a & kPadAxisNegative) return value < -d ? std::fabs(value) : 0.0f;
  return value > d ? value : 0.0f;
}

// Takes the arrays as parameters so that the same lookup serves the current and the previous step.
// For example, 0x3001 reads axis 1 in its negative direction. Numbers out of range give 0.
float CGamepad::Value(int32_t b, const std::vector<float>& buttons, const std::vector<float>& axes) const {
  if (b < 0) return 0.0f;
  if (b & kPadAxisAsButton) return AxisAsButton(b, axes);
  b &= ~kPadIgnoredFlag;
  return b < static_cast<int32_t>(buttons.size()) ? buttons[b] : 0.0f;
}

bool CGamepad::ButtonDown(int32_t b) const {
  if (b < 0 || !m_connected) return false;
  // An unknown button reads as 0, which would count as down if the threshold were set to 0, so it
  // is refused here first.
  if (!(b & kPadAxisAsButton) && (b & ~kPadIgnoredFlag) >= m_buttonCount) return false;
  return Value(b, m_currentButtons, m_currentAxes) >= m_buttonThreshold;
}

// Needs no connection test: a disconnected pad has zeros in both steps, and equal values never
// make an edge.
bool CGamepad::ButtonPressed(int32_t b) const {
  return Value(b, m_currentButtons, m_currentAxes) >= m_buttonThreshold &&
         Value(b, m_previousButtons, m_previousAxes) < m_buttonThreshold;
}

bool CGamepad::ButtonReleased(int32_t b) const {
  return Value(b, m_currentButtons, m_currentAxes) < m_buttonThreshold &&
         Value(b, m_previousButtons, m_previousAxes) >= m_buttonThreshold;
}

float CGamepad::ButtonValue(int32_t b) const { return Value(b, m_currentButtons, m_currentAxes); }

float CGamepad::AxisValue(int32_t a) const {
  if (a < 0) return 0.0f;
  if (a & kPadButtonAsAxis) {
    int32_t b = a & ~kPadButtonAsAxis;
    return b < static_cast<int32_t>(m_currentButtons.size()) ? m_currentButtons[b] : 0.0f;
  }
  bool inverted = a & kPadAxisInverted;
  a &= ~kPadAxisInverted;
  if (a >= m_axisCount) return 0.0f;
  float v = m_currentAxes[a];
  float d = m_axisDeadZone;
  if (d > 0.0f) {
    if (d > std::fabs(v)) return 0.0f;
    // Stretches the range beyond the dead zone back to start at 0, so there is no jump at its
    // edge. With a zone of 0.2, -0.6 becomes -(0.6 - 0.2) / 0.8 = -0.5.
    v = std::copysign((std::fabs(v) - d) / (1.0f - d), v);
  }
  return inverted ? -v : v;
}

// Only stores the strengths; the motors get them at the next poll that reads this pad.
void CGamepad::SetVibration(float left, float right) {
  m_vibrationLeft = std::clamp(left, 0.0f, 1.0f);
  m_vibrationRight = std::clamp(right, 0.0f, 1.0f);
}

int Gamepad_Count() { return static_cast<int>(g_pads.size()); }

CGamepad* Gamepad_Get(int index) {
  return index >= 0 && index < Gamepad_Count() ? g_pads[static_cast<size_t>(index)].get() : nullptr;
}

// Growing adds empty slots, for which Gamepad_Get returns null until Gamepad_CreatePads fills
// them. Shrinking destroys the pads cut off, so pointers to them must not be kept.
void Gamepad_SetCount(int count) { g_pads.resize(static_cast<size_t>(std::max(count, 0))); }

void Gamepad_CreatePads() {
  for (auto& pad : g_pads)
    if (!pad) pad = std::make_unique<CGamepad>(kGamepadButtons, kGamepadAxes);
}

void Gamepad_SetBackend(IGamepadBackend* backend) {
  g_ownedBackend.reset();
  g_backend = backend;
  g_missingReported = false;
  g_probe = kGamepadCount - 1;
}

// A backend already set stays in place. If the platform creates none, g_backend remains null and
// polling does nothing.
void XInput_Load() {
  if (g_backend) return;
  g_ownedBackend.reset(Gamepad_CreatePlatformBackend());
  g_backend = g_ownedBackend.get();
}

bool XInput_IsAvailable() { return g_backend != nullptr; }

void XInput_ReportMissing() {
  if (g_backend || g_missingReported) return;
  g_missingReported = true;
  Code_Error_Show("xinput1_3.dll not found. Gamepad support disabled", false);
}

void XInput_PollPads() {
  if (!g_backend || !(g_GameHeader.featureMask & kFeatureGamepads)) return;
  g_probe = (g_probe + 1) % kGamepadCount;
  g_backend->BeginPoll();
  for (int i = 0; i < Gamepad_Count() && i < kGamepadCount; ++i) {
    CGamepad* pad = Gamepad_Get(i);
    // Connected pads are read on every poll, but only one absent slot is tried each time, so a
    // newly attached pad may take up to four polls to appear.
    if (!pad || (!pad->IsConnected() && i != g_probe)) continue;
    GamepadRawState state;
    if (!g_backend->GetState(i, &state)) {
      if (pad->IsConnected()) pad->SetDescription("");
      pad->SetConnected(false);
      continue;
    }
    // Must come before SetConnected(true), since the old state is what shows that the pad has just
    // arrived.
    if (!pad->IsConnected()) ReadDescription(i, pad);
    pad->SetConnected(true);
    float buttons[kGamepadButtons];
    float axes[kGamepadAxes];
    Convert(state, buttons, axes);
    pad->Update(buttons, axes);
    g_backend->SetVibration(i, MotorSpeed(pad->m_vibrationLeft), MotorSpeed(pad->m_vibrationRight));
  }
}

void XInput_FreePads() { g_pads.clear(); }

// Do not map a result twice: 32786 gives axis 1 with the inverted flag, which is 32769 as a
// number, and mapping that again would give 12. The first constant, 32769, takes index 0 of the
// list; 32768 itself falls outside and gives 0.
int32_t Gamepad_MapButton(int32_t value) {
  if (value < kConstantBase) return value;
  static const int32_t kSlots[] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3,
                                   0,  1 | kPadAxisInverted, 2, 3 | kPadAxisInverted};
  int32_t at = value - (kConstantBase + 1);
  if (at < 0 || at >= static_cast<int32_t>(std::size(kSlots))) return 0;
  return kSlots[at];
}
