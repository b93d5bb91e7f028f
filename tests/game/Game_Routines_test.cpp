// The game's event routines run in the real world: the spawn and the player, the emitters, the
// mirrors, coins and exit, and the global objects. Built-ins of families this test program does
// not register are recording stand-ins (Game_Fixture.h).
#include <algorithm>
#include <cmath>

#include "Game_Fixture.h"
#include "core/code/Code_Compiled.h"
#include "game/Game_Routines.h"
#include "input/IO_Input.h"
#include "world/builtins/Function_Motion.h"
#include "world/instances/Instance_Class.h"
#include "world/instances/Instance_Hash.h"
#include "world/objects/Object_Lists.h"
#include "world/rooms/Room_Class.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Main.h"
#include "world/run/Run_Step.h"

namespace {

// Object indices as they stand in the game file, compared with object_index and passed to the
// create call. A collision event is also numbered by the other object's index, so kPlayer serves
// as the sub-number of coin and exit events. Reordering objects in the game content means changing
// these values too.
enum : int32_t { kSpawn = 0, kHWall = 1, kVWall = 2, kExit = 3, kCoin = 4, kRing1 = 5, kRing2 = 6, kLaser1 = 14,
                 kLaser2 = 15, kMirrorU = 16, kMirror1 = 20, kMirror2 = 21, kBullet1 = 23, kBullet2 = 25, kBullet3 = 27,
                 kPlayer = 28, kGlobalObject = 29, kGlobalDraw = 30, kNormal = 32 };
// Event type numbers for PerformInstanceEvent. The number after them is the key code for a key
// press and the other object's index for a collision.
constexpr int kKeyPress = 9, kCollision = 4;

// Adds a running world to the loaded game: each test begins in room 0, the menu, with its
// instances created and no calls recorded. Tests then either run whole steps or call a single
// event routine directly on one instance.
class GameRoutines : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // A failed ASSERT in the base set-up returns only from that function, so without this check
    // the world would start on a game that did not load.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Object_Prepare());
    ASSERT_TRUE(Room_Prepare());
    Run_InitGlobals();
    IO_Clear();
    StartGame();
    RecordedCalls().clear();
  }
  // Ends the run while rooms and objects still exist, because the base class frees them.
  void TearDown() override {
    Run_StopGame();
    Run_FreeCarriedInstances();
    // g_Run outlives the fixture, so a room change requested by one test, such as the end of the
    // game after Escape, would otherwise still be pending in the next.
    g_Run.roomChangeCode = kRoomChangeNone;
    GameFixture::TearDown();
  }

  static void Enter(int32_t room) {
    Run_LeaveRoom(false);
    Run_EnterRoom(room, false);
    RecordedCalls().clear();
  }
  // The instances of an object in the running room, oldest first.
  static std::vector<CRunInstance*> All(int32_t object) {
    std::vector<CRunInstance*> found;
    // Walking the ids upwards from 100000 to the latest one issued gives the order of creation.
    // Instances marked for removal can still be found by id, so they are skipped and a collected
    // coin counts as gone.
    for (int32_t id = 100000; id <= Room_InstanceIdCounter(); ++id) {
      CRunInstance* i = g_InstanceHash.Find(id);
      if (i && i->object_index == object && !i->marked) found.push_back(i);
    }
    return found;
  }
  // The oldest live instance, or null when there is none; some tests rely on the null to show that
  // an object is absent.
  static CRunInstance* First(int32_t object) {
    std::vector<CRunInstance*> all = All(object);
    return all.empty() ? nullptr : all.front();
  }
  // Returns a reference, so tests both read and set up instance variables through it. Global()
  // below returns a copy, which is why globals are written through g_GlobalSlots.
  static ScriptValue& Slot(CRunInstance* i, GameSlot slot) { return i->m_slots[slot]; }
  static double Global(GameGlobalSlot slot) { return g_GlobalSlots[slot].real; }
};

TEST_F(GameRoutines, TheMenuStartsWithItsPlayerTheMusicAndTimeZero) {
  EXPECT_EQ(g_Run.currentRoomIndex, 0);
  ASSERT_NE(First(kPlayer), nullptr);  // placed directly: no spawn in the menu
  EXPECT_EQ(First(kSpawn), nullptr);
  EXPECT_EQ(Global(kGlobal_time), 0.0);
  CRunInstance* globalObject = First(kGlobalObject);
  ASSERT_NE(globalObject, nullptr);
  EXPECT_EQ(Slot(globalObject, kSlot_paused).real, 0.0);
  // Time does not run in the menu.
  for (int step = 0; step < 10; ++step) Run_Step();
  EXPECT_EQ(Global(kGlobal_time), 0.0);
}

