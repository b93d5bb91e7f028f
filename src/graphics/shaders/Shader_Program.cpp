/*
 * Compiles a shader's vertex and pixel texts, joins them into one device program, and writes
 * values into the constants of the current one. Shader_Compile runs the stages in order and stores
 * the result. Shader_BuildUniforms then flattens both constant tables into one list, whose
 * positions are the uniform indices. The setters look an index up in the shader held by g_current,
 * so Shader_SetCurrent must come first and an index must not be carried over to another shader.
 * They all end in WriteRegisters, which converts the values to the stored layout.
 */
#include "graphics/shaders/Shader_Program.h"

#include <cstring>

#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "core/values/Number_Convert.h"
#include "graphics/device/Graphics_Device.h"

namespace {

// Borrowed, not owned: it has to be replaced or set to null before the shader it points to is
// destroyed.
CShader* g_current = nullptr;

// The order must match ShaderBuiltinUniform, because Shader_BuildUniforms uses one counter for
// both this array and builtinUniforms.
constexpr const char* kBuiltinNames[SHADER_BUILTIN_COUNT] = {"qv_Matrices",        "qv_Lights_Direction",
                                                             "qv_Lights_PosRange", "qv_Lights_Colour",
                                                             "qv_AmbientColour",   "qv_LightingEnabled"};

// The error context of a report about a shader, restored afterwards.
class ShaderErrorContext {
 public:
  // The saved copy is taken before any field changes. The name is stored as a pointer into the
  // shader, so the shader must outlive this object.
  ShaderErrorContext(const CShader* shader, bool fragment) : m_saved(g_CurrentEvent) {
    g_CurrentEvent.eventType = kEventContextShader;
    g_CurrentEvent.shaderName = shader->name.c_str();
    g_CurrentEvent.shaderIsFragment = fragment;
  }
  ~ShaderErrorContext() { g_CurrentEvent = m_saved; }
  ShaderErrorContext(const ShaderErrorContext&) = delete;
  ShaderErrorContext& operator=(const ShaderErrorContext&) = delete;

