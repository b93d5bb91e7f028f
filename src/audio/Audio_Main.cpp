#include "audio/Audio_Main.h"

#include <algorithm>
#include <memory>

#include "audio/Audio_Emitter.h"
#include "audio/Audio_Levels.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_Sound.h"
#include "audio/Sound_Hardware.h"
#include "audio/Sound_MCI.h"
#include "core/Console_Log.h"
#include "library/LoadSave_Paths.h"
#include "library/File_System.h"
#include "platform/audio/Audio_Device.h"
#include "settings/Settings_CommandLine.h"
#include "world/gamedata/Game_Options.h"

namespace {

constexpr int32_t kDefaultSourceCount = 128;
constexpr float kPlainMaxDistance = 100000.0f;

struct AudioState {
  bool on = false;
  SoundHardware* hardware = nullptr;
  int32_t sourceCount = kDefaultSourceCount;
  int32_t lastSourceIndex = kDefaultSourceCount - 1;
  int32_t musicSourceIndex = kDefaultSourceCount - 1;
  std::vector<uint32_t> sources;
  std::vector<CAudioVoice*> voices;
  std::unique_ptr<CAudioVoice> musicVoice;
  uint32_t nextVoiceId = kVoiceIdBase + 1;
  bool musicPending = false;
  int32_t pendingSound = 0;
  int32_t pendingLoop = 0;
  int32_t (*roomSpeed)() = nullptr;
};

AudioState& S() {
  static AudioState state;
  return state;
}

uint32_t Source(const CAudioVoice* voice) { return Audio_SourceHandle(voice->sourceIndex); }

void Detach(CAudioVoice* voice) {
  if (voice->emitter) voice->emitter->RemoveVoice(voice);
}

float SoundGain(int32_t soundIndex) {
  const CAudioSound* sound = Audio_GetSound(soundIndex);
  return sound ? sound->gain : 1.0f;
}

// One frame of a fade: moves by the step, clamped to 0..1.
void AdvanceFade(float& gain, float step, int32_t& frames) {
  if (frames <= 0) return;
  gain = std::clamp(gain + step, 0.0f, 1.0f);
  --frames;
}

void StartFade(float& gain, float& step, int32_t& frames, float target, int32_t timeMs) {
  if (timeMs == 0) {
    gain = target;
    frames = 0;
    return;
  }
  frames = Audio_FadeFrames(timeMs);
  step = (target - gain) / static_cast<float>(frames);
}

void SendGain(CAudioVoice* voice) {
  if (!voice->active || voice->sourceIndex < 0) return;
  float gain = voice->gain * SoundGain(voice->soundIndex);
  if (voice->emitter) gain *= voice->emitter->gain;
  AudioDevice::SetFloat(Source(voice), AudioDevice::SourceParam::Gain, gain);
}

void PauseVoice(CAudioVoice* voice) {
  if (!voice || !voice->active || !Audio_GetSound(voice->soundIndex)) return;
  if (voice->streamed) {
    Audio_OggStreamer().PauseSound(voice->sourceIndex);
    return;
  }
  if (AudioDevice::GetState(Source(voice)) != AudioDevice::SourceState::Playing) return;
  AudioDevice::Pause(Source(voice));
  if (int error = AudioDevice::GetError())
    g_pConsoleOutput->Log("Error pausing sound %d error code %d\n", voice->soundIndex, error);
}

void ResumeVoice(CAudioVoice* voice) {
  if (!voice || !voice->active || !Audio_GetSound(voice->soundIndex)) return;
  if (voice->streamed) {
    Audio_OggStreamer().ResumeSound(voice->sourceIndex);
    return;
  }
  if (AudioDevice::GetState(Source(voice)) != AudioDevice::SourceState::Paused) return;
  AudioDevice::Play(Source(voice));
  if (int error = AudioDevice::GetError())
    g_pConsoleOutput->Log("Error resuming sound %d error code %d\n", voice->soundIndex, error);
}

// The voices an id names: one voice for a voice id, every voice of a sound for a sound index.
template <typename Action>
void ForVoices(int32_t id, Action action) {
  if (id >= kVoiceIdBase) {
    if (CAudioVoice* voice = Audio_FindVoice(id)) action(voice);
    return;
  }
  for (CAudioVoice* voice : S().voices) {
    if (voice->soundIndex == id) action(voice);
  }
}

// Stops every voice and the music and deletes the sources, the voices and the streamer.
void TearDownPool() {
  AudioState& s = S();
  for (CAudioVoice* voice : s.voices) Audio_StopVoice(voice);
  s.musicPending = false;
  if (s.musicVoice) Audio_StopVoice(s.musicVoice.get());
  Audio_OggStreamer().Quit();
  for (uint32_t source : s.sources) AudioDevice::SetBuffer(source, 0);
  AudioDevice::DeleteSources(static_cast<int>(s.sources.size()), s.sources.data());
  s.sources.clear();
  s.musicVoice.reset();
  Audio_ClearEmitterVoices();
  for (CAudioVoice* voice : s.voices) delete voice;
  s.voices.clear();
}

}  // namespace

