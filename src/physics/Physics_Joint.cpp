/*
 * Keeps the table that turns the game's joint ids into Box2D joints, and builds, reads, changes
 * and removes those joints. The scene's Create methods check the game's values, fill a Box2D
 * definition and pass it to CPhysicsJointRef::Create, which enters a wrapper under a new id. The
 * world owns the Box2D joint and the table owns the wrapper, so the two must go together. Delete
 * removes both, while Forget, ForgetScene and ResetTable free wrappers only, for joints whose end
 * is handled by Box2D or the world.
 */
#include "physics/Physics_Joint.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "physics/Physics_Body.h"
#include "physics/Physics_Scene.h"

namespace {

// One table serves the joints of every scene, which is why ForgetScene filters by scene and
// CreateGearJoint compares scenes.
std::map<int32_t, CPhysicsJointRef*> g_joints;
// Holds the last id given. Create raises it before use, so the first joint gets 1, and only
// ResetTable sets it back.
int32_t g_jointCounter = 0;

// Joint limits are degrees for the game and radians in Box2D: 90 becomes about 1.571.
float Radians(float degrees) { return degrees * kPhysicsPi / 180.0f; }
float Degrees(float radians) { return radians * 180.0f / kPhysicsPi; }

bool Finite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// Reports "<caller>: <what>" and gives -1.
int32_t Refuse(const char* caller, const char* what) {
  // A longer message is cut to fit the buffer. The -1 given back can never be a joint's id, since
  // ids start at 1.
  char text[256];
  std::snprintf(text, sizeof text, "%s: %s", caller, what);
  Physics_Report(text);
  return -1;
}

// Box2D joins two different bodies only.
bool DifferentBodies(const char* caller, const b2Body* a, const b2Body* b) {
  if (a != b) return true;
  Refuse(caller, "An instance cannot be joined to itself");
  return false;
}

// Each builder below ends here after its own checks, because neither this nor Create looks at the
// definition's values again.
int32_t Created(CPhysicsScene* scene, const b2JointDef& def) { return CPhysicsJointRef::Create(scene, def)->Id(); }

}  // namespace

// Box2D copies what it needs from the definition, so callers may pass a local one.
CPhysicsJointRef* CPhysicsJointRef::Create(CPhysicsScene* scene, const b2JointDef& definition) {
  b2Joint* joint = scene->World().CreateJoint(&definition);
  auto* ref = new CPhysicsJointRef(scene, joint, ++g_jointCounter);
  g_joints[ref->m_id] = ref;
  return ref;
}

CPhysicsJointRef* CPhysicsJointRef::Find(int32_t id) {
  auto found = g_joints.find(id);
  return found == g_joints.end() ? nullptr : found->second;
}

// A linear search, needed because Box2D's joint lists and callbacks give a joint pointer and not
// the game's id.
CPhysicsJointRef* CPhysicsJointRef::FindByJoint(const b2Joint* joint) {
  for (auto& [id, ref] : g_joints)
    if (ref->m_joint == joint) return ref;
  return nullptr;
}

bool CPhysicsJointRef::Delete(int32_t id) {
  CPhysicsJointRef* ref = Find(id);
  if (!ref) return false;
  // A gear joint keeps pointers to its two joints: it goes first.
  std::vector<int32_t> gears;
  // The ids are gathered first and deleted afterwards, because the nested Delete erases from the
  // map this loop walks. The nesting ends after one level: CreateGearJoint accepts only revolute
  // and prismatic joints, so no gear joint depends on another.
  for (auto& [gearId, gear] : g_joints) {
    if (gear->m_joint->GetType() != e_gearJoint) continue;
    auto* g = static_cast<b2GearJoint*>(gear->m_joint);
    if (g->GetJoint1() == ref->m_joint || g->GetJoint2() == ref->m_joint) gears.push_back(gearId);
  }
  for (int32_t gearId : gears) Delete(gearId);
  // DestroyJoint does not call the destruction listener, so the entry has to be dropped here. The
  // wrapper is freed last because the line between still reads its scene and joint.
  g_joints.erase(id);
  ref->m_scene->World().DestroyJoint(ref->m_joint);
  delete ref;
  return true;
}

// Frees the wrapper without calling DestroyJoint, since Box2D is already removing the joint. A
// joint without an entry is ignored.
void CPhysicsJointRef::Forget(const b2Joint* joint) {
  if (CPhysicsJointRef* ref = FindByJoint(joint)) {
    g_joints.erase(ref->m_id);
    delete ref;
  }
}

