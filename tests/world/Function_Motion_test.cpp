// Motion and instance built-ins: moving, creating, copying, changing, finding and destroying
// instances, and (de)activation with its pending list.
#include "Function_Game_Fixture.h"
#include "core/Random_Generator.h"

namespace {

using namespace game_fixture;

class MotionBuiltinTest : public GameBuiltinTest {};

TEST_F(MotionBuiltinTest, SnapWrapAndSnappedTests) {
  CRunInstance* ghost = Make(kGhost, 47, 48);
  // Each axis goes to the nearest multiple: 47 / 32 is about 1.47 and gives 32, while 48 / 32 is
  // exactly 1.5 and gives 64.
  Call(F_MoveSnap, ghost, {32, 32});
  EXPECT_EQ(ghost->x, 32);
  EXPECT_EQ(ghost->y, 64);
  struct Wrap {
    float x, expect;
  };
  // The room is 640 wide and the margin is 10, so a wrap shifts by 660: -11 becomes 649 and 651
  // becomes -9. Positions exactly on the margin, -10 and 650, stay.
  for (Wrap w : {Wrap{-11, 649}, Wrap{651, -9}, Wrap{-10, -10}, Wrap{650, 650}}) {
    ghost->SetPosition(w.x, 100);
    Call(F_MoveWrap, ghost, {1, 0, 10});
    EXPECT_FLOAT_EQ(ghost->x, w.expect) << w.x;
  }
  ghost->SetPosition(100, -11);
  Call(F_MoveWrap, ghost, {1, 0, 10});
  EXPECT_FLOAT_EQ(ghost->y, -11);  // vertical not asked for
  struct Snapped {
    float x;
    double hsnap, vsnap, expect;
  };
  // A snap of 0 leaves that axis unchecked, so the first row passes at 33.7. An offset of 0.0005
  // still counts as snapped and 0.002 does not. The last row fails on its y of 17, which is no
  // multiple of 16.
  for (Snapped s : {Snapped{33.7f, 0, 0, 1}, Snapped{32.0005f, 16, 0, 1}, Snapped{32.002f, 16, 0, 0},
                    Snapped{32, 16, 16, 0}}) {
    ghost->SetPosition(s.x, 17);
    EXPECT_EQ(Call(F_PlaceSnapped, ghost, {s.hsnap, s.vsnap}), s.expect) << s.x;
  }
}

TEST_F(MotionBuiltinTest, MoveRandomStaysOnTheGridAndGivesUpWhenNothingIsFree) {
  CRunInstance* ball = Make(kBall, 7, 9);
  // A fixed seed makes the twenty moves the same on every run.
  Random_SetSeed(1);
  for (int i = 0; i < 20; ++i) {
    Call(F_MoveRandom, ball, {32, 32});
    EXPECT_EQ(static_cast<int32_t>(ball->x) % 32, 0);
    EXPECT_EQ(static_cast<int32_t>(ball->y) % 32, 0);
    // The ball is 16 wide, so 624 is the last x at which it still fits in the room.
    EXPECT_LE(ball->x, 640 - 16);
  }
  // A wall as large as the room: no free place, and an empty range does not fault.
  CRunInstance* wall = Make(kWall, 0, 0);
  // The scales make the wall 16 * 40 = 640 by 16 * 30 = 480. The ball gets the same size, which
  // leaves no room between the largest and smallest position, and the one place there is lies on
  // the wall. The ball must then stay where it was.
  wall->SetImageXScale(40);
  wall->SetImageYScale(30);
  ball->SetPosition(3, 5);
  ball->SetImageXScale(40);
  ball->SetImageYScale(30);
  Call(F_MoveRandom, ball, {0, 0});
  EXPECT_EQ(ball->x, 3);
  EXPECT_EQ(ball->y, 5);
}

TEST_F(MotionBuiltinTest, DistancesBetweenBoxes) {
  CRunInstance* a = Make(kBall, 100, 100);  // box 100..115
  CRunInstance* b = Make(kWall, 130, 100);
  EXPECT_EQ(Call(F_DistanceToPoint, a, {105, 105}), 0);
  // The box ends at 115, so the point is 3 to the right and 4 below, which gives a distance of 5.
  EXPECT_DOUBLE_EQ(Call(F_DistanceToPoint, a, {118, 119}), 5);
  // The gap runs from the right edge at 115 to the wall's left edge at 130.
  EXPECT_DOUBLE_EQ(Call(F_DistanceToObject, a, {kWall}), 15);
  EXPECT_DOUBLE_EQ(Call(F_DistanceToObject, a, {static_cast<double>(b->id)}), 15);
  EXPECT_EQ(Call(F_DistanceToObject, a, {kNoone}), 1000000);
  // No ghost has been made in this test. With nothing to measure to, the answer is 1000000, the
  // same as for kNoone.
  EXPECT_EQ(Call(F_DistanceToObject, a, {kGhost}), 1000000);
  EXPECT_DOUBLE_EQ(Call(F_DistanceToObject, a, {kTargetOther}, b), 15);
}

TEST_F(MotionBuiltinTest, CreateCopyChangeAndDestroy) {
  CRunInstance* ball = Make(kBall, 10, 20);
  ASSERT_NE(ball, nullptr);
  EXPECT_EQ(Log(), (std::vector<std::string>{"create:1"}));
  double id = Call(F_InstanceCreate, ball, {30, 40, kGhost});
  // Ids grow with each creation, so a later instance has the larger one.
  EXPECT_GT(id, ball->id);
  EXPECT_EQ(Call(F_InstanceCreate, ball, {30, 40, 99}), -1);
  // The object is valid and only the y argument has the wrong type, so the -1 comes from the
  // string.
  ScriptValue args[3] = {ScriptValue_Real(1), ScriptValue_String("x"), ScriptValue_Real(kBall)};
  ScriptValue result{};
  F_InstanceCreate(result, ball, ball, 3, args);
  EXPECT_EQ(result.real, -1);
  ScriptValue_Free(&args[1]);
  EXPECT_EQ(Function_Game_InstanceCreate(1.5f, 2.5f, 99), -1);

  Log().clear();
  ball->hspeed = 3;
  int32_t copy = static_cast<int32_t>(Call(F_InstanceCopy, ball, {0}));
  CRunInstance* copied = g_InstanceHash.Find(copy);
  // The copy can be looked up by its id at once, without waiting for a step to end.
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copy, ball->id);
  EXPECT_EQ(copied->hspeed, 3);
  EXPECT_TRUE(Log().empty());  // no Create event without perf
  Call(F_InstanceCopy, ball, {1});
  EXPECT_EQ(Log(), (std::vector<std::string>{"create:1"}));

