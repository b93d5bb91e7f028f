// The boundary stage through the step: instances with a sprite are judged by the box they have
// after this step's motion, whether or not anything else asked for it.
#include <string>
#include <vector>

#include "World_Fixture.h"
#include "core/code/Code_Compiled.h"
#include "world/instances/Instance_Hash.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Main.h"
#include "world/run/Run_Step.h"
#include "world/objects/Object_Main.h"

namespace {

std::vector<std::string> g_events;
int g_step = 0;

void Note(const char* what) { g_events.push_back(std::string(what) + "@" + std::to_string(g_step)); }
void OnOutside(CRunInstance*, CRunInstance*) { Note("outside"); }
void OnBoundary(CRunInstance*, CRunInstance*) { Note("boundary"); }
void OnOutsideView(CRunInstance*, CRunInstance*) { Note("outside_view"); }
void OnBoundaryView(CRunInstance*, CRunInstance*) { Note("boundary_view"); }

const CompiledScriptEntry kEntries[] = {
    {"outside", OnOutside, nullptr},
    {"boundary", OnBoundary, nullptr},
    {"outside_view", OnOutsideView, nullptr},
    {"boundary_view", OnBoundaryView, nullptr},
};
enum Code { kOutside, kBoundary, kOutsideView, kBoundaryView };
const CompiledScriptTable kTable{kEntries, 4};
const uint8_t kEmbedded[1] = {0};
const CompiledGameInfo kInfo{0, 0, 1, kEmbedded};

constexpr int32_t kRoomRunner = 100001, kViewRunner = 100002;

// The compiled routines of a table, a fresh run, and a game with a code entry for each routine.
class EdgeEventTest : public WorldTest {
 protected:
  gamedata::Writer Begin(const CompiledScriptTable& table) {
    Code_Compiled_Install(&kInfo, &table);
    Run_InitGlobals();
    g_events.clear();
    g_step = 0;
    gamedata::Writer writer = NewGame(13, {0});
    gamedata::CodeBuilder exit;
    exit.Exit();
    for (int32_t i = 0; i < table.count; ++i) writer.AddCode(table.entries[i].name, exit);
    return writer;
  }
  void Finish(gamedata::Writer& writer, const gamedata::RoomRecord& room) {
    gamedata::AddRoom(writer, room);
    Load(writer);
    ASSERT_TRUE(Object_Prepare());
    ASSERT_TRUE(Room_Prepare());
  }
  void TearDown() override {
    Run_StopGame();
    Code_Compiled_Install(nullptr, nullptr);
    WorldTest::TearDown();
  }
};

// A 320 x 240 room with view 0 over its top-left 160 x 120; an 8 x 8 sprite instance watches the
// room's edges from x 305 and another watches the view's edges from x 145.
class BoundaryStageTest : public EdgeEventTest {
 protected:
  void SetUp() override {
    EdgeEventTest::SetUp();
    gamedata::Writer writer = Begin(kTable);
    gamedata::ObjectRecord roomWatcher;
    roomWatcher.name = "obj_room_watcher";
    roomWatcher.sprite = 0;
    roomWatcher.events = {{7, 0, kOutside, ""}, {7, 1, kBoundary, ""}};
    gamedata::AddObject(writer, roomWatcher);
    gamedata::ObjectRecord viewWatcher;
    viewWatcher.name = "obj_view_watcher";
    viewWatcher.sprite = 0;
    viewWatcher.events = {{7, 40, kOutsideView, ""}, {7, 50, kBoundaryView, ""}};
    gamedata::AddObject(writer, viewWatcher);
    gamedata::RoomRecord room;
    room.name = "room_edges";
    room.width = 320;
    room.height = 240;
    room.viewsEnabled = true;
    gamedata::RoomViewRecord view;
    view.visible = true;
    view.viewWidth = view.portWidth = 160;
    view.viewHeight = view.portHeight = 120;
    room.views = {view};
    room.instances = {{305, 100, 0, kRoomRunner}, {145, 50, 1, kViewRunner}};
    Finish(writer, room);
    DefineSprite(0, 0, 0, 7, 7);
  }
};

TEST_F(BoundaryStageTest, EdgeEventsComeInTheStepTheMovingBoxCrossesTheEdge) {
  StartGame();
  for (int32_t id : {kRoomRunner, kViewRunner}) {
    CRunInstance* runner = g_InstanceHash.Find(id);
    ASSERT_NE(runner, nullptr);
    runner->SetHSpeed(5);
  }
  for (g_step = 1; g_step <= 4; ++g_step) Run_Step();
  // Step 2: the box's right edge passes the edge; step 4: its left edge does. Room events come
  // before view events within a step.
  EXPECT_EQ(g_events, (std::vector<std::string>{"boundary@2", "boundary_view@2", "boundary@3", "boundary_view@3",
                                                "outside@4", "boundary@4", "outside_view@4", "boundary_view@4"}));
}

// Views 0 and 1 side by side over the top of a 320 x 240 room. A spawner below both makes one
// instance, in its first Outside View 0 event, that lies outside view 1 as well.
void OnSpawnerOutsideView0(CRunInstance*, CRunInstance*) {
  Note("spawner_view0");
  if (g_step == 1) Run_InstanceCreate(Object_Find("obj_spawned"), 200, 200);
}
void OnSpawnedOutsideView1(CRunInstance*, CRunInstance*) { Note("spawned_view1"); }

const CompiledScriptEntry kSpawnEntries[] = {
    {"spawner_view0", OnSpawnerOutsideView0, nullptr},
    {"spawned_view1", OnSpawnedOutsideView1, nullptr},
};
const CompiledScriptTable kSpawnTable{kSpawnEntries, 2};

class OutsideViewWalkTest : public EdgeEventTest {
 protected:
  void SetUp() override {
    EdgeEventTest::SetUp();
    gamedata::Writer writer = Begin(kSpawnTable);
    gamedata::ObjectRecord spawner;
    spawner.name = "obj_spawner";
    spawner.events = {{7, 40, 0, ""}};
    gamedata::AddObject(writer, spawner);
    gamedata::ObjectRecord spawned;
    spawned.name = "obj_spawned";
    spawned.events = {{7, 41, 1, ""}};
    gamedata::AddObject(writer, spawned);
    gamedata::RoomRecord room;
    room.name = "room_two_views";
    room.width = 320;
    room.height = 240;
    room.viewsEnabled = true;
    gamedata::RoomViewRecord left, right;
    left.visible = right.visible = true;
    left.viewWidth = left.portWidth = right.viewWidth = right.portWidth = 160;
    left.viewHeight = left.portHeight = right.viewHeight = right.portHeight = 120;
    right.viewX = right.portX = 160;
    room.views = {left, right};
    room.instances = {{200, 200, 0, kRoomRunner}};
    Finish(writer, room);
  }
};

TEST_F(OutsideViewWalkTest, AnInstanceMadeForOneViewIsNewToTheOtherViewsOfTheSameWalk) {
  StartGame();
  for (g_step = 1; g_step <= 2; ++g_step) Run_Step();
  EXPECT_EQ(g_events, (std::vector<std::string>{"spawner_view0@1", "spawner_view0@2", "spawned_view1@2"}));
}

}  // namespace
