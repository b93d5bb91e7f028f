// The room, alarm, timing, timeline and game actions, and the tests (action_if...) that answer
// 1 or 0, with the script and inherited-event actions.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Random_Generator.h"
#include "core/code/Code_Object.h"
#include "core/code/Script_Main.h"
#include "graphics/device/Graphics_Frame.h"
#include "builtins/actions/Action_Args.h"
#include "builtins/actions/Action_Routines.h"
#include "input/IO_Input.h"
#include "world/builtins/Function_Collision.h"
#include "world/builtins/Function_Event.h"
#include "world/builtins/Function_Motion.h"
#include "world/rooms/Room_Draw.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Hooks.h"
#include "world/run/Run_Main.h"
#include "world/saves/Game_Save.h"

namespace {

// The longest stretch a sleeping action keeps window events waiting.
constexpr int64_t kSleepSliceMicroseconds = 10000;
// Sleeps longer than this many milliseconds (about 11 days) are cut to it: the count stays exact.
constexpr double kLongestSleepMilliseconds = 1e9;
// F_ActionExecuteScript passes this many arguments on every call, however many the game supplied.
constexpr int kScriptActionArguments = 5;

// Comparison codes of the action_if tests: 1 less, 2 greater, anything else equal.
bool Compare(double value, double against, int32_t operation) {
  if (operation == 1) return value < against;
  if (operation == 2) return value > against;
  return value == against;
}

// Sleeps on the timer's monotonic clock in short slices, handling window events between them.
void SleepHandlingEvents(int64_t microseconds) {
  // The end time is fixed once and the rest is measured against it, so time spent handling window
  // events counts as part of the sleep. A sleep of 25000 microseconds takes slices of about 10000,
  // 10000 and 5000 or less.
  const int64_t until = Timer_GetTime() + microseconds;
  for (int64_t left = microseconds; left > 0; left = until - Timer_GetTime()) {
    Timer_Sleep(std::min(left, kSleepSliceMicroseconds));
    // The hook is optional; without one the sleep still runs its full length.
    if (auto pump = Run_Hooks().pumpMessages) pump();
  }
}

// The sign of the byte-by-byte comparison of two texts (bytes unsigned).
int CompareText(const char* a, const char* b) {
  // A null text compares as an empty one. Reducing the result to -1, 0 or 1 lets
  // F_ActionIfVariable treat it like the difference of two numbers.
  const int d = std::strcmp(a ? a : "", b ? b : "");  // strcmp compares as unsigned char
  return (d > 0) - (d < 0);
}

}  // namespace

ACTION_BUILTIN(F_ActionAnotherRoom) { Run_RoomGoto(ActionArgs(argc, args).Int(0)); }
ACTION_BUILTIN(F_ActionCurrentRoom) { Run_RoomRestart(); }
ACTION_BUILTIN(F_ActionPreviousRoom) { Run_RoomGotoPrevious(); }
ACTION_BUILTIN(F_ActionNextRoom) { Run_RoomGotoNext(); }
// This answers 1 whenever the current room is not the first, and moves nowhere; the step itself is
// left to F_ActionPreviousRoom.
ACTION_BUILTIN(F_ActionIfPreviousRoom) { Action_SetBool(result, g_Run.currentRoomIndex != Room_First()); }
ACTION_BUILTIN(F_ActionIfNextRoom) { Action_SetBool(result, g_Run.currentRoomIndex != Room_Last()); }

ACTION_BUILTIN(F_ActionSetAlarm) {
  ActionArgs a(argc, args);
  if (!self) return;
  const int32_t number = a.Int(1);
  int32_t steps = a.Int(0);
  const int32_t current = self->GetAlarm(number);
  // A negative count means the alarm is not running, so there is nothing to add to. A relative 5
  // on an alarm at 10 gives 15, while on one at -1 it gives 5 and not 4.
  if (Action_Relative() && current >= 0) steps += current;
  self->SetAlarm(number, steps);
}

