// Collision and position queries and the contact movers over a running room.

#include "Function_Game_Fixture.h"

namespace {

using namespace game_fixture;

// Sprite 1 is 16x16 with a precise mask that holds only its diagonal.
bool DiagonalPoint(int32_t, const SpriteMaskPlace& place, int32_t px, int32_t py) {
  // The hit test uses only the offset from the placed sprite's top-left corner and ignores any
  // scale or angle. With the ball at (200, 100), the point (203, 103) gives 3 and 3 and hits,
  // while (203, 101) gives 3 and 1 and misses.
  return px - place.left == py - place.top;
}

// The tests share one layout. Wall, ball and child have unscaled 16x16 boxes from their positions,
// so the wall covers 100..115 on both axes, and the ghost has no sprite. Many expected numbers
// below follow from these positions, so moving an instance here changes them.
class CollisionTest : public GameBuiltinTest {
 protected:
  void SetUp() override {
    GameBuiltinTest::SetUp();
    DefineSprite(1, 0, 0, 15, 15);
    FakeSprites()[1].precise = true;
    // The current hooks are copied, one member is replaced and the set is installed again, so the
    // other hooks of the base fixture stay in force.
    InstanceSpriteHooks hooks = Instance_SpriteHooks();
    hooks.hitsPoint = DiagonalPoint;
    Instance_SetSpriteHooks(hooks);
    wall = Make(kWall, 100, 100);
    ball = Make(kBall, 200, 100);
    child = Make(kChild, 300, 100);
    ghost = Make(kGhost, 50, 50);
    // Making the instances runs their create events, which write to the log. It is emptied so that
    // a test sees only what it causes itself.
    Log().clear();
  }
  CRunInstance *wall = nullptr, *ball = nullptr, *child = nullptr, *ghost = nullptr;
};

// The boxes include their last pixel: 115 belongs to the wall and 116 does not, and a rectangle
// ending at (100, 100) still touches its corner. When several instances match, as on the line
// through ball and child, the one made first is returned.
TEST_F(CollisionTest, QueriesFindTheFirstInstanceOfTheirTarget) {
  struct Case {
    const char* what;
    BuiltinRoutine routine;
    std::vector<double> args;
    CRunInstance* expected;
  };
  const Case cases[] = {
      {"point on wall", F_CollisionPoint, {105, 105, kWall, 0, 0}, wall},
      {"child counts for its parent", F_CollisionPoint, {305, 105, kBall, 0, 0}, child},
      {"object of its own", F_CollisionPoint, {305, 105, kChild, 0, 0}, child},
      {"all", F_CollisionPoint, {205, 105, kTargetAll, 0, 0}, ball},
      {"by id", F_CollisionPoint, {105, 105, 0, 0, 0}, wall},  // target filled in below
      {"past the box", F_CollisionPoint, {116, 105, kWall, 0, 0}, nullptr},
      {"no sprite never hits", F_CollisionPoint, {50, 50, kTargetAll, 0, 0}, nullptr},
      {"self is not translated", F_CollisionPoint, {105, 105, kTargetSelf, 0, 0}, nullptr},
      {"other is not translated", F_CollisionPoint, {105, 105, kTargetOther, 0, 0}, nullptr},
      {"rectangle", F_CollisionRectangle, {90, 90, 100, 100, kTargetAll, 0, 0}, wall},
      {"rectangle misses", F_CollisionRectangle, {116, 116, 130, 130, kTargetAll, 0, 0}, nullptr},
      {"circle", F_CollisionCircle, {208, 108, 4, kBall, 0, 0}, ball},
      {"ellipse", F_CollisionEllipse, {290, 90, 310, 110, kChild, 0, 0}, child},
      {"line through all three", F_CollisionLine, {0, 108, 640, 108, kBall, 0, 0}, ball},
      {"position", F_InstancePosition, {305, 105, kBall}, child},
  };
  // The case is copied because the row for an id gets its target replaced. Left at 0 that row
  // would mean the object kWall and would pass without testing an id at all.
  for (Case c : cases) {
    if (std::string(c.what) == "by id") c.args[2] = wall->id;
    // The routines return an instance id and not an object index, with kNoone for a miss.
    EXPECT_EQ(Call(c.routine, ghost, c.args), c.expected ? c.expected->id : kNoone) << c.what;
  }
}

TEST_F(CollisionTest, NotmeMarkedAndDeactivatedInstancesAreSkipped) {
  // The last argument leaves the caller out of the search, even when the caller's own id is the
  // target. With 0 there the wall finds itself.
  EXPECT_EQ(Call(F_CollisionPoint, wall, {105, 105, kWall, 0, 1}), kNoone);
  EXPECT_EQ(Call(F_CollisionPoint, wall, {105, 105, static_cast<double>(wall->id), 0, 1}), kNoone);
  EXPECT_EQ(Call(F_CollisionPoint, wall, {105, 105, kWall, 0, 0}), wall->id);
  // The flags are set directly, without the calls that destroy or deactivate, so the queries have
  // to look at the flags themselves. Both the object target and the search over all instances must
  // do so.
  ball->deactivated = 1;
  child->marked = 1;
  EXPECT_EQ(Call(F_CollisionPoint, wall, {205, 105, kBall, 0, 0}), kNoone);
  EXPECT_EQ(Call(F_CollisionPoint, wall, {305, 105, kTargetAll, 0, 0}), kNoone);
}

TEST_F(CollisionTest, PreciseMasksDecideOnlyWhenAskedFor) {
  // From here the ball uses the sprite with the diagonal mask. The point (203, 101) lies in its
  // box but off the diagonal, so it misses with the precise argument at 1 and hits with it at 0.
  ball->SetSprite(1);
  EXPECT_EQ(Call(F_CollisionPoint, ghost, {203, 103, kBall, 1, 0}), ball->id);
  EXPECT_EQ(Call(F_CollisionPoint, ghost, {203, 101, kBall, 1, 0}), kNoone);
  EXPECT_EQ(Call(F_CollisionPoint, ghost, {203, 101, kBall, 0, 0}), ball->id);
  // instance_position is always precise.
  EXPECT_EQ(Call(F_InstancePosition, ghost, {203, 101, kBall}), kNoone);
}

TEST_F(CollisionTest, NearestAndFurthestMeasureFromPositions) {
  // This ball lies beyond the reach of the nearest search but must still win the furthest one,
  // which has no such limit.
  CRunInstance* far = Make(kBall, 10200, 100);
  CRunInstance* twin = Make(kBall, 400, 100);  // as far from (300, 100) as ball
  EXPECT_EQ(Call(F_InstanceNearest, ghost, {300, 100, kBall}), child->id);
  // The only wall is at x 100, so it is 10100 away from this point.
  EXPECT_EQ(Call(F_InstanceNearest, ghost, {10200, 100, kWall}), kNoone);  // 10000 away is never found
  EXPECT_EQ(Call(F_InstanceFurthest, ghost, {0, 100, kBall}), far->id);
  EXPECT_EQ(Call(F_InstanceNearest, ghost, {300, 100, kChild}), child->id);
  // With the child gone, the ball at 200 and the twin at 400 are both exactly 100 from x 300,
  // which sets up the tie.
  child->deactivated = 1;
  EXPECT_EQ(Call(F_InstanceNearest, ghost, {300, 100, kBall}), ball->id);  // the tie goes to the older
  (void)twin;
  EXPECT_EQ(Call(F_InstanceFurthest, ghost, {300, 100, kBall}), far->id);
  // Here the target has to be an object or all; an instance id finds nothing, unlike in the
  // collision queries.
  EXPECT_EQ(Call(F_InstanceNearest, ghost, {300, 100, static_cast<double>(ball->id)}), kNoone);
}

TEST_F(CollisionTest, PlaceQueriesMoveSelfOnlyForTheSearch) {
  // At (110, 110) the ball would cover 110..125, which overlaps the wall's 100..115. The position
  // checked next must be the old one again, as the move lasts only for the search.
  EXPECT_EQ(Call(F_InstancePlace, ball, {110, 110, kWall}), wall->id);
  EXPECT_EQ(ball->x, 200);
  // Moved by 10 the ball would overlap its own old place at 200..215, so this fails if the caller
  // is not left out.
  EXPECT_EQ(Call(F_InstancePlace, ball, {210, 110, kBall}), kNoone);  // never itself
  // The place queries do resolve self and other, which the collision_ routines do not. The wall is
  // passed as the other instance.
  EXPECT_EQ(Call(F_PlaceMeeting, ball, {110, 110, kTargetOther}, wall), 1);
  EXPECT_EQ(Call(F_PlaceMeeting, ball, {295, 95, kTargetSelf}), 0);
  EXPECT_EQ(Call(F_PlaceFree, ball, {290, 100}), 1);  // the child is not solid
  // At x 290 the ball covers 290..305 and overlaps the child. That place is free, as the child is
  // not solid, but it is not empty.
  EXPECT_EQ(Call(F_PlaceEmpty, ball, {290, 100}), 0);
  EXPECT_EQ(Call(F_PlaceFree, ball, {90, 100}), 0);
  EXPECT_EQ(ball->x, 200);
  EXPECT_EQ(ball->y, 100);
}

TEST_F(CollisionTest, InstanceNumberCountsLiveActiveAndJustChangedInstances) {
  // The ball and its child object both count for kBall.
  EXPECT_EQ(Call(F_InstanceNumber, ball, {kBall}), 2);
  EXPECT_EQ(Call(F_InstanceNumber, ball, {kTargetAll}), 4);
  EXPECT_EQ(Call(F_InstanceNumber, ball, {kTargetSelf}), 1);
  EXPECT_EQ(Call(F_InstanceNumber, ball, {99}), 0);
  Run_InstanceChange(ghost, kChild, false);
  // The original child and the ghost that has just become one are both counted, with no step run
  // in between.
  EXPECT_EQ(Call(F_InstanceNumber, ball, {kChild}), 2);
  // A child changed into its parent is still in the parent's lists: counted once.
  Run_InstanceChange(child, kBall, false);
  EXPECT_EQ(Call(F_InstanceNumber, ball, {kBall}), 2);
  // With no other instance given, the count for that target is 0 and the null pointer is not
  // followed.
  EXPECT_EQ(Function_Game_InstanceNumber(ball, nullptr, kTargetOther), 0);
  ball->marked = 1;
  EXPECT_EQ(Function_Game_InstanceNumber(ball, nullptr, kTargetSelf), 0);
}

TEST_F(CollisionTest, PositionDestroyAndChange) {
  Call(F_PositionDestroy, ghost, {205, 105});
  EXPECT_TRUE(ball->marked);
  EXPECT_EQ(Log(), (std::vector<std::string>{"destroy:1"}));
  // The ball is still at this place but already marked, so its destroy event must not run a second
  // time.
  Call(F_PositionDestroy, ghost, {205, 105});
  EXPECT_EQ(Log().size(), 1u);  // destroying already
  Call(F_PositionChange, ghost, {105, 105, kBall, 1});
  EXPECT_EQ(wall->object_index, kBall);
  // No object has the index 77, so the child keeps its own.
  Call(F_PositionChange, ghost, {305, 105, 77, 0});
  EXPECT_EQ(child->object_index, kChild);
}

TEST_F(CollisionTest, ContactMoversStepUntilTouching) {
  // The ball at (200, 100) moving left towards the wall (100..115) with solid instances only.
  Call(F_MoveContactSolid, ball, {180, 0});
  // At 116 the ball covers 116..131; one more step left would put it on the wall's last column,
  // 115. The distance 0 means no small limit rather than no steps, since the ball travels 84
  // units.
  EXPECT_FLOAT_EQ(ball->x, 116);
  // Blocked where it stands: no move at all.
  ball->SetPosition(110, 100);
  Call(F_MoveContactSolid, ball, {180, 0});
  EXPECT_FLOAT_EQ(ball->x, 110);
  // Out of the wall to the right, one unit at a time.
  Call(F_MoveOutsideAll, ball, {0, 100});
  // From 110 the ball overlaps the wall until its left edge passes 115, which takes six steps.
  EXPECT_FLOAT_EQ(ball->x, 116);
  Call(F_MoveOutsideAll, ball, {0, 100});  // already free
  EXPECT_FLOAT_EQ(ball->x, 116);
  // A limited contact move stops after its steps.
  ball->SetPosition(200, 100);
  Call(F_MoveContactSolid, ball, {180, 10});
  EXPECT_FLOAT_EQ(ball->x, 190);
  // move_contact moves outside when it starts blocked.
  ball->SetPosition(110, 100);
  Call(F_MoveContact, ball, {0});
  EXPECT_FLOAT_EQ(ball->x, 116);
}

TEST_F(CollisionTest, BounceNegatesTheBlockedComponents) {
  struct Case {
    float x, y, h, v;
    float expectH, expectV;
  };
  // Against the wall's right side, above its top-left corner, and diagonal-only.
  const Case cases[] = {
      {118, 100, -4, 1, 4, 1},
      {100, 82, 1, 4, 1, -4},
      {82, 82, 4, 4, -4, -4},
      {300, 300, 4, 4, 4, 4},
  };
  // Each axis is tried alone first. From (118, 100) a step of -4 reaches 114 and hits, while the
  // vertical step is free, so only hspeed turns. From (82, 82) each single step ends at 101 on one
  // axis but stays clear on the other; only both together hit, so both turn.
  for (const Case& c : cases) {
    ball->SetPosition(c.x, c.y);
    // Previous and current position are kept equal, so the result does not depend on which of them
    // the bounce starts from.
    ball->xprevious = c.x;
    ball->yprevious = c.y;
    ball->SetHSpeed(c.h);
    ball->SetVSpeed(c.v);
    Call(F_MoveBounceSolid, ball, {0});
    EXPECT_FLOAT_EQ(ball->hspeed, c.expectH) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(ball->vspeed, c.expectV) << c.x << "," << c.y;
  }
}

TEST_F(CollisionTest, AdvancedBounceTurnsOnlyWhenSomethingIsHit) {
  ball->SetPosition(300, 300);
  ball->xprevious = 300;
  ball->yprevious = 300;
  ball->SetDirection(45);
  ball->SetSpeed(4);
  // The argument 1 selects the advanced bounce. Nothing is near (300, 300), so the direction must
  // come out unchanged.
  Call(F_MoveBounceSolid, ball, {1});
  EXPECT_FLOAT_EQ(ball->direction, 45);
  // Straight into the wall's side: reflected back.
  ball->SetPosition(118, 100);
  ball->xprevious = 118;
  ball->yprevious = 100;
  // The speed of 4 set above still holds, so the next step would go from 118 to 114, into the
  // wall.
  ball->SetDirection(180);
  Call(F_MoveBounceSolid, ball, {1});
  EXPECT_FLOAT_EQ(ball->direction, 0);  // probes stop at 120 and 240: 120 + 240 + 180 - 180
}

}  // namespace
