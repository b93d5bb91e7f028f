// The phy_* instance variables: the instance's physics body, in pixels and degrees, through the
// physics layer's hooks. An instance without a body, or a room without a physics world where the
// scale is needed, fails the access.
#include "core/variables/Variable_Access.h"
#include "core/vm/Code_Debug.h"
#include "world/instances/Instance_Class.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/variables/Variable_BuiltIn.h"
#include "world/variables/Variable_BuiltIn_Values.h"

using namespace builtin_value;

namespace {

// Shared by all accessors below and filled by Variable_SetPhysicsHooks. Each accessor tests the
// hook it needs before calling it, so a hook that is not set makes the access fail instead of
// calling through null.
PhysicsVariableHooks g_hooks;

// About 57.29578; an angle of 1.5707963 radians reads as 90 degrees.
constexpr float kDegreesPerRadian = 180.0f / 3.1415927f;

// The order of the tests matters: self is checked before its body, and the hook before its call.
// The state may be used only when this returns true.
bool ReadBody(CRunInstance* self, PhysicsBodyState* state) {
  return self && self->physics_body && g_hooks.readBody && g_hooks.readBody(self, state);
}

// The current room's physics world and its pixels-to-metres scale.
CPhysicsScene* CurrentScene(float* scale) {
  // The scale is written only when a scene is returned. Dividing metres by it gives pixels and
  // multiplying pixels by it gives metres: at 0.1, 3.2 metres are 32 pixels.
  CRunRoom* room = Room_Current();
  if (!room || !room->m_physicsScene || !g_hooks.worldScale) return nullptr;
  *scale = g_hooks.worldScale(room->m_physicsScene);
  return room->m_physicsScene;
}

// For accessors that need both the body's values and the scale; either one missing fails the
// access.
bool ReadScaled(CRunInstance* self, PhysicsBodyState* state, float* scale) {
  return ReadBody(self, state) && CurrentScene(scale);
}

// Steps per second, used to convert between per-second and per-step velocity. The velocity
// accessors call it only after ReadScaled has succeeded, which already proves that a room exists,
// so they do not meet the 0 fallback.
float RoomSpeed() {
  CRunRoom* room = Room_Current();
  return room ? static_cast<float>(room->m_speed) : 0.0f;
}

// A body operation on an instance that has a body.
bool HasBody(CRunInstance* self) { return self && self->physics_body; }

// Needs no scale, so it also works when the room has no physics world.
bool GetRotation(CRunInstance* self, int, ScriptValue* out) {
  PhysicsBodyState s;
  return ReadBody(self, &s) && Real(out, s.angle * kDegreesPerRadian);
}
// The script's number reaches the hook with no conversion here, while the getter multiplies the
// body's angle by kDegreesPerRadian.
bool SetRotation(CRunInstance* self, int, const ScriptValue* value) {
  if (!HasBody(self) || !g_hooks.setRotation) return false;
  g_hooks.setRotation(self, Float(value));
  return true;
}

template <bool Horizontal>
bool GetPosition(CRunInstance* self, int, ScriptValue* out) {
  PhysicsBodyState s;
  float scale = 0;
  return ReadScaled(self, &s, &scale) && Real(out, (Horizontal ? s.x : s.y) / scale);
}
template <bool Horizontal>
bool SetPosition(CRunInstance* self, int, const ScriptValue* value) {
  PhysicsBodyState s;
  float scale = 0;
  if (!ReadScaled(self, &s, &scale) || !g_hooks.setPosition) return false;
  float metres = Float(value) * scale;
  // The hook takes both coordinates, so the other axis is passed back from the state just read.
  // That one is already in metres and must not be scaled again. Writing 32 to x at scale 0.1
  // passes 3.2 and the present y.
  g_hooks.setPosition(self, Horizontal ? metres : s.x, Horizontal ? s.y : metres);
  return true;
}

bool GetAngularVelocity(CRunInstance* self, int, ScriptValue* out) {
  PhysicsBodyState s;
  return ReadBody(self, &s) && Real(out, s.angular * kDegreesPerRadian);
}
// As with rotation, the number is handed on unconverted, and only a body and the hook are
// required.
bool SetAngularVelocity(CRunInstance* self, int, const ScriptValue* value) {
  if (!HasBody(self) || !g_hooks.setAngularVelocity) return false;
  g_hooks.setAngularVelocity(self, Float(value));
  return true;
}

// Linear velocity in pixels per second (PerStep false) or pixels per step of the room (true).
template <bool Horizontal, bool PerStep>
bool GetVelocity(CRunInstance* self, int, ScriptValue* out) {
  PhysicsBodyState s;
  float scale = 0;
  if (!ReadScaled(self, &s, &scale)) return false;
  // At scale 0.1 a linearX of 6 gives 60 pixels per second; in a room of speed 30 the per-step
  // form then reads 2.
  float pixels = (Horizontal ? s.linearX : s.linearY) / scale;
  return Real(out, PerStep ? pixels / RoomSpeed() : pixels);
}
template <bool Horizontal, bool PerStep>
bool SetVelocity(CRunInstance* self, int, const ScriptValue* value) {
  PhysicsBodyState s;
  float scale = 0;
  if (!ReadScaled(self, &s, &scale) || !g_hooks.setLinearVelocity) return false;
  float metres = Float(value) * scale;
  // Reverses the getter: 2 pixels per step at scale 0.1 and room speed 30 become 2 * 0.1 * 30 = 6
  // metres per second.
  if (PerStep) metres *= RoomSpeed();
  g_hooks.setLinearVelocity(self, Horizontal ? metres : s.linearX, Horizontal ? s.linearY : metres);
  return true;
}

template <bool PhysicsBodyState::*Flag>
bool GetBodyFlag(CRunInstance* self, int, ScriptValue* out) {
  PhysicsBodyState s;
  return ReadBody(self, &s) && Real(out, s.*Flag ? 1 : 0);
}
// These flags are set by a value above 0.5.
template <void (*PhysicsVariableHooks::*Operation)(CRunInstance*, bool)>
bool SetBodyFlag(CRunInstance* self, int, const ScriptValue* value) {
  // Only a body and this one hook are needed; the body's state is not read first.
  if (!HasBody(self) || !(g_hooks.*Operation)) return false;
  (g_hooks.*Operation)(self, value->real > 0.5);
  return true;
}

bool GetMass(CRunInstance* self, int, ScriptValue* out) {
  PhysicsBodyState s;
  return ReadBody(self, &s) && Real(out, s.mass);
}
// About the body's origin: about the centre plus mass times the centre's squared distance.
bool GetInertia(CRunInstance* self, int, ScriptValue* out) {
  PhysicsBodyState s;
  if (!ReadBody(self, &s)) return false;
  // With mass 2, inertia 10 and a local centre at (3, 4), the squared distance is 25 and the
  // result 10 + 2 * 25 = 60. No pixel scale is applied.
  float squared = s.localCentreX * s.localCentreX + s.localCentreY * s.localCentreY;
  return Real(out, s.inertia + s.mass * squared);
}
template <bool Horizontal>
bool GetCentre(CRunInstance* self, int, ScriptValue* out) {
  PhysicsBodyState s;
  float scale = 0;
  return ReadScaled(self, &s, &scale) && Real(out, (Horizontal ? s.worldCentreX : s.worldCentreY) / scale);
}

// The table binds type 2 to phy_dynamic and type 1 to phy_kinematic; a body of any other type
// reads 0 from both.
template <int32_t Type>
bool GetBodyType(CRunInstance* self, int, ScriptValue* out) {
  PhysicsBodyState s;
  return ReadBody(self, &s) && Real(out, s.type == Type ? 1 : 0);
}
bool GetSleeping(CRunInstance* self, int, ScriptValue* out) {
  PhysicsBodyState s;
  return ReadBody(self, &s) && Real(out, s.awake ? 0 : 1);
}

bool GetCollisionPoints(CRunInstance* self, int, ScriptValue* out) {
  float scale = 0;
  // The scale itself is not used here, but CurrentScene still requires the worldScale hook before
  // it returns a scene.
  CPhysicsScene* scene = HasBody(self) ? CurrentScene(&scale) : nullptr;
  if (!scene || !g_hooks.collisionPointCount) return false;
  return Real(out, g_hooks.collisionPointCount(scene, self));
}

using ContactQuery = bool (*PhysicsVariableHooks::*)(CPhysicsScene*, CRunInstance*, int32_t, float*, float*);
// The query fills both coordinates and the template picks one. The script's index is passed on as
// given, and a false result from the query fails the access.
template <ContactQuery Query, bool Horizontal>
bool GetContact(CRunInstance* self, int index, ScriptValue* out) {
  float scale = 0;
  CPhysicsScene* scene = HasBody(self) ? CurrentScene(&scale) : nullptr;
  float x = 0, y = 0;
  if (!scene || !(g_hooks.*Query) || !(g_hooks.*Query)(scene, self, index, &x, &y)) return false;
  // Returned as the query gave it, with no division by the scale here.
  return Real(out, Horizontal ? x : y);
}

struct Entry {
  const char* name;
  BuiltinVariableGet getter;
  BuiltinVariableSet setter;
};

using H = PhysicsVariableHooks;
using B = PhysicsBodyState;

// In the velocity entries the first template argument picks the axis and the second the per-step
// form, so <false, true> is y per step.
const Entry kPhysics[] = {
    {"phy_rotation", GetRotation, SetRotation},
    {"phy_position_x", GetPosition<true>, SetPosition<true>},
    {"phy_position_y", GetPosition<false>, SetPosition<false>},
    {"phy_angular_velocity", GetAngularVelocity, SetAngularVelocity},
    {"phy_linear_velocity_x", GetVelocity<true, false>, SetVelocity<true, false>},
    {"phy_linear_velocity_y", GetVelocity<false, false>, SetVelocity<false, false>},
    {"phy_speed_x", GetVelocity<true, true>, SetVelocity<true, true>},
    {"phy_speed_y", GetVelocity<false, true>, SetVelocity<false, true>},
    {"phy_bullet", GetBodyFlag<&B::bullet>, SetBodyFlag<&H::setBullet>},
    {"phy_fixed_rotation", GetBodyFlag<&B::fixedRotation>, SetBodyFlag<&H::setFixedRotation>},
    {"phy_active", GetBodyFlag<&B::active>, SetBodyFlag<&H::setActive>},
    {"phy_mass", GetMass, nullptr},
    {"phy_inertia", GetInertia, nullptr},
    {"phy_com_x", GetCentre<true>, nullptr},
    {"phy_com_y", GetCentre<false>, nullptr},
    {"phy_dynamic", GetBodyType<2>, nullptr},
    {"phy_kinematic", GetBodyType<1>, nullptr},
    {"phy_sleeping", GetSleeping, nullptr},
    {"phy_collision_points", GetCollisionPoints, nullptr},
    {"phy_collision_x", GetContact<&H::collisionPoint, true>, nullptr},
    {"phy_collision_y", GetContact<&H::collisionPoint, false>, nullptr},
    {"phy_col_normal_x", GetContact<&H::collisionNormal, true>, nullptr},
    {"phy_col_normal_y", GetContact<&H::collisionNormal, false>, nullptr},
};

}  // namespace

