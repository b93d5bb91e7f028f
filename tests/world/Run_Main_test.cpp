// The frame tick and the step over a small written game whose events run native routines.
#include <algorithm>
#include <string>
#include <vector>

#include "World_Fixture.h"
#include "core/code/Code_Compiled.h"
#include "core/code/Error_Report.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Hooks.h"
#include "world/run/Run_Main.h"
#include "world/run/Run_Step.h"

namespace {

std::vector<std::string> g_log;
int32_t g_spawnObject = -1;
int32_t g_gotoRoom = -1;
bool g_restartGame = false;

void Log(const char* what, CRunInstance* self) { g_log.push_back(std::string(what) + ":" + std::to_string(self->object_index)); }

void OnCreate(CRunInstance* self, CRunInstance*) { Log("create", self); }
void OnGameStart(CRunInstance* self, CRunInstance*) { Log("game_start", self); }
void OnRoomStart(CRunInstance* self, CRunInstance*) { Log("room_start", self); }
void OnRoomEnd(CRunInstance* self, CRunInstance*) { Log("room_end", self); }
void OnBeginStep(CRunInstance* self, CRunInstance*) {
  Log("begin_step", self);
  if (g_spawnObject >= 0) {
    Run_InstanceCreate(g_spawnObject, 0, 0);
    g_spawnObject = -1;
  }
}
void OnStep(CRunInstance* self, CRunInstance*) {
  Log("step", self);
  if (g_gotoRoom >= 0) Run_RoomGoto(g_gotoRoom);
  if (g_restartGame) Run_GameRestart();
}
void OnEndStep(CRunInstance* self, CRunInstance*) { Log("end_step", self); }
void OnAlarm(CRunInstance* self, CRunInstance*) { Log("alarm0", self); }

const CompiledScriptEntry kEntries[] = {
    {"create", OnCreate, nullptr},       {"game_start", OnGameStart, nullptr}, {"room_start", OnRoomStart, nullptr},
    {"room_end", OnRoomEnd, nullptr},    {"begin_step", OnBeginStep, nullptr}, {"step", OnStep, nullptr},
    {"end_step", OnEndStep, nullptr},    {"alarm0", OnAlarm, nullptr},
};
enum Code { kCreate, kGameStart, kRoomStart, kRoomEnd, kBeginStep, kStep, kEndStep, kAlarm0 };
const CompiledScriptTable kTable{kEntries, 8};
const uint8_t kEmbedded[1] = {0};
const CompiledGameInfo kInfo{0, 0, 1, kEmbedded};

class RunLoopTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    Code_Compiled_Install(&kInfo, &kTable);
    Run_InitGlobals();
    g_log.clear();
    g_spawnObject = g_gotoRoom = -1;
    g_restartGame = false;

    gamedata::Writer writer = NewGame(13, {0, 1});
    gamedata::CodeBuilder exit;
    exit.Exit();
    for (const CompiledScriptEntry& e : kEntries) writer.AddCode(e.name, exit);
    gamedata::ObjectRecord a;
    a.name = "obj_a";
    a.events = {{0, 0, kCreate, ""},      {7, 2, kGameStart, ""}, {7, 4, kRoomStart, ""}, {7, 5, kRoomEnd, ""},
                {3, 1, kBeginStep, ""},    {3, 0, kStep, ""},      {3, 2, kEndStep, ""},   {2, 0, kAlarm0, ""}};
    gamedata::AddObject(writer, a);
    gamedata::ObjectRecord b;
    b.name = "obj_b";
    b.events = {{0, 0, kCreate, ""}, {3, 1, kBeginStep, ""}, {3, 0, kStep, ""}};
    gamedata::AddObject(writer, b);
    gamedata::RoomRecord first;
    first.name = "room_first";
    first.instances = {{10, 10, 0, 100001}};
    gamedata::AddRoom(writer, first);
    gamedata::RoomRecord second;
    second.name = "room_second";
    second.instances = {{20, 20, 1, 100002}};
    gamedata::AddRoom(writer, second);
    Load(writer);
    ASSERT_TRUE(Object_Prepare());
    ASSERT_TRUE(Room_Prepare());
  }
  void TearDown() override {
    Run_StopGame();
    Run_FreeCarriedInstances();
    Code_Compiled_Install(nullptr, nullptr);
    WorldTest::TearDown();
  }
};

