// Text layout: splitting by "#", line breaks and wrap width, measuring, alignment and the lines
// drawn with the default font (every glyph 7 wide and 12 tall).
#include <cmath>

#include "Font_Fixture.h"
#include "graphics/builtins/Function_Text.h"

namespace {

// Copies the lines into strings of their own, because the list they sit in is destroyed on return.
// Plain vectors can also be compared with the expected tables directly.
std::vector<std::u16string> Split(const char* text, int wrap, const CFontQV* font) {
  TStringList list;
  Text_SplitLines(text, wrap, list, font);
  std::vector<std::u16string> out;
  for (int i = 0; i < list.Count(); ++i) out.emplace_back(list.Line(i));
  return out;
}

}  // namespace

TEST_F(FontTest, SplittingByBreaksAndWrapWidth) {
  // Every character advances 10.
  const CFontQV* font = Font_Lookup(MeasuringFont(u" \nabcdeghilnorstwxy", 10, 16));
  // The wrap width is in pixels, and -1 turns wrapping off.
  struct Case {
    const char* text;
    int wrap;
    std::vector<std::u16string> lines;
  };
  // Wrapping changes how "\r\n" is treated: without it both characters break, giving an empty line
  // between, while with it "\r" breaks and "\n" stays at the head of the next line. In "hello
  // world" the whole text is 120 wide against 60, so it breaks at the spaces. A width of 5 is less
  // than one character of 10 and gives no lines at all.
  const Case cases[] = {
      {"A#B", -1, {u"A", u"B"}},
      {"A\\#B", -1, {u"A#B"}},
      {"a\r\nb", -1, {u"a", u"", u"b"}},
      {"a\r\nb", 1000, {u"a", u"\nb"}},
      {"a##b", 1000, {u"a", u"", u"b"}},
      // The second line keeps one of the two spaces.
      {"hello  world", 60, {u"hello", u" world"}},
      // A word wider than the width stands alone, unbroken.
      {"hi extraordinary yes", 50, {u"hi", u"extraordinary", u"yes"}},
      {"abc", 5, {}},
      {"", -1, {}},
      {nullptr, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    SCOPED_TRACE(c.wrap);
    EXPECT_EQ(Split(c.text, c.wrap, font), c.lines);
  }
  // The caller's text is left as it was.
  char text[] = "x#y";
  // The text is a writable array, so a splitter that put a terminator at the "#" would show up as
  // a changed string here.
  Split(text, -1, font);
  EXPECT_STREQ(text, "x#y");
}

TEST_F(FontTest, MeasuringWidthsAndHeights) {
  Text_SetFont(MeasuringFont(u" abc", 10, 16));
  EXPECT_EQ(Text_StringWidth("", -1, -1), 1);
  EXPECT_EQ(Text_StringHeight("", -1, -1), 1);
  EXPECT_EQ(Text_StringWidth(nullptr, -1, -1), 1);
  // The widest line counts, not the sum: "abc" is 3 x 10. The two numbers after the text are line
  // separation and wrap width, with -1 for the font's own height and for no wrapping.
  EXPECT_EQ(Text_StringWidth("ab#abc", -1, -1), 30);
  EXPECT_EQ(Text_StringHeight("a#b", -1, -1), 32);
  // Three lines have two steps of 20 between them, and the last adds its own height of 16, giving
  // 56.
  EXPECT_EQ(Text_StringHeight("a#b#c", 20, -1), 16 + 40);
  // The whole text is 50 wide, so a limit of 25 breaks it at the space into two lines of 20.
  EXPECT_EQ(Text_StringWidth("ab ab", -1, 25), 20);
}

TEST_F(FontTest, FontAndAlignmentState) {
  Text_SetHAlign(5);
  EXPECT_EQ(g_TextState.halign, 0);
  Text_SetVAlign(2);
  EXPECT_EQ(g_TextState.valign, 2);
  int32_t font = MeasuringFont(u"a", 10, 16);
  Text_SetFont(font);
  EXPECT_EQ(Text_FontInUse(), Font_Lookup(font));
  // An unknown font id is stored as -1 and not as given, and with -1 in the state the default font
  // is the one in use.
  Text_SetFont(font + 1);
  EXPECT_EQ(g_TextState.font, -1);
  EXPECT_EQ(Text_FontInUse(), Font_Default());
}

TEST_F(FontTest, TheDefaultFontCoversCodes32To136) {
  const CFontQV* font = Font_Default();
  EXPECT_STREQ(font->GetFontName(), "debug");
  EXPECT_EQ(font->GetSize(), 10);
  EXPECT_NE(font->FindGlyph(32), nullptr);
  EXPECT_NE(font->FindGlyph(136), nullptr);
  EXPECT_EQ(font->FindGlyph(137), nullptr);
  EXPECT_EQ(font->FindGlyph(32)->shift, 7);
  device->ClearLog();
  // The two characters are codes 136 and 137, the last one covered and the first one not.
  Font_Default()->Draw(0, 0, u"\u0088\u0089", 0xFFFFFF, 1.0);
  auto quads = Quads();
  // A character without a glyph still takes up a quad, so there are two. Its corner stays at 0,
  // which is how the missing glyph is recognised.
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_FLOAT_EQ(quads[0][2].x, 7.5f);
  EXPECT_EQ(quads[1][2].x, 0.0f);  // 137 has no glyph
}

TEST_F(FontTest, AlignmentPlacesTheLines) {
  // firstLeft and firstTop say where the first glyph lands for text drawn at (100, 50). Vertically
  // the whole block of 24 moves, up by 12 for the middle and by 24 for the bottom. Horizontally
  // the first line moves by its own width.
  struct Case {
    int halign, valign;
    float firstLeft, firstTop;
  };
  // One line "abc#d": widths 21 and 7, two lines of 12.
  const Case cases[] = {
      {0, 0, 100.0f, 50.0f},
      {1, 0, 100.0f - 10, 50.0f},  // -(21 / 2)
      {2, 0, 100.0f - 21, 50.0f},
      {0, 1, 100.0f, 50.0f - 12},
      {0, 2, 100.0f, 50.0f - 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.halign * 10 + c.valign);
    Text_SetHAlign(c.halign);
    Text_SetVAlign(c.valign);
    device->ClearLog();
    Text_Draw(100, 50, "abc#d", -1, -1);
    auto quads = Quads();
    // Four glyphs, since "#" draws nothing. The last quad is "d", alone on the second line, so its
    // top is one line height of 12 lower.
    ASSERT_EQ(quads.size(), 4u);
    // Glyph quads sit half a pixel up and to the left of the text position, so a left edge of 100
    // is stored as 99.5.
    EXPECT_FLOAT_EQ(quads[0][0].x, c.firstLeft - 0.5f);
    EXPECT_FLOAT_EQ(quads[0][0].y, c.firstTop - 0.5f);
    EXPECT_FLOAT_EQ(quads[3][0].y, c.firstTop + 12 - 0.5f);
  }
  // A centred line 7 wide starts 3 to the left.
  Text_SetHAlign(1);
  // The loop ends with vertical alignment 2 still set, so it has to be put back before the next
  // draw.
  Text_SetVAlign(0);
  device->ClearLog();
  Text_Draw(100, 50, "d", -1, -1);
  EXPECT_FLOAT_EQ(Quads()[0][0].x, 97.0f - 0.5f);
}

TEST_F(FontTest, TransformedLinesStepAlongTheRotatedSeparation) {
  device->ClearLog();
  // Horizontal scale 2, vertical scale 1, and an angle in degrees that turns counter-clockwise on
  // a screen whose y grows downwards. The step to the next line turns with the text: (0, 12)
  // becomes (12, 0).
  Text_DrawTransformed(100, 50, "a#b", -1, -1, 2.0f, 1.0f, 90.0f);
  auto quads = Quads();
  ASSERT_EQ(quads.size(), 2u);
  // At 90 degrees the baseline runs upwards and the next line is 12 to the right.
  EXPECT_NEAR(quads[0][0].x, 100.0f - 0.5f, 1e-3);
  EXPECT_NEAR(quads[0][1].y, 50.0f - 14.0f - 0.5f, 1e-3);  // width 7 x scale 2
  EXPECT_NEAR(quads[1][0].x, 112.0f - 0.5f, 1e-3);
  EXPECT_NEAR(quads[1][0].y, 50.0f - 0.5f, 1e-3);
}

TEST_F(FontTest, ColourBlendRunsAlongTheLine) {
  device->ClearLog();
  // The four colours belong to the corners of the whole line: top-left, top-right, bottom-right,
  // bottom-left. 0x0000FF is red here, so the line goes from black on the left to red on the
  // right.
  Text_DrawColour(0, 0, "ab", -1, -1, 0x000000, 0x0000FF, 0x0000FF, 0x000000, 1.0);
  auto quads = Quads();
  ASSERT_EQ(quads.size(), 2u);
  // Vertex colours hold red in bits 16 to 23, not in the low byte as the colours passed in do.
  auto red = [](const Vertex24& v) { return (v.colour >> 16) & 0xFF; };
  // Corners in drawing order: top-left, top-right, bottom-right, ... of the first glyph.
  EXPECT_EQ(red(quads[0][0]), 0u);
  // The first glyph ends at 7 of 14, so it gets half of 255, rounded to 128. The second glyph ends
  // at the full 255.
  EXPECT_EQ(red(quads[0][1]), 128u);  // half way along 14 pixels
  EXPECT_EQ(red(quads[1][1]), 255u);
  EXPECT_EQ(red(quads[0][2]), 128u);  // bottom edge: c4 to c3
}

TEST_F(FontTest, ValuesShownAsText) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole numbers print without decimals and others with two, and minus zero loses its sign. The
  // digits for 1e20 are those of the nearest single-precision number, so the value passes through
  // a float on its way to text.
  const Case cases[] = {
      {3.5, "3.50"}, {12, "12"}, {2.5, "2.50"}, {-7, "-7"}, {0.1, "0.10"}, {-0.0, "0"}, {1e20, "100000002004087734272"},
  };
  char buffer[1024];
  for (const Case& c : cases) {
    ScriptValue v{};
    v.kind = VALUE_REAL;
    v.real = c.value;
    Text_ValueToString(v, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.text) << c.value;
  }
  ScriptValue nan{};
  nan.kind = VALUE_REAL;
  nan.real = std::nan("");
  Text_ValueToString(nan, buffer, sizeof buffer);
  // Searched for instead of compared whole, because C libraries differ in how they print a NaN,
  // for instance with a sign.
  EXPECT_NE(std::string(buffer).find("nan"), std::string::npos);
  ScriptValue empty{};
  empty.kind = VALUE_STRING;
  // A string value may carry a null pointer, which has to come out as empty text.
  empty.text = nullptr;
  Text_ValueToString(empty, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");
}

TEST_F(FontTest, TextOpensATimedSection) {
  Text_Draw(0, 0, "a", -1, -1);
  // The frame's own "Total" is entry 0, so drawing text adds one section, at index 1.
  ASSERT_EQ(g_FrameTiming.count, 2);
  EXPECT_STREQ(g_FrameTiming.sections[1].name, "Text");
  EXPECT_EQ(g_FrameTiming.sections[1].colour, 0xFFFF00u);
  EXPECT_EQ(g_FrameTiming.depth, 1);  // "Text" closed, "Total" still open
}

TEST_F(FontTest, TextBuiltins) {
  Function_Text_Register();
  // Ids follow the order of registration, so the first name gives the base and the others are
  // checked by their offset from it.
  int32_t base = -1;
  ASSERT_TRUE(Code_Function_Lookup("draw_set_font", &base));
  const char* order[] = {"draw_set_font",
                         "draw_set_halign",
                         "draw_set_valign",
                         "string_width",
                         "string_height",
                         "string_width_ext",
                         "string_height_ext",
                         "draw_text",
                         "draw_text_ext",
                         "draw_text_transformed",
                         "draw_text_ext_transformed",
                         "draw_text_colour",
                         "draw_text_color",
                         "draw_text_ext_colour",
                         "draw_text_ext_color",
                         "draw_text_transformed_colour",
                         "draw_text_transformed_color",
                         "draw_text_ext_transformed_colour",
                         "draw_text_ext_transformed_color"};
  ASSERT_GE(Code_Function_Count(), base + 19);
  for (int i = 0; i < 19; ++i) EXPECT_STREQ(Code_Function_Entry(base + i)->name, order[i]);
  // Both spellings, "colour" and "color", are entries of their own that share one routine.
  EXPECT_EQ(Code_Function_Entry(base + 18)->routine, Code_Function_Entry(base + 17)->routine);
  // The 13 arguments are x, y, text, separation, width, two scales, the angle, four colours and
  // alpha.
  EXPECT_EQ(Code_Function_ArgCount(base + 18), 13);

  // Runs a builtin straight from the function table by its offset from base, with null for the two
  // pointers that come before the arguments.
  auto call = [base](int id, std::vector<ScriptValue> args) {
    ScriptValue result{};
    Code_Function_Entry(base + id)->routine(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result;
  };
  auto real = [](double v) {
    ScriptValue s{};
    s.kind = VALUE_REAL;
    s.real = v;
    return s;
  };
  ScriptValue empty = ScriptValue_String("");
  EXPECT_EQ(call(3, {empty}).real, 1.0);
  // A number is not turned into text for measuring. As "12345" it would be 5 x 7 = 35 wide, but
  // the result is the 1 that empty text gives.
  EXPECT_EQ(call(3, {real(12345)}).real, 1.0);  // measuring takes strings only
  EXPECT_EQ(call(4, {real(1)}).real, 1.0);
  ScriptValue_Free(&empty);
  device->ClearLog();
  // Drawing, unlike measuring, does convert: 3.5 becomes four characters and so four quads.
  call(7, {real(0), real(0), real(3.5)});
  EXPECT_EQ(Quads().size(), 4u);  // "3.50"
}
