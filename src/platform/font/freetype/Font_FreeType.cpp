// The font service over fontconfig (finding the face) and FreeType (rendering it).
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstring>

#include "platform/font/Font_Service.h"
#include "platform/library/Library_Dependency.h"

namespace PlatformFont {
namespace {

// Each list drives both the members of FontFunctions and their lookup in LoadFontLibraries, so a
// new function needs an entry here and a redirecting define below. Those defines come after both
// uses, so that the lists are expanded with the plain names.
#define FONT_FREETYPE_FUNCTIONS(X)                                                                  \
  X(FT_Init_FreeType) X(FT_New_Face) X(FT_Done_Face) X(FT_Set_Char_Size) X(FT_Set_Transform) \
  X(FT_Load_Char) X(FT_Render_Glyph) X(FT_GlyphSlot_Embolden)
#define FONT_FONTCONFIG_FUNCTIONS(X)                                                                  \
  X(FcInit) X(FcPatternCreate) X(FcPatternDestroy) X(FcPatternAddString) X(FcPatternAddInteger) \
  X(FcPatternAddBool) X(FcPatternGetString) X(FcPatternGetInteger) X(FcConfigSubstitute)       \
  X(FcDefaultSubstitute) X(FcFontMatch)

struct FontFunctions {
  FONT_FREETYPE_FUNCTIONS(PLATFORM_DEPENDENCY_MEMBER)
  FONT_FONTCONFIG_FUNCTIONS(PLATFORM_DEPENDENCY_MEMBER)
};

// Filled by LoadFontLibraries; nothing may be called through it until that has returned true.
FontFunctions g_font;

// Opens FreeType and fontconfig when a font is first asked for; false when either (or one of
// their functions) is missing.
bool LoadFontLibraries() {
  static PlatformLibrary::Dependency freetype("libfreetype.so.6"), fontconfig("libfontconfig.so.1");
  // The static initialiser runs once, so a failed attempt is remembered and not repeated.
  static bool ok = [] {
    if (!freetype.Load() || !fontconfig.Load()) return false;
    // Kept in a variable so that the fontconfig list is resolved even when a FreeType function is
    // missing.
    const bool freetypeAll = PLATFORM_DEPENDENCY_RESOLVE_ALL(freetype, g_font, FONT_FREETYPE_FUNCTIONS);
    return PLATFORM_DEPENDENCY_RESOLVE_ALL(fontconfig, g_font, FONT_FONTCONFIG_FUNCTIONS) && freetypeAll;
  }();
  return ok;
}

// The calls below go through the table.
#define FT_Init_FreeType g_font.FT_Init_FreeType
#define FT_New_Face g_font.FT_New_Face
#define FT_Done_Face g_font.FT_Done_Face
#define FT_Set_Char_Size g_font.FT_Set_Char_Size
#define FT_Set_Transform g_font.FT_Set_Transform
#define FT_Load_Char g_font.FT_Load_Char
#define FT_Render_Glyph g_font.FT_Render_Glyph
#define FT_GlyphSlot_Embolden g_font.FT_GlyphSlot_Embolden
#define FcInit g_font.FcInit
#define FcPatternCreate g_font.FcPatternCreate
#define FcPatternDestroy g_font.FcPatternDestroy
#define FcPatternAddString g_font.FcPatternAddString
#define FcPatternAddInteger g_font.FcPatternAddInteger
#define FcPatternAddBool g_font.FcPatternAddBool
#define FcPatternGetString g_font.FcPatternGetString
#define FcPatternGetInteger g_font.FcPatternGetInteger
#define FcConfigSubstitute g_font.FcConfigSubstitute
#define FcDefaultSubstitute g_font.FcDefaultSubstitute
#define FcFontMatch g_font.FcFontMatch

constexpr int kMaxPoints = 512;
constexpr int kAtlasWidth = 1024;
constexpr int kMaxAtlasHeight = 16384;
constexpr int kPadding = 1;

// One FreeType instance shared by all rendering. The tried flag makes a failure final: later calls
// return null without another attempt.
FT_Library Library() {
  static FT_Library library = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    if (!LoadFontLibraries() || FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  return library;
}

// An empty file means that no face was found. The two flags ask the renderer to imitate a style
// the found face lacks.
struct Match {
  std::string file;
  int index = 0;
  bool embolden = false;  // asked bold, found a lighter face
  bool slant = false;     // asked italic, found an upright face
};

// Describes the wanted face as a fontconfig pattern, takes the closest installed one, then
// compares its real weight and slant with the request to set the imitation flags.
Match FindFace(const std::string& face, bool bold, bool italic) {
  Match match;
  if (!LoadFontLibraries() || !FcInit()) return match;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return match;
  if (!face.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions must precede FcFontMatch: the first applies the configured rules, such as
  // family aliases, and the second fills in properties still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!found) return match;
  FcChar8* file = nullptr;
  if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
    // The string belongs to the found pattern, so it is copied before that pattern is destroyed.
    match.file = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch) match.index = index;
    // A face that doesn't state its weight or slant counts as regular and upright, so a bold or
    // italic request is then imitated.
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(found, FC_SLANT, 0, &slant);
    // A demibold face is accepted as bold; a medium one is thickened.
    match.embolden = bold && weight < FC_WEIGHT_DEMIBOLD;
    match.slant = italic && slant == FC_SLANT_ROMAN;
  }
  FcPatternDestroy(found);
  return match;
}

// One rendered character before packing: its image and where it sits against the baseline.
struct Rendered {
  uint32_t code = 0;
  int width = 0, rows = 0;
  int left = 0, top = 0;  // bearing, and rows above the baseline
  int advance = 0;
  std::vector<uint8_t> pixels;
};

// Loads, optionally thickens and renders one character, then copies the result out, since the
// face's glyph slot is reused by the next load. A character that fails keeps zero sizes and
// advance, so the range still has one entry per code.
bool RenderOne(FT_Face face, uint32_t code, bool embolden, Rendered* out) {
  out->code = code;
  if (FT_Load_Char(face, code, FT_LOAD_DEFAULT) != 0) return true;  // no glyph: an empty cell
  FT_GlyphSlot slot = face->glyph;
  // Has to come between loading and rendering, while the glyph is still an outline. It also widens
  // the advance, which is therefore read afterwards.
  if (embolden) FT_GlyphSlot_Embolden(slot);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return true;
  const FT_Bitmap& bitmap = slot->bitmap;
  // The advance is in 64ths of a pixel and is rounded to the nearest whole one: 864 (13.5 pixels)
  // gives 896 >> 6 = 14.
  out->advance = static_cast<int>((slot->advance.x + 32) >> 6);
  out->left = slot->bitmap_left;
  out->top = slot->bitmap_top;
  // A space leaves here with its advance set but no pixels.
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) return true;
  out->width = static_cast<int>(bitmap.width);
  out->rows = static_cast<int>(bitmap.rows);
  out->pixels.resize(static_cast<size_t>(out->width) * out->rows);
  for (int y = 0; y < out->rows; ++y) {
    // Bitmap rows may be padded, so they are stepped by pitch and stored tightly at the image's
    // own width.
    const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
    std::memcpy(out->pixels.data() + static_cast<size_t>(y) * out->width, row, static_cast<size_t>(out->width));
  }
  return true;
}

// Places the cells row by row in a fixed-width image; false when it would grow too tall.
bool Pack(const std::vector<Rendered>& rendered, int ascent, int lineHeight, Raster* out) {
  // Positions are assigned first, since the image can be allocated only once its height is known;
  // the second loop then copies the pixels, pairing rendered[i] with glyphs[i].
  int x = 0, y = 0;
  out->glyphs.clear();
  for (const Rendered& r : rendered) {
    const int cellWidth = std::max(r.width, 0);
    // With x at 1000, a cell 30 wide would end at 1030, past 1024, so it starts a new row; a line
    // height of 20 moves y down by 21.
    if (x > 0 && x + cellWidth > kAtlasWidth) {
      x = 0;
      y += lineHeight + kPadding;
    }
    Glyph g;
    g.code = r.code;
    g.x = x;
    g.y = y;
    g.width = cellWidth;
    g.height = lineHeight;
    g.advance = r.advance;
    g.bearing = r.left;
    out->glyphs.push_back(g);
    x += cellWidth + kPadding;
  }
  // The last row has no padding below it: three rows of height 20 start at 0, 21 and 42 and give
  // 62.
  const int height = y + lineHeight;
  if (height > kMaxAtlasHeight) return false;
  out->width = kAtlasWidth;
  out->height = std::max(height, 1);
  out->coverage.assign(static_cast<size_t>(out->width) * out->height, 0);
  for (size_t i = 0; i < rendered.size(); ++i) {
    const Rendered& r = rendered[i];
    const Glyph& g = out->glyphs[i];
    // With an ascent of 15, an image reaching 10 rows above the baseline starts at cell row 5,
    // which puts every baseline at the same row.
    const int top = ascent - r.top;  // the image's first row inside the cell
    for (int row = 0; row < r.rows; ++row) {
      const int cellRow = top + row;
      if (cellRow < 0 || cellRow >= lineHeight) continue;
      uint8_t* to = out->coverage.data() + static_cast<size_t>(g.y + cellRow) * out->width + g.x;
      std::memcpy(to, r.pixels.data() + static_cast<size_t>(row) * r.width, static_cast<size_t>(r.width));
    }
  }
  out->lineHeight = lineHeight;
  return true;
}

}  // namespace

