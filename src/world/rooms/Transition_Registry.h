// The room-transition settings game code can set: the number of transition steps and the
// user-defined transition kinds bound to functions. Room changes are never animated here.
#pragma once
#include <cstdint>

// Kinds below 1 or above 999999 are ignored; a null name clears the stored one.
void Transition_Define(int32_t kind, const char* name, int32_t functionId);
// Binds the kind to the function of that name; false (nothing stored) when there is none.
bool Transition_DefineByName(int32_t kind, const char* name);
// True for the built-in kinds 1 to 21 only.
bool TransFunctionExists(int32_t kind);
// The bound function id (-1 when none) and name (null when none) of a kind.
int32_t Transition_FunctionOf(int32_t kind);
const char* Transition_NameOf(int32_t kind);
void Transition_FreeAll();

// The built-in variable transition_steps: never below 1, 80 at start-up.
void SV_TransitionSteps(int32_t steps);
int32_t GV_TransitionSteps();
