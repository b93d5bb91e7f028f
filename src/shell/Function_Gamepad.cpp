/*
 * Exposes the gamepads to scripts: support and connection queries, thresholds, buttons, axes and
 * vibration. A routine first resolves its first argument to a pad through a helper that also
 * checks the argument count, and a null pad leads to a neutral answer or to no action. Button,
 * axis and vibration routines use a second helper that reports absent controller support before
 * doing the same. The state itself lives in the pad objects, which the init routine creates after
 * it has registered the names.
 */
#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/values/Number_Convert.h"
#include "shell/Gamepad_Pads.h"

namespace {

constexpr const char* kWrongArgs = "Wrong number of arguments to function or script.";

// Does not check the argument count, so call it only after PadArg has confirmed that the argument
// exists.
int32_t Int(const ScriptValue* args, int i) { return Convert::RoundToInt32(args[i].real); }

// The pad the first argument names, after checking that `needed` arguments came.
CGamepad* PadArg(int argc, const ScriptValue* args, int needed) {
  // This guards later reads as well: a pad that is not null proves that `needed` arguments came,
  // so callers may read args[1] or args[2] once they have tested the pad.
  if (argc < needed) {
    Code_Error_Show(kWrongArgs, false);
    return nullptr;
  }
  return Gamepad_Get(Int(args, 0));
}

// The button and axis built-ins tell the player once when there is no controller support.
CGamepad* InputPadArg(int argc, const ScriptValue* args, int needed) {
  // Missing support is reported but does not stop the call; the pad is still looked up and the
  // script gets an answer.
  if (!XInput_IsAvailable()) XInput_ReportMissing();
  return PadArg(argc, args, needed);
}

void SetReal(ScriptValue& result, double value) { result = ScriptValue_Real(value); }

#define BUILTIN(name) void name(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args)

BUILTIN(gamepad_is_supported) {
  (void)argc;
  (void)args;
  SetReal(result, XInput_IsAvailable() ? 1 : 0);
}

BUILTIN(gamepad_get_device_count) {
  (void)argc;
  (void)args;
  SetReal(result, Gamepad_Count());
}

BUILTIN(gamepad_is_connected) {
  CGamepad* pad = PadArg(argc, args, 1);
  SetReal(result, pad && pad->IsConnected() ? 1 : 0);
}

BUILTIN(gamepad_get_description) {
  CGamepad* pad = PadArg(argc, args, 1);
  // The text pointer is used within the same expression, so it stays valid even if Description
  // returns a temporary string.
  result = ScriptValue_String(pad ? pad->Description().c_str() : "");
}

BUILTIN(gamepad_get_button_threshold) {
  CGamepad* pad = PadArg(argc, args, 1);
  SetReal(result, pad ? pad->m_buttonThreshold : 0);
}

BUILTIN(gamepad_set_button_threshold) {
  (void)result;
  CGamepad* pad = PadArg(argc, args, 2);
  if (!pad) return;
  double value = args[1].real;
  // Both ends are accepted, so 0 and 1 are valid. A value such as 1.5 shows the error and leaves
  // the old threshold in place.
  if (value < 0 || value > 1) Code_Error_Show("Button threshold is outside the accepted range", false);
  else pad->m_buttonThreshold = static_cast<float>(value);
}

BUILTIN(gamepad_get_axis_deadzone) {
  CGamepad* pad = PadArg(argc, args, 1);
  SetReal(result, pad ? pad->m_axisDeadZone : 0);
}

BUILTIN(gamepad_set_axis_deadzone) {
  (void)result;
  CGamepad* pad = PadArg(argc, args, 2);
  if (!pad) return;
  double value = args[1].real;
  // The same rule as for the button threshold: 0 to 1 with both ends allowed, and a refused value
  // changes nothing.
  if (value < 0 || value > 1) Code_Error_Show("Axis dead zone is outside the accepted range", false);
  else pad->m_axisDeadZone = static_cast<float>(value);
}

BUILTIN(gamepad_button_count) {
  CGamepad* pad = InputPadArg(argc, args, 1);
  SetReal(result, pad ? pad->ButtonCount() : 0);
}

BUILTIN(gamepad_axis_count) {
  CGamepad* pad = InputPadArg(argc, args, 1);
  SetReal(result, pad ? pad->AxisCount() : 0);
}

// The pad method is a template argument, so the down, pressed and released checks share this body
// and differ in their table rows.
template <bool (CGamepad::*Test)(int32_t) const>
void ButtonTest(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  CGamepad* pad = InputPadArg(argc, args, 2);
  // The test on the pad must stay first: it stops the evaluation before args[1] is read when too
  // few arguments came. The script's button number is mapped before the pad sees it.
  SetReal(result, pad && (pad->*Test)(Gamepad_MapButton(Int(args, 1))) ? 1 : 0);
}

BUILTIN(gamepad_button_value) {
  CGamepad* pad = InputPadArg(argc, args, 2);
  SetReal(result, pad ? pad->ButtonValue(Gamepad_MapButton(Int(args, 1))) : 0);
}

BUILTIN(gamepad_axis_value) {
  CGamepad* pad = InputPadArg(argc, args, 2);
  SetReal(result, pad ? pad->AxisValue(Gamepad_MapButton(Int(args, 1))) : 0);
}

BUILTIN(gamepad_set_vibration) {
  (void)result;
  CGamepad* pad = InputPadArg(argc, args, 3);
  // Both strengths are read after the pad test, which also proves that three arguments came.
  if (pad) pad->SetVibration(static_cast<float>(args[1].real), static_cast<float>(args[2].real));
}

#undef BUILTIN

struct Registration {
  const char* name;
  BuiltinRoutine routine;
  int argc;
};

const Registration kBuiltins[] = {
    {"gamepad_is_supported", gamepad_is_supported, 0},
    {"gamepad_get_device_count", gamepad_get_device_count, 0},
    {"gamepad_is_connected", gamepad_is_connected, 1},
    {"gamepad_get_description", gamepad_get_description, 1},
    {"gamepad_get_button_threshold", gamepad_get_button_threshold, 1},
    {"gamepad_set_button_threshold", gamepad_set_button_threshold, 2},
    {"gamepad_get_axis_deadzone", gamepad_get_axis_deadzone, 1},
    {"gamepad_set_axis_deadzone", gamepad_set_axis_deadzone, 2},
    {"gamepad_button_count", gamepad_button_count, 1},
    {"gamepad_button_check", ButtonTest<&CGamepad::ButtonDown>, 2},
    {"gamepad_button_check_pressed", ButtonTest<&CGamepad::ButtonPressed>, 2},
    {"gamepad_button_check_released", ButtonTest<&CGamepad::ButtonReleased>, 2},
    {"gamepad_button_value", gamepad_button_value, 2},
    {"gamepad_axis_count", gamepad_axis_count, 1},
    {"gamepad_axis_value", gamepad_axis_value, 2},
    {"gamepad_set_vibration", gamepad_set_vibration, 3},
};

}  // namespace

void Function_Gamepad_Init() {
  for (const Registration& r : kBuiltins) Code_Function_Register(r.name, r.routine, r.argc);
  // The order matters: the library is loaded first, then the count is set and the pads are
  // created, and the poll comes last because it works on those pads.
  XInput_Load();
  Gamepad_SetCount(kGamepadCount);
  Gamepad_CreatePads();
  XInput_PollPads();
}