ACTION_BUILTIN(F_ActionSleep) {
  ActionArgs a(argc, args);
  if (a.FlagAtHalf(1)) {
    // Events of a room being entered run between frames: the redraw opens its own.
    Graphics_BeginFrame();
    // The redraw sits in a frame of its own, and another frame is begun after it so that the code
    // following this action still finds one open. Dropping the second begin would leave later
    // drawing outside a frame.
    Room_Draw();
    Graphics_EndFrame(true);
    Graphics_BeginFrame();
  }
  const double milliseconds = std::min(a.Real(0), kLongestSleepMilliseconds);
  // The argument is in milliseconds and the timer in microseconds, so 1.5 becomes 1500. Zero and
  // negative times skip the sleep, but the redraw above has already happened by then.
  if (milliseconds > 0) SleepHandlingEvents(static_cast<int64_t>(std::nearbyint(milliseconds * 1000)));
}

// The timeline starts running at once from the given position. Speed and looping keep whatever
// values self had; F_ActionTimelineSet is the one that also chooses the looping.
ACTION_BUILTIN(F_ActionSetTimeline) {
  ActionArgs a(argc, args);
  if (!self) return;
  self->timeline_index = a.Int(0);
  self->timeline_position = static_cast<float>(a.Int(1));
  self->timeline_running = 1;
}

ACTION_BUILTIN(F_ActionSetTimelinePosition) {
  if (!self) return;
  const float position = static_cast<float>(ActionArgs(argc, args).Int(0));
  // The old position is read before the assignment, so a relative call moves from where the
  // timeline stands: 20 with an argument of 5 gives 25.
  self->timeline_position = position + (Action_Relative() ? self->timeline_position : 0.0f);
}

ACTION_BUILTIN(F_ActionSetTimelineSpeed) {
  if (self) self->timeline_speed = Action_Value(ActionArgs(argc, args), 0, self->timeline_speed);
}

ACTION_BUILTIN(F_ActionTimelineSet) {
  ActionArgs a(argc, args);
  if (!self) return;
  self->timeline_index = a.Int(0);
  self->timeline_position = static_cast<float>(a.Int(1));
  // The two choices run in opposite senses: 0 starts the timeline and any other value leaves it
  // stopped, while looping needs exactly 1.
  self->timeline_running = a.Int(2) == 0 ? 1 : 0;
  self->timeline_loop = a.Int(3) == 1 ? 1 : 0;
}

ACTION_BUILTIN(F_ActionTimelineStart) {
  if (self) self->timeline_running = 1;
}
// The position is kept, so F_ActionTimelineStart goes on from the same place; F_ActionTimelineStop
// also rewinds to 0.
ACTION_BUILTIN(F_ActionTimelinePause) {
  if (self) self->timeline_running = 0;
}
ACTION_BUILTIN(F_ActionTimelineStop) {
  if (!self) return;
  self->timeline_position = 0;
  self->timeline_running = 0;
}

ACTION_BUILTIN(F_ActionEndGame) { Run_GameEnd(); }
ACTION_BUILTIN(F_ActionRestartGame) { Run_GameRestart(); }
ACTION_BUILTIN(F_ActionSaveGame) { GameSave_Save(ActionArgs(argc, args).Text(0)); }
ACTION_BUILTIN(F_ActionLoadGame) { GameSave_Load(ActionArgs(argc, args).Text(0)); }

ACTION_BUILTIN(F_ActionIfEmpty) {
  ActionArgs a(argc, args);
  const float x = Action_X(a, 0, self), y = Action_Y(a, 1, self);
  // Argument 2 picks which of the two placement tests is asked. F_ActionIfCollision makes the same
  // choice and negates the answer, so the two must stay in step.
  Action_SetBool(result, a.Int(2) != 0 ? Instance_PlaceEmpty(self, x, y) : Instance_PlaceFree(self, x, y));
}

ACTION_BUILTIN(F_ActionIfCollision) {
  ActionArgs a(argc, args);
  const float x = Action_X(a, 0, self), y = Action_Y(a, 1, self);
  Action_SetBool(result, !(a.Int(2) != 0 ? Instance_PlaceEmpty(self, x, y) : Instance_PlaceFree(self, x, y)));
}

ACTION_BUILTIN(F_ActionIf) {
  ScriptValue_Free(&result);
  // The answer is a valid real 0 before anything is copied, so a call without arguments answers 0.
  // The argument is passed on unchanged, not reduced to 1 or 0.
  result = ScriptValue_Real(0);
  if (argc > 0 && args) ScriptValue_Copy(&result, &args[0]);
}