  Log().clear();
  Call(F_InstanceChange, copied, {kBall, 1});  // its own object: nothing
  EXPECT_TRUE(Log().empty());
  Call(F_InstanceChange, copied, {kGhost, 1});
  // The destroy event runs while the instance is still a ball, and the create event once it is a
  // ghost, which the two indices show.
  EXPECT_EQ(Log(), (std::vector<std::string>{"destroy:1", "create:3"}));

  Log().clear();
  Call(F_InstanceDestroy, ball, {});
  // A second destruction through the direct function must find the mark and not run the event
  // again.
  Function_Game_InstanceDestroy(ball);
  EXPECT_EQ(Log(), (std::vector<std::string>{"destroy:1"}));
  EXPECT_TRUE(ball->marked);
}

TEST_F(MotionBuiltinTest, DestroyedInAStageTheInstanceRunsOnToTheEndOfTheStepAndIsThenFreed) {
  CRunInstance* ball = Make(kBall, 0, 0);
  // The id is kept in a copy because the pointer must not be used after the step has freed the
  // instance.
  int32_t id = ball->id;
  // An instance that survives makes the final count 1, so the step is seen to free the ball and
  // nothing else.
  Make(kGhost, 0, 0);
  // SetUp turns this off again before each test.
  g_destroyOnStep = true;
  Log().clear();
  Run_Step();
  EXPECT_EQ(Log(), (std::vector<std::string>{"ball_step:1", "destroy:1"}));
  EXPECT_EQ(g_InstanceHash.Find(id), nullptr);
  EXPECT_EQ(Instance_Number(nullptr, nullptr, kTargetAll), 1);
}

TEST_F(MotionBuiltinTest, FindAndExists) {
  CRunInstance* a = Make(kBall, 0, 0);
  CRunInstance* b = Make(kChild, 0, 0);
  EXPECT_EQ(Call(F_InstanceFind, a, {kBall, 1}), b->id);
  // Positions count from 0 over the object and its children, so ball and child are 0 and 1 and
  // position 2 is past the end. An id names a single instance and has only position 0.
  EXPECT_EQ(Call(F_InstanceFind, a, {kBall, 2}), kNoone);
  EXPECT_EQ(Call(F_InstanceFind, a, {static_cast<double>(a->id), 0}), a->id);
  EXPECT_EQ(Call(F_InstanceFind, a, {static_cast<double>(a->id), 1}), kNoone);
  EXPECT_EQ(Call(F_InstanceFind, a, {kTargetAll, 0}), a->id);
  // A marked instance no longer takes up a position, so the child moves up from 1 to 0.
  a->marked = 1;
  EXPECT_EQ(Call(F_InstanceFind, a, {kBall, 0}), b->id);
  struct Case {
    int32_t target;
    bool expect;
  };
  // With the first ball marked, kBall is true only through the child, and kTargetSelf, which is
  // the marked ball, is false. The index 99 belongs to no object.
  for (Case c : {Case{kBall, true}, Case{kChild, true}, Case{kWall, false}, Case{kTargetSelf, false},
                 Case{kTargetOther, true}, Case{kTargetAll, true}, Case{kNoone, false}, Case{99, false}}) {
    EXPECT_EQ(Function_Game_InstanceExists(a, b, c.target), c.expect) << c.target;
    EXPECT_EQ(Call(F_InstanceExists, a, {static_cast<double>(c.target)}, b), c.expect ? 1 : 0) << c.target;
  }
}