// Gives an empty string and index 0 when nothing is found. The imitation flags are not passed on,
// so the named file may be lighter or more upright than requested.
std::string MatchFace(const std::string& face, bool bold, bool italic, int* faceIndex) {
  Match match = FindFace(face, bold, italic);
  if (faceIndex) *faceIndex = match.index;
  return match.file;
}

// Finds the face, renders every code into its own buffer, then packs them. The output is reset
// first, so each failure leaves it empty.
bool Rasterise(const Request& request, Raster* out) {
  *out = Raster();
  if (request.size < 1 || request.size > kMaxPoints || request.first > request.last) return false;
  FT_Library library = Library();
  if (!library) return false;
  Match match = FindFace(request.face, request.bold, request.italic);
  if (match.file.empty()) return false;
  FT_Face face = nullptr;
  if (FT_New_Face(library, match.file.c_str(), match.index, &face) != 0) return false;
  // Sizes are in 64ths of a point, and the zero width means the same as the height: 12 points at
  // 96 per inch is 12 * 96 / 72 = 16 pixels.
  bool ok = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(request.size) * 64, 96, 96) == 0;
  // Set before any character is loaded, because FreeType applies the transform on loading. A point
  // 10 pixels above the baseline moves right by 2, and the baseline itself stays put.
  if (ok && match.slant) {
    FT_Matrix shear = {0x10000, 0x3333, 0, 0x10000};  // about 11 degrees, as an oblique face
    FT_Set_Transform(face, &shear, nullptr);
  }
  std::vector<Rendered> rendered;
  int ascent = 0, descent = 0;
  if (ok) {
    // Both metrics round up to whole pixels, so an ascender of 912 (14.25 pixels) becomes 15.
    // FreeType's descender is negative below the baseline, hence the sign change.
    ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    rendered.resize(static_cast<size_t>(request.last - request.first + 1));
    for (int code = request.first; code <= request.last; ++code) {
      Rendered& r = rendered[static_cast<size_t>(code - request.first)];
      RenderOne(face, static_cast<uint32_t>(code), match.embolden, &r);
      // A glyph that reaches beyond the face's own line still fits its cell whole.
      ascent = std::max(ascent, r.top);
      // An image of 12 rows with its top 9 above the baseline needs 3 below it.
      descent = std::max(descent, r.rows - r.top);
    }
  }
  // The face can go now, as RenderOne has copied the pixels.
  FT_Done_Face(face);
  if (!ok) return false;
  // Packing waits for the loop to end, because any character may still raise the ascent that all
  // cells share.
  const int lineHeight = std::max(ascent + descent, 1);
  // Pack has already filled in the glyph list when it refuses the height, so the output is cleared
  // again.
  if (!Pack(rendered, ascent, lineHeight, out)) {
    *out = Raster();
    return false;
  }
  return true;
}

}  // namespace PlatformFont
