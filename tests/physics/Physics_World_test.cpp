#include "Physics_Test_Fixture.h"

using namespace physics_fixture;

TEST_F(PhysicsTest, TheRoomsWorldComesFromItsRecord) {
  CPhysicsScene* scene = Scene();
  EXPECT_FLOAT_EQ(scene->scale, 0.1f);
  EXPECT_EQ(scene->updateSpeed, 60);
  EXPECT_EQ(scene->World().GetGravity(), b2Vec2(0, 10));
  // An instance of a physics object gets its body from the object's settings.
  CRunInstance* crate = Make(kCrate, 50, 60);
  ASSERT_NE(BodyOf(crate), nullptr);
  EXPECT_EQ(BodyOf(crate)->GetType(), b2_dynamicBody);
  EXPECT_FLOAT_EQ(BodyOf(crate)->GetMass(), 1.0f);  // 1 m x 1 m of density 1
}

TEST_F(PhysicsTest, FreeFallFollowsTheStepsOfTheWorld) {
  CRunInstance* box = Make(kFaller, 100, 100);
  BindBox(box, 5, 5, 1);
  Step(60);
  EXPECT_NEAR(box->y - 100, 50.8333, 0.001);
  EXPECT_FLOAT_EQ(box->x, 100);
  EXPECT_EQ(box->bbox_dirty, 1);
}

TEST_F(PhysicsTest, AnUpdateSpeedAboveTheRoomSpeedSplitsTheStep) {
  Room_Current()->m_speed = 30;
  Call("physics_world_update_speed", nullptr, {45});
  CRunInstance* box = Make(kFaller, 0, 0);
  BindBox(box, 5, 5, 1);
  Step();
  // Steps of 1/45 s and 0.5/45 s.
  EXPECT_NEAR(BodyOf(box)->GetPosition().y, 7 * 10.0 / 8100, 1e-6);
}

// A speed of 0 or below is kept without a report, and the world takes no step until it changes;
// nothing is saved up meanwhile.
TEST_F(PhysicsTest, AnUpdateSpeedOf0OrBelowStopsTheWorldUntilItChanges) {
  CRunInstance* box = Make(kFaller, 100, 100);
  BindBox(box, 5, 5, 1);
  for (double speed : {0.0, -30.0}) {
    Code_Error_ResetState();
    Call("physics_world_update_speed", nullptr, {speed});
    EXPECT_EQ(LastError(), "") << speed;
    EXPECT_EQ(Scene()->updateSpeed, int32_t(speed));
    Step(20);
    EXPECT_FLOAT_EQ(box->y, 100) << speed;
    EXPECT_EQ(BodyOf(box)->GetLinearVelocity(), b2Vec2(0, 0)) << speed;
  }
  Call("physics_world_update_speed", nullptr, {60});
  Step(60);
  EXPECT_NEAR(box->y - 100, 50.8333, 0.001);  // a fall from rest
}

// Any speed above 0 is taken as it is, without a report, from a world stopped at 0 too: the world
// keeps the room's pace, one room step of time per game step, however many steps a second it is
// given (a speed beyond what one game step can take runs that time in fewer, longer sub-steps).
TEST_F(PhysicsTest, AnyUpdateSpeedAbove0KeepsTheRoomsPace) {
  for (double speed : {20000.0, 1e6, 2147483647.0}) {
    Code_Error_ResetState();
    Call("physics_world_update_speed", nullptr, {0});
    CRunInstance* box = Make(kFaller, 100, 100);
    BindBox(box, 5, 5, 1);
    Call("physics_world_update_speed", nullptr, {speed});
    EXPECT_EQ(LastError(), "") << speed;
    EXPECT_EQ(Scene()->updateSpeed, int32_t(speed));
    Step();
    EXPECT_NEAR(BodyOf(box)->GetLinearVelocity().y, 10.0 / 60, 1e-4) << speed;  // g over 1/60 s
    Step(59);
    // A second's fall from rest in fine steps: half of g, 5 m (and 50.83 in 60 steps of 1/60 s).
    EXPECT_NEAR(box->y - 100, 50, 0.1) << speed;
    Physics_DestroyInstanceBody(box);
  }
}

