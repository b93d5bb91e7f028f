// Feeds arbitrary text to the real HLSL compiler (front end and translator): the bytes before the
// first NUL are a vertex program, the bytes after it a pixel program; without a NUL the whole
// input is a pixel program. The compile runs in the fuzzing process itself, so that coverage
// reaches the compiler's code; the runner's child process is left out. The front end crashes on
// some programs, so the target runs in fork mode, which carries on past a crash and keeps it as an
// artifact. Seeds, programs found to crash the front end (crashes/, which a shader test compiles
// too) and a dictionary of HLSL words are in shdr_compile_fuzz/. A run:
//   fuzz_shdr_compile_fuzz -fork=2 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 -artifact_prefix=CRASHES/ CORPUS
//     tests/fuzz/shdr_compile_fuzz/seeds tests/fuzz/shdr_compile_fuzz/crashes
//     -dict=tests/fuzz/shdr_compile_fuzz/hlsl.dict
//     -max_len=140000 -timeout=90 -rss_limit_mb=4096 -max_total_time=600
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/shader/glslang/Shader_GlslangCompiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(data, 0, size);
  size_t vertexLength = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : 0;
  ShaderCompileResult result;
  if (nul) ShaderGlslang_CompileInProcess(ShaderStage::Vertex, text, vertexLength, "main", result);
  size_t pixelStart = nul ? vertexLength + 1 : 0;
  ShaderGlslang_CompileInProcess(ShaderStage::Pixel, text + pixelStart, size - pixelStart, "main", result);
  return 0;
}
