// The particle actions: the actions' own system made on the way, the 16 type and emitter slots,
// bursts and streams making particles in that system, slot numbers outside the tables refused,
// and the ready-made effects.
#include <string>

#include "Action_Family.h"
#include "core/code/Error_Report.h"
#include "graphics/particles/Particle_Fixture.h"
#include "world/instances/Instance_Class.h"
#include "world/objects/Object_Class.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Global.h"

namespace {

using testsupport::Val;

// Fixture for the particle actions, which share one state: the number of their own system and the
// tables of type and emitter slots. That state is reset on both sides of a test, because an action
// makes a missing system or type by itself and would otherwise build on what an earlier test left.
// Tests act by slot number, then use the number found in the slot to look at the real type,
// emitter or system.
class ActionParticleTest : public ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    ActionFamilyIds();
    Action_ResetParticleState();
    g_ArgumentRelative = false;
    Code_Error_ResetState();
  }
  void TearDown() override {
    g_ArgumentRelative = false;
    Action_ResetParticleState();
    Code_Error_ResetState();
    ParticleTest::TearDown();
  }
  // Returns a reference to the live state, so a value that must survive a later action has to be
  // copied first.
  static const ActionParticleState& State() { return Action_ParticleState(); }
  // Runs an action with a chosen self, which the relative effect needs, and gives its result as a
  // real. The arguments are copied because the routine takes them as non-const.
  static double Act(const char* name, const std::vector<Val>& args, CRunInstance* self = nullptr) {
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Lookup(name, &id)) << name;
    std::vector<Val> copies = args;
    Val result;
    Code_Function_Entry(id)->routine(result.v, self, self, static_cast<int>(copies.size()),
                                     copies.empty() ? nullptr : &copies[0].v);
    return result.real();
  }
  static bool Reported(const std::string& message) {
    const char* text = Code_Error_LastShown();
    const bool found = text && std::string(text).find(message) != std::string::npos;
    // Clearing here makes each check wait for a report of its own.
    Code_Error_ResetState();
    return found;
  }
  // Counts only the actions' own system, so that system has to exist first.
  static int32_t Count() { return Particle_CountParticles(State().system); }
};

TEST_F(ActionParticleTest, StartUpLeavesNoSystemAndEmptySlots) {
  // -1 marks the absence of a system, and an empty slot, throughout these tests.
  EXPECT_EQ(State().system, -1);
  for (int i = 0; i < kActionParticleSlots; ++i) {
    EXPECT_EQ(State().types[i], -1);
    EXPECT_EQ(State().emitters[i], -1);
  }
}

