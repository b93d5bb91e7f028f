#include "World_Fixture.h"
#include "core/variables/Variable_Names.h"

namespace {

class WorldDirectoryTest : public WorldTest {
 protected:
  // A parent object, a child object and a room holding one instance of each, entered.
  void Enter() {
    gamedata::Writer writer = NewGame(13, {0});
    gamedata::ObjectRecord parent, child;
    parent.name = "parent";
    child.name = "child";
    child.parent = 0;
    gamedata::AddObject(writer, parent);
    gamedata::AddObject(writer, child);
    gamedata::RoomRecord room;
    room.name = "rm";
    room.instances = {{0, 0, 0, 100001}, {0, 0, 1, 100002}};
    gamedata::AddRoom(writer, room);
    Load(writer);
    running = std::make_unique<CRunRoom>();
    running->CloneFrom(Room_Get(0), true);
    Run_SetCurrentRoom(running.get());
  }
  void TearDown() override {
    Run_SetCurrentRoom(nullptr);
    running.reset();
    WorldTest::TearDown();
  }
  std::unique_ptr<CRunRoom> running;
};

TEST_F(WorldDirectoryTest, VariableAccessFindsTheWorldsInstances) {
  Enter();
  int32_t hp = Code_Variable_Resolve("world_dir_hp");
  ScriptValue five = ScriptValue_Real(5), seven = ScriptValue_Real(7), out{};
  EXPECT_EQ(Variable_LookupInstance(100002), g_InstanceHash.Find(100002));
  EXPECT_EQ(Variable_LookupObject(1), Object_Get(1));

  // An object target reaches the instances of its descendants too.
  EXPECT_TRUE(Variable_WriteTarget(0, hp, -1, &five));
  EXPECT_TRUE(Variable_ReadInstanceId(100002, hp, -1, &out));
  EXPECT_EQ(out.real, 5);
  EXPECT_TRUE(Variable_WriteTarget(1, hp, -1, &seven));
  EXPECT_TRUE(Variable_ReadInstanceId(100001, hp, -1, &out));
  EXPECT_EQ(out.real, 5);

  g_InstanceHash.Find(100001)->marked = 1;
  EXPECT_FALSE(Variable_ReadInstanceId(100001, hp, -1, &out));
  EXPECT_TRUE(Variable_ReadTarget(kTargetAll, hp, -1, &out));  // the first live instance
  EXPECT_EQ(out.real, 7);
}

// A visitor may start another walk; the outer walk still visits its own list to the end.
TEST_F(WorldDirectoryTest, WalksNestInsideVisitors) {
  Enter();
  struct Context {
    IInstanceDirectory* directory;
    std::vector<int32_t> seen;
  } context{Variable_InstanceDirectory(), {}};
  auto inner = [](CRunInstance* instance, void* c) {
    static_cast<Context*>(c)->seen.push_back(-instance->id);
    return true;
  };
  static IInstanceDirectory::Visitor s_inner = inner;
  auto outer = [](CRunInstance* instance, void* c) {
    auto* ctx = static_cast<Context*>(c);
    ctx->seen.push_back(instance->id);
    ctx->directory->Walk(InstanceWalk::ObjectInstances, 1, s_inner, c);
    return true;
  };
  context.directory->Walk(InstanceWalk::ObjectInstances, 0, outer, &context);
  EXPECT_EQ(context.seen, (std::vector<int32_t>{100001, -100002, 100002, -100002}));
}

// The list a with statement runs over: the live instances of each walk in its order, the
// pending lists filtered by object; the same as walking and asking one by one.
TEST_F(WorldDirectoryTest, CollectLiveAgreesWithWalkingAndAsking) {
  Enter();
  CRunInstance* parent = g_InstanceHash.Find(100001);
  CRunInstance* child = g_InstanceHash.Find(100002);
  IInstanceDirectory* directory = Variable_InstanceDirectory();
  Instance_QueuePending(PendingList::ObjectChange, child);
  Instance_QueuePending(PendingList::ObjectChange, parent);
  Instance_QueuePending(PendingList::Activation, parent);
  const struct {
    InstanceWalk walk;
    int32_t object;
    bool ofObject;
  } walks[] = {{InstanceWalk::ActiveRoom, 0, false},          {InstanceWalk::ObjectInstances, 0, false},
               {InstanceWalk::ObjectInstances, 1, false},     {InstanceWalk::PendingObjectChange, 1, true},
               {InstanceWalk::PendingObjectChange, 0, false}, {InstanceWalk::PendingActivation, 0, true},
               {InstanceWalk::PendingActivation, 1, true}};
  auto ids = [](const std::vector<CRunInstance*>& list) {
    std::vector<int32_t> out;
    for (CRunInstance* i : list) out.push_back(i->id);
    return out;
  };
  for (int state = 0; state < 3; ++state) {
    parent->marked = state == 1;
    parent->deactivated = state == 2;
    for (const auto& w : walks) {
      std::vector<CRunInstance*> direct{child}, asked{child};  // appended to what is there
      directory->CollectLive(w.walk, w.object, w.ofObject, &direct);
      directory->IInstanceDirectory::CollectLive(w.walk, w.object, w.ofObject, &asked);
      EXPECT_EQ(ids(direct), ids(asked)) << "walk " << static_cast<int>(w.walk) << " state " << state;
    }
  }
  parent->marked = parent->deactivated = 0;
  std::vector<CRunInstance*> pending;
  directory->CollectLive(InstanceWalk::PendingObjectChange, 1, true, &pending);
  EXPECT_EQ(ids(pending), (std::vector<int32_t>{100002}));
  pending.clear();
  directory->CollectLive(InstanceWalk::ObjectInstances, 0, false, &pending);
  EXPECT_EQ(ids(pending), (std::vector<int32_t>{100001, 100002}));
  Instance_ClearPending(PendingList::ObjectChange);
  Instance_ClearPending(PendingList::Activation);
}

// Every word of the world chunks replaced by a large or negative value must load or fail
// cleanly, never read outside the file or allocate by a damaged count.
TEST_F(WorldDirectoryTest, DamagedWorldRecordsLoadOrFailCleanly) {
  gamedata::Writer writer = NewGame();
  gamedata::ObjectRecord o;
  o.name = "obj";
  o.points = {{1, 2}};
  o.events = {{ev_step, 0, -1, "a"}, {ev_collision, 0, -1, "b"}};
  gamedata::AddObject(writer, o);
  gamedata::RoomRecord r;
  r.name = "rm";
  r.codeText = "c";
  r.backgrounds = {gamedata::RoomBackgroundRecord{}};
  r.views = {gamedata::RoomViewRecord{}};
  r.instances = {{1, 2, 0, 100001, -1, "d"}};
  r.tiles = {gamedata::RoomTileRecord{}};
  gamedata::AddRoom(writer, r);
  gamedata::PathRecord p;
  p.name = "pth";
  p.points = {{0, 0, 100}, {5, 5, 100}};
  gamedata::AddPath(writer, p);
  gamedata::TimelineRecord t;
  t.name = "tl";
  t.moments = {{3, -1, "e"}};
  gamedata::AddTimeline(writer, t);
  const std::vector<uint8_t> good = writer.Build();
  ASSERT_TRUE(LoadBoth(good));

  int refused = 0;
  for (const char* id : {"OBJT", "ROOM", "PATH", "TMLN"}) {
    const gamedata::Chunk& chunk = writer.Get(id);
    for (uint32_t at = chunk.FileOffset(); at + 4 <= chunk.FileOffset() + chunk.Length(); at += 4) {
      for (uint32_t value : {0xFFFFFFF0u, 0x7FFFFFFFu, static_cast<uint32_t>(good.size() - 2)}) {
        SCOPED_TRACE(testing::Message() << id << " word at " << at << " = " << value);
        std::vector<uint8_t> bytes = good;
        SetWord(bytes, at, value);
        if (!LoadBoth(bytes)) ++refused;
        Room_Reset();
        Object_FreeAll();
      }
    }
  }
  EXPECT_GT(refused, 20);  // damaged counts and offsets are refused, not followed
}

}  // namespace
