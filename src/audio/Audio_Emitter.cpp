#include "audio/Audio_Emitter.h"

#include <memory>

#include "audio/Audio_Levels.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Sound.h"
#include "core/Console_Log.h"
#include "platform/audio/Audio_Device.h"

namespace {

constexpr size_t kEmitterGrowth = 8;

std::vector<std::unique_ptr<CAudioEmitter>>& Emitters() {
  static std::vector<std::unique_ptr<CAudioEmitter>> emitters;
  return emitters;
}

std::unique_ptr<CAudioListener>& ListenerSlot() {
  static std::unique_ptr<CAudioListener> listener;
  return listener;
}

// The emitter a setter may touch: on, inside the list, and not empty.
CAudioEmitter* Target(int32_t emitter) {
  if (!Audio_IsOn()) return nullptr;
  return Audio_GetEmitter(emitter);
}

float SoundPitch(int32_t soundIndex) {
  const CAudioSound* sound = Audio_GetSound(soundIndex);
  return sound ? sound->pitch : 1.0f;
}

}  // namespace

void CAudioEmitter::AddVoice(CAudioVoice* voice) {
  voice->emitter = this;
  for (CAudioVoice*& entry : voices) {
    if (!entry || !entry->active || entry == voice) {
      // An inactive voice whose place is taken no longer belongs to this emitter.
      if (entry && entry != voice && entry->emitter == this) entry->emitter = nullptr;
      entry = voice;
      return;
    }
  }
  voices.push_back(voice);
}

void CAudioEmitter::RemoveVoice(CAudioVoice* voice) {
  for (CAudioVoice*& entry : voices) {
    if (entry == voice) {
      entry = nullptr;
      voice->emitter = nullptr;
      return;
    }
  }
  voice->emitter = nullptr;
}

CAudioEmitter* Audio_GetEmitter(int32_t emitter) {
  if (emitter < 0 || static_cast<size_t>(emitter) >= Emitters().size()) return nullptr;
  return Emitters()[static_cast<size_t>(emitter)].get();
}

int32_t Audio_EmitterListLength() { return static_cast<int32_t>(Emitters().size()); }

int32_t Audio_CreateEmitter() {
  if (!Audio_IsOn()) return -1;
  auto& emitters = Emitters();
  for (size_t i = 0; i < emitters.size(); ++i) {
    if (!emitters[i]) emitters[i] = std::make_unique<CAudioEmitter>();
    if (!emitters[i]->active) {
      emitters[i]->active = true;
      return static_cast<int32_t>(i);
    }
  }
  size_t first = emitters.size();
  emitters.resize(first + kEmitterGrowth);
  emitters[first] = std::make_unique<CAudioEmitter>();
  emitters[first]->active = true;
  return static_cast<int32_t>(first);
}

void Audio_FreeEmitter(int32_t number) {
  CAudioEmitter* emitter = Target(number);
  if (!emitter) return;
  // Stopping a voice may take it off this list, so walk a copy.
  std::vector<CAudioVoice*> voices = emitter->voices;
  for (CAudioVoice* voice : voices) {
    if (voice && voice->active && voice->sourceIndex >= 0) Audio_StopSound(static_cast<int32_t>(voice->voiceId));
  }
  emitter->active = false;
}

bool Audio_EmitterExists(int32_t number) {
  CAudioEmitter* emitter = Audio_GetEmitter(number);
  return emitter && emitter->active;
}

void Audio_SetEmitterPosition(int32_t number, float x, float y, float z) {
  if (CAudioEmitter* emitter = Target(number)) {
    emitter->position[0] = x;
    emitter->position[1] = y;
    emitter->position[2] = z;
  }
}

void Audio_SetEmitterVelocity(int32_t number, float x, float y, float z) {
  if (CAudioEmitter* emitter = Target(number)) {
    emitter->velocity[0] = x;
    emitter->velocity[1] = y;
    emitter->velocity[2] = z;
  }
}

void Audio_SetEmitterFalloff(int32_t number, float reference, float maximum, float factor) {
  CAudioEmitter* emitter = Target(number);
  if (!emitter) return;
  emitter->falloffReference = reference;
  emitter->falloffMaximum = maximum;
  emitter->falloffFactor = factor;
  for (CAudioVoice* voice : emitter->voices) {
    if (!Audio_IsVoicePlaying(voice)) continue;
    uint32_t source = Audio_SourceHandle(voice->sourceIndex);
    AudioDevice::SetFloat(source, AudioDevice::SourceParam::MaxDistance, maximum);
    AudioDevice::SetFloat(source, AudioDevice::SourceParam::ReferenceDistance, reference);
    AudioDevice::SetFloat(source, AudioDevice::SourceParam::RolloffFactor, factor);
    Audio_LogError("Error updating emitter\n");
  }
}

void Audio_SetEmitterGain(int32_t number, float gain) {
  CAudioEmitter* emitter = Target(number);
  if (emitter && gain >= 0.0f) Audio_LevelInRange(gain, emitter->gain);
}

void Audio_SetEmitterPitch(int32_t number, float pitch) {
  CAudioEmitter* emitter = Target(number);
  if (!emitter || !(pitch >= 0.0f)) return;
  Audio_LevelInRange(pitch, emitter->pitch);
  pitch = emitter->pitch;
  for (CAudioVoice* voice : emitter->voices) {
    if (!voice || !voice->active || voice->sourceIndex < 0) continue;
    AudioDevice::SetFloat(Audio_SourceHandle(voice->sourceIndex), AudioDevice::SourceParam::Pitch,
                          SoundPitch(voice->soundIndex) * pitch);
  }
}