ACTION_BUILTIN(F_ActionIfNumber) {
  ActionArgs a(argc, args);
  const int32_t count = Instance_Number(self, other, a.Int(0));
  // The count is compared as a real, with the number in argument 1 and the comparison code in
  // argument 2.
  Action_SetBool(result, Compare(count, a.Real(1), a.Int(2)));
}

ACTION_BUILTIN(F_ActionIfObject) {
  ActionArgs a(argc, args);
  Action_SetBool(result, Instance_PlaceMeeting(self, other, Action_X(a, 1, self), Action_Y(a, 2, self), a.Int(0)));
}

ACTION_BUILTIN(F_ActionIfDice) {
  const double sides = ActionArgs(argc, args).Real(0);
  // Working in thousandths lets the number of sides be fractional. Six sides give a bound of 6000,
  // and draws from 0 to 1000 succeed, which is close to one in six. With one side or fewer the
  // answer is 1 without a draw, so the random sequence does not advance.
  Action_SetBool(result, sides <= 1 || Random_Int(Convert::RoundToInt32(sides * 1000)) < 1001);
}

ACTION_BUILTIN(F_ActionIfMouse) {
  const int32_t button = ActionArgs(argc, args).Int(0);
  if (button >= 1 && button <= 3) {
    // A button let go still counts, so a quick click whose release has already been seen is not
    // missed.
    Action_SetBool(result, IO_MouseButtonDown(button, 0) || IO_MouseButtonReleased(button, 0));
  } else {
    // Any number outside 1 to 3 asks the opposite question: it answers 1 when no button is
    // reported.
    Action_SetBool(result, IO_GetMouseButton(0) == 0);
  }
}

ACTION_BUILTIN(F_ActionIfAligned) {
  ActionArgs a(argc, args);
  Action_SetBool(result, Instance_PlaceSnapped(self, a.F(0), a.F(1)));
}

ACTION_BUILTIN(F_ActionExecuteScript) {
  ActionArgs a(argc, args);
  // The script works on copies, which are owned here and freed at the end; the caller's args are
  // left alone. Argument 0 is the script, so copy i comes from argument i + 1, and gaps are filled
  // with 0.
  ScriptValue copies[kScriptActionArguments] = {};
  for (int i = 0; i < kScriptActionArguments; ++i) {
    if (a.Has(i + 1)) ScriptValue_Copy(&copies[i], &args[i + 1]);
    else copies[i] = ScriptValue_Real(0);
  }
  const int32_t script = a.Int(0);
  ScriptValue answer = ScriptValue_Real(0);
  // A missing script runs nothing and raises no run-time error.
  if (!Script_Call(script, self, other, kScriptActionArguments, &answer, copies) && Script_IsDefined(script)) {
    const char* text = Code_Error_LastText();
    Action_Report(text ? text : "");
  }
  ScriptValue_Free(&result);
  // The value moves into result without a copy, so answer must not be freed afterwards. The old
  // result is freed first because the assignment overwrites it.
  result = answer;
  for (ScriptValue& value : copies) ScriptValue_Free(&value);
}

// No arguments are handed on; the event's own self, other and result are passed straight through.
ACTION_BUILTIN(F_ActionInherited) { F_EventInherited(result, self, other, 0, nullptr); }

ACTION_BUILTIN(F_ActionIfVariable) {
  ActionArgs a(argc, args);
  const bool strings = a.IsString(0), reals = a.IsReal(0);
  // Both values must be strings or both reals. A mixed pair is reported and answers 0, whichever
  // comparison was asked for.
  if (!(strings && a.IsString(1)) && !(reals && a.IsReal(1))) {
    Action_Report("Cannot compare arguments.");
    Action_SetBool(result, false);
    return;
  }
  // Both kinds are reduced to one number whose sign gives the order, so a single switch serves
  // them. The texts abc and abd give -1, which makes codes 1 and 3 answer 1 and codes 2, 4 and
  // equality answer 0.
  const double d = strings ? CompareText(a.Text(0), a.Text(1)) : a.Real(0) - a.Real(1);
  switch (a.Int(2)) {
    case 1: Action_SetBool(result, d < 0); break;
    case 2: Action_SetBool(result, d > 0); break;
    case 3: Action_SetBool(result, d <= 0); break;
    case 4: Action_SetBool(result, d >= 0); break;
    default: Action_SetBool(result, d == 0); break;
  }
}
