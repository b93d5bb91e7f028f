// What the world asks of the physics layer: rooms' worlds, instances' bodies and fixtures from
// their objects' settings, the phy_* variables and the motion stage.
#include <cmath>
#include <cstdio>

#include "physics/Function_Physics.h"
#include "physics/Physics_Body.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Scene.h"
#include "world/instances/Instance_Class.h"
#include "world/instances/Instance_Hooks.h"
#include "world/rooms/Room_Class.h"
#include "world/run/Run_Hooks.h"
#include "world/variables/Variable_BuiltIn.h"

namespace {

// An instance's fixture from its object's settings (shapes already in metres).
void BindObjectFixture(CRunInstance* instance, CRunRoom* room, const PhysicsFixtureDesc& desc) {
  // A room without a physics scene gives the instance no body, and nothing is reported.
  if (!room || !room->m_physicsScene) return;
  // The definition lives only for this call and never enters the fixture table, whose ids start at
  // 1, so a report about it names fixture 0. Box2D clones the shape when the fixture is made, so
  // nothing points back here.
  CPhysicsFixtureDef def(0);
  if (desc.circle) {
    def.SetCircleShape(desc.radius);
  } else {
    def.SetPolygonShape();
    // The result of AddPoint is not needed: BindFixture checks the finished polygon as a whole and
    // refuses one that is too short, wrongly wound or unsound.
    for (const auto& [x, y] : desc.points) def.AddPoint(x, y);
  }
  def.linearDamping = desc.linearDamping;
  def.angularDamping = desc.angularDamping;
  def.sensor = desc.sensor;
  def.group = desc.collisionGroup;
  def.density = desc.density;
  def.restitution = desc.restitution;
  def.friction = desc.friction;
  def.awake = desc.awake;
  // This counts only while the density is not above 0. BindFixture looks at density first, so 0.5
  // with kinematic set still makes a dynamic body.
  if (desc.kinematic) def.kinematic = true;
  room->m_physicsScene->BindFixture(&def, instance);
}

// Gives a new scene, which freeScene later deletes, or null after a report. The scale test is
// written as a negation so that NaN fails it too.
CPhysicsScene* CreateScene(const char* roomName, float pixelsToMetres, int32_t roomSpeed, int32_t gravityX,
                           int32_t gravityY) {
  // Positions are divided by the scale on their way back to the instances.
  if (!(pixelsToMetres > 0) || !std::isfinite(pixelsToMetres)) {
    char text[512];
    std::snprintf(text, sizeof text, "Room %s: The physics world's pixels to metres value must be a finite number above 0",
                  roomName ? roomName : "");
    Physics_Report(text);
    return nullptr;
  }
  auto* scene = new CPhysicsScene(pixelsToMetres, roomSpeed);
  scene->SetGravity(static_cast<float>(gravityX), static_cast<float>(gravityY));
  return scene;
}

// Returns false and leaves the output untouched for an instance without a body. Values stay in
// Box2D's metres and radians.
bool ReadBody(CRunInstance* instance, PhysicsBodyState* out) {
  CPhysicsBodyRef* ref = Physics_BodyOf(instance);
  if (!ref) return false;
  const b2Body* body = ref->Body();
  out->type = body->GetType() == b2_dynamicBody ? 2 : body->GetType() == b2_kinematicBody ? 1 : 0;
  out->awake = body->IsAwake();
  out->bullet = body->IsBullet();
  out->fixedRotation = body->IsFixedRotation();
  out->active = body->IsEnabled();
  out->x = body->GetPosition().x;
  out->y = body->GetPosition().y;
  out->angle = body->GetAngle();
  out->linearX = body->GetLinearVelocity().x;
  out->linearY = body->GetLinearVelocity().y;
  out->angular = body->GetAngularVelocity();
  // Kept in a local because the inertia shift below needs it: with mass 2, centre (3, 0) and 20
  // about the origin, the inertia about the centre is 20 - 2 * 9 = 2.
  b2Vec2 local = body->GetLocalCenter();
  out->localCentreX = local.x;
  out->localCentreY = local.y;
  out->worldCentreX = body->GetWorldCenter().x;
  out->worldCentreY = body->GetWorldCenter().y;
  out->mass = body->GetMass();
  // Box2D gives the inertia about the body's origin; the variables take it about the centre.
  out->inertia = body->GetInertia() - out->mass * b2Dot(local, local);
  return true;
}

// Runs the operation at once, or not at all without a body, so the lambdas below may capture their
// arguments by reference.
template <typename Operation>
void WithBody(CRunInstance* instance, Operation operation) {
  if (CPhysicsBodyRef* ref = Physics_BodyOf(instance)) operation(ref);
}

}  // namespace

