// Feeds arbitrary bytes to the extension reader as an EXTN chunk that fills the whole block, then
// prepares and looks up what it read. No library is loaded: there is no game folder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "builtins/extensions/Extension_Main.h"
#include "world/gamedata/Chunk_Block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ChunkBlock block(std::vector<uint8_t>(data, data + size));
  ChunkPayload chunk{};
  chunk.span.offset = 0;
  chunk.span.length = block.Size();
  if (block.ReadOffsetList(0, block.Size(), chunk.list) && Extension_Load(block, chunk)) {
    Extension_Prepare();
    for (const auto& package : Extension_Packages()) {
      if (!package) continue;
      for (const CExtensionFile& file : package->files) {
        for (const CExtensionFunction& f : file.functions) {
          Extension_FindFunction(f.name.c_str());
          Extension_GetArgCount(f.id);
        }
      }
    }
  }
  Extension_Reset();
  return 0;
}
