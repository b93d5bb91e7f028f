/*
 * Turns a text into lines and either measures them or draws them with the current font.
 * Text_SplitLines decodes the UTF-8 text into one 16-bit buffer and cuts it in place, so each line
 * is a zero-ended stretch of that buffer. The drawing calls run Prepare for font, lines and
 * separation, then DrawLines or DrawLinesTransformed works out a pen position per line and passes
 * it to a callback that calls the font. Font and alignment come from g_TextState, so they must be
 * set before the call that uses them.
 */
#include "graphics/text/Text_Layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/values/Number_Convert.h"
#include "core/text/String_UTF8.h"
#include "core/text/Text_Helpers.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/text/Font_Class.h"
#include "graphics/text/Font_Main.h"
#include "graphics/debug/Timing_Sections.h"

TextState g_TextState;

namespace {

constexpr int kNoWrap = 10000000;
constexpr char16_t kCR = 13, kLF = 10, kSpace = 32;
constexpr uint32_t kTextSectionColour = 0xFFFF00;

// Closes the "Text" timed section however the layout returns.
struct TextSection {
  TextSection() { Timing_BeginSection(kTextSectionColour, "Text"); }
  ~TextSection() { Timing_EndSection(); }
  TextSection(const TextSection&) = delete;
  TextSection& operator=(const TextSection&) = delete;
};

void SetFont(int32_t font) {
  if (Font_IndexValid(font)) {
    g_TextState.font = font;
    return;
  }
  // An index that is not valid selects the default font, which is built here rather than at the
  // first draw.
  g_TextState.font = -1;
  Font_CreateDefault();
}

int32_t ValidAlign(int32_t align) { return align >= 0 && align <= 2 ? align : 0; }

// One pass of the wrapping split from `start`; returns false when splitting ends.
bool WrapPass(const char16_t* buf, size_t n, size_t& start, int wrap, const CFontQV* font, TStringList& list) {
  // Spaces at the front are stepped over before measuring, so they use none of the wrap width,
  // though the line still begins at start and keeps them.
  size_t i = start;
  while (i < n && buf[i] == kSpace) ++i;
  // The character that crosses the limit is counted and then given back. With advances of 8 and
  // wrap 20 the sum stops at 24 and i returns from 3 to 2; with wrap 24 it stops exactly there and
  // i stays 3.
  int64_t sum = 0;
  while (i < n && sum < wrap && buf[i] != kCR) {
    sum += font ? font->GlyphAdvance(buf[i]) : 0;
    ++i;
  }
  if (sum > wrap) --i;
  // A break right at start records an empty line, which keeps blank lines in the text.
  if (i < n && buf[i] == kCR) {
    list.AddLine(start, i);
    start = i + 1;
    return true;
  }
  // Not even one character fits, so the split ends and the rest of the text gets no line.
  if (i == start) return false;
  // The cut fell inside a word, so go back to the last space. For "ab cde" with advances of 8 and
  // wrap 40, i is 5 and j goes back to 2: the line is "ab" and the next starts at 3.
  if (i < n && buf[i] != kSpace) {
    size_t j = i;
    while (j > start && buf[j] != kSpace) --j;
    if (buf[j] != kSpace) {
      // A word wider than the wrap width stands alone on its line.
      size_t end = start;
      while (end < n && buf[end] != kSpace) ++end;
      list.AddLine(start, end);
      start = end + 1;
      return true;
    }
    i = j;
  }
  while (i > start && buf[i - 1] == kSpace) --i;
  // A stretch of nothing but spaces adds no line, yet start still moves on, so the caller's loop
  // ends.
  if (i != start) list.AddLine(start, i);
  start = i + 1;
  return true;
}

struct Layout {
  CFontQV* font;
  TStringList lines;
  int separation;
};

void Prepare(Layout& layout, const char* text, int separation, int wrap) {
  layout.font = Text_FontInUse();
  Text_SplitLines(text, wrap, layout.lines, layout.font);
  layout.separation = separation < 0 && layout.font ? layout.font->GetMaxHeight() : separation;
}

// y moved up for the vertical alignment of `lines` lines.
int VerticalShift(int separation, int lines) {
  int64_t block = static_cast<int64_t>(separation) * lines;
  if (g_TextState.valign == 1) return static_cast<int>(block / 2);
  if (g_TextState.valign == 2) return static_cast<int>(block);
  return 0;
}

int HorizontalOffset(int width) {
  // A width of 25 gives -12 when centred, because the integer division drops the half.
  if (g_TextState.halign == 1) return -(width / 2);
  if (g_TextState.halign == 2) return -width;
  return 0;
}

// The pen offset of a transformed line: truncated, or rounded for the colour form.
int TransformedOffset(int width, float xscale, bool rounded) {
  if (g_TextState.halign == 0) return 0;
  // Centred, width 25 at scale 1.5 gives -18.75, which becomes -18 truncated or -19 rounded.
  double d = g_TextState.halign == 1 ? width * xscale * -0.5f : width * xscale;
  int offset = rounded ? Convert::RoundToInt32(d) : Convert::TruncToInt32(d);
  return g_TextState.halign == 1 ? offset : -offset;
}

template <class DrawLine>
void DrawLines(const Layout& layout, float x, float y, DrawLine draw) {
  y -= static_cast<float>(VerticalShift(layout.separation, layout.lines.Count()));
  for (int i = 0; i < layout.lines.Count(); ++i) {
    const char16_t* line = layout.lines.Line(i);
    if (*line) draw(x + static_cast<float>(HorizontalOffset(layout.font->TextWidth(line))), y, line);
    y += static_cast<float>(layout.separation);
  }
}

template <class DrawLine>
void DrawLinesTransformed(const Layout& layout, float x, float y, float xscale, float yscale, float angle,
                          bool rounded, DrawLine draw) {
  float r = angle * 3.1415927f / 180.0f;
  float s = std::sin(r), c = std::cos(r);
  float sep = static_cast<float>(layout.separation);
  // The step from one line to the next, turned with the text. At 90 degrees with separation 20 and
  // yscale 1 it is about (20, 0), so the lines stack to the right.
  float dx = s * yscale * sep, dy = c * yscale * sep;
  float lines = static_cast<float>(layout.lines.Count());
  if (g_TextState.valign == 1) {
    x -= static_cast<float>(Convert::RoundToInt32(lines * dx * 0.5f));
    y -= static_cast<float>(Convert::RoundToInt32(lines * dy * 0.5f));
  } else if (g_TextState.valign == 2) {
    x -= static_cast<float>(Convert::RoundToInt32(lines * dx));
    y -= static_cast<float>(Convert::RoundToInt32(lines * dy));
  }
  for (int i = 0; i < layout.lines.Count(); ++i) {
    const char16_t* line = layout.lines.Line(i);
    if (*line) {
      float d = static_cast<float>(TransformedOffset(layout.font->TextWidth(line), xscale, rounded));
      draw(x + d * c, y - d * s, line);
    }
    x += dx;
    y += dy;
  }
}

}  // namespace

