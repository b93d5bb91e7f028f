// Game shaders: the shader record, its compiled program with the table of its constants
// (uniforms), the built-in uniform look-up, the current program of the device, and the writers
// that put uniform values into the device's constant buffers.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/Gpu_Device.h"
#include "platform/shader/Shader_Compiler.h"

// One constant of either program. A uniform index is the position in ShaderD3D::uniforms: the
// vertex program's constants first, in the order of its table, then the pixel program's.
struct ShaderUniform {
  std::string name;
  int32_t handle = 0;  // position in its own program's table
  bool vertexStage = true;
  int32_t registerIndex = 0, registerCount = 0;
  uint32_t parameterClass = 0, parameterType = 0, bytes = 0, columns = 0, elements = 0;
  ShaderConstantInfo placement;
};

struct ShaderD3D {
  GpuProgramId program = 0;  // 0 without a device
  std::vector<ShaderConstantInfo> vertexConstants, pixelConstants;
  std::vector<ShaderUniform> uniforms;
  ShaderD3D() = default;
  ShaderD3D(const ShaderD3D&) = delete;
  ShaderD3D& operator=(const ShaderD3D&) = delete;
  ~ShaderD3D() { Release(); }
  void Release();
};

// The built-in uniforms, in the order of CShader::builtinUniforms.
enum ShaderBuiltinUniform {
  SHADER_MATRICES,
  SHADER_LIGHTS_DIRECTION,
  SHADER_LIGHTS_POSRANGE,
  SHADER_LIGHTS_COLOUR,
  SHADER_AMBIENT_COLOUR,
  SHADER_LIGHTING_ENABLED,
  SHADER_BUILTIN_COUNT
};

class CShader {
 public:
  int32_t index = 0;
  std::string name;
  int32_t kind = 0;
  std::array<std::string, 8> sources;  // a missing text is empty
  bool hasError = false;
  std::string errorText;
  bool errorInFragment = false;
  std::vector<std::string> attributes;
  std::unique_ptr<ShaderD3D> compiled;
  int32_t baseTextureSampler = -1;
  std::array<int32_t, SHADER_BUILTIN_COUNT> builtinUniforms{-1, -1, -1, -1, -1, -1};
};

// Compiles the fifth source as the vertex program and the sixth as the pixel program. False, with
// nothing changed, when either is empty; false with the error text kept when one does not compile
// (a pixel program error is also reported at once as fatal).
bool Shader_Compile(CShader* shader);
void Shader_BuildUniforms(CShader* shader);
// Uniform index of "_" + name, else of name; -1 when absent or not compiled.
int32_t Shader_FindUniform(const CShader* shader, const char* name);
// Register index of the constant found as Shader_FindUniform finds it; -1 when absent.
int32_t Shader_FindSamplerRegister(const CShader* shader, const char* name);
// Makes the shader's programs current (null: the fixed-function stages). A shader with an error
// text reports it as fatal and sets no program.
void Shader_SetCurrent(CShader* shader);
CShader* Shader_GetCurrent();
// The fatal report of a shader's stored compile error.
void Shader_ReportError(const CShader* shader);

// Writers into the current shader's uniforms. False, doing nothing, for a negative or too large
// index or without a current compiled shader. Values reach the uniform's registers (four
// components each); registers beyond the values given receive 0.
bool Shader_SetUniformF(int32_t index, int n, float a, float b, float c, float d);
bool Shader_SetUniformI(int32_t index, int n, int32_t a, int32_t b, int32_t c, int32_t d);
bool Shader_SetUniformB(int32_t index, int n, int32_t a, int32_t b, int32_t c, int32_t d);
bool Shader_SetUniformFArray(int32_t index, const float* values, size_t count);
bool Shader_SetUniformIArray(int32_t index, const int32_t* values, size_t count);
// m matrices of 16 floats, four registers each.
bool Shader_SetUniformMatrices(int32_t index, int m, const float* matrices);
