// One update of a system: ageing with step and death particles, motion, the elements, looks and
// streams, with a fixed random seed.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Particle_Fixture.h"

namespace {

// How many times the text says a system is full.
int FullLines(const std::string& text) {
  int n = 0;
  for (size_t at = 0; (at = text.find("is full", at)) != std::string::npos; ++at) ++n;
  return n;
}

class ParticleUpdateTest : public ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    type = Particle_CreateType();
    system = Particle_CreateSystem();
  }
  const CParticle& At(int32_t i) { return System(system).particles[i]; }
  int32_t Count() { return Particle_CountParticles(system); }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Particle_UpdateSystem(system);
  }
  int32_t type = -1, system = -1;
};

TEST_F(ParticleUpdateTest, RandomInRangeDrawsNothingForAnEmptyRange) {
  for (int32_t distribution : {0, 1, 2, 9}) {
    Random_SetSeed(kSeed);
    EXPECT_EQ(Particle_RandomInRange(5, 5, distribution), 5);
    EXPECT_EQ(Particle_RandomInRange(5, 4, distribution), 5);
    uint32_t next = Random_NextU32();
    Random_SetSeed(kSeed);
    EXPECT_EQ(next, Random_NextU32()) << distribution;
  }
  // The distributions stay inside their range; the Gaussian gathers in the middle, the inverse
  // Gaussian at the ends.
  int middle[3] = {};
  for (int32_t distribution : {0, 1, 2}) {
    for (int i = 0; i < 3000; ++i) {
      double v = Particle_RandomInRange(10, 20, distribution);
      ASSERT_GE(v, 10);
      ASSERT_LE(v, 20);
      if (v > 13.5 && v < 16.5) ++middle[distribution];
    }
  }
  EXPECT_NEAR(middle[0], 900, 150);
  EXPECT_GT(middle[1], 1500);
  EXPECT_LT(middle[2], 300);
}

TEST_F(ParticleUpdateTest, VectorToMotion) {
  const struct {
    double vx, vy;
    float direction, speed;
  } cases[] = {{1, 0, 0, 1}, {0, 2, 270, 2}, {0, -2, 90, 2}, {-3, 0, 180, 3}, {1, -1, 45, std::sqrt(2.0f)},
               {1, 1, 315, std::sqrt(2.0f)}, {-1, 1, 225, std::sqrt(2.0f)}};
  for (const auto& c : cases) {
    float direction = -1, speed = -1;
    Particle_VectorToMotion(c.vx, c.vy, &direction, &speed);
    EXPECT_NEAR(direction, c.direction, 1e-4) << c.vx << "," << c.vy;
    EXPECT_NEAR(speed, c.speed, 1e-6);
  }
  // At rest the heading is kept.
  float direction = 33, speed = 5;
  Particle_VectorToMotion(0, 0, &direction, &speed);
  EXPECT_EQ(direction, 33);
  EXPECT_EQ(speed, 0);
}

