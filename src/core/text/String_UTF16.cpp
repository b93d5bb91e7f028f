/*
 * Decodes one character at a time, taking leads F0 to F7 itself and handing the rest to
 * UTF8_DecodeChar.
 */
#include "core/text/String_UTF16.h"

namespace {
constexpr uint32_t kLastCharacter = 0x10FFFF;
constexpr uint32_t kReplacement = 0xFFFD;
}  // namespace

uint32_t UTF8_DecodeWideChar(const char** cursor) {
  const auto lead = static_cast<uint8_t>(**cursor);
  if (lead < 0xF0 || lead > 0xF7) return UTF8_DecodeChar(cursor);
  ++*cursor;
  uint32_t codePoint = lead & 0x07u;
  for (int i = 0; i < 3; ++i) {
    const auto next = static_cast<uint8_t>(**cursor);
    // The zero terminator fails this test too, so the cursor cannot run past the text.
    if ((next & 0xC0) != 0x80) return kReplacement;
    codePoint = (codePoint << 6) | (next & 0x3Fu);
    ++*cursor;
  }
  return codePoint >= utf16::kFirstBeyondUnit && codePoint <= kLastCharacter ? codePoint : kReplacement;
}
