// The physics world of one room: a Box2D world stepped from the room's motion stage, its 32
// collision categories, the contacts gathered during a step and the debug renderer.
#pragma once
#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "physics/Physics_Debug.h"

class CRunInstance;
class CRunRoom;
class CPhysicsBodyRef;
class CPhysicsFixtureDef;
class CPhysicsScene;

constexpr int kPhysicsCategories = 32;
constexpr int kContactManifolds = 8;
constexpr float kPhysicsPi = 3.1415927f;
// Far beyond what a game needs (Box2D is tuned for 30 to 240 steps a second and about 10
// iterations), and low enough that a step of the game cannot stall: a faster world takes its room
// step of time in this many sub-steps.
constexpr int32_t kPhysicsMaxSubSteps = 1000;
constexpr int32_t kPhysicsMaxIterations = 1000;

// One collision category slot: the object that owns it (-1 free), its bit and the bits it meets.
struct PhysicsCategory {
  int32_t object = -1;
  uint32_t bit = 0;
  uint32_t mask = 0;
};

// The touching fixture pairs of one step, with every manifold Box2D solved for them.
struct PhysicsContact {
  int32_t manifoldCount = 0;
  b2Fixture* fixtureA = nullptr;
  b2Fixture* fixtureB = nullptr;
  // Kept so that a destroyed body's entries can be dropped without reading its freed fixtures.
  b2Body* bodyA = nullptr;
  b2Body* bodyB = nullptr;
  CRunInstance* instanceA = nullptr;
  CRunInstance* instanceB = nullptr;
  b2Manifold manifolds[kContactManifolds];
  b2WorldManifold worldManifolds[kContactManifolds];
};

// Box2D's filter bits are 16 wide; the 32-bit category and mask words live in the fixture's user
// data (mask in the high half, category in the low half).
uintptr_t Physics_FilterWords(uint32_t category, uint32_t mask);
uint32_t Physics_FixtureCategory(b2Fixture* fixture);
uint32_t Physics_FixtureMask(b2Fixture* fixture);

class CRunnerContactListener : public b2ContactListener {
 public:
  explicit CRunnerContactListener(CPhysicsScene* scene) : m_scene(scene) {}
  void BeginContact(b2Contact* contact) override;
  void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

 private:
  CPhysicsScene* m_scene;
};

// The group rule on 16-bit group indices and the category rule on the 32-bit words.
class CRunnerContactFilter : public b2ContactFilter {
 public:
  bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};

// Joints that Box2D destroys along with a body leave the joint table.
class CRunnerDestructionListener : public b2DestructionListener {
 public:
  void SayGoodbye(b2Joint* joint) override;
  void SayGoodbye(b2Fixture*) override {}
};

class CPhysicsScene {
 public:
  CPhysicsScene(float scale, int32_t updateSpeed);
  ~CPhysicsScene();
  CPhysicsScene(const CPhysicsScene&) = delete;
  CPhysicsScene& operator=(const CPhysicsScene&) = delete;
  // Same settings and gravity, a new empty world and free categories.
  static CPhysicsScene* CopyConstruct(const CPhysicsScene& other);

  // One game step of the room: paths, the world's sub-steps, bodies to instances, then events.
  void Update(CRunRoom* room, int32_t roomSpeed, bool followPaths);
  void SetGravity(float x, float y);
  // Forgets the body's contacts and removes it from the world (the reference stays with its owner).
  void DestroyBody(CPhysicsBodyRef* ref);
  // Gives the instance a body on its first fixture, else one more fixture; false when refused.
  bool BindFixture(CPhysicsFixtureDef* definition, CRunInstance* instance);
  void DrawDebug(int32_t scriptFlags);

  // Categories and contacts.
  int32_t GetCategory(int32_t object);
  const PhysicsCategory& Category(int32_t slot) const { return m_categories[slot]; }
  void RefreshFilters();
  void PushContact(b2Contact* contact);
  bool PopContact(PhysicsContact* out);
  void DispatchContacts();
  int32_t GetCollisionPointCount(const CRunInstance* instance) const;
  bool GetCollisionPoint(const CRunInstance* instance, int32_t n, float* x, float* y) const;
  bool GetCollisionNormal(const CRunInstance* instance, int32_t n, float* x, float* y) const;
  int32_t ContactCount() const { return static_cast<int32_t>(m_contacts.size()); }

  // Joints; each gives the new joint's id, or -1 when refused (reported by the caller's name).
  int32_t CreateDistanceJoint(const char* caller, b2Body* a, b2Body* b, b2Vec2 anchorA, b2Vec2 anchorB,
                              bool collide);
  int32_t CreateRevoluteJoint(const char* caller, b2Body* a, b2Body* b, b2Vec2 anchor, float lowerDegrees,
                              float upperDegrees, bool enableLimit, float maxMotorTorque, float motorSpeed,
                              bool enableMotor, bool collide);
  int32_t CreatePrismaticJoint(const char* caller, b2Body* a, b2Body* b, b2Vec2 anchor, b2Vec2 axis, float lower,
                               float upper, bool enableLimit, float maxMotorForce, float motorSpeed, bool enableMotor,
                               bool collide);
  int32_t CreatePulleyJoint(const char* caller, b2Body* a, b2Body* b, b2Vec2 groundA, b2Vec2 groundB,
                            b2Vec2 localAnchorA, b2Vec2 localAnchorB, float ratio, bool collide);
  int32_t CreateGearJoint(const char* caller, b2Body* a, b2Body* b, int32_t joint1, int32_t joint2, float ratio);

  b2World& World() { return m_world; }
  const b2World& World() const { return m_world; }
  // 1 / update speed; 0 for a speed of 0, with which the world does not step and so applies no
  // force (it is never divided by).
  float InverseStep() const { return updateSpeed != 0 ? 1.0f / static_cast<float>(updateSpeed) : 0.0f; }

  int32_t updateSpeed;
  int32_t iterations = 10;
  float scale;  // metres per pixel
  bool paused = false;

 private:
  void StepWorld(int32_t roomSpeed);
  void FollowPaths(CRunRoom* room);
  void BodiesToInstances();
  void ForgetBody(const b2Body* body);
  int32_t OwnerOf(int32_t object) const;

  // The stack, and where each fixture pair stands in it (so a step's many contacts are found
  // without walking the stack).
  std::vector<PhysicsContact> m_contacts;
  std::unordered_map<uint64_t, int32_t> m_contactIndex;
  PhysicsContact* m_currentContact = nullptr;
  b2World m_world;
  CPhysicsDebugRender m_debugRender;
  CRunnerContactListener m_listener;
  CRunnerContactFilter m_filter;
  CRunnerDestructionListener m_destruction;
  PhysicsCategory m_categories[kPhysicsCategories];
};