TEST_F(MotionBuiltinTest, DeactivationTakesEffectAtOnceAndMovesListsAfterTheStage) {
  CRunInstance* me = Make(kBall, 0, 0);
  CRunInstance* wall = Make(kWall, 100, 100);
  CRunInstance* ghost = Make(kGhost, 500, 400);
  // The argument 1 spares the caller.
  Call(F_InstanceDeactivateAll, me, {1});
  EXPECT_FALSE(me->deactivated);
  EXPECT_TRUE(wall->deactivated);
  // The flag is what this query reads, so the wall is gone before any list has changed. The lists
  // are sorted out only by the pending step that follows, which is why their counts are checked
  // after it.
  EXPECT_EQ(Call(F_InstanceExists, me, {kWall}), 0);
  Run_ApplyPending();
  CRunRoom* room = Room_Current();
  EXPECT_EQ(room->m_active.count, 1);
  EXPECT_EQ(room->m_deactivated.count, 2);

  // Re-activated: counted at once though the lists change only after the stage.
  Call(F_InstanceActivateObject, me, {kWall});
  EXPECT_EQ(Call(F_InstanceExists, me, {kWall}), 1);
  Run_ApplyPending();
  EXPECT_EQ(room->m_active.count, 2);

  // A region: only the ghost lies outside (0, 0)-(200, 200).
  Call(F_InstanceActivateAll, me, {});
  Run_ApplyPending();
  // The region is left, top, width and height. The next argument, 0, picks what lies outside it,
  // and the last one, 0, gives the caller no protection.
  Call(F_InstanceDeactivateRegion, me, {0, 0, 200, 200, 0, 0});
  EXPECT_TRUE(ghost->deactivated);
  EXPECT_FALSE(wall->deactivated);
  // Now the inside is picked and the caller spared. Both me and the wall lie inside, so only the
  // wall goes.
  Call(F_InstanceDeactivateRegion, me, {0, 0, 200, 200, 1, 1});
  EXPECT_TRUE(wall->deactivated);
  EXPECT_FALSE(me->deactivated);
  // The region covers x 400..600 and y 300..500. The ghost has no sprite and is found by its
  // position, (500, 400).
  Call(F_InstanceActivateRegion, me, {400, 300, 200, 200, 1});
  EXPECT_TRUE(ghost->deactivated == 0);
  EXPECT_TRUE(wall->deactivated);
  Call(F_InstanceDeactivateObject, me, {kTargetSelf});
  EXPECT_TRUE(me->deactivated);
  // The caller may itself be deactivated, as the wall is here, and the target is given by id.
  Call(F_InstanceActivateObject, wall, {static_cast<double>(me->id)});
  EXPECT_FALSE(me->deactivated);
  Run_ApplyPending();
  // However often the flags went back and forth, the three instances are each in one list: none is
  // lost or listed twice.
  EXPECT_EQ(room->m_active.count + room->m_deactivated.count, 3);
}

TEST_F(MotionBuiltinTest, MotionSettersAndPaths) {
  CRunInstance* ghost = Make(kGhost, 0, 0);
  Call(F_MotionSet, ghost, {90, 4});
  // Direction 90 points up and y grows downwards, so the vertical speed is negative.
  EXPECT_FLOAT_EQ(ghost->vspeed, -4);
  Call(F_MotionAdd, ghost, {0, 3});
  EXPECT_FLOAT_EQ(ghost->hspeed, 3);
  // Adding 3 to the right to 4 upwards gives a length of sqrt(9 + 16) = 5.
  EXPECT_FLOAT_EQ(ghost->speed, 5);
  Call(F_MoveTowardsPoint, ghost, {0, 10, 2});
  // The earlier motion is replaced and not added to: the target lies straight below, so the whole
  // speed of 2 is vertical.
  EXPECT_FLOAT_EQ(ghost->vspeed, 2);
  // The fixture gives this path only a name, so the test adds two points for it to run along.
  Path_Get(0)->AddPoint(0, 0, 100);
  Path_Get(0)->AddPoint(100, 0, 100);
  Call(F_PathStart, ghost, {0, 2, 1, 0});
  EXPECT_EQ(ghost->path_index, 0);
  Call(F_PathEnd, ghost, {});
  EXPECT_EQ(ghost->path_index, -1);
}

}  // namespace
