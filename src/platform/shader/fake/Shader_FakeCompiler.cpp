/*
 * Answers a compile from prepared data: the call records the source text, then copies the stage's
 * stored result out, and two helpers build constant descriptions for such results.
 */
#include "platform/shader/fake/Shader_FakeCompiler.h"

bool CShaderFakeCompiler::Compile(ShaderStage stage, const char* source, size_t length, const char*,
                                  ShaderCompileResult& out) {
  sources.emplace_back(source ? std::string(source, length) : std::string());
  const Answer& answer = stage == ShaderStage::Vertex ? vertex : pixel;
  out = answer.result;
  return answer.ok;
}

// More than one register makes a four-column matrix, a single one a vector. First 4 and registers
// 4 give offset 64, 64 bytes and an element stride of 64.
ShaderConstantInfo CShaderFakeCompiler::FloatConstant(const char* name, uint32_t first, uint32_t registers) {
  ShaderConstantInfo c;
  c.name = name;
  c.parameterClass = registers > 1 ? ShaderClass::MatrixColumns : ShaderClass::Vector;
  c.rows = registers > 1 ? 4 : 1;
  c.columns = 4;
  c.bytes = 16 * registers;
  c.registerIndex = first;
  c.registerCount = registers;
  c.offset = first * 16;
  c.registersPerElement = registers;
  c.elementStride = 16 * registers;
  c.componentsPerRegister = 4;
  return c;
}

ShaderConstantInfo CShaderFakeCompiler::SamplerConstant(const char* name, uint32_t stage) {
  ShaderConstantInfo c;
  c.name = name;
  c.kind = ShaderValueKind::Sampler;
  c.parameterClass = ShaderClass::Object;
  c.parameterType = ShaderType::Sampler2D;
  c.registerIndex = stage;
  c.registerCount = 1;
  c.componentsPerRegister = 0;
  c.deviceName = name;
  return c;
}