TEST_F(RunLoopTest, GameStartRunsCreateThenGameStartThenRoomStart) {
  StartGame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"create:0", "game_start:0", "room_start:0"}));
  EXPECT_EQ(g_Run.currentRoomIndex, 0);
}

TEST_F(RunLoopTest, InstancesMadeDuringAStageJoinFromTheNextStage) {
  StartGame();
  g_log.clear();
  g_spawnObject = 1;
  Run_Step();
  EXPECT_EQ(g_log, (std::vector<std::string>{"begin_step:0", "create:1", "step:0", "step:1", "end_step:0"}));
}

TEST_F(RunLoopTest, AlarmsCountDownAndFireAtZero) {
  StartGame();
  CRunInstance* instance = g_InstanceHash.Find(100001);
  ASSERT_NE(instance, nullptr);
  instance->SetAlarm(0, 2);
  g_log.clear();
  Run_Step();
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "alarm0:0"), 0);
  Run_Step();
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "alarm0:0"), 1);
  EXPECT_EQ(instance->GetAlarm(0), 0);
}

TEST_F(RunLoopTest, RoomChangeStopsTheStepAndTheFrameCarriesItOut) {
  StartGame();
  g_log.clear();
  g_gotoRoom = 1;
  Run_Frame();
  g_gotoRoom = -1;
  // The end step did not run; leaving ran Room End; the new room made its instance.
  EXPECT_EQ(g_log, (std::vector<std::string>{"begin_step:0", "step:0", "room_end:0", "create:1"}));
  EXPECT_EQ(g_Run.currentRoomIndex, 1);
  EXPECT_EQ(g_InstanceHash.Find(100001), nullptr);
  ASSERT_NE(g_InstanceHash.Find(100002), nullptr);
}

// Every room drawing lies inside a frame: the entry draw of a room is a frame of its own that is
// not presented, so that pixels read back there are those it draws; a single step of the paused
// loop opens the frame it draws in when none is open.
bool g_frameOpen = false;
std::vector<std::string> g_frames;

TEST_F(RunLoopTest, EveryRoomDrawingLiesInsideAFrame) {
  const RunHooks saved = Run_Hooks();
  RunHooks hooks = saved;
  hooks.beginFrame = [] { g_frameOpen = true; };
  hooks.endFrame = [](bool present) {
    if (g_frameOpen) g_frames.push_back(present ? "presented" : "not presented");
    g_frameOpen = false;
  };
  hooks.roomDraw = [] { g_frames.push_back(g_frameOpen ? "draw" : "draw outside a frame"); };
  Run_SetHooks(hooks);
  using Frames = std::vector<std::string>;
  g_frameOpen = true;  // start-up begins the first frame before the game starts
  g_frames.clear();
  StartGame();
  EXPECT_EQ(g_frames, (Frames{"draw", "not presented"})) << "the first room";
  g_frames.clear();
  Run_Frame();
  EXPECT_EQ(g_frames, (Frames{"draw", "presented"})) << "a frame";
  g_frames.clear();
  g_gotoRoom = 1;
  Run_Frame();
  g_gotoRoom = -1;
  // The step stopped at the change before its draw; the new room is drawn once on entry.
  EXPECT_EQ(g_frames, (Frames{"not presented", "draw", "not presented"})) << "a change of room";
  g_frames.clear();
  g_Run.paused = 1;
  Run_SingleStep();
  EXPECT_EQ(g_frames, (Frames{"draw", "presented"})) << "a single step while paused";
  g_Run.paused = 0;
  Run_SetHooks(saved);
}

// A clock that only moves when the loop sleeps or a step costs time: pacing without waiting.
int64_t g_fakeNow = 0;
int64_t g_stepCost = 0;
int64_t FakeNow() { return g_fakeNow; }
void FakeSleep(int64_t microseconds) { g_fakeNow += microseconds; }

