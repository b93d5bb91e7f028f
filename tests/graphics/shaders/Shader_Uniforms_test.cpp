// Uniform tables from the fake compiler on the recording device: look-up by name, the writers and
// the registers they fill, the built-in uniforms sent when a shader becomes active, and the
// argument checks of the shader built-ins.
#include "../Graphics_Fixture.h"
#include "Shader_Fixture.h"
#include "platform/shader/fake/Shader_FakeCompiler.h"

namespace {

using Fake = CShaderFakeCompiler;

// Tests stage constant tables in the fake compiler, build a shader from them, call the script
// built-ins through `calls`, and then read back what reached the recording device's registers and
// call log.
class ShaderUniformsTest : public NullDeviceTest {
 protected:
  ShaderCalls calls;
  Fake fake;

  void SetUp() override {
    NullDeviceTest::SetUp();
    Shader_InstallModule();
    ShaderCompiler_Set(&fake);
  }
  void TearDown() override {
    // The compiler and the light source are set globally, while `fake` dies with the fixture, so
    // both are cleared here lest a later test reach a dead object or inherit this test's lights.
    Shader_ResetTable();
    ShaderCompiler_Set(nullptr);
    Shader_SetLightSource(nullptr);
    NullDeviceTest::TearDown();
  }

  // The tables must be in the fake before Make runs, since they stand for what compiling the two
  // programs yields. The result is the shader's handle; a uniform's handle is its place in the
  // joined table, vertex constants first and then pixel constants.
  int32_t MakeShader(std::vector<ShaderConstantInfo> vertex, std::vector<ShaderConstantInfo> pixel) {
    fake.vertex.result.constants = std::move(vertex);
    fake.pixel.result.constants = std::move(pixel);
    return ShaderCalls::Make("s", "vertex", "pixel");
  }

