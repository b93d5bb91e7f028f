// Positional sound: numbered emitters that voices play on and follow, the one listener, and the
// distance model. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

struct CAudioVoice;

class CAudioEmitter {
 public:
  void AddVoice(CAudioVoice* voice);
  void RemoveVoice(CAudioVoice* voice);

  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  bool active = false;
  float falloffReference = 100.0f;
  float falloffMaximum = 100000.0f;
  float falloffFactor = 1.0f;
  float gain = 1.0f;
  float pitch = 1.0f;
  std::vector<CAudioVoice*> voices;  // a null or inactive entry is a free place
};

struct CAudioListener {
  void Apply() const;

  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float orientation[6] = {0, 0, -1, 0, 0, 1};  // "at", then "up"
};

int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t emitter);
bool Audio_EmitterExists(int32_t emitter);
void Audio_SetEmitterPosition(int32_t emitter, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t emitter, float x, float y, float z);
void Audio_SetEmitterFalloff(int32_t emitter, float reference, float maximum, float factor);
void Audio_SetEmitterGain(int32_t emitter, float gain);
void Audio_SetEmitterPitch(int32_t emitter, float pitch);
int32_t Audio_PlaySound(int32_t emitter, int32_t sound, int32_t loop, float priority);
void Audio_UpdateEmitters();
// Empties every emitter's voice list (when the voices are deleted).
void Audio_ClearEmitterVoices();
// Forgets every emitter (a new run, and tests).
void Audio_ResetEmitters();
// The emitter list's length and one emitter (null for an empty or outside number).
int32_t Audio_EmitterListLength();
CAudioEmitter* Audio_GetEmitter(int32_t emitter);

// The listener: created by the audio system's start when it is on.
void Audio_CreateListener();
CAudioListener* Audio_Listener();
void Audio_SetListenerPosition(float x, float y, float z);
void Audio_SetListenerVelocity(float x, float y, float z);
void Audio_SetListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
void Audio_SetMasterGain(float gain);
void Audio_SetFalloffModel(int32_t model);