TEST_F(RunLoopTest, FramesArePacedToTheRoomSpeedAndNeverRunAhead) {
  Timer_SetClock({FakeNow, FakeSleep});
  StartGame();
  Run_EnterMainLoop();
  const int64_t period = 1000000 / 30;  // the written rooms run at 30 steps a second
  // Thirty frames take thirty periods while their work fits in a period, and their work alone
  // when it does not: a slow frame is not made up for by running the next ones early.
  for (int64_t cost : {int64_t{0}, period / 2, period - 1, period * 3 / 2, period * 3}) {
    g_stepCost = cost;
    Run_Frame();  // settles the pace left by the previous case
    g_fakeNow += g_stepCost;
    int64_t start = g_fakeNow;
    for (int frame = 0; frame < 30; ++frame) {
      Run_Frame();
      g_fakeNow += g_stepCost;
    }
    EXPECT_EQ(g_fakeNow - start, 30 * std::max(period, cost)) << "frame cost " << cost;
  }
  Timer_SetClock({});
}

// A restart starts the timer again from 0; the times the loop keeps move with it, so that the
// steps after it measure what they would without it: the time since the step before, the frames
// of the last whole second, and a pace that neither waits twice nor runs ahead.
TEST_F(RunLoopTest, ARestartChangesNoMeasuredStepTimeFrameRateOrPace) {
  Timer_SetClock({FakeNow, FakeSleep});
  StartGame();
  Run_EnterMainLoop();
  const int64_t period = 1000000 / 30;
  // A second and a half: the rate of the first second is known, half of the next is counted.
  for (int frame = 0; frame < 45; ++frame) Run_Frame();
  ASSERT_EQ(g_Run.fps, 30);
  g_restartGame = true;
  Run_Frame();
  g_restartGame = false;
  ASSERT_EQ(Timer_GetTime(), 0) << "the timer starts again with the game";
  std::vector<int64_t> deltas;
  std::vector<int32_t> rates;
  const int64_t start = g_fakeNow;
  for (int frame = 0; frame < 60; ++frame) {
    Run_Frame();
    deltas.push_back(g_Run.deltaTime);
    rates.push_back(g_Run.fps);
  }
  EXPECT_EQ(deltas, std::vector<int64_t>(60, period));
  EXPECT_EQ(rates, std::vector<int32_t>(60, 30));
  EXPECT_EQ(g_fakeNow - start, 60 * period);
  Timer_SetClock({});
}

// The timer's waits on a clock whose sleep stands for the window's wait: it returns early when
// the queued event arrives. Events are handled while the wait goes on, and the wait still ends
// exactly on time.
int64_t g_waitNow = 0;
int64_t g_eventAt = 0;
int64_t g_handledAt = -1;
std::vector<int64_t> g_pumpTimes;

TEST(TimerSleep, WindowEventsAreHandledWhileTheTimerWaits) {
  Timer_SetClock({[] { return g_waitNow; },
                  [](int64_t microseconds) {
                    int64_t end = g_waitNow + microseconds;
                    if (g_eventAt > g_waitNow && g_eventAt < end) end = g_eventAt;
                    g_waitNow = end;
                  }});
  RunHooks saved = Run_Hooks();
  RunHooks hooks = saved;
  hooks.pumpMessages = [] {
    g_pumpTimes.push_back(g_waitNow);
    if (g_handledAt < 0 && g_waitNow >= g_eventAt) g_handledAt = g_waitNow;
  };
  Run_SetHooks(hooks);
  // Most of a frame, the longest wait, and an event that arrives right at the start.
  const struct {
    int64_t wait, eventAfter;
  } cases[] = {{16000, 3500}, {3000000, 2000000}, {16000, 1}};
  for (const auto& c : cases) {
    g_pumpTimes.clear();
    g_handledAt = -1;
    const int64_t start = Timer_GetTime();
    int64_t last = g_waitNow;
    g_eventAt = g_waitNow + c.eventAfter;
    Timer_Sleep(c.wait);
    EXPECT_EQ(Timer_GetTime() - start, c.wait) << c.wait;
    EXPECT_EQ(g_handledAt, g_eventAt) << c.wait;
    // Events the window's wait does not see are handled within a few milliseconds too.
    for (int64_t at : g_pumpTimes) {
      EXPECT_LE(at - last, 4000) << c.wait;
      last = at;
    }
  }
  Run_SetHooks(saved);
  Timer_SetClock({});
}