void TStringList::Clear() {
  m_buffer.clear();
  m_starts.clear();
}

void TStringList::SetBuffer(std::vector<char16_t> buffer) {
  m_buffer = std::move(buffer);
  m_starts.clear();
}

void TStringList::AddLine(size_t start, size_t end) {
  // The cut overwrites the character at end, so a caller must go on scanning after it. At the end
  // of the text this rewrites the closing 0.
  if (end < m_buffer.size()) m_buffer[end] = 0;
  m_starts.push_back(start);
}

void Text_SetFont(int32_t font) { SetFont(font); }
void Text_SetFontDirect(int32_t font) { SetFont(font); }
void Text_SetHAlign(int32_t align) { g_TextState.halign = ValidAlign(align); }
void Text_SetVAlign(int32_t align) { g_TextState.valign = ValidAlign(align); }

// The index is checked again on each use because the font may have been removed since it was set;
// g_TextState itself is left alone.
CFontQV* Text_FontInUse() { return Font_IndexValid(g_TextState.font) ? Font_Lookup(g_TextState.font) : Font_Default(); }

void Text_ValueToString(const ScriptValue& value, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  if (value.IsString()) {
    std::snprintf(buffer, size, "%s", value.text ? value.text : "");
    return;
  }
  if (!value.IsReal()) {
    buffer[0] = 0;
    return;
  }
  // Narrowing to float comes first and decides what counts as whole: 16777217 becomes 16777216 and
  // prints as that.
  float reduced = static_cast<float>(value.real);
  // nearbyint rounds halves to even; NaN and infinities never equal their rounding here.
  float rounded = std::nearbyint(reduced);
  if (std::isfinite(reduced) && reduced == rounded) {
    if (std::fabs(rounded) < 2147483648.0f) std::snprintf(buffer, size, "%d", Convert::RoundToInt32(rounded));
    else std::snprintf(buffer, size, "%.0f", static_cast<double>(rounded));
    return;
  }
  std::snprintf(buffer, size, "%.2f", static_cast<double>(reduced));
}

