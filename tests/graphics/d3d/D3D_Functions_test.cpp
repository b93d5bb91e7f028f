// The 3D family's built-ins: registration, the lights and their engine copy, and the switches.
#include <cmath>

#include "D3D_Fixture.h"

// The families register in a fixed order, so a built-in's id is the first id plus its offset: the
// 3D family takes offsets 0 to 85, vertex buffers 86 to 103 and vertex formats 104 to 111.
// Inserting or moving a built-in shifts those after it.
TEST_F(D3DNullTest, TheFamilyRegistersEightySixBuiltinsInOrder) {
  auto [first, end] = D3DFamilyIds();
  ASSERT_EQ(end - first, 86 + 18 + 8);
  struct Case {
    int offset;
    const char* name;
    int argc;
  };
  for (const Case& c : {Case{0, "d3d_start", 0}, Case{7, "d3d_set_fog", 4}, Case{32, "d3d_set_projection_ext", 13},
                        Case{54, "d3d_light_define_ambient", 1}, Case{73, "d3d_model_vertex_normal_color", 9},
                        Case{83, "Nimbo_EnableAlphaBlend", 1}, Case{85, "draw_texture_flush", 0},
                        Case{86, "vertex_create_buffer", 0}, Case{103, "vertex_freeze", 1},
                        Case{104, "vertex_format_begin", 0}, Case{111, "vertex_format_add_custom", 2}}) {
    const BuiltinFunctionEntry* e = Code_Function_Entry(first + c.offset);
    EXPECT_STREQ(e->name, c.name);
    EXPECT_EQ(e->argumentCount, c.argc) << c.name;
  }
  // This built-in exists with "color" alone, although d3d_model_vertex_colour is spelled the other
  // way.
  int32_t id;
  EXPECT_FALSE(Code_Function_Lookup("d3d_model_vertex_normal_colour", &id));
}

TEST_F(D3DNullTest, LightIndicesOutsideZeroToSevenAreReported) {
  for (double index : {8.0, -1.0, 1e10}) {
    for (const char* name : {"d3d_light_enable", "d3d_light_define_direction", "d3d_light_define_point"}) {
      // -1 is no sign of failure, since the valid call below returns it too; the error text tells
      // them apart. 1e10 also covers an index too large for 32 bits.
      EXPECT_EQ(call(name, {index, 1, 0, 0, 0, 0}), -1);
      // Taking the text in every round matters: left in place, one report would satisfy the next
      // search.
      EXPECT_NE(call.TakeErrors().find("Light index out of range - must be between 0 and 7 (inclusive)"),
                std::string::npos)
          << name << " " << index;
    }
  }
  EXPECT_EQ(call("d3d_light_enable", {7.9, 1}), -1);  // truncated to 7
  EXPECT_EQ(call.TakeErrors(), "");
  EXPECT_EQ(g_Lights.enabled[7], 1.0f);
}

TEST_F(D3DNullTest, PointAndDirectionalLightsReachTheEngineCopyAndTheDevice) {
  call("d3d_light_define_point", {3, 0, 0, 0, 100, 255});
  EXPECT_EQ(device->lights[3].type, 1u);
  // The linear factor is 1 / range, here 1 / 100 = 0.01, beside a constant factor of 1.
  EXPECT_FLOAT_EQ(device->lights[3].attenuation[1], 0.01f);
  EXPECT_EQ(device->lights[3].attenuation[0], 1.0f);
  EXPECT_EQ(device->lights[3].diffuse[0], 1.0f);
  // Engine colours keep red in the low byte, so 255 is pure red.
  EXPECT_EQ(std::vector<float>(g_Lights.colour[3], g_Lights.colour[3] + 4), (std::vector<float>{1, 0, 0, 1}));
  EXPECT_EQ(g_Lights.posRange[3][3], 100.0f);
  // A range of 0 has no reciprocal, so the linear factor must come out as 0.
  call("d3d_light_define_point", {4, 0, 0, 0, 0, 255});
  EXPECT_EQ(device->lights[4].attenuation[1], 0.0f);

  call("d3d_light_define_direction", {0, 0, 0, -2, 255});
  EXPECT_EQ(device->lights[0].type, 3u);
  // The engine copy points against the light's travel and the device copy along it: (0, 0, -2) is
  // normalised to (0, 0, -1) for the device and stored here as (0, 0, 1).
  EXPECT_EQ(std::vector<float>(g_Lights.direction[0], g_Lights.direction[0] + 4), (std::vector<float>{0, 0, 1, 1}));
  EXPECT_EQ(std::vector<float>(device->lights[0].direction, device->lights[0].direction + 3),
            (std::vector<float>{0, 0, -1}));
  // A zero vector has no direction: the light keeps its own and takes the new colour.
  call("d3d_light_define_direction", {0, 0, 0, 0, 0xFF0000});
  EXPECT_EQ(std::vector<float>(device->lights[0].direction, device->lights[0].direction + 3),
            (std::vector<float>{0, 0, -1}));
  EXPECT_EQ(g_Lights.direction[0][2], 1.0f);
  EXPECT_EQ(device->lights[0].diffuse[2], 1.0f);
  // Normalising a zero vector by dividing by its length would leave NaN here.
  EXPECT_TRUE(std::isfinite(g_Lights.direction[0][0]));
}