bool Audio_IsOn() { return S().on; }
std::vector<CAudioVoice*>& Audio_Voices() { return S().voices; }
CAudioVoice* Audio_MusicVoice() { return S().musicVoice.get(); }
int32_t Audio_SourceCount() { return S().sourceCount; }
uint32_t Audio_NextVoiceId() { return S().nextVoiceId++; }
void Audio_SetRoomSpeedHook(int32_t (*roomSpeed)()) { S().roomSpeed = roomSpeed; }

uint32_t Audio_SourceHandle(int32_t sourceIndex) {
  const auto& sources = S().sources;
  if (sourceIndex < 0 || static_cast<size_t>(sourceIndex) >= sources.size()) return 0;
  return sources[static_cast<size_t>(sourceIndex)];
}

void Audio_CheckError(const char* label) {
  int error = AudioDevice::GetError();
  if (error != 0) g_pConsoleOutput->Log("OpenAL error: %d (%s)\n", error, label);
}

bool Audio_LogError(const char* text) {
  if (AudioDevice::GetError() == 0) return false;
  g_pConsoleOutput->Log("%s", text);
  return true;
}

int32_t Audio_FadeFrames(int32_t timeMs) {
  int32_t speed = S().roomSpeed ? S().roomSpeed() : 0;
  if (speed <= 0) speed = 30;
  int32_t stepLength = 1000 / speed;
  if (stepLength <= 0) stepLength = 1;
  int32_t frames = timeMs / stepLength;
  return frames <= 0 ? 1 : frames;
}

void Audio_Init(SoundHardware* hardware) {
  AudioState& s = S();
  s.hardware = hardware;
  s.nextVoiceId = kVoiceIdBase + 1;
  if (g_CommandLine.noAudio) {
    s.on = false;
    return;
  }
  // The game's options choose the system; without a device it stays off.
  s.on = g_GameOptions.newAudio && AudioDevice::IsOpen();
  if (!s.on) return;
  Audio_CreateListener();
  Audio_CreateSources(s.lastSourceIndex + 1);
  AudioDevice::SetDistanceModel(1);
  Audio_SetListenerPosition(0, 0, 0);
  Audio_SetListenerOrientation(0, 0, 1, 0, 1, 0);
  Audio_Listener()->Apply();
  Audio_CheckError("Audio_Init");
}

