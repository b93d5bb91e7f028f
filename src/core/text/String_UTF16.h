// Text kept as UTF-16 units (the typed text): a character beyond U+FFFF takes two units, a
// surrogate pair; in UTF-8 it takes four bytes, beside the engine's own one to three.
#pragma once
#include <cstdint>

// Writes the character's units to out (room for two); returns how many (1 or 2).
int UTF16_Encode(uint32_t codePoint, char16_t* out);
// Units of the last character of text[0, length): 2 for a whole surrogate pair, 1 for any other
// unit, 0 for no text.
int UTF16_LastCharUnits(const char16_t* text, int length);
// Reads the character at *cursor in a zero-terminated text, a whole pair as one, and advances
// past it. A lone half of a pair reads as its own unit.
uint32_t UTF16_DecodeChar(const char16_t** cursor);

// As UTF8_DecodeChar, and a four-byte character too: one cut short, or beyond U+10FFFF, reads as
// U+FFFD and leaves the cursor on the byte that does not belong to it.
uint32_t UTF8_DecodeWideChar(const char** cursor);
// As UTF8_EncodeChar, and a character beyond U+FFFF in four bytes.
void UTF8_EncodeWideChar(char** cursor, uint32_t codePoint);