TEST_F(RunLoopTest, ARoomOrderNamingAMissingRoomFailsTheLoad) {
  for (int32_t missing : {2, 0x7FFFFFFF, -1}) {
    gamedata::Writer writer = NewGame(13, {0, missing});
    gamedata::RoomRecord room;
    room.name = "room_only";
    gamedata::AddRoom(writer, room);
    EXPECT_FALSE(LoadBoth(writer.Build())) << missing;
    EXPECT_EQ(GameData_LastError(),
              "The room order names room " + std::to_string(missing) + ", which does not exist");
  }
}

TEST_F(RunLoopTest, EnteringARoomThatDoesNotExistChangesNothing) {
  StartGame();
  CRunRoom* room = Room_Current();
  // The running-room table must not be sized by the number: this would ask for 16 GB.
  Run_EnterRoom(0x7FFFFFFF, false);
  EXPECT_EQ(Room_Current(), room);
  EXPECT_EQ(g_Run.currentRoomIndex, 0);
}

TEST_F(RunLoopTest, CommandErrorsAndEndOfGame) {
  StartGame();
  Run_RoomGoto(99);
  EXPECT_EQ(g_Run.roomChangeCode, kRoomChangeFatal);
  g_Run.roomChangeCode = kRoomChangeNone;
  EXPECT_EQ(Run_InstanceCreate(7, 0, 0), nullptr);
  Run_GameEnd();
  g_Running = 1;
  Run_Frame();
  EXPECT_EQ(g_Running, 0);
}

TEST_F(RunLoopTest, DestroyRunsItsEventOnceAndSnapRoundsHalvesToEven) {
  StartGame();
  CRunInstance* instance = g_InstanceHash.Find(100001);
  Run_InstanceDestroy(instance);
  Run_InstanceDestroy(instance);
  EXPECT_TRUE(instance->marked);
  instance->SetPosition(48, 47);
  Run_MoveSnap(instance, 32, 32);
  EXPECT_EQ(instance->x, 64);
  EXPECT_EQ(instance->y, 32);
}

}  // namespace

namespace {

void OnUser0Recurse(CRunInstance* self, CRunInstance*) { PerformInstanceEvent(self, self, ev_other, ev_user0); }

const CompiledScriptEntry kPersistEntries[] = {
    {"create", OnCreate, nullptr}, {"room_start", OnRoomStart, nullptr}, {"user0", OnUser0Recurse, nullptr}};
const CompiledScriptTable kPersistTable{kPersistEntries, 3};

// Room 0 (persistent) holds a plain instance and a persistent one; room 1 holds an instance
// with the persistent one's id.
class PersistenceTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    Code_Compiled_Install(&kInfo, &kPersistTable);
    Run_InitGlobals();
    g_log.clear();
    gamedata::Writer writer = NewGame(13, {0, 1});
    gamedata::CodeBuilder exit;
    exit.Exit();
    for (const CompiledScriptEntry& e : kPersistEntries) writer.AddCode(e.name, exit);
    gamedata::ObjectRecord plain;
    plain.name = "obj_plain";
    plain.events = {{0, 0, 0, ""}, {7, 4, 1, ""}, {7, 10, 2, ""}};
    gamedata::AddObject(writer, plain);
    gamedata::ObjectRecord carried;
    carried.name = "obj_carried";
    carried.persistent = true;
    carried.events = {{0, 0, 0, ""}};
    gamedata::AddObject(writer, carried);
    gamedata::RoomRecord first;
    first.name = "room_kept";
    first.persistent = true;
    first.instances = {{10, 10, 0, 100001}, {50, 50, 1, 100002}};
    gamedata::AddRoom(writer, first);
    gamedata::RoomRecord second;
    second.name = "room_other";
    second.instances = {{70, 70, 1, 100002}};
    gamedata::AddRoom(writer, second);
    gamedata::RoomRecord empty;
    empty.name = "room_empty";
    gamedata::AddRoom(writer, empty);
    Load(writer);
    ASSERT_TRUE(Object_Prepare());
    ASSERT_TRUE(Room_Prepare());
  }
  void TearDown() override {
    Run_StopGame();
    Run_FreeCarriedInstances();
    Code_Compiled_Install(nullptr, nullptr);
    WorldTest::TearDown();
  }
  static void ChangeRoom(int32_t room) {
    Run_RoomGoto(room);
    Run_Frame();
  }
};