TEST_F(GameRoutines, ThePlayerArrivesInTheNinetyFirstStepAndTimeThenRuns) {
  Enter(1);
  int arrived = 0;
  // Stops at the step in which the player first exists. The bound of 100 ends the loop if it never
  // comes, leaving arrived at 0.
  for (int step = 1; step <= 100 && !arrived; ++step) {
    Run_Step();
    if (First(kPlayer)) arrived = step;
  }
  EXPECT_EQ(arrived, 91);
  CRunInstance* player = First(kPlayer);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->x, 64.0f);
  EXPECT_EQ(player->y, 320.0f);
  EXPECT_EQ(First(kSpawn), nullptr);
  EXPECT_EQ(Global(kGlobal_time), 0.0);  // the player's first begin step is still to come
  // Sixty steps add one second, so each adds 1/60. The tolerance covers the rounding of sixty
  // additions.
  for (int step = 0; step < 60; ++step) Run_Step();
  EXPECT_NEAR(Global(kGlobal_time), 1.0, 1e-9);
}

TEST_F(GameRoutines, InsertSkipsALevelOnlyWhileTheSpawnExistsAndNeverTheLast) {
  Enter(1);
  CRunInstance* spawn = First(kSpawn);
  ASSERT_NE(spawn, nullptr);
  PerformInstanceEvent(spawn, spawn, kKeyPress, 45);
  // The pending change is the index of the next room: from room 1 it is 2. The skip also puts the
  // time at 9001.
  EXPECT_EQ(g_Run.roomChangeCode, 2);
  EXPECT_EQ(Global(kGlobal_time), 9001.0);

  // The first half left a change to room 2 pending and the time at 9001. Both are set to known
  // values so that the checks in room 8, the last level, show that the key changed neither.
  g_Run.roomChangeCode = kRoomChangeNone;
  g_GlobalSlots[kGlobal_time].real = 5;
  Enter(8);
  spawn = First(kSpawn);
  ASSERT_NE(spawn, nullptr);
  PerformInstanceEvent(spawn, spawn, kKeyPress, 45);
  EXPECT_EQ(g_Run.roomChangeCode, kRoomChangeNone);
  EXPECT_EQ(Global(kGlobal_time), 5.0);
}

TEST_F(GameRoutines, TheExitWaitsForTheLastCoin) {
  StandInResults()["audio_is_playing"] = [](const std::vector<double>&) { return 1.0; };
  Enter(2);
  CRunInstance* exit = First(kExit);
  ASSERT_NE(exit, nullptr);
  std::vector<CRunInstance*> coins = All(kCoin);
  ASSERT_EQ(coins.size(), 3u);
  // The exit is tried with three, two and one coins left and must refuse each time. The three
  // sound calls counted afterwards therefore belong to the coins, one each, and the refused exits
  // made none.
  for (CRunInstance* coin : coins) {
    PerformInstanceEvent(exit, exit, kCollision, kPlayer);
    EXPECT_EQ(g_Run.roomChangeCode, kRoomChangeNone);
    PerformInstanceEvent(coin, coin, kCollision, kPlayer);
  }
  EXPECT_EQ(All(kCoin).size(), 0u);
  EXPECT_EQ(CallCount("audio_play_sound"), 3u);
  EXPECT_EQ(RecordedCalls().back().args, (std::vector<double>{3, 0, 0}));
  PerformInstanceEvent(exit, exit, kCollision, kPlayer);
  // Room 2 asks for room 3 once no coin is left.
  EXPECT_EQ(g_Run.roomChangeCode, 3);
  EXPECT_EQ(RecordedCalls().back().name, "audio_play_sound");
  EXPECT_EQ(RecordedCalls().back().args, (std::vector<double>{2, 0, 0}));
}

TEST_F(GameRoutines, EffectsPlayOnlyWhileTheMusicPlays) {
  Enter(2);
  PerformInstanceEvent(First(kCoin), First(kCoin), kCollision, kPlayer);
  EXPECT_EQ(CallCount("audio_is_playing"), 1u);
  EXPECT_EQ(CallCount("audio_play_sound"), 0u);
}

