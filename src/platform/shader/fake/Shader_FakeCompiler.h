// A compiler that compiles nothing: each stage answers with the result the test gave it, so the
// constant table, the uniform look-ups and the writers can be checked without a real compiler.
#pragma once
#include <string>
#include <vector>

#include "platform/shader/Shader_Compiler.h"

class CShaderFakeCompiler : public IShaderCompiler {
 public:
  struct Answer {
    bool ok = true;
    ShaderCompileResult result;
  };
  Answer vertex, pixel;
  // The sources compiled so far, in order.
  std::vector<std::string> sources;

  bool Compile(ShaderStage stage, const char* source, size_t length, const char* entryPoint,
               ShaderCompileResult& out) override;

  // A float constant of `registers` registers of four components at register `first`.
  static ShaderConstantInfo FloatConstant(const char* name, uint32_t first, uint32_t registers);
  static ShaderConstantInfo SamplerConstant(const char* name, uint32_t stage);
};
