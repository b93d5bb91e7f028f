/*
 * Walks the chunks of a sound file in memory and accepts it on reaching a data chunk that comes
 * after a playable format chunk. Lengths are compared with the bytes left before a chunk's body is
 * read, and each refusal goes through one helper that stores the reason if the caller wants it.
 */
#include "audio/Audio_Wav.h"

#include <cstring>

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatMuLaw = 7;
constexpr size_t kChunkHeader = 8;
constexpr size_t kFormatBytes = 16;

// Built byte by byte, so the value is little-endian on any host and p needs no alignment.
uint32_t U32At(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool Refuse(std::string* why, const char* reason) {
  if (why) *why = reason;
  return false;
}

bool FormatIsPlayable(const uint8_t* fmt, std::string* why) {
  uint16_t format = U16At(fmt);
  uint16_t channels = U16At(fmt + 2);
  uint32_t rate = U32At(fmt + 4);
  uint16_t blockAlign = U16At(fmt + 12);
  uint16_t bits = U16At(fmt + 14);
  if (format != kFormatPcm && format != kFormatMuLaw) return Refuse(why, "not a PCM sound");
  if (channels != 1 && channels != 2) return Refuse(why, "unsupported channel count");
  if (rate == 0) return Refuse(why, "sample rate of 0");
  if (format == kFormatPcm ? bits != 8 && bits != 16 : bits != 8) return Refuse(why, "unsupported sample size");
  // 16-bit stereo needs 2 * 16 / 8 = 4 bytes a block, 8-bit mono needs 1.
  if (blockAlign != channels * bits / 8) return Refuse(why, "block size disagrees with the format");
  return true;
}

}  // namespace

bool Wav_Check(const uint8_t* data, size_t size, std::string* why) {
  if (!data || size < 12) return Refuse(why, "too short for a WAV header");
  if (std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return Refuse(why, "not a RIFF WAVE file");
  bool haveFormat = false;
  size_t at = 12;
  while (at < size) {
    // The loop condition keeps at below size, so this subtraction cannot wrap.
    if (size - at < kChunkHeader) return Refuse(why, "chunk header cut short");
    const uint8_t* chunk = data + at;
    size_t length = U32At(chunk + 4);
    size_t body = at + kChunkHeader;
    // Written as a subtraction because body + length could wrap where size_t has 32 bits. An odd
    // chunk of 5 bytes at 12 has its body at 20 and its successor at 26.
    if (length > size - body) return Refuse(why, "chunk longer than the file");
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < kFormatBytes) return Refuse(why, "format chunk too short");
      if (!FormatIsPlayable(data + body, why)) return false;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return Refuse(why, "data before the format chunk");
      return true;
    }
    // Chunks are padded to an even length.
    at = body + length + (length & 1);
  }
  return Refuse(why, haveFormat ? "no data chunk" : "no format chunk");
}
