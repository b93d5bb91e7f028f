// Text kept as UTF-16 units (the typed text): a character beyond U+FFFF takes two units, a
// surrogate pair; in UTF-8 it takes four bytes, beside the engine's own one to three. The unit
// routines are inline: they run once a character over whole texts.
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

// Reads the character at *cursor, which is not the zero unit ending the text, a whole pair as
// one, and advances past it. A lone half of a pair reads as its own unit.
inline uint32_t UTF16_DecodeChar(const char16_t** cursor) {
  const uint32_t unit = *(*cursor)++;
  if (!utf16::IsHighHalf(unit) || !utf16::IsLowHalf(**cursor)) return unit;
  const uint32_t low = *(*cursor)++;
  return utf16::kFirstBeyondUnit + ((unit - 0xD800) << 10) + (low - 0xDC00);
}

// As UTF8_DecodeChar, and a four-byte character too: one cut short, or beyond U+10FFFF, reads as
// U+FFFD and leaves the cursor on the byte that does not belong to it.
uint32_t UTF8_DecodeWideChar(const char** cursor);
// As UTF8_EncodeChar, and a character beyond U+FFFF in four bytes.
inline void UTF8_EncodeWideChar(char** cursor, uint32_t codePoint) {
  if (codePoint < utf16::kFirstBeyondUnit) {
    UTF8_EncodeChar(cursor, codePoint);
    return;
  }
  char*& w = *cursor;
  *w++ = static_cast<char>(0xF0 | ((codePoint >> 18) & 0x07));
  *w++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
  *w++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  *w++ = static_cast<char>(0x80 | (codePoint & 0x3F));
}
