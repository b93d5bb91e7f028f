// A running game for the action tests, written with the chunk-file writer and loaded through the
// real loader: a solid ball whose events count what runs, its child, a wall, a plain object, a
// script that keeps its arguments, a path, a timeline and two rooms (the first current).
#pragma once
#include <string>
#include <vector>

#include "Action_Family.h"
#include "core/code/Code_Compiled.h"
#include "gamedata/Writer_Resources.h"
#include "core/code/Script_Main.h"
#include "core/vm/Code_VM.h"
#include "support/Builtin_Call.h"
#include "world/World_Fixture.h"
#include "world/builtins/Function_Collision.h"
#include "world/builtins/Function_Game.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Main.h"
#include "world/run/Run_Step.h"

// Act hands the address of the first Val's ScriptValue on as an argument array, so a Val must be
// no larger than the value it wraps or the second argument would be read from the wrong place.
static_assert(sizeof(testsupport::Val) == sizeof(ScriptValue), "argument values are passed as one array");

namespace action_world {

// These numbers follow the order of the AddObject calls in SetUp, so a new object needs its number
// and its call at the same position.
enum : int32_t { kBall = 0, kChild = 1, kWall = 2, kPlain = 3 };
enum : int32_t { kRoomFirst = 0, kRoomSecond = 1 };
constexpr int32_t kRoomWidth = 320, kRoomHeight = 240;

// What the events and the script saw.
struct Seen {
  int creates = 0, destroys = 0, noLives = 0, noHealth = 0, parentSteps = 0;
  // Starts as true so that a test expecting false also shows that the Create event ran.
  bool relativeInEvent = true;
  // No speed or direction used here is -1, so a leftover -1 means that the Create event has not
  // run.
  float speedAtCreate = -1, directionAtCreate = -1;
  std::vector<std::string> scriptArguments;
};
inline Seen g_seen;

// Copies the flag and the motion while the event runs, because a test looking afterwards could not
// tell whether the motion was set before or after Create.
inline void OnCreate(CRunInstance* self, CRunInstance*) {
  ++g_seen.creates;
  g_seen.relativeInEvent = g_ArgumentRelative;
  g_seen.speedAtCreate = self->speed;
  g_seen.directionAtCreate = self->direction;
}
inline void OnDestroy(CRunInstance*, CRunInstance*) { ++g_seen.destroys; }
inline void OnNoLives(CRunInstance*, CRunInstance*) { ++g_seen.noLives; }
inline void OnNoHealth(CRunInstance*, CRunInstance*) { ++g_seen.noHealth; }
inline void OnParentStep(CRunInstance*, CRunInstance*) { ++g_seen.parentSteps; }
// The child's step runs its parent's step through the inherited action.
inline void OnChildStep(CRunInstance* self, CRunInstance* other) {
  // Takes the action's answer, which the event has no use for.
  testsupport::Val unused;
  int32_t id = -1;
  Code_Function_Lookup("action_inherited", &id);
  Code_Function_Entry(id)->routine(unused.v, self, other, 0, nullptr);
}

// scr_keep: keeps its arguments as text and answers their count.
inline void ScriptKeep(CRunInstance*, CRunInstance*, ScriptValue* result, int argc, ScriptValue** args) {
  // Only the latest call is kept, so a test can compare the whole list.
  g_seen.scriptArguments.clear();
  // Numbers go through std::to_string, which writes six decimals: 1 is kept as "1.000000".
  for (int i = 0; i < argc; ++i)
    g_seen.scriptArguments.push_back(args[i]->IsString() ? args[i]->text : std::to_string(args[i]->real));
  // The old result is released before it is overwritten, since it may own text.
  ScriptValue_Free(result);
  *result = ScriptValue_Real(argc);
}

// Each row has a name, an event routine and a script routine, with null for the one that does not
// apply.
inline const CompiledScriptEntry kEntries[] = {
    {"ev_create", OnCreate, nullptr},          {"ev_destroy", OnDestroy, nullptr},
    {"ev_no_lives", OnNoLives, nullptr},       {"ev_no_health", OnNoHealth, nullptr},
    {"ev_parent_step", OnParentStep, nullptr}, {"ev_child_step", OnChildStep, nullptr},
    {"scr_keep", nullptr, ScriptKeep},
};
// Positions in kEntries, in the same order: kCodeChildStep is 5, the row of ev_child_step. The
// event records refer to code by these numbers, so a row added in the middle must be added here
// too.
enum : int32_t { kCodeCreate, kCodeDestroy, kCodeNoLives, kCodeNoHealth, kCodeParentStep, kCodeChildStep, kCodeScript };
inline const CompiledScriptTable kTable{kEntries, std::size(kEntries)};
inline const uint8_t kEmbedded[1] = {0};
inline const CompiledGameInfo kInfo{0, 1, 1, kEmbedded};

}  // namespace action_world