void CPhysicsJointRef::ForgetScene(const CPhysicsScene* scene) {
  for (auto it = g_joints.begin(); it != g_joints.end();) {
    if (it->second->m_scene != scene) {
      ++it;
      continue;
    }
    // The wrapper is freed before the erase, which gives the next position and loses the pointer.
    delete it->second;
    it = g_joints.erase(it);
  }
}

// Each pass deletes at least one table entry, so the loop ends. Joints without an entry are passed
// over and left on the body.
void CPhysicsJointRef::DeleteAttached(b2Body* body) {
  // Deleting one joint may delete others (gears), so the list is read again each time.
  for (;;) {
    CPhysicsJointRef* ref = nullptr;
    for (b2JointEdge* edge = body->GetJointList(); edge && !ref; edge = edge->next) ref = FindByJoint(edge->joint);
    if (!ref) return;
    Delete(ref->m_id);
  }
}

// Touches neither the joints nor their scenes, so it can run after the worlds are gone. Ids count
// from 1 again, so an id held from before may come to name a new joint.
void CPhysicsJointRef::ResetTable() {
  for (auto& [id, ref] : g_joints) delete ref;
  g_joints.clear();
  g_jointCounter = 0;
}

// Brings the Box2D joint in line with the stored frequency and damping ratio. SetValue calls it
// after a change to either of them or to the length, because the length limits depend on all three
// being applied together.
void CPhysicsJointRef::ApplyDistanceSpring() {
  auto* joint = static_cast<b2DistanceJoint*>(m_joint);
  float length = joint->GetLength();
  if (m_frequency > 0) {
    // A spring: free to stretch either way, held by its stiffness and damping.
    joint->SetMinLength(0);
    joint->SetMaxLength(FLT_MAX);
    float stiffness = 0, damping = 0;
    // The stiffness comes from the two bodies' masses as they are now. For two bodies of mass 1
    // the effective mass is 0.5, so a frequency of 2 and a ratio of 0.5 give a stiffness of about
    // 79 and a damping of about 6.3.
    b2LinearStiffness(stiffness, damping, m_frequency, m_dampingRatio, joint->GetBodyA(), joint->GetBodyB());
    joint->SetStiffness(stiffness);
    joint->SetDamping(damping);
  } else {
    // Rigid: the length is both limits.
    joint->SetMaxLength(FLT_MAX);
    // Box2D holds the minimum at or below the maximum, so the maximum is opened first. Going from
    // length 2 to 5 with the old maximum of 2 in place would leave the minimum at 2, and the joint
    // could shrink.
    joint->SetMinLength(length);
    joint->SetMaxLength(length);
    joint->SetStiffness(0);
    joint->SetDamping(0);
  }
}

// Anchors and reactions work for every joint type. The other kinds depend on the type, and a kind
// the type does not list gives 0.
double CPhysicsJointRef::GetValue(int32_t kind) const {
  b2JointType type = m_joint->GetType();
  // Box2D keeps the impulses of the last step, and this factor turns them into forces: an impulse
  // of 0.5 with a factor of 60 reads as 30.
  float inverseStep = m_scene->InverseStep();
  switch (kind) {
    case kJointAnchorAX: return m_joint->GetAnchorA().x;
    case kJointAnchorAY: return m_joint->GetAnchorA().y;
    case kJointAnchorBX: return m_joint->GetAnchorB().x;
    case kJointAnchorBY: return m_joint->GetAnchorB().y;
    case kJointReactionForceX: return m_joint->GetReactionForce(inverseStep).x;
    case kJointReactionForceY: return m_joint->GetReactionForce(inverseStep).y;
    case kJointReactionTorque: return m_joint->GetReactionTorque(inverseStep);
    default: break;
  }
  if (type == e_revoluteJoint) {
    auto* j = static_cast<const b2RevoluteJoint*>(m_joint);
    switch (kind) {
      case kJointMotorSpeed: return j->GetMotorSpeed();
      case kJointAngle: return j->GetJointAngle();
      case kJointMotorTorque: return j->GetMotorTorque(inverseStep);
      case kJointLowerLimit: return Degrees(j->GetLowerLimit());
      case kJointUpperLimit: return Degrees(j->GetUpperLimit());
      case kJointLimitEnabled: return j->IsLimitEnabled() ? 1 : 0;
      default: return 0;
    }
  }
  if (type == e_prismaticJoint) {
    auto* j = static_cast<const b2PrismaticJoint*>(m_joint);
    switch (kind) {
      case kJointMotorSpeed: return j->GetMotorSpeed();
      case kJointTranslation: return j->GetJointTranslation();
      case kJointSpeed: return j->GetJointSpeed();
      case kJointMotorForce: return j->GetMotorForce(inverseStep);
      default: return 0;
    }
  }
  if (type == e_distanceJoint) {
    auto* j = static_cast<const b2DistanceJoint*>(m_joint);
    switch (kind) {
      case kJointLength1: return j->GetLength();
      case kJointDampingRatio: return m_dampingRatio;
      case kJointFrequency: return m_frequency;
      default: return 0;
    }
  }
  if (type == e_pulleyJoint) {
    auto* j = static_cast<const b2PulleyJoint*>(m_joint);
    switch (kind) {
      // These are the pulley's lengths at this moment, while the distance joint above gives the
      // rest length it was set to.
      case kJointLength1: return j->GetCurrentLengthA();
      case kJointLength2: return j->GetCurrentLengthB();
      default: return 0;
    }
  }
  return 0;
}

