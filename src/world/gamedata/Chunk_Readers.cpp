/*
 * Splits the game data into its chunks and keeps the functions that read them. Chunk_ReadDirectory
 * turns the block into a list of spans, checking that each lies inside it. Separately, a table
 * maps chunk ids to readers and an array holds one reset callback per module. Both are shared by
 * the whole program and take no lock, so registration and lookup must not overlap across threads.
 */
#include "world/gamedata/Chunk_Readers.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

struct ReaderPair {
  ChunkReader reader = nullptr;   // the only reader, or the new-audio reader
  ChunkReader legacy = nullptr;   // the legacy-sound reader
};

// The map is built on first use, so a reader can be registered even during static initialisation.
std::map<uint32_t, ReaderPair>& Readers() {
  static std::map<uint32_t, ReaderPair> readers;
  return readers;
}

std::array<void (*)(), static_cast<size_t>(ModuleReset::Count)> g_resets{};

// Copies the id's bytes as they lie in memory, which matches how the block reads its id words.
// Shorter ids are padded with zero bytes, longer ones are cut to four, and null gives 0.
uint32_t IdWord(const char* id) {
  uint32_t word = 0;
  if (id) std::memcpy(&word, id, std::min<size_t>(4, std::strlen(id)));
  return word;
}

}  // namespace

bool Chunk_ReadDirectory(const ChunkBlock& block, std::vector<ChunkSpan>& out, std::string& error) {
  out.clear();
  char text[160];
  uint32_t formLength = 0;
  if (!block.ReadU32(4, formLength)) {
    error = "The game data is too short to hold a chunk file";
    return false;
  }
  // The FORM length leaves out its own 8-byte header, so a length of 100 needs a block of 108
  // bytes. The sum is 64-bit so that a huge length cannot wrap and match.
  if (static_cast<uint64_t>(formLength) + 8 != block.Size()) {
    std::snprintf(text, sizeof text, "The game data size %u does not match its FORM length %u", block.Size(),
                  formLength);
    error = text;
    return false;
  }
  uint32_t at = 8;
  while (at < block.Size()) {
    ChunkSpan span{};
    uint32_t length = 0;
    if (!block.ReadU32(at, span.idWord) || !block.ReadU32(at + 4, length)) {
      std::snprintf(text, sizeof text, "Truncated chunk header at offset %u", at);
      error = text;
      return false;
    }
    // The text copy is only for messages; idWord keeps the original bytes for matching.
    std::memcpy(span.id, &span.idWord, 4);
    for (int i = 0; i < 4; ++i) {
      // Keep log lines printable whatever the id bytes are.
      if (span.id[i] < 0x20 || span.id[i] > 0x7E) span.id[i] = '?';
    }
    span.id[4] = 0;
    span.headerOffset = at;
    span.offset = at + 8;
    span.length = length;
    if (!block.Contains(span.offset, length)) {
      std::snprintf(text, sizeof text, "Chunk %s at offset %u is %u bytes long but the file ends after %u",
                    span.id, at, length, block.Size() - span.offset);
      error = text;
      return false;
    }
    out.push_back(span);
    // A chunk header at 8 with length 12 has its data at 16 and the next header at 28. Each round
    // advances by at least 8, so the loop ends even with empty chunks.
    at = span.offset + length;
  }
  return true;
}

void Chunk_SetReader(const char* id, ChunkReader reader) {
  // Both slots get the same reader, so the newAudio flag makes no difference for this id.
  // Registering an id again replaces its earlier entry.
  Readers()[IdWord(id)] = ReaderPair{reader, reader};
}

void Chunk_SetAudioReaders(const char* id, ChunkReader newAudio, ChunkReader legacy) {
  Readers()[IdWord(id)] = ReaderPair{newAudio, legacy};
}

ChunkReader Chunk_GetReader(const char* id, bool newAudio) {
  auto found = Readers().find(IdWord(id));
  if (found == Readers().end()) return nullptr;
  return newAudio ? found->second.reader : found->second.legacy;
}

void Chunk_SetModuleReset(ModuleReset which, void (*reset)()) {
  if (which < ModuleReset::Count) g_resets[static_cast<size_t>(which)] = reset;
}

void Chunk_RunModuleResets() {
  // Callbacks run in the order of the ModuleReset values, not in the order they were set, and
  // modules without one are skipped.
  for (auto reset : g_resets) {
    if (reset) reset();
  }
}

void Chunk_ClearReaders() {
  Readers().clear();
  g_resets.fill(nullptr);
}
