// What the game's event routines share: their slots, the runtime's comparison tolerance, the
// built-in variables of an instance and calls of built-ins through the game's function table.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "core/values/Value_Script.h"
#include "game/Game_Tables.h"

class CRunInstance;

// Object indices of the game's content.
enum GameObject : int32_t {
  kObj_PlayerSpawn = 0, kObj_HWall = 1, kObj_VWall = 2, kObj_Exit = 3, kObj_Coin = 4,
  kObj_MirrorU = 16, kObj_MirrorL = 17, kObj_MirrorD = 18, kObj_MirrorR = 19, kObj_Mirror1 = 20, kObj_Mirror2 = 21,
  kObj_Bullet1 = 23, kObj_Bullet2 = 25, kObj_Bullet3 = 27, kObj_Player = 28, kObj_GlobalDraw = 30
};
// Sound indices.
enum GameSound : int32_t { kSnd_Music = 0, kSnd_Death = 1, kSnd_Leave = 2, kSnd_Coin = 3 };

ScriptValue* Game_Slots(CRunInstance* self);
ScriptValue& Game_Global(GameGlobalSlot slot);

// The real of a value, 0 for any other kind.
double Game_Real(const ScriptValue& value);
// Truth: a real above 0.5.
bool Game_True(const ScriptValue& value);
// An instance id, object index or count held in a value, cut toward zero.
int32_t Game_Trunc(const ScriptValue& value);

// A constant store: the old value is released, the slot becomes the real.
void Game_Store(ScriptValue& slot, double value);
// A copy of another value.
void Game_StoreValue(ScriptValue& slot, const ScriptValue& value);
// Compound assignments in place: a real slot changes; a string slot stays as it is (adding a real
// to a string adds nothing).
void Game_Add(ScriptValue& slot, double amount);
void Game_Subtract(ScriptValue& slot, double amount);
// Adding another value: reals add, strings join, mixed kinds leave the slot unchanged.
void Game_AddValue(ScriptValue& slot, const ScriptValue& operand);
// *= and /= with a real: a slot that is not a real ends the program ("invalid type for ...").
void Game_Multiply(ScriptValue& slot, double factor);
void Game_Divide(ScriptValue& slot, double divisor);

// Comparisons within the runtime's epsilon.
bool Game_Equal(double a, double b);
bool Game_Greater(double a, double b);
bool Game_Less(double a, double b);
bool Game_AtMost(double a, double b);
bool Game_IsZero(double a);

// Built-in variables of self, read afresh for each use (the real; 0 for any other kind).
double Game_Get(CRunInstance* self, GameVariable variable);
void Game_Set(CRunInstance* self, GameVariable variable, double value);
// A built-in variable of an instance id or of the first live instance of an object; 0 when
// there is none.
double Game_GetOf(int32_t target, GameVariable variable);
// Stores into slot `slot` of the instance (or every instance of the object) `target` names.
void Game_SetSlotOf(int32_t target, GameSlot slot, const ScriptValue& value);
void Game_SetSlotOf(int32_t target, GameSlot slot, double value);

// A built-in called through the function table with real arguments; its result's real.
double Game_Call(GameFunction function, CRunInstance* self, CRunInstance* other, std::initializer_list<double> args);
// The same with prepared arguments (each released afterwards); the result is left in *result,
// which the caller releases.
void Game_CallValues(GameFunction function, CRunInstance* self, CRunInstance* other, ScriptValue* result,
                     ScriptValue* args, int count);

// lengthdir with its arguments narrowed to single precision.
double Game_LengthDirX(double length, double direction);
double Game_LengthDirY(double length, double direction);
