// The engine's UTF-8: code points up to 0xFFFF in one to three bytes, decoded by the lead byte.
#pragma once
#include <cstddef>
#include <cstdint>

// Decodes the character at *cursor and advances past it. Stops at the terminator: a string that
// ends inside a multi-byte sequence never walks past its zero byte.
uint32_t UTF8_DecodeChar(const char** cursor);
void UTF8_EncodeChar(char** cursor, uint32_t codePoint);
// Bytes that UTF8_EncodeChar writes for a code point (1 to 3).
int UTF8_EncodedSize(uint32_t codePoint);
int UTF8_Length(const char* text);
int UTF8_CompareN(const char* a, const char* b, int n);
int UTF8_Find(const char* sub, const char* text);
// New memory-manager texts.
char* UTF8_Substring(const char* text, int first, int count);
char* UTF8_StripToAscii(const char* text);
// The length of the longest start of a text of `length` bytes that holds at most maxBytes bytes
// and does not end inside a character: where a text must be cut to a number of bytes, it is cut
// before a character that would not fit whole (four-byte characters from outside included).
size_t UTF8_WholeLength(const char* text, size_t length, size_t maxBytes);