TEST_F(GameRoutines, RingEmittersFireAtOnceAndThenEveryPeriodWithTheDifficultysWidth) {
  // Set before the room is entered, because the emitters already hold their width of 20 before the
  // first step.
  g_GlobalSlots[kGlobal_difficulty].real = 2;
  Enter(1);
  std::vector<CRunInstance*> emitters = All(kRing1);
  ASSERT_EQ(emitters.size(), 2u);
  EXPECT_EQ(Slot(emitters[0], kSlot_widmultiplier).real, 20.0);
  EXPECT_EQ(Slot(emitters[0], kSlot_spe).real, 0.5);
  EXPECT_EQ(Slot(emitters[0], kSlot_radius).real, 120.0);
  Run_Step();
  std::vector<CRunInstance*> rings = All(kBullet1);
  ASSERT_EQ(rings.size(), 2u);
  EXPECT_EQ(Slot(rings[0], kSlot_spe).real, 0.5);
  EXPECT_EQ(Slot(rings[0], kSlot_widmultiplier).real, 20.0);
  // The ring is still at width 0 after a whole step because it grows in its draw event, which
  // Run_Step does not perform here.
  EXPECT_EQ(Slot(rings[0], kSlot_wid).real, 0.0);
  // The emitter at (320, 224) is farthest from the lower corners.
  EXPECT_NEAR(Slot(rings[0], kSlot_rmax).real, 20 + std::hypot(320.0, 416.0), 1e-3);
  // The first step fires and leaves 119 on the timer. The next 119 steps add no ring, and the one
  // after them, step 121 in all, fires again: a period of 120 steps.
  EXPECT_EQ(Slot(emitters[0], kSlot_timer).real, 119.0);
  for (int step = 0; step < 119; ++step) Run_Step();
  EXPECT_EQ(All(kBullet1).size(), 2u);
  Run_Step();
  EXPECT_EQ(All(kBullet1).size(), 4u);
}

TEST_F(GameRoutines, LaserEmittersMakeABeamEveryStepAndTurn) {
  g_GlobalSlots[kGlobal_difficulty].real = 1;
  Enter(5);
  CRunInstance* laser1 = First(kLaser1);
  CRunInstance* laser2 = First(kLaser2);
  ASSERT_TRUE(laser1 && laser2);
  for (int step = 0; step < 3; ++step) Run_Step();
  // Three steps turn the first emitter by 0.2 degrees each and the second by -0.1 each, so they
  // turn in opposite directions.
  EXPECT_NEAR(Slot(laser1, kSlot_dir).real, 0.6, 1e-12);
  EXPECT_NEAR(Slot(laser2, kSlot_dir).real, -0.3, 1e-12);
  std::vector<CRunInstance*> beams = All(kBullet3);
  // Two emitters times three steps. A beam is removed by its own draw event, so beams pile up
  // while nothing is drawn.
  ASSERT_EQ(beams.size(), 6u);  // not drawn here, so none has gone yet
  EXPECT_EQ(Slot(beams[0], kSlot_num).real, 10.0);
  EXPECT_NEAR(Slot(beams[0], kSlot_rmax).real, 10 + std::hypot(320.0, 320.0), 1e-3);
}

// The vertices of each primitive recorded since the calls were cleared, with its type.
std::vector<std::pair<int, size_t>> Primitives() {
  std::vector<std::pair<int, size_t>> out;
  for (const BuiltinCall& call : RecordedCalls()) {
    if (call.name == "draw_primitive_begin") out.emplace_back(static_cast<int>(call.args[0]), 0);
    // Each vertex is counted for the primitive begun last; vertices recorded before the first
    // begin are ignored.
    if (call.name == "draw_vertex" && !out.empty()) ++out.back().second;
  }
  return out;
}

