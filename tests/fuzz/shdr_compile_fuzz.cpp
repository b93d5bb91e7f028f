// Feeds arbitrary text to the real HLSL compiler (front end and translator): the bytes before the
// first NUL are a vertex program, the bytes after it a pixel program; without a NUL the whole
// input is a pixel program. Seeds and a dictionary of HLSL words are in shdr_compile_fuzz/.
// Programs that stop the compiler's child process are counted and the count printed at the end
// (a sanitizer report from the child goes to the same error output). A run:
//   fuzz_shdr_compile_fuzz CORPUS tests/fuzz/shdr_compile_fuzz/seeds
//     -dict=tests/fuzz/shdr_compile_fuzz/hlsl.dict -max_len=140000 -timeout=90 -max_total_time=600
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/shader/Shader_Compiler.h"

namespace {

int g_stopped = 0;
int g_overTime = 0;

void Count(const ShaderCompileResult& result) {
  if (result.messages.find("the shader compiler stopped") != std::string::npos) ++g_stopped;
  if (result.messages.find("the shader compiler took longer") != std::string::npos) ++g_overTime;
}

void PrintCounts() { std::fprintf(stderr, "compiler stopped: %d, over time: %d\n", g_stopped, g_overTime); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = std::atexit(PrintCounts) == 0;
  (void)registered;
  const char* text = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(data, 0, size);
  size_t vertexLength = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : 0;
  ShaderCompileResult result;
  if (nul) {
    ShaderCompiler_Get()->Compile(ShaderStage::Vertex, text, vertexLength, "main", result);
    Count(result);
  }
  size_t pixelStart = nul ? vertexLength + 1 : 0;
  ShaderCompiler_Get()->Compile(ShaderStage::Pixel, text + pixelStart, size - pixelStart, "main", result);
  Count(result);
  return 0;
}
