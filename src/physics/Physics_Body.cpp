/*
 * Applies script-driven changes to an instance's Box2D body. The setters and force methods first
 * pass their numbers through Physics_Finite, so a bad value is reported and the body stays
 * untouched. Angles arrive in degrees and reach Box2D in radians. Destroy and SetInstanceActive
 * tolerate a body that is already gone; the other operations use m_body directly, so they must
 * come before Destroy.
 */
#include "physics/Physics_Body.h"

#include <cmath>
#include <cstdio>

#include "core/code/Error_Report.h"
#include "physics/Physics_Debug.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_Scene.h"
#include "world/instances/Instance_Class.h"

namespace {

float Radians(float degrees) { return degrees * kPhysicsPi / 180.0f; }

}  // namespace

void Physics_Report(const char* text) { Code_Error_Report(text, false); }

bool Physics_Finite(const char* caller, const char* what, std::initializer_list<float> values) {
  for (float v : values) {
    // Checking stops at the first bad value, so one call gives at most one message.
    if (std::isfinite(v)) continue;
    char text[256];
    std::snprintf(text, sizeof text, "%s: %s must be a finite number", caller, what);
    Physics_Report(text);
    return false;
  }
  return true;
}

CPhysicsBodyRef* Physics_BodyOf(const CRunInstance* instance) {
  return instance ? instance->physics_body : nullptr;
}

void Physics_DestroyInstanceBody(CRunInstance* instance) {
  CPhysicsBodyRef* ref = Physics_BodyOf(instance);
  if (!ref) return;
  ref->Destroy();
  delete ref;
  // Clearing the field makes Physics_BodyOf return null from here on, so a second call does
  // nothing.
  instance->physics_body = nullptr;
}

void CPhysicsBodyRef::Destroy() {
  if (!m_body) return;
  // Joints go while the body still exists, because Box2D destroys any joint still attached when
  // its body is destroyed.
  CPhysicsJointRef::DeleteAttached(m_body);
  m_scene->DestroyBody(this);
  m_body = nullptr;
}

bool CPhysicsBodyRef::SetPosition(float x, float y) {
  if (!Physics_Finite("phy_position", "the position", {x, y})) return false;
  m_body->SetTransform(b2Vec2(x, y), m_body->GetAngle());
  // SetTransform moves the body at once but does not wake it; asleep, it would be left out of the
  // next step.
  m_body->SetAwake(true);
  return true;
}

bool CPhysicsBodyRef::SetRotation(float degrees) {
  if (!Physics_Finite("phy_rotation", "the rotation", {degrees})) return false;
  m_body->SetTransform(m_body->GetPosition(), Radians(degrees));
  m_body->SetAwake(true);
  return true;
}

bool CPhysicsBodyRef::SetLinearVelocity(float vx, float vy) {
  if (!Physics_Finite("phy_linear_velocity", "the velocity", {vx, vy})) return false;
  bool moving = vx != 0 || vy != 0;
  // Box2D ignores a velocity set on a static body, so a non-zero one first makes the body
  // kinematic. A zero velocity leaves a static body static, and nothing here turns a kinematic
  // body back.
  if (moving && m_body->GetType() == b2_staticBody) m_body->SetType(b2_kinematicBody);
  m_body->SetLinearVelocity(b2Vec2(vx, vy));
  m_body->SetAwake(true);
  return true;
}

bool CPhysicsBodyRef::SetAngularVelocity(float degreesPerSecond) {
  if (!Physics_Finite("phy_angular_velocity", "the angular velocity", {degreesPerSecond})) return false;
  m_body->SetAngularVelocity(Radians(degreesPerSecond));
  m_body->SetAwake(true);
  return true;
}

bool CPhysicsBodyRef::ApplyForce(b2Vec2 point, b2Vec2 force) {
  if (!Physics_Finite("physics_apply_force", "the point and force", {point.x, point.y, force.x, force.y}))
    return false;
  // A point away from the centre of mass also adds torque. The final true wakes a sleeping body,
  // which would otherwise ignore the force.
  m_body->ApplyForce(force, point, true);
  return true;
}

