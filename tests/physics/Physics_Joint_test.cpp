/*
 * Creates each kind of joint through the built-ins, then reads and changes it by its id and a
 * value kind. Ids lead to a joint through CPhysicsJointRef, and Find answers null once the joint
 * is gone, which is how the tests follow deletions. Joints depend on bodies, and gears on other
 * joints too, so much of the file checks that removing one thing takes down whatever rests on it
 * before the world steps again.
 */
#include "Physics_Test_Fixture.h"

using namespace physics_fixture;

// Gives every test a static ground and two 1 kg boxes, a and b, 50 pixels apart and well above it.
// They hang free until a joint holds them, so they fall as soon as the world steps.
class PhysicsJointTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    ground = Make(kWall, 100, 300);
    BindBox(ground, 50, 10, 0);
    a = Make(kA, 100, 100);
    b = Make(kB, 150, 100);
    BindBox(a, 5, 5, 1);
    BindBox(b, 5, 5, 1);
  }
  // Pins y to x at x's centre with the limits on. The motor is off but has a torque of 10 ready.
  double Revolute(CRunInstance* x, CRunInstance* y, double lower, double upper) {
    return Call("physics_joint_revolute_create", x,
                {-1, double(y->id), x->x, x->y, lower, upper, 1, 10, 0, 0, 0});
  }
  double Value(double joint, int kind) { return Call("physics_joint_get_value", nullptr, {joint, double(kind)}); }

  CRunInstance *ground = nullptr, *a = nullptr, *b = nullptr;
};

TEST_F(PhysicsJointTest, JointIdsCountUpAndAreNeverReused) {
  EXPECT_EQ(Revolute(a, b, -45, 45), 1);
  Call("physics_joint_delete", nullptr, {1});
  EXPECT_EQ(Call("physics_joint_distance_create", a, {-1, double(b->id), 100, 100, 150, 100, 0}), 2);
  // A dead id reads 0 and reports, while deleting one again passes quietly.
  EXPECT_EQ(Value(1, kJointAnchorAX), 0);
  EXPECT_TRUE(Reported("A joint does not exist"));
  Call("physics_joint_delete", nullptr, {1});  // unknown ids are ignored
}

TEST_F(PhysicsJointTest, RevoluteLimitsReadBackInDegrees) {
  double joint = Revolute(a, b, -45, 45);
  EXPECT_NEAR(Value(joint, kJointLowerLimit), -45, 1e-4);
  EXPECT_NEAR(Value(joint, kJointUpperLimit), 45, 1e-4);
  EXPECT_EQ(Value(joint, kJointLimitEnabled), 1);
  Call("physics_joint_set_value", nullptr, {joint, kJointUpperLimit, 30});
  EXPECT_NEAR(Value(joint, kJointUpperLimit), 30, 1e-4);
  Call("physics_joint_set_value", nullptr, {joint, kJointMotorSpeed, 2});
  // Limits are converted to and from degrees, but the motor speed comes back as it was given.
  EXPECT_FLOAT_EQ(Value(joint, kJointMotorSpeed), 2);
  EXPECT_EQ(Value(joint, kJointMaxMotorTorque), 0);  // write-only
  EXPECT_EQ(Value(joint, kJointTranslation), 0);     // not a prismatic joint
  EXPECT_NEAR(Value(joint, kJointAnchorAX), 10, 1e-5);  // metres
}

TEST_F(PhysicsJointTest, DistanceSpringsKeepTheirSettings) {
  double joint = Call("physics_joint_distance_create", a, {-1, double(b->id), 100, 100, 150, 100, 0});
  // The anchors are 50 pixels apart, which is 5 m.
  EXPECT_NEAR(Value(joint, kJointLength1), 5, 1e-5);
  Call("physics_joint_set_value", nullptr, {joint, kJointFrequency, 4});
  Call("physics_joint_set_value", nullptr, {joint, kJointDampingRatio, 0.5});
  EXPECT_FLOAT_EQ(Value(joint, kJointFrequency), 4);
  EXPECT_FLOAT_EQ(Value(joint, kJointDampingRatio), 0.5);
  auto* distance = static_cast<b2DistanceJoint*>(CPhysicsJointRef::Find(int32_t(joint))->Joint());
  // Box2D stores a stiffness, not a frequency, so a positive frequency has to turn into a positive
  // stiffness. At 0 the spring is gone and equal minimum and maximum lengths make the joint a
  // rigid rod.
  EXPECT_GT(distance->GetStiffness(), 0);
  Call("physics_joint_set_value", nullptr, {joint, kJointFrequency, 0});
  EXPECT_EQ(distance->GetStiffness(), 0);
  EXPECT_FLOAT_EQ(distance->GetMinLength(), distance->GetMaxLength());
  Call("physics_joint_set_value", nullptr, {joint, kJointLength1, 3});
  // The limits must follow the new length; otherwise the rod would still be held at 5.
  EXPECT_FLOAT_EQ(distance->GetMaxLength(), 3);
}

TEST_F(PhysicsJointTest, PulleysAndPrismaticsAnswerTheirOwnKinds) {
  double pulley = Call("physics_joint_pulley_create", a,
                       {-1, double(b->id), 100, 50, 150, 50, 0, 0, 0, 0, 1, 100, 100, 0});
  // Box a hangs 50 pixels below its pulley's fixed point at y 50, so its side measures 5 m.
  EXPECT_NEAR(Value(pulley, kJointLength1), 5, 1e-5);
  Call("physics_joint_set_value", nullptr, {pulley, kJointLength1, 9});  // not a distance joint
  EXPECT_NEAR(Value(pulley, kJointLength1), 5, 1e-5);
  double slider = Call("physics_joint_prismatic_create", ground,
                       {-1, double(a->id), 100, 100, 0, 1, -10, 10, 1, 50, 1, 1, 0});
  Call("physics_joint_set_value", nullptr, {slider, kJointMotorSpeed, 3});
  EXPECT_FLOAT_EQ(Value(slider, kJointMotorSpeed), 3);
  // The force of 50 given at creation cannot be read back, and the angle belongs to another kind
  // of joint; both answer 0.
  EXPECT_EQ(Value(slider, kJointMaxMotorForce), 0);
  EXPECT_EQ(Value(slider, kJointAngle), 0);
  Step();
  // The axis points down the screen, so gravity and the motor both push the translation above 0.
  EXPECT_GT(Value(slider, kJointTranslation), 0);
}

