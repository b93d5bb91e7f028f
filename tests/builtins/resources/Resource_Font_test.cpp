// The font block of the resource built-ins, and system fonts rendered through the platform's font
// service: the coverage of a glyph against FreeType's own rendering, and measured widths against
// FreeType's advances.
#include <ft2build.h>
#include FT_FREETYPE_H

#include "Resource_Fixture.h"
#include "graphics/builtins/Function_Text.h"
#include "graphics/text/Text_Layout.h"
#include "platform/font/Font_Service.h"

namespace {

using namespace resource_fixture;
using testsupport::Val;

// One character as FreeType renders it from the face file the font service chose.
struct Reference {
  // Distances are in whole pixels: left runs from the pen position to the image, top from the
  // baseline up to its first row. The pixels are one byte each, rows packed without padding.
  int width = 0, rows = 0, left = 0, top = 0, advance = 0;
  std::vector<uint8_t> pixels;
};

// Adds a second, independent rendering to the game fixture: OpenFace loads the face file the font
// service names, and Render draws single characters from it for comparison with the engine's
// glyphs. Only tests that compare images need to call OpenFace.
class ResourceFontTest : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    testsupport::EnsureFamily("string_width", Function_Text_Register);
    // The text state is global. Resetting it here and in TearDown keeps a font chosen with
    // draw_set_font from reaching another test, or from outliving the font itself.
    g_TextState = TextState();
  }
  void TearDown() override {
    g_TextState = TextState();
    // The face belongs to the library and has to go first. Both are still null when a test never
    // opened a face.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
    ResourceTest::TearDown();
  }

  // Opens the face the service picks for the family, at size points and 96 pixels per inch.
  bool OpenFace(const char* family, bool bold, int size) {
    int index = 0;
    const std::string file = PlatformFont::MatchFace(family, bold, false, &index);
    if (file.empty() || FT_Init_FreeType(&library) != 0) return false;
    if (FT_New_Face(library, file.c_str(), index, &face) != 0) return false;
    // FreeType takes sizes in 1/64 point, and a width of 0 means the same as the height. Size 16
    // at 96 pixels per inch comes to 16 * 96 / 72, about 21.3 pixels.
    return FT_Set_Char_Size(face, 0, size * 64, 96, 96) == 0;
  }

  // Needs a face opened by OpenFace. A character that cannot be loaded gives a Reference of zeros
  // without pixels.
  Reference Render(uint32_t code) {
    Reference r;
    if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) return r;
    const FT_Bitmap& b = face->glyph->bitmap;
    r.width = static_cast<int>(b.width);
    r.rows = static_cast<int>(b.rows);
    r.left = face->glyph->bitmap_left;
    r.top = face->glyph->bitmap_top;
    // The advance is in 1/64 pixel; adding 32 before the shift rounds to the nearest pixel. For
    // example 842 (13.16 pixels) gives 874 >> 6 = 13, and 864 (13.5) gives 896 >> 6 = 14.
    r.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    // FreeType's rows are pitch bytes apart, which can be more than the width, so each row is
    // copied on its own and the padding left out.
    for (int y = 0; y < r.rows; ++y)
      r.pixels.insert(r.pixels.end(), b.buffer + y * b.pitch, b.buffer + y * b.pitch + r.width);
    return r;
  }

  // The glyph's cell of the coverage image, row by row.
  static std::vector<uint8_t> Cell(const CFontQV& font, const FontGlyph& g) {
    std::vector<uint8_t> out;
    for (int y = 0; y < g.height; ++y) {
      // The coverage image holds one byte per pixel, row after row. In an image 256 wide, a cell
      // at x 10, y 20 starts at byte 20 * 256 + 10 = 5130.
      const uint8_t* row = font.m_coverage.data() + static_cast<size_t>(g.y + y) * font.m_coverageWidth + g.x;
      out.insert(out.end(), row, row + g.width);
    }
    return out;
  }

  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

