// An instance's body: the Box2D body made at its first fixture, and the body operations behind
// the physics_apply_* built-ins and the phy_* variables.
#pragma once
#include <box2d/box2d.h>

#include <cstdint>
#include <initializer_list>

class CRunInstance;
class CPhysicsScene;

class CPhysicsBodyRef {
 public:
  CPhysicsBodyRef(CPhysicsScene* scene, b2Body* body, int32_t category)
      : m_scene(scene), m_body(body), m_category(category) {}

  // Deletes the body's joints, then the body (the caller deletes this reference).
  void Destroy();
  // Each refuses (and reports) values that are not finite; false then.
  bool SetPosition(float x, float y);
  bool SetRotation(float degrees);
  bool SetLinearVelocity(float vx, float vy);
  bool SetAngularVelocity(float degreesPerSecond);
  bool ApplyForce(b2Vec2 point, b2Vec2 force);
  bool ApplyImpulse(b2Vec2 point, b2Vec2 impulse);
  bool ApplyLocalForce(b2Vec2 point, b2Vec2 force);
  bool ApplyLocalImpulse(b2Vec2 point, b2Vec2 impulse);
  bool ApplyTorque(float torque);
  // Refused when Box2D would reject it: inertia about the centre not above 0 for a rotating body.
  bool SetMassData(float mass, float centreX, float centreY, float inertia);
  void DrawDebug(float factor) const;
  // A deactivated instance's body leaves the simulation; it comes back as the game left it
  // (a body the game had switched off stays off).
  void SetInstanceActive(bool active);

  b2Body* Body() const { return m_body; }
  CPhysicsScene* Scene() const { return m_scene; }
  int32_t Category() const { return m_category; }

 private:
  CPhysicsScene* m_scene;
  b2Body* m_body;
  int32_t m_category;
  bool m_offWhileDeactivated = false;
};

// The instance's body reference, or null.
CPhysicsBodyRef* Physics_BodyOf(const CRunInstance* instance);
// Destroys the instance's body and clears its reference.
void Physics_DestroyInstanceBody(CRunInstance* instance);
// True when a fixture of the instance's body, placed at (x, y) metres turned by the degrees,
// overlaps a fixture of the other's body where it is.
bool Physics_TestOverlap(const CRunInstance* instance, const CRunInstance* other, float x, float y, float degrees);
// Reports the text through the run-time error report (not fatal).
void Physics_Report(const char* text);
// False (after reporting "<caller>: <what> must be a finite number") when any value is not finite.
bool Physics_Finite(const char* caller, const char* what, std::initializer_list<float> values);
