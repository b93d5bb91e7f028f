// Joints between the bodies of two instances, known to the game by id (from 1, never reused).
#pragma once
#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsScene;

// Value kinds of physics_joint_get_value and physics_joint_set_value.
enum PhysicsJointValue : int32_t {
  kJointAnchorAX = 0,
  kJointAnchorAY = 1,
  kJointAnchorBX = 2,
  kJointAnchorBY = 3,
  kJointReactionForceX = 4,
  kJointReactionForceY = 5,
  kJointReactionTorque = 6,
  kJointMotorSpeed = 7,
  kJointAngle = 8,
  kJointMotorTorque = 9,
  kJointMaxMotorTorque = 10,
  kJointTranslation = 11,
  kJointSpeed = 12,
  kJointMotorForce = 13,
  kJointMaxMotorForce = 14,
  kJointLength1 = 15,
  kJointLength2 = 16,
  kJointDampingRatio = 17,
  kJointFrequency = 18,
  kJointLowerLimit = 19,
  kJointUpperLimit = 20,
  kJointLimitEnabled = 21,
};

class CPhysicsJointRef {
 public:
  // Makes the joint in the scene's world and enters it in the table.
  static CPhysicsJointRef* Create(CPhysicsScene* scene, const b2JointDef& definition);
  static CPhysicsJointRef* Find(int32_t id);
  static CPhysicsJointRef* FindByJoint(const b2Joint* joint);
  // Deletes the joint (gear joints that use it first); false for an unknown id.
  static bool Delete(int32_t id);
  // Drops the table entry of a joint Box2D has destroyed itself.
  static void Forget(const b2Joint* joint);
  // Drops every entry of the scene (its world is going away with its joints).
  static void ForgetScene(const CPhysicsScene* scene);
  // Deletes every joint attached to the body.
  static void DeleteAttached(b2Body* body);
  static void ResetTable();

  double GetValue(int32_t kind) const;
  void SetValue(int32_t kind, float value);
  void EnableMotor(bool on);

  int32_t Id() const { return m_id; }
  b2Joint* Joint() const { return m_joint; }
  CPhysicsScene* Scene() const { return m_scene; }

 private:
  CPhysicsJointRef(CPhysicsScene* scene, b2Joint* joint, int32_t id) : m_scene(scene), m_joint(joint), m_id(id) {}
  void ApplyDistanceSpring();

  CPhysicsScene* m_scene;
  b2Joint* m_joint;
  int32_t m_id;
  // A distance joint's spring as the game set it (Box2D keeps stiffness and damping instead).
  float m_frequency = 0;
  float m_dampingRatio = 0;
};