void Text_SplitLines(const char* text, int wrap, TStringList& list, const CFontQV* font) {
  list.Clear();
  if (!text) return;
  if (wrap < 0) wrap = kNoWrap;
  const std::string copy = String_WithLineBreaks(text);
  std::vector<char16_t> buffer;
  buffer.reserve(copy.size() + 1);
  const char* cursor = copy.c_str();
  while (*cursor) buffer.push_back(static_cast<char16_t>(UTF8_DecodeChar(&cursor)));
  size_t n = buffer.size();
  buffer.push_back(0);
  list.SetBuffer(std::move(buffer));
  if (n == 0) return;
  // The pointer holds for the whole loop, because AddLine writes into the buffer and does not
  // resize it.
  const char16_t* buf = list.Buffer();
  size_t start = 0;
  // A break as the last character adds no blank line after it, since start then equals n.
  while (start < n) {
    if (wrap >= kNoWrap) {
      size_t end = start;
      while (end < n && buf[end] != kCR && buf[end] != kLF) ++end;
      list.AddLine(start, end);
      start = end + 1;
    } else if (!WrapPass(buf, n, start, wrap, font, list)) {
      break;
    }
  }
}

int Text_StringWidth(const char* text, int, int wrap) {
  CFontQV* font = Text_FontInUse();
  TStringList lines;
  Text_SplitLines(text, wrap, lines, font);
  int widest = 0;
  for (int i = 0; i < lines.Count() && font; ++i) widest = std::max(widest, font->TextWidth(lines.Line(i)));
  return std::max(widest, 1);
}

int Text_StringHeight(const char* text, int separation, int wrap) {
  CFontQV* font = Text_FontInUse();
  TStringList lines;
  Text_SplitLines(text, wrap, lines, font);
  if (lines.Count() == 0) return 1;
  int height = font ? font->GetMaxHeight() : 0;
  if (separation < 0) separation = height;
  // The last line counts with its full glyph height: height 16, separation 20 and three lines give
  // 56.
  return static_cast<int>(height + static_cast<int64_t>(separation) * (lines.Count() - 1));
}

void Text_Draw(float x, float y, const char* text, int separation, int wrap) {
  // Declared first so that the section also closes on the early return below.
  TextSection section;
  Layout layout;
  Prepare(layout, text, separation, wrap);
  if (!layout.font) return;
  uint32_t colour = Draw_GetColour();
  double alpha = Draw_GetAlpha();
  DrawLines(layout, x, y,
            [&](float lx, float ly, const char16_t* line) { layout.font->Draw(lx, ly, line, colour, alpha); });
}

void Text_DrawColour(float x, float y, const char* text, int separation, int wrap, uint32_t c1, uint32_t c2,
                     uint32_t c3, uint32_t c4, double alpha) {
  Layout layout;
  Prepare(layout, text, separation, wrap);
  if (!layout.font) return;
  DrawLines(layout, x, y, [&](float lx, float ly, const char16_t* line) {
    layout.font->DrawColour(lx, ly, line, c1, c2, c3, c4, alpha);
  });
}

void Text_DrawTransformed(float x, float y, const char* text, int separation, int wrap, float xscale, float yscale,
                          float angle) {
  TextSection section;
  Layout layout;
  Prepare(layout, text, separation, wrap);
  if (!layout.font) return;
  uint32_t colour = Draw_GetColour();
  double alpha = Draw_GetAlpha();
  DrawLinesTransformed(layout, x, y, xscale, yscale, angle, false, [&](float lx, float ly, const char16_t* line) {
    layout.font->DrawTransformed(lx, ly, line, xscale, yscale, angle, colour, alpha);
  });
}

void Text_DrawTransformedColour(float x, float y, const char* text, int separation, int wrap, float xscale,
                                float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                double alpha) {
  Layout layout;
  Prepare(layout, text, separation, wrap);
  if (!layout.font) return;
  DrawLinesTransformed(layout, x, y, xscale, yscale, angle, true, [&](float lx, float ly, const char16_t* line) {
    layout.font->DrawTransformedColour(lx, ly, line, xscale, yscale, angle, c1, c2, c3, c4, alpha);
  });
}
