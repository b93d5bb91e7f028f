/*
 * Runs a room's Box2D world and keeps it in step with the room's instances. A fixture definition
 * is checked for what would stop Box2D and then bound to an instance, whose first fixture also
 * makes its body. Body and instance then point at each other, through the body's user data and the
 * instance's physics_body, and both links must be cut together. Update follows paths, steps the
 * world, copies the bodies' poses to the instances and then dispatches contacts. Instances use
 * pixels and degrees, bodies metres and radians, with scale as metres per pixel and the angle's
 * sign turned round.
 */
#include "physics/Physics_Scene.h"

#include <cmath>
#include <cstdio>

#include "core/code/Error_Report.h"
#include "physics/Physics_Body.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Joint.h"
#include "world/instances/Instance_Class.h"
#include "world/objects/Object_Class.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Class.h"
#include "world/run/Run_Step.h"

namespace {

// Reads back the address BindFixture stored. A body made without one gives null, so callers check.
CRunInstance* InstanceOf(b2Body* body) { return reinterpret_cast<CRunInstance*>(body->GetUserData().pointer); }

bool NonNegativeFinite(float value) { return std::isfinite(value) && value >= 0; }

// What Box2D would stop the process on, for one definition bound to one instance. Reports the
// first problem and returns false.
bool DefinitionUsable(const CPhysicsFixtureDef& def, const CRunInstance* instance) {
  const char* name = Object_GetName(instance->object_index);
  char text[256];
  auto refuse = [&](const char* what) {
    std::snprintf(text, sizeof text, "Cannot bind fixture %d to %s: %s", def.Id(), name, what);
    Physics_Report(text);
    return false;
  };
  switch (def.Shape()) {
    case PhysicsShape::None: return refuse("the fixture has no shape");
    case PhysicsShape::Circle: {
      float r = static_cast<const b2CircleShape*>(def.BoxShape())->m_radius;
      if (!NonNegativeFinite(r)) return refuse("the radius must be a finite number, not below 0");
      break;
    }
    case PhysicsShape::Box: {
      const auto* box = static_cast<const b2PolygonShape*>(def.BoxShape());
      const b2Vec2* v = box->m_vertices;
      // Relies on the corner order of Box2D's SetAsBox, where the first edge is the width and the
      // second the height. Half sizes of 0.5 and 0.25 give 1 and 0.5, and a negative half size
      // gives a negative width, which is refused.
      float w = v[1].x - v[0].x, h = v[2].y - v[1].y;
      if (!std::isfinite(w) || !std::isfinite(h) || !(w > b2_linearSlop) || !(h > b2_linearSlop))
        return refuse("the box must have a finite size above 0");
      break;
    }
    case PhysicsShape::Edge: {
      // An edge keeps its two ends as its first two points.
      const b2Vec2& p = def.Points()[0];
      const b2Vec2& q = def.Points()[1];
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y))
        return refuse("the edge points must be finite numbers");
      if (!(b2Distance(p, q) > b2_linearSlop)) return refuse("the edge's two points must be apart");
      break;
    }
    case PhysicsShape::Polygon:
      // The count comes first because the winding test passes any list of fewer than 3 points.
      if (def.Points().size() <= 2) {
        std::snprintf(text, sizeof text, "Too few vertices in polygon shape fixture for %s", name);
        Code_Error_Report(text, true);
        return false;
      }
      if (!Physics_PolygonWindingOk(def.Points())) {
        std::snprintf(text, sizeof text,
                      "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", def.Id());
        Physics_Report(text);
        return false;
      }
      if (!Physics_PolygonSound(def.Points())) return refuse("the polygon's points are too close together");
      break;
  }
  if (!std::isfinite(def.density) || !std::isfinite(def.friction) || !std::isfinite(def.restitution))
    return refuse("density, friction and restitution must be finite numbers");
  if (!NonNegativeFinite(def.linearDamping) || !NonNegativeFinite(def.angularDamping))
    return refuse("damping must be a finite number, not below 0");
  // Box2D holds the group in 16 bits. Without this check 40000 would wrap to -25536, and a
  // negative group means never colliding instead of always.
  if (def.group < INT16_MIN || def.group > INT16_MAX) return refuse("the collision group is out of range");
  if (!std::isfinite(instance->x) || !std::isfinite(instance->y) || !std::isfinite(instance->image_angle))
    return refuse("the instance's position and angle must be finite numbers");
  return true;
}