void Physics_InstallHooks() {
  WorldPhysicsHooks world;
  world.bindFixture = BindObjectFixture;
  world.destroyBody = Physics_DestroyInstanceBody;
  world.setBodyActive = [](CRunInstance* i, bool active) { WithBody(i, [&](auto* r) { r->SetInstanceActive(active); }); };
  world.createScene = CreateScene;
  world.sceneScale = [](const CPhysicsScene* scene) { return scene->scale; };
  // The copy takes the scene's settings and none of its bodies or joints.
  world.copyScene = [](const CPhysicsScene* source) { return CPhysicsScene::CopyConstruct(*source); };
  world.freeScene = [](CPhysicsScene* scene) { delete scene; };
  World_SetPhysicsHooks(world);

  PhysicsVariableHooks variables;
  variables.readBody = ReadBody;
  variables.worldScale = [](CPhysicsScene* scene) { return scene->scale; };
  variables.setPosition = [](CRunInstance* i, float x, float y) { WithBody(i, [&](auto* r) { r->SetPosition(x, y); }); };
  variables.setRotation = [](CRunInstance* i, float d) { WithBody(i, [&](auto* r) { r->SetRotation(d); }); };
  variables.setLinearVelocity = [](CRunInstance* i, float x, float y) {
    WithBody(i, [&](auto* r) { r->SetLinearVelocity(x, y); });
  };
  variables.setAngularVelocity = [](CRunInstance* i, float d) {
    WithBody(i, [&](auto* r) { r->SetAngularVelocity(d); });
  };
  variables.setBullet = [](CRunInstance* i, bool on) { WithBody(i, [&](auto* r) { r->Body()->SetBullet(on); }); };
  variables.setFixedRotation = [](CRunInstance* i, bool on) {
    WithBody(i, [&](auto* r) { r->Body()->SetFixedRotation(on); });
  };
  // Writes Box2D's enabled flag directly, while setBodyActive above goes through the wrapper's
  // SetInstanceActive.
  variables.setActive = [](CRunInstance* i, bool on) { WithBody(i, [&](auto* r) { r->Body()->SetEnabled(on); }); };
  variables.collisionPointCount = [](CPhysicsScene* scene, CRunInstance* i) { return scene->GetCollisionPointCount(i); };
  variables.collisionPoint = [](CPhysicsScene* scene, CRunInstance* i, int32_t n, float* x, float* y) {
    return scene->GetCollisionPoint(i, n, x, y);
  };
  variables.collisionNormal = [](CPhysicsScene* scene, CRunInstance* i, int32_t n, float* x, float* y) {
    return scene->GetCollisionNormal(i, n, x, y);
  };
  Variable_SetPhysicsHooks(variables);

  // Starts from the hooks already set, so installing the physics update keeps the other run hooks.
  RunHooks run = Run_Hooks();
  // False means the room has no physics scene. True means Update was called, even if it returned
  // early for a paused scene or a room speed of 0.
  run.physicsUpdate = [](CRunRoom* room, int32_t roomSpeed, bool paths) {
    if (!room->m_physicsScene) return false;
    room->m_physicsScene->Update(room, roomSpeed, paths);
    return true;
  };
  Run_SetHooks(run);
}
