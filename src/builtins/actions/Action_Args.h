// Helpers shared by the action built-ins: the argument conventions of the resource family
// (integers rounded to the nearest, halves to even; truncated where asked; flags at 0.5 and
// above), the relative flag applied to positions and values, and the routines' signature.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "builtins/resources/Resource_Args.h"
#include "world/instances/Instance_Class.h"
#include "world/objects/Object_Class.h"

using ActionArgs = ResourceArgs;

#define ACTION_BUILTIN(name) RESOURCE_BUILTIN(name)

// The relative flag of the running action (cleared at the start of every event).
inline bool Action_Relative() { return g_ArgumentRelative; }

// An x or y argument, plus self's coordinate when the flag is set.
inline float Action_X(const ActionArgs& a, int i, const CRunInstance* self) {
  return a.F(i) + (Action_Relative() && self ? self->x : 0.0f);
}
inline float Action_Y(const ActionArgs& a, int i, const CRunInstance* self) {
  return a.F(i) + (Action_Relative() && self ? self->y : 0.0f);
}
// A value argument, plus the current value when the flag is set.
inline float Action_Value(const ActionArgs& a, int i, float current) {
  return a.F(i) + (Action_Relative() ? current : 0.0f);
}

inline void Action_SetReal(ScriptValue& result, double value) { Resource_SetReal(result, value); }
inline void Action_SetBool(ScriptValue& result, bool value) { Resource_SetReal(result, value ? 1.0 : 0.0); }
inline void Action_Report(const char* text) { Code_Error_Report(text, false); }
// An engine colour argument (0xBBGGRR): the rounded value's bits.
inline uint32_t Action_Colour(const ActionArgs& a, int i) { return static_cast<uint32_t>(a.Int(i)); }

// Runs another family's built-in by its registered name with real arguments; nothing when it is
// not registered.
void Action_CallBuiltin(const char* name, std::initializer_list<double> reals);
