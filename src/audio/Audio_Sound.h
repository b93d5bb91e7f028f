// The audio system's sound records: read from the SOND chunk, given their sound files from the
// AUDO chunk, and prepared into device buffers once the device is up.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/Audio_Shared_Buffer.h"
#include "world/gamedata/Chunk_Readers.h"

class CAudioSound {
 public:
  CAudioSound() = default;
  ~CAudioSound() { Free(); }
  CAudioSound(const CAudioSound&) = delete;
  CAudioSound& operator=(const CAudioSound&) = delete;

  // Makes the device buffer (or nothing, for streamed sounds), or takes the one made for an
  // earlier sound of the same entry.
  void Prepare(AudioBufferCache& shared);
  // Releases the buffer.
  void Free();
  // Sets the three play flags from a SOND kind.
  void SetKind(int32_t kind);

  std::string fileName;  // empty when the entry had none
  bool hasFileName = false;
  float gain = 1.0f;
  float pitch = 1.0f;
  bool hasAudoEntry = false;
  std::span<const uint8_t> audoEntry;  // the sound file, in place in the game data
  int32_t audioId = 0;
  uint32_t buffer = 0;  // the id of bufferHold's buffer, 0 for none
  std::shared_ptr<AudioSharedBuffer> bufferHold;
  float gainStep = 0.0f;
  int32_t fadeFrames = 0;
  bool streamedFromFile = false;
  bool streamed = false;
  bool decodeOnLoad = false;
  // The bytes the streamer or decoder reads (the AUDO entry once prepared).
  const uint8_t* data = nullptr;
  int32_t dataLength = 0;
  std::string filePath;  // found at the first play of a sound streamed from a file
  float length = -1.0f;

 private:
  // A plain sample's buffer made from the entry; 0 when the device refuses it.
  uint32_t MakeSampleBuffer();
};

// The SOND and AUDO readers of the audio system.
bool Audio_Load(ChunkBlock& block, const ChunkPayload& chunk);
bool Audio_WAVs(ChunkBlock& block, const ChunkPayload& chunk);
// Prepares every sound; nothing while the audio system is off.
void Audio_Prepare();

CAudioSound* Audio_GetSound(int32_t index);  // null outside the list or for an empty entry
int32_t Audio_SoundCount();
// The first sound whose file name is `name` followed directly by "."; -1 when none.
int32_t Audio_FindSound(const char* name);
// Frees every sound and empties the list.
void Audio_FreeSounds();
