/*
 * Sets instances up in a small world, steps it, and reads back the collision events gathered in
 * Hits() together with the category and mask bits that decide which pairs meet. An instance takes
 * part once BindBox or the fixture built-ins have given it a body, and nothing moves until Step.
 * Hits() builds up from step to step, so a test that counts the events of one step clears it just
 * before that step.
 */
#include "Physics_Test_Fixture.h"

using namespace physics_fixture;

TEST_F(PhysicsTest, AnObjectWithoutCollisionEventsFallsThroughWalls) {
  CRunInstance* wall = Make(kWall, 100, 200);
  BindBox(wall, 50, 10, 0);
  CRunInstance* faller = Make(kFaller, 80, 180);
  BindBox(faller, 5, 5, 1);
  CRunInstance* ghost = Make(kGhost, 120, 180);
  BindBox(ghost, 5, 5, 1);
  // A category of -1 means that no collision slot was given to the object, so its fixtures meet
  // nothing and it drops through the wall, which spans y 190 to 210.
  EXPECT_EQ(Physics_BodyOf(ghost)->Category(), -1);
  Step(60);
  EXPECT_LT(faller->y, 190);  // rests on the wall's top at 190
  EXPECT_GT(ghost->y, 220);
  ASSERT_FALSE(Hits().empty());
  // Either partner may be recorded as self, so the check picks whichever side is not the wall.
  EXPECT_EQ(Hits().front().self == kWall ? Hits().front().other : Hits().front().self, kFaller);
}

TEST_F(PhysicsTest, MutualEventsRunOnAThenBOncePerStepWhileAwake) {
  CRunInstance* ground = Make(kA, 100, 200);
  BindBox(ground, 50, 10, 0);
  CRunInstance* box = Make(kB, 100, 185);
  BindBox(box, 5, 5, 1);
  EXPECT_NE(Scene()->Category(Physics_BodyOf(ground)->Category()).mask &
                Scene()->Category(Physics_BodyOf(box)->Category()).bit,
            0u);
  Call("physics_world_update_speed", nullptr, {120});  // two world steps per game step
  Step(10);
  // The ten steps above let the box settle and record events of their own; clearing leaves just
  // those of the next step.
  Hits().clear();
  Step();
  ASSERT_EQ(Hits().size(), 2u);
  EXPECT_EQ(Hits()[0].self, Hits()[1].other);
  EXPECT_EQ(Hits()[0].other, Hits()[1].self);
  // Both manifolds of the step gathered in one contact: two points each.
  EXPECT_EQ(Hits()[0].points, 4);
  for (const Hit& hit : Hits()) {
    EXPECT_NEAR(hit.y, 190, 0.5);  // the ground's top, in pixels
    // The sign of the normal depends on which partner is self, so its size is compared.
    EXPECT_FLOAT_EQ(std::fabs(hit.normalY), 1.0f);
    EXPECT_FLOAT_EQ(hit.normalX, 0.0f);
  }
  Step(200);  // long enough at rest to fall asleep
  ASSERT_FALSE(BodyOf(box)->IsAwake());
  Hits().clear();
  Step();
  EXPECT_TRUE(Hits().empty());
}

TEST_F(PhysicsTest, ContactQueriesAnswerOnlyDuringTheirEvents) {
  CRunInstance* ground = Make(kA, 100, 200);
  BindBox(ground, 50, 10, 0);
  float x = 0, y = 0;
  EXPECT_EQ(Scene()->GetCollisionPointCount(ground), 0);
  EXPECT_FALSE(Scene()->GetCollisionPoint(ground, 0, &x, &y));
  EXPECT_FALSE(Scene()->GetCollisionNormal(ground, 0, &x, &y));
}