void Audio_CreateSources(int32_t count) {
  AudioState& s = S();
  s.lastSourceIndex = count - 1;
  s.sourceCount = count;
  s.sources.assign(static_cast<size_t>(count), 0);
  if (!AudioDevice::GenSources(count, s.sources.data())) {
    g_pConsoleOutput->Log("Error creating audio sources %d\n", AudioDevice::GetError());
  }
  s.musicSourceIndex = s.lastSourceIndex;
  uint32_t music = Audio_SourceHandle(s.musicSourceIndex);
  AudioDevice::SetRelative(music, true);
  AudioDevice::SetVector(music, AudioDevice::SourceVector::Position, 0, 0, 0);
  AudioDevice::SetVector(music, AudioDevice::SourceVector::Velocity, 0, 0, 0);
  AudioDevice::SetFloat(music, AudioDevice::SourceParam::Gain, 1.0f);
  s.musicVoice = std::make_unique<CAudioVoice>();
  s.musicVoice->voiceId = kMusicVoiceId;
  s.musicVoice->sourceIndex = s.musicSourceIndex;
  s.musicPending = false;
  Audio_OggStreamer().Init(4, count, s.musicSourceIndex);
  Audio_CheckError("Audio_CreateSources");
}

CAudioVoice* Audio_AllocVoice(float priority, int32_t soundIndex) {
  AudioState& s = S();
  const CAudioSound* sound = Audio_GetSound(soundIndex);
  bool newStreamed = sound && sound->streamed;
  for (CAudioVoice* voice : s.voices) {
    if (!voice->active) {
      Detach(voice);
      return voice;
    }
    if (!voice->streamed) {
      AudioDevice::SourceState state = AudioDevice::GetState(Source(voice));
      if (state == AudioDevice::SourceState::Stopped || state == AudioDevice::SourceState::Initial) {
        voice->active = false;
        voice->stopRequested = false;
        Detach(voice);
        return voice;
      }
    } else if (voice->stopRequested && newStreamed) {
      Detach(voice);
      return voice;
    }
  }
  if (static_cast<int32_t>(s.voices.size()) < s.lastSourceIndex) {
    auto* voice = new CAudioVoice();
    voice->sourceIndex = static_cast<int32_t>(s.voices.size());
    s.voices.push_back(voice);
    return voice;
  }
  CAudioVoice* victim = nullptr;
  for (CAudioVoice* voice : s.voices) {
    if (!(voice->priority < priority) || (voice->streamed && !newStreamed)) continue;
    if (!victim || voice->priority < victim->priority) victim = voice;
  }
  if (victim) Audio_StopVoice(victim);
  return victim;
}

bool Audio_StartVoice(int32_t soundIndex, CAudioVoice* voice) {
  CAudioSound* sound = Audio_GetSound(soundIndex);
  if (!sound || !voice) return false;
  if (!sound->streamed) {
    if (sound->buffer == 0) return false;
    uint32_t source = Source(voice);
    // A source left paused by an earlier sound is cleared, so nothing old can resume on it.
    AudioDevice::Stop(source);
    AudioDevice::SetBuffer(source, sound->buffer);
    Audio_LogError("Error setting sample buffer\n");
    AudioDevice::SetLooping(source, voice->loop);
    AudioDevice::Play(source);
  } else {
    if (sound->streamedFromFile && sound->filePath.empty()) {
      std::string path = LoadSave_ReadPath(sound->fileName.c_str());
      if (!path.empty() && path.size() < 1024 && File_Exists(path.c_str())) sound->filePath = path;
    }
    if (!Audio_OggStreamer().PlaySound(voice->sourceIndex, sound, voice->loop)) return false;
  }
  voice->stopRequested = false;
  voice->streamed = sound->streamed;
  voice->active = true;
  return true;
}

void Audio_StopVoice(CAudioVoice* voice) {
  if (!voice || !voice->active) return;
  voice->stopRequested = true;
  const CAudioSound* sound = Audio_GetSound(voice->soundIndex);
  if (sound && sound->streamed) {
    Audio_OggStreamer().StopSound(voice->sourceIndex);
    return;
  }
  AudioDevice::Stop(Source(voice));
  if (int error = AudioDevice::GetError())
    g_pConsoleOutput->Log("Error stopping sound %d error code %d\n", voice->soundIndex, error);
  voice->active = false;
  voice->stopRequested = false;
  Detach(voice);
}

void Audio_ReleaseVoice(CAudioVoice* voice) {
  voice->active = false;
  voice->stopRequested = false;
  Detach(voice);
}