bool CPhysicsBodyRef::ApplyImpulse(b2Vec2 point, b2Vec2 impulse) {
  if (!Physics_Finite("physics_apply_impulse", "the point and impulse", {point.x, point.y, impulse.x, impulse.y}))
    return false;
  m_body->ApplyLinearImpulse(impulse, point, true);
  return true;
}

bool CPhysicsBodyRef::ApplyLocalForce(b2Vec2 point, b2Vec2 force) {
  if (!Physics_Finite("physics_apply_local_force", "the point and force", {point.x, point.y, force.x, force.y}))
    return false;
  // The force is only rotated, while the point is rotated and moved. For a body at (10, 0) turned
  // 90 degrees, local force (1, 0) becomes (0, 1) and local point (1, 0) becomes (10, 1).
  m_body->ApplyForce(m_body->GetWorldVector(force), m_body->GetWorldPoint(point), true);
  return true;
}

bool CPhysicsBodyRef::ApplyLocalImpulse(b2Vec2 point, b2Vec2 impulse) {
  if (!Physics_Finite("physics_apply_local_impulse", "the point and impulse",
                      {point.x, point.y, impulse.x, impulse.y}))
    return false;
  m_body->ApplyLinearImpulse(m_body->GetWorldVector(impulse), m_body->GetWorldPoint(point), true);
  return true;
}

bool CPhysicsBodyRef::ApplyTorque(float torque) {
  if (!Physics_Finite("physics_apply_torque", "the torque", {torque})) return false;
  m_body->ApplyTorque(torque, true);
  return true;
}

bool CPhysicsBodyRef::SetMassData(float mass, float centreX, float centreY, float inertia) {
  if (!Physics_Finite("physics_mass_properties", "mass, centre and inertia", {mass, centreX, centreY, inertia}))
    return false;
  // Box2D takes a mass of 0 or less as 1 and needs a positive inertia about the centre.
  float used = mass > 0 ? mass : 1.0f;
  // The inertia is given about the body's origin and Box2D subtracts the centre's share, asserting
  // that the rest is positive. With mass 2 and centre (3, 0) the share is 18, so 18 is refused and
  // 19 passes.
  if (m_body->GetType() == b2_dynamicBody && inertia > 0 && !m_body->IsFixedRotation() &&
      !(inertia - used * (centreX * centreX + centreY * centreY) > 0)) {
    Physics_Report("physics_mass_properties: the inertia must be above mass times the squared distance of the centre");
    return false;
  }
  b2MassData data;
  data.mass = mass;
  data.center.Set(centreX, centreY);
  data.I = inertia;
  m_body->SetMassData(&data);
  return true;
}

void CPhysicsBodyRef::SetInstanceActive(bool active) {
  if (!m_body) return;
  // The flag is set only when this call did the switching off. A repeated deactivation finds the
  // body disabled and keeps the flag, so one activation still restores it.
  if (!active && m_body->IsEnabled()) {
    m_body->SetEnabled(false);
    m_offWhileDeactivated = true;
  } else if (active && m_offWhileDeactivated) {
    m_body->SetEnabled(true);
    m_offWhileDeactivated = false;
  }
}

void CPhysicsBodyRef::DrawDebug(float factor) const { Physics_DrawBodyDebug(m_body, factor); }

bool Physics_TestOverlap(const CRunInstance* instance, const CRunInstance* other, float x, float y, float degrees) {
  CPhysicsBodyRef* self = Physics_BodyOf(instance);
  CPhysicsBodyRef* target = Physics_BodyOf(other);
  if (!self || !target) return false;
  if (!Physics_Finite("physics_test_overlap", "the place", {x, y, degrees})) return false;
  // The place is a temporary transform, so the instance's real body neither moves nor wakes during
  // the test.
  b2Transform place(b2Vec2(x, y), b2Rot(Radians(degrees)));
  const b2Transform& there = target->Body()->GetTransform();
  for (const b2Fixture* a = self->Body()->GetFixtureList(); a; a = a->GetNext())
    for (const b2Fixture* b = target->Body()->GetFixtureList(); b; b = b->GetNext())
      if (b2TestOverlap(a->GetShape(), 0, b->GetShape(), 0, place, there)) return true;
  return false;
}