// A table of types, each stepped from (100, 100) and read back.
TEST_F(ParticleUpdateTest, TypesStepByTheirRules) {
  struct Expect {
    float x, y, speed, direction, size, alpha;
    uint32_t colour;
  };
  const struct {
    const char* name;
    std::function<void(int32_t)> setup;
    int steps;
    Expect expect;
  } cases[] = {
      {"speed 2 towards 90 moves up", [](int32_t t) { Particle_SetTypeSpeed(t, 2, 2, 0, 0);
                                                      Particle_SetTypeDirection(t, 90, 90, 0, 0); },
       1, {100, 98, 2, 90, 1, 1, 0xFFFFFF}},
      {"gravity from rest", [](int32_t t) { Particle_SetTypeGravity(t, 0.5f, 270); },
       2, {100, 101.5f, 1, 270, 1, 1, 0xFFFFFF}},
      {"friction stops at 0", [](int32_t t) { Particle_SetTypeSpeed(t, 3, 3, -1, 0); },
       5, {103, 100, 0, 0, 1, 1, 0xFFFFFF}},
      {"turning", [](int32_t t) { Particle_SetTypeSpeed(t, 1, 1, 0, 0);
                                  Particle_SetTypeDirection(t, 0, 0, 90, 0); },
       2, {99, 99, 1, 180, 1, 1, 0xFFFFFF}},
      {"shrinking stops at 0", [](int32_t t) { Particle_SetTypeSize(t, 1, 1, -0.3f, 0); },
       4, {100, 100, 0, 0, 0, 1, 0xFFFFFF}},
      {"two colours halfway", [](int32_t t) { Particle_SetTypeLife(t, 10, 10);
                                              Particle_SetTypeColour2(t, 0x0000FF, 0xFF0000); },
       5, {100, 100, 0, 0, 1, 1, 0x800080}},
      {"three colours past the middle", [](int32_t t) { Particle_SetTypeLife(t, 10, 10);
                                                        Particle_SetTypeColour3(t, 0, 0x0000FF, 0x00FF00); },
       7, {100, 100, 0, 0, 1, 1, 0x006699}},
      {"alphas at age 2", [](int32_t t) { Particle_SetTypeLife(t, 10, 10); Particle_SetTypeAlpha3(t, 1, 0.5f, 0); },
       2, {100, 100, 0, 0, 1, 0.8f, 0xFFFFFF}},
      {"alphas at age 7", [](int32_t t) { Particle_SetTypeLife(t, 10, 10); Particle_SetTypeAlpha3(t, 1, 0.5f, 0); },
       7, {100, 100, 0, 0, 1, 0.3f, 0xFFFFFF}},
      {"speed wiggle moves without changing the speed",
       [](int32_t t) { Particle_SetTypeSpeed(t, 2, 2, 0, 1); },
       1, {-1, 100, 2, 0, 1, 1, 0xFFFFFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Particle_ResetType(type);
    Particle_ClearParticles(system);
    c.setup(type);
    Particle_CreateParticles(system, 100, 100, type, 1);
    Steps(c.steps);
    ASSERT_EQ(Count(), 1);
    const CParticle& p = At(0);
    if (c.expect.x >= 0) {
      EXPECT_NEAR(p.x, c.expect.x, 1e-4);
    }
    EXPECT_NEAR(p.y, c.expect.y, 1e-4);
    EXPECT_NEAR(p.speed, c.expect.speed, 1e-5);
    EXPECT_NEAR(p.direction, c.expect.direction, 1e-4);
    EXPECT_NEAR(p.size, c.expect.size, 1e-6);
    EXPECT_NEAR(p.alpha, c.expect.alpha, 1e-6);
    EXPECT_EQ(p.colour, c.expect.colour);
    EXPECT_EQ(p.age, c.steps);
  }
}

TEST_F(ParticleUpdateTest, RandomColoursStayInsideTheirBounds) {
  Particle_SetTypeColourRGB(type, 10, 20, 100, 100, 200, 250);
  Particle_CreateParticles(system, 0, 0, type, 200);
  for (int32_t i = 0; i < 200; ++i) {
    uint32_t c = At(i).colour;
    ASSERT_GE(c & 0xFF, 10u);
    ASSERT_LT(c & 0xFF, 20u);
    ASSERT_EQ((c >> 8) & 0xFF, 100u);
    ASSERT_GE(c >> 16, 200u);
    ASSERT_LT(c >> 16, 250u);
  }
  Particle_ClearParticles(system);
  // Hue 0, full saturation: pure red of a random value.
  Particle_SetTypeColourHSV(type, 0, 0, 255, 255, 100, 200);
  Particle_CreateParticles(system, 0, 0, type, 50);
  for (int32_t i = 0; i < 50; ++i) {
    ASSERT_EQ(At(i).colour & 0xFFFF00, 0u);
    ASSERT_GE(At(i).colour, 100u);
  }
}

TEST_F(ParticleUpdateTest, ParticlesDieAtTheirLifetime) {
  Particle_SetTypeLife(type, 3, 3);
  Particle_CreateParticles(system, 0, 0, type, 4);
  Steps(2);
  EXPECT_EQ(Count(), 4);
  Steps(1);
  EXPECT_EQ(Count(), 0);
}

TEST_F(ParticleUpdateTest, DeathParticles) {
  int32_t spark = Particle_CreateType();
  Particle_SetTypeLife(type, 1, 1);
  Particle_SetTypeSpeed(type, 5, 5, 0, 0);
  // -1: every dying particle makes one, at its place; they age in the same pass.
  Particle_SetTypeDeath(type, -1, spark);
  Particle_CreateParticles(system, 7, 8, type, 10);
  Steps(1);
  ASSERT_EQ(Count(), 10);
  EXPECT_EQ(At(9).type, spark);
  EXPECT_EQ(At(9).age, 1);
  EXPECT_EQ(At(9).xPrevious, 7);

  // -4: one in four on average.
  Particle_ClearParticles(system);
  Particle_SetTypeDeath(type, -4, spark);
  Particle_CreateParticles(system, 0, 0, type, 800);
  Steps(1);
  EXPECT_NEAR(Count(), 200, 45);

  Particle_ClearParticles(system);
  Particle_SetTypeDeath(type, 3, spark);
  Particle_CreateParticles(system, 0, 0, type, 5);
  Steps(1);
  EXPECT_EQ(Count(), 15);
}

// Step particles made while ageing grow the array under the pass.
TEST_F(ParticleUpdateTest, StepParticlesGrowTheArrayDuringTheAgeingPass) {
  int32_t trail = Particle_CreateType();
  Particle_SetTypeStep(type, 2, trail);
  Particle_SetTypeSpeed(type, 1, 1, 0, 0);
  Particle_CreateParticles(system, 50, 50, type, 100);
  ASSERT_EQ(System(system).particles.size(), 100u);
  Steps(1);
  EXPECT_EQ(Count(), 300);
  EXPECT_EQ(At(0).age, 1);
  EXPECT_EQ(At(0).x, 51);
  EXPECT_EQ(At(299).type, trail);
  EXPECT_EQ(At(299).age, 1);
  EXPECT_EQ(At(299).x, 50);
  Steps(1);
  EXPECT_EQ(Count(), 500);
}

TEST_F(ParticleUpdateTest, Deflectors) {
  Particle_SetTypeSpeed(type, 10, 10, 0, 0);
  Particle_SetTypeDirection(type, 30, 30, 0, 0);
  int32_t d = Particle_CreateDeflector(system);
  Particle_SetDeflectorRegion(system, d, 0, 200, 0, 200);
  Particle_SetDeflectorKind(system, d, PS_DEFLECT_HORIZONTAL);
  Particle_SetDeflectorFriction(system, d, 1);
  Particle_CreateParticles(system, 100, 100, type, 1);
  Steps(1);
  EXPECT_NEAR(At(0).direction, 150, 1e-4);
  EXPECT_NEAR(At(0).x, 100 - 10 * std::cos(30 * M_PI / 180), 1e-4);
  EXPECT_NEAR(At(0).y, 95, 1e-4);
  EXPECT_EQ(At(0).speed, 9);

  Particle_ClearParticles(system);
  Particle_SetDeflectorKind(system, d, PS_DEFLECT_VERTICAL);
  Particle_CreateParticles(system, 100, 100, type, 1);
  Steps(1);
  EXPECT_NEAR(At(0).direction, 330, 1e-4);
  EXPECT_NEAR(At(0).y, 105, 1e-4);

  // Outside the region, or with an empty region, nothing happens.
  Particle_ClearParticles(system);
  Particle_SetDeflectorRegion(system, d, 0, 200, 50, 50);
  Particle_CreateParticles(system, 100, 50, type, 1);
  Steps(1);
  EXPECT_NEAR(At(0).direction, 30, 1e-4);
}

TEST_F(ParticleUpdateTest, DestroyersByShape) {
  const struct {
    int32_t shape;
    std::vector<float> survivorsX;
  } cases[] = {{PS_SHAPE_RECTANGLE, {}}, {PS_SHAPE_ELLIPSE, {2, 95}}, {PS_SHAPE_DIAMOND, {2, 80, 95}},
               {PS_SHAPE_LINE, {50, 2, 80, 95, 150}}};
  int32_t d = Particle_CreateDestroyer(system);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    Particle_SetDestroyerRegion(system, d, 0, 100, 0, 100, c.shape);
    Particle_ClearParticles(system);
    // Centre, corner, between the ellipse and the diamond, and a point outside the box (kept by all but the line).
    for (float x : {50.0f, 2.0f, 80.0f, 95.0f}) Particle_CreateParticles(system, x, x, type, 1);
    Particle_CreateParticles(system, 150, 50, type, 1);
    Steps(1);
    std::vector<float> survivors;
    for (int32_t i = 0; i < Count(); ++i)
      if (At(i).x <= 100) survivors.push_back(At(i).x);
    if (c.shape == PS_SHAPE_LINE) survivors.push_back(150);
    EXPECT_EQ(survivors, c.survivorsX);
    EXPECT_EQ(At(Count() - 1).x, 150);
  }
}

TEST_F(ParticleUpdateTest, ChangersByKind) {
  int32_t to = Particle_CreateType();
  Particle_SetTypeSpeed(to, 4, 4, 0, 0);
  Particle_SetTypeDirection(to, 180, 180, 0, 0);
  Particle_SetTypeSize(to, 3, 3, 0, 0);
  Particle_SetTypeLife(to, 50, 50);
  Particle_SetTypeColour1(to, 0x00FF00);
  Particle_SetTypeSpeed(type, 1, 1, 0, 0);
  int32_t c = Particle_CreateChanger(system);
  Particle_SetChangerRegion(system, c, 0, 100, 0, 100, PS_SHAPE_RECTANGLE);
  Particle_SetChangerTypes(system, c, type, to);
  const struct {
    int32_t kind;
    float speed, size;
    uint32_t colour;
    int32_t age, lifetime;
  } cases[] = {{PS_CHANGE_ALL, 4, 3, 0x00FF00, 0, 50},
               {PS_CHANGE_SHAPE, 1, 3, 0x00FF00, 1, 100},
               {PS_CHANGE_MOTION, 4, 1, 0xFFFFFF, 1, 100}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    Particle_SetChangerKind(system, c, k.kind);
    Particle_ClearParticles(system);
    Particle_CreateParticles(system, 50, 50, type, 1);
    Particle_CreateParticles(system, 150, 50, type, 1);
    Steps(1);
    EXPECT_EQ(At(0).type, to);
    EXPECT_EQ(At(0).speed, k.speed);
    EXPECT_EQ(At(0).size, k.size);
    EXPECT_EQ(At(0).colour, k.colour);
    EXPECT_EQ(At(0).age, k.age);
    EXPECT_EQ(At(0).lifetime, k.lifetime);
    EXPECT_EQ(At(1).type, type);
  }
  // A target type that does not exist changes nothing.
  Particle_SetChangerTypes(system, c, type, 99);
  Particle_ClearParticles(system);
  Particle_CreateParticles(system, 50, 50, type, 1);
  Steps(1);
  EXPECT_EQ(At(0).type, type);
}

TEST_F(ParticleUpdateTest, Attractors) {
  int32_t a = Particle_CreateAttractor(system);
  Particle_SetAttractorPosition(system, a, 110, 100);
  // Additive, constant: a push of 2 towards the attractor becomes the particle's motion.
  Particle_SetAttractorForce(system, a, 2, 50, PS_FORCE_CONSTANT, true);
  Particle_CreateParticles(system, 100, 100, type, 1);
  Steps(1);
  EXPECT_NEAR(At(0).x, 102, 1e-5);
  EXPECT_NEAR(At(0).speed, 2, 1e-6);
  EXPECT_NEAR(At(0).direction, 0, 1e-6);

  // Not additive, linear: the pull moves it without becoming its speed; at 10 of 50 it is 4/5.
  Particle_ClearParticles(system);
  Particle_SetAttractorForce(system, a, 2, 50, PS_FORCE_LINEAR, false);
  Particle_CreateParticles(system, 100, 100, type, 1);
  Steps(1);
  EXPECT_NEAR(At(0).x, 101.6, 1e-5);
  EXPECT_EQ(At(0).speed, 0);

  // Quadratic, and out of reach.
  Particle_ClearParticles(system);
  Particle_SetAttractorForce(system, a, 2, 50, PS_FORCE_QUADRATIC, false);
  Particle_CreateParticles(system, 100, 100, type, 1);
  Particle_CreateParticles(system, 30, 100, type, 1);
  Steps(1);
  EXPECT_NEAR(At(0).x, 101.28, 1e-5);
  EXPECT_EQ(At(1).x, 30);
}

TEST_F(ParticleUpdateTest, EmittersBurstAndStreamInsideTheirShape) {
  int32_t e = Particle_CreateEmitter(system);
  const struct {
    int32_t shape, distribution;
    std::function<bool(float u, float v)> inside;
  } cases[] = {
      {PS_SHAPE_RECTANGLE, PS_DISTR_LINEAR, [](float, float) { return true; }},
      {PS_SHAPE_ELLIPSE, PS_DISTR_LINEAR,
       [](float u, float v) { return (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) <= 0.2501f; }},
      {PS_SHAPE_DIAMOND, PS_DISTR_GAUSSIAN,
       [](float u, float v) { return std::fabs(u - 0.5f) + std::fabs(v - 0.5f) <= 0.5001f; }},
      {PS_SHAPE_LINE, PS_DISTR_INVGAUSSIAN, [](float u, float v) { return std::fabs(u - v) < 1e-5f; }},
      {PS_SHAPE_ELLIPSE, PS_DISTR_INVGAUSSIAN,
       [](float u, float v) { return (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) <= 0.2501f; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape * 10 + c.distribution);
    Particle_ClearParticles(system);
    Particle_SetEmitterRegion(system, e, 0, 100, 200, 300, c.shape, c.distribution);
    Particle_EmitterBurst(system, e, type, 300);
    ASSERT_EQ(Count(), 300);
    for (int32_t i = 0; i < 300; ++i) {
      float u = At(i).x / 100, v = (At(i).y - 200) / 100;
      ASSERT_TRUE(u >= 0 && u <= 1 && v >= 0 && v <= 1 && c.inside(u, v)) << At(i).x << "," << At(i).y;
    }
  }
  // A stream emits at every update, after the particles moved; a negative one by chance.
  Particle_ClearParticles(system);
  Particle_SetEmitterStream(system, e, type, 3);
  Steps(2);
  EXPECT_EQ(Count(), 6);
  EXPECT_EQ(At(0).age, 1);
  EXPECT_EQ(At(5).age, 0);
  Particle_ClearParticles(system);
  Particle_SetEmitterStream(system, e, type, -5);
  Particle_SetTypeLife(type, 1000, 1000);
  Steps(500);
  EXPECT_NEAR(Count(), 100, 30);
  // A destroyed emitter streams no more; a burst on it makes nothing.
  Particle_ClearParticles(system);
  Particle_DestroyEmitter(system, e);
  Steps(3);
  Particle_EmitterBurst(system, e, type, 5);
  EXPECT_EQ(Count(), 0);
}

TEST_F(ParticleUpdateTest, UpdateAllSkipsSystemsThatDoNotUpdateThemselves) {
  int32_t manual = Particle_CreateSystem();
  Particle_SetSystemAutoUpdate(manual, false);
  Particle_CreateParticles(system, 0, 0, type, 1);
  Particle_CreateParticles(manual, 0, 0, type, 1);
  Particle_UpdateAll();
  EXPECT_EQ(At(0).age, 1);
  EXPECT_EQ(System(manual).particles[0].age, 0);
  Call("part_system_update", {static_cast<double>(manual)});
  EXPECT_EQ(System(manual).particles[0].age, 1);
}

// A type that makes itself, or a request for more particles than a system may hold, fills the
// system up to its limit and no further: one error line names the system and the type, and later
// updates neither grow the system nor say it again.
TEST_F(ParticleUpdateTest, CreationStopsAtTheSystemLimitWithOneErrorLine) {
  CaptureConsole errors;
  tagIConsole* savedErrors = g_pConsoleError;
  g_pConsoleError = &errors;
  const double t = type, ps = system;
  const struct {
    const char* name;
    std::function<void()> fill;
    int32_t countAfter;  // a chain of deaths ends with the last particle, which made none
  } cases[] = {
      {"step particles of its own type",
       [&] { Call("part_type_step", {t, 1, t}), Call("part_particles_create", {ps, 5, 5, t, 1}); },
       kParticleSystemLimit},
      {"death particles of its own type",
       [&] {
         Call("part_type_life", {t, 1, 1}), Call("part_type_death", {t, 1, t});
         Call("part_particles_create", {ps, 5, 5, t, 1});
       },
       0},
      {"one create call", [&] { Call("part_particles_create", {ps, 5, 5, t, 2e9}); }, kParticleSystemLimit},
      {"one burst", [&] { Call("part_emitter_burst", {ps, Call("part_emitter_create", {ps}), t, 2e9}); },
       kParticleSystemLimit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Call("part_type_clear", {t});
    Call("part_system_clear", {ps});
    errors.text.clear();
    c.fill();
    for (int i = 0; i < 2; ++i) {
      Call("part_system_update", {ps});
      EXPECT_LE(Call("part_particles_count", {ps}), kParticleSystemLimit);
    }
    EXPECT_EQ(Call("part_particles_count", {ps}), c.countAfter);
    EXPECT_LE(System(system).particles.size(), static_cast<size_t>(kParticleSystemLimit));
    EXPECT_EQ(errors.text, "Particle system 0 is full at 1000000 particles: particles of type 0 are not made\n");
  }
  g_pConsoleError = savedErrors;
}

// A full system keeps ageing every particle: those that die go, and none makes step or death
// particles while the system is full. A system hovering at its limit says so once.
TEST_F(ParticleUpdateTest, AFullSystemAgesEveryParticle) {
  CaptureConsole errors;
  tagIConsole* savedErrors = g_pConsoleError;
  g_pConsoleError = &errors;
  const double ps = system;
  auto updateAndCount = [&] {
    Call("part_system_update", {ps});
    return static_cast<int32_t>(Call("part_particles_count", {ps}));
  };

  // Each of the million dies into one particle of its own type: the first death finds the system
  // full, so none is made and all are gone at once.
  const double dying = type;
  Call("part_type_life", {dying, 10, 10});
  Call("part_type_death", {dying, 1, dying});
  Call("part_particles_create", {ps, 5, 5, dying, kParticleSystemLimit});
  std::vector<int32_t> counts;
  for (int step = 1; step <= 20; ++step) {
    int32_t count = updateAndCount();
    if (step == 9 || step == 10 || step == 20) counts.push_back(count);
  }
  EXPECT_EQ(counts, (std::vector<int32_t>{kParticleSystemLimit, 0, 0}));
  EXPECT_EQ(FullLines(errors.text), 1);

  // Steppers of life 6 that fill the last ten places with sparks of life 2: the count swings
  // between the limit and ten below it, and falls to nothing when the steppers die.
  Call("part_particles_clear", {ps});
  errors.text.clear();
  const double stepper = Call("part_type_create"), spark = Call("part_type_create");
  Call("part_type_life", {stepper, 6, 6});
  Call("part_type_step", {stepper, 1, spark});
  Call("part_type_life", {spark, 2, 2});
  Call("part_particles_create", {ps, 5, 5, stepper, kParticleSystemLimit - 10});
  counts.clear();
  for (int step = 1; step <= 6; ++step) counts.push_back(updateAndCount());
  const int32_t full = kParticleSystemLimit, below = kParticleSystemLimit - 10;
  EXPECT_EQ(counts, (std::vector<int32_t>{full, below, full, below, full, 0}));
  EXPECT_EQ(FullLines(errors.text), 1) << errors.text;
  g_pConsoleError = savedErrors;
}

// The limit is said again only once the system was cleared or fell below half of it.
TEST_F(ParticleUpdateTest, TheFullLineComesBackOnlyWellBelowTheLimit) {
  CaptureConsole errors;
  tagIConsole* savedErrors = g_pConsoleError;
  g_pConsoleError = &errors;
  const double ps = system, lasting = type, brief = Call("part_type_create");
  Call("part_type_life", {lasting, 3, 3});
  Call("part_type_life", {brief, 1, 1});
  const double most = kParticleSystemLimit * 0.6, rest = kParticleSystemLimit - most;
  Call("part_particles_create", {ps, 5, 5, lasting, most});
  Call("part_particles_create", {ps, 5, 5, brief, rest + 1});
  EXPECT_EQ(FullLines(errors.text), 1);
  Call("part_system_update", {ps});  // down to 60%: still near the limit
  EXPECT_EQ(Call("part_particles_count", {ps}), most);
  Call("part_particles_create", {ps, 5, 5, brief, rest + 1});
  EXPECT_EQ(FullLines(errors.text), 1);
  Call("part_system_update", {ps});
  Call("part_system_update", {ps});  // all gone
  EXPECT_EQ(Call("part_particles_count", {ps}), 0);
  Call("part_particles_create", {ps, 5, 5, brief, kParticleSystemLimit + 1.0});
  EXPECT_EQ(FullLines(errors.text), 2);
  Call("part_particles_clear", {ps});
  Call("part_particles_create", {ps, 5, 5, brief, kParticleSystemLimit + 1.0});
  EXPECT_EQ(FullLines(errors.text), 3);
  g_pConsoleError = savedErrors;
}

// A particle whose type game code destroyed goes on with the slot's defaults.
TEST_F(ParticleUpdateTest, ParticlesOutliveTheirType) {
  Particle_SetTypeLife(type, 2, 2);
  Particle_CreateParticles(system, 0, 0, type, 1);
  Particle_DestroyType(type);
  Steps(1);
  EXPECT_EQ(Count(), 1);
  Steps(1);
  EXPECT_EQ(Count(), 0);
}

}  // namespace