CAudioVoice* Audio_FindVoice(int32_t id) {
  for (CAudioVoice* voice : S().voices) {
    if (voice->active && static_cast<int64_t>(voice->voiceId) == id) return voice;
  }
  return nullptr;
}

bool Audio_IsVoicePlaying(const CAudioVoice* voice) {
  if (!voice || !voice->active) return false;
  if (voice->streamed) return true;
  return AudioDevice::GetState(Source(voice)) == AudioDevice::SourceState::Playing;
}

CAudioVoice* Audio_NewPlay(int32_t soundIndex, float priority, int32_t loop, CAudioSound** sound, int32_t* answer) {
  *sound = Audio_GetSound(soundIndex);
  if (!*sound) {
    g_pConsoleOutput->Log("Error: no sound exists for soundid %d\n", soundIndex);
    *answer = 0;
    return nullptr;
  }
  CAudioVoice* voice = Audio_AllocVoice(priority, soundIndex);
  if (!voice) {
    *answer = -1;
    return nullptr;
  }
  voice->voiceId = Audio_NextVoiceId();
  voice->gain = 1.0f;
  voice->soundIndex = soundIndex;
  voice->fadeFrames = 0;
  voice->loop = loop > 0;
  voice->priority = priority;
  return voice;
}

int32_t Audio_PlaySimpleSound(int32_t soundIndex, float priority, int32_t loop) {
  if (!S().on) return -1;
  CAudioSound* sound = nullptr;
  int32_t answer = 0;
  CAudioVoice* voice = Audio_NewPlay(soundIndex, priority, loop, &sound, &answer);
  if (!voice) return answer;
  Audio_LogError("Error before playing sample\n");
  uint32_t source = Source(voice);
  AudioDevice::SetFloat(source, AudioDevice::SourceParam::MaxDistance, kPlainMaxDistance);
  AudioDevice::SetFloat(source, AudioDevice::SourceParam::Gain, sound->gain);
  AudioDevice::SetFloat(source, AudioDevice::SourceParam::Pitch, sound->pitch);
  AudioDevice::SetRelative(source, true);
  AudioDevice::SetVector(source, AudioDevice::SourceVector::Position, 0, 0, 0);
  AudioDevice::SetVector(source, AudioDevice::SourceVector::Velocity, 0, 0, 0);
  Audio_StartVoice(soundIndex, voice);
  Audio_LogError("Error playing simple sound\n");
  return static_cast<int32_t>(voice->voiceId);
}

int32_t Audio_PlaySoundAt(int32_t soundIndex, float x, float y, float z, float reference, float maximum, float factor,
                          int32_t loop, float priority) {
  if (!S().on) return -1;
  CAudioSound* sound = nullptr;
  int32_t answer = 0;
  CAudioVoice* voice = Audio_NewPlay(soundIndex, priority, loop, &sound, &answer);
  if (!voice) return answer;
  Audio_LogError("Error prior to playing sample\n");
  uint32_t source = Source(voice);
  AudioDevice::SetRelative(source, false);
  AudioDevice::SetFloat(source, AudioDevice::SourceParam::Gain, sound->gain);
  AudioDevice::SetFloat(source, AudioDevice::SourceParam::Pitch, sound->pitch);
  Audio_LogError("Error setting sample buffer\n");
  AudioDevice::SetFloat(source, AudioDevice::SourceParam::MaxDistance, maximum);
  Audio_LogError("Error playing sample\n");
  AudioDevice::SetFloat(source, AudioDevice::SourceParam::ReferenceDistance, reference);
  AudioDevice::SetFloat(source, AudioDevice::SourceParam::RolloffFactor, factor);
  AudioDevice::SetVector(source, AudioDevice::SourceVector::Position, x, y, z);
  AudioDevice::SetVector(source, AudioDevice::SourceVector::Velocity, 0, 0, 0);
  Audio_LogError("Error updating sample position\n");
  Audio_StartVoice(soundIndex, voice);
  return static_cast<int32_t>(voice->voiceId);
}

void Audio_StopSound(int32_t id) {
  if (!S().on) return;
  ForVoices(id, [](CAudioVoice* voice) { Audio_StopVoice(voice); });
}