// A value that is not finite is reported and changes nothing. A kind that does not suit the
// joint's type is ignored without a report.
void CPhysicsJointRef::SetValue(int32_t kind, float value) {
  if (!std::isfinite(value)) {
    Physics_Report("physics_joint_set_value: the value must be a finite number");
    return;
  }
  b2JointType type = m_joint->GetType();
  if (type == e_revoluteJoint) {
    auto* j = static_cast<b2RevoluteJoint*>(m_joint);
    switch (kind) {
      case kJointMotorSpeed: j->SetMotorSpeed(value); return;
      case kJointMaxMotorTorque: j->SetMaxMotorTorque(value); return;
      case kJointLowerLimit:
      case kJointUpperLimit: {
        // Only one limit arrives at a time, so the other is read back and the pair is checked
        // together. With limits of 0 and 45, a lower limit of 60 is refused; to reach 60 and 90
        // the upper one must be set first.
        float lower = kind == kJointLowerLimit ? Radians(value) : j->GetLowerLimit();
        float upper = kind == kJointUpperLimit ? Radians(value) : j->GetUpperLimit();
        if (lower > upper) {
          Physics_Report("physics_joint_set_value: the lower limit must not be above the upper limit");
          return;
        }
        j->SetLimits(lower, upper);
        return;
      }
      case kJointLimitEnabled: j->EnableLimit(value > 0.5f); return;
      default: return;
    }
  }
  if (type == e_prismaticJoint) {
    auto* j = static_cast<b2PrismaticJoint*>(m_joint);
    if (kind == kJointMotorSpeed) j->SetMotorSpeed(value);
    if (kind == kJointMaxMotorForce) j->SetMaxMotorForce(value);
    return;
  }
  if (type == e_distanceJoint) {
    auto* j = static_cast<b2DistanceJoint*>(m_joint);
    // Other kinds return before the spring is applied again. A damping ratio set while the
    // frequency is 0 is stored, but the joint stays rigid until the frequency goes above 0.
    if (kind == kJointLength1) j->SetLength(value);
    else if (kind == kJointDampingRatio) m_dampingRatio = value;
    else if (kind == kJointFrequency) m_frequency = value;
    else return;
    ApplyDistanceSpring();
  }
}

// Joints without a motor are left alone and their bodies are not woken. For the others both bodies
// wake whatever the motor's state was, since a sleeping pair would not show the change.
void CPhysicsJointRef::EnableMotor(bool on) {
  b2JointType type = m_joint->GetType();
  if (type != e_revoluteJoint && type != e_prismaticJoint) return;
  m_joint->GetBodyA()->SetAwake(true);
  m_joint->GetBodyB()->SetAwake(true);
  if (type == e_revoluteJoint) static_cast<b2RevoluteJoint*>(m_joint)->EnableMotor(on);
  else static_cast<b2PrismaticJoint*>(m_joint)->EnableMotor(on);
}

int32_t CPhysicsScene::CreateDistanceJoint(const char* caller, b2Body* a, b2Body* b, b2Vec2 anchorA, b2Vec2 anchorB,
                                           bool collide) {
  if (!DifferentBodies(caller, a, b)) return -1;
  if (!Finite({anchorA.x, anchorA.y, anchorB.x, anchorB.y})) return Refuse(caller, "The anchors must be finite");
  b2DistanceJointDef def;
  // The anchors are world points, and their distance becomes the rest length: (0, 0) and (3, 4)
  // give 5. The joint starts rigid, which agrees with the wrapper's frequency of 0.
  def.Initialize(a, b, anchorA, anchorB);
  def.collideConnected = collide;
  return Created(this, def);
}

