// Feeds arbitrary bytes to the SHDR reader as a whole chunk: a count and offsets at the start,
// records anywhere. Programs are not compiled (the fake compiler accepts everything), so the
// run stays on the reader; shdr_compile_fuzz runs the real compiler.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Console_Log.h"
#include "graphics/shaders/Shader_Main.h"
#include "platform/shader/fake/Shader_FakeCompiler.h"
#include "world/gamedata/Chunk_Block.h"
#include "world/gamedata/Chunk_Readers.h"

namespace {

class QuietConsole : public tagIConsole {
 public:
  void Log(const char*, ...) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietConsole quiet;
  static CShaderFakeCompiler compiler;
  g_pConsoleOutput = &quiet;
  g_pConsoleError = &quiet;
  ShaderCompiler_Set(&compiler);
  compiler.sources.clear();

  ChunkBlock block(std::vector<uint8_t>(data, data + size));
  ChunkPayload payload{};
  payload.span.offset = 0;
  payload.span.length = block.Size();
  if (block.ReadOffsetList(0, block.Size(), payload.list)) Shader_LoadChunk(block, payload);
  Shader_ResetTable();
  return 0;
}