TEST_F(ResourceFontTest, FontBlockOnGameAndRunTimeFonts) {
  struct Case {
    const char* getter;
    // What the getter gives for font 0 from the game file, for the font added at run time, and for
    // index 2, which does not exist yet.
    double game, added, missing;
  };
  // The arguments are odd on purpose: size 10.4 becomes 10, bold 0.5 counts as on, and the range
  // -5 to 300 is cut to 0 to 255, which makes 256 glyphs.
  const double added = Real("font_add", {"DejaVu Sans", 10.4, 0.5, 0, -5, 300});
  ASSERT_EQ(added, 1);
  const Case cases[] = {
      {"font_exists", 1, 1, 0},      {"font_get_size", 12, 10, -1}, {"font_get_bold", 0, 1, -1},
      {"font_get_italic", 0, 0, -1}, {"font_get_first", 32, 0, -1}, {"font_get_last", 127, 255, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Real(c.getter, {0}), c.game) << c.getter;
    EXPECT_EQ(Real(c.getter, {added}), c.added) << c.getter;
    EXPECT_EQ(Real(c.getter, {2}), c.missing) << c.getter;
  }
  EXPECT_EQ(Text("font_name", {0}), "fnt_main");
  EXPECT_EQ(Text("font_get_name", {added}), "__newfont1");
  EXPECT_EQ(Text("font_get_name", {2}), "<undefined>");
  EXPECT_EQ(Text("font_get_fontname", {0}), "Gulim");
  EXPECT_EQ(Text("font_get_fontname", {added}), "DejaVu Sans");
  EXPECT_EQ(Text("font_get_fontname", {2}), "");
  EXPECT_EQ(Font_Lookup(static_cast<int32_t>(added))->GetGlyphCount(), 256);

  // Replacing keeps the index and the generated name but takes over everything else. The range is
  // inclusive, so 65 to 70 gives 6 glyphs.
  EXPECT_EQ(Real("font_replace", {added, "DejaVu Serif", 20, 0, 1, 65, 70}), 1);
  EXPECT_EQ(Text("font_get_name", {added}), "__newfont1");
  EXPECT_EQ(Real("font_get_italic", {added}), 1);
  EXPECT_EQ(Font_Lookup(static_cast<int32_t>(added))->GetGlyphCount(), 6);

  // Sprite fonts from a game sprite (two frames).
  const double fromSprite = Real("font_add_sprite", {kSprBall, 65, 0, 1});
  EXPECT_EQ(Real("font_get_first", {fromSprite}), 32);  // the space comes first
  // The letters of the text are matched to the frames in order: frame 0 draws 'x' and frame 1
  // draws 'y'.
  const double fromMap = Real("font_add_sprite_ext", {kSprBall, "xy", 0.5, 0});
  EXPECT_NE(Font_Lookup(static_cast<int32_t>(fromMap))->FindGlyph('y'), nullptr);
  // Counting starts at 48, the character '0', so the second frame becomes '1'.
  EXPECT_EQ(Real("font_replace_sprite", {fromMap, kSprBall, 48, 0, 0}), 1);
  EXPECT_NE(Font_Lookup(static_cast<int32_t>(fromMap))->FindGlyph('1'), nullptr);
  EXPECT_EQ(Real("font_replace_sprite_ext", {fromMap, kSprBall, "pq", 0, 0}), 1);
  EXPECT_NE(Font_Lookup(static_cast<int32_t>(fromMap))->FindGlyph('q'), nullptr);

  // The index deleted here is used again in the first refusal below, where it has to count as
  // missing.
  EXPECT_EQ(Real("font_delete", {fromSprite}), 1);
  EXPECT_EQ(Real("font_exists", {fromSprite}), 0);
  struct Refusal {
    const char* name;
    std::vector<Val> args;
    const char* message;
  };
  const Refusal refusals[] = {
      {"font_delete", {fromSprite}, "Trying to delete non-existing font."},
      {"font_replace", {9, "DejaVu Sans", 12, 0, 0, 32, 127}, "Trying to replace non-existing font."},
      {"font_add_sprite", {9, 32, 0, 0}, "Trying to create font from non-existing sprite."},
      {"font_add_sprite_ext", {9, "ab", 0, 0}, "Trying to create font from non-existing sprite."},
      {"font_replace_sprite", {9, kSprBall, 32, 0, 0}, "Trying to replace non-existing font."},
      {"font_replace_sprite", {fromMap, 9, 32, 0, 0}, "Trying to replace font from non-existing sprite."},
      {"font_replace_sprite_ext", {9, kSprBall, "a", 0, 0}, "Trying to replace non-existing font."},
      {"font_replace_sprite_ext", {fromMap, 9, "a", 0, 0}, "Trying to replace font from non-existing sprite."},
  };
  for (const Refusal& r : refusals) {
    Code_Error_ResetState();
    EXPECT_EQ(testsupport::CallBuiltin(r.name, r.args).real(), 0) << r.name;
    EXPECT_TRUE(Reported(r.message)) << r.name << ": " << LastReport();
  }
}

