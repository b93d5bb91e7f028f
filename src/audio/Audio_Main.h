// The audio system: voices on a fixed pool of device sources, one reserved music voice, gains and
// fades, and the operations behind the audio_* built-ins. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

class CAudioEmitter;
class CAudioSound;
class SoundHardware;

constexpr int32_t kVoiceIdBase = 200000;  // ids from here up are voices, below are sound indices
constexpr int32_t kMusicVoiceId = 200000;

struct CAudioVoice {
  bool loop = false;
  bool active = false;
  bool streamed = false;
  bool stopRequested = false;
  int32_t sourceIndex = -1;
  uint32_t voiceId = 0;
  int32_t soundIndex = 0;
  float priority = 1.0f;
  float pitch = 1.0f;
  float gain = 1.0f;
  float gainStep = 0.0f;
  int32_t fadeFrames = 0;
  CAudioEmitter* emitter = nullptr;
};

// Start-up and shutdown.
void Audio_Init(SoundHardware* hardware);
void Audio_CreateSources(int32_t count);
void Audio_Tick();
void Audio_Quit();
bool Audio_IsOn();

// Voices (also used by the emitters and the streamer).
CAudioVoice* Audio_AllocVoice(float priority, int32_t sound);
// A voice for a new play of a sound, with its id, gain, loop and priority set; null when there is
// none, with *answer what the play call returns (0: no such sound, -1: no voice free).
CAudioVoice* Audio_NewPlay(int32_t soundIndex, float priority, int32_t loop, CAudioSound** sound, int32_t* answer);
bool Audio_StartVoice(int32_t sound, CAudioVoice* voice);
void Audio_StopVoice(CAudioVoice* voice);
void Audio_ReleaseVoice(CAudioVoice* voice);
bool Audio_IsVoicePlaying(const CAudioVoice* voice);
CAudioVoice* Audio_FindVoice(int32_t id);
// Takes the next voice id.
uint32_t Audio_NextVoiceId();
// The device source name of a source index (0 when out of range).
uint32_t Audio_SourceHandle(int32_t sourceIndex);
// Logs "OpenAL error: %d (%s)\n" with the label when the device has an error pending.
void Audio_CheckError(const char* label);
// Logs `text` when the device has an error pending.
bool Audio_LogError(const char* text);

// The built-ins' operations.
int32_t Audio_PlaySimpleSound(int32_t sound, float priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t sound, float x, float y, float z, float reference, float maximum, float factor,
                          int32_t loop, float priority);
void Audio_StopSound(int32_t id);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_StopAll();
void Audio_PauseAll();
void Audio_ResumeAll();
bool Audio_IsPlaying(int32_t id);
bool Audio_Exists(int32_t id);
int32_t Audio_GetSoundType(int32_t sound);
void Audio_SetGain(int32_t id, float gain, int32_t timeMs);
void Audio_SetPitch(int32_t id, float pitch);
double Audio_GetLength(int32_t id);
void Audio_PlayMusic(int32_t sound, int32_t loop);
void Audio_StopMusic();
void Audio_PauseMusic();
void Audio_ResumeMusic();
bool Audio_IsMusicPlaying();
void Audio_SetMusicGain(float gain, int32_t timeMs);
void Audio_SetChannelCount(int32_t count);

// The number of frames a fade of `timeMs` takes at the current room speed.
int32_t Audio_FadeFrames(int32_t timeMs);
// The current room's speed, asked through a hook the run loop installs; without it (or without a
// current room, when the hook answers 0 or less) 30.
void Audio_SetRoomSpeedHook(int32_t (*roomSpeed)());

// State for the emitters, the streamer and tests.
std::vector<CAudioVoice*>& Audio_Voices();
CAudioVoice* Audio_MusicVoice();
int32_t Audio_SourceCount();
