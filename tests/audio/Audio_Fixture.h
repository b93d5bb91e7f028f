// Shared set-up of the audio tests: a loopback device that renders what was mixed, game files
// made with the chunk-file writer and loaded through the real loader, and captured consoles.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Capture_Console.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Module.h"
#include "audio/Audio_Sound.h"
#include "audio/Sound_Main.h"
#include "core/Console_Log.h"
#include "gamedata/Writer_File.h"
#include "gamedata/Writer_Resources.h"
#include "platform/audio/Audio_Device.h"
#include "support/Source_Path.h"
#include "settings/Settings_CommandLine.h"
#include "world/gamedata/Chunk_Readers.h"
#include "world/gamedata/Game_Load.h"
#include "world/gamedata/Game_Options.h"

namespace audiotest {

constexpr int kRate = 44100;

using ::CaptureConsole;

inline void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
inline void PutU16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// A 16-bit PCM RIFF WAVE file holding a sine tone.
inline std::vector<uint8_t> MakeWav(int channels, int rate, int frames, double frequency, double amplitude) {
  std::vector<uint8_t> data;
  for (int i = 0; i < frames; ++i) {
    auto sample = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * frequency * i / rate)));
    for (int c = 0; c < channels; ++c) PutU16(data, static_cast<uint16_t>(sample));
  }
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  PutU32(out, static_cast<uint32_t>(36 + data.size()));
  for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
  PutU32(out, 16);
  PutU16(out, 1);
  PutU16(out, static_cast<uint16_t>(channels));
  PutU32(out, static_cast<uint32_t>(rate));
  PutU32(out, static_cast<uint32_t>(rate * channels * 2));
  PutU16(out, static_cast<uint16_t>(channels * 2));
  PutU16(out, 16);
  for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
  PutU32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The 16 bytes of a WAV format chunk at 22050 Hz.
inline std::vector<uint8_t> WavFormatFields(uint16_t tag, uint16_t channels, uint16_t bits) {
  std::vector<uint8_t> f;
  PutU16(f, tag);
  PutU16(f, channels);
  PutU32(f, 22050);
  PutU32(f, 22050u * channels * bits / 8);
  PutU16(f, static_cast<uint16_t>(channels * bits / 8));
  PutU16(f, bits);
  return f;
}

// A Sun AU file of 16-bit big-endian PCM, mono, holding a sine tone.
inline std::vector<uint8_t> MakeAu(int rate, int frames, double frequency, double amplitude) {
  std::vector<uint8_t> out = {'.', 's', 'n', 'd'};
  for (uint32_t word : {24u, static_cast<uint32_t>(frames * 2), 3u, static_cast<uint32_t>(rate), 1u})
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
  for (int i = 0; i < frames; ++i) {
    auto sample = static_cast<uint16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * frequency * i / rate)));
    out.push_back(static_cast<uint8_t>(sample >> 8));
    out.push_back(static_cast<uint8_t>(sample));
  }
  return out;
}

inline std::string DataPath(const char* name) {
  return testsupport::SourcePath(std::filesystem::path("tests/audio/data") / name);
}

inline std::vector<uint8_t> ReadData(const char* name) {
  std::ifstream in(DataPath(name), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Root mean square of rendered samples (both channels).
inline double Rms(const std::vector<int16_t>& samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (int16_t s : samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

inline std::vector<int16_t> Render(int frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  AudioDevice::Render(out.data(), frames);
  return out;
}

struct SoundEntry {
  std::string name;
  int32_t kind = 101;
  std::string fileName;
  std::vector<uint8_t> file;  // empty: no AUDO entry
  int sameFileAs = -1;        // the index of an earlier entry whose AUDO entry this one names
  float volume = 1.0f;
  std::string extension = ".wav";
};

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedOutput = g_pConsoleOutput;
    savedError = g_pConsoleError;
    g_pConsoleOutput = &console;
    g_pConsoleError = &errors;
    g_CommandLine = CommandLineSettings{};
    GameData_Reset();
    Chunk_ClearReaders();
    Audio_InstallLoaderHooks();
    Audio_SetRoomSpeedHook(nullptr);
    ASSERT_TRUE(AudioDevice::OpenLoopback(kRate));
  }

  void TearDown() override {
    Sound_QuitHardware();
    Sound_Free();
    Audio_FreeSounds();
    AudioDevice::Close();
    GameData_Reset();
    Chunk_ClearReaders();
    Audio_SetRoomSpeedHook(nullptr);
    g_CommandLine = CommandLineSettings{};
    g_pConsoleOutput = savedOutput;
    g_pConsoleError = savedError;
  }

  // The game's four WAV sounds ("sound0" to "sound3", kind 101) with distinct tones.
  static std::vector<SoundEntry> FourWavSounds() {
    std::vector<SoundEntry> sounds;
    for (int i = 0; i < 4; ++i) {
      SoundEntry entry;
      entry.name = "sound" + std::to_string(i);
      entry.fileName = entry.name + ".wav";
      entry.file = MakeWav(1, 22050, 11025, 440.0 * (i + 1), 12000);
      sounds.push_back(entry);
    }
    return sounds;
  }

  // Writes a game holding the sounds, loads it through both chunk passes and prepares the
  // sounds, as start-up does. `newAudio` is the option that selects the audio system.
  bool LoadAndStart(const std::vector<SoundEntry>& sounds, bool newAudio = true) {
    gamedata::Writer writer;
    writer.StandardChunks();
    writer.SetHeader(gamedata::Header{});
    gamedata::Options options;
    options.words[2] = newAudio ? 1 : 0;
    writer.SetOptions(options);
    std::vector<int32_t> audioIds;
    for (const SoundEntry& entry : sounds) {
      gamedata::Sound sound;
      sound.name = entry.name;
      sound.kind = entry.kind;
      sound.extension = entry.extension;
      sound.fileName = entry.fileName;
      sound.volume = entry.volume;
      if (entry.sameFileAs >= 0) sound.audioId = audioIds.at(static_cast<size_t>(entry.sameFileAs));
      else sound.audioId = entry.file.empty() ? -1 : gamedata::AddAudio(writer, entry.file);
      audioIds.push_back(sound.audioId);
      gamedata::AddSound(writer, sound);
    }
    GameData_Block() = ChunkBlock(writer.Build());
    if (!Runner_ReadHeaderChunks() || !LoadGameData()) return false;
    return Audio_PrepareGameSounds();
  }

  // Runs frames of the audio tick, rendering between them, until `done` or a time limit that is
  // only reached when something is wrong (a busy machine may be slow).
  template <typename Done>
  bool RunUntil(Done done, int limitMs = 60000) {
    auto start = std::chrono::steady_clock::now();
    while (!done()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(limitMs)) return false;
      Render(1024);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Sound_Tick();
    }
    return true;
  }

  CaptureConsole console;
  CaptureConsole errors;
  tagIConsole* savedOutput = nullptr;
  tagIConsole* savedError = nullptr;
};

}  // namespace audiotest
