// A running game with a physics room for the physics tests: objects whose collision events log
// what they see of the contact, a plain room, and helpers that call the physics built-ins as game
// code would.
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "core/code/Code_Compiled.h"
#include "core/code/Error_Report.h"
#include "physics/Function_Physics.h"
#include "physics/Physics_Body.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Joint.h"
#include "physics/Physics_Scene.h"
#include "support/Builtin_Call.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Main.h"
#include "world/run/Run_Step.h"
#include "world/variables/Variable_BuiltIn.h"
#include "world/World_Fixture.h"

namespace physics_fixture {

enum Object : int32_t {
  kWall = 0,     // no events; met by the faller and its children
  kA = 1,        // collision with B
  kB = 2,        // collision with A
  kGhost = 3,    // no events at all
  kFaller = 4,   // collision with the wall
  kChild = 5,    // the faller's child, no events of its own
  kChild2 = 6,   // the faller's child with one more partner (A)
  kCrate = 7,   // a physics object of the game data: a 10 x 10 box
};

struct Hit {
  int32_t self, other;
  int32_t points;
  float x, y, normalX, normalY;
};

inline std::vector<Hit>& Hits() {
  static std::vector<Hit> hits;
  return hits;
}

inline void OnCollision(CRunInstance* self, CRunInstance* other) {
  CPhysicsScene* scene = Room_Current()->m_physicsScene;
  Hit hit{self->object_index, other->object_index, scene->GetCollisionPointCount(self), 0, 0, 0, 0};
  scene->GetCollisionPoint(self, 0, &hit.x, &hit.y);
  scene->GetCollisionNormal(self, 0, &hit.normalX, &hit.normalY);
  Hits().push_back(hit);
}

inline int g_pathEnds = 0;
inline void OnPathEnd(CRunInstance*, CRunInstance*) { ++g_pathEnds; }

// A physics object of the game data: a 10 x 10 box of density 1, without linear damping.
inline gamedata::ObjectRecord CrateRecord() {
  gamedata::ObjectRecord crate;
  crate.name = "obj_crate";
  crate.sprite = 0;
  crate.usesPhysics = true;
  crate.shapeKind = 1;
  crate.density = 1;
  crate.linearDamping = 0;
  crate.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  return crate;
}

inline const CompiledScriptEntry kEntries[] = {{"collision", OnCollision, nullptr}, {"path_end", OnPathEnd, nullptr}};
inline const CompiledScriptTable kTable{kEntries, 2};
inline const uint8_t kEmbedded[1] = {0};
inline const CompiledGameInfo kInfo{0, 0, 1, kEmbedded};

}  // namespace physics_fixture

class PhysicsTest : public WorldTest {
 protected:
  void SetUp() override {
    using namespace physics_fixture;
    WorldTest::SetUp();
    testsupport::EnsureFamily("physics_world_create", Function_Physics_Init);
    Physics_InstallHooks();
    Code_Compiled_Install(&kInfo, &kTable);
    Run_InitGlobals();
    Hits().clear();
    g_pathEnds = 0;
    savedErrors = g_pConsoleError;
    g_pConsoleError = &errors;

    gamedata::Writer writer = NewGame(13, {0, 1});
    gamedata::CodeBuilder exit;
    exit.Exit();
    writer.AddCode("collision", exit);
    writer.AddCode("path_end", exit);
    auto object = [&](const char* name, int32_t parent, std::vector<uint32_t> meets) {
      gamedata::ObjectRecord record;
      record.name = name;
      record.sprite = 0;
      record.parent = parent;
      for (uint32_t other : meets) record.events.push_back({4, other, 0, ""});
      if (std::string(name) == "obj_wall") record.events.push_back({7, 8, 1, ""});  // end of path
      gamedata::AddObject(writer, record);
    };
    object("obj_wall", -100, {});
    object("obj_a", -100, {kB});
    object("obj_b", -100, {kA});
    object("obj_ghost", -100, {});
    object("obj_faller", -100, {kWall});
    object("obj_child", kFaller, {});
    object("obj_child2", kFaller, {kA});
    gamedata::ObjectRecord crate = CrateRecord();
    crate.events = {{4, kWall, 0, ""}};
    gamedata::AddObject(writer, crate);
    gamedata::PathRecord path;
    path.name = "path_across";
    path.points = {{0, 0, 100}, {100, 0, 100}};
    gamedata::AddPath(writer, path);
    gamedata::RoomRecord physicsRoom;
    physicsRoom.name = "room_physics";
    physicsRoom.speed = 60;
    physicsRoom.physics = true;
    physicsRoom.gravityX = 0;
    physicsRoom.gravityY = 10;
    physicsRoom.pixelsToMetres = 0.1f;
    gamedata::AddRoom(writer, physicsRoom);
    gamedata::RoomRecord plain;
    plain.name = "room_plain";
    gamedata::AddRoom(writer, plain);
    Load(writer);
    ASSERT_TRUE(Object_Prepare());
    ASSERT_TRUE(Room_Prepare());
    Room_SetOrder({0, 1});
    DefineSprite(0, 0, 0, 9, 9);
    StartGame();
    Object_BuildEventLists();
    ASSERT_NE(Scene(), nullptr);
    Code_Error_ResetState();
  }
  void TearDown() override {
    g_pConsoleError = savedErrors;
    Run_StopGame();
    Code_Compiled_Install(nullptr, nullptr);
    WorldTest::TearDown();
    CPhysicsJointRef::ResetTable();
    PhysicsFixture_Reset();
    Code_Error_ResetState();
  }

  static CPhysicsScene* Scene() { return Room_Current() ? Room_Current()->m_physicsScene : nullptr; }
  static CRunInstance* Make(int32_t object, float x, float y) { return Run_InstanceCreate(object, x, y); }
  static b2Body* BodyOf(const CRunInstance* i) {
    CPhysicsBodyRef* ref = Physics_BodyOf(i);
    return ref ? ref->Body() : nullptr;
  }

  // Calls a physics built-in as the instance's code would and gives its real result.
  static double Call(const char* name, CRunInstance* self, std::vector<double> args) {
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Lookup(name, &id)) << name;
    const BuiltinFunctionEntry* entry = Code_Function_Entry(id);
    if (!entry) return 0;
    std::vector<ScriptValue> values;
    for (double a : args) values.push_back(ScriptValue_Real(a));
    ScriptValue result{};
    entry->routine(result, self, self, static_cast<int>(values.size()), values.data());
    return result.real;
  }

  // A box fixture of half sizes in pixels, bound to the instance.
  static int32_t BindBox(CRunInstance* self, float halfWidth, float halfHeight, float density) {
    auto f = static_cast<int32_t>(Call("physics_fixture_create", nullptr, {}));
    Call("physics_fixture_set_box_shape", nullptr, {double(f), halfWidth, halfHeight});
    Call("physics_fixture_set_density", nullptr, {double(f), density});
    Call("physics_fixture_bind", self, {double(f), -1});
    return f;
  }

  static void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) Run_UpdateMotion(false);
  }

  // The last error shown, or "".
  static std::string LastError() { return Code_Error_LastShown() ? Code_Error_LastShown() : ""; }
  static bool Reported(const std::string& text) { return LastError().find(text) != std::string::npos; }
  // Every error shown since the last call, in order.
  std::string TakeErrors() {
    std::string text = errors.text;
    errors.text.clear();
    Code_Error_ResetState();
    return text;
  }

  CaptureConsole errors;
  tagIConsole* savedErrors = nullptr;
};
