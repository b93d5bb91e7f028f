// Types, systems and their elements through the built-ins: ids, defaults, argument conversion,
// particle creation and its messages, and indices that name nothing.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Particle_Fixture.h"

namespace {

TEST_F(ParticleTest, TypeAndSystemIdsAreTheLowestFreeSlots) {
  EXPECT_EQ(Call("part_type_create"), 0);
  EXPECT_EQ(Call("part_type_create"), 1);
  // Slot 0 gets values away from the defaults (blend 1, life 5 to 6) before it is destroyed;
  // otherwise a slot reused without a reset would pass the checks below.
  Call("part_type_blend", {0, 1});
  Call("part_type_life", {0, 5, 6});
  Call("part_type_destroy", {0});
  EXPECT_EQ(Call("part_type_exists", {0}), 0);
  EXPECT_EQ(Call("part_type_create"), 0);
  // The reused slot starts from the defaults, additive off included.
  EXPECT_EQ(Type(0).additive, 0);
  EXPECT_EQ(Type(0).lifeMin, 100);
  EXPECT_EQ(Call("part_type_create"), 2);

  EXPECT_EQ(Call("part_system_exists", {5}), 0);
  EXPECT_EQ(Call("part_emitter_create", {5}), -1);
  EXPECT_EQ(Call("part_system_create"), 0);
  EXPECT_EQ(Call("part_system_create"), 1);
  Call("part_system_depth", {0, 40});
  Call("part_system_destroy", {0});
  EXPECT_EQ(Call("part_system_exists", {0}), 0);
  EXPECT_EQ(Call("part_system_create"), 0);
  EXPECT_EQ(System(0).depth, 0);
  EXPECT_EQ(System(0).drawOldToNew, 1);
  EXPECT_EQ(System(0).autoUpdate, 1);
}

TEST_F(ParticleTest, ParticlesOnAMissingSystemOrTypeAreReportedAndNotMade) {
  int32_t type = Particle_CreateType();
  Call("part_particles_create", {0, 10, 10, static_cast<double>(type), 5});
  EXPECT_EQ(console.text, "part_particles_create :: particle system does not exist!");
  EXPECT_EQ(Call("part_particles_count", {0}), 0);

  int32_t system = Particle_CreateSystem();
  console.text.clear();
  // The system exists now, so the call gets as far as the type check, and type 7 was not created.
  // The message carries the name part_particles_create although the colour variant was called.
  Call("part_particles_create_color", {static_cast<double>(system), 10, 10, 7, 255, 5});
  EXPECT_EQ(console.text, "part_particles_create :: particle type does not exist!");
  EXPECT_EQ(Call("part_particles_count", {static_cast<double>(system)}), 0);

  console.text.clear();
  // A negative count is no error: it writes nothing and makes nothing.
  Call("part_particles_create", {static_cast<double>(system), 10, 10, static_cast<double>(type), -3});
  EXPECT_EQ(console.text, "");
  EXPECT_EQ(Call("part_particles_count", {static_cast<double>(system)}), 0);
}

// Capacity and count are separate: 250 particles need three blocks of a hundred, so the array
// holds 300, and 60 more bring the count to 310 and the array to 400.
TEST_F(ParticleTest, ParticleArrayGrowsByAHundredAtATime) {
  int32_t type = Particle_CreateType(), system = Particle_CreateSystem();
  Particle_CreateParticles(system, 1, 2, type, 250);
  EXPECT_EQ(System(system).count, 250);
  EXPECT_EQ(System(system).particles.size(), 300u);
  Particle_CreateParticlesColour(system, 1, 2, type, 0x123456, 60);
  EXPECT_EQ(System(system).particles.size(), 400u);
  EXPECT_EQ(System(system).particles[309].colour, 0x123456u);
  EXPECT_EQ(System(system).particles[249].colour, 0xFFFFFFu);
  Call("part_particles_clear", {static_cast<double>(system)});
  EXPECT_EQ(Particle_CountParticles(system), 0);
  EXPECT_TRUE(System(system).particles.empty());
}

TEST_F(ParticleTest, BuiltinsConvertTheirArguments) {
  int32_t t = Particle_CreateType();
  double type = t;
  // Integer arguments round halves to the even neighbour: 9.5 and 10.5 both become 10, and the
  // sprite 2.5 below becomes 2.
  Call("part_type_life", {type, 9.5, 10.5});
  EXPECT_EQ(Type(t).lifeMin, 10);
  EXPECT_EQ(Type(t).lifeMax, 10);
  // Flags go by another rule: 0.4 is off and 0.6 is on, and the 0.5 passed to the orientation
  // further down is on as well, where rounding to even would have given 0.
  Call("part_type_sprite", {type, 2.5, 0.4, 0.6, 1});
  EXPECT_EQ(Type(t).sprite, 2);
  EXPECT_EQ(Type(t).animate, 0);
  EXPECT_EQ(Type(t).stretch, 1);
  EXPECT_EQ(Type(t).randomStart, 1);
  Call("part_type_shape", {type, 4});
  EXPECT_EQ(Type(t).sprite, -1);
  // The two-value form fills all three entries, with the mean in the middle: (1 + 0) / 2 = 0.5.
  Call("part_type_alpha2", {type, 1, 0});
  EXPECT_EQ(std::vector<float>(Type(t).alpha, Type(t).alpha + 3), (std::vector<float>{1, 0.5f, 0}));
  Call("part_type_color2", {type, 255.4, 16711680});
  EXPECT_EQ(Type(t).colourMode, 1);
  EXPECT_EQ(Type(t).colour[0], 255u);
  EXPECT_EQ(Type(t).colour[1], 0xFF0000u);
  Call("part_type_color_hsv", {type, 1, 2, 3, 4, 5, 6});
  EXPECT_EQ(Type(t).colourMode, 4);
  EXPECT_EQ(Type(t).colour[5], 6u);
  Call("part_type_orientation", {type, 1, 2, 3, 4, 0.5});
  EXPECT_EQ(Type(t).orientationRelative, 1);
  Call("part_type_speed", {type, 0.1, 0.2, -0.01, 0});
  // The literal needs its f: the double -0.01 differs from the nearest float, so an exact
  // comparison with it would fail.
  EXPECT_EQ(Type(t).speedIncrement, -0.01f);
  Call("part_type_clear", {type});
  EXPECT_EQ(Type(t).colourMode, 0);
  EXPECT_EQ(Type(t).alpha[1], 1);
  EXPECT_EQ(Type(t).gravityDirection, 270);
}

// The same five operations for every kind of element.
TEST_F(ParticleTest, ElementSlotsOfEveryKind) {
  const char* kinds[] = {"emitter", "attractor", "destroyer", "deflector", "changer"};
  double system = Particle_CreateSystem();
  // The built-in names are put together from the kind, as in part_emitter_create. All kinds share
  // one system that is not cleared between rounds, so each kind starting at 0 shows that it
  // numbers its own elements.
  for (std::string kind : kinds) {
    SCOPED_TRACE(kind);
    std::string p = "part_" + kind + "_";
    EXPECT_EQ(Call((p + "create").c_str(), {system}), 0);
    EXPECT_EQ(Call((p + "create").c_str(), {system}), 1);
    EXPECT_EQ(Call((p + "exists").c_str(), {system, 1}), 1);
    Call((p + "destroy").c_str(), {system, 0});
    EXPECT_EQ(Call((p + "exists").c_str(), {system, 0}), 0);
    EXPECT_EQ(Call((p + "create").c_str(), {system}), 0);
    EXPECT_EQ(Call((p + "exists").c_str(), {system, 2}), 0);
    EXPECT_EQ(Call((p + "exists").c_str(), {system, -1}), 0);
    EXPECT_EQ(Call((p + "exists").c_str(), {system + 1, 0}), 0);
    EXPECT_EQ(Call((p + "create").c_str(), {system + 1}), -1);
    Call((p + "destroy_all").c_str(), {system});
    EXPECT_EQ(Call((p + "exists").c_str(), {system, 1}), 0);
    // This last create also leaves one element of each kind in slot 0 for the checks after the
    // loop.
    EXPECT_EQ(Call((p + "create").c_str(), {system}), 0);
  }
  const CPartSystem& s = System(static_cast<int32_t>(system));
  EXPECT_EQ(s.attractors[0].additive, 1);
  EXPECT_EQ(s.changers[0].typeFrom, -1);

  // A changer just made can be set up, and clear gives its creation values back.
  Call("part_changer_region", {system, 0, 1, 2, 3, 4, 1});
  Call("part_changer_types", {system, 0, 5, 6});
  Call("part_changer_kind", {system, 0, 2});
  EXPECT_EQ(s.changers[0].yMax, 4);
  EXPECT_EQ(s.changers[0].shape, 1);
  EXPECT_EQ(s.changers[0].typeTo, 6);
  EXPECT_EQ(s.changers[0].kind, 2);
  Call("part_changer_clear", {system, 0});
  EXPECT_EQ(s.changers[0].typeTo, -1);
  EXPECT_EQ(s.changers[0].exists, 1);
}

// The settings are moved off their defaults first, so the values read afterwards can only come
// from the clear. The system itself survives under the same id.
TEST_F(ParticleTest, ClearingASystemDropsItsContentAndSettings) {
  int32_t type = Particle_CreateType(), system = Particle_CreateSystem();
  Particle_CreateParticles(system, 0, 0, type, 3);
  Particle_CreateEmitter(system);
  Particle_SetSystemDepth(system, 7);
  Particle_SetSystemPosition(system, 1, 2);
  Particle_SetSystemAutoDraw(system, false);
  Particle_ClearSystem(system);
  const CPartSystem& s = System(system);
  EXPECT_EQ(s.count, 0);
  EXPECT_TRUE(s.emitters.empty());
  EXPECT_EQ(s.depth, 0);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.autoDraw, 1);
  EXPECT_TRUE(Particle_SystemExists(system));
}

