// HLSL pairs through the real compiler onto the recording device: compile errors of either
// program and where they are reported, shaders without programs, a pair that does not link, and
// the constant table the compiler describes.
#include <filesystem>
#include <fstream>

#include "../Graphics_Fixture.h"
#include "Shader_Fixture.h"
#include "platform/shader/Shader_Compiler.h"
#include "platform/shader/glslang/Shader_GlslangCompiler.h"
#include "support/Source_Path.h"

namespace {

class ShaderCompileTest : public NullDeviceTest {
 protected:
  ShaderCalls calls;

  // Code_Error_LastShown returns null while no error has been shown, and a std::string must not be
  // built from null, so that case becomes an empty text.
  static std::string Shown() { return Code_Error_LastShown() ? Code_Error_LastShown() : ""; }
};

const char* kBrokenVertex = "float4 main(float3 p : POSITION) : POSITION { return float4(p, 1.0) * missing; }";
const char* kBrokenPixel = "float4 main() : COLOR0 { return float4(1.0, 0.0 0.0, 1.0); }";

// A vertex error goes through two stages. Making the shader stores the text and writes it to the
// output, with no error shown; shader_set then shows it as fatal, marks the run as stopped and
// leaves program 0 on the device.
TEST_F(ShaderCompileTest, VertexErrorIsKeptAtLoadAndReportedAsFatalWhenSelected) {
  int32_t shader = ShaderCalls::Make("bad", kBrokenVertex, kPassPixel);
  const CShader* s = Shader_Lookup(shader);
  EXPECT_TRUE(s->hasError);
  EXPECT_FALSE(s->errorInFragment);
  EXPECT_NE(s->errorText.find("missing"), std::string::npos) << s->errorText;
  EXPECT_NE(calls.output.text.find("Error in vertex shader \"bad\":\n\n " + s->errorText), std::string::npos);
  EXPECT_EQ(Code_Error_LastShown(), nullptr);
  EXPECT_EQ(calls.Call("shader_is_compiled", {shader}), 0);

  device->ClearLog();
  calls.Call("shader_set", {shader});
  EXPECT_NE(Shown().find("FATAL ERROR in Vertex Shader compilation\n\nShaderName: bad\n\n\n" + s->errorText),
            std::string::npos)
      << Shown();
  EXPECT_TRUE(Code_Error_Stopped());
  EXPECT_EQ(device->program, 0u);
  EXPECT_EQ(g_BaseTextureStage, 0);
}

// No shader_set is needed here: unlike a vertex error, a pixel error is shown as fatal from within
// Make.
TEST_F(ShaderCompileTest, PixelErrorIsReportedAsFatalWhileLoading) {
  int32_t shader = ShaderCalls::Make("badpixel", kPassVertex, kBrokenPixel);
  const CShader* s = Shader_Lookup(shader);
  EXPECT_TRUE(s->errorInFragment);
  EXPECT_FALSE(s->compiled);
  EXPECT_NE(calls.output.text.find("Error in fragment shader \"badpixel\"\n\n " + s->errorText), std::string::npos);
  EXPECT_NE(Shown().find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: badpixel\n\n\n" + s->errorText),
            std::string::npos)
      << Shown();
  EXPECT_EQ(g_CurrentEvent.eventType, 0);  // the shader context ends with the compile
}

TEST_F(ShaderCompileTest, ShaderWithoutBothProgramsDrawsWithTheFixedFunctionStages) {
  std::array<std::string, 8> sources;
  sources[4] = kPassVertex;
  CShader* shader = Shader_Create("half", 1, sources, {});
  // False means here that no program was made, not that something failed: hasError stays off and
  // shader_is_compiled still gives 1, so that 1 does not prove that a program exists.
  EXPECT_FALSE(Shader_Compile(shader));
  EXPECT_FALSE(shader->hasError);
  EXPECT_EQ(calls.Call("shader_is_compiled", {shader->index}), 1);
  calls.Call("shader_set", {shader->index});
  EXPECT_EQ(Shader_Active(), shader);
  EXPECT_EQ(device->program, 0u);
  EXPECT_EQ(calls.Call("shader_get_uniform", {shader->index, "qv_Matrices"}), -1);
  EXPECT_EQ(calls.TakeErrors(), "");
}

TEST_F(ShaderCompileTest, PairTheDeviceCannotLinkStaysUncompiled) {
  // Both programs compile, and the recording device then refuses to join them. The link text
  // becomes the shader's error, and shader_is_compiled gives 0 as it does for a compile error.
  device->failProgramCreation = true;
  int32_t shader = ShaderCalls::Make("unlinked", kPassVertex, kPassPixel);
  const CShader* s = Shader_Lookup(shader);
  EXPECT_TRUE(s->hasError);
  EXPECT_EQ(s->errorText, "link failed");
  EXPECT_EQ(calls.Call("shader_is_compiled", {shader}), 0);
}

TEST_F(ShaderCompileTest, ConstantTableKeepsTheRegisterModelOfEachDeclaration) {
  // main reads every constant, as a compiler may leave unread ones out of its table, and takes the
  // arrays at their last element so that their full length is in use.
  const char* vertex = R"(
float4x4 qv_Matrices[5];
float a;
float2 b;
bool flag;
int count;
float3x2 columns;
row_major float3x2 rows;
float list[3];
struct VSOut { float4 pos : POSITION; float4 col : COLOR0; };
VSOut main(float3 p : POSITION) {
  VSOut o;
  o.pos = mul(qv_Matrices[4], float4(p, 1.0));
  o.col = float4(a, b.x + columns[2].y + rows[2].y + list[2], flag ? 1.0 : 0.0, count);
  return o;
}
)";
  const char* pixel = R"(
sampler2D qv_BaseTexture;
sampler2D extra : register(s3);
float4 main(float4 col : COLOR0) : COLOR0 { return col * tex2D(qv_BaseTexture, col.xy) * tex2D(extra, col.zw); }
)";
  int32_t shader = ShaderCalls::Make("table", vertex, pixel);
  const CShader* s = Shader_Lookup(shader);
  ASSERT_TRUE(s->compiled) << s->errorText;
  struct Expected {
    const char* name;
    bool vertex;
    ShaderValueKind kind;
    // registers counts the whole constant and components what each register holds. Five 4x4
    // matrices take 5 * 4 = 20 registers. A float3x2 kept by columns takes 2 registers of 3
    // components, kept by rows 3 registers of 2. The float list takes 3 registers of 1, as each
    // array element starts a new register.
    uint32_t parameterClass, registers, components, rows, columns, elements;
  } expected[] = {
      {"qv_Matrices", true, ShaderValueKind::Float, ShaderClass::MatrixColumns, 20, 4, 4, 4, 5},
      {"a", true, ShaderValueKind::Float, ShaderClass::Scalar, 1, 1, 1, 1, 1},
      {"b", true, ShaderValueKind::Float, ShaderClass::Vector, 1, 2, 1, 2, 1},
      {"flag", true, ShaderValueKind::Bool, ShaderClass::Scalar, 1, 1, 1, 1, 1},
      {"count", true, ShaderValueKind::Int, ShaderClass::Scalar, 1, 1, 1, 1, 1},
      {"columns", true, ShaderValueKind::Float, ShaderClass::MatrixColumns, 2, 3, 3, 2, 1},
      {"rows", true, ShaderValueKind::Float, ShaderClass::MatrixRows, 3, 2, 3, 2, 1},
      {"list", true, ShaderValueKind::Float, ShaderClass::Scalar, 3, 1, 1, 1, 3},
      {"qv_BaseTexture", false, ShaderValueKind::Sampler, ShaderClass::Object, 1, 0, 1, 1, 1},
      {"extra", false, ShaderValueKind::Sampler, ShaderClass::Object, 1, 0, 1, 1, 1},
  };
  const std::vector<ShaderUniform>& uniforms = s->compiled->uniforms;
  // A mismatch has to end the test here, because the loop indexes expected by the position in
  // uniforms. The order is part of the check: vertex constants as declared, then the samplers.
  ASSERT_EQ(uniforms.size(), std::size(expected));
  for (size_t i = 0; i < uniforms.size(); ++i) {
    const ShaderUniform& u = uniforms[i];
    const Expected& e = expected[i];
    EXPECT_EQ(u.name, e.name);
    EXPECT_EQ(u.vertexStage, e.vertex) << e.name;
    EXPECT_EQ(u.placement.kind, e.kind) << e.name;
    EXPECT_EQ(u.parameterClass, e.parameterClass) << e.name;
    EXPECT_EQ(u.registerCount, static_cast<int32_t>(e.registers)) << e.name;
    EXPECT_EQ(u.placement.componentsPerRegister, e.components) << e.name;
    EXPECT_EQ(u.placement.rows, e.rows) << e.name;
    EXPECT_EQ(u.columns, e.columns) << e.name;
    EXPECT_EQ(u.elements, e.elements) << e.name;
  }
  // Registers of different constants never share a byte.
  for (size_t i = 1; i + 2 < uniforms.size(); ++i)
    EXPECT_GE(uniforms[i].placement.offset, uniforms[i - 1].placement.offset + 4) << uniforms[i].name;
  EXPECT_EQ(uniforms[9].registerIndex, 3);
  EXPECT_NE(uniforms[8].registerIndex, 3);
  EXPECT_EQ(s->baseTextureSampler, uniforms[8].registerIndex);
  // builtinUniforms holds positions in uniforms: qv_Matrices stands first, and -1 marks a built-in
  // the program does not declare.
  EXPECT_EQ(s->builtinUniforms[SHADER_MATRICES], 0);
  EXPECT_EQ(s->builtinUniforms[SHADER_AMBIENT_COLOUR], -1);
}

}  // namespace

namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// A vertex program whose position's w is the expression, after the statements.
std::string VertexWith(const std::string& expression, const std::string& statements = "") {
  return "float4 main(float3 p : POSITION) : POSITION { float w = p.x; " + statements + " return float4(p, " +
         expression + "); }";
}

}  // namespace

TEST_F(ShaderCompileTest, ProgramsBeyondTheCompilersBoundsFailAsCompileErrorsNamingTheBound) {
  // P1 is (P0), P2 is (P1) and so on, so P300 becomes w inside 300 pairs of parentheses. The
  // source itself shows no such depth; it appears only after expansion.
  std::string macros = "#define P0 w\n";
  for (int i = 1; i <= 300; ++i) macros += "#define P" + std::to_string(i) + " (P" + std::to_string(i - 1) + ")\n";
  // Five cases go past the depth of 256 and the last one past the length: w and 100,000 times +w
  // make 200,001 bytes without any nesting. The blank after each minus matters, since two signs
  // side by side would read as the decrement operator.
  const struct {
    const char* what;
    std::string vertex;
    const char* bound;
  } cases[] = {
      {"5000 nested parentheses", VertexWith(Repeat("(", 5000) + "w" + Repeat(")", 5000)),
       "the program nests deeper than the 256 levels"},
      {"50000 nested braces", VertexWith("w", Repeat("{", 50000) + Repeat("}", 50000)),
       "the program nests deeper than the 256 levels"},
      {"an else-if chain of 3000", VertexWith("w", Repeat("if (w > 1) { w = 0; } else ", 3000) + "w = 1;"),
       "nests deeper than the 256 levels"},
      {"5000 prefix minus signs", VertexWith(Repeat("- ", 5000) + "w"), "nests deeper than the 256 levels"},
      {"macros that nest when expanded", macros + VertexWith("P300"),
       "the program with its macros expanded nests deeper than the 256 levels"},
      {"one expression of 200 KB", VertexWith("w" + Repeat("+w", 100000)), "is longer than the 131072 bytes"},
  };
  for (const auto& c : cases) {
    const CShader* s = Shader_Lookup(ShaderCalls::Make("hostile", c.vertex, kPassPixel));
    EXPECT_TRUE(s->hasError) << c.what;
    EXPECT_FALSE(s->compiled) << c.what;
    EXPECT_NE(s->errorText.find(c.bound), std::string::npos) << c.what << ": " << s->errorText;
    EXPECT_NE(s->errorText.find("shader compiler accepts"), std::string::npos) << c.what;
  }
  // The errors are all in vertex programs, which are shown only when the shader is selected, so
  // nothing has been shown after six failures.
  EXPECT_EQ(Code_Error_LastShown(), nullptr);
  EXPECT_TRUE(Shader_Lookup(ShaderCalls::Make("good", kPassVertex, kPassPixel))->compiled);
}