TEST_F(PhysicsTest, ChildrenWithAsManyPartnersShareTheirParentsCategory) {
  CRunInstance* faller = Make(kFaller, 0, 0);
  CRunInstance* child = Make(kChild, 20, 0);
  CRunInstance* child2 = Make(kChild2, 40, 0);
  CRunInstance* wall = Make(kWall, 60, 0);
  for (CRunInstance* i : {faller, child, child2, wall}) BindBox(i, 5, 5, 0);
  int32_t shared = Physics_BodyOf(faller)->Category();
  EXPECT_EQ(Physics_BodyOf(child)->Category(), shared);
  int32_t own = Physics_BodyOf(child2)->Category();
  EXPECT_NE(own, shared);
  const PhysicsCategory& walls = Scene()->Category(Physics_BodyOf(wall)->Category());
  // The wall's mask must hold both bits and nothing else, since the faller's slot, shared with
  // kChild, and kChild2's own slot are its two partners.
  EXPECT_EQ(walls.mask, Scene()->Category(shared).bit | Scene()->Category(own).bit);
  // The fixtures carry the slot's words.
  b2Fixture* fixture = BodyOf(child)->GetFixtureList();
  EXPECT_EQ(Physics_FixtureCategory(fixture), Scene()->Category(shared).bit);
  EXPECT_EQ(Physics_FixtureMask(fixture), Scene()->Category(shared).mask);
}

TEST_F(PhysicsTest, GroupsOverrideCategories) {
  CRunInstance* ground = Make(kA, 100, 200);
  CRunInstance* box = Make(kB, 100, 180);
  for (CRunInstance* i : {ground, box}) {
    auto f = Call("physics_fixture_create", nullptr, {});
    Call("physics_fixture_set_box_shape", nullptr, {f, i == ground ? 50.0 : 5.0, i == ground ? 10.0 : 5.0});
    Call("physics_fixture_set_density", nullptr, {f, i == ground ? 0.0 : 1.0});
    // kA and kB would collide by category, but Box2D looks at the group first: two fixtures with
    // the same negative group never touch.
    Call("physics_fixture_set_collision_group", nullptr, {f, -3});
    Call("physics_fixture_bind", i, {f, -1});
  }
  // Sixty steps at gravity 10 fall about 5.08 m, or 51 pixels, taking the box from 180 to about
  // 231.
  Step(60);
  EXPECT_GT(box->y, 220);  // the same negative group never collides
  EXPECT_TRUE(Hits().empty());
}

TEST_F(PhysicsTest, ASensorRaisesItsEventsWhenTouchingBegins) {
  CRunInstance* zone = Make(kA, 100, 200);
  auto f = Call("physics_fixture_create", nullptr, {});
  Call("physics_fixture_set_box_shape", nullptr, {f, 50, 10});
  Call("physics_fixture_set_sensor", nullptr, {f, 1});
  Call("physics_fixture_bind", zone, {f, -1});
  CRunInstance* box = Make(kB, 100, 170);
  BindBox(box, 5, 5, 1);
  Step(60);
  EXPECT_GT(box->y, 220);  // a sensor does not hold anything up
  // One event for each partner over the whole fall: the steps in which the box stays inside the
  // zone add none.
  EXPECT_EQ(Hits().size(), 2u);
}

TEST_F(PhysicsTest, DestroyingABodyDuringTheEventsDropsItsContacts) {
  CRunInstance* ground = Make(kA, 100, 200);
  BindBox(ground, 50, 10, 0);
  CRunInstance* first = Make(kB, 80, 185);
  CRunInstance* second = Make(kB, 120, 185);
  BindBox(first, 5, 5, 1);
  BindBox(second, 5, 5, 1);
  Step(5);
  // Destroying a body while the stack still holds its contact must not reach freed fixtures.
  b2Body* body = BodyOf(first);
  // Pushing the contact by hand puts the scene in the state it has while an event runs. The steps
  // before it are needed so that the box has a contact to push.
  Scene()->PushContact(body->GetContactList()->contact);
  Physics_DestroyInstanceBody(first);
  EXPECT_EQ(Scene()->ContactCount(), 0);
  Step();
}
