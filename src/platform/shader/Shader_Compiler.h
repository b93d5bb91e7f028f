// The shader compiler: HLSL source text of one program (vertex or pixel, DirectX 9 style) in,
// device program code and its constant table out. One compiler for the process: the glslang
// backend unless another (the fake one of the tests) is installed.
//
// The constant table keeps the register model of that HLSL: a constant occupies registerCount
// registers of four components. Where the registers really live is given by offsets into the
// stage's constant buffer, so that a writer can put register data in place without knowing the
// backend's packing: register r of element e starts at
//   offset + e * elementStride + r * registerStride
// and only its first componentsPerRegister components belong to the constant.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ShaderStage : uint8_t { Vertex, Pixel };

// How the constant's components are stored.
enum class ShaderValueKind : uint8_t { Float, Int, Bool, Sampler };

// The description's class and type numbering of the HLSL constant tables.
namespace ShaderClass {
enum : uint32_t { Scalar = 0, Vector = 1, MatrixRows = 2, MatrixColumns = 3, Object = 4, Struct = 5 };
}
namespace ShaderType {
enum : uint32_t { Void = 0, Bool = 1, Int = 2, Float = 3, Sampler2D = 12 };
}

struct ShaderConstantInfo {
  std::string name;
  ShaderValueKind kind = ShaderValueKind::Float;
  // Description: class, type, rows, columns, element count (1 for a non-array), size in bytes.
  uint32_t parameterClass = ShaderClass::Scalar;
  uint32_t parameterType = ShaderType::Float;
  uint32_t rows = 1, columns = 1, elements = 1, bytes = 4;
  // Register index (a sampler's is its texture stage) and the registers of all elements.
  uint32_t registerIndex = 0, registerCount = 1;
  // Placement in the stage's constant buffer (unused for samplers).
  uint32_t offset = 0;
  uint32_t elementStride = 16;
  uint32_t registersPerElement = 1;
  uint32_t registerStride = 16;
  uint32_t componentsPerRegister = 1;
  // Backend name of a sampler in the program code, bound to its stage by the device.
  std::string deviceName;
};

struct ShaderCompileResult {
  // The compiler's messages; a failed compile always has some.
  std::string messages;
  // Program code for the device.
  std::string code;
  std::vector<ShaderConstantInfo> constants;  // in declaration order
  uint32_t constantBytes = 0;                 // size of the stage's constant buffer
  // The program is quitting: the compile was given up or never started. Not the program's fault,
  // so there are no messages to keep or report.
  bool abandoned = false;
};

class IShaderCompiler {
 public:
  virtual ~IShaderCompiler() = default;
  // Compiles source[0, length) with the entry point. False when it does not compile.
  virtual bool Compile(ShaderStage stage, const char* source, size_t length, const char* entryPoint,
                       ShaderCompileResult& out) = 0;
};

// Largest constant buffer of one stage: 256 registers.
constexpr uint32_t kShaderMaxConstantBytes = 256 * 16;

IShaderCompiler* ShaderCompiler_Get();
// Installs a compiler (null: back to the glslang backend). The caller keeps ownership.
void ShaderCompiler_Set(IShaderCompiler* compiler);

// Whether the program is quitting, asked before each compile and often while one runs: once it
// says so, compiles are given up. Installed by the program; null asks nothing.
void ShaderCompiler_SetStopCheck(bool (*stopping)());
bool (*ShaderCompiler_StopCheck())();