TEST_F(GameRoutines, RingsAreDiscsThenAnnuliWithCoarserStepsAsTheyGrow) {
  struct Case {
    double wid;
    int type;
    size_t vertices;
  };
  // Below radius 160 the step is 6 degrees, below 320 5, below 480 4, then 3; the loop includes 360.
  const Case kCases[] = {{5, 6, 1 + 61}, {10, 6, 1 + 61}, {200, 5, 2 * 73}, {400, 5, 2 * 91}, {500, 5, 2 * 121}};
  // Each case draws a new ring once. Widths of 5 and 10 do not exceed the band width of 10 and
  // give a fan: a centre plus 360 / 6 + 1 = 61 rim points. Width 200 gives a strip with an inner
  // and an outer point at each of 360 / 5 + 1 = 73 angles, so 146 vertices.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.wid);
    RecordedCalls().clear();
    CRunInstance* ring = g_InstanceHash.Find(Function_Game_InstanceCreate(320, 320, kBullet1));
    ASSERT_NE(ring, nullptr);
    Slot(ring, kSlot_wid).real = c.wid;
    Slot(ring, kSlot_widmultiplier).real = 10;
    Slot(ring, kSlot_spe).real = 0.5;
    // Far above every width in the table, so no ring reaches its limit and is removed during its
    // draw.
    Slot(ring, kSlot_rmax).real = 1000;
    qvs_Object_Bullet1_Draw_0(ring, ring);
    EXPECT_EQ(Primitives(), (std::vector<std::pair<int, size_t>>{{c.type, c.vertices}}));
    EXPECT_EQ(Slot(ring, kSlot_wid).real, c.wid + 0.5);
    EXPECT_FALSE(ring->marked);
  }
  // A ring whose width of 600 has passed its limit of 599 is marked for removal by its draw.
  CRunInstance* spent = g_InstanceHash.Find(Function_Game_InstanceCreate(320, 320, kBullet1));
  Slot(spent, kSlot_wid).real = 600;
  Slot(spent, kSlot_rmax).real = 599;
  qvs_Object_Bullet1_Draw_0(spent, spent);
  EXPECT_TRUE(spent->marked);
}

TEST_F(GameRoutines, ALaserStarIsDrawnOnceAsOneFanPerBeam) {
  CRunInstance* star = g_InstanceHash.Find(Function_Game_InstanceCreate(320, 320, kBullet3));
  ASSERT_NE(star, nullptr);
  Slot(star, kSlot_num).real = 10;
  Slot(star, kSlot_widmultiplier).real = 10;
  Slot(star, kSlot_rmax).real = 100;
  qvs_Object_Bullet3_Draw_0(star, star);
  // Ten fans of five vertices: the centre and the four corners of a beam. The direction then ends
  // at 360, ten turns of 36 degrees.
  EXPECT_EQ(Primitives(), (std::vector<std::pair<int, size_t>>(10, {6, 5})));
  EXPECT_NEAR(Slot(star, kSlot_dir).real, 360, 1e-9);
  EXPECT_TRUE(star->marked);
  // The first beam leaves the polygon side that faces direction 0: its far corners lie 100 out.
  const std::vector<BuiltinCall>& calls = RecordedCalls();
  // Finds the n-th vertex, counted from 0 across all primitives, so 0 to 4 belong to the first
  // beam. Vertices 1 and 4 are its near corners and 2 and 3 its far ones.
  auto vertex = [&](size_t n) {
    size_t seen = 0;
    for (const BuiltinCall& call : calls)
      if (call.name == "draw_vertex" && seen++ == n) return call.args;
    return std::vector<double>{};
  };
  EXPECT_EQ(vertex(0), (std::vector<double>{320, 320}));
  EXPECT_NEAR(vertex(2)[0] - vertex(1)[0], 100, 1e-3);
  EXPECT_NEAR(std::hypot(vertex(4)[0] - vertex(1)[0], vertex(4)[1] - vertex(1)[1]), 10, 1e-3);  // beam width
}