TEST_F(PhysicsTest, APausedWorldStillMovesStillBodiesAlongTheirPaths) {
  CRunInstance* box = Make(kFaller, 100, 100);
  BindBox(box, 5, 5, 1);
  CRunInstance* platform = Make(kWall, 0, 0);
  BindBox(platform, 5, 5, 0);
  platform->StartPath(0, 60, 1, 0, false, kPathStop);
  Call("physics_pause_enable", nullptr, {1});
  Scene()->Update(Room_Current(), 60, true);
  EXPECT_FLOAT_EQ(box->y, 100);  // the world did not step
  EXPECT_GT(platform->x, 0);
  EXPECT_NEAR(BodyOf(platform)->GetPosition().x, platform->x * 0.1f, 1e-5);
  for (int i = 0; i < 3; ++i) Scene()->Update(Room_Current(), 60, true);
  EXPECT_EQ(g_pathEnds, 1);  // 60 pixels a step along a path of 100
  EXPECT_NEAR(BodyOf(platform)->GetPosition().x, 10.0f, 1e-5);
}

TEST_F(PhysicsTest, GravityWakesSleepingBodiesUnlessItIsZero) {
  CRunInstance* box = Make(kFaller, 100, 100);
  BindBox(box, 5, 5, 1);
  BodyOf(box)->SetAwake(false);
  Call("physics_world_gravity", nullptr, {0, 0});
  EXPECT_FALSE(BodyOf(box)->IsAwake());
  Call("physics_world_gravity", nullptr, {0, 10});
  EXPECT_TRUE(BodyOf(box)->IsAwake());
}

TEST_F(PhysicsTest, CreatingTheWorldAgainKeepsItsBodies) {
  CRunInstance* box = Make(kFaller, 100, 100);
  BindBox(box, 5, 5, 1);
  CPhysicsScene* scene = Scene();
  Call("physics_world_update_speed", nullptr, {120});
  Call("physics_world_create", nullptr, {0.05});
  EXPECT_EQ(Scene(), scene);
  EXPECT_FLOAT_EQ(scene->scale, 0.05f);
  EXPECT_EQ(scene->updateSpeed, 60);
  EXPECT_EQ(scene->World().GetBodyCount(), 1);
}

TEST_F(PhysicsTest, WorldBuiltInsNeedARoomAndAWorld) {
  Call("physics_world_gravity", nullptr, {0, 1});
  EXPECT_EQ(LastError(), "");
  CRunRoom* room = Room_Current();
  Run_SetCurrentRoom(nullptr);
  Call("physics_world_create", nullptr, {0.1});
  EXPECT_TRUE(Reported("No room is available to create a physics world for"));
  Run_SetCurrentRoom(room);
  CPhysicsScene* scene = room->m_physicsScene;
  room->m_physicsScene = nullptr;
  Code_Error_ResetState();
  Call("physics_world_update_iterations", nullptr, {5});
  EXPECT_TRUE(Reported("The current room does not have a physics world representation"));
  Call("physics_pause_enable", nullptr, {1});
  EXPECT_TRUE(Reported("physics_pause_enable() The current room does not have a physics world representation"));
  room->m_physicsScene = scene;
}

TEST_F(PhysicsTest, FreeingTheWorldLeavesNoBodyOrJointBehind) {
  CRunInstance* a = Make(kA, 100, 100);
  CRunInstance* b = Make(kB, 120, 100);
  BindBox(a, 5, 5, 1);
  BindBox(b, 5, 5, 1);
  double joint = Call("physics_joint_distance_create", a, {-1, double(b->id), 100, 100, 120, 100, 0});
  ASSERT_EQ(joint, 1);
  CRunRoom* room = Room_Current();
  World_PhysicsHooks().freeScene(room->m_physicsScene);
  room->m_physicsScene = nullptr;
  EXPECT_EQ(a->physics_body, nullptr);
  EXPECT_EQ(CPhysicsJointRef::Find(1), nullptr);
}