// Within the bounds the compiler may still recurse deeper than a thread's usual stack holds, and
// the length counts what the author wrote, not the blanks the preprocessor puts between tokens.
TEST_F(ShaderCompileTest, DeepProgramsWithinTheBoundsCompile) {
  // The dense statements are 12,800 * 8 = 102,400 bytes, under the 131,072 allowed. With a blank
  // after each of their 8 tokens they would count as 204,800, so the case fails if the
  // preprocessor's output is what gets measured. The 250 parentheses stand inside main's braces
  // and the float4 call, which leaves few of the 256 levels.
  const struct {
    const char* what;
    std::string vertex;
  } cases[] = {
      {"250 nested parentheses", VertexWith(Repeat("(", 250) + "w" + Repeat(")", 250))},
      {"an else-if chain of 200", VertexWith("w", Repeat("if (w > 1) w = 0; else ", 200) + "w = 1;")},
      {"one expression of 30000 additions", VertexWith("w" + Repeat("+w", 30000))},
      {"100 KB of dense statements without macros", VertexWith("w", Repeat("w=w*w+1;", 12800))},
  };
  for (const auto& c : cases) {
    const CShader* s = Shader_Lookup(ShaderCalls::Make("deep", c.vertex, kPassPixel));
    EXPECT_TRUE(s->compiled) << c.what << ": " << s->errorText;
  }
}