TEST_F(GameRoutines, ASpiralGrowsItsArmsThenTurns) {
  CRunInstance* spiral = g_InstanceHash.Find(Function_Game_InstanceCreate(320, 320, kBullet2));
  ASSERT_NE(spiral, nullptr);
  Slot(spiral, kSlot_num).real = 8;
  Slot(spiral, kSlot_spe).real = 0.7;
  Slot(spiral, kSlot_widmultiplier).real = 10;
  Slot(spiral, kSlot_rot).real = 0.6;
  Slot(spiral, kSlot_rotdir).real = 1;
  // The square root of spe / rot, about 1.08, which sets how finely an arm is divided: the angle
  // step is 5 / 1.08, about 4.63 degrees.
  Slot(spiral, kSlot_precision).real = std::sqrt(0.7 / 0.6);
  Slot(spiral, kSlot_timermax).real = 100;
  qvs_Object_Bullet2_Draw_0(spiral, spiral);
  // At first each arm is only its closing pair at the centre.
  EXPECT_EQ(Primitives(), (std::vector<std::pair<int, size_t>>(8, {5, 2})));
  EXPECT_EQ(Slot(spiral, kSlot_timer).real, 1.0);
  // Jumps to the last growing draw instead of drawing 99 more times. The timer still rises from
  // 100 to 101 here, and only past timermax does it stop and the spiral turn.
  Slot(spiral, kSlot_timer).real = 100;
  RecordedCalls().clear();
  qvs_Object_Bullet2_Draw_0(spiral, spiral);
  std::vector<std::pair<int, size_t>> arms = Primitives();
  ASSERT_EQ(arms.size(), 8u);
  // t runs from 60 down past 0 in steps of 5 / precision.
  size_t expected = 2 * static_cast<size_t>(std::ceil(60 / (5 / std::sqrt(0.7 / 0.6)))) + 2;
  for (const auto& arm : arms) EXPECT_NEAR(static_cast<double>(arm.second), static_cast<double>(expected), 2.0);
  EXPECT_EQ(Slot(spiral, kSlot_timer).real, 101.0);
  qvs_Object_Bullet2_Draw_0(spiral, spiral);
  EXPECT_EQ(Slot(spiral, kSlot_timer).real, 101.0);  // grown: now it turns
  EXPECT_NEAR(Slot(spiral, kSlot_dir).real, 0.6, 1e-12);
}

TEST_F(GameRoutines, EveryLevelRunsWithItsLightWithinTheVertexLimit) {
  g_GlobalSlots[kGlobal_difficulty].real = 2;
  for (int32_t room = 1; room <= 8; ++room) {
    SCOPED_TRACE(room);
    Enter(room);
    size_t largest = 0;
    for (int frame = 0; frame < 120; ++frame) {  // the player arrives in the 91st
      // Cleared every frame, so that Primitives() sees one frame's drawing and the record does not
      // grow over 120 frames.
      RecordedCalls().clear();
      Run_Step();
      // Performs the draw event, number 8, by hand for each live, active instance, since Run_Step
      // does not draw. The id counter is read again on every pass, so an instance created by a
      // draw event is drawn in the same frame.
      for (int32_t id = 100000; id <= Room_InstanceIdCounter(); ++id) {
        CRunInstance* i = g_InstanceHash.Find(id);
        if (i && !i->marked && !i->deactivated) PerformInstanceEvent(i, i, 8, 0);
      }
      for (const auto& [type, vertices] : Primitives()) largest = std::max(largest, vertices);
    }
    // Proves that the room drew some light at all; otherwise the upper limit of 1000 vertices in a
    // primitive would hold trivially.
    EXPECT_GT(largest, 0u);
    EXPECT_LT(largest, 1001u);
    EXPECT_NE(First(kPlayer), nullptr);  // nothing here kills it: the stand-ins read black
    EXPECT_EQ(g_Run.roomChangeCode, kRoomChangeNone);
  }
}

TEST_F(GameRoutines, AMirrorBuildsItsLineAndHidesTheEmittersBeyondIt) {
  Enter(4);
  // The mirror makes three lines one pixel apart, at y 384, 385 and 386: one of the first kind and
  // two of the second.
  std::vector<CRunInstance*> lines = All(kMirror1), darker = All(kMirror2);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(darker.size(), 2u);
  EXPECT_EQ(lines[0]->x, 288.0f);
  EXPECT_EQ(lines[0]->y, 384.0f);
  EXPECT_EQ(darker[0]->y, 385.0f);
  EXPECT_EQ(darker[1]->y, 386.0f);
  for (CRunInstance* line : {lines[0], darker[0], darker[1]}) EXPECT_EQ(Slot(line, kSlot_horizontal).real, 1.0);

  std::vector<CRunInstance*> emitters = All(kRing2);  // at y 160 (seen) and y 608 (beyond the mirror)
  ASSERT_EQ(emitters.size(), 2u);
  qvs_Object_Wave1_Draw_0(emitters[0], emitters[0]);
  EXPECT_EQ(Slot(emitters[0], kSlot_show).real, 1.0);
  EXPECT_EQ(CallCount("draw_circle"), 2u);
  qvs_Object_Wave1_Draw_0(emitters[1], emitters[1]);
  EXPECT_EQ(Slot(emitters[1], kSlot_show).real, 0.0);
  // Still 2: the first emitter drew both circles, and the hidden one beyond the mirror added none.
  EXPECT_EQ(CallCount("draw_circle"), 2u);
  // The blackout covers everything below the mirror's lines.
  qvs_Object_MirrorU_Draw_0(First(kMirrorU), First(kMirrorU));
  EXPECT_EQ(RecordedCalls().back().name, "draw_rectangle_color");
  // The black area starts at 387, the row after the last line at 386, and reaches the room's far
  // corner at (640, 640).
  EXPECT_EQ(RecordedCalls().back().args, (std::vector<double>{0, 387, 640, 640, 0, 0, 0, 0, 0}));
}