// Box2D's own sums for a dynamic body's mass once the fixture is added (it keeps the newest
// fixture first), in its single precision: it stops the process when the inertia about the
// centre of mass does not stay above 0, and infinite or vanishing sums give infinite motion.
bool MassUsable(const b2Shape& shape, float density, const b2Body* body) {
  // Without a body yet, this must match the rule by which BindFixture chooses the type of a new
  // one.
  bool dynamic = body ? body->GetType() == b2_dynamicBody : density > 0;
  if (!dynamic || !(density > 0)) return true;  // Box2D sums the masses only for these
  float mass = 0, inertia = 0;
  // Holds the sum of mass times centre until it is divided by the total mass below.
  b2Vec2 centre(0, 0);
  bool finite = true;
  auto add = [&](const b2Shape& s, float d) {
    if (d == 0) return;
    b2MassData data;
    s.ComputeMass(&data, d);
    finite = finite && std::isfinite(data.mass) && std::isfinite(data.I) && data.center.IsValid();
    mass += data.mass;
    centre += data.mass * data.center;
    inertia += data.I;
  };
  add(shape, density);
  for (const b2Fixture* f = body ? body->GetFixtureList() : nullptr; f; f = f->GetNext())
    add(*f->GetShape(), f->GetDensity());
  if (!finite || !std::isfinite(mass) || !std::isfinite(inertia)) return false;
  if (mass > 0) {
    // A very small mass can pass the test above 0 and still have no finite inverse in single
    // precision, as with 1e-39.
    float inverse = 1.0f / mass;
    if (!std::isfinite(inverse)) return false;
    centre *= inverse;
  }
  if (!(inertia > 0) || (body && body->IsFixedRotation())) return true;  // Box2D leaves it without rotation
  // Moves the inertia from the body's origin to its centre of mass. A small shape far from the
  // origin can vanish in the rounding: mass 1 at (1000, 0) with 0.01 of its own sums to 1000000,
  // and taking away 1000000 leaves 0, which is refused.
  inertia -= mass * b2Dot(centre, centre);
  return inertia > 0 && std::isfinite(1.0f / inertia);
}

}  // namespace

CPhysicsScene::CPhysicsScene(float scaleValue, int32_t speed)
    : updateSpeed(speed),
      scale(scaleValue),
      m_world(b2Vec2(0, 10)),
      m_debugRender(this),
      m_listener(this) {
  m_contacts.reserve(10);
  m_world.SetAllowSleeping(true);
  // Forces the game applies hold for every sub-step of a game step; they are cleared after it.
  m_world.SetAutoClearForces(false);
  // The world keeps the addresses of these members, and some of them hold the scene's own address,
  // so a scene must stay where it was made. CopyConstruct builds a new one for that reason.
  m_world.SetContactListener(&m_listener);
  m_world.SetContactFilter(&m_filter);
  m_world.SetDestructionListener(&m_destruction);
  m_world.SetDebugDraw(&m_debugRender);
}

// Carries over scale, update speed, iterations and gravity. Bodies, joints and contacts stay with
// the source.
CPhysicsScene* CPhysicsScene::CopyConstruct(const CPhysicsScene& other) {
  auto* scene = new CPhysicsScene(other.scale, other.updateSpeed);
  scene->iterations = other.iterations;
  scene->m_world.SetGravity(other.m_world.GetGravity());
  return scene;
}