void Audio_StopAll() {
  if (!S().on) return;
  for (CAudioVoice* voice : S().voices) Audio_StopVoice(voice);
}

void Audio_PauseSound(int32_t id) {
  if (S().on) ForVoices(id, PauseVoice);
}

void Audio_ResumeSound(int32_t id) {
  if (S().on) ForVoices(id, ResumeVoice);
}

void Audio_PauseAll() {
  if (!S().on) return;
  for (CAudioVoice* voice : S().voices) PauseVoice(voice);
}

void Audio_ResumeAll() {
  if (!S().on) return;
  for (CAudioVoice* voice : S().voices) ResumeVoice(voice);
}

bool Audio_IsPlaying(int32_t id) {
  if (!S().on) return false;
  if (id >= kVoiceIdBase) return Audio_IsVoicePlaying(Audio_FindVoice(id));
  for (CAudioVoice* voice : S().voices) {
    if (voice->soundIndex == id && Audio_IsVoicePlaying(voice)) return true;
  }
  CAudioVoice* music = S().musicVoice.get();
  return music && music->soundIndex == id && Audio_IsVoicePlaying(music);
}

bool Audio_Exists(int32_t id) {
  if (id >= kVoiceIdBase) return S().on && Audio_IsVoicePlaying(Audio_FindVoice(id));
  return Audio_GetSound(id) != nullptr;
}

int32_t Audio_GetSoundType(int32_t soundIndex) {
  const CAudioSound* sound = Audio_GetSound(soundIndex);
  if (!sound) return -1;
  return sound->streamedFromFile ? 1 : 0;
}

void Audio_SetGain(int32_t id, float value, int32_t timeMs) {
  float gain = 0.0f;
  if (!Audio_LevelInRange(value, gain)) return;
  if (!S().on) return;
  if (id >= kVoiceIdBase) {
    if (CAudioVoice* voice = Audio_FindVoice(id)) StartFade(voice->gain, voice->gainStep, voice->fadeFrames, gain, timeMs);
    return;
  }
  if (CAudioSound* sound = Audio_GetSound(id)) StartFade(sound->gain, sound->gainStep, sound->fadeFrames, gain, timeMs);
}

void Audio_SetMusicGain(float value, int32_t timeMs) {
  float gain = 0.0f;
  if (!Audio_LevelInRange(value, gain)) return;
  if (!S().on || !S().musicVoice) return;
  CAudioVoice* music = S().musicVoice.get();
  StartFade(music->gain, music->gainStep, music->fadeFrames, gain, timeMs);
}

void Audio_SetPitch(int32_t id, float value) {
  float pitch = 0.0f;
  if (!Audio_LevelInRange(value, pitch)) return;
  if (!S().on) return;
  if (id >= kVoiceIdBase) {
    if (CAudioVoice* voice = Audio_FindVoice(id)) {
      voice->pitch = pitch;
      AudioDevice::SetFloat(Source(voice), AudioDevice::SourceParam::Pitch, pitch);
    }
    return;
  }
  if (CAudioSound* sound = Audio_GetSound(id)) sound->pitch = pitch;
}

double Audio_GetLength(int32_t id) {
  if (!S().on) return -1.0;
  int32_t soundIndex = id;
  if (id >= kVoiceIdBase) {
    CAudioVoice* voice = Audio_FindVoice(id);
    if (!voice) return -1.0;
    soundIndex = voice->soundIndex;
  }
  CAudioSound* sound = Audio_GetSound(soundIndex);
  if (!sound) return -1.0;
  if (sound->length >= 0.0f) return sound->length;
  if (sound->streamed) {
    sound->length = Audio_OggStreamer().GetStreamLength(sound);
    return sound->length;
  }
  AudioDevice::BufferInfo info;
  if (!AudioDevice::GetBufferInfo(sound->buffer, info)) return -1.0;
  uint32_t channels = static_cast<uint32_t>(info.channels);
  uint32_t bytesPerSample = static_cast<uint32_t>(info.bits) / 8;
  if (channels == 0 || bytesPerSample == 0 || info.frequency <= 0) return -1.0;
  uint32_t samples = static_cast<uint32_t>(info.size) / channels / bytesPerSample;
  sound->length = static_cast<float>(static_cast<double>(samples) / static_cast<double>(info.frequency));
  return sound->length;
}

