/*
 * Checks one instance's motion, bounding box, collision tests, saving, physics fixture and path
 * following, and how rooms, object lists and the id table hold instances. Most tests make a bare
 * instance, call its setters and compare fields with numbers worked out by hand; those about lists
 * or physics go through a CRunRoom. Changes of depth or object show in the instance's fields at
 * once, but the lists follow only when the Run_Apply functions run. Sprites, paths, hooks and the
 * compiled-game info are global, so they must be set up before the instances that use them.
 */
#include <cmath>
#include <future>

#include "World_Fixture.h"
#include "core/code/Code_Compiled.h"
#include "core/code/Error_Report.h"
#include "core/variables/Variable_List.h"
#include "core/variables/Variable_Names.h"
#include "library/Buffer_Interface.h"

namespace {

class InstanceTest : public WorldTest {
 protected:
  // An instance of no loaded object: no sprite unless a test gives it one.
  static std::unique_ptr<CRunInstance> Make(float x = 0, float y = 0, int32_t id = 100001) {
    return std::make_unique<CRunInstance>(x, y, id, -1, false);
  }
};

TEST_F(InstanceTest, DefaultsOfANewInstance) {
  auto i = Make(3, 4);
  EXPECT_EQ(i->object_index, 0);  // -1 is stored as 0
  EXPECT_EQ(i->xstart, 3);
  EXPECT_EQ(i->yprevious, 4);
  EXPECT_EQ(i->gravity_direction, 270);
  EXPECT_EQ(i->image_blend, 0xFFFFFFu);
  EXPECT_EQ(i->GetAlarm(11), -1);
  EXPECT_EQ(i->GetAlarm(12), -1);
  EXPECT_EQ(i->path_index, -1);
  EXPECT_NE(i->m_variables, nullptr);
  // Slots come with an installed compiled game, as in ExtraSavedSlotsAreReadAndDropped; with none
  // installed there is no array to index.
  EXPECT_EQ(i->m_slots, nullptr);
}

TEST_F(InstanceTest, DirectionAndSpeedFromTheComponents) {
  // Angles run counter-clockwise in degrees while y grows downwards, so a vspeed of 3 points to
  // 270 and (3, -3) to 45, with speed sqrt(18) = 4.2426. Without motion both results are 0.
  struct Case {
    float h, v, direction, speed;
  };
  for (Case c : {Case{0, 3, 270, 3}, Case{3, -3, 45, 4.2426405f}, Case{-2, 0, 180, 2}, Case{0, -1, 90, 1},
                 Case{0, 0, 0, 0}, Case{1, 1, 315, 1.4142135f}}) {
    SCOPED_TRACE(testing::Message() << c.h << "," << c.v);
    auto i = Make();
    i->SetHSpeed(c.h);
    i->SetVSpeed(c.v);
    EXPECT_FLOAT_EQ(i->direction, c.direction);
    EXPECT_FLOAT_EQ(i->speed, c.speed);
  }
}

TEST_F(InstanceTest, SetDirectionWrapsIntoOneTurn) {
  // The result lies in [0, 360): 360 itself becomes 0, 405 - 360 gives 45, and -720.5 needs three
  // turns added to reach 359.5.
  struct Case {
    float in, out;
  };
  for (Case c : {Case{-90, 270}, Case{720, 0}, Case{360, 0}, Case{-720.5f, 359.5f}, Case{405, 45}}) {
    auto i = Make();
    i->SetDirection(c.in);
    EXPECT_FLOAT_EQ(i->direction, c.out) << c.in;
  }
  auto i = Make();
  i->SetSpeed(2);
  i->SetDirection(90);
  EXPECT_EQ(i->hspeed, 0);  // snapped: cos(90°) in single precision is not exactly 0
  EXPECT_EQ(i->vspeed, -2);
}

TEST_F(InstanceTest, HugeOrNanDirectionsEndAtOnce) {
  // Near 3e38 neighbouring floats lie far more than 360 apart, so a wrap that subtracts one turn
  // at a time would never change the value and never end. The calls run on a second thread so that
  // the test can wait for them with a time limit.
  auto result = std::async(std::launch::async, [] {
    CRunInstance i(0, 0, 100001, -1, false);
    i.SetDirection(3.0e38f);
    bool huge = i.direction >= 0 && i.direction < 360;
    // For NaN no resulting direction is checked, as the call only has to return; the result for
    // the huge angle is taken before this.
    i.SetDirection(std::nanf(""));
    return huge;
  });
  ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(result.get());
}

TEST_F(InstanceTest, FrictionStopsAtZeroAndGravityAddsMotion) {
  // Friction pulls the speed towards 0 from either side and may not cross it: -3 becomes -2, 0.5
  // less 1 ends at 0 instead of -0.5, and a resting instance stays at rest. The direction is still
  // 0, so hspeed must equal speed, sign included.
  struct Case {
    float speed, friction, after;
  };
  for (Case c : {Case{0.5f, 1, 0}, Case{3, 1, 2}, Case{-3, 1, -2}, Case{-0.5f, 1, 0}, Case{0, 1, 0}}) {
    auto i = Make();
    i->SetSpeed(c.speed);
    i->friction = c.friction;
    i->ApplyFrictionGravity();
    EXPECT_FLOAT_EQ(i->speed, c.after) << c.speed;
    EXPECT_FLOAT_EQ(i->hspeed, c.after) << c.speed;
  }
  // The default gravity_direction of 270 pulls down the screen: two steps of 0.5 add up to a
  // vspeed of 1.
  auto i = Make();
  i->gravity = 0.5f;
  i->ApplyFrictionGravity();
  i->ApplyFrictionGravity();
  EXPECT_FLOAT_EQ(i->vspeed, 1);
  EXPECT_FLOAT_EQ(i->direction, 270);
}

TEST_F(InstanceTest, BoundingBoxFromTheMaskSprite) {
  DefineSprite(0, 0, 0, 10, 10);
  // The box runs from (2, 3) to (5, 7) inclusive, with its origin at (4, 4). Placed at x 100 and
  // scaled by 2, the left edge is 100 + 2 * (2 - 4) = 96 and the right is 100 + 2 * (5 + 1 - 4) -
  // 1 = 103. Scaled by -1 the same sums give 102 and 97, which are then swapped.
  DefineSprite(1, 2, 3, 5, 7, 4, 4);
  struct Case {
    // A mask of -1 leaves the instance's own sprite to supply the box; with sprite -1 and mask 0
    // the mask sprite supplies it alone. Turned by 90 degrees, the square swings above its origin,
    // so top becomes -10 and bottom 0.
    int32_t sprite, mask;
    float x, y, xscale, yscale, angle;
    int32_t left, top, right, bottom;
  };
  for (Case c : {Case{0, -1, 10.4f, 0, 1, 1, 0, 10, 0, 20, 10}, Case{1, -1, 100, 50, 1, 1, 0, 98, 49, 101, 53},
                 Case{1, -1, 100, 50, 2, 1, 0, 96, 49, 103, 53}, Case{1, -1, 100, 50, -1, 1, 0, 97, 49, 102, 53},
                 Case{-1, 0, 0, 0, 1, 1, 0, 0, 0, 10, 10}, Case{0, -1, 0, 0, 1, 1, 90, 0, -10, 10, 0}}) {
    SCOPED_TRACE(testing::Message() << c.sprite << " " << c.xscale << " " << c.angle);
    auto i = Make(c.x, c.y);
    i->SetSprite(c.sprite);
    i->SetMaskIndex(c.mask);
    i->SetImageXScale(c.xscale);
    i->SetImageYScale(c.yscale);
    i->SetImageAngle(c.angle);
    i->ComputeBoundingBox();
    EXPECT_EQ(i->bbox_left, c.left);
    EXPECT_EQ(i->bbox_top, c.top);
    EXPECT_EQ(i->bbox_right, c.right);
    EXPECT_EQ(i->bbox_bottom, c.bottom);
  }
}

TEST_F(InstanceTest, PointTestIsHalfOpenAndNeedsAMaskSprite) {
  DefineSprite(0, 0, 0, 10, 10);
  auto i = Make(10, 0);
  i->SetSprite(0);
  // No ComputeBoundingBox call comes first, so the collision test must work with a current box
  // after SetSprite. The box spans 10 to 20 and its last pixel counts in full: 20.9 is inside and
  // 21 is not.
  EXPECT_TRUE(i->CollisionPoint(20.9f, 5, false));
  EXPECT_FALSE(i->CollisionPoint(21, 5, false));
  EXPECT_TRUE(i->CollisionPoint(10, 0, true));  // no mask test installed: the box decides
  EXPECT_FALSE(i->CollisionPoint(9.99f, 5, false));
  // The point (15, 5) lies well inside the box, so the mark alone makes the next test fail.
  i->marked = 1;
  EXPECT_FALSE(i->CollisionPoint(15, 5, false));

  // Without a sprite the box shrinks to the position cut to whole numbers, (5, 6), and even the
  // instance's own position does not hit it.
  auto bare = Make(5.7f, 6.2f);
  bare->ComputeBoundingBox();
  EXPECT_EQ(bare->bbox_left, 5);
  EXPECT_EQ(bare->bbox_bottom, 6);
  EXPECT_FALSE(bare->CollisionPoint(5.7f, 6.2f, false));
}

TEST_F(InstanceTest, RectangleEllipseAndLineAgainstTheBox) {
  DefineSprite(0, 0, 0, 10, 10);  // box (10, 10)-(20, 20) at (10, 10)
  auto i = Make(10, 10);
  i->SetSprite(0);
  // The box reaches up to 21, since its last pixel counts. In "ellipse misses the corner" the
  // circle has centre 5.5 and radius 5.5, while the corner (10, 10) is 4.5 * sqrt(2) = 6.36 away.
  // In "line passes above the box" the line has only come down to y = 8.4 at x = 21, short of the
  // top at 10.
  struct Case {
    const char* what;
    float x1, y1, x2, y2;
    bool rectangle, ellipse, line;
  };
  for (Case c : {Case{"inside", 12, 12, 14, 14, true, true, true},
                 Case{"reversed corners", 14, 14, 12, 12, true, true, true},
                 Case{"left of box", 0, 0, 9.5f, 30, false, false, false},
                 Case{"touches right edge", 20.5f, 0, 30, 30, true, true, false},
                 Case{"ellipse misses the corner", 0, 0, 11, 11, true, false, true},
                 Case{"diagonal through", 0, 0, 30, 30, true, true, true},
                 Case{"line passes above the box", 0, 0, 30, 12, true, true, false},
                 // A half-axis of 0: the rectangle decides instead of a division by zero.
                 Case{"thin ellipse", 15, 0, 15.6f, 40, true, true, true}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(i->CollisionRectangle(c.x1, c.y1, c.x2, c.y2, false), c.rectangle);
    EXPECT_EQ(i->CollisionEllipse(c.x1, c.y1, c.x2, c.y2, false), c.ellipse);
    EXPECT_EQ(i->CollisionLine(c.x1, c.y1, c.x2, c.y2, false), c.line);
  }
}

TEST_F(InstanceTest, InstanceAgainstInstance) {
  DefineSprite(0, 0, 0, 9, 9);
  auto a = Make(0, 0, 100001);
  // The boxes 0 to 9 and 9 to 18 share the single pixel (9, 9), which is enough to collide. Moved
  // to x = 10, the second box lies directly beside the first and no longer does.
  auto b = Make(9, 9, 100002);
  a->SetSprite(0);
  b->SetSprite(0);
  EXPECT_TRUE(a->CollisionInstance(b.get(), true));
  EXPECT_FALSE(a->CollisionInstance(a.get(), false));
  b->SetPosition(10, 0);
  EXPECT_FALSE(a->CollisionInstance(b.get(), false));
  // Here the boxes overlap, so the mark, and after it the missing sprite, must each be what
  // prevents the collision.
  b->SetPosition(5, 5);
  b->marked = 1;
  EXPECT_FALSE(a->CollisionInstance(b.get(), false));
  b->marked = 0;
  b->SetSprite(-1);
  EXPECT_FALSE(a->CollisionInstance(b.get(), false));  // both need a mask sprite
}

TEST_F(InstanceTest, ActiveListKeepsDepthOrderAndQueuedDepthChanges) {
  CRunRoom room;
  std::vector<CRunInstance*> made;
  // The list is sorted by rising depth, and an equal depth goes behind those already there: -1, 3,
  // then the two fives in the order they were inserted.
  for (float depth : {5.0f, -1.0f, 5.0f, 3.0f}) {
    auto* i = new CRunInstance(0, 0, Room_NextInstanceId(), -1, false);
    i->depth = depth;
    room.InsertByDepth(i);
    g_InstanceHash.Insert(i->id, i);
    made.push_back(i);
  }
  auto order = [&room] {
    std::vector<CRunInstance*> out;
    for (CRunInstance* i = room.m_active.first; i; i = i->next) out.push_back(i);
    return out;
  };
  EXPECT_EQ(order(), (std::vector<CRunInstance*>{made[1], made[3], made[0], made[2]}));
  EXPECT_EQ(room.m_active.count, 4);

  made[1]->depth = 10;  // takes effect at once; the list is fixed after the stage
  Instance_QueuePending(PendingList::DepthChange, made[1]);
  EXPECT_EQ(Instance_QueuePending(PendingList::DepthChange, made[1]), 0);  // at most once
  EXPECT_EQ(order().front(), made[1]);
  // Takes the queued instance out and inserts it again by its new depth: 10 is the largest, so it
  // moves from the front to the end. The queue must be empty afterwards.
  Run_ApplyDepthChanges(&room);
  EXPECT_EQ(order(), (std::vector<CRunInstance*>{made[3], made[0], made[2], made[1]}));
  EXPECT_TRUE(Instance_Pending(PendingList::DepthChange).empty());
}

TEST_F(InstanceTest, IdHashKeepsInsertionOrderWithinABucket) {
  CHashTable<CRunInstance> hash;
  auto a = Make(0, 0, 100513), b = Make(0, 0, 100001), c = Make(0, 0, 100002);
  for (CRunInstance* i : {a.get(), b.get(), c.get()}) hash.Insert(i->id, i);
  // 100513 and 100001 share a bucket (& 511).
  EXPECT_EQ(hash.Values(), (std::vector<CRunInstance*>{a.get(), b.get(), c.get()}));
  EXPECT_EQ(hash.Find(100001), b.get());
  // Removes the first entry of the shared bucket; the second, 100001, must still be found behind
  // it.
  EXPECT_EQ(hash.Remove(100513), a.get());
  EXPECT_EQ(hash.Find(100513), nullptr);
  EXPECT_EQ(hash.Find(100001), b.get());
  EXPECT_EQ(hash.Count(), 2);
}

TEST_F(InstanceTest, ObjectChangeIsQueuedAndAppliedAfterTheStage) {
  gamedata::Writer writer = NewGame();
  gamedata::ObjectRecord a, b;
  a.name = "a";
  a.depth = 0;
  b.name = "b";
  b.depth = 50;
  b.solid = true;
  b.sprite = 4;
  gamedata::AddObject(writer, a);
  gamedata::AddObject(writer, b);
  Load(writer);
  CRunRoom room;
  CRunInstance* first = room.AddInstance(0, 0, 0);
  CRunInstance* second = room.AddInstance(0, 0, 0);
  first->ChangeObject(1);
  EXPECT_EQ(first->object_index, 1);
  EXPECT_TRUE(first->solid);
  EXPECT_EQ(first->sprite_index, 4);
  EXPECT_EQ(first->depth, 50);
  EXPECT_EQ(Object_Get(0)->m_instances.Count(), 2);  // lists change after the stage
  // The first call moves the instance from the list of object 0 to that of object 1. The second
  // sorts the room again, because the new object raised the depth from 0 to 50 and so puts the
  // instance behind its neighbour.
  Run_ApplyObjectChanges(&room);
  Run_ApplyDepthChanges(&room);
  EXPECT_EQ(Object_Get(0)->m_instances.Count(), 1);
  EXPECT_EQ(Object_Get(1)->m_instances.Count(), 1);
  EXPECT_EQ(room.m_active.first, second);
  EXPECT_EQ(room.m_active.last, first);
}

TEST_F(InstanceTest, SaveAndLoadRoundTrip) {
  DefineSprite(0, 0, 0, 10, 10);
  auto saved = Make(12.5f, 7, 100042);
  saved->SetSprite(0);
  saved->SetHSpeed(3);
  saved->SetAlarm(4, 17);
  saved->path_xstart = 99;
  saved->timeline_running = 1;
  saved->image_blend = 0x123456;
  int32_t score = Code_Variable_Resolve("world_test_score");
  ScriptValue value = ScriptValue_Real(8);
  saved->m_variables->SetValue(score, -1, &value);
  Buffer_Standard buffer(16, BUFFER_GROW, 1);
  saved->Serialise(&buffer);
  buffer.Write(BUFFER_S32, ScriptValue_Real(777));  // what follows the instance

  buffer.Seek(0, 0);
  // Starts with id 100001 at (0, 0), so the values checked below can only have come from the
  // buffer.
  auto loaded = Make();
  ASSERT_TRUE(loaded->Deserialise(&buffer));
  EXPECT_EQ(loaded->id, 100042);
  EXPECT_EQ(loaded->x, 12.5f);
  EXPECT_EQ(loaded->hspeed, 3);
  EXPECT_EQ(loaded->GetAlarm(4), 17);
  EXPECT_EQ(loaded->bbox_right, saved->bbox_right);
  EXPECT_EQ(loaded->path_xstart, 99);
  EXPECT_EQ(loaded->timeline_running, 1);
  EXPECT_EQ(loaded->image_blend, 0x123456u);
  ScriptValue out{};
  EXPECT_TRUE(loaded->m_variables->GetValue(score, -1, &out));
  EXPECT_EQ(out.real, 8);
  ScriptValue tail{};
  // Reading 777 here proves that the load consumed exactly the bytes that the save wrote; one
  // field too many or too few would shift this value.
  buffer.Read(BUFFER_S32, tail);
  EXPECT_EQ(tail.real, 777);

  // Eight bytes cannot hold an instance, so the load must report failure instead of accepting a
  // partial one.
  Buffer_Standard shortBuffer(8, BUFFER_FIXED, 1);
  EXPECT_FALSE(Make()->Deserialise(&shortBuffer));
}

// A save with more slot values than the instance has: the extras are read and dropped, so what
// follows stays in step.
TEST_F(InstanceTest, ExtraSavedSlotsAreReadAndDropped) {
  CompiledGameInfo three{0, 3, 0, nullptr};
  Code_Compiled_Install(&three, nullptr);
  auto saved = Make();
  for (int s = 0; s < 3; ++s) {
    ScriptValue v = ScriptValue_Real(10 + s);
    ScriptValue_Copy(&saved->m_slots[s], &v);
  }
  Buffer_Standard buffer(16, BUFFER_GROW, 1);
  saved->Serialise(&buffer);
  buffer.Write(BUFFER_S32, ScriptValue_Real(777));

  // The slot count is taken when an instance is made, so the smaller game has to be installed
  // before the second Make. Of the saved values 10, 11 and 12, the last has no slot to go to.
  CompiledGameInfo two{0, 2, 0, nullptr};
  Code_Compiled_Install(&two, nullptr);
  auto loaded = Make();
  buffer.Seek(0, 0);
  bool ok = loaded->Deserialise(&buffer);
  ScriptValue tail{};
  buffer.Read(BUFFER_S32, tail);
  // Uninstalled before ASSERT_TRUE, which leaves the test on failure: both infos are locals, and
  // the installed pointer must not outlive them.
  Code_Compiled_Install(nullptr, nullptr);
  ASSERT_TRUE(ok);
  EXPECT_EQ(loaded->m_slotCount, 2);
  EXPECT_EQ(loaded->m_slots[1].real, 11);
  EXPECT_EQ(tail.real, 777);
  EXPECT_NE(console.text.find("WARNING! game_load variable mismatch - unpredictable results!"), std::string::npos);
}

PhysicsFixtureDesc g_bound;
int g_binds = 0;
// Takes the place of the physics world. It copies the description, so the test can look at the
// last fixture after the call, and counts the bodies made.
void RecordFixture(CRunInstance*, CRunRoom*, const PhysicsFixtureDesc& fixture) {
  g_bound = fixture;
  ++g_binds;
}

TEST_F(InstanceTest, PhysicsFixtureFromTheObjectShape) {
  gamedata::Writer writer = NewGame();
  // Shape 0 is bound as a circle and 2 as a polygon. Objects 0 and 2 therefore share the name
  // body0, which is why both error reports below name it.
  for (uint32_t shape : {0u, 2u, 0u}) {
    gamedata::ObjectRecord o;
    o.name = "body" + std::to_string(shape);
    o.sprite = 0;
    o.usesPhysics = true;
    o.shapeKind = shape;
    o.density = 0.8f;
    o.points = {{0, 0}, {10, 0}, {10, 20}};
    gamedata::AddObject(writer, o);
  }
  Load(writer);
  Object_Get(2)->m_physics.points.resize(1);  // a circle needs two points
  DefineSprite(0, 0, 0, 9, 9);
  WorldPhysicsHooks hooks;
  hooks.bindFixture = RecordFixture;
  hooks.sceneScale = [](const CPhysicsScene*) { return 0.5f; };  // the world's scale, not the record's
  World_SetPhysicsHooks(hooks);
  CRunRoom room;
  room.m_pixelsToMetres = 2;
  // The room only needs a scene pointer that is not null; neither hook installed here looks at
  // what it points to.
  alignas(8) char stand_in[8];
  room.m_physicsScene = reinterpret_cast<CPhysicsScene*>(stand_in);
  g_binds = 0;
  Code_Error_ResetState();

  CRunInstance* circle = room.AddInstance(0, 0, 0);
  EXPECT_TRUE(g_bound.circle);
  // The second point gives a radius of 10, and the scene scale of 0.5 makes it 5; the room's own
  // factor of 2 would have given 20. Scaling the instance evenly by 2 doubles it to 10, but uneven
  // scales cannot keep a circle round, so the radius falls back to 5.
  EXPECT_FLOAT_EQ(g_bound.radius, 5);
  EXPECT_FLOAT_EQ(g_bound.density, 0.8f);
  circle->image_xscale = 2;
  circle->image_yscale = 2;
  circle->CreatePhysicsFixture(&room);
  EXPECT_FLOAT_EQ(g_bound.radius, 10);
  circle->image_yscale = 1;
  circle->CreatePhysicsFixture(&room);
  EXPECT_FLOAT_EQ(g_bound.radius, 5);  // unscaled, with a report
  ASSERT_NE(Code_Error_LastShown(), nullptr);
  EXPECT_NE(std::string(Code_Error_LastShown()).find("should not vary across axes: body0"), std::string::npos);

  CRunInstance* polygon = room.AddInstance(0, 0, 1);
  polygon->image_xscale = -1;
  polygon->CreatePhysicsFixture(&room);
  EXPECT_FALSE(g_bound.circle);
  using Points = std::vector<std::pair<float, float>>;
  // Mirrored and halved, the points are (0, 0), (-5, 0) and (-5, 10). Mirroring turns the winding
  // round, and listing them backwards restores it.
  EXPECT_EQ(g_bound.points, (Points{{-5, 10}, {-5, 0}, {0, 0}}));  // reversed when mirrored

  room.AddInstance(0, 0, 2);
  EXPECT_NE(std::string(Code_Error_LastShown()).find("Corrupt shape data for body0"), std::string::npos);
  // Three binds for the circle, two for the polygon and one for the damaged shape: AddInstance
  // makes a body itself, and CreatePhysicsFixture makes another.
  EXPECT_EQ(g_binds, 6);  // the body is still made

  CRunRoom plain;
  plain.AddInstance(0, 0, 0);
  EXPECT_EQ(g_binds, 6);  // no physics world, no body
  // Cleared before the room is destroyed, so that its clean-up does not find a scene pointer that
  // leads to plain stack bytes.
  room.m_physicsScene = nullptr;
  World_SetPhysicsHooks(WorldPhysicsHooks{});
  Code_Error_ResetState();
}

// Adds one open, straight path of length 100 along the x axis, so positions and x values can be
// checked in the head. The tests pass it as path 0, so it must be the first path added.
class InstancePathTest : public InstanceTest {
 protected:
  void SetUp() override {
    InstanceTest::SetUp();
    int32_t index = Path_Add();
    path = Path_Get(index);
    path->SetClosed(false);
    path->AddPoint(0, 0, 100);
    path->AddPoint(100, 0, 100);
  }
  CMotionPath* path = nullptr;
};

TEST_F(InstancePathTest, FollowingMovesAlongThePathAndLeavesTheSpeedsZero) {
  auto i = Make(500, 500);
  // Starting puts the instance on the first point, away from (500, 500). One step then covers 10
  // of the 100 units, which is position 0.1.
  i->StartPath(0, 10, 1, 0, false, kPathStop);
  EXPECT_EQ(i->x, 0);
  EXPECT_FALSE(i->StepPath());
  EXPECT_FLOAT_EQ(i->path_position, 0.1f);
  EXPECT_FLOAT_EQ(i->x, 10);
  EXPECT_EQ(i->speed, 0);
  EXPECT_EQ(i->direction, 0);

  auto relative = Make(500, 500);
  // A relative path starts where the instance stands. Its scaled length is 200, so a speed of 20
  // advances 0.1, and that tenth is 20 pixels, taking y from 500 to 480.
  relative->StartPath(0, 20, 2, 90, true, kPathStop);  // scale 2 halves the fraction per step
  relative->StepPath();
  EXPECT_FLOAT_EQ(relative->path_position, 0.1f);
  EXPECT_FLOAT_EQ(relative->x, 500);
  EXPECT_FLOAT_EQ(relative->y, 480);  // rotated 90°: up the screen
  EXPECT_FLOAT_EQ(relative->direction, 90);
}

TEST_F(InstancePathTest, StartingIsRefusedForBadPathsAndScales) {
  struct Case {
    int32_t path;
    float scale;
    int32_t expected;
  };
  Path_Add();  // path 1: no points, length 0
  // Refused are a scale of 0 or below, a path without length and an index that does not exist;
  // path_index then stays -1. The last case shows that a scale between 0 and 1 is accepted.
  for (Case c : {Case{0, 0, -1}, Case{0, -1, -1}, Case{1, 1, -1}, Case{7, 1, -1}, Case{0, 0.5f, 0}}) {
    auto i = Make();
    i->StartPath(c.path, 5, c.scale, 0, true, 0);
    EXPECT_EQ(i->path_index, c.expected) << c.path << " " << c.scale;
  }
}

TEST_F(InstancePathTest, EndActions) {
  struct Case {
    const char* what;
    float speed;
    int32_t action;
    int steps;
    int32_t index;
    float position, x, pathSpeed;
  };
  // Two steps of 0.6 reach 1.2. Restart carries the extra 0.2 to the beginning, x = 20; continue
  // also moves the path to where it ended, x = 120; reverse turns back to 0.8 and flips the sign
  // of the speed. Both stop cases finish at position 1.
  for (Case c : {Case{"stop forwards", 60, kPathStop, 2, -1, 1, 100, 60},
                 Case{"stop backwards ends at the end point", -60, kPathStop, 2, -1, 1, 100, -60},
                 Case{"restart", 60, kPathRestart, 2, 0, 0.2f, 20, 60},
                 Case{"continue", 60, kPathContinue, 2, 0, 0.2f, 120, 60},
                 Case{"reverse", 60, kPathReverse, 2, 0, 0.8f, 80, -60}}) {
    SCOPED_TRACE(c.what);
    auto i = Make();
    i->StartPath(0, c.speed, 1, 0, false, c.action);
    bool ended = false;
    // Keeps the result of the last step alone, so the end has to be reported by the second step.
    for (int s = 0; s < c.steps; ++s) ended = i->StepPath();
    EXPECT_TRUE(ended);
    EXPECT_EQ(i->path_index, c.index);
    EXPECT_FLOAT_EQ(i->path_position, c.position);
    EXPECT_FLOAT_EQ(i->x, c.x);
    EXPECT_FLOAT_EQ(i->path_speed, c.pathSpeed);
  }
}

TEST_F(InstancePathTest, CopyKeepsThePathStartPoint) {
  auto i = Make(40, 40);
  i->StartPath(0, 10, 1, 0, true, kPathStop);
  i->StepPath();
  auto copy = Make();
  copy->CopyFrom(*i, false);
  EXPECT_EQ(copy->path_xstart, 40);
  // The copy was made at (0, 0), so reaching 40 + 20 = 60 needs both the copied start point and
  // the copied position of 0.1.
  copy->StepPath();
  EXPECT_FLOAT_EQ(copy->x, 60);
  EXPECT_FLOAT_EQ(copy->path_position, 0.2f);
}

}  // namespace
