// CFontQV: a font that turns 16-bit character codes into glyph images, cut from a texture-page
// image (game-data fonts and the built-in default font), from a sprite's frames (one frame per
// character) or from a rasterised coverage image (system fonts).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/device/Texture_Slots.h"

class ChunkBlock;

struct FontGlyph {
  uint16_t code = 0;
  int16_t x = 0, y = 0;
  int16_t width = 0;  // a sprite font keeps the frame number here
  int16_t height = 0;
  int16_t shift = 0;   // advance of the pen after the glyph
  int16_t offset = 0;  // horizontal offset of the glyph image from the pen
};

// One cell of the built-in glyph table: x, y, width, height in the 256 x 128 font image.
struct BuiltinGlyphCell {
  uint8_t x, y, width, height;
};

class CFontQV {
 public:
  CFontQV();
  virtual ~CFontQV();
  CFontQV(const CFontQV&) = delete;
  CFontQV& operator=(const CFontQV&) = delete;

  // A FONT record at `record` in the block; false when it or its glyphs do not fit.
  bool LoadFromChunk(const ChunkBlock& block, uint32_t record);
  // The default font: glyphs for codes first..last from the cell table, shift = width, on the
  // 256 x 128 image held by `textureSlot`.
  void CreateBuiltin(const BuiltinGlyphCell* cells, int first, int last, int textureSlot);
  void CreateSystem(const char* faceName, int size, bool bold, bool italic, int first, int last);
  // Character i of `map` (UTF-8) is frame i of the sprite.
  void CreateFromSprite(int sprite, const char* map, bool proportional, int separation);
  void Clear();
  void CreateTexture();
  void FreeTexture();

  const FontGlyph* FindGlyph(uint32_t code) const;
  int GlyphAdvance(uint32_t code) const;
  int TextWidth(const char16_t* line) const;
  int GetMaxHeight() const { return m_maxHeight; }
  // The page entry the glyphs are cut from; false when the font draws from its own texture
  // (GetTexture) or from nothing.
  bool GetDrawSource(TexturePageEntry& entry) const;
  int GetTexture() const { return m_texture; }

  const char* GetFontName() const { return m_faceName.c_str(); }
  int GetSize() const { return m_size; }
  bool GetBold() const { return m_bold != 0; }
  bool GetItalic() const { return m_italic != 0; }
  int GetFirst() const { return m_first; }
  int GetLast() const { return m_last; }
  int GetSprite() const { return m_sprite; }
  int GetGlyphCount() const { return static_cast<int>(m_glyphs.size()); }
  const std::vector<FontGlyph>& Glyphs() const { return m_glyphs; }
  float GetXScale() const { return m_xscale; }
  float GetYScale() const { return m_yscale; }
  uint32_t GetCharset() const { return m_charset; }
  uint32_t GetAntialias() const { return m_antialias; }

  // One line of text; colours are engine colours, alpha 0 to 1, angles degrees.
  void Draw(float x, float y, const char16_t* line, uint32_t colour, double alpha);
  void DrawTransformed(float x, float y, const char16_t* line, float xscale, float yscale, float angle,
                       uint32_t colour, double alpha);
  void DrawColour(float x, float y, const char16_t* line, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                  double alpha);
  void DrawTransformedColour(float x, float y, const char16_t* line, float xscale, float yscale, float angle,
                             uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, double alpha);

  // Filled by the system-font rasteriser: the 8-bit coverage image and the glyphs cut from it.
  int32_t m_coverageWidth = 0, m_coverageHeight = 0;
  std::vector<uint8_t> m_coverage;
  std::vector<FontGlyph> m_glyphs;
  int32_t m_maxHeight = 0;

 private:
  void DrawSpriteLine(float x, float y, const char16_t* line, float xscale, float yscale, float angle,
                      uint32_t colour, double alpha);
  void DrawGlyphParts(float x, float y, const char16_t* line, float xscale, float yscale, float angle, uint32_t c1,
                      uint32_t c2, uint32_t c3, uint32_t c4, double alpha);

  std::string m_faceName;
  int32_t m_size = 12;
  uint8_t m_bold = 0, m_italic = 0;
  uint32_t m_charset = 0, m_antialias = 3;
  int32_t m_first = 32, m_last = 128;
  int32_t m_sprite = -1;
  int32_t m_texture = -1;
  // Game-data fonts keep the file offset of their page entry; the default font owns its entry.
  uint32_t m_entryOffset = 0;
  bool m_hasOwnEntry = false;
  TexturePageEntry m_ownEntry{};
  float m_xscale = 1.0f, m_yscale = 1.0f;
};
