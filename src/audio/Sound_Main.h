// The legacy sound system: sounds from the SOND and AUDO chunks or added from files, each
// playable sound owning a slot with one hardware sample; MP3 and MIDI sounds play as music. It
// serves the sound_* built-ins when the audio system is off. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "world/gamedata/Chunk_Readers.h"

class CByteStream;
class SoundHardware;
struct SoundHardwareSample;

class CSound {
 public:
  CSound();
  ~CSound();
  CSound(const CSound&) = delete;
  CSound& operator=(const CSound&) = delete;

  void Reset();
  // Reads a SOND entry; false when it does not lie in the block.
  bool LoadRecord(const ChunkBlock& block, uint32_t offset);
  // Reads a sound file through the file sandbox; false when it does not exist.
  bool LoadFile(const char* file, int32_t kind, bool preload);
  // Gives the sound a slot (and a sample where it has one); the slot, or -1.
  int32_t Load();
  // The slot, loading the sound first when it has none.
  int32_t GetSoundId();
  void Discard() { slot = -1; }

  int32_t kind = -1;
  std::string extension;
  std::string fileName;
  std::unique_ptr<CByteStream> dataStream;
  bool preload = true;
  int32_t effects = 0;
  double volume = 1.0;
  double pan = 0.0;
  int32_t slot = -1;
  bool hasAudoEntry = false;
  std::span<const uint8_t> audoEntry;  // the sound file, in place in the game data
  int32_t audioId = 0;
  uint64_t identity = 0;  // unique for the run: names the sound that started the music
};

struct SoundSlot {
  bool inUse = false;
  int32_t kind = 0;  // 1: the MP3 music
  SoundHardwareSample* sample = nullptr;
};

// Loader and lifecycle.
void Sound_Clear();
bool Sound_Init(ChunkBlock& block, const ChunkPayload& chunk);
bool Wave_Init(ChunkBlock& block, const ChunkPayload& chunk);
void Sound_InitHardware();
bool Sound_Prepare();
void Sound_Tick();
bool Sound_QuitHardware();
// Waits until the device let go by Sound_QuitHardware is closed.
void Sound_WaitHardwareClosed();
void Sound_Free();
void Sound_InitPlatform();
void Sound_IniHook();
// The hardware object (null before Sound_InitHardware and after Sound_QuitHardware).
SoundHardware* Sound_Hardware();
// One frame of every fading slot's sample.
void Sound_FadeSlots(SoundHardware& hardware);

// Sounds.
CSound* Sound_Get(int32_t index);
bool Sound_Exists(int32_t index);
int32_t Sound_Count();
char* Sound_GetName(int32_t index);  // a new memory-manager text; "<undefined>" when unknown
int32_t Sound_Find(const char* name);
int32_t Sound_Add(const char* file, int32_t kind, bool preload);
bool Sound_Replace(int32_t index, const char* file, int32_t kind, bool preload);
bool Sound_Delete(int32_t index);

// Playing, by sound and slot.
void Sound_Play(const CSound& sound, int32_t slot, bool loop);
void Sound_Stop(const CSound& sound, int32_t slot);
bool Sound_IsPlaying(const CSound& sound, int32_t slot);
void Sound_StopAll();
void Sound_SetVolume(int32_t slot, double volume, int32_t timeMs);
const std::vector<SoundSlot>& Sound_Slots();
