// The game's music and effects, synthesised as 16-bit 44.1 kHz WAV files.
#pragma once
#include <cstdint>
#include <vector>

namespace game_content {

constexpr int kSampleRate = 44100;

// A RIFF WAVE file of 16-bit PCM; `samples` are interleaved when there are two channels.
std::vector<uint8_t> WavFile(const std::vector<int16_t>& samples, int channels);

std::vector<int16_t> MusicSamples();  // stereo, 154 s, loops cleanly
std::vector<int16_t> DeathSamples();  // mono, 0.63 s
std::vector<int16_t> ExitSamples();   // mono, 2.28 s
std::vector<int16_t> CoinSamples();   // mono, 0.57 s

}  // namespace game_content
