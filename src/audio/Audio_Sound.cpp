#include "audio/Audio_Sound.h"

#include <cstring>
#include <memory>

#include "audio/Audio_Audo.h"
#include "audio/Audio_Levels.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Ogg.h"
#include "audio/Sound_Hardware.h"
#include "core/Console_Log.h"
#include "platform/audio/Audio_Device.h"
#include "world/gamedata/Game_Load.h"

namespace {

constexpr uint32_t kSondEntrySize = 36;  // nine 32-bit words

std::vector<std::unique_ptr<CAudioSound>>& Sounds() {
  static std::vector<std::unique_ptr<CAudioSound>> sounds;
  return sounds;
}

// Reads one SOND entry; false when it does not lie in the block or a text offset is bad.
bool ReadEntry(const ChunkBlock& block, uint32_t offset, CAudioSound& sound) {
  ChunkCursor cursor(block, offset);
  cursor.String();  // name: the legacy list keeps names, this one does not
  int32_t kind = cursor.I32();
  cursor.String();  // extension
  const char* fileName = cursor.String();
  cursor.I32();  // effects
  float volume = cursor.F32();
  cursor.F32();  // pan
  cursor.I32();  // preload
  int32_t audioId = cursor.I32();
  if (!cursor.Ok()) return false;
  sound.hasFileName = fileName != nullptr;
  sound.fileName = fileName ? fileName : "";
  if (!Audio_LevelInRange(volume, sound.gain)) {
    g_pConsoleOutput->Log("Sound %s has a volume that is not a number: 1 is used\n", fileName ? fileName : "");
    sound.gain = 1.0f;
  }
  sound.pitch = 1.0f;
  sound.audioId = audioId;
  sound.length = -1.0f;
  sound.SetKind(kind);
  return true;
}

}  // namespace

void CAudioSound::SetKind(int32_t kind) {
  decodeOnLoad = false;
  streamedFromFile = false;
  streamed = false;
  if ((kind >= 1 && kind <= 99) || kind == 100) {
    streamedFromFile = true;
    streamed = true;
  } else if (kind == 102) {
    streamed = true;
  } else if (kind == 103) {
    decodeOnLoad = true;
  }
  // 0, 101 and every other kind play as a plain sample from the AUDO data.
}

void CAudioSound::Prepare(AudioBufferCache& shared) {
  if (!hasAudoEntry || streamedFromFile) return;
  data = audoEntry.data();
  dataLength = static_cast<int32_t>(audoEntry.size());
  if (streamed && !decodeOnLoad) return;
  // Sounds naming one entry play from one buffer.
  if (decodeOnLoad) {
    bufferHold = shared.GetOrMake(data, AudioBufferForm::DecodedOgg, [this] { return DecompressOgg(*this); });
  } else {
    bufferHold = shared.GetOrMake(data, AudioBufferForm::Sample, [this] { return MakeSampleBuffer(); });
  }
  buffer = bufferHold ? bufferHold->Id() : 0;
}

uint32_t CAudioSound::MakeSampleBuffer() {
  // The entry lies in the game data, which outlives the sound's buffer: its samples reach the
  // device when first played, and each step of its pages is given back as soon as the device
  // holds it, so that the file's pages and the device's copy are never both resident whole.
  uint32_t made = AudioDevice::CreateBufferFromLastingFileImage(
      data, audoEntry.size(),
      [](const void* bytes, size_t length, void*) {
        Audio_ReleaseAudoEntry({static_cast<const uint8_t*>(bytes), length});
      },
      nullptr);
  if (SoundHardware_LoadSucceeded() && made != 0) {
    Audio_ReleaseAudoEntry(audoEntry);
    return made;
  }
  if (made != 0 && AudioDevice::IsBuffer(made)) AudioDevice::DeleteBuffers(1, &made);
  return 0;
}

void CAudioSound::Free() {
  buffer = 0;
  bufferHold.reset();
  fileName.clear();
  hasFileName = false;
  filePath.clear();
}

bool Audio_Load(ChunkBlock& block, const ChunkPayload& chunk) {
  g_pConsoleOutput->Log("Audio_Load()\n");
  Audio_FreeSounds();
  auto& sounds = Sounds();
  sounds.resize(chunk.list.size());
  for (size_t i = 0; i < chunk.list.size(); ++i) {
    if (chunk.list[i] == 0) continue;
    auto sound = std::make_unique<CAudioSound>();
    if (!ReadEntry(block, chunk.list[i], *sound)) {
      Audio_FreeSounds();
      return false;
    }
    sounds[i] = std::move(sound);
  }
  return true;
}

bool Audio_AudoEntriesFit(const ChunkBlock& block, const ChunkPayload& chunk) {
  for (uint32_t entry : chunk.list) {
    uint32_t length = 0;
    if (entry == 0) continue;
    if (!block.ReadU32(entry, length) || !block.Contains(entry + 4, length)) return false;
  }
  return true;
}

void Audio_ReleaseAudoEntry(std::span<const uint8_t> entry) {
  GameData_Block().ReleaseUnwritten(entry.data(), entry.size());
}

bool Audio_WAVs(ChunkBlock& block, const ChunkPayload& chunk) {
  g_pConsoleOutput->Log("Audio_WAVs()\n");
  // Every entry is checked first: a length that runs past the file makes the chunk damaged.
  if (!Audio_AudoEntriesFit(block, chunk)) return false;
  Audio_TakeAudoEntries(block, chunk, Sounds());
  return true;
}

void Audio_Prepare() {
  if (!Audio_IsOn()) return;
  AudioBufferCache shared;
  for (auto& sound : Sounds()) {
    if (sound) sound->Prepare(shared);
  }
}

CAudioSound* Audio_GetSound(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= Sounds().size()) return nullptr;
  return Sounds()[static_cast<size_t>(index)].get();
}

int32_t Audio_SoundCount() { return static_cast<int32_t>(Sounds().size()); }

int32_t Audio_FindSound(const char* name) {
  if (!name) return -1;
  size_t length = std::strlen(name);
  auto& sounds = Sounds();
  for (size_t i = 0; i < sounds.size(); ++i) {
    const CAudioSound* sound = sounds[i].get();
    if (!sound || !sound->hasFileName) continue;
    const std::string& file = sound->fileName;
    if (file.size() > length && file.compare(0, length, name) == 0 && file[length] == '.')
      return static_cast<int32_t>(i);
  }
  return -1;
}

void Audio_FreeSounds() { Sounds().clear(); }
