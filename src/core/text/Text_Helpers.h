// Small text routines shared across the engine: joining, byte/16-bit conversion, the "#"
// line-break convention of displayed text, and trimming.
#pragma once
#include <string>

// A new memory-manager block holding the non-empty parts joined in order; the old target is
// freed (a part may be the old target itself). When every part is empty it returns null and
// leaves target as it was. Callers keep the result in place of target.
char* Common_JoinStrings(char* target, const char* s1, const char* s2 = nullptr,
                         const char* s3 = nullptr, const char* s4 = nullptr,
                         const char* s5 = nullptr, const char* s6 = nullptr,
                         const char* s7 = nullptr, const char* s8 = nullptr,
                         const char* s9 = nullptr, const char* s10 = nullptr);
// A new 16-bit text, each byte sign-extended (bytes 0x80-0xFF become 0xFF80-0xFFFF).
char16_t* Common_AsciiToWide(const char* text);
// A new byte text keeping the low byte of each 16-bit unit.
char* Common_WideToAscii(const char16_t* text);
// In place: every "#" becomes a carriage return, except that a "#" directly after a backslash
// replaces the backslash and stays a "#". Returns the number of characters kept (0 for null),
// which is not the text's length in bytes.
int String_HashToLineBreak(char* text);
// A copy of the text (null counts as empty) through String_HashToLineBreak, whole.
std::string String_WithLineBreaks(const char* text);
// Replaces *holder (freed) by a new copy of text without the leading and trailing bytes whose
// value, read as a signed byte, is 32 or less. Returns the new text.
char* VCL_Trim(char** holder, const char* text);
// Shutdown hook of the text helpers; nothing to release.
void VCL_Free();
