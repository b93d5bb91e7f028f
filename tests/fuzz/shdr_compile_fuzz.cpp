// Feeds arbitrary text to the real HLSL compiler (front end and translator): the bytes before the
// first NUL are a vertex program, the bytes after it a pixel program; without a NUL the whole
// input is a pixel program. Seeds and a dictionary of HLSL words are in shdr_compile_fuzz/.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/shader/Shader_Compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(data, 0, size);
  size_t vertexLength = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : 0;
  ShaderCompileResult result;
  if (nul) ShaderCompiler_Get()->Compile(ShaderStage::Vertex, text, vertexLength, "main", result);
  size_t pixelStart = nul ? vertexLength + 1 : 0;
  ShaderCompiler_Get()->Compile(ShaderStage::Pixel, text + pixelStart, size - pixelStart, "main", result);
  return 0;
}