TEST_F(PhysicsJointTest, CreationReportsMissingInstancesAndBodies) {
  EXPECT_EQ(Call("physics_joint_distance_create", a, {-1, 199999, 0, 0, 0, 0, 0}), -1);
  EXPECT_TRUE(Reported("Unable to find instance: 199999"));
  // This instance exists but has no body, which is a different failure from an unknown id. Both
  // return -1.
  CRunInstance* plain = Make(kGhost, 0, 0);
  EXPECT_EQ(Call("physics_joint_revolute_create", a, {-1, double(plain->id), 0, 0, 0, 0, 0, 0, 0, 0, 0}), -1);
  EXPECT_TRUE(Reported("physics_joint_revolute_create: An instance does not have an associated physics "
                       "representation"));
  EXPECT_EQ(Call("physics_joint_gear_create", a, {-1, double(b->id), 5, 6, 1}), -1);
  EXPECT_TRUE(Reported("A joint does not exist"));
}

TEST_F(PhysicsJointTest, DeletingAJointDeletesTheGearsThatUseItFirst) {
  double first = Revolute(ground, a, -10, 10);
  double second = Revolute(ground, b, -10, 10);
  double gear = Call("physics_joint_gear_create", a, {-1, double(b->id), first, second, 2});
  ASSERT_EQ(gear, 3);
  double distance = Call("physics_joint_distance_create", a, {-1, double(b->id), 100, 100, 150, 100, 0});
  // A gear can couple revolute and prismatic joints, so one built on a distance joint is refused.
  EXPECT_EQ(Call("physics_joint_gear_create", a, {-1, double(b->id), first, distance, 2}), -1);
  // Box2D's gear keeps pointers to the two joints it couples, so it has to go before either of
  // them. The steps afterwards would run into a gear left behind.
  Call("physics_joint_delete", nullptr, {first});
  EXPECT_EQ(CPhysicsJointRef::Find(3), nullptr);
  Step(5);
}

TEST_F(PhysicsJointTest, DestroyingABodyDeletesItsJoints) {
  double joint = Revolute(a, b, -10, 10);
  // The ids come out as 1 for the joint from a to b, 2 for the inner one from the ground to a, and
  // 3 for the gear. Destroying b takes 1 and therefore 3, while 2 does not touch b and stays.
  double gear = Call("physics_joint_gear_create", a, {-1, double(b->id), Revolute(ground, a, 0, 0), joint, 1});
  ASSERT_GT(gear, 0);
  Physics_DestroyInstanceBody(b);
  EXPECT_EQ(CPhysicsJointRef::Find(int32_t(joint)), nullptr);
  EXPECT_EQ(CPhysicsJointRef::Find(int32_t(gear)), nullptr);
  EXPECT_NE(CPhysicsJointRef::Find(int32_t(gear) - 1), nullptr);  // ground to a
  Step(5);
}

TEST_F(PhysicsJointTest, MotorsRunOnlyWhenEnabled) {
  // Pinned at its own centre, the box gets no turning force from gravity, so any spin comes from
  // the motor.
  double joint = Call("physics_joint_revolute_create", ground, {-1, double(a->id), 100, 100, 0, 0, 0, 100, 5, 0, 0});
  Step();
  EXPECT_NEAR(BodyOf(a)->GetAngularVelocity(), 0, 1e-4);
  Call("physics_joint_enable_motor", nullptr, {joint, 1});
  Step();
  // One step is enough: a torque of 100 for 1/60 s on an inertia of 1/6 could add 10 radians a
  // second, and 5 are asked for.
  EXPECT_NEAR(BodyOf(a)->GetAngularVelocity(), 5, 1e-3);
}

// The readings that scale by the step are taken with 1 / update speed as the inverse step, so a
// pin holding 1 kg against gravity 10 at 60 steps a second reads its impulse of 10 / 60 over 60.
// A world that does not step (speed 0) applies no force and reads 0, never an infinite or
// undefined number.
TEST_F(PhysicsJointTest, ForcesReadZeroWhileTheWorldDoesNotStep) {
  double pin = Revolute(a, ground, 0, 0);  // a held at its centre
  Step(5);
  EXPECT_NEAR(std::fabs(Value(pin, kJointReactionForceY)), 10.0 / 3600, 1e-6);
  Call("physics_world_update_speed", nullptr, {0});
  for (int kind : {kJointReactionForceX, kJointReactionForceY, kJointReactionTorque, kJointMotorTorque})
    EXPECT_EQ(Value(pin, kind), 0) << kind;
  // Read after the speed is set to 0, so any later change in b would mean that the world had
  // stepped.
  const float fallen = b->y;  // b falls freely while the world steps
  Step(5);
  EXPECT_FLOAT_EQ(b->y, fallen);
  EXPECT_EQ(LastError(), "");
  Call("physics_world_update_speed", nullptr, {60});
  Step();
  // Stepping again brings back the same reading, so the pause left no trace in the joint.
  EXPECT_NEAR(std::fabs(Value(pin, kJointReactionForceY)), 10.0 / 3600, 1e-6);
}
