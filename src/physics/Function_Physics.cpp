// The physics built-ins: the current room's world, fixture definitions and binding, forces and
// mass, overlap tests, joints and debug drawing.
#include "physics/Function_Physics.h"

#include <cmath>
#include <cstdio>

#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/values/Number_Convert.h"
#include "core/variables/Variable_Access.h"
#include "physics/Physics_Body.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_Scene.h"
#include "world/instances/Instance_Class.h"
#include "world/instances/Instance_Hash.h"
#include "world/instances/Instance_Hooks.h"
#include "world/objects/Object_Class.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Hooks.h"
#include "world/variables/Variable_BuiltIn.h"

namespace {

constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoJoint = "A joint does not exist";

// Gives every built-in the one signature that the function table expects. The argument count is
// left unnamed, so a routine relies on the count registered for it in kEntries when it indexes
// args.
#define BUILTIN(name)                                                                                  \
  void name([[maybe_unused]] ScriptValue& result, [[maybe_unused]] CRunInstance* self,                 \
            [[maybe_unused]] CRunInstance* other, int, [[maybe_unused]] ScriptValue* args)

// Used for ids, selectors and whole-number settings, so a script value slightly off a whole number
// still names the right thing.
int32_t Int(const ScriptValue* args, int i) { return Convert::RoundToInt32(args[i].real); }
float Real(const ScriptValue* args, int i) { return Convert::ToFloat(args[i].real); }
// True above one half: 0.5 is false and 0.6 is true.
bool Flag(const ScriptValue* args, int i) { return args[i].real > 0.5; }
// Rounds first, so the test then means a whole number of 1 or more; 0 and negative values are
// false.
bool IntFlag(const ScriptValue* args, int i) { return Int(args, i) > 0.5; }
void SetReal(ScriptValue& result, double value) {
  result.kind = VALUE_REAL;
  result.real = value;
}

void Report(const char* text) { Code_Error_Report(text, false); }

// Looked up on each call, as the current room can change between calls. It reports nothing, which
// lets callers with their own message use it.
CPhysicsScene* CurrentScene() {
  CRunRoom* room = Room_Current();
  return room ? room->m_physicsScene : nullptr;
}

// The current scene, or null after reporting E2.
CPhysicsScene* SceneOrReport() {
  CPhysicsScene* scene = CurrentScene();
  if (!scene) Report(kNoWorld);
  return scene;
}

// The scene when there is a room and it has one; E3 without a room, E2 without a scene.
CPhysicsScene* RoomSceneOrReport() {
  if (!Room_Current()) {
    Report(kNoRoom);
    return nullptr;
  }
  return SceneOrReport();
}

// Argument 0 is the fixture id in every built-in that calls this. After a null the caller just
// returns, since the error is already reported.
CPhysicsFixtureDef* FixtureOrReport(const ScriptValue* args) {
  CPhysicsFixtureDef* def = PhysicsFixture_Find(Int(args, 0));
  if (!def) Report(kNoFixture);
  return def;
}

// Instances that are marked or deactivated are passed over when a whole room or object is walked.
bool Alive(const CRunInstance* i) { return i && !i->marked && !i->deactivated; }

// Visits the instances a bind or overlap target names: -1 self, -3 every alive instance of the
// room, an instance id, or the alive instances of an object. False when the id names none.
template <typename Visit>
bool VisitTarget(CRunInstance* self, int32_t target, Visit visit) {
  // The visitor returns true to stop the walk. VisitTarget's own result tells only whether the
  // target could be resolved, not whether anything was visited: a null self still gives true.
  if (target == -1) {
    if (self) visit(self);
    return true;
  }
  if (target == kTargetAll) {
    CRunRoom* room = Room_Current();
    for (CRunInstance* i = room ? room->m_active.first : nullptr; i;) {
      // The next link is read before the visit, so the walk does not depend on the current
      // instance's link afterwards.
      CRunInstance* next = i->next;
      if (Alive(i) && visit(i)) break;
      i = next;
    }
    return true;
  }
  if (target >= kTargetInstanceBase) {
    // A single id is looked up directly and is the one case that can give false. The Alive test is
    // not applied here.
    CRunInstance* i = g_InstanceHash.Find(target);
    if (!i) return false;
    visit(i);
    return true;
  }
  // An index without an object, or an object without instances, visits nothing and still gives
  // true, so callers do not report it.
  if (CObjectDef* object = Object_Get(target)) {
    for (auto* node = object->m_instances.First(); node;) {
      auto* next = node->next;
      if (Alive(node->value) && visit(node->value)) break;
      node = next;
    }
  }
  return true;
}

// Self's body in the current scene: E4 without a body, then E2 without a scene.
CPhysicsBodyRef* SelfBodyOrReport(CRunInstance* self, CPhysicsScene** scene) {
  // On success both the returned body and *scene are non-null, so callers test only the return
  // value before using the scene's scale.
  CPhysicsBodyRef* ref = Physics_BodyOf(self);
  if (!ref) {
    Report(kNoBody);
    return nullptr;
  }
  *scene = SceneOrReport();
  return *scene ? ref : nullptr;
}

BUILTIN(physics_world_create) {
  CRunRoom* room = Room_Current();
  if (!room) {
    Report(kNoRoom);
    return;
  }
  float scale = Real(args, 0);
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // too. Lengths are multiplied by the scale and debug drawing divides by it, so zero must not get
  // through.
  if (!(scale > 0) || !std::isfinite(scale)) {
    Report("physics_world_create: The scale must be a finite number above 0");
    return;
  }
  // A second call keeps the existing world and changes only its scale and update speed. Nothing
  // here resizes shapes that were already converted: a length of 32 made at scale 0.1 stays 3.2,
  // while a new one at 0.05 becomes 1.6.
  if (room->m_physicsScene) {
    room->m_physicsScene->scale = scale;
    room->m_physicsScene->updateSpeed = room->m_speed;
    return;
  }
  room->m_physicsScene = new CPhysicsScene(scale, room->m_speed);
}

BUILTIN(physics_world_gravity) {
  // Gravity is handed over as given; unlike positions and sizes it is not multiplied by the scale.
  if (CPhysicsScene* scene = RoomSceneOrReport()) scene->SetGravity(Real(args, 0), Real(args, 1));
}

BUILTIN(physics_world_update_speed) {
  CPhysicsScene* scene = RoomSceneOrReport();
  if (!scene) return;
  scene->updateSpeed = Int(args, 0);
}

BUILTIN(physics_world_update_iterations) {
  CPhysicsScene* scene = RoomSceneOrReport();
  if (!scene) return;
  int32_t iterations = Int(args, 0);
  // The limit itself is allowed: 1000 is stored, while 1001 is reported and the previous setting
  // stays.
  if (iterations > kPhysicsMaxIterations) {
    Report("physics_world_update_iterations: The iterations must be at most 1000");
    return;
  }
  scene->iterations = iterations;
}

BUILTIN(physics_world_draw_debug) {
  // The flags go through TruncToInt32 instead of the rounding in Int, so a fraction is cut off:
  // 2.9 gives 2, not 3.
  if (CPhysicsScene* scene = SceneOrReport()) scene->DrawDebug(Convert::TruncToInt32(args[0].real));
}

BUILTIN(physics_pause_enable) {
  // Uses the silent lookup because it reports its own text; SceneOrReport would add a second
  // error.
  CPhysicsScene* scene = CurrentScene();
  if (!scene) {
    Report("physics_pause_enable() The current room does not have a physics world representation");
    return;
  }
  scene->paused = Flag(args, 0);
}

// The script receives the id, not the object, and passes it back as argument 0 of the other
// fixture built-ins.
BUILTIN(physics_fixture_create) { SetReal(result, PhysicsFixture_Create()->Id()); }

BUILTIN(physics_fixture_set_kinematic) {
  // Takes no on/off argument: the flag can be set here but not cleared.
  if (CPhysicsFixtureDef* def = FixtureOrReport(args)) def->kinematic = true;
}
BUILTIN(physics_fixture_set_awake) {
  if (CPhysicsFixtureDef* def = FixtureOrReport(args)) def->awake = Flag(args, 1);
}
BUILTIN(physics_fixture_set_density) {
  if (CPhysicsFixtureDef* def = FixtureOrReport(args)) def->density = Real(args, 1);
}
BUILTIN(physics_fixture_set_restitution) {
  if (CPhysicsFixtureDef* def = FixtureOrReport(args)) def->restitution = Real(args, 1);
}
BUILTIN(physics_fixture_set_friction) {
  if (CPhysicsFixtureDef* def = FixtureOrReport(args)) def->friction = Real(args, 1);
}
BUILTIN(physics_fixture_set_collision_group) {
  CPhysicsFixtureDef* def = FixtureOrReport(args);
  if (!def) return;
  // Checked after rounding and before narrowing. In 16 bits 40000 would wrap to -25536, and Box2D
  // treats the sign as meaning: fixtures sharing a positive group always collide, those sharing a
  // negative one never do.
  int32_t group = Int(args, 1);
  // Box2D keeps the group in 16 bits.
  if (group < INT16_MIN || group > INT16_MAX) {
    Report("physics_fixture_set_collision_group: The group must be from -32768 to 32767");
    return;
  }
  def->group = group;
}
BUILTIN(physics_fixture_set_sensor) {
  if (CPhysicsFixtureDef* def = FixtureOrReport(args)) def->sensor = Flag(args, 1);
}
BUILTIN(physics_fixture_set_linear_damping) {
  if (CPhysicsFixtureDef* def = FixtureOrReport(args)) def->linearDamping = Real(args, 1);
}
BUILTIN(physics_fixture_set_angular_damping) {
  if (CPhysicsFixtureDef* def = FixtureOrReport(args)) def->angularDamping = Real(args, 1);
}

// Shape sizes are converted when they are set, with the current room's scale, so the world has to
// exist first. At scale 0.1 a radius of 16 is stored as 1.6. The scene is looked up only for a
// valid fixture, so at most one error is reported.
BUILTIN(physics_fixture_set_circle_shape) {
  CPhysicsFixtureDef* def = FixtureOrReport(args);
  CPhysicsScene* scene = def ? SceneOrReport() : nullptr;
  if (scene) def->SetCircleShape(Real(args, 1) * scene->scale);
}
BUILTIN(physics_fixture_set_box_shape) {
  CPhysicsFixtureDef* def = FixtureOrReport(args);
  CPhysicsScene* scene = def ? SceneOrReport() : nullptr;
  if (scene) def->SetBoxShape(Real(args, 1) * scene->scale, Real(args, 2) * scene->scale);
}
BUILTIN(physics_fixture_set_polygon_shape) {
  // Needs no world, since no length is given yet; the corners follow through
  // physics_fixture_add_point, which does the scaling.
  if (CPhysicsFixtureDef* def = FixtureOrReport(args)) def->SetPolygonShape();
}
BUILTIN(physics_fixture_set_edge_shape) {
  CPhysicsFixtureDef* def = FixtureOrReport(args);
  CPhysicsScene* scene = def ? SceneOrReport() : nullptr;
  if (!scene) return;
  float s = scene->scale;
  // Two points, (1, 2) and (3, 4) by argument index, all four coordinates scaled.
  def->SetEdgeShape(Real(args, 1) * s, Real(args, 2) * s, Real(args, 3) * s, Real(args, 4) * s);
}
BUILTIN(physics_fixture_add_point) {
  CPhysicsFixtureDef* def = FixtureOrReport(args);
  CPhysicsScene* scene = def ? SceneOrReport() : nullptr;
  // A null scene skips AddPoint and this report, because the missing fixture or world was reported
  // already.
  if (scene && !def->AddPoint(Real(args, 1) * scene->scale, Real(args, 2) * scene->scale))
    Report("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

BUILTIN(physics_fixture_bind) {
  CPhysicsFixtureDef* def = FixtureOrReport(args);
  if (!def) return;
  CPhysicsScene* scene = CurrentScene();
  if (!scene) {
    Report("Cannot bind a fixture if no physics world exists for the current room");
    return;
  }
  // The visitor returns false so that the walk goes on and every instance of the target gets the
  // fixture.
  bool found = VisitTarget(self, Int(args, 1), [&](CRunInstance* i) {
    scene->BindFixture(def, i);
    return false;
  });
  if (!found) Report("  is not valid.");
}

// An id that names no fixture is not reported here, unlike in the setters.
BUILTIN(physics_fixture_delete) { PhysicsFixture_Delete(Int(args, 0)); }

// The four force and impulse built-ins: (point x, point y) in pixels, then the vector.
template <bool (CPhysicsBodyRef::*Apply)(b2Vec2, b2Vec2)>
BUILTIN(ApplyAtPoint) {
  // The member function to call is a template parameter, so all four built-ins share this body.
  // Only the point is a position and gets scaled: at scale 0.1, (100, 50) becomes (10, 5), while
  // the vector in arguments 2 and 3 passes unchanged.
  CPhysicsScene* scene = nullptr;
  CPhysicsBodyRef* ref = SelfBodyOrReport(self, &scene);
  if (!ref) return;
  (ref->*Apply)(b2Vec2(Real(args, 0) * scene->scale, Real(args, 1) * scene->scale), b2Vec2(Real(args, 2), Real(args, 3)));
}

BUILTIN(physics_apply_torque) {
  // Torque has no position to convert, so the scene is not needed and only a missing body is
  // reported.
  CPhysicsBodyRef* ref = Physics_BodyOf(self);
  if (!ref) {
    Report(kNoBody);
    return;
  }
  ref->ApplyTorque(Real(args, 0));
}

BUILTIN(physics_mass_properties) {
  CPhysicsScene* scene = nullptr;
  CPhysicsBodyRef* ref = SelfBodyOrReport(self, &scene);
  // Arguments 1 and 2 are a position and are scaled; 0 and 3 pass as given. The scene may be read
  // here because a non-null body implies it.
  if (ref) ref->SetMassData(Real(args, 0), Real(args, 1) * scene->scale, Real(args, 2) * scene->scale, Real(args, 3));
}

BUILTIN(physics_draw_debug) {
  CPhysicsScene* scene = SceneOrReport();
  CPhysicsBodyRef* ref = Physics_BodyOf(self);
  // The inverse scale turns world units back into pixels: 0.1 gives a factor of 10. An instance
  // without a body draws nothing and reports nothing.
  if (scene && ref) ref->DrawDebug(1.0f / scene->scale);
}

BUILTIN(physics_test_overlap) {
  // Set first so that every early return still leaves a number in the result.
  SetReal(result, 0);
  CPhysicsScene* scene = nullptr;
  if (!SelfBodyOrReport(self, &scene)) return;
  float x = Real(args, 0) * scene->scale, y = Real(args, 1) * scene->scale, angle = Real(args, 2);
  bool overlap = false;
  // Returning the overlap stops the walk at the first hit, so a later instance cannot overwrite a
  // true result with false.
  bool found = VisitTarget(self, Int(args, 3), [&](CRunInstance* i) {
    overlap = Physics_TestOverlap(self, i, x, y, angle);
    return overlap;
  });
  if (!found) Report("physics_test_overlap:   is not valid.");
  SetReal(result, overlap ? 1 : 0);
}

// The instance a joint built-in's selector names: -1 self, -2 other, an object's first instance,
// or an instance id.
CRunInstance* JointInstance(CRunInstance* self, CRunInstance* other, int32_t selector) {
  // A null self or other, an unknown id and an object without instances all come back as null,
  // which JointBodies reports.
  if (selector == -1) return self;
  if (selector == -2) return other;
  if (selector >= kTargetInstanceBase) return g_InstanceHash.Find(selector);
  CObjectDef* object = Object_Get(selector);
  auto* node = object ? object->m_instances.First() : nullptr;
  return node ? node->value : nullptr;
}

// The two bodies of a joint built-in; false after reporting.
bool JointBodies(const char* caller, CRunInstance* self, CRunInstance* other, const ScriptValue* args, b2Body** a,
                 b2Body** b, CPhysicsScene** scene) {
  // Arguments 0 and 1 select the two instances. Both are resolved before any body or scene is
  // looked at, so an unknown instance is reported ahead of a missing world.
  CRunInstance* instances[2];
  for (int k = 0; k < 2; ++k) {
    instances[k] = JointInstance(self, other, Int(args, k));
    if (!instances[k]) {
      char text[64];
      // The text needs at most 37 bytes: 25 for the words, 11 for the longest number and the
      // terminator.
      std::snprintf(text, sizeof text, "Unable to find instance: %d", Int(args, k));
      Report(text);
      return false;
    }
  }
  *scene = CurrentScene();
  CPhysicsBodyRef* first = Physics_BodyOf(instances[0]);
  CPhysicsBodyRef* second = Physics_BodyOf(instances[1]);
  // Both bodies must belong to the current scene, because a Box2D joint can only link bodies of
  // one world. The scene test comes first so that a null scene is caught, and the missing world
  // then takes precedence in the report.
  if (!*scene || !first || !second || first->Scene() != *scene || second->Scene() != *scene) {
    char text[256];
    std::snprintf(text, sizeof text, "%s: An instance does not have an associated physics representation", caller);
    Report(*scene ? text : kNoWorld);
    return false;
  }
  *a = first->Body();
  *b = second->Body();
  return true;
}

// Reads a point from arguments i and i + 1, so a caller's next argument starts at i + 2.
b2Vec2 Scaled(const ScriptValue* args, int i, float scale) {
  return b2Vec2(Real(args, i) * scale, Real(args, i + 1) * scale);
}

BUILTIN(physics_joint_distance_create) {
  // The joint built-ins preset -1, which the script sees as the id when JointBodies fails. The
  // locals below stay unset in that case and must not be read.
  SetReal(result, -1);
  const char* caller = "physics_joint_distance_create";
  b2Body *a, *b;
  CPhysicsScene* scene;
  if (!JointBodies(caller, self, other, args, &a, &b, &scene)) return;
  float s = scene->scale;
  SetReal(result, scene->CreateDistanceJoint(caller, a, b, Scaled(args, 2, s), Scaled(args, 4, s), Flag(args, 6)));
}

BUILTIN(physics_joint_revolute_create) {
  SetReal(result, -1);
  const char* caller = "physics_joint_revolute_create";
  b2Body *a, *b;
  CPhysicsScene* scene;
  if (!JointBodies(caller, self, other, args, &a, &b, &scene)) return;
  // Only the point in arguments 2 and 3 is scaled; arguments 4 and 5, unlike the distances of the
  // prismatic joint, pass as given.
  SetReal(result, scene->CreateRevoluteJoint(caller, a, b, Scaled(args, 2, scene->scale), Real(args, 4),
                                             Real(args, 5), IntFlag(args, 6), Real(args, 7), Real(args, 8),
                                             IntFlag(args, 9), IntFlag(args, 10)));
}

BUILTIN(physics_joint_prismatic_create) {
  SetReal(result, -1);
  const char* caller = "physics_joint_prismatic_create";
  b2Body *a, *b;
  CPhysicsScene* scene;
  if (!JointBodies(caller, self, other, args, &a, &b, &scene)) return;
  float s = scene->scale;
  // Arguments 4 and 5 form a direction, so they are not scaled, while 6 and 7 are distances along
  // it and are.
  SetReal(result, scene->CreatePrismaticJoint(caller, a, b, Scaled(args, 2, s), b2Vec2(Real(args, 4), Real(args, 5)),
                                              Real(args, 6) * s, Real(args, 7) * s, IntFlag(args, 8), Real(args, 9),
                                              Real(args, 10), IntFlag(args, 11), IntFlag(args, 12)));
}

BUILTIN(physics_joint_pulley_create) {
  SetReal(result, -1);
  const char* caller = "physics_joint_pulley_create";
  b2Body *a, *b;
  CPhysicsScene* scene;
  if (!JointBodies(caller, self, other, args, &a, &b, &scene)) return;
  // Four points are scaled, in arguments 2 to 9; the ratio in argument 10 is the same in pixels
  // and world units.
  float s = scene->scale;
  // Arguments 11 and 12 (the maximum lengths) have no counterpart in this Box2D's pulley joint.
  SetReal(result, scene->CreatePulleyJoint(caller, a, b, Scaled(args, 2, s), Scaled(args, 4, s), Scaled(args, 6, s),
                                           Scaled(args, 8, s), Real(args, 10), IntFlag(args, 13)));
}

BUILTIN(physics_joint_gear_create) {
  SetReal(result, -1);
  const char* caller = "physics_joint_gear_create";
  b2Body *a, *b;
  CPhysicsScene* scene;
  if (!JointBodies(caller, self, other, args, &a, &b, &scene)) return;
  // Arguments 2 and 3 are ids of existing joints, not coordinates, so those joints have to be
  // created first and no scale is applied.
  SetReal(result, scene->CreateGearJoint(caller, a, b, Int(args, 2), Int(args, 3), Real(args, 4)));
}

// Joints are found by id alone without asking for the current scene, so reading or changing one
// does not require a world lookup.
CPhysicsJointRef* JointOrReport(const ScriptValue* args) {
  CPhysicsJointRef* ref = CPhysicsJointRef::Find(Int(args, 0));
  if (!ref) Report(kNoJoint);
  return ref;
}

BUILTIN(physics_joint_enable_motor) {
  if (CPhysicsJointRef* ref = JointOrReport(args)) ref->EnableMotor(IntFlag(args, 1));
}

BUILTIN(physics_joint_get_value) {
  SetReal(result, 0);
  // The 0 set above remains when the joint is missing, so the script cannot tell it from a real
  // value of 0 except by the report.
  if (CPhysicsJointRef* ref = JointOrReport(args)) SetReal(result, ref->GetValue(Int(args, 1)));
}

BUILTIN(physics_joint_set_value) {
  // The value is passed on unscaled, whichever index it is for.
  if (CPhysicsJointRef* ref = JointOrReport(args)) ref->SetValue(Int(args, 1), Real(args, 2));
}

BUILTIN(physics_joint_delete) {
  // Unlike the other operations on a joint id, deleting first requires a world in the current room
  // and does not report an unknown id itself.
  if (SceneOrReport()) CPhysicsJointRef::Delete(Int(args, 0));
}

#undef BUILTIN

// One row of the registration table. argc must exceed the highest argument index the routine
// reads: the prismatic joint reads up to args[12] and so registers 13.
struct Entry {
  const char* name;
  BuiltinRoutine routine;
  int argc;
};

// Names are what scripts call. The pulley joint keeps 14 arguments although two go unused, so the
// flag stays at index 13. The force and impulse rows each instantiate ApplyAtPoint with a
// different member function.
const Entry kEntries[] = {
    {"physics_world_create", physics_world_create, 1},
    {"physics_world_gravity", physics_world_gravity, 2},
    {"physics_world_update_speed", physics_world_update_speed, 1},
    {"physics_world_update_iterations", physics_world_update_iterations, 1},
    {"physics_world_draw_debug", physics_world_draw_debug, 1},
    {"physics_pause_enable", physics_pause_enable, 1},
    {"physics_fixture_create", physics_fixture_create, 0},
    {"physics_fixture_set_kinematic", physics_fixture_set_kinematic, 1},
    {"physics_fixture_set_awake", physics_fixture_set_awake, 2},
    {"physics_fixture_set_density", physics_fixture_set_density, 2},
    {"physics_fixture_set_restitution", physics_fixture_set_restitution, 2},
    {"physics_fixture_set_friction", physics_fixture_set_friction, 2},
    {"physics_fixture_set_collision_group", physics_fixture_set_collision_group, 2},
    {"physics_fixture_set_sensor", physics_fixture_set_sensor, 2},
    {"physics_fixture_set_linear_damping", physics_fixture_set_linear_damping, 2},
    {"physics_fixture_set_angular_damping", physics_fixture_set_angular_damping, 2},
    {"physics_fixture_set_circle_shape", physics_fixture_set_circle_shape, 2},
    {"physics_fixture_set_box_shape", physics_fixture_set_box_shape, 3},
    {"physics_fixture_set_polygon_shape", physics_fixture_set_polygon_shape, 1},
    {"physics_fixture_set_edge_shape", physics_fixture_set_edge_shape, 5},
    {"physics_fixture_add_point", physics_fixture_add_point, 3},
    {"physics_fixture_bind", physics_fixture_bind, 2},
    {"physics_fixture_delete", physics_fixture_delete, 1},
    {"physics_apply_force", ApplyAtPoint<&CPhysicsBodyRef::ApplyForce>, 4},
    {"physics_apply_impulse", ApplyAtPoint<&CPhysicsBodyRef::ApplyImpulse>, 4},
    {"physics_apply_local_force", ApplyAtPoint<&CPhysicsBodyRef::ApplyLocalForce>, 4},
    {"physics_apply_local_impulse", ApplyAtPoint<&CPhysicsBodyRef::ApplyLocalImpulse>, 4},
    {"physics_apply_torque", physics_apply_torque, 1},
    {"physics_mass_properties", physics_mass_properties, 4},
    {"physics_draw_debug", physics_draw_debug, 0},
    {"physics_test_overlap", physics_test_overlap, 4},
    {"physics_joint_distance_create", physics_joint_distance_create, 7},
    {"physics_joint_revolute_create", physics_joint_revolute_create, 11},
    {"physics_joint_prismatic_create", physics_joint_prismatic_create, 13},
    {"physics_joint_pulley_create", physics_joint_pulley_create, 14},
    {"physics_joint_gear_create", physics_joint_gear_create, 5},
    {"physics_joint_enable_motor", physics_joint_enable_motor, 2},
    {"physics_joint_get_value", physics_joint_get_value, 2},
    {"physics_joint_set_value", physics_joint_set_value, 3},
    {"physics_joint_delete", physics_joint_delete, 1},
};

}  // namespace

void Function_Physics_Init() {
  // The names are string literals, so the pointers passed here stay valid for the whole run.
  for (const Entry& entry : kEntries) Code_Function_Register(entry.name, entry.routine, entry.argc);
  Physics_InstallHooks();
}