TEST_F(D3DNullTest, ADisabledLightKeepsItsColourForShadersToRestore) {
  call("d3d_light_define_point", {2, 0, 0, 0, 10, 0x00FF00});
  float colour[4];
  Lights_ShaderColour(2, colour);
  // Defining a light does not switch it on, and shaders read 0 for its green until it is enabled.
  EXPECT_EQ(colour[1], 0.0f);
  call("d3d_light_enable", {2, 1});
  EXPECT_TRUE(device->lightEnabled[2]);
  Lights_ShaderColour(2, colour);
  EXPECT_EQ(colour[1], 1.0f);
  call("d3d_light_enable", {2, 0});
  Lights_ShaderColour(2, colour);
  EXPECT_EQ(colour[1], 0.0f);
  EXPECT_EQ(g_Lights.colour[2][1], 1.0f);
  EXPECT_FALSE(device->lightEnabled[2]);
}

TEST_F(D3DNullTest, AmbientSetsTheMaterialAndTheSwappedColour) {
  // The reset in the set-up leaves -1, which none of the colours set here can equal.
  EXPECT_EQ(g_Lights.ambient, -1);
  call("d3d_light_define_ambient", {0x102030});
  EXPECT_EQ(g_Lights.ambient, 0x102030);
  EXPECT_EQ(device->material.ambient[0], 1.0f);
  EXPECT_EQ(device->material.emissive[0], 0.0f);
  EXPECT_EQ(device->material.power, 1.0f);
  auto states = device->Of(GpuNullCall::RenderState);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back()->a, GpuRS::Ambient);
  // The device wants red above blue, so the outer bytes swap: 0x102030 becomes 0x302010.
  EXPECT_EQ(states.back()->b, 0x302010u);
  call("d3d_light_define_ambient", {"text"});
  EXPECT_EQ(g_Lights.ambient, 0x102030);
}

TEST_F(D3DNullTest, SwitchesModesAndTheTransformStack) {
  EXPECT_EQ(call("d3d_start"), 1);
  EXPECT_TRUE(g_Graphics3DMode);
  call("d3d_set_lighting", {0.5});
  EXPECT_EQ(g_Lights.lighting, 1);
  EXPECT_TRUE(g_RenderSettings.lighting);
  call("d3d_set_fog", {1, 16777215, -1, 100.9});
  // The fraction is dropped, not rounded: 100.9 gives 100.
  EXPECT_EQ(g_RenderSettings.fogEnd, 100.0f);
  EXPECT_EQ(g_RenderSettings.fogStart, -1.0f);  // 65535 read back as a signed 16-bit value
  EXPECT_EQ(call("d3d_end"), 1);
  EXPECT_FALSE(g_Graphics3DMode);

  EXPECT_EQ(call("d3d_transform_stack_empty"), 1);
  // The stack holds 51 matrices; one more push is refused with 0.
  for (int i = 0; i < 51; ++i) ASSERT_EQ(call("d3d_transform_stack_push"), 1) << i;
  EXPECT_EQ(call("d3d_transform_stack_push"), 0);
  call("d3d_transform_set_translation", {5, 0, 0});
  EXPECT_EQ(call("d3d_transform_stack_top"), 1);
  Matrix4 world;
  Graphics_GetMatrix(MATRIX_WORLD, &world);
  // The pushed matrices were saved before the translation, so going back to the top one takes x
  // from 5 to 0.
  EXPECT_EQ(world.m[3][0], 0.0f);
  call("d3d_transform_stack_clear");
  EXPECT_EQ(call("d3d_transform_stack_pop"), 0);
  EXPECT_EQ(call("d3d_transform_stack_discard"), 0);

  // Here 0.5 gives off, while d3d_set_lighting above takes the same value as on.
  EXPECT_EQ(call("draw_enable_alphablend", {0.5}), 0);
  EXPECT_EQ(g_RenderStateBlock.current[12], 0u);
  call("Nimbo_EnableAlphaBlend", {1});
  EXPECT_EQ(g_RenderStateBlock.current[12], 1u);
  call("draw_enable_alphablend", {"yes"});
  EXPECT_NE(call.TakeErrors().find("Illegal argument type: true/false expected"), std::string::npos);
  call("draw_enable_alphablend", {});
  EXPECT_NE(call.TakeErrors().find("Illegal argument count"), std::string::npos);
  // Neither refused call may touch the state set by the last valid one.
  EXPECT_EQ(g_RenderStateBlock.current[12], 1u);
}

TEST_F(D3DNullTest, OrthographicProjectionsSuspendSpriteCulling) {
  call("d3d_set_projection_ortho", {0, 0, 640, 480, 0});
  EXPECT_FALSE(g_SpriteViewCulling);
  call("d3d_set_projection_perspective", {0, 0, 640, 480, 0});
  EXPECT_TRUE(g_SpriteViewCulling);
  // Culling is suspended again first, or the check after the next call would pass on the
  // perspective call's result.
  call("d3d_set_projection_ortho", {0, 0, 640, 480, 0});
  call("d3d_set_projection_ext", {0, 0, -10, 0, 0, 0, 0, 1, 0, 60, 1, 1, 100});
  EXPECT_TRUE(g_SpriteViewCulling);
}