// Every built-in of the family called with indices that name nothing, huge or not a number:
// nothing is made, nothing breaks.
TEST_F(ParticleTest, IndicesThatNameNothingAreHarmless) {
  int32_t first = -1, last = -1;
  ASSERT_TRUE(Code_Function_Lookup("part_type_create", &first));
  ASSERT_TRUE(Code_Function_Lookup("effect_clear", &last));
  // The loop below walks the ids from first to last, so the family has to be registered in one
  // unbroken run; a built-in added to it or taken from it changes the 82.
  ASSERT_EQ(last - first + 1, 82);
  int32_t type = Particle_CreateType(), system = Particle_CreateSystem();
  Particle_CreateEmitter(system);
  Particle_CreateChanger(system);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Only slot 0 is in use, so -1 and 3 miss on either side, 1e12 and -1e12 lie outside the int32_t
  // range, and NaN has no integer value at all. The same value goes into every argument of a call.
  for (double bad : {-1.0, 3.0, 1e12, -1e12, nan}) {
    for (int32_t id = first; id <= last; ++id) {
      const BuiltinFunctionEntry* entry = Code_Function_Entry(id);
      ASSERT_NE(entry, nullptr);
      std::string name = entry->name;
      // The two creates would use up slots and spoil the ids expected at the end; effect_clear
      // only marks the end of the range, as names starting with effect_ are passed over.
      if (name.rfind("effect_", 0) == 0 || name == "part_type_create" || name == "part_system_create") continue;
      std::vector<testsupport::Val> args(entry->argumentCount, testsupport::Val(bad));
      testsupport::CallBuiltin(name.c_str(), args);
    }
  }
  EXPECT_TRUE(Particle_TypeExists(type));
  EXPECT_TRUE(Particle_SystemExists(system));
  EXPECT_EQ(Particle_CountParticles(system), 0);
  EXPECT_EQ(Particle_CreateType(), 1);
  EXPECT_EQ(Particle_CreateSystem(), 1);
}

// The upper bound is left out: 10 to 20 yields 10 up to 19. With 400 even draws over ten values,
// the chance of missing a given one is 0.9^400, about 5e-19, so both ends can be checked exactly.
TEST_F(ParticleTest, LifetimesAreDrawnBelowTheMaximum) {
  int32_t type = Particle_CreateType(), system = Particle_CreateSystem();
  Particle_SetTypeLife(type, 10, 20);
  Particle_CreateParticles(system, 0, 0, type, 400);
  int32_t low = 100, high = 0;
  for (int32_t i = 0; i < 400; ++i) {
    low = std::min(low, System(system).particles[i].lifetime);
    high = std::max(high, System(system).particles[i].lifetime);
  }
  EXPECT_EQ(low, 10);
  EXPECT_EQ(high, 19);
}

}  // namespace