TEST_F(PhysicsTest, AWorldMadeByTheGameGivesNewInstancesTheirBodies) {
  Run_LeaveRoom(false);
  Run_EnterRoom(1, false);  // a room without a world of its own
  ASSERT_EQ(Scene(), nullptr);
  EXPECT_EQ(BodyOf(Make(kCrate, 50, 60)), nullptr);
  Call("physics_world_create", nullptr, {0.05});
  ASSERT_NE(Scene(), nullptr);
  CRunInstance* crate = Make(kCrate, 50, 60);
  ASSERT_NE(BodyOf(crate), nullptr);
  EXPECT_FLOAT_EQ(BodyOf(crate)->GetMass(), 0.25f);  // 10 pixels of 0.05 m a side, density 1
  EXPECT_EQ(BodyOf(crate)->GetPosition(), b2Vec2(2.5f, 3));
  Step(60);
  EXPECT_GT(crate->y, 60);
}

TEST_F(PhysicsTest, ADeactivatedInstancesBodyStaysWhereItIsUntilActivatedAgain) {
  CRunInstance* box = Make(kFaller, 100, 100);
  BindBox(box, 5, 5, 1);
  CRunInstance* off = Make(kFaller, 200, 100);
  BindBox(off, 5, 5, 1);
  Variable_PhysicsHooks().setActive(off, false);  // switched off by the game itself
  for (CRunInstance* i : {box, off}) i->deactivated = 1;
  Room_Current()->ApplyActivation();
  Step(30);
  EXPECT_FLOAT_EQ(box->y, 100);
  EXPECT_FALSE(BodyOf(box)->IsEnabled());
  for (CRunInstance* i : {box, off}) i->deactivated = 0;
  Room_Current()->ApplyActivation();
  EXPECT_TRUE(BodyOf(box)->IsEnabled());
  EXPECT_FALSE(BodyOf(off)->IsEnabled());
  Step(30);
  EXPECT_GT(box->y, 100);
  EXPECT_FLOAT_EQ(off->y, 100);
}

class PhysicsRoomRecordTest : public WorldTest {};

TEST_F(PhysicsRoomRecordTest, ARoomRecordWithoutAScaleGetsNoWorld) {
  testsupport::EnsureFamily("physics_world_create", Function_Physics_Init);
  Physics_InstallHooks();
  gamedata::Writer writer = NewGame(13, {0});
  gamedata::AddObject(writer, CrateRecord());
  gamedata::RoomRecord room;
  room.name = "room_unscaled";
  room.speed = 60;
  room.physics = true;
  room.pixelsToMetres = 0;
  gamedata::AddRoom(writer, room);
  Code_Error_ResetState();
  Load(writer);
  std::string shown = Code_Error_LastShown() ? Code_Error_LastShown() : "";
  EXPECT_NE(shown.find("Room room_unscaled: The physics world's pixels to metres value must be a finite number above 0"),
            std::string::npos)
      << shown;
  ASSERT_TRUE(Object_Prepare());
  ASSERT_TRUE(Room_Prepare());
  Room_SetOrder({0});
  DefineSprite(0, 0, 0, 9, 9);
  StartGame();
  EXPECT_EQ(Room_Current()->m_physicsScene, nullptr);
  CRunInstance* i = Run_InstanceCreate(0, 50, 60);
  EXPECT_EQ(Physics_BodyOf(i), nullptr);
  Run_UpdateMotion(false);
  EXPECT_FLOAT_EQ(i->y, 60);
  Run_StopGame();
  Code_Error_ResetState();
}