// SetUp writes a small game, loads it and starts it, and TearDown takes it down again. Tests make
// instances with Make, run actions with Act or Real, and read errors through Reported or
// TakeReport, which both clear what they read.
class ActionWorldTest : public WorldTest {
 protected:
  void SetUp() override {
    using namespace action_world;
    WorldTest::SetUp();
    ActionFamilyIds();
    Action_ResetParticleState();
    testsupport::EnsureFamily("room_goto", Function_Game_Init);
    // A null payload fails the load before the script reader is called.
    Chunk_SetReader("SCPT", [](ChunkBlock& block, const ChunkPayload& chunk) {
      const uint8_t* payload = block.Bytes(chunk.span.offset, chunk.span.length);
      return payload && Script_LoadChunk(payload, chunk.span.length, block.Bytes(0, block.Size()), block.Size(), true);
    });
    Code_Compiled_Install(&kInfo, &kTable);
    Run_InitGlobals();
    g_ArgumentRelative = false;
    g_seen = Seen{};
    // The console pointer is global while errors belongs to this fixture, so TearDown must put the
    // old pointer back before the fixture is destroyed.
    savedErrors = g_pConsoleError;
    g_pConsoleError = &errors;

    gamedata::Writer writer = NewGame(13, {kRoomFirst, kRoomSecond});
    gamedata::CodeBuilder exit;
    exit.Exit();
    // The written code only exits; what the tests count comes from the routines of the same names
    // in kEntries. Writing them in table order makes the kCode numbers valid.
    for (const CompiledScriptEntry& e : kEntries) writer.AddCode(e.name, exit);
    gamedata::AddScript(writer, "scr_keep", kCodeScript);
    gamedata::ObjectRecord ball;
    ball.name = "obj_ball";
    ball.sprite = 0;
    ball.solid = true;
    ball.events = {{gamedata::kEventCreate, 0, kCodeCreate, ""},
                   {gamedata::kEventDestroy, 0, kCodeDestroy, ""},
                   {gamedata::kEventStep, 0, kCodeParentStep, ""},
                   {ev_other, ev_no_more_lives, kCodeNoLives, ""},
                   {ev_other, ev_no_more_health, kCodeNoHealth, ""}};
    gamedata::AddObject(writer, ball);
    gamedata::ObjectRecord child;
    child.name = "obj_child";
    child.parent = kBall;
    // The child has its own Step event, so the ball's Step runs for it only when OnChildStep asks
    // for it.
    child.events = {{gamedata::kEventStep, 0, kCodeChildStep, ""}};
    gamedata::AddObject(writer, child);
    gamedata::ObjectRecord wall;
    wall.name = "obj_wall";
    wall.sprite = 0;
    wall.solid = true;
    gamedata::AddObject(writer, wall);
    gamedata::ObjectRecord plain;
    // No sprite, no events and not solid: a neutral self that adds nothing to the counters.
    plain.name = "obj_plain";
    gamedata::AddObject(writer, plain);
    gamedata::TimelineRecord timeline;
    timeline.name = "tl_main";
    gamedata::AddTimeline(writer, timeline);
    for (const char* name : {"rm_first", "rm_second"}) {
      gamedata::RoomRecord room;
      room.name = name;
      room.width = kRoomWidth;
      room.height = kRoomHeight;
      gamedata::AddRoom(writer, room);
    }
    Load(writer);
    // A failed assertion here ends SetUp, and the test framework then skips the test body but
    // still runs TearDown.
    ASSERT_TRUE(Script_Prepare());
    ASSERT_TRUE(Object_Prepare());
    ASSERT_TRUE(Room_Prepare());
    Room_SetOrder({kRoomFirst, kRoomSecond});
    DefineSprite(0, 0, 0, 7, 7);
    StartGame();
    Object_BuildEventLists();
    // Cleared again so that nothing run while the game was loaded and started is counted in the
    // test.
    g_seen = Seen{};
    Code_Error_ResetState();
  }

  void TearDown() override {
    // The flag is global, so a test that stopped halfway would otherwise leave it on for the next
    // one.
    g_ArgumentRelative = false;
    g_pConsoleError = savedErrors;
    // The game stops first, while its scripts and compiled routines are still in place.
    Run_StopGame();
    Script_FreeAll();
    Code_Compiled_Install(nullptr, nullptr);
    WorldTest::TearDown();
  }

  // An instance of the object at (x, y) in the current room, its Create event run.
  static CRunInstance* Make(int32_t object, float x, float y) {
    // A failed creation is reported but still returned as null, so the caller goes on with a null
    // pointer.
    CRunInstance* instance = Run_InstanceCreate(object, x, y);
    EXPECT_NE(instance, nullptr);
    return instance;
  }

  // Runs an action by name with self, as an event's code would.
  static testsupport::Val Act(const char* name, std::vector<testsupport::Val> args, CRunInstance* self = nullptr,
                              CRunInstance* other = nullptr) {
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Lookup(name, &id)) << name;
    testsupport::Val result;
    if (const BuiltinFunctionEntry* entry = Code_Function_Entry(id)) {
      // Without an other, self takes its place. An empty list is passed as null because it has no
      // first element to point at.
      entry->routine(result.v, self, other ? other : self, static_cast<int>(args.size()),
                     args.empty() ? nullptr : &args[0].v);
    }
    return result;
  }
  static double Real(const char* name, std::vector<testsupport::Val> args, CRunInstance* self = nullptr) {
    return Act(name, std::move(args), self).real();
  }

  // True when the last error report shown holds the message; the report is cleared.
  static bool Reported(const std::string& message) {
    const char* text = Code_Error_LastShown();
    const bool found = text && std::string(text).find(message) != std::string::npos;
    // Cleared whether or not the message matched, so one report cannot satisfy two checks.
    Code_Error_ResetState();
    return found;
  }
  // The last error report shown ("" when none), cleared for the next check.
  static std::string TakeReport() {
    const char* text = Code_Error_LastShown();
    // The text is copied before the reset, which may invalidate the pointer.
    std::string shown = text ? text : "";
    Code_Error_ResetState();
    return shown;
  }

  static int Count(int32_t object) { return Instance_Number(nullptr, nullptr, object); }

  CaptureConsole errors;
  tagIConsole* savedErrors = nullptr;
};
