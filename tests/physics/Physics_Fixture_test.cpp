/*
 * Follows a fixture definition from its creation, through its shape and settings, to the body that
 * binding makes, and then drives that body through the built-ins and the variable hooks.
 * Definitions are known by number and stay separate from the bodies, so one can be bound to
 * several instances. Scripts speak in pixels and degrees while Box2D holds metres and radians, at
 * 10 pixels a metre here, and many of the expected numbers are that conversion.
 */
#include "Physics_Test_Fixture.h"

using namespace physics_fixture;

namespace {

constexpr const char* kWinding = "is concave or ordered anti-clockwise";
constexpr const char* kPointRule =
    "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";

}  // namespace

// With y growing downwards, right and then down is a clockwise turn. For (0,0), (10,0), (10,10)
// the cross product of the two edges is 10 * 10 - 0 * 0 = 100, which is positive. Reversed points
// give -100, the dent at (5,5) gives -50 and points in a line give 0, and all three are refused.
TEST_F(PhysicsTest, PolygonPointsMustRunClockwiseOnScreen) {
  struct Case {
    std::vector<std::pair<double, double>> points;
    bool accepted;
  };
  const Case cases[] = {
      {{{0, 0}, {10, 0}, {10, 10}}, true},
      {{{10, 10}, {10, 0}, {0, 0}}, false},
      {{{0, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}}, false},  // concave
      {{{0, 0}, {10, 0}, {20, 0}}, false},                    // in a line
  };
  for (const Case& c : cases) {
    double f = Call("physics_fixture_create", nullptr, {});
    Call("physics_fixture_set_polygon_shape", nullptr, {f});
    for (auto [x, y] : c.points) Call("physics_fixture_add_point", nullptr, {f, x, y});
    std::string shown = TakeErrors();
    if (c.accepted) {
      EXPECT_EQ(shown, "");
    } else {
      // The report is searched for two separate parts, the reason and the general rule, so the
      // text around them may change freely.
      EXPECT_NE(shown.find(kWinding), std::string::npos) << shown;
      EXPECT_NE(shown.find(kPointRule), std::string::npos) << shown;
    }
  }
}

TEST_F(PhysicsTest, APolygonTakesAtMostEightPoints) {
  CPhysicsFixtureDef* def = PhysicsFixture_Create();
  def->SetPolygonShape();
  for (int i = 0; i < 8; ++i) {
    float angle = i * 2 * kPhysicsPi / 8;  // clockwise on screen, where y grows downwards
    EXPECT_TRUE(def->AddPoint(std::cos(angle), std::sin(angle))) << i;
  }
  // The ninth point is refused and the eight already held stay as they were. Shapes other than
  // polygons refuse points altogether.
  EXPECT_FALSE(def->AddPoint(0, 0));
  EXPECT_EQ(def->Points().size(), 8u);
  CPhysicsFixtureDef* circle = PhysicsFixture_Create();
  circle->SetCircleShape(1);
  EXPECT_FALSE(circle->AddPoint(0, 0));
  EXPECT_EQ(circle->Id(), def->Id() + 1);
}

TEST_F(PhysicsTest, BindingMakesOneBodyWhoseTypeComesFromTheFirstFixture) {
  CRunInstance* still = Make(kWall, 0, 0);
  BindBox(still, 5, 5, 0);
  EXPECT_EQ(BodyOf(still)->GetType(), b2_staticBody);
  CRunInstance* box = Make(kFaller, 50, 0);
  BindBox(box, 5, 5, 1);
  b2Body* body = BodyOf(box);
  EXPECT_EQ(body->GetType(), b2_dynamicBody);
  // The density of 0 would make a static body if it came first. On an instance that already has a
  // body it just adds a fixture, and the body and its type stay.
  BindBox(box, 2, 2, 0);
  EXPECT_EQ(BodyOf(box), body);
  EXPECT_EQ(body->GetType(), b2_dynamicBody);
  int fixtures = 0;
  for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) ++fixtures;
  EXPECT_EQ(fixtures, 2);
  double kinematic = Call("physics_fixture_create", nullptr, {});
  Call("physics_fixture_set_circle_shape", nullptr, {kinematic, 5});
  Call("physics_fixture_set_kinematic", nullptr, {kinematic});
  CRunInstance* mover = Make(kWall, 100, 0);
  Call("physics_fixture_bind", mover, {kinematic, -1});
  EXPECT_EQ(BodyOf(mover)->GetType(), b2_kinematicBody);
  // 5 pixels at 0.1 metres a pixel.
  EXPECT_FLOAT_EQ(BodyOf(mover)->GetFixtureList()->GetShape()->m_radius, 0.5f);
}

TEST_F(PhysicsTest, BindingToEveryInstanceSkipsTheDeactivated) {
  CRunInstance* a = Make(kWall, 0, 0);
  CRunInstance* b = Make(kFaller, 50, 0);
  CRunInstance* c = Make(kFaller, 100, 0);
  // Marks the instance as deactivated, so the bind to -3, which stands for every instance, must
  // pass over it although it shares its object with the one bound above.
  c->marked = 1;
  double f = Call("physics_fixture_create", nullptr, {});
  Call("physics_fixture_set_box_shape", nullptr, {f, 5, 5});
  Call("physics_fixture_bind", nullptr, {f, -3});
  EXPECT_NE(BodyOf(a), nullptr);
  EXPECT_NE(BodyOf(b), nullptr);
  EXPECT_EQ(BodyOf(c), nullptr);
  // No instance carries this id, so the bind reports it.
  Call("physics_fixture_bind", nullptr, {f, 199999});
  EXPECT_TRUE(Reported("  is not valid."));
}

