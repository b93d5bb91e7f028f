// Text kept as UTF-16 units (the typed text): a character beyond U+FFFF takes two units, a
// surrogate pair. The engine's UTF-8 reads each unit as a character of its own, three bytes for
// each half; text from outside may bring the pair as one four-byte character. The unit routines
// are inline: they run once a character over whole texts.
#pragma once
#include <cstdint>

#include "core/text/String_UTF8.h"

namespace utf16 {
constexpr uint32_t kFirstBeyondUnit = 0x10000;
inline bool IsHighHalf(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsLowHalf(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
}  // namespace utf16

// Writes the character's units to out (room for two); returns how many (1 or 2).
inline int UTF16_Encode(uint32_t codePoint, char16_t* out) {
  if (codePoint < utf16::kFirstBeyondUnit) {
    out[0] = static_cast<char16_t>(codePoint);
    return 1;
  }
  const uint32_t offset = codePoint - utf16::kFirstBeyondUnit;
  out[0] = static_cast<char16_t>(0xD800 + (offset >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
  return 2;
}

// Units of the last character of text[0, length): 2 for a whole surrogate pair, 1 for any other
// unit, 0 for no text.
inline int UTF16_LastCharUnits(const char16_t* text, int length) {
  if (length <= 0) return 0;
  return length >= 2 && utf16::IsLowHalf(text[length - 1]) && utf16::IsHighHalf(text[length - 2]) ? 2 : 1;
}

// As UTF8_DecodeChar, and a four-byte character too: one cut short, or beyond U+10FFFF, reads as
// U+FFFD and leaves the cursor on the byte that does not belong to it.
uint32_t UTF8_DecodeWideChar(const char** cursor);