TEST_F(ActionParticleTest, TypeActionsMakeTheSystemAndTheSlotsTypeOnTheWay) {
  // No system was created beforehand: this one call has to make both the system and the type for
  // slot 3.
  Act("action_parttype_create", {3, PT_SHAPE_DISK, -1, 0.5, 1.5, 0.01});
  ASSERT_GE(State().system, 0);
  EXPECT_TRUE(Particle_SystemExists(State().system));
  const int32_t type = State().types[3];
  ASSERT_GE(type, 0);
  EXPECT_EQ(Type(type).shape, PT_SHAPE_DISK);
  EXPECT_FLOAT_EQ(Type(type).sizeMin, 0.5f);
  EXPECT_FLOAT_EQ(Type(type).sizeIncrement, 0.01f);

  // The same slot keeps its type; every action reaches it.
  Act("action_parttype_color", {3, 1, 0x0000FF, 0x00FF00, 1, 0.5});
  // Life times are rounded to the nearest whole step: 10.4 becomes 10 and 20.6 becomes 21.
  Act("action_parttype_life", {3, 10.4, 20.6});
  Act("action_parttype_speed", {3, 1, 2, 0, 90, 0.25});
  Act("action_parttype_gravity", {3, 0.5, 270});
  EXPECT_EQ(State().types[3], type);
  EXPECT_EQ(Type(type).colour[0], 0x0000FFu);
  EXPECT_EQ(Type(type).colour[1], 0x00FF00u);
  EXPECT_FLOAT_EQ(Type(type).alpha[0], 1);
  EXPECT_EQ(Type(type).lifeMin, 10);
  EXPECT_EQ(Type(type).lifeMax, 21);
  EXPECT_FLOAT_EQ(Type(type).speedIncrement, -0.25f);  // friction slows
  EXPECT_FLOAT_EQ(Type(type).directionMax, 90);
  EXPECT_FLOAT_EQ(Type(type).gravityAmount, 0.5f);
  // The comma expression runs the action and then reads the mode it set. Only a difference between
  // choices 0 and 2 is required, not particular mode numbers.
  const int32_t mixMode = (Act("action_parttype_colour", {3, 0, 0x0000FF, 0x00FF00, 1, 1}), Type(type).colourMode);
  Act("action_parttype_colour", {3, 2, 0x0000FF, 0x00FF00, 1, 1});
  EXPECT_NE(Type(type).colourMode, mixMode);

  // Secondary particles name other slots' types; an empty slot passes -1.
  Act("action_parttype_create_old", {4, PT_SHAPE_STAR, 1, 2, 0xFF0000, 0xFF0000});
  // Slot 4 holds a type and gives two particles per step; slot 9 was not filled, so the death type
  // becomes -1 and no type is made for it.
  Act("action_parttype_secondary", {3, 4, 2, 9, 1});
  EXPECT_EQ(Type(type).stepType, State().types[4]);
  EXPECT_EQ(Type(type).stepNumber, 2);
  EXPECT_EQ(Type(type).deathType, -1);

  // A new system empties the slots without destroying what they held: the next type is new.
  Act("action_partsyst_create", {-50});
  EXPECT_EQ(State().types[3], -1);
  EXPECT_TRUE(Particle_TypeExists(type));
  EXPECT_FLOAT_EQ(System(State().system).depth, -50);
  Act("action_parttype_create", {3, PT_SHAPE_DISK, -1, 1, 1, 0});
  // The old type still exists, so its number is taken and slot 3 must get another.
  EXPECT_NE(State().types[3], type);
}

TEST_F(ActionParticleTest, EmittersBurstAndStreamIntoTheActionsSystem) {
  // Slot 0 has no emitter yet. Unlike types, emitters are not made on the way, so both actions
  // report instead.
  Act("action_partemit_burst", {0, 0, 5});
  EXPECT_TRUE(Reported("The particle emitter must first be created."));
  Act("action_partemit_stream", {0, 0, 5});
  EXPECT_TRUE(Reported("The particle emitter must first be created."));

  Act("action_partsyst_create", {0});
  Act("action_parttype_create", {1, PT_SHAPE_PIXEL, -1, 1, 1, 0});
  // A fixed life of 100 steps keeps the burst alive through the update below, so the later count
  // is exact.
  Act("action_parttype_life", {1, 100, 100});
  // After the slot and shape come the left, right, top and bottom edges: x from 10 to 20 and y
  // from 30 to 40.
  Act("action_partemit_create", {2, PS_SHAPE_RECTANGLE, 10, 20, 30, 40});
  const int32_t emitter = State().emitters[2];
  ASSERT_GE(emitter, 0);
  EXPECT_TRUE(Particle_EmitterExists(State().system, emitter));
  Act("action_partemit_burst", {2, 1, 5});
  // Fatal on purpose: the loop below indexes five particles.
  ASSERT_EQ(Count(), 5);
  for (int i = 0; i < 5; ++i) {
    const CParticle& p = System(State().system).particles[i];
    EXPECT_GE(p.x, 10);
    EXPECT_LE(p.x, 20);
    EXPECT_GE(p.y, 30);
    EXPECT_LE(p.y, 40);
  }
  Act("action_partemit_create", {2, PS_SHAPE_RECTANGLE, 0, 1, 0, 1});  // the same emitter, moved
  EXPECT_EQ(State().emitters[2], emitter);
  Act("action_partemit_stream", {2, 1, 3});
  Particle_UpdateSystem(State().system);
  // The update lets the stream add its 3 particles to the 5 of the burst.
  EXPECT_EQ(Count(), 8);

  Act("action_partsyst_clear", {});
  EXPECT_EQ(Count(), 0);
  Act("action_partemit_destroy", {2});
  EXPECT_FALSE(Particle_EmitterExists(State().system, emitter));
  // Destroying an emitter removes it from the system, but the slot goes on holding the old number.
  EXPECT_EQ(State().emitters[2], emitter);
  // Copied, because destroying the system sets the state's own number to -1.
  const int32_t system = State().system;
  Act("action_partsyst_destroy", {});
  EXPECT_EQ(State().system, -1);
  EXPECT_FALSE(Particle_SystemExists(system));
  // The slots keep their numbers.
  EXPECT_GE(State().types[1], 0);
  EXPECT_EQ(State().emitters[2], emitter);
}

