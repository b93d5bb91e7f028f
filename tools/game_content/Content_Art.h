// The game's pixel art: sprite frames and the font, drawn by code and packed on one texture page.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace game_content {

// Straight (not premultiplied) RGBA, row by row from the top.
struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;

  Image() = default;
  Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0) {}
  void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  uint8_t Alpha(int x, int y) const;
  // Copies `source` with its top-left corner at (x, y).
  void Blit(const Image& source, int x, int y);
};

enum BBoxMode : int32_t { kBBoxAutomatic = 0, kBBoxFullImage = 1, kBBoxManual = 2 };

struct SpriteArt {
  std::string name;
  int width = 0, height = 0;
  int xorigin = 0, yorigin = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  int32_t bboxMode = kBBoxFullImage;
  bool precise = false;
  bool hasFrame = true;
  Image frame;                 // width x height
  int trimX = 0, trimY = 0;    // the stored part of the frame: its offset in the frame ...
  int trimWidth = 0, trimHeight = 0;  // ... and size (the whole frame unless trimmed)
  int pageX = 0, pageY = 0;    // where the stored part lies on the texture page
  std::vector<uint8_t> mask;   // one byte per pixel of the frame, 1 = solid
};

struct GlyphArt {
  uint16_t code = 0;
  int16_t x = 0, y = 0, width = 0, height = 0, shift = 0, offset = 0;  // x, y within the font image
};

struct FontArt {
  Image image;  // 128 x 128, white with the glyph coverage as alpha
  std::vector<GlyphArt> glyphs;  // codes 32 to 127
};

// The 12 sprites in resource order; the last has no frame.
std::vector<SpriteArt> DrawSprites();
FontArt DrawFont();

// The texture page: the sprite frames in the upper 128 x 128, the font image in the lower half.
// Fills each sprite's pageX and pageY.
constexpr int kPageWidth = 128, kPageHeight = 256;
constexpr int kFontPageY = 128;
Image ComposePage(std::vector<SpriteArt>& sprites, const FontArt& font);

// A PNG file of the image; empty when encoding fails.
std::vector<uint8_t> EncodePng(const Image& image);

}  // namespace game_content
