/*
 * Keeps the game's sounds and the slots they play through, and routes each play, stop, query and
 * volume call to the music or to a slot's hardware sample. Sounds come from the SOND records, are
 * then joined to their AUDO entries, and get slots when loaded, so Sound_Prepare must run after
 * Sound_Init, Wave_Init and Sound_InitHardware. The state is one object reached through L(). A
 * sound holds a slot number, not a pointer, so dropping the slots must also reset those numbers.
 */
#include "audio/Sound_Main.h"

#include <cstring>

#include "audio/Audio_Audo.h"
#include "audio/Audio_Levels.h"
#include "audio/Audio_Main.h"
#include "audio/Sound_Hardware.h"
#include "core/Console_Log.h"
#include "core/Memory_Manager.h"
#include "library/File_System.h"
#include "library/LoadSave_Files.h"
#include "library/Stream_Byte.h"
#include "platform/audio/Audio_Device.h"

namespace {

// `sounds`, `names` and `hasName` run in parallel and must keep the same length, as one index
// serves all three. A null sound is an empty entry that keeps the numbers of those after it.
struct LegacyState {
  std::vector<std::unique_ptr<CSound>> sounds;
  std::vector<std::string> names;
  std::vector<bool> hasName;
  std::vector<SoundSlot> slots;
  std::unique_ptr<SoundHardware> hardware;
  AudioBufferCache sharedBuffers;  // the sounds of one AUDO entry play from one buffer
  // Starts at 1 because an owner of 0 means that no sound started the music.
  uint64_t nextIdentity = 1;
};

LegacyState& L() {
  static LegacyState state;
  return state;
}

// Case counts: "a.MP3" does not end with ".mp3". The size test keeps the subtraction from wrapping
// when the text is shorter than the suffix.
bool EndsWith(const std::string& text, const char* suffix) {
  size_t length = std::strlen(suffix);
  return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// Takes the first free slot, else adds one. Adding can move the whole vector, so a reference to a
// slot must be taken after this call.
int32_t NewSlot(int32_t kind) {
  auto& slots = L().slots;
  size_t index = 0;
  while (index < slots.size() && slots[index].inUse) ++index;
  if (index == slots.size()) slots.emplace_back();
  slots[index].inUse = true;
  // Kind 3 is stored as 1, so Sound_SetVolume treats both as music.
  slots[index].kind = kind == 3 ? 1 : kind;
  slots[index].sample = nullptr;
  return static_cast<int32_t>(index);
}

// A slot of -1, one past the end and a slot without a sample all give null.
SoundHardwareSample* SlotSample(int32_t slot) {
  auto& slots = L().slots;
  if (slot < 0 || static_cast<size_t>(slot) >= slots.size()) return nullptr;
  return slots[static_cast<size_t>(slot)].sample;
}

void FreeSlots() {
  for (SoundSlot& slot : L().slots) {
    // While the hardware exists it must free the sample, since the device sources have to be given
    // back too; without it only the memory is left to delete.
    if (slot.sample && L().hardware) L().hardware->Free(slot.sample);
    else delete slot.sample;
    slot.sample = nullptr;
  }
  L().slots.clear();
  L().sharedBuffers.Clear();
  // The old numbers would point at missing or reused slots; -1 makes GetSoundId load the sound
  // again.
  for (auto& sound : L().sounds) {
    if (sound) sound->slot = -1;
  }
}

bool ExistsForReading(const char* file) {
  return file && (LoadSave_ExistsInSaveArea(file) || LoadSave_ExistsInBundle(file));
}

// Takes over a memory-manager text: copies it, then frees it, so the caller must not use the
// pointer afterwards.
std::string TakeText(char* text) {
  std::string result = text ? text : "";
  MemoryManager::Free(text);
  return result;
}

}  // namespace

CSound::CSound() : identity(L().nextIdentity++) {}
// Defined here because the header only declares CByteStream, and the unique_ptr needs the full
// type to delete it.
CSound::~CSound() = default;

// Keeps `identity`, so the object is still the same sound to the music owner checks. The slot
// number is forgotten, but the slot itself is not freed.
void CSound::Reset() {
  kind = -1;
  extension.clear();
  fileName.clear();
  dataStream.reset();
  preload = true;
  effects = 0;
  volume = 1.0;
  pan = 0.0;
  slot = -1;
  hasAudoEntry = false;
  audoEntry = {};
  audioId = 0;
}

bool CSound::LoadRecord(const ChunkBlock& block, uint32_t offset) {
  // Each read moves the cursor on, so the order of the reads is the record's layout. Failure is
  // checked at the end, and the fields must not be used when the result is false.
  ChunkCursor cursor(block, offset);
  cursor.String();  // the name goes to the name list
  kind = cursor.I32();
  extension = cursor.Text();
  fileName = cursor.Text();
  effects = cursor.I32();
  float dataVolume = cursor.F32();
  pan = cursor.F32();
  preload = cursor.I32() != 0;
  audioId = cursor.I32();
  float level = 1.0f;
  if (cursor.Ok() && !Audio_LevelInRange(dataVolume, level))
    g_pConsoleOutput->Log("Sound %s has a volume that is not a number: 1 is used\n", fileName.c_str());
  volume = level;
  return cursor.Ok();
}

bool CSound::LoadFile(const char* file, int32_t newKind, bool newPreload) {
  Reset();
  if (!ExistsForReading(file)) return false;
  auto stream = std::make_unique<CByteStream>();
  if (!stream->LoadFile(file, 0)) return false;
  extension = TakeText(File_GetExtension(file));
  fileName = TakeText(File_GetName(file));
  dataStream = std::move(stream);
  kind = newKind;
  preload = newPreload;
  // Must come last, since Load chooses its path by the kind, extension and stream set above.
  if (preload) Load();
  return true;
}

int32_t CSound::Load() {
  SoundHardware* hardware = L().hardware.get();
  // An ".mp3" sound of a kind other than 0 gets a slot without a sample, because Sound_Play starts
  // music by file name. With kind 0 it goes on to the sample branch.
  if (kind != 0 && extension.compare(0, 4, ".mp3") == 0) {
    slot = NewSlot(kind);
  } else if (kind >= 0 && kind <= 2) {
    if (!hasAudoEntry && !dataStream) return -1;
    slot = NewSlot(kind);
    SoundSlot& made = L().slots[static_cast<size_t>(slot)];
    if (hardware && dataStream) {  // an empty file too: the loader refuses it with its line
      made.sample = hardware->Load(dataStream->GetData(), static_cast<size_t>(dataStream->GetSize()));
    } else if (hardware && hasAudoEntry && made.kind != 1) {
      made.sample = hardware->Load(audoEntry.data(), audoEntry.size(), &L().sharedBuffers);
      // The entry is released only once a sample has been made from it; after a failed load it is
      // left as it was.
      if (made.sample) Audio_ReleaseAudoEntry(audoEntry);
    }
  } else if (kind == 3) {
    slot = NewSlot(kind);
  } else {
    return -1;
  }
  Sound_SetVolume(slot, volume, 0);  // effects and panning are not applied
  return slot;
}

// After a failed load the slot is still -1, so the next call tries again.
int32_t CSound::GetSoundId() {
  if (slot < 0) Load();
  return slot;
}

void Sound_Clear() {
  L().sounds.clear();
  L().names.clear();
  L().hasName.clear();
}

bool Sound_Init(ChunkBlock& block, const ChunkPayload& chunk) {
  g_pConsoleOutput->Log("Sound_Init()\n");
  Sound_Clear();
  LegacyState& l = L();
  size_t count = chunk.list.size();
  l.sounds.resize(count);
  l.names.assign(count, std::string());
  l.hasName.assign(count, false);
  for (size_t i = 0; i < count; ++i) {
    // A zero offset leaves a null sound with no name, so later sounds keep their numbers.
    if (chunk.list[i] == 0) continue;
    auto sound = std::make_unique<CSound>();
    sound->Reset();
    // One unreadable record drops the whole list, not just that sound.
    if (!sound->LoadRecord(block, chunk.list[i])) {
      Sound_Clear();
      return false;
    }
    uint32_t nameOffset = 0;
    // The name's offset is the record's first field, the one LoadRecord steps over.
    block.ReadU32(chunk.list[i], nameOffset);
    const char* name = block.StringAt(nameOffset);
    l.names[i] = name ? name : "";
    // Tells a missing name from an empty one, so that Sound_Find("") cannot match a sound without
    // a name.
    l.hasName[i] = name != nullptr;
    l.sounds[i] = std::move(sound);
  }
  return true;
}

bool Wave_Init(ChunkBlock& block, const ChunkPayload& chunk) {
  g_pConsoleOutput->Log("Wave_Init()\n");
  // Checked before anything is taken, so a chunk that does not fit leaves the sounds unchanged.
  if (!Audio_AudoEntriesFit(block, chunk)) return false;
  Audio_TakeAudoEntries(block, chunk, L().sounds);
  return true;
}

void Sound_InitHardware() {
  LegacyState& l = L();
  l.hardware = std::make_unique<SoundHardware>();
  l.hardware->Init();
  l.slots.clear();
  Audio_Init(l.hardware.get());
}

bool Sound_Prepare() {
  for (auto& sound : L().sounds) {
    // The result is ignored: a sound that fails here is tried again by GetSoundId, which also
    // loads those not marked for preload.
    if (sound && sound->preload) sound->Load();
  }
  return true;
}

void Sound_Tick() {
  if (L().hardware) L().hardware->Tick();
  Audio_Tick();
}

void Sound_FadeSlots(SoundHardware& hardware) {
  for (SoundSlot& slot : L().slots) {
    if (slot.inUse && slot.sample) hardware.FadeSample(slot.sample);
  }
}

bool Sound_QuitHardware() {
  LegacyState& l = L();
  // The slots go first, while the hardware object is still there to free their samples.
  FreeSlots();
  if (l.hardware) l.hardware->Quit();
  Audio_Quit();  // forgets the hardware even when the device never opened
  l.hardware.reset();
  return true;
}

void Sound_WaitHardwareClosed() { AudioDevice::WaitUntilClosed(); }

void Sound_Free() {
  FreeSlots();
  Sound_Clear();
}

void Sound_InitPlatform() {}
void Sound_IniHook() {}

SoundHardware* Sound_Hardware() { return L().hardware.get(); }
const std::vector<SoundSlot>& Sound_Slots() { return L().slots; }

// The pointer is good only until the entry is replaced, deleted or cleared.
CSound* Sound_Get(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= L().sounds.size()) return nullptr;
  return L().sounds[static_cast<size_t>(index)].get();
}