TEST_F(PersistenceTest, PersistentRoomsKeepTheirInstancesAndSkipCreateOnReturn) {
  StartGame();
  ASSERT_NE(g_InstanceHash.Find(100001), nullptr);
  g_InstanceHash.Find(100002)->SetPosition(33, 44);
  ChangeRoom(1);
  // The carried instance replaced room 1's instance of its id: its state, no Create event.
  CRunInstance* carried = g_InstanceHash.Find(100002);
  ASSERT_NE(carried, nullptr);
  EXPECT_EQ(carried->x, 33);
  EXPECT_EQ(g_InstanceHash.Find(100001), nullptr);
  g_log.clear();
  ChangeRoom(0);
  // Back in the kept room: no Create events, but Room Start again.
  EXPECT_EQ(g_log, (std::vector<std::string>{"room_start:0"}));
  EXPECT_NE(g_InstanceHash.Find(100001), nullptr);
}

// Instances left in a kept room come back as they were left, not as their object makes them.
TEST_F(PersistenceTest, InstancesOfAKeptRoomKeepTheirOwnState) {
  StartGame();
  CRunInstance* plain = g_InstanceHash.Find(100001);
  CRunInstance* stays = g_InstanceHash.Find(100002);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(stays, nullptr);
  plain->SetPosition(12, 34);
  plain->depth = 7;
  plain->visible = 0;
  plain->solid = 1;
  plain->sprite_index = 3;
  plain->mask_index = 2;
  // An instance of a persistent object that gave up its persistence stays in the room.
  stays->persistent = 0;
  ChangeRoom(2);
  EXPECT_EQ(g_InstanceHash.Find(100001), nullptr);
  EXPECT_EQ(g_InstanceHash.Find(100002), nullptr);
  ChangeRoom(0);
  ASSERT_EQ(g_InstanceHash.Find(100001), plain);
  EXPECT_EQ(plain->x, 12);
  EXPECT_EQ(plain->depth, 7);
  EXPECT_EQ(plain->visible, 0);
  EXPECT_EQ(plain->solid, 1);
  EXPECT_EQ(plain->sprite_index, 3);
  EXPECT_EQ(plain->mask_index, 2);
  EXPECT_EQ(Object_Get(0)->m_instances.Count(), 1);  // rejoined its object once
  ASSERT_EQ(g_InstanceHash.Find(100002), stays);
  EXPECT_EQ(stays->persistent, 0);
  ChangeRoom(2);
  EXPECT_EQ(g_InstanceHash.Find(100002), nullptr);  // not carried out
}

TEST_F(PersistenceTest, RoomCommandsAtTheEdgesOfTheOrderAreFatal) {
  StartGame();
  Run_RoomGotoPrevious();
  EXPECT_EQ(g_Run.roomChangeCode, kRoomChangeFatal);
  g_Run.roomChangeCode = kRoomChangeNone;
  Run_RoomGotoNext();
  EXPECT_EQ(g_Run.roomChangeCode, 1);
  Run_Frame();
  Run_RoomGotoNext();
  EXPECT_EQ(g_Run.roomChangeCode, kRoomChangeFatal);
}

TEST_F(PersistenceTest, EventsNestedDeeperThan32EndTheGame) {
  StartGame();
  CRunInstance* instance = g_InstanceHash.Find(100001);
  Code_Error_ResetState();  // an earlier fatal report stops later ones from being shown
  ErrorReportHooks saved = Code_Error_Hooks();
  ErrorReportHooks hooks = saved;
  hooks.setRoomChange = [](int32_t code) { g_Run.roomChangeCode = code; };
  Code_Error_SetHooks(hooks);
  testing::internal::CaptureStdout();
  PerformInstanceEvent(instance, instance, ev_other, ev_user0);
  std::string report = testing::internal::GetCapturedStdout();
  Code_Error_SetHooks(saved);
  EXPECT_NE(report.find("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting"),
            std::string::npos);
  EXPECT_EQ(g_Run.roomChangeCode, kRoomChangeFatal);  // the frame then ends the game
}

}  // namespace
