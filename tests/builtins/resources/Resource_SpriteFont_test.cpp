// Proportional sprite fonts on real pixels (OpenGL in an offscreen window), made and measured
// through the built-ins: a font from a sprite made at run time takes each character's extent from
// its frame's opaque columns, one from a game sprite from the page entries.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/Sprite_Fixture.h"
#include "builtins/Function_Graphics.h"
#include "builtins/resources/Function_Resource.h"
#include "graphics/images/Image_Write.h"
#include "graphics/text/Font_Main.h"
#include "graphics/text/Text_Layout.h"
#include "library/LoadSave_Paths.h"
#include "support/Builtin_Call.h"

namespace {

using testsupport::CallBuiltin;
using testsupport::Val;

constexpr int kFrameWidth = 6, kFrameHeight = 4, kSeparation = 1;

// The frames of the strip, the characters A to F in order: bit c set = column c opaque (every row).
struct Frame {
  const char* what;
  uint8_t columns;
};
constexpr Frame kFrames[] = {
    {"middle", 0b001100}, {"left edge", 0b000011}, {"right edge", 0b110000},
    {"both edges", 0b100001}, {"empty", 0},        {"full", 0b111111},
};
constexpr int kFrameCount = static_cast<int>(std::size(kFrames));

bool Opaque(int frame, int column) { return (kFrames[frame].columns >> column) & 1; }

// One character as a font takes it: its left and right in frame columns.
struct Extent {
  int left, right;
};
int Shift(const Extent& e) { return kSeparation + e.right - e.left; }

// The first and last opaque columns of each frame; an empty frame has none, at 0.
Extent OpaqueExtent(int frame) {
  int left = kFrameWidth, right = -1;
  for (int column = 0; column < kFrameWidth; ++column)
    if (Opaque(frame, column)) {
      left = std::min(left, column);
      right = column;
    }
  return right < 0 ? Extent{0, 0} : Extent{left, right};
}

// The game sprite's page entries: each frame's target columns [x, x + width) on a 6 x 4 frame.
// They hold every opaque column, the middle one a transparent column more on each side.
constexpr Extent kPageTargets[] = {{1, 5}, {0, 2}, {4, 6}, {0, 6}, {0, 6}, {0, 6}};

class SpriteFontPixelsTest : public GLDeviceTest {
 protected:
  void SetUp() override {
    GLDeviceTest::SetUp();
    if (IsSkipped()) return;
    testsupport::EnsureFamily("surface_create", Graphics_RegisterFunctions);
    testsupport::EnsureFamily("font_add_sprite", Function_Resource_Init);
    savedError = g_pConsoleError;
    g_pConsoleError = &errors;
    Code_Error_ResetState();
    Font_ResetTable();
    g_TextState = TextState();
    RenderState_SetInterpolation(false);
    Draw_SetColour(0xFFFFFF);
    folder = std::filesystem::temp_directory_path() / ("sprite_font_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    LoadSave_SetSaveDirectory(folder.c_str());

    GameData_Reset();
    Chunk_ClearReaders();
    GameLoad_SetHooks(RunnerPageHooks());
    Sprite_InstallModule();
    Sprite_ResetDrawArea();
    gamedata::Writer writer;
    writer.StandardChunks();
    // The strip as a PNG file in the save area, which is also the game's page.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < kFrameHeight; ++y)
      for (int x = 0; x < kFrameWidth * kFrameCount; ++x) {
        const uint8_t v = Opaque(x / kFrameWidth, x % kFrameWidth) ? 255 : 0;
        rgba.insert(rgba.end(), {v, v, v, v});
      }
    const std::filesystem::path png = folder / "strip.png";
    ASSERT_TRUE(Image_WritePNG(png.c_str(), rgba.data(), kFrameWidth * kFrameCount, kFrameHeight));
    std::ifstream in(png, std::ios::binary);
    writer.AddTexturePage(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    gamedata::Sprite strip;
    strip.name = "spr_strip";
    strip.width = kFrameWidth;
    strip.height = kFrameHeight;
    for (int f = 0; f < kFrameCount; ++f) {
      const Extent& t = kPageTargets[f];
      gamedata::PageEntry e;
      e.sourceX = static_cast<int16_t>(f * kFrameWidth + t.left);
      e.sourceWidth = e.targetWidth = static_cast<int16_t>(t.right - t.left);
      e.sourceHeight = e.targetHeight = e.boundingHeight = kFrameHeight;
      e.targetX = static_cast<int16_t>(t.left);
      e.boundingWidth = kFrameWidth;
      strip.frames.push_back(&writer.AddPageEntry(e));
    }
    gamedata::AddSprite(writer, strip);
    GameData_Block() = ChunkBlock(writer.Build());
    ASSERT_TRUE(Runner_ReadHeaderChunks() && LoadGameData()) << GameData_LastError();
  }

  void TearDown() override {
    if (savedError) {
      Surface_FreeAll();
      Font_ResetTable();
      g_TextState = TextState();
      Sprite_ResetDrawArea();
      Sprite_DeleteAll();
      GameData_Reset();
      Chunk_ClearReaders();
      GameLoad_SetHooks(GameLoadHooks{});
      LoadSave_SetSaveDirectory("");
      std::filesystem::remove_all(folder);
      Code_Error_ResetState();
      g_pConsoleError = savedError;
    }
    GLDeviceTest::TearDown();
  }

  static double Real(const char* name, std::initializer_list<Val> args) { return CallBuiltin(name, args).real(); }

  // The text drawn with the font at (x, y) on a surface cleared to black, read back pixel by pixel.
  std::vector<uint32_t> Drawn(double font, const char* text, int x, int y) {
    const double surface = Real("surface_create", {kTextWidth, kTextHeight});
    Real("surface_set_target", {surface});
    Real("draw_clear", {0});
    Real("draw_set_font", {font});
    Real("draw_text", {x, y, text});
    Real("surface_reset_target", {});
    std::vector<uint32_t> out;
    for (int py = 0; py < kTextHeight; ++py)
      for (int px = 0; px < kTextWidth; ++px)
        out.push_back(static_cast<uint32_t>(Real("surface_getpixel", {surface, px, py})));
    Real("surface_free", {surface});
    return out;
  }

  // The same text as the layout rules give it: each character's frame drawn `left` columns left of
  // the pen, which then moves by its shift; the characters are A to F.
  static std::vector<uint32_t> Expected(const std::vector<Extent>& extents, const char* text, int x, int y) {
    std::vector<uint32_t> out(static_cast<size_t>(kTextWidth * kTextHeight), 0);
    int pen = x;
    for (const char* c = text; *c; ++c) {
      const int f = *c - 'A';
      for (int column = 0; column < kFrameWidth; ++column)
        if (Opaque(f, column))
          for (int row = 0; row < kFrameHeight; ++row)
            out[static_cast<size_t>((y + row) * kTextWidth + pen - extents[f].left + column)] = 0xFFFFFF;
      pen += Shift(extents[f]);
    }
    return out;
  }

  // Widths of each character, of the whole strip of characters and of a space between two, then the
  // drawn text, against the layout the extents give.
  void ExpectLaidOut(double font, const std::vector<Extent>& extents) {
    Real("draw_set_font", {font});
    int all = 0, widest = 0;
    for (int f = 0; f < kFrameCount; ++f) {
      const std::string letter(1, static_cast<char>('A' + f));
      EXPECT_EQ(Real("string_width", {letter.c_str()}), Shift(extents[f])) << kFrames[f].what;
      all += Shift(extents[f]);
      widest = std::max(widest, Shift(extents[f]));
    }
    EXPECT_EQ(Real("string_width", {"ABCDEF"}), all);
    EXPECT_EQ(Real("string_width", {"A B"}), Shift(extents[0]) + widest + Shift(extents[1]));
    const char* text = "ABCDEF";
    const std::vector<uint32_t> drawn = Drawn(font, text, 3, 2);
    const std::vector<uint32_t> expected = Expected(extents, text, 3, 2);
    int differing = 0, first = -1;
    for (size_t i = 0; i < drawn.size(); ++i)
      if (drawn[i] != expected[i] && differing++ == 0) first = static_cast<int>(i);
    EXPECT_EQ(differing, 0) << "first at x " << first % kTextWidth << ", y " << first / kTextWidth;
  }

  static constexpr int kTextWidth = 48, kTextHeight = 8;
  SpriteCaptureConsole errors;
  tagIConsole* savedError = nullptr;
  std::filesystem::path folder;
};

// A game sprite's frames lie on the page: their extents are the entries' target columns, whatever
// the pixels inside them, with both ways of naming the characters, and for a sprite assigned from
// it, which shares its entries.
TEST_F(SpriteFontPixelsTest, AFontOfAGameSpriteTakesItsExtentsFromThePageEntries) {
  const double assigned = Real("sprite_duplicate", {0});
  Real("sprite_assign", {assigned, 0});
  const std::vector<Extent> targets(std::begin(kPageTargets), std::end(kPageTargets));
  for (const double font : {Real("font_add_sprite_ext", {0, "ABCDEF", 1, kSeparation}),
                            Real("font_add_sprite", {0, 'A', 1, kSeparation}),
                            Real("font_add_sprite_ext", {assigned, "ABCDEF", 1, kSeparation})}) {
    SCOPED_TRACE(font);
    ExpectLaidOut(font, targets);
  }
  EXPECT_EQ(errors.text, "");
}

// However the sprite was made at run time, its frames are its own bitmaps: each character advances
// from its first to its last opaque column plus the separation, an empty frame only the separation.
TEST_F(SpriteFontPixelsTest, AFontOfARunTimeSpriteTakesItsExtentsFromTheOpaqueColumns) {
  const double surface = Real("surface_create", {kFrameWidth * kFrameCount, kFrameHeight});
  Real("surface_set_target", {surface});
  Real("draw_clear_alpha", {0, 0});
  for (int x = 0; x < kFrameWidth * kFrameCount; ++x)
    if (Opaque(x / kFrameWidth, x % kFrameWidth)) Real("draw_rectangle", {x, 0, x, kFrameHeight - 1, 0});
  Real("surface_reset_target", {});
  const double fromSurface = Real("sprite_create_from_surface", {surface, 0, 0, kFrameWidth, kFrameHeight, 0, 0, 0, 0});
  for (int f = 1; f < kFrameCount; ++f)
    Real("sprite_add_from_surface", {fromSurface, surface, f * kFrameWidth, 0, kFrameWidth, kFrameHeight, 0, 0});
  const double fromFile = Real("sprite_add", {"strip.png", kFrameCount, 0, 0, 0, 0});
  const double duplicate = Real("sprite_duplicate", {0});
  const double replaced = Real("font_add_sprite", {0, 'A', 0, 0});
  ASSERT_EQ(Real("font_replace_sprite", {replaced, duplicate, 'A', 1, kSeparation}), 1);

  std::vector<Extent> opaque;
  for (int f = 0; f < kFrameCount; ++f) opaque.push_back(OpaqueExtent(f));
  const struct {
    const char* what;
    double sprite, font;
  } cases[] = {
      {"created and added from a surface", fromSurface,
       Real("font_add_sprite_ext", {fromSurface, "ABCDEF", 1, kSeparation})},
      {"a PNG strip", fromFile, Real("font_add_sprite", {fromFile, 'A', 1, kSeparation})},
      {"duplicated from the game sprite", duplicate, replaced},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Real("sprite_get_number", {c.sprite}), kFrameCount);
    ExpectLaidOut(c.font, opaque);
  }
  EXPECT_EQ(errors.text, "");
}

}  // namespace