bool Sound_Exists(int32_t index) { return Sound_Get(index) != nullptr; }
int32_t Sound_Count() { return static_cast<int32_t>(L().sounds.size()); }

char* Sound_GetName(int32_t index) {
  if (!Sound_Exists(index)) return MemoryManager_StrDup("<undefined>");
  return MemoryManager_StrDup(L().names[static_cast<size_t>(index)].c_str());
}

// With duplicate names the lowest index wins.
int32_t Sound_Find(const char* name) {
  if (!name) return -1;
  const LegacyState& l = L();
  for (size_t i = 0; i < l.sounds.size(); ++i) {
    if (l.sounds[i] && l.hasName[i] && l.names[i] == name) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t Sound_Add(const char* file, int32_t kind, bool preload) {
  LegacyState& l = L();
  // With 5 entries the new sound gets index 5. If its file fails to load, the result is -1 but the
  // number is used up, and the next add gets 6.
  size_t index = l.sounds.size();
  l.sounds.emplace_back();
  l.names.emplace_back(file ? file : "");
  l.hasName.push_back(true);
  auto sound = std::make_unique<CSound>();
  if (!sound->LoadFile(file, kind, preload)) return -1;  // the entry stays, empty
  l.sounds[index] = std::move(sound);
  return static_cast<int32_t>(index);
}

bool Sound_Replace(int32_t index, const char* file, int32_t kind, bool preload) {
  LegacyState& l = L();
  if (index < 0 || static_cast<size_t>(index) >= l.sounds.size()) return false;
  auto sound = std::make_unique<CSound>();
  bool loaded = sound->LoadFile(file, kind, preload);
  // Done even when the load failed: the entry then holds a reset sound, so Sound_Exists stays
  // true. The listed name does not change.
  l.sounds[static_cast<size_t>(index)] = std::move(sound);
  return loaded;
}

bool Sound_Delete(int32_t index) {
  if (!Sound_Exists(index)) return false;
  // The entry is emptied, not erased, so other indexes and Sound_Count stay the same.
  L().sounds[static_cast<size_t>(index)].reset();
  L().names[static_cast<size_t>(index)].clear();
  L().hasName[static_cast<size_t>(index)] = false;
  return true;
}

void Sound_Play(const CSound& sound, int32_t slot, bool loop) {
  SoundHardware* hardware = L().hardware.get();
  if (!hardware) return;
  const std::string& name = sound.fileName;
  // The file name decides before the slot does, so music starts even with a slot of -1.
  if (EndsWith(name, ".mp3")) {
    hardware->PlayMP3(name.c_str(), loop, sound.identity);
  } else if (EndsWith(name, ".mid") || EndsWith(name, ".midi")) {
    hardware->PlayMIDI(name.c_str(), loop, sound.identity);
  } else if (slot >= 0 && static_cast<size_t>(slot) < L().slots.size()) {
    hardware->Play(SlotSample(slot), loop);
  }
}

void Sound_Stop(const CSound& sound, int32_t slot) {
  SoundHardware* hardware = L().hardware.get();
  if (!hardware) return;
  // The music is stopped only by the sound that started it; another sound stops just its own
  // sample.
  if (SoundHardware_CurrentMusicOwner() == sound.identity) {
    hardware->StopMusic();
  } else {
    hardware->Stop(SlotSample(slot));
  }
}

bool Sound_IsPlaying(const CSound& sound, int32_t slot) {
  SoundHardware* hardware = L().hardware.get();
  if (!hardware) return false;
  if (SoundHardware_CurrentMusicOwner() == sound.identity) return hardware->PlayingMP3();
  return hardware->Playing(SlotSample(slot));
}

void Sound_StopAll() {
  SoundHardware* hardware = L().hardware.get();
  if (!hardware) return;
  for (SoundSlot& slot : L().slots) hardware->Stop(slot.sample);
  hardware->StopMusic();
}

void Sound_SetVolume(int32_t slot, double volume, int32_t timeMs) {
  SoundHardware* hardware = L().hardware.get();
  float level = 0.0f;
  if (!hardware || slot < 0 || static_cast<size_t>(slot) >= L().slots.size() || !Audio_LevelInRange(volume, level))
    return;
  const SoundSlot& target = L().slots[static_cast<size_t>(slot)];
  // The music has a single level, so a change through one music slot applies to whichever music is
  // playing.
  if (target.kind == 1) {
    hardware->SetMusicVolume(level, timeMs);
  } else {
    hardware->SetVolume(target.sample, level, timeMs);
  }
}