TEST_F(GameRoutines, LightUnderThePlayerKillsAboveValue128) {
  struct Case {
    double value;
    bool dies;
  };
  // 128 itself does not kill, and neither does 128.000001, so the comparison tolerates an excess
  // of a millionth; 170 is clearly above.
  const Case kCases[] = {{85, false}, {128, false}, {128.000001, false}, {170, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    // Entering the menu again gives each case a new player and an empty record, so a death in one
    // case cannot affect the next.
    Enter(0);
    CRunInstance* player = First(kPlayer);
    ASSERT_NE(player, nullptr);
    StandInResults()["color_get_value"] = [&](const std::vector<double>&) { return c.value; };
    qvs_Object_Player_Draw_0(player, player);
    EXPECT_EQ(player->marked != 0, c.dies);
    EXPECT_EQ(CallCount("room_restart"), c.dies ? 1u : 0u);
    EXPECT_EQ(CallCount("draw_getpixel"), 4u);  // all four are read first
    EXPECT_EQ(CallCount("draw_circle"), 2u);    // the dot is drawn either way
  }
}

TEST_F(GameRoutines, PlayerMovesAtTheSameTopSpeedStraightOrDiagonally) {
  CRunInstance* player = First(kPlayer);
  ASSERT_NE(player, nullptr);
  for (bool diagonal : {false, true}) {
    SCOPED_TRACE(diagonal);
    // Starts both runs from rest. Only the step event is called, so the player's speed changes
    // while the motion stage never moves it.
    player->SetSpeed(0);
    Slot(player, kSlot_move_right).real = 1;
    Slot(player, kSlot_move_down).real = diagonal ? 1 : 0;
    for (int step = 0; step < 5; ++step) qvs_Object_Player_Step_0(player, player);
    // With right and down both held, the speed must still be 2 and not 2 times the square root of
    // 2, about 2.83.
    EXPECT_NEAR(player->speed, 2.0, 1e-5);
    Slot(player, kSlot_move_right).real = Slot(player, kSlot_move_down).real = 0;
    qvs_Object_Player_Step_0(player, player);
    qvs_Object_Player_Step_0(player, player);
    EXPECT_EQ(player->speed, 0.0f);  // released keys stop it within two steps
  }
}

TEST_F(GameRoutines, AWallStopsThePlayerFourPixelsFromItsLine) {
  CRunInstance* player = First(kPlayer);
  CRunInstance* wall = First(kHWall);  // the menu's top row, y 256
  ASSERT_TRUE(player && wall);
  int32_t wallId = wall->id;
  // Reports a hit only when the third argument is the horizontal wall, whatever the position, so
  // the player's checks against other objects find nothing. instance_place then names the wall
  // whose line is used.
  StandInResults()["place_meeting"] = [](const std::vector<double>& a) { return a[2] == static_cast<double>(kHWall) ? 1.0 : 0.0; };
  StandInResults()["instance_place"] = [wallId](const std::vector<double>&) { return static_cast<double>(wallId); };
  player->SetPosition(320, 262);
  Slot(player, kSlot_move_up).real = 1;
  qvs_Object_Player_Step_0(player, player);
  // After the motion stage adds vspeed it stands at 256 + 4.
  EXPECT_NEAR(player->y + player->vspeed, 260.0, 1e-5);
  EXPECT_EQ(player->x, 320.0f);
}

TEST_F(GameRoutines, TheBeginStepReadsTheMovementKeys) {
  CRunInstance* player = First(kPlayer);
  ASSERT_NE(player, nullptr);
  // One letter and one arrow key, so that both key sets are covered. The latch must follow the key
  // messages, as it hands them over to the state the event reads.
  IO_WindowKeyDown(65, 0, 0);  // A
  IO_WindowKeyDown(40, 0, 0);  // down arrow
  IO_LatchWindowInput();
  qvs_Object_Player_Step_1(player, player);
  EXPECT_EQ(Slot(player, kSlot_move_left).real, 1.0);
  EXPECT_EQ(Slot(player, kSlot_move_down).real, 1.0);
  EXPECT_EQ(Slot(player, kSlot_move_right).real, 0.0);
  EXPECT_EQ(Slot(player, kSlot_move_up).real, 0.0);
  IO_Clear();
}

TEST_F(GameRoutines, LightColourCyclesThroughTwelveHuesThenWhite) {
  CRunInstance* globalDraw = First(kGlobalDraw);
  ASSERT_NE(globalDraw, nullptr);
  StandInResults()["keyboard_check_pressed"] = [](const std::vector<double>&) { return 1.0; };
  for (int press = 1; press <= 13; ++press) qvs_Object_GlobalDraw_Draw_0(globalDraw, globalDraw);
  std::vector<std::vector<double>> hsv;
  for (const BuiltinCall& call : RecordedCalls())
    if (call.name == "make_color_hsv") hsv.push_back(call.args);
  ASSERT_EQ(hsv.size(), 13u);
  for (int press = 1; press <= 11; ++press) {
    // The hue moves by 256 / 12, about 21.33, per press: the 11th gives 234.67. The 12th drops the
    // saturation to 0 for white, and the 13th starts again at hue 0.
    EXPECT_NEAR(hsv[press - 1][0], press * 21.3333333333333, 1e-9);
    EXPECT_EQ(hsv[press - 1][1], 255.0);
  }
  EXPECT_EQ(hsv[11], (std::vector<double>{0, 0, 255}));  // the 12th press: white
  EXPECT_NEAR(hsv[12][0], 0.0, 1e-9);                     // the 13th: red again
  EXPECT_EQ(hsv[12][1], 255.0);
  EXPECT_EQ(RecordedCalls().back().name, "draw_set_blend_mode_ext");
  EXPECT_EQ(RecordedCalls().back().args, (std::vector<double>{5, 2}));
}

TEST_F(GameRoutines, TheTimeTextCutsTheHundredthsAndPadsThemToTwoDigits) {
  struct Case {
    double time;
    const char* text;
  };
  // Hundredths are cut, not rounded: 1.999999 shows 1:99. 3.09375 gives 9, padded to 09, while
  // 3.1015625 gives 10. Seconds are not split into minutes, so 9001.25 shows 9001:25.
  const Case kCases[] = {{0, "0:00"}, {1.0000000000000002, "1:00"}, {3.09375, "3:09"}, {3.1015625, "3:10"},
                         {12.5, "12:50"}, {9001.25, "9001:25"}, {1.999999, "1:99"}};
  CRunInstance* globalObject = First(kGlobalObject);
  ASSERT_NE(globalObject, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    g_GlobalSlots[kGlobal_time].real = c.time;
    RecordedCalls().clear();
    qvs_Object_GlobalObject_Draw_0(globalObject, globalObject);
    std::vector<BuiltinCall> texts;
    for (const BuiltinCall& call : RecordedCalls())
      if (call.name == "draw_text") texts.push_back(call);
    // The first text is the time and the second the frame rate. A string argument is recorded as 0
    // in args, so its text is read from texts at the same position.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].args[0], 4.0);
    EXPECT_EQ(texts[0].args[1], 4.0);
    EXPECT_EQ(texts[0].texts[2], c.text);
    EXPECT_EQ(texts[1].args[0], 619.0);  // the frame rate, top right
    EXPECT_EQ(CallCount("draw_text_color"), 0u);  // no help unless paused
  }
}

TEST_F(GameRoutines, WhilePausedTheHelpTextIsDrawnAt64) {
  CRunInstance* globalObject = First(kGlobalObject);
  ASSERT_NE(globalObject, nullptr);
  // Set directly instead of pressing the key, so only the drawing is tested and no pause calls are
  // made.
  Slot(globalObject, kSlot_paused).real = 1;
  for (int frame = 0; frame < 2; ++frame) qvs_Object_GlobalObject_Draw_0(globalObject, globalObject);
  ASSERT_TRUE(Slot(globalObject, kSlot_info).IsString());
  std::string help = Slot(globalObject, kSlot_info).text;
  std::vector<std::string> lines(1);
  for (char c : help) {
    // The # character is the line break in the game's text, so splitting on it gives the lines as
    // shown.
    if (c == '#') lines.emplace_back();
    else lines.back() += c;
  }
  const std::vector<std::string> kLines = {"Zarn", "", "wasd or arrows to move", "shift for slow-move",
                                           "p for pause (this screen)", "l for color", "k for suicide", "m for mute",
                                           "", "avoid intersections of light", "collect all coins and get to exit",
                                           "", "(credit)", "", "(credit)", "", "debug: insert to skip level"};
  ASSERT_EQ(lines.size(), kLines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // Credit lines are only required to have some text; every other line must match exactly.
    if (kLines[i] == "(credit)") EXPECT_FALSE(lines[i].empty()) << i;
    else EXPECT_EQ(lines[i], kLines[i]) << i;
  }
  std::vector<BuiltinCall> drawn;
  for (const BuiltinCall& call : RecordedCalls())
    if (call.name == "draw_text_color") drawn.push_back(call);
  // Two coloured texts per frame over two frames. The first pair differs in its last argument, the
  // opacity: 1, then 0.5.
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[0].args[0], 64.0);
  EXPECT_EQ(drawn[0].args[1], 64.0);
  EXPECT_EQ(drawn[0].texts[2], help);
  EXPECT_EQ(drawn[0].args[7], 1.0);
  EXPECT_EQ(drawn[1].args[7], 0.5);
  Slot(globalObject, kSlot_paused).real = 0;
}

