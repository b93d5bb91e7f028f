/*
 * Synthesises the music and three effects from sines, a square wave and noise, and packs 16-bit
 * samples as WAV files. The effects are built as doubles, then faded at both ends and quantised;
 * the music goes straight to 16 bits, one stereo frame at a time. Each sample is computed from its
 * time in seconds, so pitches and lengths follow kSampleRate.
 */
#include "game_content/Content_Sound.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace game_content {

namespace {

constexpr double kTau = 2 * std::numbers::pi;

size_t Frames(double seconds) { return static_cast<size_t>(std::lround(seconds * kSampleRate)); }

// Clamping first keeps the cast in range. Full scale is symmetric: 1.0 gives 32767 and -1.0 gives
// -32767.
int16_t ToSample(double v) {
  v = std::clamp(v, -1.0, 1.0);
  return static_cast<int16_t>(std::lround(v * 32767.0));
}

double NoteHz(int semitonesFromA4) { return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0); }

// Writes the low byte first, as WAV requires, whatever the host's byte order: 44100 (0xAC44)
// becomes 44 AC 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

// A short fade at both ends keeps the effects from clicking.
void Fade(std::vector<double>& wave, double seconds) {
  // Capped at half the wave so that the two fades can't overlap. An empty wave gives n = 0, and
  // the loop with its division is skipped.
  size_t n = std::min(Frames(seconds), wave.size() / 2);
  for (size_t i = 0; i < n; ++i) {
    double g = static_cast<double>(i) / static_cast<double>(n);
    wave[i] *= g;
    wave[wave.size() - 1 - i] *= g;
  }
}

std::vector<int16_t> Quantise(const std::vector<double>& wave) {
  std::vector<int16_t> out(wave.size());
  std::transform(wave.begin(), wave.end(), out.begin(), ToSample);
  return out;
}

}  // namespace

std::vector<uint8_t> WavFile(const std::vector<int16_t>& samples, int channels) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  // The RIFF size leaves out the 8 bytes of tag and size before it, so it is the 44-byte header
  // less 8, plus the data.
  PutU32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  PutU32(out, 16);
  PutU16(out, 1);  // PCM
  PutU16(out, static_cast<uint16_t>(channels));
  PutU32(out, kSampleRate);
  PutU32(out, static_cast<uint32_t>(kSampleRate * channels * 2));
  PutU16(out, static_cast<uint16_t>(channels * 2));
  PutU16(out, 16);
  PutTag(out, "data");
  PutU32(out, dataBytes);
  for (int16_t s : samples) PutU16(out, static_cast<uint16_t>(s));
  return out;
}

// A slow minor progression: a soft pad, a bass note and a plucked arpeggio that moves between the
// ears. 154 s hold 77 bars of two seconds, so the loop closes on a bar line.
std::vector<int16_t> MusicSamples() {
  static const int kChords[4][3] = {{0, 3, 7}, {-4, 0, 3}, {-9, -5, -2}, {-2, 2, 5}};  // Am F C G, from A4
  static const int kArpeggio[8] = {0, 1, 2, 1, 0, 2, 1, 2};
  constexpr double kBar = 2.0, kStep = kBar / 8;
  const size_t frames = Frames(154.0);
  std::vector<int16_t> out(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    int bar = static_cast<int>(t / kBar);
    const int* chord = kChords[bar % 4];
    double inBar = t - bar * kBar;
    double swell = std::sin(std::numbers::pi * inBar / kBar);  // each bar's pad rises and falls
    double pad = 0;
    for (int v = 0; v < 3; ++v) pad += std::sin(kTau * NoteHz(chord[v] - 12) * t);
    pad *= 0.07 * (0.4 + 0.6 * swell);
    double bass = 0.16 * std::sin(kTau * NoteHz(chord[0] - 24) * t) * std::exp(-1.2 * inBar);
    int step = static_cast<int>(inBar / kStep);
    double inStep = inBar - step * kStep;
    // Steps 4 to 7 repeat the chord an octave higher. In bar 1, step 5 picks chord[2] = 3, and 3 +
    // 12 = 15 semitones above A4 is about 1046.5 Hz.
    double pluckHz = NoteHz(chord[kArpeggio[step]] + (step >= 4 ? 12 : 0));
    double pluck = 0.18 * std::exp(-9.0 * inStep) *
                   (std::sin(kTau * pluckHz * t) + 0.3 * std::sin(kTau * 2 * pluckHz * t));
    double pan = 0.5 + 0.4 * std::sin(kTau * t / 16.0);
    out[2 * i] = ToSample(pad + bass + pluck * (1 - pan));
    out[2 * i + 1] = ToSample(pad + bass + pluck * pan);
  }
  return out;
}

// A falling buzz with a little noise.
std::vector<int16_t> DeathSamples() {
  std::vector<double> wave(Frames(0.63));
  double phase = 0;
  uint32_t noise = 12345;
  for (size_t i = 0; i < wave.size(); ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    // The pitch falls all the time, from 440 Hz to about 110 Hz at the end, so the phase is summed
    // sample by sample. Multiplying the current pitch by t would bend the fall.
    phase += kTau * (440.0 * std::exp(-2.2 * t)) / kSampleRate;
    noise = noise * 1664525u + 1013904223u;
    // The top 24 bits of the noise, scaled to between -1 and 1 before the 0.15 gain. The fixed
    // seed makes the hiss the same on each build.
    double hiss = (static_cast<double>(noise >> 8) / 8388608.0 - 1.0) * 0.15;
    double square = std::sin(phase) >= 0 ? 0.35 : -0.35;
    wave[i] = (square + hiss) * std::exp(-3.0 * t);
  }
  Fade(wave, 0.005);
  return Quantise(wave);
}

// A rising major arpeggio that rings out.
std::vector<int16_t> ExitSamples() {
  static const int kNotes[4] = {3, 7, 10, 15};  // C5 E5 G5 C6
  std::vector<double> wave(Frames(2.28));
  for (size_t i = 0; i < wave.size(); ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    double v = 0;
    for (int n = 0; n < 4; ++n) {
      double start = 0.12 * n;
      if (t < start) continue;
      double u = t - start;
      // Phase and decay both run from the note's own start, so each note enters at zero without a
      // jump.
      v += 0.16 * std::exp(-1.8 * u) * std::sin(kTau * NoteHz(kNotes[n]) * u);
    }
    wave[i] = v;
  }
  Fade(wave, 0.01);
  return Quantise(wave);
}

// Two quick bell tones.
std::vector<int16_t> CoinSamples() {
  std::vector<double> wave(Frames(0.57));
  for (size_t i = 0; i < wave.size(); ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    double hz = t < 0.08 ? NoteHz(14) : NoteHz(19);  // B5, then E6
    // Restarts the decay at 0.08 s so that the second tone is struck afresh at full level.
    double u = t < 0.08 ? t : t - 0.08;
    wave[i] = 0.3 * std::exp(-6.0 * u) * std::sin(kTau * hz * t);
  }
  Fade(wave, 0.004);
  return Quantise(wave);
}

}  // namespace game_content
