// Text layout with the current font: the text drawing state (font and alignment), splitting a
// text into lines by line breaks and a wrap width, measuring, and drawing the lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/values/Value_Script.h"

class CFontQV;

// The lines of one layout: views into one decoded 16-bit buffer, each ended by a 0 written over
// the character where it was cut.
class TStringList {
 public:
  void Clear();
  // Takes the decoded text (ending with 0).
  void SetBuffer(std::vector<char16_t> buffer);
  // Records the line [start, end) and cuts it there.
  void AddLine(size_t start, size_t end);
  int Count() const { return static_cast<int>(m_starts.size()); }
  const char16_t* Line(int index) const { return m_buffer.data() + m_starts[static_cast<size_t>(index)]; }
  char16_t* Buffer() { return m_buffer.data(); }

 private:
  std::vector<char16_t> m_buffer;
  std::vector<size_t> m_starts;
};

struct TextState {
  int32_t font = -1;  // -1: the built-in default font
  int32_t halign = 0;
  int32_t valign = 0;
};
extern TextState g_TextState;

void Text_SetFont(int32_t font);
void Text_SetFontDirect(int32_t font);
void Text_SetHAlign(int32_t align);
void Text_SetVAlign(int32_t align);
// The current font when valid, else the default font (made on first use).
CFontQV* Text_FontInUse();

// Writes the text a script value shows into a buffer of `size` bytes (strings as they are, reals
// as whole numbers or with two decimals).
void Text_ValueToString(const ScriptValue& value, char* buffer, size_t size);

// A negative wrap width means no wrapping. `font` measures the characters when wrapping.
void Text_SplitLines(const char* text, int wrap, TStringList& list, const CFontQV* font);

// Widths and separations are in unscaled font pixels; a negative separation means the font's
// tallest glyph height.
int Text_StringWidth(const char* text, int separation, int wrap);
int Text_StringHeight(const char* text, int separation, int wrap);
void Text_Draw(float x, float y, const char* text, int separation, int wrap);
void Text_DrawTransformed(float x, float y, const char* text, int separation, int wrap, float xscale, float yscale,
                          float angle);
void Text_DrawColour(float x, float y, const char* text, int separation, int wrap, uint32_t c1, uint32_t c2,
                     uint32_t c3, uint32_t c4, double alpha);
void Text_DrawTransformedColour(float x, float y, const char* text, int separation, int wrap, float xscale,
                                float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                double alpha);