 private:
  CurrentEventContext m_saved;
};

void KeepError(CShader* shader, const std::string& messages, bool fragment) {
  shader->hasError = true;
  shader->errorText = messages.empty() ? "D3DXCompile failed - result\n" : messages;
  shader->errorInFragment = fragment;
}

// Fails also when the text compiles but its constants need more than kGpuConstantBytes. A pixel
// error is reported at once, while a vertex error is only logged here and reported when the shader
// is made current.
bool CompileStage(CShader* shader, ShaderStage stage, ShaderCompileResult& out) {
  const std::string& source = shader->sources[stage == ShaderStage::Vertex ? 4 : 5];
  bool ok = ShaderCompiler_Get()->Compile(stage, source.data(), source.size(), "main", out) &&
            out.constantBytes <= kGpuConstantBytes;
  if (ok) return true;
  // Quitting while the game loads: the shader stays uncompiled, with nothing to report.
  if (out.abandoned) return false;
  bool fragment = stage == ShaderStage::Pixel;
  KeepError(shader, out.messages, fragment);
  if (fragment) {
    g_pConsoleOutput->Log("Error in fragment shader \"%s\"\n\n %s\n", shader->name.c_str(), shader->errorText.c_str());
    Shader_ReportError(shader);
  } else {
    g_pConsoleOutput->Log("Error in vertex shader \"%s\":\n\n %s\n", shader->name.c_str(), shader->errorText.c_str());
  }
  return false;
}

// The two programs as one device program. A pair that does not link keeps the device's text as
// a vertex error: the values the vertex program hands on are what failed to meet.
bool MakeDeviceProgram(CShader* shader, ShaderD3D& d3d, const ShaderCompileResult& vertex,
                       const ShaderCompileResult& pixel) {
  // Without a device the compile still succeeds with program 0, so the uniform table gets built
  // and look-ups work.
  if (!g_pGpuDevice) return true;
  // The entries hold pointers into the name strings of the two compile results, so those must not
  // be moved or changed before CreateProgram returns.
  std::vector<GpuProgramSampler> samplers;
  for (const auto* constants : {&vertex.constants, &pixel.constants})
    for (const ShaderConstantInfo& c : *constants)
      if (c.kind == ShaderValueKind::Sampler) samplers.push_back({c.deviceName.c_str(), c.registerIndex});
  GpuProgramDesc desc;
  desc.vertexCode = vertex.code.c_str();
  desc.pixelCode = pixel.code.c_str();
  desc.samplers = samplers.data();
  desc.samplerCount = static_cast<int>(samplers.size());
  std::string error;
  d3d.program = g_pGpuDevice->CreateProgram(desc, &error);
  if (d3d.program) return true;
  KeepError(shader, error, false);
  g_pConsoleOutput->Log("Error in vertex shader \"%s\":\n\n %s\n", shader->name.c_str(), shader->errorText.c_str());
  return false;
}

// The one gate for all setters. Samplers are refused because WriteRegisters writes constant buffer
// data, while a sampler is bound by its register index.
const ShaderUniform* WritableUniform(int32_t index) {
  if (index < 0 || !g_current || !g_current->compiled) return nullptr;
  const std::vector<ShaderUniform>& uniforms = g_current->compiled->uniforms;
  if (static_cast<size_t>(index) >= uniforms.size()) return nullptr;
  const ShaderUniform& u = uniforms[static_cast<size_t>(index)];
  return u.placement.kind == ShaderValueKind::Sampler ? nullptr : &u;
}

// Puts register data (four components a register, `count` values, 0 past them) into the
// uniform's registers, converted to how the program stores them. Never more registers than the
// uniform has.
template <class Value>
void WriteRegisters(const ShaderUniform& u, const Value* values, size_t count, size_t registers) {
  const ShaderConstantInfo& p = u.placement;
  // A constant with no registers per element would cause a division by zero in the loop below.
  if (!g_pGpuDevice || p.registersPerElement == 0) return;
  size_t limit = static_cast<size_t>(u.registerCount);
  if (registers > limit) registers = limit;
  uint32_t stage = u.vertexStage ? GpuShaderStage::Vertex : GpuShaderStage::Pixel;
  // Capped at four, which is what the 16-byte buffer holds.
  uint32_t components = p.componentsPerRegister > 4 ? 4 : p.componentsPerRegister;
  for (size_t r = 0; r < registers; ++r) {
    // With 4 registers per element, an element stride of 64 and a register stride of 16, register
    // 6 is element 1, row 2, and lands at p.offset + 64 + 32.
    uint32_t element = static_cast<uint32_t>(r / p.registersPerElement);
    uint32_t inElement = static_cast<uint32_t>(r % p.registersPerElement);
    uint32_t offset = p.offset + element * p.elementStride + inElement * p.registerStride;
    uint8_t bytes[16] = {};
    for (uint32_t c = 0; c < components; ++c) {
      // The input is always four values wide, whatever the program stores. For a three-component
      // constant, values 3, 7 and so on are skipped, and register 1 starts at value 4.
      size_t at = r * 4 + c;
      // A double holds every float and every 32-bit integer exactly, so one path serves both value
      // types.
      double value = at < count ? static_cast<double>(values[at]) : 0.0;
      if (p.kind == ShaderValueKind::Float) {
        float f = static_cast<float>(value);
        std::memcpy(bytes + c * 4, &f, 4);
      } else {
        // For a Bool any value but 0 becomes 1, so 0.5 counts as true, whereas an integer constant
        // drops the fraction.
        int32_t i = p.kind == ShaderValueKind::Bool ? (value != 0.0 ? 1 : 0) : Convert::TruncToInt32(value);
        std::memcpy(bytes + c * 4, &i, 4);
      }
    }
    // Only the components in use are sent, so whatever the program keeps in the rest of the
    // register is left alone.
    g_pGpuDevice->SetShaderConstants(stage, offset, bytes, components * 4);
  }
}

// Zeroes the arguments from position n on: n = 2 with 1, 2, 3, 4 sends 1, 2, 0, 0. The first value
// is sent for any n. Only the first register gets these values, and further registers of the
// uniform are set to 0.
template <class Value>
bool SetFour(int32_t index, int n, Value a, Value b, Value c, Value d) {
  const ShaderUniform* u = WritableUniform(index);
  if (!u) return false;
  const Value values[4] = {a, n > 1 ? b : Value(0), n > 2 ? c : Value(0), n > 3 ? d : Value(0)};
  WriteRegisters(*u, values, 4, static_cast<size_t>(u->registerCount));
  return true;
}

// Covers the whole uniform, not just the values given: 4 values for an 8-register array fill the
// first register and zero the other 7. A null pointer is accepted only with a count of 0.
template <class Value>
bool SetArray(int32_t index, const Value* values, size_t count) {
  const ShaderUniform* u = WritableUniform(index);
  if (!u || (!values && count)) return false;
  WriteRegisters(*u, values, count, static_cast<size_t>(u->registerCount));
  return true;
}

}  // namespace

// The program handle is released only while the device exists. Setting it to 0 lets the destructor
// run after an explicit call without releasing it twice.
void ShaderD3D::Release() {
  if (program && g_pGpuDevice) g_pGpuDevice->ReleaseProgram(program);
  program = 0;
  uniforms.clear();
  vertexConstants.clear();
  pixelConstants.clear();
}

bool Shader_Compile(CShader* shader) {
  if (!shader || shader->sources[4].empty() || shader->sources[5].empty()) return false;
  int32_t savedEvent = g_CurrentEvent.eventType;
  g_CurrentEvent.eventType = kEventContextShader;
  auto d3d = std::make_unique<ShaderD3D>();
  ShaderCompileResult vertex, pixel;
  // The order matters: a failed vertex stage skips the pixel stage, and the device program needs
  // the code of both.
  bool ok = CompileStage(shader, ShaderStage::Vertex, vertex) && CompileStage(shader, ShaderStage::Pixel, pixel) &&
            MakeDeviceProgram(shader, *d3d, vertex, pixel);
  // Restored before the result is tested, so a failed compile does not leave the shader event type
  // behind.
  g_CurrentEvent.eventType = savedEvent;
  if (!ok) return false;
  // Moved only now, since linking reads the sampler constants and their names.
  d3d->vertexConstants = std::move(vertex.constants);
  d3d->pixelConstants = std::move(pixel.constants);
  shader->compiled = std::move(d3d);
  Shader_BuildUniforms(shader);
  return true;
}

