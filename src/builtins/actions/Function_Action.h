// The action built-in family: the drag-and-drop actions of objects' events, called by game code
// like any built-in and acting on self, the instance whose event runs.
#pragma once
#include <cstdint>

// Empties the action particle state and registers the family's built-ins in their fixed order.
void Function_Action_Init();

// The action particle state: one particle system of the actions' own and 16 slots each of
// particle types and emitters (-1 when empty).
constexpr int kActionParticleSlots = 16;
struct ActionParticleState {
  int32_t system = -1;
  int32_t types[kActionParticleSlots];
  int32_t emitters[kActionParticleSlots];
};
const ActionParticleState& Action_ParticleState();
// Back to no system and every slot empty (what start-up does).
void Action_ResetParticleState();
