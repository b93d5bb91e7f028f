/*
 * Gives the event routines their common operations: reading and changing script values, comparing
 * reals with a tolerance, and reaching built-in variables and functions. The game's own variables
 * are taken straight from the instance or global slot arrays, while built-ins go through the
 * reference records, whose ids and indices start at 0 and must be filled by the loader before the
 * first use. Game_Call wraps plain numbers as values and hands them to Game_CallValues, which
 * makes the call and releases them.
 */
#include "game/Game_Runtime.h"

#include <cmath>

#include "core/code/Code_Bridge.h"
#include "core/Function_Math.h"
#include "core/values/Number_Convert.h"
#include "core/variables/Variable_Access.h"
#include "world/instances/Instance_Class.h"

ScriptValue* Game_Slots(CRunInstance* self) { return self->m_slots; }

ScriptValue& Game_Global(GameGlobalSlot slot) { return g_GlobalSlots[slot]; }

double Game_Real(const ScriptValue& value) { return value.IsReal() ? value.real : 0.0; }

// Exactly 0.5 is false and 0.6 is true. A string reads as 0 through Game_Real and is therefore
// false too.
bool Game_True(const ScriptValue& value) { return Game_Real(value) > 0.5; }

// 3.9 gives 3 and -3.9 gives -3. A string gives 0, which as an object index is kObj_PlayerSpawn.
int32_t Game_Trunc(const ScriptValue& value) { return Convert::TruncToInt32(Game_Real(value)); }

void Game_Store(ScriptValue& slot, double value) {
  ScriptValue_Free(&slot);
  slot = ScriptValue_Real(value);
}

void Game_StoreValue(ScriptValue& slot, const ScriptValue& value) {
  // Storing a slot into itself has to stop here, because the release below would destroy the value
  // about to be copied.
  if (&slot == &value) return;
  ScriptValue_Free(&slot);
  slot = ScriptValue{};
  ScriptValue_Copy(&slot, &value);
}

void Game_Add(ScriptValue& slot, double amount) {
  if (slot.IsReal()) slot.real += amount;
}

void Game_Subtract(ScriptValue& slot, double amount) {
  if (slot.IsReal()) slot.real -= amount;
}

void Game_AddValue(ScriptValue& slot, const ScriptValue& operand) {
  if (slot.IsReal() && operand.IsReal()) {
    slot.real += operand.real;
  } else if (slot.IsString() && operand.IsString()) {
    // Joined before the release, since the slot's own text is one of the two parts.
    char* joined = VM_ConcatStrings(slot.text, operand.text);
    ScriptValue_Free(&slot);
    slot = ScriptValue_StringTake(joined);
  }
}

void Game_Multiply(ScriptValue& slot, double factor) { Operator_ValueTimesReal(&slot, &slot, factor); }

void Game_Divide(ScriptValue& slot, double divisor) { Operator_ValueDivReal(&slot, &slot, divisor); }

// A gap of exactly the epsilon is neither equal, greater nor less, yet Game_AtMost accepts it.
bool Game_Equal(double a, double b) { return std::fabs(a - b) < g_MathEpsilon; }
bool Game_Greater(double a, double b) { return a - b > g_MathEpsilon; }
bool Game_Less(double a, double b) { return a - b < -g_MathEpsilon; }
bool Game_AtMost(double a, double b) { return a - b <= g_MathEpsilon; }
bool Game_IsZero(double a) { return Math_Abs(a) < g_MathEpsilon; }

double Game_Get(CRunInstance* self, GameVariable variable) {
  ScriptValue temporary{};
  Variable_ReadInstance(self, g_GameVariableRefs[variable].id, -1, &temporary);
  double real = Game_Real(temporary);
  // The variable may hold a string, so the temporary is released once its real has been taken.
  ScriptValue_Free(&temporary);
  return real;
}

void Game_Set(CRunInstance* self, GameVariable variable, double value) {
  ScriptValue temporary = ScriptValue_Real(value);
  Variable_WriteInstance(self, g_GameVariableRefs[variable].id, -1, &temporary);
  ScriptValue_Free(&temporary);
}

double Game_GetOf(int32_t target, GameVariable variable) {
  ScriptValue temporary{};
  Variable_ReadTarget(target, g_GameVariableRefs[variable].id, -1, &temporary);
  double real = Game_Real(temporary);
  ScriptValue_Free(&temporary);
  return real;
}

void Game_SetSlotOf(int32_t target, GameSlot slot, const ScriptValue& value) {
  Variable_WriteTargetSlot(target, slot, -1, &value);
}

void Game_SetSlotOf(int32_t target, GameSlot slot, double value) {
  ScriptValue temporary = ScriptValue_Real(value);
  Variable_WriteTargetSlot(target, slot, -1, &temporary);
}

void Game_CallValues(GameFunction function, CRunInstance* self, CRunInstance* other, ScriptValue* result,
                     ScriptValue* args, int count) {
  constexpr int kMost = 9;  // the game's widest call, draw_rectangle_color
  ScriptValue* pointers[kMost];
  // The built-in takes an array of pointers, so each value stays in args and only its address is
  // passed.
  for (int i = 0; i < count && i < kMost; ++i) pointers[i] = &args[i];
  VM_CallBuiltinIndex(g_GameFunctionRefs[function].index, self, other, result, count < kMost ? count : kMost,
                      pointers);
  // This runs to the full count, so an argument past the ninth is released although it was not
  // passed on.
  for (int i = 0; i < count; ++i) ScriptValue_Free(&args[i]);
}

double Game_Call(GameFunction function, CRunInstance* self, CRunInstance* other, std::initializer_list<double> args) {
  constexpr int kMost = 9;
  ScriptValue values[kMost];
  int count = 0;
  for (double a : args)
    if (count < kMost) values[count++] = ScriptValue_Real(a);
  ScriptValue result{};
  Game_CallValues(function, self, other, &result, values, count);
  double real = Game_Real(result);
  ScriptValue_Free(&result);
  return real;
}

double Game_LengthDirX(double length, double direction) {
  // Narrowing comes before the product and can cost digits: 16777217 becomes 16777216.
  return Math_LengthDirX(static_cast<float>(length), static_cast<float>(direction));
}

double Game_LengthDirY(double length, double direction) {
  return Math_LengthDirY(static_cast<float>(length), static_cast<float>(direction));
}