int32_t CPhysicsScene::CreateRevoluteJoint(const char* caller, b2Body* a, b2Body* b, b2Vec2 anchor,
                                           float lowerDegrees, float upperDegrees, bool enableLimit,
                                           float maxMotorTorque, float motorSpeed, bool enableMotor, bool collide) {
  if (!DifferentBodies(caller, a, b)) return -1;
  if (!Finite({anchor.x, anchor.y, lowerDegrees, upperDegrees, maxMotorTorque, motorSpeed}))
    return Refuse(caller, "The values must be finite");
  if (lowerDegrees > upperDegrees) return Refuse(caller, "The lower angle must not be above the upper angle");
  b2RevoluteJointDef def;
  // Initialize takes the bodies' present angles as the joint's zero, so limits of -45 and 45 are
  // measured from the pose at creation.
  def.Initialize(a, b, anchor);
  def.lowerAngle = Radians(lowerDegrees);
  def.upperAngle = Radians(upperDegrees);
  def.enableLimit = enableLimit;
  def.maxMotorTorque = maxMotorTorque;
  def.motorSpeed = motorSpeed;
  def.enableMotor = enableMotor;
  def.collideConnected = collide;
  return Created(this, def);
}

int32_t CPhysicsScene::CreatePrismaticJoint(const char* caller, b2Body* a, b2Body* b, b2Vec2 anchor, b2Vec2 axis,
                                            float lower, float upper, bool enableLimit, float maxMotorForce,
                                            float motorSpeed, bool enableMotor, bool collide) {
  if (!DifferentBodies(caller, a, b)) return -1;
  if (!Finite({anchor.x, anchor.y, axis.x, axis.y, lower, upper, maxMotorForce, motorSpeed}))
    return Refuse(caller, "The values must be finite");
  // Box2D normalises the axis, so only its direction counts, (0, 2) being the same as (0, 1), and
  // a zero axis has no direction to give.
  if (axis.Length() < b2_epsilon) return Refuse(caller, "The axis must not be zero");
  if (lower > upper) return Refuse(caller, "The lower translation must not be above the upper translation");
  b2PrismaticJointDef def;
  def.Initialize(a, b, anchor, axis);
  def.lowerTranslation = lower;
  def.upperTranslation = upper;
  def.enableLimit = enableLimit;
  def.maxMotorForce = maxMotorForce;
  def.motorSpeed = motorSpeed;
  def.enableMotor = enableMotor;
  def.collideConnected = collide;
  return Created(this, def);
}

int32_t CPhysicsScene::CreatePulleyJoint(const char* caller, b2Body* a, b2Body* b, b2Vec2 groundA, b2Vec2 groundB,
                                         b2Vec2 localAnchorA, b2Vec2 localAnchorB, float ratio, bool collide) {
  if (!DifferentBodies(caller, a, b)) return -1;
  if (!Finite({groundA.x, groundA.y, groundB.x, groundB.y, localAnchorA.x, localAnchorA.y, localAnchorB.x,
               localAnchorB.y, ratio}))
    return Refuse(caller, "The values must be finite");
  if (!(ratio > b2_epsilon)) return Refuse(caller, "The ratio must be above 0");
  b2PulleyJointDef def;
  // Initialize wants world anchors, so the local ones are converted from the bodies' present pose.
  // The rope lengths are measured there too: lengths 3 and 4 with ratio 2 fix the sum 3 + 2 * 4 =
  // 11 that the joint then keeps.
  def.Initialize(a, b, groundA, groundB, a->GetWorldPoint(localAnchorA), b->GetWorldPoint(localAnchorB), ratio);
  def.collideConnected = collide;
  return Created(this, def);
}

int32_t CPhysicsScene::CreateGearJoint(const char* caller, b2Body* a, b2Body* b, int32_t joint1, int32_t joint2,
                                       float ratio) {
  CPhysicsJointRef* first = CPhysicsJointRef::Find(joint1);
  CPhysicsJointRef* second = CPhysicsJointRef::Find(joint2);
  // The table spans all scenes, so an id may be valid and yet belong to another world, whose
  // joints cannot be geared here.
  if (!first || !second || first->Scene() != this || second->Scene() != this) {
    Physics_Report("A joint does not exist");
    return -1;
  }
  auto geared = [](const CPhysicsJointRef* ref) {
    b2JointType type = ref->Joint()->GetType();
    return type == e_revoluteJoint || type == e_prismaticJoint;
  };
  // Box2D gears only revolute and prismatic joints. Other types give -1 without a report.
  if (!geared(first) || !geared(second)) return -1;
  if (!DifferentBodies(caller, a, b)) return -1;
  // Unlike the pulley's ratio, this one may be 0 or negative.
  if (!Finite({ratio})) return Refuse(caller, "The ratio must be finite");
  b2GearJointDef def;
  def.bodyA = a;
  def.bodyB = b;
  def.joint1 = first->Joint();
  def.joint2 = second->Joint();
  def.ratio = ratio;
  def.collideConnected = false;
  return Created(this, def);
}