// The whole set is copied, so the caller's struct need not outlive the call, and a hook left null
// in it replaces one set earlier.
void Variable_SetPhysicsHooks(const PhysicsVariableHooks& hooks) { g_hooks = hooks; }
// Refers to the live set, so a later Variable_SetPhysicsHooks shows through a reference already
// held.
const PhysicsVariableHooks& Variable_PhysicsHooks() { return g_hooks; }

// When there is no body to read, this returns false and leaves the output untouched. Values that
// need no conversion come from this one state; the rest go through the getters, which read the
// body again.
bool Variable_PhysicsDebugState(CRunInstance* self, VMPhysicsState* out) {
  PhysicsBodyState s;
  if (!ReadBody(self, &s)) return false;
  // Each value as its variable reads it; one whose read fails (no world for the scale) is 0.
  auto read = [self](BuiltinVariableGet getter) {
    // Passes -1 as the index, which the getters used here ignore. The value starts as real 0 and
    // is freed after its number has been copied out.
    ScriptValue v = ScriptValue_Real(0);
    float value = getter(self, -1, &v) && v.IsReal() ? static_cast<float>(v.real) : 0.0f;
    ScriptValue_Free(&v);
    return value;
  };
  out->active = s.active;
  out->fixedRotation = s.fixedRotation;
  out->angularVelocity = read(GetAngularVelocity);
  out->linearVelocityX = read(GetVelocity<true, false>);
  out->linearVelocityY = read(GetVelocity<false, false>);
  out->speedX = read(GetVelocity<true, true>);
  out->speedY = read(GetVelocity<false, true>);
  out->positionX = read(GetPosition<true>);
  out->positionY = read(GetPosition<false>);
  out->angle = read(GetRotation);
  out->bullet = s.bullet;
  out->comX = read(GetCentre<true>);
  out->comY = read(GetCentre<false>);
  // The same type numbers as phy_dynamic and phy_kinematic in the table; keep them in step.
  out->dynamic = s.type == 2;
  out->kinematic = s.type == 1;
  out->inertia = read(GetInertia);
  out->mass = s.mass;
  out->sleeping = !s.awake;
  return true;
}

// Called from Variable_RegisterInstanceBuiltIns between its two tables, so a separate call would
// register these names a second time.
void Variable_RegisterPhysicsBuiltIns() {
  for (const Entry& e : kPhysics) Variable_RegisterBuiltIn(e.name, e.getter, e.setter);
}
