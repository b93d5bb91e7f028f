// The AUDO chunk: the sound files of the game data, which the sounds of both audio systems take
// by their audio id.
#pragma once
#include <cstdint>
#include <span>

#include "world/gamedata/Chunk_Block.h"
#include "world/gamedata/Chunk_Readers.h"

// False when an entry's length runs past the file (the chunk is damaged).
bool Audio_AudoEntriesFit(const ChunkBlock& block, const ChunkPayload& chunk);

// Gives back the memory of a sound file that the device now holds as its own buffer; the bytes
// read the same if they are ever read again.
void Audio_ReleaseAudoEntry(std::span<const uint8_t> entry);

// Points each sound at its entry in the block, which outlives the sounds. An audio id outside the
// list, or naming an empty entry, leaves the sound without data.
template <typename SoundTable>
void Audio_TakeAudoEntries(const ChunkBlock& block, const ChunkPayload& chunk, SoundTable& sounds) {
  for (auto& sound : sounds) {
    if (!sound) continue;
    sound->hasAudoEntry = false;
    sound->audoEntry = {};
    if (sound->audioId < 0 || static_cast<size_t>(sound->audioId) >= chunk.list.size()) continue;
    uint32_t entry = chunk.list[static_cast<size_t>(sound->audioId)];
    uint32_t length = 0;
    if (entry == 0 || !block.ReadU32(entry, length)) continue;
    const uint8_t* bytes = block.Bytes(entry + 4, length);
    if (!bytes && length != 0) continue;
    sound->audoEntry = std::span<const uint8_t>(bytes, length);
    sound->hasAudoEntry = true;
  }
}
