// The ready-made effects: their two systems and 35 types, the particles each recipe makes, the
// time factor, effect types and systems that game code destroyed, and clearing on room changes.
#include "Particle_Fixture.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Hooks.h"

namespace {

constexpr double kWhite = 0xFFFFFF;

class ParticleEffectTest : public ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    // With a speed of 30 the time factor is 1, so the recipes run with their unscaled sizes,
    // speeds and lifetimes unless a test changes the speed.
    room.m_speed = 30;
    room.m_width = 320;
    room.m_height = 200;
    Run_SetCurrentRoom(&room);
    // The frame rate is global state, so it is put back in TearDown. The current room is cleared
    // there too, because it points at a member of this fixture.
    savedFps = g_Run.fps;
    g_Run.fps = 30;
  }
  void TearDown() override {
    Run_SetCurrentRoom(nullptr);
    g_Run.fps = savedFps;
    ParticleTest::TearDown();
  }
  CRunRoom room;
  int32_t savedFps = 0;
};

TEST_F(ParticleEffectTest, FirstEffectMakesBothSystemsAndAllTypes) {
  // Kind 12 makes no particles, yet the call still sets up the systems and types. That lets the
  // test count them with both systems empty.
  Call("effect_create_above", {12, 0, 0, 1, kWhite});
  EXPECT_EQ(Call("part_system_exists", {0}), 1);
  EXPECT_EQ(Call("part_system_exists", {1}), 1);
  // Deeper systems are drawn first, so the effects below lie behind ordinary depths and those
  // above lie in front.
  EXPECT_EQ(System(0).depth, 100000);
  EXPECT_EQ(System(1).depth, -100000);
  EXPECT_EQ(Call("part_particles_count", {0}) + Call("part_particles_count", {1}), 0);
  // The effect types hold indices 0 to 34 and the two systems 0 and 1, so the next free ones are
  // 35 and 2.
  EXPECT_EQ(Call("part_type_create"), 35);
  EXPECT_EQ(Call("part_system_create"), 2);
}