CPhysicsScene::~CPhysicsScene() {
  m_world.SetContactListener(nullptr);
  m_world.SetDestructionListener(nullptr);
  // The world takes its bodies and joints with it; nothing may keep pointing into it.
  for (b2Body* body = m_world.GetBodyList(); body; body = body->GetNext()) {
    CRunInstance* instance = InstanceOf(body);
    if (!instance) continue;
    // The wrapper goes and the pointer is cleared, so an instance that outlives the scene reads as
    // having no body.
    delete Physics_BodyOf(instance);
    instance->physics_body = nullptr;
  }
  CPhysicsJointRef::ForgetScene(this);
}

void CPhysicsScene::Update(CRunRoom* room, int32_t roomSpeed, bool followPaths) {
  // StepWorld divides by the room speed, so 0 must not get past here.
  if (roomSpeed <= 0) return;
  // Paths come before the pause test, so instances keep following them while the physics is
  // paused.
  if (followPaths && room) FollowPaths(room);
  if (paused) return;
  if (updateSpeed > 0) StepWorld(roomSpeed);
  m_world.ClearForces();
  // Instances get their new poses before contacts go out, so the code that handles a contact sees
  // them where the step left them. By then Step has returned and Box2D accepts changes to its
  // bodies again.
  BodiesToInstances();
  DispatchContacts();
}

// update speed / room speed sub-steps of 1 / update speed, the last one shorter, make one room step
// of time; a speed that would need more sub-steps than a game step may take makes that time in
// that many equal ones.
void CPhysicsScene::StepWorld(int32_t roomSpeed) {
  // The number of sub-steps in one room step, fraction included: an update speed of 100 in a room
  // at 30 gives about 3.33.
  float d = static_cast<float>(updateSpeed) / static_cast<float>(roomSpeed);
  if (d > kPhysicsMaxSubSteps) {
    float dt = 1.0f / (static_cast<float>(roomSpeed) * kPhysicsMaxSubSteps);
    for (int32_t i = 0; i < kPhysicsMaxSubSteps; ++i) m_world.Step(dt, iterations, iterations);
    return;
  }
  float inverse = 1.0f / static_cast<float>(updateSpeed);
  // For 3.33 this makes three steps of 0.01 and one of about 0.0033, together 1/30 of a second.
  // With an update speed below the room speed there is a single shorter step.
  for (; d > 0; d -= 1) m_world.Step(d > 1 ? inverse : d * inverse, iterations, iterations);
}

void CPhysicsScene::FollowPaths(CRunRoom* room) {
  for (CRunInstance* i = room->m_active.first; i;) {
    // Read before the event runs, since its code may change the list around this instance.
    CRunInstance* next = i->next;
    if (i->path_index >= 0) {
      if (i->StepPath()) PerformInstanceEvent(i, i, ev_other, ev_end_of_path);
      CPhysicsBodyRef* ref = Physics_BodyOf(i);
      // A dynamic body is moved by the solver alone, and BodiesToInstances puts its instance back
      // at the body's position. Other bodies follow the path: 100 pixels at a scale of 0.1 is 10
      // metres.
      if (ref && ref->Body()->GetType() != b2_dynamicBody) ref->SetPosition(i->x * scale, i->y * scale);
    }
    i = next;
  }
}

// Undoes the conversions of BindFixture: at a scale of 0.1, 10 metres is 100 pixels, and a quarter
// turn of the body gives an image angle of -90. Static and sleeping bodies are written back too.
void CPhysicsScene::BodiesToInstances() {
  float inverse = 1.0f / scale;
  for (b2Body* body = m_world.GetBodyList(); body; body = body->GetNext()) {
    CRunInstance* instance = InstanceOf(body);
    if (!instance) continue;
    const b2Vec2& p = body->GetPosition();
    instance->SetPosition(p.x * inverse, p.y * inverse);
    instance->SetImageAngle(-(body->GetAngle() * 180.0f / kPhysicsPi));
    instance->bbox_dirty = 1;
  }
}

