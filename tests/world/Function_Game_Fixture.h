// A small running game for the game built-ins: a solid wall, a ball with a child object, an
// object without a sprite, two rooms, and event routines that log what ran.
#pragma once
#include <string>
#include <vector>

#include "World_Fixture.h"
#include "core/code/Code_Compiled.h"
#include "world/builtins/Function_Collision.h"
#include "world/builtins/Function_Event.h"
#include "world/builtins/Function_Game.h"
#include "world/builtins/Function_Motion.h"
#include "world/saves/Game_Save.h"
#include "world/motion/Motion_Grid.h"
#include "world/motion/Motion_Planning.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Main.h"
#include "world/run/Run_Step.h"

namespace game_fixture {

// The values are the objects' positions in the data, so they have to follow the order of the
// AddObject calls in SetUp.
enum Object : int32_t { kWall = 0, kBall = 1, kChild = 2, kGhost = 3 };

// The list lives in an inline function, so all test files linked together share the same one. It
// outlasts a test and has to be cleared by hand.
inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}
// Entries carry the object index and not the id, as in "destroy:1" for a ball. A null instance is
// written as -1.
inline void Note(const char* what, CRunInstance* self) {
  Log().push_back(std::string(what) + ":" + std::to_string(self ? self->object_index : -1));
}

inline void OnCreate(CRunInstance* self, CRunInstance*) { Note("create", self); }
inline void OnDestroy(CRunInstance* self, CRunInstance*) { Note("destroy", self); }
// This hangs on event type 7, number 13, and is reached as user event 3, because user events are
// numbered from 10.
inline void OnUser3(CRunInstance* self, CRunInstance*) { Note("user3", self); }
// When set, a ball destroys itself in its step event.
inline bool g_destroyOnStep = false;
inline void OnBallStep(CRunInstance* self, CRunInstance* other) {
  // The note comes before the destruction, so the log shows ball_step ahead of the destroy event
  // that it triggers.
  Note("ball_step", self);
  if (!g_destroyOnStep) return;
  ScriptValue result{};
  F_InstanceDestroy(result, self, other, 0, nullptr);
}
// A step of a child logs "child_step:2" and then "ball_step:2": the parent's routine runs, but on
// the child, so the index stays 2.
inline void OnChildStep(CRunInstance* self, CRunInstance* other) {
  Note("child_step", self);
  ScriptValue result{};
  F_EventInherited(result, self, other, 0, nullptr);
}

// The order must match the Code values below, and SetUp adds one code record per entry under the
// same name. A new entry also needs the count in kTable raised.
inline const CompiledScriptEntry kEntries[] = {
    {"create", OnCreate, nullptr},
    {"destroy", OnDestroy, nullptr},
    {"user3", OnUser3, nullptr},
    {"ball_step", OnBallStep, nullptr},
    {"child_step", OnChildStep, nullptr},
};
enum Code : int32_t { kCreateCode, kDestroyCode, kUser3Code, kBallStepCode, kChildStepCode };
inline const CompiledScriptTable kTable{kEntries, 5};
inline const uint8_t kEmbedded[1] = {0};
// Two instance slots, so that instances carry variables.
inline const CompiledGameInfo kInfo{0, 2, 1, kEmbedded};

}  // namespace game_fixture

// Every test gets a newly loaded and started game with two rooms and no instances made by the
// fixture. The registered built-ins are the exception, as they stay for the whole process.
class GameBuiltinTest : public WorldTest {
 protected:
  void SetUp() override {
    using namespace game_fixture;
    WorldTest::SetUp();
    // The table of built-ins outlives the single test, so the family is registered once. The
    // table's size just before that is the id of its first function.
    static bool registered = false;
    if (!registered) {
      base = Code_Function_Count();
      Function_Game_Init();
      registered = true;
    }
    Code_Compiled_Install(&kInfo, &kTable);
    Run_InitGlobals();
    Log().clear();
    g_destroyOnStep = false;

    gamedata::Writer writer = NewGame(13, {0, 1});
    gamedata::CodeBuilder exit;
    exit.Exit();
    // The code records in the data only exit. What the tests log comes from the compiled routines
    // of the same names.
    for (const CompiledScriptEntry& e : kEntries) writer.AddCode(e.name, exit);
    gamedata::ObjectRecord wall;
    wall.name = "obj_wall";
    wall.sprite = 0;
    wall.solid = true;
    gamedata::AddObject(writer, wall);
    gamedata::ObjectRecord ball;
    ball.name = "obj_ball";
    ball.sprite = 0;
    // Each event gives its type, its number and the index of its code: 0 is create, 1 destroy, 3
    // step and 7 the group that holds the user events.
    ball.events = {{0, 0, kCreateCode, ""}, {1, 0, kDestroyCode, ""}, {7, 13, kUser3Code, ""},
                   {3, 0, kBallStepCode, ""}};
    gamedata::AddObject(writer, ball);
    gamedata::ObjectRecord child;
    child.name = "obj_child";
    child.sprite = 0;
    // Only the step event is defined here. Create, destroy and user event 3 reach a child through
    // its parent.
    child.parent = kBall;
    child.events = {{3, 0, kChildStepCode, ""}};
    gamedata::AddObject(writer, child);
    // No sprite is assigned, which is why a ghost is never hit by a collision query, even at its
    // own position.
    gamedata::ObjectRecord ghost;
    ghost.name = "obj_ghost";
    ghost.events = {{0, 0, kCreateCode, ""}};
    gamedata::AddObject(writer, ghost);
    gamedata::RoomRecord first;
    first.name = "room_first";
    gamedata::AddRoom(writer, first);
    gamedata::RoomRecord second;
    second.name = "room_second";
    gamedata::AddRoom(writer, second);
    gamedata::PathRecord path;
    path.name = "path_plan";
    gamedata::AddPath(writer, path);
    Load(writer);
    ASSERT_TRUE(Object_Prepare());
    ASSERT_TRUE(Room_Prepare());
    Room_SetOrder({0, 1});  // the room reader does not keep the header's order yet
    DefineSprite(0, 0, 0, 15, 15);
    StartGame();
    // Starting the game must not leave entries that a test would then take for its own.
    Log().clear();
  }
  // Queued saves, grids, planning settings and the compiled tables live outside the test object,
  // so they are undone here before the base class takes down its part.
  void TearDown() override {
    GameSave_ClearQueue();
    MotionGrid_FreeAll();
    Motion_ResetPotentialSettings();
    Run_StopGame();
    Code_Compiled_Install(nullptr, nullptr);
    WorldTest::TearDown();
  }

  static CRunInstance* Make(int32_t object, float x, float y) { return Run_InstanceCreate(object, x, y); }

  // Calls a built-in routine with real arguments and returns its real result.
  static double Call(BuiltinRoutine routine, CRunInstance* self, std::vector<double> args,
                     CRunInstance* other = nullptr) {
    // Only reals can be passed this way; a test that needs a string argument builds its own values
    // and calls the routine directly. Without an explicit other instance, self takes that role
    // too.
    std::vector<ScriptValue> values;
    for (double a : args) values.push_back(ScriptValue_Real(a));
    ScriptValue result{};
    routine(result, self, other ? other : self, static_cast<int>(values.size()), values.data());
    // The number is read before the result is released.
    double real = result.real;
    ScriptValue_Free(&result);
    return real;
  }

  // It is static because the test framework builds a new object for each test, while registration
  // happens only once.
  static inline int32_t base = -1;  // the id of the family's first built-in
};