  // Four components of a register.
  std::array<float, 4> Register(uint32_t stage, uint32_t index) const {
    // Reads the components as floats, so it suits float uniforms only; tests of Int and Bool
    // uniforms copy the raw bytes instead.
    return {device->ConstantF(stage, index, 0), device->ConstantF(stage, index, 1), device->ConstantF(stage, index, 2),
            device->ConstantF(stage, index, 3)};
  }
};

constexpr uint32_t kVS = GpuShaderStage::Vertex, kPS = GpuShaderStage::Pixel;

TEST_F(ShaderUniformsTest, LookUpPrefersTheUnderscoredNameThenTheVertexProgram) {
  // The joined table runs _tint 0, qv_Matrices 1 from the vertex program, then tint 2, qv_Matrices
  // 3, plain 4 and the sampler from the pixel program. Asking for "tint" therefore gives 0, not 2,
  // because the underscored name wins, and "qv_Matrices" gives 1, not 3.
  int32_t shader = MakeShader({Fake::FloatConstant("_tint", 0, 1), Fake::FloatConstant("qv_Matrices", 1, 20)},
                              {Fake::FloatConstant("tint", 0, 1), Fake::FloatConstant("qv_Matrices", 1, 20),
                               Fake::FloatConstant("plain", 21, 1), Fake::SamplerConstant("qv_BaseTexture", 2)});
  struct Case {
    const char* name;
    double index;
  } cases[] = {{"tint", 0}, {"_tint", 0}, {"qv_Matrices", 1}, {"plain", 4}, {"Plain", -1}, {"", -1}};
  // Case matters in names: "Plain" is not "plain" and gives -1.
  for (const Case& c : cases) EXPECT_EQ(calls.Call("shader_get_uniform", {shader, c.name}), c.index) << c.name;
  EXPECT_EQ(calls.Call("shader_get_sampler_index", {shader, "qv_BaseTexture"}), 2);
  // This look-up answers with the register, not the table place, and does so for a float constant
  // too: "plain" is 21 here but 4 as a uniform.
  EXPECT_EQ(calls.Call("shader_get_sampler_index", {shader, "plain"}), 21);
  EXPECT_EQ(calls.Call("shader_get_sampler_index", {shader, "none"}), -1);
  EXPECT_EQ(Shader_Lookup(shader)->baseTextureSampler, 2);
  EXPECT_EQ(calls.TakeErrors(), "");
}

TEST_F(ShaderUniformsTest, WritersFillTheUniformsRegistersAndIgnoreBadHandles) {
  // The helper makes float constants, given a name, a first register and a number of registers;
  // the kind is changed afterwards to get an integer one.
  ShaderConstantInfo count = Fake::FloatConstant("count", 5, 1);
  count.kind = ShaderValueKind::Int;
  int32_t shader = MakeShader({Fake::FloatConstant("pair", 0, 2), count}, {Fake::FloatConstant("colour", 3, 1)});
  calls.Call("shader_set", {shader});
  // Places in the joined table: two vertex constants come first, so the pixel program's colour is
  // 2 although its register is 3.
  const double pair = 0, counter = 1, colour = 2;

  calls.Call("shader_set_uniform_f", {colour, 1.0});
  EXPECT_EQ(Register(kPS, 3), (std::array<float, 4>{1, 0, 0, 0}));
  calls.Call("shader_set_uniform_f", {colour, 1.0, 2.0});
  EXPECT_EQ(Register(kPS, 3), (std::array<float, 4>{1, 2, 0, 0}));

  calls.CallValues("shader_set_uniform_f_array",
                   {ScriptValue_Real(pair), ShaderCalls::Array({9, 9, 9, 9, 9, 9, 9, 9})});
  // Only whole groups of four are taken, so 5 and 6 are dropped. Register 1 then reads zero rather
  // than the nines written before, because the write covers both registers of the uniform.
  calls.CallValues("shader_set_uniform_f_array", {ScriptValue_Real(pair), ShaderCalls::Array({1, 2, 3, 4, 5, 6})});
  EXPECT_EQ(Register(kVS, 0), (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(Register(kVS, 1), (std::array<float, 4>{0, 0, 0, 0}));

  // Integers are cut towards zero: 2.7 becomes 2 and -2.7 becomes -2, where rounding down would
  // give -3.
  calls.Call("shader_set_uniform_i", {counter, 2.7, -2.7});
  int32_t ints[2];
  // A register is 16 bytes, so register 5 starts at byte 80. The values are stored as integers and
  // would be meaningless read as floats.
  std::memcpy(ints, device->constants[kVS].data() + 5 * 16, sizeof(ints));
  EXPECT_EQ(ints[0], 2);
  EXPECT_EQ(ints[1], -2);

  // The table holds handles 0 to 2, so 3 is the first one past its end. It and -1, which a failed
  // look-up returns, are passed over without an error or an upload.
  device->ClearLog();
  calls.Call("shader_set_uniform_f", {-1.0, 1.0});
  calls.Call("shader_set_uniform_f", {3.0, 1.0});
  calls.CallValues("shader_set_uniform_i_array", {ScriptValue_Real(-1), ShaderCalls::Array({1, 2, 3, 4})});
  EXPECT_EQ(device->Count(GpuNullCall::ShaderConstants), 0u);
  EXPECT_EQ(calls.TakeErrors(), "");

  // Nothing is written while no shader is active.
  calls.Call("shader_reset", {});
  // The handle is still a valid number, but register 3 keeps the 1 written earlier.
  calls.Call("shader_set_uniform_f", {colour, 5.0});
  EXPECT_EQ(Register(kPS, 3)[0], 1.0f);
}

TEST_F(ShaderUniformsTest, ActivationSendsTheBuiltinUniformsOnceAndMatrixChangesAgain) {
  ShaderConstantInfo lighting = Fake::FloatConstant("qv_LightingEnabled", 30, 1);
  lighting.kind = ShaderValueKind::Bool;
  int32_t shader =
      MakeShader({Fake::FloatConstant("qv_Matrices", 0, 20), Fake::FloatConstant("qv_Lights_Colour", 20, 8), lighting},
                 {Fake::FloatConstant("qv_AmbientColour", 0, 1), Fake::SamplerConstant("qv_BaseTexture", 2)});
  // Light 1 is given a strength of 0.5 to show that the colour sent is scaled by it; light 0 is
  // left unset.
  Shader_SetLightSource([](ShaderLights* out) {
    out->ambient = 0x80FF4020u;
    out->colour[1][0] = 1.0f, out->colour[1][1] = 0.5f, out->colour[1][2] = 0.25f, out->colour[1][3] = 1.0f;
    out->enabled[1] = 0.5f;
    out->lighting = true;
  });
  // The world matrix is set before activation, so its 7 can reach the registers only if activation
  // sends the current matrices.
  Matrix4 world = Matrix4::Identity();
  world.m[3][0] = 7.0f;
  Graphics_SetMatrix(MATRIX_WORLD, world);

  calls.Call("shader_set", {shader});
  // Twenty registers hold five matrices of four rows each: r / 4 picks the matrix and r % 4 the
  // row, so register 11 is the fourth row of matrix 2.
  for (uint32_t r = 0; r < 20; ++r)
    for (uint32_t c = 0; c < 4; ++c) ASSERT_EQ(device->ConstantF(kVS, r, c), g_Matrices[r / 4].m[r % 4][c]);
  EXPECT_EQ(device->ConstantF(kVS, 2 * 4 + 3, 0), 7.0f);  // world, fourth row
  // The packed colour is unpacked from its lowest byte up: 0x20 red, 0x40 green, 0xFF blue, 0x80
  // alpha, each divided by 255.
  EXPECT_EQ(Register(kPS, 0), (std::array<float, 4>{0x20 / 255.0f, 0x40 / 255.0f, 1.0f, 0x80 / 255.0f}));
  // The light colours start at register 20, so light 1 is at 21, with 1, 0.5, 0.25, 1 each halved
  // by its strength.
  EXPECT_EQ(Register(kVS, 21), (std::array<float, 4>{0.5f, 0.25f, 0.125f, 0.5f}));
  EXPECT_EQ(Register(kVS, 20), (std::array<float, 4>{0, 0, 0, 0}));
  int32_t flag;
  std::memcpy(&flag, device->constants[kVS].data() + 30 * 16, 4);
  EXPECT_EQ(flag, 1);
  // The base texture moves to the stage the shader's qv_BaseTexture sampler was given, and goes
  // back to 0 on reset.
  EXPECT_EQ(g_BaseTextureStage, 2);
  EXPECT_NE(device->program, 0u);

  // Setting the shader that is already active must cost no device call at all, neither program nor
  // constants.
  device->ClearLog();
  calls.Call("shader_set", {shader});
  EXPECT_EQ(device->calls.size(), 0u);

  // A matrix changed while the shader is active reaches its registers at once, without another
  // shader_set.
  world.m[3][0] = 9.0f;
  Graphics_SetMatrix(MATRIX_WORLD, world);
  EXPECT_EQ(device->ConstantF(kVS, 2 * 4 + 3, 0), 9.0f);

  calls.Call("shader_reset", {});
  EXPECT_EQ(device->program, 0u);
  EXPECT_EQ(g_BaseTextureStage, 0);
  // With no shader active, neither a handle of -1 nor another reset has anything to change, so the
  // device sees no call.
  device->ClearLog();
  calls.Call("shader_set", {-1.0});
  calls.Call("shader_reset", {});
  EXPECT_EQ(device->calls.size(), 0u);
}

TEST_F(ShaderUniformsTest, MatrixBuiltinsWriteIntoTheActiveShadersMatrices) {
  int32_t shader = MakeShader({Fake::FloatConstant("qv_Matrices", 0, 20)}, {});
  calls.Call("shader_set", {shader});
  Matrix4 world = Matrix4::Identity();
  world.m[3][1] = 5.0f;
  // Assigning directly bypasses Graphics_SetMatrix, which would send the matrix itself; the 5 can
  // then reach register 3 only through the built-in.
  g_Matrices[MATRIX_WORLD] = world;  // not sent: the built-in takes it as it stands
  calls.Call("shader_set_uniform_matrix", {0});
  EXPECT_EQ(device->ConstantF(kVS, 3, 1), 5.0f);

  // Twenty values, 100 to 119, are one matrix and a spare row. Register 3 takes values 12 to 15,
  // and 116 to 119 are dropped, leaving register 4 with the first row of matrix 1.
  std::vector<double> values(20);
  for (size_t i = 0; i < values.size(); ++i) values[i] = 100.0 + static_cast<double>(i);
  calls.CallValues("shader_set_uniform_matrix_array", {ScriptValue_Real(0), ShaderCalls::Array(values)});
  EXPECT_EQ(Register(kVS, 3), (std::array<float, 4>{112, 113, 114, 115}));
  EXPECT_EQ(device->ConstantF(kVS, 4, 0), g_Matrices[1].m[0][0]);  // one whole matrix only
  EXPECT_EQ(calls.TakeErrors(), "");
}

TEST_F(ShaderUniformsTest, BadArgumentsReportTheirMessageAndChangeNothing) {
  int32_t shader = MakeShader({Fake::FloatConstant("v", 0, 1)}, {});
  // The cases below use handle 0 as the valid shader and 1, 2 and 3 as illegal ones, which holds
  // only if this is the sole shader.
  ASSERT_EQ(shader, 0);
  uint32_t pixels[4] = {};
  int slot = Texture_CreateFromImage(2, 2, pixels, sizeof(pixels));
  ASSERT_GE(slot, 0);
  // The texture cases pass 5 as a number that is no texture, so the real one must not land there.
  ASSERT_LT(slot, 5);
  auto array = [](size_t n) { return ShaderCalls::Array(std::vector<double>(n, 1.0)); };
  struct Case {
    const char* name;
    std::vector<ScriptValue> args;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"shader_set", {}, "shader_set: Illegal argument count"});
  cases.push_back({"shader_set", {ScriptValue_String("0")}, "Illegal argument type"});
  cases.push_back({"shader_set", {ScriptValue_Real(1)}, "Illegal shader handle"});
  // The expected text carries the name shader_set although shader_reset is called. Some later
  // cases likewise expect a related built-in's name, so messages can't be derived from the name
  // called.
  cases.push_back({"shader_reset", {ScriptValue_Real(0)}, "shader_set: Illegal argument count"});
  cases.push_back({"shader_get_uniform", {ScriptValue_Real(0)}, "shader_get_uniform: Illegal argument count"});
  cases.push_back({"shader_get_uniform", {ScriptValue_Real(0), ScriptValue_Real(1)}, "Illegal argument type"});
  cases.push_back({"shader_get_uniform", {ScriptValue_Real(3), ScriptValue_String("v")}, "Illegal shader handle"});
  cases.push_back({"shader_get_sampler_index", {}, "shader_get_sampler_index: Illegal argument count"});
  cases.push_back({"shader_set_uniform_i", {ScriptValue_Real(0)}, "shader_set_uniform_i: Illegal argument count"});
  // Five values after the handle are one more than a register's four components.
  cases.push_back({"shader_set_uniform_f",
                   {ScriptValue_Real(0), ScriptValue_Real(1), ScriptValue_Real(1), ScriptValue_Real(1),
                    ScriptValue_Real(1), ScriptValue_Real(1)},
                   "shader_set_uniform_f: Illegal argument count"});
  cases.push_back({"shader_set_uniform_f", {ScriptValue_Real(0), ScriptValue_String("1")}, "Illegal argument type"});
  cases.push_back({"shader_set_uniform_f_array", {ScriptValue_Real(0), ScriptValue_Real(1)}, "Illegal argument type"});
  // No shader is active in this test, yet the count is still reported: arguments are checked
  // before a write is dropped for want of a shader. Three values fall short of one register, as 15
  // below fall short of one matrix.
  cases.push_back({"shader_set_uniform_f_array", {ScriptValue_Real(0), array(3)}, "Illegal array count"});
  cases.push_back({"shader_set_uniform_i_array", {ScriptValue_Real(0), array(2)}, "Illegal array count"});
  cases.push_back({"shader_set_uniform_matrix", {}, "shader_set_uniform_matrix: Illegal argument count"});
  cases.push_back({"shader_set_uniform_matrix_array", {ScriptValue_Real(0), array(15)}, "Illegal array count"});
  cases.push_back(
      {"shader_set_uniform_matrix_array", {ScriptValue_Real(0)}, "shader_set_uniform_matrix: Illegal argument count"});
  cases.push_back({"shader_is_compiled", {}, "shader_set: Illegal argument count"});
  cases.push_back({"shader_is_compiled", {ScriptValue_Real(2)}, "Illegal shader handle"});
  cases.push_back({"shaders_are_supported", {ScriptValue_Real(0)}, "shaders_are_supported: Illegal argument count"});
  cases.push_back({"texture_set_stage", {ScriptValue_Real(0)}, "texture_set_stage: Illegal argument count"});
  cases.push_back({"texture_set_stage",
                   {ScriptValue_Real(0), ScriptValue_Real(5)},
                   "texture_set_stage: illegal texture provided, This looks like a sprite or background ID."});
  cases.push_back({"texture_get_texel_width",
                   {ScriptValue_Real(5)},
                   "texture_get_texel_width: illegal texture provided, This looks like a sprite or background ID."});
  cases.push_back({"texture_get_texel_height",
                   {ScriptValue_Real(5)},
                   "texture_get_texel_height: illegal texture provided, This looks like a sprite or background ID."});
  // Creating the texture may have logged calls, so the log is emptied to make the zero counts
  // below speak for the cases alone.
  device->ClearLog();
  for (Case& c : cases) {
    std::string what = std::string(c.name) + " -> " + c.message;
    calls.CallValues(c.name, std::move(c.args));
    std::string errors = calls.TakeErrors();
    // The newline in the searched text makes the message end its line, while whatever the error
    // report puts before it is left open.
    EXPECT_NE(errors.find(std::string(c.message) + "\n"), std::string::npos) << what << "\n" << errors;
    // A bad argument is reported, but must not leave the script runner stopped, or the following
    // cases could not run.
    EXPECT_FALSE(Code_Error_Stopped()) << what;
  }
  EXPECT_EQ(device->Count(GpuNullCall::ShaderConstants), 0u);
  EXPECT_EQ(device->Count(GpuNullCall::SetProgram), 0u);
  EXPECT_EQ(device->Count(GpuNullCall::SetTexture), 0u);
  EXPECT_EQ(Shader_Active(), nullptr);
  Texture_Free(slot);
}

TEST_F(ShaderUniformsTest, TextureStagesAndTexelSizes) {
  uint32_t pixels[4] = {};
  int slot = Texture_CreateFromImage(2, 2, pixels, sizeof(pixels));
  ASSERT_GE(slot, 0);
  device->ClearLog();
  // Stage 9 is out of range and is ignored without an error, even with a valid texture.
  calls.Call("texture_set_stage", {9, slot});
  EXPECT_EQ(device->Count(GpuNullCall::SetTexture), 0u);
  calls.Call("texture_set_stage", {1, slot});
  // A texture of -1 clears the stage: the device is told to bind 0 there, rather than being left
  // alone.
  calls.Call("texture_set_stage", {0, -1});
  auto binds = device->Of(GpuNullCall::SetTexture);
  ASSERT_EQ(binds.size(), 2u);
  EXPECT_EQ(binds[0]->a, 1u);
  EXPECT_EQ(binds[0]->b, Texture_GetDeviceTexture(slot)->texture);
  EXPECT_EQ(binds[1]->a, 0u);
  EXPECT_EQ(binds[1]->b, 0u);

  // The sizes come from the device texture itself, not from the 2 by 2 image, so the test holds
  // even if the two differ.
  const DeviceTexture* texture = Texture_GetDeviceTexture(slot);
  EXPECT_EQ(calls.Call("texture_get_texel_width", {slot}), 1.0 / texture->Width());
  EXPECT_EQ(calls.Call("texture_get_texel_height", {slot}), 1.0 / texture->Height());
  // For -1 and for 5000 the answer is 1.0 with no error, unlike the 5 in the test above, which is
  // reported as an illegal texture.
  EXPECT_EQ(calls.Call("texture_get_texel_width", {-1}), 1.0);
  EXPECT_EQ(calls.Call("texture_get_texel_height", {5000}), 1.0);  // no such page entry
  EXPECT_EQ(calls.TakeErrors(), "");
  Texture_Free(slot);
}

}  // namespace
