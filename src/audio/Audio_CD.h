// What the cd_* built-ins reach: the shell's CD-audio layer, installed as hooks when it starts.
// Until then (and on this platform, which has no CD audio) the drive answers as one holding no
// disc: every query gives 0 or false and every command does nothing.
#pragma once
#include <cstdint>

struct CDAudioHooks {
  void (*init)() = nullptr;
  bool (*present)() = nullptr;
  int32_t (*trackCount)() = nullptr;
  bool (*isPlaying)() = nullptr;
  bool (*isPaused)() = nullptr;
  int32_t (*currentTrack)() = nullptr;
  int32_t (*length)() = nullptr;
  int32_t (*trackLength)(int32_t track) = nullptr;
  int32_t (*position)() = nullptr;
  int32_t (*trackPosition)() = nullptr;
  void (*play)(int32_t first, int32_t last) = nullptr;
  void (*stop)() = nullptr;
  void (*pause)() = nullptr;
  void (*resume)() = nullptr;
  void (*setPosition)(int32_t ms) = nullptr;
  void (*setTrackPosition)(int32_t ms) = nullptr;
  void (*openDoor)() = nullptr;
  void (*closeDoor)() = nullptr;
};

void Audio_SetCDHooks(const CDAudioHooks& hooks);
const CDAudioHooks& Audio_CDHooks();