void CPhysicsScene::SetGravity(float x, float y) {
  if (!Physics_Finite("physics_world_gravity", "gravity", {x, y})) return;
  m_world.SetGravity(b2Vec2(x, y));
  // Sleeping bodies do not feel gravity until woken, so a new pull must wake them. Zero gravity
  // gives them nothing to react to.
  if (x == 0 && y == 0) return;
  for (b2Body* body = m_world.GetBodyList(); body; body = body->GetNext())
    if (body->GetType() == b2_dynamicBody && !body->IsAwake()) body->SetAwake(true);
}

void CPhysicsScene::DestroyBody(CPhysicsBodyRef* ref) {
  // Comes first, while the body can still be read. The wrapper itself is not freed here.
  ForgetBody(ref->Body());
  m_world.DestroyBody(ref->Body());
}

// Every check runs before anything is made, so a false result leaves the instance as it was. On an
// instance that already has a body only the fixture is added: the definition's damping, awake and
// kinematic settings count just for the first one.
bool CPhysicsScene::BindFixture(CPhysicsFixtureDef* def, CRunInstance* instance) {
  if (!def || !instance || !DefinitionUsable(*def, instance)) return false;
  CPhysicsBodyRef* ref = Physics_BodyOf(instance);
  // Declared out here because shape may point to it until CreateFixture has cloned it.
  b2PolygonShape polygon;
  const b2Shape* shape = def->BoxShape();
  if (def->Shape() == PhysicsShape::Polygon) {
    polygon.Set(def->Points().data(), static_cast<int32>(def->Points().size()));
    polygon.m_radius = shape->m_radius;
    shape = &polygon;
  }
  if (!MassUsable(*shape, def->density, ref ? ref->Body() : nullptr)) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Cannot bind fixture %d to %s: the body's mass and inertia would not be finite numbers above 0",
                  def->Id(), Object_GetName(instance->object_index));
    Physics_Report(text);
    return false;
  }
  int32_t slot = GetCategory(instance->object_index);
  b2FixtureDef fixture;
  fixture.shape = shape;
  fixture.density = def->density;
  fixture.friction = def->friction;
  fixture.restitution = def->restitution;
  fixture.isSensor = def->sensor;
  fixture.filter.groupIndex = static_cast<int16>(def->group);
  // Category and mask travel in the fixture's user data, while Box2D's own filter gets only the
  // group. An object without a category slot gets empty words.
  fixture.userData.pointer = slot >= 0 ? Physics_FilterWords(m_categories[slot].bit, m_categories[slot].mask)
                                       : Physics_FilterWords(0, 0);

  if (ref) {
    ref->Body()->CreateFixture(&fixture);
    return true;
  }
  b2BodyDef body;
  // The type is settled by the first fixture. A later one with density does not turn a static body
  // into a dynamic one.
  body.type = def->density > 0 ? b2_dynamicBody : def->kinematic ? b2_kinematicBody : b2_staticBody;
  body.position.Set(instance->x * scale, instance->y * scale);
  body.angle = -instance->image_angle * kPhysicsPi / 180.0f;
  body.linearDamping = def->linearDamping;
  body.angularDamping = def->angularDamping;
  body.awake = def->awake;
  body.allowSleep = true;
  body.enabled = true;
  // The body holds the bare address, so the instance must not move in memory or be freed while the
  // body exists.
  body.userData.pointer = reinterpret_cast<uintptr_t>(instance);
  b2Body* created = m_world.CreateBody(&body);
  created->CreateFixture(&fixture);
  instance->physics_body = new CPhysicsBodyRef(this, created, slot);
  RefreshFilters();
  return true;
}

// The flags are set for this one draw and cleared afterwards, so they do not carry over to a later
// one.
void CPhysicsScene::DrawDebug(int32_t scriptFlags) {
  m_debugRender.SetFlags(Physics_DebugDrawFlags(scriptFlags));
  m_world.DebugDraw();
  m_debugRender.SetFlags(0);
}