TEST_F(ShaderCompileTest, ProgramThatStopsTheCompilerIsACompileErrorAndTheNextCompiles) {
  // The front end stops on a global declared again with another type.
  const CShader* s = Shader_Lookup(ShaderCalls::Make("stops", std::string("int a; float a;\n") + kPassVertex, kPassPixel));
  EXPECT_TRUE(s->hasError);
  EXPECT_NE(s->errorText.find("ERROR: the shader compiler stopped on this program"), std::string::npos)
      << s->errorText;
  EXPECT_TRUE(Shader_Lookup(ShaderCalls::Make("good", kPassVertex, kPassPixel))->compiled);
}

// A macro whose expansion doubles level after level: 1000 characters doubled 22 times would be
// 4 GB of text. The bomb spends processor time as it grows, and on a busy machine slowly: the
// other bounds are put out of its reach, so that only the memory bound can end it.
TEST_F(ShaderCompileTest, MacroBombEndsAtTheCompilersMemoryBound) {
  ShaderProcessLimits limits;
  limits.seconds = 3600;
  limits.cpuSeconds = 3600;
  // 256 << 20 is 268,435,456 bytes, the 256 MB that the expected text names; the two have to
  // change together.
  limits.memoryBytes = size_t{256} << 20;
  ShaderGlslang_SetLimits(&limits);
  // The limits would outlast this test, so a destructor takes them back, also when the test is
  // left early. restore is declared after limits and is therefore destroyed first, while limits
  // still exists.
  struct Restore {
    ~Restore() { ShaderGlslang_SetLimits(nullptr); }
  } restore;
  std::string bomb = "#define A0 " + Repeat("a", 1000) + "\n";
  for (int i = 1; i <= 22; ++i)
    bomb += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
  // Defining the macros expands nothing; this one use of A22 sets off the doubling, from a source
  // of less than 2 KB.
  bomb += "float4 main() : COLOR0 { return A22; }";
  const CShader* s = Shader_Lookup(ShaderCalls::Make("bomb", kPassVertex, bomb));
  EXPECT_FALSE(s->compiled);
  EXPECT_EQ(s->errorText,
            "ERROR: the shader compiler needed more than the 256 MB of memory it may take for one program\n");
  EXPECT_TRUE(Shader_Lookup(ShaderCalls::Make("good", kPassVertex, kPassPixel))->compiled);
}

// Programs found to crash the front end: each fails its own compile, and the process goes on.
// Before a NUL byte is a vertex program, after it a pixel program (the fuzz target's form).
TEST_F(ShaderCompileTest, ProgramsThatCrashTheFrontEndFailTheirOwnCompile) {
  std::string folder = testsupport::SourcePath("tests/fuzz/shdr_compile_fuzz/crashes");
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t nul = text.find('\0');
    // A file without a NUL is a pixel program as a whole and gets the plain vertex program as its
    // partner.
    std::string vertex = nul == std::string::npos ? kPassVertex : text.substr(0, nul);
    std::string pixel = nul == std::string::npos ? text : text.substr(nul + 1);
    const CShader* s = Shader_Lookup(ShaderCalls::Make("crashing", vertex, pixel));
    EXPECT_FALSE(s->compiled) << entry.path();
    // The expected text stops before the signal's number, so any signal counts, but an ordinary
    // compile error does not.
    EXPECT_NE(s->errorText.find("ERROR: the shader compiler stopped on this program (signal "), std::string::npos)
        << entry.path() << ": " << s->errorText;
    ++count;
  }
  // An empty folder would run the loop zero times and pass without testing anything.
  EXPECT_GT(count, 0);
  EXPECT_TRUE(Shader_Lookup(ShaderCalls::Make("good", kPassVertex, kPassPixel))->compiled);
}

// Quitting while the game loads: the shaders stay uncompiled, with no error kept, logged or
// reported.
TEST_F(ShaderCompileTest, QuittingLeavesTheShadersUncompiledWithoutAWord) {
  // The check is a lambda without captures, so it cannot reach an ordinary local and the counter
  // is static. It is set to 0 by hand because a static keeps its value when the test is repeated
  // in one process.
  static int s_asked = 0;
  s_asked = 0;
  ShaderCompiler_SetStopCheck([] { return ++s_asked > 0; });
  calls.output.text.clear();
  // The pixel program is the broken one, which would normally be logged and shown as fatal during
  // Make, so the silence checked below is due to the stop.
  const CShader* s = Shader_Lookup(ShaderCalls::Make("quitting", kPassVertex, kBrokenPixel));
  // The check asks to stop every time, so it has to be removed before any other shader is
  // compiled.
  ShaderCompiler_SetStopCheck(nullptr);
  EXPECT_GT(s_asked, 0);
  EXPECT_FALSE(s->compiled);
  EXPECT_FALSE(s->hasError);
  EXPECT_EQ(calls.output.text, "");
  EXPECT_EQ(Shown(), "");
}