void Audio_PlayMusic(int32_t soundIndex, int32_t loop) {
  AudioState& s = S();
  if (!s.on || !s.musicVoice) return;
  CAudioSound* sound = Audio_GetSound(soundIndex);
  if (!sound) {
    g_pConsoleOutput->Log("Error: no sound exists for soundid %d\n", soundIndex);
    return;
  }
  CAudioVoice* music = s.musicVoice.get();
  Audio_StopVoice(music);
  if (music->active && !sound->streamed) {
    s.musicPending = true;
    s.pendingSound = soundIndex;
    s.pendingLoop = loop;
    return;
  }
  music->loop = loop > 0;
  music->soundIndex = soundIndex;
  music->priority = 0.0f;
  AudioDevice::SetFloat(Source(music), AudioDevice::SourceParam::Gain, music->gain * sound->gain);
  AudioDevice::SetFloat(Source(music), AudioDevice::SourceParam::Pitch, sound->pitch);
  Audio_StartVoice(soundIndex, music);
}

void Audio_StopMusic() {
  AudioState& s = S();
  if (!s.on) return;
  s.musicPending = false;
  Audio_StopVoice(s.musicVoice.get());
}

void Audio_PauseMusic() {
  if (S().on) {
    PauseVoice(S().musicVoice.get());
  } else if (S().hardware && !g_CommandLine.noAudio) {
    MCI_PauseMusic();
  }
}

void Audio_ResumeMusic() {
  if (S().on) {
    ResumeVoice(S().musicVoice.get());
  } else if (S().hardware && !g_CommandLine.noAudio) {
    MCI_ResumeMusic();
  }
}

bool Audio_IsMusicPlaying() { return S().on && Audio_IsVoicePlaying(S().musicVoice.get()); }

void Audio_Tick() {
  AudioState& s = S();
  if (!s.on) return;
  if (CAudioListener* listener = Audio_Listener()) listener->Apply();
  Audio_CheckError("Audio_Tick Start");
  Audio_OggStreamer().Update(s.voices, s.musicVoice.get());
  if (s.musicPending && s.musicVoice && !s.musicVoice->active) {
    s.musicPending = false;
    Audio_PlayMusic(s.pendingSound, s.pendingLoop);
  }
  for (int32_t i = 0; i < Audio_SoundCount(); ++i) {
    if (CAudioSound* sound = Audio_GetSound(i)) AdvanceFade(sound->gain, sound->gainStep, sound->fadeFrames);
  }
  for (CAudioVoice* voice : s.voices) {
    AdvanceFade(voice->gain, voice->gainStep, voice->fadeFrames);
    SendGain(voice);
  }
  if (CAudioVoice* music = s.musicVoice.get()) {
    AdvanceFade(music->gain, music->gainStep, music->fadeFrames);
    SendGain(music);
  }
  Audio_UpdateEmitters();
  Audio_CheckError("Audio_Tick End");
}

void Audio_SetChannelCount(int32_t count) {
  AudioState& s = S();
  if (!s.on) return;
  if (count < 2) count = 2;
  if (count == s.sourceCount) return;
  g_pConsoleOutput->Log("Audio setting channel count to %d\n", count);
  TearDownPool();
  Audio_CreateSources(count);
}

void Audio_Quit() {
  AudioState& s = S();
  s.hardware = nullptr;
  if (!s.on) return;
  TearDownPool();
  Audio_FreeSounds();
  Audio_ResetEmitters();
  s.on = false;
  s.sourceCount = kDefaultSourceCount;
  s.lastSourceIndex = kDefaultSourceCount - 1;
  s.musicSourceIndex = kDefaultSourceCount - 1;
}
