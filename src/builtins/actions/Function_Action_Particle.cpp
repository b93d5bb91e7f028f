// The particle actions: one particle system of the actions' own, made when first needed, and 16
// slots each of particle types and emitters that the actions' slot numbers name.
#include <algorithm>
#include <string>

#include "graphics/particles/Particle_Main.h"
#include "builtins/actions/Action_Args.h"
#include "builtins/actions/Action_Routines.h"
#include "builtins/actions/Function_Action.h"

namespace {

ActionParticleState g_state;

void EmptySlots() {
  std::fill(std::begin(g_state.types), std::end(g_state.types), -1);
  std::fill(std::begin(g_state.emitters), std::end(g_state.emitters), -1);
}

// The slot number of argument i, or -1 after a report when it names no slot: the tables hold 16.
int SlotArg(const ActionArgs& a, int i) {
  const int32_t slot = a.Int(i);
  if (slot >= 0 && slot < kActionParticleSlots) return slot;
  Action_Report(("Particle slot number out of range (0 to 15): " + std::to_string(slot)).c_str());
  return -1;
}

// The actions' system, made when there is none.
int32_t EnsureSystem() {
  if (g_state.system < 0 || !Particle_SystemExists(g_state.system)) g_state.system = Particle_CreateSystem();
  return g_state.system;
}

// The system, then the slot's particle type, made when the slot is empty.
int32_t EnsureType(int slot) {
  EnsureSystem();
  if (g_state.types[slot] == -1) g_state.types[slot] = Particle_CreateType();
  return g_state.types[slot];
}

// The type slot of argument i that a routine configures; -1 after a report.
int32_t TypeArg(const ActionArgs& a, int i) {
  const int slot = SlotArg(a, i);
  return slot < 0 ? -1 : EnsureType(slot);
}

// The emitter of emitter slot `emitterArg` and the type of type slot `typeArg`, for bursts and
// streams; false after a report.
bool EmitterAndType(const ActionArgs& a, int emitterArg, int typeArg, int32_t* emitter, int32_t* type) {
  const int emitterSlot = SlotArg(a, emitterArg);
  if (emitterSlot < 0) return false;
  const int typeSlot = SlotArg(a, typeArg);
  if (typeSlot < 0) return false;
  EnsureSystem();
  *emitter = g_state.emitters[emitterSlot];
  if (*emitter == -1) {
    Action_Report("The particle emitter must first be created.");
    return false;
  }
  *type = g_state.types[typeSlot];
  return true;
}

}  // namespace

const ActionParticleState& Action_ParticleState() { return g_state; }

void Action_ResetParticleState() {
  g_state.system = -1;
  EmptySlots();
}

ACTION_BUILTIN(F_ActionPartsystCreate) {
  const int32_t system = EnsureSystem();
  Particle_ClearSystem(system);
  Particle_SetSystemDepth(system, ActionArgs(argc, args).F(0));
  // The types and emitters the slots named are left as they are.
  EmptySlots();
}

ACTION_BUILTIN(F_ActionPartsystDestroy) {
  if (g_state.system < 0) return;
  Particle_DestroySystem(g_state.system);
  g_state.system = -1;
}

ACTION_BUILTIN(F_ActionPartsystClear) {
  if (g_state.system >= 0) Particle_ClearParticles(g_state.system);
}

ACTION_BUILTIN(F_ActionParttypeCreateOld) {
  ActionArgs a(argc, args);
  const int32_t type = TypeArg(a, 0);
  if (type < 0) return;
  Particle_SetTypeShape(type, a.Int(1));
  Particle_SetTypeSize(type, a.F(2), a.F(3), 0, 0);
  Particle_SetTypeColour2(type, Action_Colour(a, 4), Action_Colour(a, 5));
}

ACTION_BUILTIN(F_ActionParttypeCreate) {
  ActionArgs a(argc, args);
  const int32_t type = TypeArg(a, 0);
  if (type < 0) return;
  Particle_SetTypeShape(type, a.Int(1));
  Particle_SetTypeSprite(type, a.Int(2), true, false, false);
  Particle_SetTypeSize(type, a.F(3), a.F(4), a.F(5), 0);
}

ACTION_BUILTIN(F_ActionParttypeColour) {
  ActionArgs a(argc, args);
  const int32_t type = TypeArg(a, 0);
  if (type < 0) return;
  if (a.Int(1) != 0) Particle_SetTypeColour2(type, Action_Colour(a, 2), Action_Colour(a, 3));
  else Particle_SetTypeColourMix(type, Action_Colour(a, 2), Action_Colour(a, 3));
  Particle_SetTypeAlpha2(type, a.F(4), a.F(5));
}

ACTION_BUILTIN(F_ActionParttypeLife) {
  ActionArgs a(argc, args);
  const int32_t type = TypeArg(a, 0);
  if (type >= 0) Particle_SetTypeLife(type, a.Int(1), a.Int(2));
}

ACTION_BUILTIN(F_ActionParttypeSpeed) {
  ActionArgs a(argc, args);
  const int32_t type = TypeArg(a, 0);
  if (type < 0) return;
  // The friction slows the particles: a negative speed increment.
  Particle_SetTypeSpeed(type, a.F(1), a.F(2), -a.F(5), 0);
  Particle_SetTypeDirection(type, a.F(3), a.F(4), 0, 0);
}

ACTION_BUILTIN(F_ActionParttypeGravity) {
  ActionArgs a(argc, args);
  const int32_t type = TypeArg(a, 0);
  if (type >= 0) Particle_SetTypeGravity(type, a.F(1), a.F(2));
}

ACTION_BUILTIN(F_ActionParttypeSecondary) {
  ActionArgs a(argc, args);
  const int stepSlot = SlotArg(a, 1), deathSlot = SlotArg(a, 3);
  if (stepSlot < 0 || deathSlot < 0) return;
  const int32_t type = TypeArg(a, 0);
  if (type < 0) return;
  // Empty step and death slots pass -1: no particles are made.
  Particle_SetTypeStep(type, a.Int(2), g_state.types[stepSlot]);
  Particle_SetTypeDeath(type, a.Int(4), g_state.types[deathSlot]);
}

ACTION_BUILTIN(F_ActionPartemitCreate) {
  ActionArgs a(argc, args);
  const int slot = SlotArg(a, 0);
  if (slot < 0) return;
  const int32_t system = EnsureSystem();
  if (g_state.emitters[slot] == -1) g_state.emitters[slot] = Particle_CreateEmitter(system);
  Particle_SetEmitterRegion(system, g_state.emitters[slot], a.F(2), a.F(3), a.F(4), a.F(5), a.Int(1), PS_DISTR_LINEAR);
}

ACTION_BUILTIN(F_ActionPartemitDestroy) {
  const int slot = SlotArg(ActionArgs(argc, args), 0);
  if (slot < 0) return;
  const int32_t system = EnsureSystem();
  // The slot keeps the number, as the actions always have.
  if (g_state.emitters[slot] != -1) Particle_DestroyEmitter(system, g_state.emitters[slot]);
}

ACTION_BUILTIN(F_ActionPartemitBurst) {
  ActionArgs a(argc, args);
  int32_t emitter = -1, type = -1;
  if (EmitterAndType(a, 0, 1, &emitter, &type)) Particle_EmitterBurst(g_state.system, emitter, type, a.Int(2));
}

ACTION_BUILTIN(F_ActionPartemitStream) {
  ActionArgs a(argc, args);
  int32_t emitter = -1, type = -1;
  if (EmitterAndType(a, 0, 1, &emitter, &type)) Particle_SetEmitterStream(g_state.system, emitter, type, a.Int(2));
}