TEST_F(ParticleEffectTest, ParticlesEachRecipeMakes) {
  const struct {
    int32_t kind;
    int32_t small, medium, large;
  } cases[] = {{EF_EXPLOSION, 21, 21, 21}, {EF_RING, 1, 1, 1},    {EF_ELLIPSE, 1, 1, 1},    {EF_FIREWORK, 75, 150, 250},
               {EF_SMOKE, 6, 11, 16},      {EF_SMOKEUP, 6, 11, 16}, {EF_STAR, 1, 1, 1},     {EF_SPARK, 1, 1, 1},
               {EF_FLARE, 1, 1, 1},        {EF_CLOUD, 1, 1, 1},    {EF_RAIN, 2, 5, 9},       {EF_SNOW, 1, 3, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Size 7 is medium like 1.
    const std::pair<double, int32_t> sizes[] = {{0, c.small}, {1, c.medium}, {2, c.large}, {7, c.medium}};
    for (const auto& [size, count] : sizes) {
      // Particles of earlier effects stay in the system, so without clearing the counts would add
      // up from row to row.
      Call("effect_clear");
      Call("effect_create_below", {static_cast<double>(c.kind), 100, 50, size, 0x00FF00});
      EXPECT_EQ(Call("part_particles_count", {0}), count) << size;
      EXPECT_EQ(Call("part_particles_count", {1}), 0);
    }
  }
  // The explosion's last particle is black; the others take the colour; the types stay normal.
  Call("effect_clear");
  Call("effect_create_above", {EF_EXPLOSION, 100, 50, 1, 0x00FF00});
  // The medium explosion has 21 particles, so index 20 is the last one made.
  EXPECT_EQ(System(1).particles[0].colour, 0x00FF00u);
  EXPECT_EQ(System(1).particles[20].colour, 0u);
  EXPECT_EQ(Type(System(1).particles[0].type).additive, 0);
  EXPECT_EQ(System(1).particles[0].x, 100);
}

TEST_F(ParticleEffectTest, SmokeAndWeatherPlaceTheirParticles) {
  Call("effect_create_below", {EF_SMOKE, 100, 50, 0, kWhite});
  // Size 0 makes six puffs, spread by at most 5 pixels from 100, 50 on both axes.
  for (int32_t i = 0; i < 6; ++i) {
    const CParticle& p = System(0).particles[i];
    EXPECT_TRUE(p.x >= 95 && p.x < 105 && p.y >= 45 && p.y < 55) << p.x << "," << p.y;
  }
  Call("effect_clear");
  // Snow ignores the position it is given and spreads over the room instead. With a width of 320,
  // x runs from -60 to 1.2 * 320 - 60 = 324, and y starts 10 to 30 pixels above the top edge.
  Call("effect_create_below", {EF_SNOW, 5000, 5000, 2, kWhite});
  for (int32_t i = 0; i < 7; ++i) {
    const CParticle& p = System(0).particles[i];
    EXPECT_TRUE(p.x >= -60 && p.x < 1.2 * 320 - 60 && p.y >= -30 && p.y < -10) << p.x << "," << p.y;
    EXPECT_EQ(p.lifetime, 100);
  }
}

TEST_F(ParticleEffectTest, TimeFactorFollowsRoomSpeedAndFrameRate) {
  const struct {
    int32_t speed, fps;
    float f;
    // Lifetimes are the base range 10 to 15 divided by the factor and cut to whole steps: at 0.75,
    // 10 / 0.75 = 13.3 gives 13 and 15 / 0.75 gives 20. The factor is 30 / 60 for 60 and 60, 30 /
    // 40 for 60 and 40, and 30 / 100 for 100 and 90. It stops at 1 for 60 and 20.
    int32_t lifeMin, lifeMax;
  } cases[] = {{60, 60, 0.5f, 20, 30}, {60, 40, 0.75f, 13, 20}, {30, 10, 1, 10, 15}, {30, 200, 1, 10, 15},
               {60, 20, 1, 10, 15}, {100, 90, 0.3f, 33, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed * 1000 + c.fps);
    room.m_speed = c.speed;
    g_Run.fps = c.fps;
    Call("effect_clear");
    // The type must be set up again by every effect. If it were filled only once, the later rows
    // would still see the factor of the first.
    Call("effect_create_below", {EF_EXPLOSION, 0, 0, 0, kWhite});
    const CPartType& first = Type(System(0).particles[0].type);
    EXPECT_FLOAT_EQ(first.speedMin, 2 * c.f);
    EXPECT_FLOAT_EQ(first.sizeIncrement, 0.05f * c.f);
    EXPECT_EQ(first.lifeMin, c.lifeMin);
    EXPECT_EQ(first.lifeMax, c.lifeMax);
  }
}

// Game code may destroy an effect's type or system and reuse the slot: the next effect makes its
// own anew and leaves the game's alone.
TEST_F(ParticleEffectTest, DestroyedEffectTypesAndSystemsAreMadeAgain) {
  Call("effect_create_below", {EF_RING, 0, 0, 1, kWhite});
  int32_t ringType = System(0).particles[0].type;
  Call("part_type_destroy", {static_cast<double>(ringType)});
  int32_t mine = static_cast<int32_t>(Call("part_type_create"));
  // The rest of the test needs the game's type to sit in the very slot the ring type had, so it
  // stops here if slots are not reused.
  ASSERT_EQ(mine, ringType);
  // A shape the ring effect does not use, so an overwrite by the next effect would show.
  Particle_SetTypeShape(mine, PT_SHAPE_SNOW);
  Call("part_system_destroy", {0});
  int32_t mySystem = static_cast<int32_t>(Call("part_system_create"));
  ASSERT_EQ(mySystem, 0);

  Call("effect_create_below", {EF_RING, 0, 0, 1, kWhite});
  EXPECT_EQ(Type(mine).shape, PT_SHAPE_SNOW);
  EXPECT_EQ(Particle_CountParticles(mySystem), 0);
  EXPECT_EQ(System(mySystem).depth, 0);
  // Slot 0 now belongs to the game and slot 1 to the effects above, so the new system below takes
  // 2. In the same way the new ring type takes 35, after 0 to 34.
  EXPECT_EQ(Particle_CountParticles(2), 1);
  EXPECT_EQ(System(2).depth, 100000);
  int32_t remade = System(2).particles[0].type;
  EXPECT_EQ(remade, 35);
  EXPECT_EQ(Type(remade).shape, PT_SHAPE_RING);

  // Clearing the effects leaves the game's system alone.
  Particle_CreateParticles(mySystem, 0, 0, mine, 2);
  // Clearing goes by the systems the effects made, not by fixed indices; clearing index 0 would
  // wipe the game's two particles.
  Call("effect_clear");
  EXPECT_EQ(Particle_CountParticles(mySystem), 2);
  EXPECT_EQ(Particle_CountParticles(2), 0);
}

// Installed in the run loop: the particle stage updates the systems, and a room change empties
// the effect systems but keeps them.
TEST_F(ParticleEffectTest, RunLoopStagesReachTheModule) {
  // The hooks are global, and installing the module replaces some of them, so the old set is kept
  // and restored at the end.
  RunHooks saved = Run_Hooks();
  Particle_InstallModule();
  Call("effect_create_above", {EF_FIREWORK, 10, 10, 0, kWhite});
  Run_Hooks().updateParticles();
  EXPECT_EQ(System(1).particles[0].age, 1);
  Run_Hooks().clearEffectParticles();
  EXPECT_EQ(Particle_CountParticles(1), 0);
  EXPECT_TRUE(Particle_SystemExists(1));
  EXPECT_EQ(System(1).depth, -100000);
  Run_SetHooks(saved);
}

}  // namespace
