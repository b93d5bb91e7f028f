// Straight-line and potential-field motion planning.
#include "Function_Game_Fixture.h"

namespace {

using namespace game_fixture;

class PlanningTest : public GameBuiltinTest {};

// The numbers given as 0 come back as 1, while onspot is a flag and just becomes false.
TEST_F(PlanningTest, SettingsAreKeptAtLeastOne) {
  Call(F_MpPotentialSettings, nullptr, {0, 0, 0, 0});
  const PotentialSettings& s = Motion_GetPotentialSettings();
  EXPECT_EQ(s.maxrot, 1);
  EXPECT_EQ(s.rotstep, 1);
  EXPECT_EQ(s.ahead, 1);
  EXPECT_FALSE(s.onspot);
}

TEST_F(PlanningTest, LinearStepMovesTowardsTheGoalUnlessBlocked) {
  CRunInstance* ball = Make(kBall, 0, 0);
  // The arguments are goal x, goal y, step size and checkall. Direction 270 points down the
  // screen, where y grows.
  EXPECT_EQ(Call(F_MpLinearStep, ball, {0, 100, 10, 0}), 0);
  EXPECT_FLOAT_EQ(ball->y, 10);
  EXPECT_FLOAT_EQ(ball->direction, 270);
  // From (0, 10) the goal (0, 30) is 20 pixels away, less than the step of 50, so the step aims at
  // the goal itself, which this wall blocks. A result of 1 therefore means within reach and is no
  // proof of arrival.
  Make(kWall, 0, 40);
  // Within reach but the goal is blocked: reached, not moved.
  EXPECT_EQ(Call(F_MpLinearStep, ball, {0, 30, 50, 0}), 1);
  EXPECT_FLOAT_EQ(ball->y, 10);
  // Only solid instances block unless checkall; the object form tests that object only.
  CRunInstance* other = Make(kGhost, 0, 0);
  EXPECT_EQ(Call(F_MpLinearStepObject, other, {0, 20, 5, kWall}), 0);
  EXPECT_FLOAT_EQ(other->y, 5);
}

TEST_F(PlanningTest, LinearPathRecordsStepsAndRestoresTheInstance) {
  CRunInstance* ball = Make(kBall, 0, 0);
  // 45 differs from 0, the heading of a walk to the right, so a direction left over from the steps
  // would show.
  ball->SetDirection(45);
  EXPECT_EQ(Call(F_MpLinearPath, ball, {0, 30, 0, 10, 0}), 1);
  CMotionPath* path = Path_Get(0);
  EXPECT_EQ(path->GetNumber(), 4);  // 0, 10, 20, then the goal
  EXPECT_EQ(path->GetPoint(3).x, 30);
  EXPECT_FALSE(path->GetClosed());
  EXPECT_EQ(ball->x, 0);
  EXPECT_FLOAT_EQ(ball->direction, 45);
  Make(kWall, 40, 0);
  EXPECT_EQ(Call(F_MpLinearPath, ball, {0, 100, 0, 10, 0}), 0);
  // A step of 0 could never reach the goal, so the call has to fail instead of stepping on.
  EXPECT_EQ(Call(F_MpLinearPath, ball, {0, 100, 0, 0, 0}), 0);
  EXPECT_EQ(Call(F_MpLinearPath, ball, {9, 100, 0, 10, 0}), 0);  // no path 9: reported, result left
}

TEST_F(PlanningTest, PotentialStepTriesTheGoalFirstThenTurnsOnTheSpot) {
  CRunInstance* ball = Make(kBall, 100, 100);
  EXPECT_EQ(Call(F_MpPotentialStep, ball, {200, 100, 5, 0}), 0);
  EXPECT_FLOAT_EQ(ball->x, 105);
  // Boxed in by walls on every side: no direction is free, so it turns by maxrot.
  CRunInstance* boxed = Make(kGhost, 300, 300);
  boxed->SetSprite(0);
  // The bare braces take their type from the first entry, which names std::pair.
  for (auto [x, y] : {std::pair{300, 280}, {300, 320}, {280, 300}, {320, 300}, {280, 280}, {320, 320}, {280, 320},
                      {320, 280}})
    Make(kWall, static_cast<float>(x), static_cast<float>(y));
  boxed->SetDirection(10);
  EXPECT_EQ(Call(F_MpPotentialStep, boxed, {400, 300, 4, 0}), 0);
  EXPECT_FLOAT_EQ(boxed->x, 300);
  // 10 + 30 = 40, so maxrot is 30 here, not the 1 stored by the settings test: the defaults must
  // be back before this test runs.
  EXPECT_FLOAT_EQ(boxed->direction, 40);
}

TEST_F(PlanningTest, PotentialPathEndsWhenNoProgressIsPossible) {
  CRunInstance* boxed = Make(kBall, 300, 300);
  for (auto [x, y] : {std::pair{300, 280}, {300, 320}, {280, 300}, {320, 300}, {280, 280}, {320, 320}, {280, 320},
                      {320, 280}})
    Make(kWall, static_cast<float>(x), static_cast<float>(y));
  // Turning alone brings the boxed instance no nearer, so the search must end by itself and leave
  // the instance where it stood.
  EXPECT_EQ(Call(F_MpPotentialPath, boxed, {0, 400, 300, 4, 4, 0}), 0);
  EXPECT_FLOAT_EQ(boxed->x, 300);
  CRunInstance* free = Make(kBall, 0, 0);
  EXPECT_EQ(Call(F_MpPotentialPath, free, {0, 100, 0, 4, 2, 0}), 1);
  EXPECT_EQ(Path_Get(0)->GetPoint(Path_Get(0)->GetNumber() - 1).x, 100);
  EXPECT_EQ(Call(F_MpPotentialPath, free, {0, 100, 0, 4, 0.5, 0}), 0);  // factor below 1
}

}  // namespace