int32_t Audio_PlaySound(int32_t number, int32_t soundIndex, int32_t loop, float priority) {
  if (!Audio_IsOn()) return -1;
  Audio_LogError("Error prior to playing sample 2\n");
  if (number < 0 || number >= Audio_EmitterListLength()) return -1;
  CAudioEmitter* emitter = Audio_GetEmitter(number);
  if (!emitter || !emitter->active) {
    g_pConsoleOutput->Log("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", number);
    return -1;
  }
  CAudioSound* sound = nullptr;
  int32_t answer = 0;
  CAudioVoice* voice = Audio_NewPlay(soundIndex, priority, loop, &sound, &answer);
  if (!voice) return answer;
  emitter->AddVoice(voice);
  Audio_LogError("Error prior to playing sample\n");
  uint32_t source = Audio_SourceHandle(voice->sourceIndex);
  AudioDevice::SetRelative(source, false);
  AudioDevice::SetFloat(source, AudioDevice::SourceParam::MaxDistance, emitter->falloffMaximum);
  AudioDevice::SetFloat(source, AudioDevice::SourceParam::Gain, emitter->gain * sound->gain);
  AudioDevice::SetFloat(source, AudioDevice::SourceParam::Pitch, sound->pitch * emitter->pitch);
  AudioDevice::SetFloat(source, AudioDevice::SourceParam::ReferenceDistance, emitter->falloffReference);
  AudioDevice::SetFloat(source, AudioDevice::SourceParam::RolloffFactor, emitter->falloffFactor);
  AudioDevice::SetVector(source, AudioDevice::SourceVector::Position, emitter->position[0], emitter->position[1],
                         emitter->position[2]);
  AudioDevice::SetVector(source, AudioDevice::SourceVector::Velocity, emitter->velocity[0], emitter->velocity[1],
                         emitter->velocity[2]);
  Audio_StartVoice(soundIndex, voice);
  Audio_LogError("Error playing sample\n");
  return static_cast<int32_t>(voice->voiceId);
}

void Audio_UpdateEmitters() {
  for (auto& emitter : Emitters()) {
    if (!emitter || !emitter->active) continue;
    for (CAudioVoice*& voice : emitter->voices) {
      if (!voice) continue;
      // A paused voice is alive: it keeps its place and follows the emitter.
      bool alive = voice->active && (voice->streamed || [&] {
                     AudioDevice::SourceState state = AudioDevice::GetState(Audio_SourceHandle(voice->sourceIndex));
                     return state == AudioDevice::SourceState::Playing || state == AudioDevice::SourceState::Paused;
                   }());
      if (alive) {
        uint32_t source = Audio_SourceHandle(voice->sourceIndex);
        AudioDevice::SetVector(source, AudioDevice::SourceVector::Position, emitter->position[0],
                               emitter->position[1], emitter->position[2]);
        AudioDevice::SetVector(source, AudioDevice::SourceVector::Velocity, emitter->velocity[0],
                               emitter->velocity[1], emitter->velocity[2]);
        Audio_LogError("Error updating emitter\n");
      } else {
        voice->active = false;
        voice->stopRequested = false;
        voice->emitter = nullptr;
        voice = nullptr;
      }
    }
  }
}

void Audio_ClearEmitterVoices() {
  for (auto& emitter : Emitters()) {
    if (!emitter) continue;
    for (CAudioVoice* voice : emitter->voices) {
      if (voice) voice->emitter = nullptr;
    }
    emitter->voices.clear();
  }
}

void Audio_ResetEmitters() {
  Audio_ClearEmitterVoices();
  Emitters().clear();
}

void CAudioListener::Apply() const {
  if (!AudioDevice::HasCurrentContext()) return;
  AudioDevice::SetListenerVector(AudioDevice::ListenerVector::Position, position[0], position[1], position[2]);
  if (int error = AudioDevice::GetError()) g_pConsoleOutput->Log("Error setting listener position %d\n", error);
  AudioDevice::SetListenerVector(AudioDevice::ListenerVector::Velocity, velocity[0], velocity[1], velocity[2]);
  if (int error = AudioDevice::GetError()) g_pConsoleOutput->Log("Error setting listener velocity %d\n", error);
  AudioDevice::SetListenerOrientation(orientation);
  if (int error = AudioDevice::GetError()) g_pConsoleOutput->Log("Error setting listener orientation %d\n", error);
}

void Audio_CreateListener() {
  if (!ListenerSlot()) ListenerSlot() = std::make_unique<CAudioListener>();
}

CAudioListener* Audio_Listener() { return ListenerSlot().get(); }

void Audio_SetListenerPosition(float x, float y, float z) {
  if (CAudioListener* listener = Audio_Listener()) {
    listener->position[0] = x;
    listener->position[1] = y;
    listener->position[2] = z;
  }
}

void Audio_SetListenerVelocity(float x, float y, float z) {
  if (CAudioListener* listener = Audio_Listener()) {
    listener->velocity[0] = x;
    listener->velocity[1] = y;
    listener->velocity[2] = z;
  }
}

void Audio_SetListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ) {
  if (CAudioListener* listener = Audio_Listener()) {
    const float values[6] = {atX, atY, atZ, upX, upY, upZ};
    for (int i = 0; i < 6; ++i) listener->orientation[i] = values[i];
  }
}

void Audio_SetMasterGain(float gain) {
  float level = 0.0f;
  if (Audio_IsOn() && Audio_LevelInRange(gain, level)) AudioDevice::SetListenerGain(level);
}

void Audio_SetFalloffModel(int32_t model) {
  if (!AudioDevice::SetDistanceModel(model))
    g_pConsoleOutput->Log("Attempting to set audio falloff to unknown model\n");
}