TEST_F(PhysicsTest, FixtureBuiltInsReportWhatIsMissing) {
  struct Case {
    const char* name;
    std::vector<double> args;
    const char* error;
  };
  const Case cases[] = {
      {"physics_fixture_set_density", {77, 1}, "The physics fixture does not exist"},
      {"physics_fixture_set_circle_shape", {77, 1}, "The physics fixture does not exist"},
      {"physics_fixture_bind", {77, -1}, "The physics fixture does not exist"},
      {"physics_apply_force", {0, 0, 1, 1}, "The instance does not have an associated physics representation"},
      {"physics_apply_torque", {1}, "The instance does not have an associated physics representation"},
      {"physics_mass_properties", {1, 0, 0, 1}, "The instance does not have an associated physics representation"},
  };
  CRunInstance* plain = Make(kWall, 0, 0);
  for (const Case& c : cases) {
    // Without the reset, a message left by an earlier case could satisfy this one.
    Code_Error_ResetState();
    Call(c.name, plain, c.args);
    EXPECT_TRUE(Reported(c.error)) << c.name << ": " << LastError();
  }
}

TEST_F(PhysicsTest, AStaticBodyGivenAVelocityTurnsKinematic) {
  CRunInstance* block = Make(kWall, 100, 100);
  BindBox(block, 5, 5, 0);
  // A velocity of zero must not change the type. Box2D ignores velocities set on static bodies, so
  // a real one needs the switch to kinematic before it can take effect.
  Variable_PhysicsHooks().setLinearVelocity(block, 0, 0);
  EXPECT_EQ(BodyOf(block)->GetType(), b2_staticBody);
  Variable_PhysicsHooks().setLinearVelocity(block, 6, 0);
  EXPECT_EQ(BodyOf(block)->GetType(), b2_kinematicBody);
  Step(60);
  EXPECT_NEAR(block->x, 160, 0.01);  // 6 m/s for a second, at 10 pixels a metre
}

TEST_F(PhysicsTest, ForcesAndImpulsesMoveDynamicBodiesOnly) {
  // With gravity off, the vertical speed checked below comes from the force alone.
  Call("physics_world_gravity", nullptr, {0, 0});
  CRunInstance* box = Make(kFaller, 100, 100);
  BindBox(box, 5, 5, 1);  // 1 kg
  // Applied at the centre of mass, so the body gains speed without spin. It stays unrotated, which
  // keeps the local force below pointing straight down the world's y axis.
  Call("physics_apply_impulse", box, {100, 100, 2, 0});
  EXPECT_FLOAT_EQ(BodyOf(box)->GetLinearVelocity().x, 2);
  Call("physics_apply_local_force", box, {0, 0, 0, 60});
  Step();
  EXPECT_NEAR(BodyOf(box)->GetLinearVelocity().y, 1, 1e-5);  // 60 N for 1/60 s
  Step();
  EXPECT_NEAR(BodyOf(box)->GetLinearVelocity().y, 1, 1e-5);  // cleared after the game step
  CRunInstance* wall = Make(kWall, 0, 0);
  BindBox(wall, 5, 5, 0);
  Call("physics_apply_impulse", wall, {0, 0, 5, 5});
  EXPECT_EQ(BodyOf(wall)->GetLinearVelocity(), b2Vec2(0, 0));
}

TEST_F(PhysicsTest, MassPropertiesAndTheVariablesRoundTrip) {
  CRunInstance* box = Make(kFaller, 100, 100);
  BindBox(box, 5, 5, 1);
  Call("physics_mass_properties", box, {4, 1, 0, 3});
  PhysicsBodyState state;
  ASSERT_TRUE(Variable_PhysicsHooks().readBody(box, &state));
  EXPECT_FLOAT_EQ(state.mass, 4);
  EXPECT_NEAR(state.localCentreX, 0.1f, 1e-6);
  // The inertia of 3 is given about the body's origin. The centre lies 1 pixel, or 0.1 m, away, so
  // about the centre it is 3 - 4 * 0.01 = 2.96.
  EXPECT_NEAR(state.inertia, 3 - 4 * 0.01f, 1e-5);  // about the centre
  // Both setters take degrees, while the state reads back in radians.
  Variable_PhysicsHooks().setRotation(box, 90);
  Variable_PhysicsHooks().setAngularVelocity(box, 180);
  ASSERT_TRUE(Variable_PhysicsHooks().readBody(box, &state));
  EXPECT_NEAR(state.angle, kPhysicsPi / 2, 1e-6);
  EXPECT_NEAR(state.angular, kPhysicsPi, 1e-6);
  Variable_PhysicsHooks().setActive(box, false);
  ASSERT_TRUE(Variable_PhysicsHooks().readBody(box, &state));
  EXPECT_FALSE(state.active);
}

TEST_F(PhysicsTest, OverlapIsTestedAtTheGivenPlace) {
  CRunInstance* self = Make(kFaller, 0, 0);
  BindBox(self, 5, 5, 0);
  CRunInstance* other = Make(kWall, 100, 100);
  BindBox(other, 5, 5, 0);
  // Placed at y 92 the box reaches down to 97, past the other's top at 95. At y 80 it ends at 85
  // and leaves a gap of 10. The last argument may be an instance id, an object or -1 for the
  // caller.
  EXPECT_EQ(Call("physics_test_overlap", self, {100, 92, 0, double(other->id)}), 1);
  EXPECT_EQ(Call("physics_test_overlap", self, {100, 80, 0, double(kWall)}), 0);
  EXPECT_EQ(Call("physics_test_overlap", self, {3, 0, 45, -1}), 1);  // against its own body
}
