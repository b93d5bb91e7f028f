// The built-in instance variables, read and written by id through the variable table.
#include <cmath>
#include <memory>
#include <string>

#include "Variable_BuiltIn_Fixture.h"
#include "core/vm/Code_Debug.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"

namespace {

// Runs the variable table against one bare instance, built at (10, 20) with id 100001, so the
// expected values below can be worked out from those numbers.
class InstanceVariableTest : public BuiltinVariableTest {
 protected:
  void TearDown() override {
    // The instance goes while the base fixture's state is still in place; left to the member's
    // destructor, it would go only after the base TearDown had run.
    instance.reset();
    BuiltinVariableTest::TearDown();
  }
  std::unique_ptr<CRunInstance> instance = std::make_unique<CRunInstance>(10, 20, 100001, -1, false);
  // Declared after instance because members are initialised in declaration order. It owns nothing
  // and dangles once TearDown has reset the instance.
  CRunInstance* self = instance.get();
};

// The ids are fixed by the order of registration: compiled code and saved games rely on them.
TEST_F(InstanceVariableTest, IdsFollowTheRegistrationOrder) {
  struct Case {
    const char* name;
    int32_t id;
  };
  // Several cases sit on both sides of a group's edge, such as async_load at 51 and phy_rotation
  // at 52. A variable inserted earlier shifts the ids after it and breaks these pairs.
  for (Case c : {Case{"x", 0}, Case{"alarm", 15}, Case{"image_single", 26}, Case{"async_load", 51},
                 Case{"phy_rotation", 52}, Case{"phy_col_normal_y", 74}, Case{"display_aa", 75},
                 Case{"webgl_enabled", 77}, Case{"argument_relative", 78}, Case{"argument15", 95},
                 Case{"room", 98}, Case{"background_color", 118}, Case{"view_angle", 152},
                 Case{"keyboard_string", 160}, Case{"error_last", 184}, Case{"browser_height", 190}}) {
    EXPECT_EQ(Variable_BuiltInIndex(c.name), c.id) << c.name;
  }
  // Ids start at 0, so browser_height at 190 is the last of 191.
  EXPECT_EQ(Variable_BuiltInCount(), 191);
  Variable_BuiltIn_Init();  // the table is filled once
  EXPECT_EQ(Variable_BuiltInCount(), 191);
}

TEST_F(InstanceVariableTest, PlainFieldsAreStoredAsFloats) {
  for (const char* name : {"xprevious", "yprevious", "xstart", "ystart", "friction", "gravity", "gravity_direction",
                           "image_index", "image_alpha", "image_speed", "path_scale", "path_orientation",
                           "timeline_position", "timeline_speed", "depth"}) {
    // 0.1 has no exact binary form, and as a float it widens to about 0.1000000015. The exact
    // comparison therefore fails if a field keeps the double or the read rounds it.
    ASSERT_TRUE(Write(self, name, 0.1)) << name;
    EXPECT_EQ(Real(self, name), static_cast<double>(0.1f)) << name;
  }
}

TEST_F(InstanceVariableTest, ReadOnlyVariablesRefuseWrites) {
  for (const char* name : {"object_index", "id", "bbox_left", "bbox_bottom", "image_number", "sprite_width",
                           "sprite_yoffset", "path_index", "async_load", "phy_mass", "phy_collision_x",
                           "display_aa", "delta_time", "webgl_enabled"}) {
    EXPECT_FALSE(Write(self, name, 1)) << name;
  }
  // The refused write tried to store 1, so the old id shows that nothing was changed on the way to
  // the refusal.
  EXPECT_EQ(Real(self, "id"), 100001);
  EXPECT_EQ(Real(self, "webgl_enabled"), 1);
  EXPECT_EQ(Real(self, "async_load"), -1);
  Variable_SetAsyncLoad(4);
  EXPECT_EQ(Real(self, "async_load"), 4);
  // The setter takes no instance, so the value would outlast this one; -1 restores what the first
  // read found.
  Variable_SetAsyncLoad(-1);
}

TEST_F(InstanceVariableTest, WithoutAnInstanceTheAccessFails) {
  ScriptValue v = ScriptValue_Real(1);
  // The list mixes plain fields, an array, computed values and delta_time, so the null check has
  // to cover variables that are not stored in the instance as well.
  for (const char* name : {"x", "alarm", "depth", "image_single", "phy_rotation", "delta_time"}) {
    EXPECT_FALSE(Variable_ReadInstance(nullptr, Id(name), -1, &out)) << name;
    EXPECT_FALSE(Variable_WriteInstance(nullptr, Id(name), -1, &v)) << name;
  }
}

TEST_F(InstanceVariableTest, PositionWritesMarkTheBoundingBox) {
  DefineSprite(0, 0, 0, 9, 9);
  self->SetSprite(0);
  // This read brings the box up to date at the old position. Only then does the later 30 prove
  // that writing x marks the box as stale.
  EXPECT_EQ(Real(self, "bbox_left"), 10);
  ASSERT_TRUE(Write(self, "x", 30.4));
  EXPECT_EQ(Real(self, "y"), 20);
  EXPECT_EQ(Real(self, "x"), static_cast<double>(30.4f));
  EXPECT_EQ(Real(self, "bbox_left"), 30);  // recomputed on reading
  EXPECT_EQ(Real(self, "bbox_right"), 39);
  ASSERT_TRUE(Write(self, "y", -5));
  EXPECT_EQ(Real(self, "bbox_top"), -5);
  EXPECT_EQ(Real(self, "bbox_bottom"), 4);
}

TEST_F(InstanceVariableTest, SpeedsAndDirectionStayConsistent) {
  ASSERT_TRUE(Write(self, "hspeed", 3));
  ASSERT_TRUE(Write(self, "vspeed", -3));
  // Vertical speed grows downwards, so (3, -3) points up and to the right, which is 45 degrees.
  // The speed is the square root of 9 + 9, about 4.2426.
  EXPECT_FLOAT_EQ(Real(self, "direction"), 45);
  EXPECT_FLOAT_EQ(Real(self, "speed"), 4.2426405f);
  // The angle is wrapped into the circle, -90 + 360 = 270, and the speed is kept. Straight down
  // turns the whole 4.2426 into positive vspeed; hspeed is only near 0 because the cosine is
  // rounded.
  ASSERT_TRUE(Write(self, "direction", -90));
  EXPECT_EQ(Real(self, "direction"), 270);
  EXPECT_NEAR(Real(self, "hspeed"), 0, 1e-5);
  EXPECT_FLOAT_EQ(Real(self, "vspeed"), 4.2426405f);
  // Changing the speed keeps the direction of 270, so vspeed becomes 2.
  ASSERT_TRUE(Write(self, "speed", 2));
  EXPECT_FLOAT_EQ(Real(self, "vspeed"), 2);
}

TEST_F(InstanceVariableTest, AlarmIndicesOutsideTheRangeUseAlarmZero) {
  // Valid indices run from 0 to 11. Index 12 lands in slot 0, and so does the read at -3 below,
  // which finds the same 5; slot 4 was not written and still holds -1.
  ASSERT_TRUE(Write(self, "alarm", 5, 12));
  EXPECT_EQ(self->alarm[0], 5);
  ASSERT_TRUE(Write(self, "alarm", 2.5, 11));  // rounded, halves to even
  EXPECT_EQ(self->alarm[11], 2);
  EXPECT_EQ(Real(self, "alarm", 11), 2);
  EXPECT_EQ(Real(self, "alarm", -3), 5);
  EXPECT_EQ(Real(self, "alarm", 4), -1);
}

TEST_F(InstanceVariableTest, FlagsAndRoundedFields) {
  struct Case {
    const char* name;
    double written, read;
  };
  // The flags do not share one rule: -1 turns solid on but leaves timeline_loop off. Indices round
  // halves to even, so 2.5 gives 2 and 3.5 gives 4. Path positions are clamped to 0..1, while
  // path_speed keeps its fraction.
  for (Case c : {Case{"solid", -1, 1}, Case{"solid", 0.4, 0}, Case{"visible", 0.5, 0}, Case{"persistent", 1.5, 1},
                 Case{"timeline_running", 0.5, 0}, Case{"timeline_running", 1.5, 1}, Case{"timeline_loop", -1, 0},
                 Case{"timeline_loop", 3, 1}, Case{"sprite_index", 2.5, 2}, Case{"sprite_index", 3.5, 4},
                 Case{"mask_index", -0.5, 0}, Case{"path_endaction", 1.6, 2}, Case{"timeline_index", 6.5, 6},
                 Case{"image_blend", 16777215, 16777215}, Case{"image_blend", 2.5, 2},
                 Case{"path_position", 1.5, 1}, Case{"path_positionprevious", -2, 0}, Case{"path_speed", 0.25, 0.25}}) {
    ASSERT_TRUE(Write(self, c.name, c.written)) << c.name;
    EXPECT_EQ(Real(self, c.name), c.read) << c.name << " = " << c.written;
  }
}

TEST_F(InstanceVariableTest, ImageBlendReadsUnsigned) {
  // The top bit is set on purpose: read as a signed 32-bit number, this value would come out as
  // -16777216.
  self->image_blend = 0xFF000000u;
  EXPECT_EQ(Real(self, "image_blend"), 4278190080.0);
}

TEST_F(InstanceVariableTest, DepthChangeIsQueuedOnce) {
  // Set directly on the field, so the preparation itself queues nothing and the equal write that
  // follows can be seen to queue nothing either.
  self->depth = 5;
  ASSERT_TRUE(Write(self, "depth", 5));
  EXPECT_TRUE(Instance_Pending(PendingList::DepthChange).empty());
  ASSERT_TRUE(Write(self, "depth", -3));
  ASSERT_TRUE(Write(self, "depth", 7));
  EXPECT_EQ(self->depth, 7);
  // The field takes both new depths at once, but the second change finds the instance already
  // pending and adds no second entry.
  EXPECT_EQ(Instance_Pending(PendingList::DepthChange).size(), 1u);
}

TEST_F(InstanceVariableTest, ImageSingle) {
  self->image_index = 2;
  self->image_speed = 0.5f;
  // With a non-zero image_speed the variable reads -1, meaning that the animation runs. Writing -1
  // sets the speed to 1 and leaves the frame alone; writing a frame number stops the animation on
  // that frame.
  EXPECT_EQ(Real(self, "image_single"), -1);
  ASSERT_TRUE(Write(self, "image_single", -1));
  EXPECT_EQ(self->image_speed, 1);
  EXPECT_EQ(self->image_index, 2);
  ASSERT_TRUE(Write(self, "image_single", 3));
  EXPECT_EQ(self->image_speed, 0);
  EXPECT_EQ(Real(self, "image_single"), 3);
}

void SixteenByEight(int32_t, int32_t* width, int32_t* height) {
  *width = 16;
  *height = 8;
}

TEST_F(InstanceVariableTest, SpriteSizeAndOriginFollowTheScale) {
  // The box of 0..15 by 0..7 matches the 16 by 8 size from the hook, and the origin is (4, 2).
  DefineSprite(0, 0, 0, 15, 7, 4, 2);
  RunHooks hooks;
  hooks.spriteSize = SixteenByEight;
  Run_SetHooks(hooks);
  ASSERT_TRUE(Write(self, "sprite_index", 0));
  ASSERT_TRUE(Write(self, "image_xscale", -2));
  ASSERT_TRUE(Write(self, "image_yscale", 0.5));
  // Sizes and offsets keep the sign of the scale: 16 * -2 = -32 and 4 * -2 = -8 across, 8 * 0.5 =
  // 4 and 2 * 0.5 = 1 down.
  EXPECT_EQ(Real(self, "sprite_width"), -32);
  EXPECT_EQ(Real(self, "sprite_height"), 4);
  EXPECT_EQ(Real(self, "sprite_xoffset"), -8);
  EXPECT_EQ(Real(self, "sprite_yoffset"), 1);
  EXPECT_EQ(Real(self, "image_number"), 1);

  FakeSprites().clear();  // the sprite was deleted
  // The size hook still answers 16 by 8 for any index, so the zeros below must come from the
  // sprite not being found.
  ASSERT_TRUE(Write(self, "sprite_index", 1));
  for (const char* name : {"sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset", "image_number"})
    EXPECT_EQ(Real(self, name), 0) << name;
}

TEST_F(InstanceVariableTest, ScaleAndAngleWritesMarkTheBoundingBox) {
  DefineSprite(0, 0, 0, 9, 9);
  self->SetSprite(0);
  self->ComputeBoundingBox();
  ASSERT_TRUE(Write(self, "image_xscale", 2));
  // Ten pixels scaled by 2 cover 20, from 10 to 29 inclusive.
  EXPECT_EQ(Real(self, "bbox_right"), 29);
  ASSERT_TRUE(Write(self, "image_angle", 90));
  EXPECT_EQ(Real(self, "image_angle"), 90);
  EXPECT_LT(Real(self, "bbox_top"), 20);  // turned upwards
}

// A fake physics layer: one body, a world of 0.1 metres per pixel.
struct FakeBody {
  PhysicsBodyState state;
  // Writes are recorded here and never fed back into state, so later reads still see the values
  // from SetUp.
  float setX = 0, setY = 0, setRotation = 0, setVX = 0, setVY = 0;
  bool bullet = false, fixedRotation = false;
};
// The hook lambdas capture nothing and reach the body through this global; SetUp resets it.
FakeBody g_body;

PhysicsVariableHooks FakePhysics() {
  // Hooks that are not assigned stand for operations the layer lacks. The collision normals and
  // the angular velocity write depend on that to fail.
  PhysicsVariableHooks h;
  h.readBody = [](CRunInstance*, PhysicsBodyState* s) {
    *s = g_body.state;
    return true;
  };
  h.worldScale = [](CPhysicsScene*) { return 0.1f; };
  h.setPosition = [](CRunInstance*, float x, float y) {
    g_body.setX = x;
    g_body.setY = y;
  };
  h.setRotation = [](CRunInstance*, float degrees) { g_body.setRotation = degrees; };
  h.setLinearVelocity = [](CRunInstance*, float x, float y) {
    g_body.setVX = x;
    g_body.setVY = y;
  };
  h.setBullet = [](CRunInstance*, bool on) { g_body.bullet = on; };
  h.setFixedRotation = [](CRunInstance*, bool on) { g_body.fixedRotation = on; };
  h.collisionPointCount = [](CPhysicsScene*, CRunInstance*) { return 2; };
  h.collisionPoint = [](CPhysicsScene*, CRunInstance*, int32_t index, float* x, float* y) {
    // Agrees with the count of 2 above; on failure the outputs stay untouched.
    if (index < 0 || index > 1) return false;
    *x = 100.0f + static_cast<float>(index);
    *y = 7;
    return true;
  };
  return h;
}

class PhysicsVariableTest : public InstanceVariableTest {
 protected:
  void SetUp() override {
    InstanceVariableTest::SetUp();
    g_body = FakeBody{};
    g_body.state.type = 2;
    g_body.state.awake = true;
    g_body.state.x = 1.5f;
    g_body.state.y = 2;
    g_body.state.angle = 3.1415927f / 2;
    g_body.state.linearX = 6;
    g_body.state.linearY = -3;
    g_body.state.angular = 3.1415927f;
    g_body.state.mass = 2;
    g_body.state.inertia = 1;
    // An offset centre makes the reported inertia differ from the stored one: 1 + 2 * (3 * 3 + 4 *
    // 4) = 51.
    g_body.state.localCentreX = 3;
    g_body.state.localCentreY = 4;
    g_body.state.worldCentreX = 0.5f;
    room.m_speed = 30;
    room.m_physicsScene = reinterpret_cast<CPhysicsScene*>(&room);  // never dereferenced here
    Run_SetCurrentRoom(&room);
    // Only has to be non-null, since the fake hooks ignore the instance they are given.
    self->physics_body = reinterpret_cast<CPhysicsBodyRef*>(&g_body);
    Variable_SetPhysicsHooks(FakePhysics());
  }
  void TearDown() override {
    // Must come before the base TearDown, which destroys the instance that self points to.
    self->physics_body = nullptr;
    room.m_physicsScene = nullptr;
    InstanceVariableTest::TearDown();
  }
  CRunRoom room;
};

TEST_F(PhysicsVariableTest, ReadsInPixelsAndDegrees) {
  struct Case {
    const char* name;
    double value;
  };
  // Lengths are divided by the scale: 1.5 / 0.1 = 15 pixels. A velocity of 6 metres per second is
  // 60 pixels per second, and at room speed 30 that is 2 pixels per step. Angles go from radians
  // to degrees.
  for (Case c : {Case{"phy_rotation", 90}, Case{"phy_position_x", 15}, Case{"phy_position_y", 20},
                 Case{"phy_angular_velocity", 180}, Case{"phy_linear_velocity_x", 60},
                 Case{"phy_linear_velocity_y", -30}, Case{"phy_speed_x", 2}, Case{"phy_speed_y", -1},
                 Case{"phy_mass", 2}, Case{"phy_inertia", 51}, Case{"phy_com_x", 5}, Case{"phy_dynamic", 1},
                 Case{"phy_kinematic", 0}, Case{"phy_sleeping", 0}, Case{"phy_bullet", 0},
                 Case{"phy_collision_points", 2}}) {
    EXPECT_NEAR(Real(self, c.name), c.value, 1e-4) << c.name;
  }
  EXPECT_EQ(Real(self, "phy_collision_x", 1), 101);
  EXPECT_EQ(Real(self, "phy_collision_y", 0), 7);
  EXPECT_TRUE(std::isnan(Real(self, "phy_collision_x", 2)));  // no such point
  EXPECT_TRUE(std::isnan(Real(self, "phy_col_normal_x", 0)));  // the layer gives no normals
}

// The debugger's instance dump shows the body in the variables' units; without a world the
// scaled values are 0, and without a body there is nothing to show.
TEST_F(PhysicsVariableTest, DebuggerStateReadsWhatTheVariablesRead) {
  VMPhysicsState p{};
  ASSERT_TRUE(Variable_PhysicsDebugState(self, &p));
  EXPECT_FLOAT_EQ(p.angle, 90);
  EXPECT_FLOAT_EQ(p.positionX, 15);
  EXPECT_FLOAT_EQ(p.linearVelocityY, -30);
  EXPECT_FLOAT_EQ(p.speedX, 2);
  EXPECT_FLOAT_EQ(p.angularVelocity, 180);
  EXPECT_FLOAT_EQ(p.comX, 5);
  EXPECT_FLOAT_EQ(p.inertia, 51);
  EXPECT_FLOAT_EQ(p.mass, 2);
  EXPECT_TRUE(p.dynamic);
  EXPECT_FALSE(p.kinematic);
  EXPECT_FALSE(p.sleeping);
  room.m_physicsScene = nullptr;
  ASSERT_TRUE(Variable_PhysicsDebugState(self, &p));
  // p still held 15 from the first call, so the 0 was really written. The angle needs no scale and
  // survives.
  EXPECT_EQ(p.positionX, 0);
  EXPECT_FLOAT_EQ(p.angle, 90);
  self->physics_body = nullptr;
  EXPECT_FALSE(Variable_PhysicsDebugState(self, &p));
}

TEST_F(PhysicsVariableTest, WritesChangeOneComponentInMetres) {
  // 40 pixels * 0.1 = 4 metres. The hook takes both coordinates, so the untouched y has to be read
  // from the body and passed along as 2.
  ASSERT_TRUE(Write(self, "phy_position_x", 40));
  EXPECT_FLOAT_EQ(g_body.setX, 4);
  EXPECT_FLOAT_EQ(g_body.setY, 2);
  // 1 * 30 * 0.1 = 3 metres per second, with the x velocity of 6 carried over.
  ASSERT_TRUE(Write(self, "phy_speed_y", 1));  // pixels per step in a room of speed 30
  EXPECT_FLOAT_EQ(g_body.setVX, 6);
  EXPECT_FLOAT_EQ(g_body.setVY, 3);
  ASSERT_TRUE(Write(self, "phy_rotation", 45));
  EXPECT_EQ(g_body.setRotation, 45);
  ASSERT_TRUE(Write(self, "phy_bullet", 0.6));
  EXPECT_TRUE(g_body.bullet);
  ASSERT_TRUE(Write(self, "phy_fixed_rotation", 0.5));  // strictly above 0.5
  EXPECT_FALSE(g_body.fixedRotation);
  EXPECT_FALSE(Write(self, "phy_angular_velocity", 1));  // the layer has no such operation
}

TEST_F(PhysicsVariableTest, FailsWithoutABodyOrWithoutAWorld) {
  room.m_physicsScene = nullptr;
  EXPECT_EQ(Real(self, "phy_rotation"), 90);  // needs no scale
  for (const char* name : {"phy_position_x", "phy_speed_x", "phy_com_y", "phy_collision_points"})
    EXPECT_TRUE(std::isnan(Real(self, name))) << name;
  EXPECT_FALSE(Write(self, "phy_position_y", 1));

  // Without a body even the variables that need no scale fail.
  self->physics_body = nullptr;
  EXPECT_TRUE(std::isnan(Real(self, "phy_rotation")));
  EXPECT_FALSE(Write(self, "phy_bullet", 1));
}

TEST_F(PhysicsVariableTest, FailsWithoutThePhysicsLayer) {
  // Body and scene stay in place, so the empty hooks alone cause these failures.
  Variable_SetPhysicsHooks(PhysicsVariableHooks{});
  for (const char* name : {"phy_rotation", "phy_mass", "phy_position_x", "phy_collision_points"})
    EXPECT_TRUE(std::isnan(Real(self, name))) << name;
  EXPECT_FALSE(Write(self, "phy_active", 1));
}

}  // namespace
