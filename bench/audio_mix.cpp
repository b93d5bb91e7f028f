// 64 voices playing at once, mixed through the loopback device: each iteration renders one second
// of 44.1 kHz stereo audio with the audio system's per-frame tick at 30 frames a second, so the
// CPU time of an iteration is the CPU time per second of audio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/Audio_Main.h"
#include "audio/Audio_Sound.h"
#include "audio/Sound_Main.h"
#include "platform/audio/Audio_Device.h"
#include "world/gamedata/Game_Options.h"

namespace {

constexpr int kRate = 44100;
constexpr int kVoices = 64;

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) { std::memcpy(out.data() + at, &value, 4); }

std::vector<uint8_t> Wav(int frames, double frequency) {
  std::vector<uint8_t> out(44 + static_cast<size_t>(frames) * 2);
  std::memcpy(out.data(), "RIFF", 4);
  Put32(out, 4, static_cast<uint32_t>(out.size() - 8));
  std::memcpy(out.data() + 8, "WAVEfmt ", 8);
  Put32(out, 16, 16);
  Put32(out, 20, 1 | (1u << 16));  // PCM, mono
  Put32(out, 24, 22050);
  Put32(out, 28, 22050 * 2);
  Put32(out, 32, 2 | (16u << 16));
  std::memcpy(out.data() + 36, "data", 4);
  Put32(out, 40, static_cast<uint32_t>(frames * 2));
  for (int i = 0; i < frames; ++i) {
    auto sample = static_cast<int16_t>(8000 * std::sin(2 * M_PI * frequency * i / 22050));
    std::memcpy(out.data() + 44 + i * 2, &sample, 2);
  }
  return out;
}

// A block with one sound record ("tone.wav", kind 101) and its AUDO entry, read by the audio
// system's own chunk readers.
bool LoadOneSound() {
  std::vector<uint8_t> wav = Wav(22050, 440);
  std::vector<uint8_t> bytes(56 + wav.size());
  std::memcpy(bytes.data() + 4, "tone.wav", 9);
  const uint32_t entry[9] = {4, 101, 0, 4, 0, 0x3F800000u, 0, 1, 0};
  std::memcpy(bytes.data() + 16, entry, sizeof entry);
  Put32(bytes, 52, static_cast<uint32_t>(wav.size()));
  std::memcpy(bytes.data() + 56, wav.data(), wav.size());
  ChunkBlock block(bytes);
  ChunkPayload sond{ChunkSpan{}, {16}};
  ChunkPayload audo{ChunkSpan{}, {52}};
  return Audio_Load(block, sond) && Audio_WAVs(block, audo);
}

void BM_Mix64Voices(benchmark::State& state) {
  g_GameOptions.newAudio = true;
  if (!AudioDevice::OpenLoopback(kRate) || !LoadOneSound()) {
    state.SkipWithError("no loopback device");
    return;
  }
  Sound_InitHardware();
  Audio_Prepare();
  for (int i = 0; i < kVoices; ++i) {
    Audio_PlaySoundAt(0, static_cast<float>(i * 10), 0, 100, 100, 100000, 1, 1, 1);
  }
  std::vector<int16_t> out(static_cast<size_t>(kRate / 30) * 2);
  for (auto _ : state) {
    for (int frame = 0; frame < 30; ++frame) {
      Sound_Tick();
      AudioDevice::Render(out.data(), kRate / 30);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["audio_seconds"] = benchmark::Counter(static_cast<double>(state.iterations()));
  Sound_QuitHardware();
  Sound_Free();
  AudioDevice::Close();
}
BENCHMARK(BM_Mix64Voices)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