// Needs shader->compiled to be set. The handle restarts for each program while the index runs on:
// with 3 vertex constants, the first pixel constant has handle 0 and index 3.
void Shader_BuildUniforms(CShader* shader) {
  ShaderD3D& d3d = *shader->compiled;
  d3d.uniforms.clear();
  d3d.uniforms.reserve(d3d.vertexConstants.size() + d3d.pixelConstants.size());
  for (const auto* table : {&d3d.vertexConstants, &d3d.pixelConstants}) {
    int32_t handle = 0;
    for (const ShaderConstantInfo& c : *table) {
      ShaderUniform u;
      u.name = c.name;
      u.handle = handle++;
      u.vertexStage = table == &d3d.vertexConstants;
      u.registerIndex = static_cast<int32_t>(c.registerIndex);
      u.registerCount = static_cast<int32_t>(c.registerCount);
      u.parameterClass = c.parameterClass;
      u.parameterType = c.parameterType;
      u.bytes = c.bytes;
      u.columns = c.columns;
      u.elements = c.elements;
      u.placement = c;
      d3d.uniforms.push_back(std::move(u));
    }
  }
  // These look-ups search the list just filled, so they must follow the loop. Names that are not
  // found are stored as -1.
  shader->baseTextureSampler = Shader_FindSamplerRegister(shader, "qv_BaseTexture");
  for (int i = 0; i < SHADER_BUILTIN_COUNT; ++i)
    shader->builtinUniforms[i] = Shader_FindUniform(shader, kBuiltinNames[i]);
}

int32_t Shader_FindUniform(const CShader* shader, const char* name) {
  if (!shader || !shader->compiled || !name) return -1;
  const std::vector<ShaderUniform>& uniforms = shader->compiled->uniforms;
  // The underscore form is searched through the whole list first, so "_name" in the pixel program
  // wins over "name" in the vertex program. If both programs have the same form, the vertex one is
  // returned.
  const std::string forms[2] = {std::string("_") + name, name};
  for (const std::string& wanted : forms) {
    for (size_t i = 0; i < uniforms.size(); ++i)
      if (uniforms[i].name == wanted) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t Shader_FindSamplerRegister(const CShader* shader, const char* name) {
  int32_t index = Shader_FindUniform(shader, name);
  return index < 0 ? -1 : shader->compiled->uniforms[static_cast<size_t>(index)].registerIndex;
}

void Shader_ReportError(const CShader* shader) {
  // A local object, so that the shader's name and stage are in the context during the report and
  // the old context returns afterwards.
  ShaderErrorContext context(shader, shader->errorInFragment);
  Code_Error_Report(shader->errorText.c_str(), true);
}

// The shader is remembered even when it has an error or was not compiled; the device then gets
// program 0, and the setters return false as long as there is no compiled data.
void Shader_SetCurrent(CShader* shader) {
  g_current = shader;
  GpuProgramId program = 0;
  if (shader && shader->hasError)
    Shader_ReportError(shader);
  else if (shader && shader->compiled)
    program = shader->compiled->program;
  if (g_pGpuDevice) g_pGpuDevice->SetProgram(program);
}

CShader* Shader_GetCurrent() { return g_current; }

bool Shader_SetUniformF(int32_t index, int n, float a, float b, float c, float d) {
  return SetFour(index, n, a, b, c, d);
}

bool Shader_SetUniformI(int32_t index, int n, int32_t a, int32_t b, int32_t c, int32_t d) {
  return SetFour(index, n, a, b, c, d);
}

// Shares the integer path; a Bool constant is reduced to 0 or 1 in WriteRegisters.
bool Shader_SetUniformB(int32_t index, int n, int32_t a, int32_t b, int32_t c, int32_t d) {
  return SetFour(index, n, a, b, c, d);
}

bool Shader_SetUniformFArray(int32_t index, const float* values, size_t count) {
  return SetArray(index, values, count);
}

bool Shader_SetUniformIArray(int32_t index, const int32_t* values, size_t count) {
  return SetArray(index, values, count);
}

// Unlike the array setters, this writes just 4 registers per matrix: m = 5 sends 80 floats to 20
// registers. A shorter uniform cuts the data off, and a longer one keeps its remaining registers
// unchanged.
bool Shader_SetUniformMatrices(int32_t index, int m, const float* matrices) {
  const ShaderUniform* u = WritableUniform(index);
  if (!u || m < 1 || !matrices) return false;
  WriteRegisters(*u, matrices, static_cast<size_t>(m) * 16, static_cast<size_t>(m) * 4);
  return true;
}