TEST_F(ResourceFontTest, SystemFontGlyphsMatchFreeTypesRendering) {
  const double index = Real("font_add", {"DejaVu Sans", 16, 0, 0, 32, 127});
  const CFontQV* font = Font_Lookup(static_cast<int32_t>(index));
  ASSERT_NE(font, nullptr);
  // Both ends of the range count: 127 - 32 + 1 = 96.
  ASSERT_EQ(font->GetGlyphCount(), 96);
  EXPECT_GE(font->GetTexture(), 0);
  // Family, weight and size must be those of the font_add above, or the two renderings could not
  // be equal.
  ASSERT_TRUE(OpenFace("DejaVu Sans", false, 16));

  // Each glyph's image lies whole in its cell, at one baseline for all of them.
  int baseline = -1;
  // The characters differ in shape: 'g' reaches below the baseline, 'W' is wide and '!' narrow, so
  // a cell placed wrongly shows up in at least one of the checks.
  for (uint32_t code : {'A', 'g', 'W', '!'}) {
    SCOPED_TRACE(static_cast<char>(code));
    const FontGlyph* glyph = font->FindGlyph(code);
    ASSERT_NE(glyph, nullptr);
    const Reference ref = Render(code);
    EXPECT_EQ(glyph->width, ref.width);
    EXPECT_EQ(glyph->height, font->GetMaxHeight());
    EXPECT_EQ(glyph->shift, ref.advance);
    EXPECT_EQ(glyph->offset, ref.left);
    const std::vector<uint8_t> cell = Cell(*font, *glyph);
    int found = -1;
    // The cell is as high as the font's tallest line, the rendered image often lower. The image is
    // therefore tried at each row from the top until all its pixels agree; comparing them as one
    // run works because cell and image are equally wide.
    for (int top = 0; top + ref.rows <= glyph->height && found < 0; ++top)
      if (std::equal(ref.pixels.begin(), ref.pixels.end(), cell.begin() + top * ref.width)) found = top;
    ASSERT_GE(found, 0) << "the rendered image is not in the cell";
    // Nothing else is drawn in the cell.
    EXPECT_EQ(std::count_if(cell.begin(), cell.end(), [](uint8_t v) { return v != 0; }),
              std::count_if(ref.pixels.begin(), ref.pixels.end(), [](uint8_t v) { return v != 0; }));
    // The row where the image was found plus its height above the baseline gives the baseline's
    // row in the cell. An image found at row 4 with top 15 and one found at row 8 with top 11 both
    // give 19.
    if (baseline < 0) baseline = found + ref.top;
    EXPECT_EQ(found + ref.top, baseline);
  }
  // The space has no image to compare, so only its advance is checked.
  EXPECT_EQ(font->FindGlyph(' ')->shift, Render(' ').advance);

  // string_width sums the advances.
  Call("draw_set_font", {index});
  int sum = 0;
  // The expected width adds advances already rounded one by one, with no kerning between pairs.
  // Rounding only the total could give a different number.
  for (char c : std::string("Hello, World")) sum += Render(static_cast<uint32_t>(c)).advance;
  EXPECT_EQ(Real("string_width", {"Hello, World"}), sum);
  EXPECT_EQ(Real("string_height", {"Hello"}), font->GetMaxHeight());
}

TEST_F(ResourceFontTest, FacesAreMatchedByWeightAndClosestFamily) {
  int index = 0;
  EXPECT_NE(PlatformFont::MatchFace("DejaVu Sans", true, false, &index).find("DejaVuSans-Bold"), std::string::npos);
  // A family that is not installed still gets a face, and its glyphs.
  EXPECT_FALSE(PlatformFont::MatchFace("No Such Family 123", false, false, &index).empty());
  const double stand = Real("font_add", {"No Such Family 123", 12, 0, 0, 65, 90});
  EXPECT_EQ(Font_Lookup(static_cast<int32_t>(stand))->GetGlyphCount(), 26);
  EXPECT_EQ(Text("font_get_fontname", {stand}), "No Such Family 123");

  const double regular = Real("font_add", {"DejaVu Sans", 14, 0, 0, 32, 127});
  const double bold = Real("font_add", {"DejaVu Sans", 14, 1, 0, 32, 127});
  EXPECT_GT(Font_Lookup(static_cast<int32_t>(bold))->TextWidth(u"Wide text"),
            Font_Lookup(static_cast<int32_t>(regular))->TextWidth(u"Wide text"));

  // Sizes out of range, empty ranges and names that are no text give fonts without glyphs.
  for (const std::vector<Val>& args : {std::vector<Val>{"DejaVu Sans", 0, 0, 0, 32, 127},
                                       std::vector<Val>{5, 12, 0, 0, 32, 127},
                                       std::vector<Val>{"DejaVu Sans", 5000, 0, 0, 32, 127},
                                       std::vector<Val>{"DejaVu Sans", 12, 0, 0, 200, 100}}) {
    const double empty = testsupport::CallBuiltin("font_add", args).real();
    // Such a font still takes up a valid index. This is asserted first because the lookups below
    // are dereferenced.
    ASSERT_TRUE(Font_IndexValid(static_cast<int32_t>(empty)));
    EXPECT_EQ(Font_Lookup(static_cast<int32_t>(empty))->GetGlyphCount(), 0);
    EXPECT_EQ(Font_Lookup(static_cast<int32_t>(empty))->GetTexture(), -1);
  }
}

}  // namespace
