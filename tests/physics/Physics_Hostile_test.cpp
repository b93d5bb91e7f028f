// Values that Box2D would stop the process on are refused with a report, and the world goes on.
#include <functional>
#include <limits>

#include "Physics_Test_Fixture.h"

using namespace physics_fixture;

namespace {

// NaN compares false with everything, so a check written as "refuse if below 0" lets it through.
// Both values are tried because a range check may stop one and not the other.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

// Adds helpers that start from a valid fixture or joint, so that the one value a test changes is
// the reason for a refusal.
class PhysicsHostileTest : public PhysicsTest {
 protected:
  // A fixture of the given settings bound to a new instance at (x, y).
  CRunInstance* BindWith(const std::function<void(double)>& settings, float x = 100, float y = 100) {
    CRunInstance* i = Make(kFaller, x, y);
    double f = Call("physics_fixture_create", nullptr, {});
    Call("physics_fixture_set_box_shape", nullptr, {f, 5, 5});
    Call("physics_fixture_set_density", nullptr, {f, 1});
    // Runs after the good shape and density, so a case can override either of them. The instance
    // is returned even when the bind is refused, which lets the caller check that it has no body.
    settings(f);
    Call("physics_fixture_bind", i, {f, -1});
    return i;
  }
  // Hinges x to y at pixel (100, 100) with the limits switched on and the motor off; the limits
  // are in degrees.
  double Revolute(CRunInstance* x, CRunInstance* y, double lower, double upper) {
    return Call("physics_joint_revolute_create", x, {-1, double(y->id), 100, 100, lower, upper, 1, 0, 0, 0, 0});
  }
};

// Every case hands over one bad value, must leave a report, and is followed by a world step, so
// that a value that slipped through would reach the solver at once. The ground, the two boxes and
// the hinge live through all of the cases, and the checks at the end show that none of the refused
// values stuck to them or to the world.
TEST_F(PhysicsHostileTest, HostileValuesAreRefusedWithoutStoppingTheGame) {
  CRunInstance* ground = Make(kWall, 100, 300);
  BindBox(ground, 50, 10, 0);
  CRunInstance* a = Make(kA, 100, 100);
  CRunInstance* b = Make(kB, 150, 100);
  BindBox(a, 5, 5, 1);
  BindBox(b, 5, 5, 1);
  double hinge = Revolute(a, b, -10, 10);
  ASSERT_GT(hinge, 0);
  // Builds a settings function that replaces the box with a polygon. The points are copied into it
  // because it runs long after the list passed in is gone. Bad windings already report while
  // points are being added, hence the reset.
  auto polygon = [&](std::vector<std::pair<double, double>> points) {
    return [this, points](double f) {
      Call("physics_fixture_set_polygon_shape", nullptr, {f});
      for (auto [x, y] : points) Call("physics_fixture_add_point", nullptr, {f, x, y});
      Code_Error_ResetState();  // only the bind's report counts below
    };
  };
  struct Case {
    const char* what;
    std::function<void()> run;
    // False also covers the cases that bind nothing, where made stays null.
    bool makesNoBody;  // the case binds a fixture that must not make a body
  };
  CRunInstance* made = nullptr;
  // Wraps a bind for later use: settings, x and y are copied since they end with this call, while
  // made is written by reference so that the loop can inspect the instance.
  auto bind = [&](std::function<void(double)> settings, float x = 100, float y = 100) {
    return [&, settings, x, y] { made = BindWith(settings, x, y); };
  };
  // Some cases fail only after conversion. The collapsed polygon is 0.001 m across, less than the
  // distance at which Box2D merges points. The inertia case has its centre at (1, 1) m, so m|c|^2
  // is 2 and 0.5 would leave -1.5 about the centre. A circle of radius 1e19 pixels has a mass that
  // fits a float but an inertia that does not. The thin polygon's height of 0.001 pixels is lost
  // when coordinates near 1e5 are rounded to float. A pulley ratio of 1e-9 is above 0 but below
  // Box2D's float epsilon.
  const Case cases[] = {
      {"negative linear damping", bind([&](double f) { Call("physics_fixture_set_linear_damping", nullptr, {f, -1}); }), true},
      {"negative angular damping", bind([&](double f) { Call("physics_fixture_set_angular_damping", nullptr, {f, -0.5}); }), true},
      {"NaN damping", bind([&](double f) { Call("physics_fixture_set_linear_damping", nullptr, {f, kNaN}); }), true},
      {"NaN density", bind([&](double f) { Call("physics_fixture_set_density", nullptr, {f, kNaN}); }), true},
      {"NaN position", bind([](double) {}, kNaN, 0), true},
      {"infinite position", bind([](double) {}, 0, kInf), true},
      {"collapsed polygon", bind(polygon({{0, 0}, {0.01, 0}, {0.01, 0.01}})), true},
      {"concave polygon", bind(polygon({{0, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}})), true},
      {"anti-clockwise polygon", bind(polygon({{10, 10}, {10, 0}, {0, 0}})), true},
      {"two polygon points", bind(polygon({{0, 0}, {10, 0}})), true},
      {"nine polygon points", [&] {
         // The report comes from adding the ninth point, so nothing is bound. The points lie 40
         // degrees apart on a circle, which keeps convexity and winding from being the cause.
         double f = Call("physics_fixture_create", nullptr, {});
         Call("physics_fixture_set_polygon_shape", nullptr, {f});
         for (int k = 0; k < 9; ++k) {
           double angle = k * 2 * kPhysicsPi / 9;
           Call("physics_fixture_add_point", nullptr, {f, 20 * std::cos(angle), 20 * std::sin(angle)});
         }
       }, false},
      {"empty box", bind([&](double f) { Call("physics_fixture_set_box_shape", nullptr, {f, 0, 5}); }), true},
      {"inside-out box", bind([&](double f) { Call("physics_fixture_set_box_shape", nullptr, {f, -5, 5}); }), true},
      {"edge of one point", bind([&](double f) { Call("physics_fixture_set_edge_shape", nullptr, {f, 3, 3, 3, 3}); }), true},
      {"negative radius", bind([&](double f) { Call("physics_fixture_set_circle_shape", nullptr, {f, -3}); }), true},
      {"no shape", [&] {
         // Written out because BindWith would give the fixture a box.
         made = Make(kFaller, 0, 0);
         double f = Call("physics_fixture_create", nullptr, {});
         Call("physics_fixture_bind", made, {f, -1});
       }, true},
      {"group beyond 16 bits", [&] { Call("physics_fixture_set_collision_group", nullptr, {Call("physics_fixture_create", nullptr, {}), 40000}); }, false},
      {"inertia below m|c|^2", [&] { Call("physics_mass_properties", a, {1, 10, 10, 0.5}); }, false},
      {"NaN mass", [&] { Call("physics_mass_properties", a, {kNaN, 0, 0, 1}); }, false},
      {"revolute limits reversed", [&] { Revolute(a, b, 45, -45); }, false},
      {"revolute lower set above upper", [&] { Call("physics_joint_set_value", nullptr, {hinge, 19, 20}); }, false},
      {"revolute upper set NaN", [&] { Call("physics_joint_set_value", nullptr, {hinge, 20, kNaN}); }, false},
      {"prismatic without axis", [&] { Call("physics_joint_prismatic_create", a, {-1, double(b->id), 0, 0, 0, 0, -1, 1, 1, 0, 0, 0, 0}); }, false},
      {"prismatic limits reversed", [&] { Call("physics_joint_prismatic_create", a, {-1, double(b->id), 0, 0, 1, 0, 1, -1, 1, 0, 0, 0, 0}); }, false},
      {"pulley ratio 0", [&] { Call("physics_joint_pulley_create", a, {-1, double(b->id), 0, 0, 10, 0, 0, 0, 0, 0, 0, 1, 1, 0}); }, false},
      {"pulley ratio near 0", [&] { Call("physics_joint_pulley_create", a, {-1, double(b->id), 0, 0, 10, 0, 0, 0, 0, 0, 1e-9, 1, 1, 0}); }, false},
      {"joint to itself", [&] { Call("physics_joint_distance_create", a, {-1, -1, 0, 0, 10, 10, 0}); }, false},
      {"NaN anchor", [&] { Call("physics_joint_distance_create", a, {-1, double(b->id), kNaN, 0, 10, 10, 0}); }, false},
      {"NaN force", [&] { Call("physics_apply_force", a, {0, 0, kNaN, 0}); }, false},
      {"infinite impulse", [&] { Call("physics_apply_impulse", a, {0, 0, 0, -kInf}); }, false},
      {"NaN torque", [&] { Call("physics_apply_torque", a, {kNaN}); }, false},
      {"NaN gravity", [&] { Call("physics_world_gravity", nullptr, {kNaN, 10}); }, false},
      {"NaN position variable", [&] { Variable_PhysicsHooks().setPosition(a, float(kNaN), 0); }, false},
      {"infinite rotation variable", [&] { Variable_PhysicsHooks().setRotation(a, float(kInf)); }, false},
      {"infinite speed variable", [&] { Variable_PhysicsHooks().setLinearVelocity(a, float(kInf), 0); }, false},
      {"NaN spin variable", [&] { Variable_PhysicsHooks().setAngularVelocity(a, float(kNaN)); }, false},
      {"circle of radius 1e30", bind([&](double f) { Call("physics_fixture_set_circle_shape", nullptr, {f, 1e30}); }), true},
      {"circle of radius 1e19", bind([&](double f) { Call("physics_fixture_set_circle_shape", nullptr, {f, 1e19}); }), true},
      {"box of 1e20", bind([&](double f) { Call("physics_fixture_set_box_shape", nullptr, {f, 1e20, 1e20}); }), true},
      {"thin polygon far out", bind(polygon({{1e5, 1e5}, {1e5 + 100, 1e5}, {1e5 + 50, 1e5 + 1e-3}})), true},
      {"iterations 1e8", [&] { Call("physics_world_update_iterations", nullptr, {1e8}); }, false},
      {"scale 0", [&] { Call("physics_world_create", nullptr, {0}); }, false},
  };
  for (const Case& c : cases) {
    // Both resets keep the cases apart: an old message would hide a missing report, and an old
    // instance would be checked in place of this one.
    Code_Error_ResetState();
    made = nullptr;
    c.run();
    EXPECT_NE(LastError(), "") << c.what;
    if (c.makesNoBody) {
      EXPECT_EQ(Physics_BodyOf(made), nullptr) << c.what;
    }
    Step();
  }
  // Unchanged from the start: the refused iteration count was not stored, and the refused scale of
  // 0 did not replace the scene.
  EXPECT_EQ(Scene()->updateSpeed, 60);
  EXPECT_EQ(Scene()->iterations, 10);
  EXPECT_FLOAT_EQ(Scene()->scale, 0.1f);
  // The hinge was handed bad limits twice and must still exist.
  EXPECT_NE(CPhysicsJointRef::Find(int32_t(hinge)), nullptr);
  for (b2Body* body = Scene()->World().GetBodyList(); body; body = body->GetNext()) {
    EXPECT_TRUE(body->GetPosition().IsValid());
    EXPECT_TRUE(std::isfinite(body->GetAngle()));
    EXPECT_TRUE(body->GetLinearVelocity().IsValid());
  }
}

// Box2D keeps the group in a signed 16-bit field, from -32768 to 32767. The lowest value is taken;
// 32768 is one too many and leaves the earlier group in place, both in the definition and in the
// filter of the bound fixture.
TEST_F(PhysicsHostileTest, TheCollisionGroupKeepsItsSixteenBits) {
  double f = Call("physics_fixture_create", nullptr, {});
  Call("physics_fixture_set_collision_group", nullptr, {f, -32768});
  Call("physics_fixture_set_collision_group", nullptr, {f, 32768});
  EXPECT_EQ(PhysicsFixture_Find(int32_t(f))->group, -32768);
  Call("physics_fixture_set_box_shape", nullptr, {f, 5, 5});
  CRunInstance* i = Make(kWall, 0, 0);
  Call("physics_fixture_bind", i, {f, -1});
  EXPECT_EQ(BodyOf(i)->GetFixtureList()->GetFilterData().groupIndex, -32768);
}

// Two points pass the checks made while adding, so the shortage shows up at the bind. Unlike an
// ordinary report, this one also stops the game, which the second check confirms.
TEST_F(PhysicsHostileTest, TooFewPolygonPointsIsAFatalErrorThatBindsNothing) {
  CRunInstance* i = BindWith([&](double f) {
    Call("physics_fixture_set_polygon_shape", nullptr, {f});
    Call("physics_fixture_add_point", nullptr, {f, 0, 0});
    Call("physics_fixture_add_point", nullptr, {f, 10, 0});
  });
  EXPECT_TRUE(Reported("Too few vertices in polygon shape fixture for obj_faller"));
  EXPECT_TRUE(Code_Error_Stopped());
  EXPECT_EQ(BodyOf(i), nullptr);
}

TEST_F(PhysicsHostileTest, AWorldOfHugeScaleRefusesBodiesWhoseMassWouldOverflow) {
  // At this scale the ball's radius of 10 pixels is 1e31 m. Its square, 1e62, is far beyond the
  // largest float, about 3.4e38, so the mass cannot be held.
  Call("physics_world_create", nullptr, {1e30});
  CRunInstance* ball = Make(kFaller, 100, 100);
  double f = Call("physics_fixture_create", nullptr, {});
  Call("physics_fixture_set_circle_shape", nullptr, {f, 10});
  Call("physics_fixture_set_density", nullptr, {f, 1});
  Call("physics_fixture_bind", ball, {f, -1});
  EXPECT_TRUE(Reported("Cannot bind fixture 1 to obj_faller: the body's mass and inertia would not be finite numbers "
                       "above 0"))
      << LastError();
  EXPECT_EQ(BodyOf(ball), nullptr);
  // A still body has no mass to overflow.
  Call("physics_fixture_set_density", nullptr, {f, 0});
  Call("physics_fixture_bind", ball, {f, -1});
  ASSERT_NE(BodyOf(ball), nullptr);
  Step();
  EXPECT_FLOAT_EQ(ball->x, 100);
}

// Every update speed is taken (a huge one runs in a bounded number of sub-steps); the iterations
// of each step are bounded by a report.
TEST_F(PhysicsHostileTest, EverySpeedAndEverySensibleIterationCountIsTaken) {
  CRunInstance* box = Make(kFaller, 100, 100);
  BindBox(box, 5, 5, 1);
  // Negative speeds and 0 are stored as given too; 2147483647 is the largest value the 32-bit
  // field can hold.
  for (double speed : {-30.0, 0.0, 1.0, 240.0, 10000.0, 10001.0, 1e9, 2147483647.0}) {
    Call("physics_world_update_speed", nullptr, {speed});
    EXPECT_EQ(Scene()->updateSpeed, int32_t(speed));
    Step();
  }
  EXPECT_TRUE(BodyOf(box)->GetPosition().IsValid());
  for (double iterations : {0.0, 3.0, 100.0, 1000.0}) {
    Call("physics_world_update_iterations", nullptr, {iterations});
    EXPECT_EQ(Scene()->iterations, int32_t(iterations));
  }
  // Has to come before the call with 1001, since it shows that none of the values so far was
  // reported.
  EXPECT_EQ(LastError(), "");
  Call("physics_world_update_iterations", nullptr, {1001});
  EXPECT_TRUE(Reported("physics_world_update_iterations: The iterations must be at most 1000"));
  // A refused count keeps the last accepted one and is not cut down to the limit; here the two
  // happen to be equal.
  EXPECT_EQ(Scene()->iterations, 1000);
}