TEST_F(ActionParticleTest, SlotNumbersOutsideTheTablesAreRefused) {
  // Valid slots are 0 to 15, tested after rounding: 15.5 becomes 16 and -0.6 becomes -1. A value
  // such as 1e12, far beyond 32 bits, must be refused as well and not wrap into the table. Some
  // rows have a valid first slot and a bad second one, so each slot argument is checked by itself.
  const struct {
    const char* action;
    std::vector<Val> args;
  } cases[] = {
      {"action_parttype_create", {16, 0, -1, 1, 1, 0}},
      {"action_parttype_create_old", {-1, 0, 1, 1, 0, 0}},
      {"action_parttype_colour", {100, 1, 0, 0, 1, 1}},
      {"action_parttype_life", {15.5, 1, 1}},  // rounds to 16
      {"action_parttype_speed", {1e12, 1, 1, 0, 0, 0}},
      {"action_parttype_gravity", {-0.6, 1, 270}},
      {"action_parttype_secondary", {0, 16, 1, 0, 1}},
      {"action_parttype_secondary", {0, 0, 1, -2, 1}},
      {"action_partemit_create", {16, 0, 0, 1, 0, 1}},
      {"action_partemit_destroy", {-1}},
      {"action_partemit_burst", {0, 16, 1}},
      {"action_partemit_stream", {16, 0, 1}},
  };
  for (const auto& c : cases) {
    Act(c.action, c.args);
    EXPECT_TRUE(Reported("Particle slot number out of range")) << c.action;
  }
  // Nothing was made on the way.
  EXPECT_EQ(State().system, -1);
  for (int i = 0; i < kActionParticleSlots; ++i) EXPECT_EQ(State().types[i], -1);
  // The first type made gets number 0, which shows that none of the refused calls had made one.
  EXPECT_EQ(Call("part_type_create"), 0);
}

TEST_F(ActionParticleTest, EffectsGoAboveOrBelowAtTheRelativePosition) {
  CRunRoom room;
  Run_SetCurrentRoom(&room);
  const int32_t savedFps = g_Run.fps;
  // The frame rate is a global; it is fixed for the counts below and put back at the end.
  g_Run.fps = 30;
  CRunInstance self(100, 50, 100001, 0, false);
  // The last argument picks the layer: 0.4 counts as below and fills system 0, while 0.5 in the
  // second effect counts as above and fills system 1.
  Act("action_effect", {EF_FIREWORK, 10, 10, 0, 0x00FF00, 0.4}, &self);  // below
  EXPECT_EQ(Call("part_particles_count", {0}), 75);
  EXPECT_EQ(Call("part_particles_count", {1}), 0);
  g_ArgumentRelative = true;
  Act("action_effect", {EF_RING, 10, 20, 0, 0x00FF00, 0.5}, &self);  // above, beside self
  g_ArgumentRelative = false;
  ASSERT_EQ(Call("part_particles_count", {1}), 1);
  // Relative to self at (100, 50), the offset (10, 20) gives (110, 70).
  EXPECT_FLOAT_EQ(System(1).particles[0].x, 110);
  EXPECT_FLOAT_EQ(System(1).particles[0].y, 70);
  g_Run.fps = savedFps;
  // The room is a local variable, so the global pointer must let go of it before the test returns.
  Run_SetCurrentRoom(nullptr);
}

}  // namespace
