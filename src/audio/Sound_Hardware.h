// The legacy sound hardware: samples made from sound files, each with four device sources that
// take turns, MP3 music through the media layer, and the start and end of the audio device for
// both sound systems. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/Audio_Shared_Buffer.h"

struct SoundHardwareSample {
  uint32_t buffer = 0;  // the id of bufferHold's buffer
  std::shared_ptr<AudioSharedBuffer> bufferHold;
  uint32_t sources[4] = {0, 0, 0, 0};
  int32_t nextSource = 0;
  float volume = 1.0f;
  float volumeStep = 0.0f;
  int32_t fadeFrames = 0;
};

class SoundHardware {
 public:
  // Opens the audio device; without one, sound stays off and says so once.
  void Init();
  void Quit();
  // A sample with its own sources; its buffer is the one `shared` (when given) already holds for
  // the same file, else made from the bytes.
  SoundHardwareSample* Load(const void* bytes, size_t length, AudioBufferCache* shared = nullptr);
  void Play(SoundHardwareSample* sample, bool loop);
  void Stop(SoundHardwareSample* sample);
  bool Playing(SoundHardwareSample* sample);
  void SetVolume(SoundHardwareSample* sample, float volume, int32_t timeMs);
  // The same fade for the MP3 music.
  void SetMusicVolume(float volume, int32_t timeMs);
  // A NaN volume is ignored; others are held to 0..kAudioLevelMax.
  void SetMasterVolume(float volume);
  // `owner` identifies the sound that started the music (0 for none).
  void PlayMP3(const char* name, bool loop, uint64_t owner);
  // Plays the MP3 file of the same name (the extension replaced by ".mp3").
  void PlayMIDI(const char* name, bool loop, uint64_t owner);
  void StopMusic();
  bool PlayingMP3();
  void Tick();
  // One frame of a sample's fade.
  void FadeSample(SoundHardwareSample* sample);
  // Frees a sample's sources and buffer.
  void Free(SoundHardwareSample* sample);

  float masterVolume = 1.0f;
};

// Module state beside the hardware object.
bool SoundHardware_Initialised();
float SoundHardware_MusicVolume();
const std::string& SoundHardware_CurrentMusic();
uint64_t SoundHardware_CurrentMusicOwner();
// After a buffer was made from a sound file: whether the loader and the device took it. When
// not, the reason is logged, the loader's before the device's.
bool SoundHardware_LoadSucceeded();
// Frame count of a fade at the current room speed (the audio system's rule).
int32_t SoundHardware_FadeFrames(int32_t timeMs);