TEST_F(GameRoutines, PadsShowTheirLabelAboveTheGlow) {
  CRunInstance* pad = First(kNormal);
  ASSERT_NE(pad, nullptr);
  qvs_Object_NormalObject_Draw_0(pad, pad);
  // Exactly two calls, sprite before text, because what is drawn later lies on top. The label
  // starts 24 pixels left of and above the pad at (320, 288), at (296, 264).
  ASSERT_EQ(RecordedCalls().size(), 2u);
  EXPECT_EQ(RecordedCalls()[0].name, "draw_sprite");
  EXPECT_EQ(RecordedCalls()[0].args, (std::vector<double>{5, 0, 320, 288}));
  EXPECT_EQ(RecordedCalls()[1].name, "draw_text_color");
  EXPECT_EQ(RecordedCalls()[1].texts[2], "Normal");
  EXPECT_EQ(RecordedCalls()[1].args[0], 320.0 - 24);
  EXPECT_EQ(RecordedCalls()[1].args[1], 288.0 - 24);
}

TEST_F(GameRoutines, PadsSetTheDifficultyAndLeaveTheMenu) {
  CRunInstance* pad = First(kNormal);
  ASSERT_NE(pad, nullptr);
  PerformInstanceEvent(pad, First(kPlayer), kCollision, kPlayer);
  // The pad stores the square root of 2, about 1.41, computed the same way as here, so the values
  // can be compared exactly. The requested room 1 is the first level.
  EXPECT_EQ(Global(kGlobal_difficulty), std::sqrt(2.0));
  EXPECT_EQ(g_Run.roomChangeCode, 1);
}

