#include "platform/audio/openal/Sample_Image_Bounds.h"

#include <cstring>

namespace {

constexpr size_t kRiffHeader = 12;  // "RIFF", length, "WAVE"
constexpr size_t kChunkHeader = 8;  // id, length
constexpr size_t kFormatFields = 16;
constexpr size_t kAuHeader = 24;    // ".snd" and five big-endian words
constexpr uint32_t kAuUnknownLength = 0xFFFFFFFFu;

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Be32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The loader walks the chunks until the data chunk, skipping the others (and the pad byte after
// an odd one unless the image ends there), and reads the data chunk whole. It never stops at the
// end of the image: a walk that reaches it without data reads the next chunk header beyond.
bool WavReadsInside(const uint8_t* file, size_t size) {
  if (size < kRiffHeader) return false;
  if (std::memcmp(file + 8, "WAVE", 4) != 0) return true;  // refused as another subtype
  bool formatSeen = false;
  for (size_t at = kRiffHeader;;) {
    if (size - at < kChunkHeader) return false;
    const uint8_t* chunk = file + at;
    uint32_t length = Le32(chunk + 4);
    size_t room = size - at - kChunkHeader;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (room < kFormatFields) return false;
      if (length < kFormatFields) return true;  // refused as damaged
      if (length > room) return false;
      uint16_t tag = Le16(chunk + kChunkHeader);
      if (tag != 1 && tag != 7) return true;  // neither PCM nor mu-law: refused
      formatSeen = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!formatSeen) return true;  // refused as damaged
      return length <= room;
    } else if (length > room) {
      return false;
    }
    at += kChunkHeader + length;
    if ((length & 1) != 0 && at < size) ++at;
  }
}

// The loader reads the header, then skips to the data offset and reads the data. A length the
// file leaves unknown it takes as the image's size less the header and the data offset (which
// counts the header a second time).
bool AuReadsInside(const uint8_t* file, size_t size) {
  if (size < kAuHeader) return false;
  auto offset = static_cast<int32_t>(Be32(file + 4));
  uint32_t stated = Be32(file + 8);
  uint32_t encoding = Be32(file + 12);
  auto rate = static_cast<int32_t>(Be32(file + 16));
  auto channels = static_cast<int32_t>(Be32(file + 20));
  if (offset < static_cast<int32_t>(kAuHeader) || rate < 1 || channels < 1) return true;  // refused
  if (static_cast<size_t>(offset) > size) return false;
  uint64_t length = stated == kAuUnknownLength ? uint64_t{size} - kAuHeader - static_cast<uint64_t>(offset) : stated;
  if (length == 0) return true;  // refused
  // Mu-law, 8- and 16-bit PCM and A-law; any other encoding is refused.
  if (encoding != 1 && encoding != 2 && encoding != 3 && encoding != 27) return true;
  return length <= size - static_cast<size_t>(offset);
}

}  // namespace

bool SampleImage_LoaderReadsInside(const uint8_t* image, size_t size) {
  if (!image || size < 4) return false;
  if (std::memcmp(image, "RIFF", 4) == 0) return WavReadsInside(image, size);
  if (std::memcmp(image, ".snd", 4) == 0) return AuReadsInside(image, size);
  return true;  // refused as a type it does not know
}
