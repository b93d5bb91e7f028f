// The chunk container and the registry of chunk readers. Each resource chunk is read by the module
// that owns the resource; the owner plugs its reader in here when it initialises, so the loader
// never names it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "world/gamedata/Chunk_Block.h"

struct ChunkSpan {
  char id[5];             // the four letters in reading order, zero-terminated
  uint32_t idWord;        // the same four bytes as a little-endian word
  uint32_t headerOffset;  // where the chunk's id begins
  uint32_t offset;        // first byte of the payload
  uint32_t length;        // payload length
};

// What a reader is given: the payload's place and, for chunks whose top level is an offset list,
// that list already checked against the block.
struct ChunkPayload {
  ChunkSpan span;
  std::vector<uint32_t> list;
};

// A reader returns false when the records do not make sense; the load then fails.
using ChunkReader = bool (*)(ChunkBlock& block, const ChunkPayload& chunk);

// Walks the container: "FORM", the FORM length (which must equal the block size minus 8) and the
// chunks back to back. Fails with a message for a size that disagrees or a chunk that does not fit.
bool Chunk_ReadDirectory(const ChunkBlock& block, std::vector<ChunkSpan>& out, std::string& error);

// Readers of the resource chunks ("EXTN", "SPRT", "BGND", "PATH", "SCPT", "SHDR", "FONT", "TMLN",
// "OBJT", "ROOM"). A chunk without a registered reader is passed over.
void Chunk_SetReader(const char* id, ChunkReader reader);
// "SOND" and "AUDO": one reader for the new audio system and one for the legacy sound system; the
// OPTN option chooses.
void Chunk_SetAudioReaders(const char* id, ChunkReader newAudio, ChunkReader legacy);
ChunkReader Chunk_GetReader(const char* id, bool newAudio);

// The module resets that open the second pass, in this order.
enum class ModuleReset {
  Sounds,
  Sprites,
  Backgrounds,
  Paths,
  Scripts,
  Fonts,
  Timelines,
  Objects,
  Rooms,
  WindowOptions,
  Count
};
void Chunk_SetModuleReset(ModuleReset which, void (*reset)());
void Chunk_RunModuleResets();

// Forgets every registered reader and reset (tests).
void Chunk_ClearReaders();