TEST_F(GameRoutines, PauseDeactivatesAllButTheGlobalsAndEscapeEndsTheGame) {
  CRunInstance* globalObject = First(kGlobalObject);
  ASSERT_NE(globalObject, nullptr);
  PerformInstanceEvent(globalObject, globalObject, kKeyPress, 80);
  EXPECT_EQ(Slot(globalObject, kSlot_paused).real, 1.0);
  ASSERT_GE(RecordedCalls().size(), 2u);
  // The order matters: everything is deactivated first, then object 30, kGlobalDraw, is activated
  // again. The other way round it would end up deactivated too.
  EXPECT_EQ(RecordedCalls()[0].name, "instance_deactivate_all");
  EXPECT_EQ(RecordedCalls()[1].name, "instance_activate_object");
  EXPECT_EQ(RecordedCalls()[1].args, (std::vector<double>{30}));
  PerformInstanceEvent(globalObject, globalObject, kKeyPress, 80);
  EXPECT_EQ(Slot(globalObject, kSlot_paused).real, 0.0);
  EXPECT_EQ(RecordedCalls().back().name, "instance_activate_all");
  PerformInstanceEvent(globalObject, globalObject, kKeyPress, 27);
  EXPECT_EQ(g_Run.roomChangeCode, kRoomChangeEndGame);
}

}  // namespace
