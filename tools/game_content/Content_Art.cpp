/*
 * Draws the game's sprites and font in memory, packs them onto one texture page and encodes images
 * as PNG. DrawSprites yields frames with their collision boxes and masks, and DrawFont yields a
 * glyph sheet with its metrics. ComposePage takes both results and writes the place of each packed
 * frame back into the sprite list it was given, so page positions are valid only after it has run.
 * EncodePng works on any image. Pixels are four bytes, red, green, blue and alpha, stored row by
 * row from the top.
 */
#include "game_content/Content_Art.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "game_content/Content_Font.h"

namespace game_content {

// Replaces the pixel, alpha included, without blending. Coordinates outside the image are ignored,
// so callers may draw across an edge.
void Image::Set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  // Widened before multiplying so that a large image cannot overflow int. In an image 20 wide,
  // pixel (3, 2) starts at byte (2 * 20 + 3) * 4 = 172.
  uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
  p[0] = r;
  p[1] = g;
  p[2] = b;
  p[3] = a;
}

// Outside the image counts as fully transparent.
uint8_t Image::Alpha(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 + 3];
}

// Transparent source pixels are copied too and erase what lies beneath; parts that fall outside
// the target are dropped by Set.
void Image::Blit(const Image& source, int x, int y) {
  for (int sy = 0; sy < source.height; ++sy)
    for (int sx = 0; sx < source.width; ++sx) {
      const uint8_t* p = &source.rgba[(static_cast<size_t>(sy) * static_cast<size_t>(source.width) +
                                       static_cast<size_t>(sx)) * 4];
      Set(x + sx, y + sy, p[0], p[1], p[2], p[3]);
    }
}

namespace {

// Starts with a box over the whole image and no trimming; callers narrow these afterwards. Right
// and bottom are inclusive, hence the - 1.
SpriteArt Base(const char* name, int w, int h, int xo, int yo) {
  SpriteArt s;
  s.name = name;
  s.width = w;
  s.height = h;
  s.xorigin = xo;
  s.yorigin = yo;
  s.left = 0;
  s.top = 0;
  s.right = w - 1;
  s.bottom = h - 1;
  s.frame = Image(w, h);
  s.trimWidth = w;
  s.trimHeight = h;
  return s;
}

void Fill(Image& image, uint8_t r, uint8_t g, uint8_t b) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) image.Set(x, y, r, g, b, 255);
}

// Distance from the pixel's centre to (cx, cy).
double Distance(int x, int y, double cx, double cy) { return std::hypot(x + 0.5 - cx, y + 0.5 - cy); }

// Tests pixel centres. In an 8 x 8 image with radius 4, pixel (0, 3) is about 3.54 away and is
// filled, while the corner at about 4.95 is left as it was.
void Disc(Image& image, double radius, uint8_t r, uint8_t g, uint8_t b) {
  double cx = image.width / 2.0, cy = image.height / 2.0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (Distance(x, y, cx, cy) < radius) image.Set(x, y, r, g, b, 255);
}

// Bands of white, grey and black across the short side of a mirror sprite, from the lit side.
void MirrorBands(Image& image, bool horizontal, bool litFirst) {
  // Five entries, so the short side may be at most 5 pixels.
  static const uint8_t kLitFirst[5] = {255, 255, 128, 128, 0};
  int across = horizontal ? image.height : image.width;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      int band = horizontal ? y : x;
      // Unlit-first sprites read the table backwards: with 5 across, band 0 takes entry 4, which
      // is black, and band 4 takes entry 0, which is white.
      uint8_t v = kLitFirst[litFirst ? band : across - 1 - band];
      image.Set(x, y, v, v, v, 255);
    }
}

// Box sprites collide by their bounding box; precise ones by their opaque pixels inside it.
void BuildMask(SpriteArt& s) {
  // One byte per pixel of the full sprite, not just of the box. The frame, the box and the precise
  // flag must be final before this runs, and the box must lie inside the sprite because writes to
  // the mask are not range-checked.
  s.mask.assign(static_cast<size_t>(s.width) * static_cast<size_t>(s.height), 0);
  for (int y = s.top; y <= s.bottom; ++y)
    for (int x = s.left; x <= s.right; ++x)
      if (!s.precise || s.frame.Alpha(x, y) > 0) s.mask[static_cast<size_t>(y * s.width + x)] = 1;
}

}  // namespace

// The order of the list is also the order in which ComposePage packs the frames.
std::vector<SpriteArt> DrawSprites() {
  std::vector<SpriteArt> sprites;

  SpriteArt player = Base("PlayerSprite", 6, 6, 3, 3);
  Fill(player.frame, 255, 0, 0);
  // The remainder picks the column and the quotient the row: corner 2 is (0, 5).
  for (int corner = 0; corner < 4; ++corner)
    player.frame.Set(corner % 2 ? 5 : 0, corner / 2 ? 5 : 0, 255, 140, 140, 255);
  player.bboxMode = kBBoxManual;
  // Only the middle 2 x 2 pixels collide, around the origin at (3, 3).
  player.left = player.top = 2;
  player.right = player.bottom = 3;
  sprites.push_back(player);

  SpriteArt dot = Base("sprite1", 8, 8, 4, 4);
  Disc(dot.frame, 4.0, 255, 0, 0);
  dot.bboxMode = kBBoxManual;
  dot.left = dot.top = 2;
  dot.right = dot.bottom = 5;
  sprites.push_back(dot);

  SpriteArt hwall = Base("HWallSprite", 32, 8, 16, 4);
  Fill(hwall.frame, 255, 0, 0);
  sprites.push_back(hwall);

  SpriteArt vwall = Base("VWallSprite", 8, 32, 4, 16);
  Fill(vwall.frame, 255, 0, 0);
  sprites.push_back(vwall);

  SpriteArt pixel = Base("dfgdfgdfgd", 1, 1, 0, 0);
  Fill(pixel.frame, 255, 0, 0);
  sprites.push_back(pixel);

  // A white glow, opaque at the centre and gone at radius 9; only its 18 x 18 core is stored.
  SpriteArt glow = Base("sprite5", 20, 20, 10, 10);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      // Alpha falls linearly with distance, and the factor 1.25 keeps it opaque out to 1.8 pixels.
      // Without the cap, the middle would exceed 255 and wrap in the byte. At distance 4.5 it is
      // 0.5 * 1.25 * 255, about 159.
      double a = 1.0 - Distance(x, y, 10.0, 10.0) / 9.0;
      if (a > 0) glow.frame.Set(x, y, 255, 255, 255, static_cast<uint8_t>(std::lround(std::min(1.0, a * 1.25) * 255)));
    }
  glow.bboxMode = kBBoxManual;
  glow.left = glow.top = 2;
  glow.right = glow.bottom = 17;
  glow.precise = true;
  // The outermost centres lie at least 9.5 pixels from the middle, where the glow is already gone,
  // so trimming one pixel per side loses nothing.
  glow.trimX = glow.trimY = 1;
  glow.trimWidth = glow.trimHeight = 18;
  sprites.push_back(glow);

  SpriteArt coin = Base("sprite6", 12, 12, 6, 6);
  Disc(coin.frame, 6.0, 255, 255, 0);
  coin.precise = true;
  sprites.push_back(coin);

  // The four mirrors differ only in axis and lit side: sprite7 is white in rows 0 and 1, sprite9
  // in rows 3 and 4, and sprite8 and sprite10 do the same with columns.
  SpriteArt up = Base("sprite7", 32, 5, 16, 2);
  MirrorBands(up.frame, true, true);
  sprites.push_back(up);
  SpriteArt left = Base("sprite8", 5, 32, 2, 16);
  MirrorBands(left.frame, false, true);
  sprites.push_back(left);
  SpriteArt down = Base("sprite9", 32, 5, 16, 2);
  MirrorBands(down.frame, true, false);
  sprites.push_back(down);
  SpriteArt right = Base("sprite10", 5, 32, 2, 16);
  MirrorBands(right.frame, false, false);
  sprites.push_back(right);

  SpriteArt unused = Base("sprite11", 32, 32, 0, 0);
  // Keeps its place in the list but gets neither a mask nor room on the page.
  unused.hasFrame = false;
  unused.bboxMode = kBBoxAutomatic;
  unused.right = unused.bottom = 0;
  sprites.push_back(unused);

  for (SpriteArt& s : sprites)
    if (s.hasFrame) BuildMask(s);
  return sprites;
}

FontArt DrawFont() {
  // Cells start one pixel in: every glyph keeps a transparent column and row around it, so the
  // half texel that plain text quads reach past a glyph never samples the edge of the page.
  constexpr int kCellWidth = 8, kCellHeight = 12, kPerRow = 16, kTopPad = 2, kLeftPad = 1;
  FontArt font;
  font.image = Image(128, 128);
  for (int code = 32; code <= 127; ++code) {
    const uint8_t* rows = FontGlyphRows(code);
    // Code 65 is number 33 in the sheet: column 1, row 2, so its cell starts at (9, 24).
    int cellX = kLeftPad + ((code - 32) % kPerRow) * kCellWidth, cellY = ((code - 32) / kPerRow) * kCellHeight;
    // Both start beyond the opposite end, so the first lit column replaces them; last stays -1
    // when nothing is lit.
    int first = 5, last = -1;
    // Bit 4 is the leftmost column: a row of 0x0E lights columns 1 to 3.
    for (int row = 0; row < kFontRows; ++row)
      for (int col = 0; col < 5; ++col)
        if (rows[row] & (0x10 >> col)) {
          font.image.Set(cellX + col, cellY + kTopPad + row, 255, 255, 255, 255);
          first = std::min(first, col);
          last = std::max(last, col);
        }
    GlyphArt g;
    g.code = static_cast<uint16_t>(code);
    // Glyphs keep the full cell height, so the ink stays at its proper height within a line of
    // text.
    g.y = static_cast<int16_t>(cellY);
    g.height = kCellHeight;
    if (last < 0) {  // blank: the space
      g.x = static_cast<int16_t>(cellX);
      g.width = 1;
      g.shift = 4;
    } else {
      // Width follows the ink: columns 1 to 3 give a width of 3 and an advance of 4, one empty
      // column before the next glyph.
      g.x = static_cast<int16_t>(cellX + first);
      g.width = static_cast<int16_t>(last - first + 1);
      g.shift = static_cast<int16_t>(g.width + 1);
    }
    font.glyphs.push_back(g);
  }
  return font;
}

// Frames lie two pixels apart and one pixel clear of the page's edges.
Image ComposePage(std::vector<SpriteArt>& sprites, const FontArt& font) {
  constexpr int kPad = 2, kMargin = 1;
  Image page(kPageWidth, kPageHeight);
  // Fills rows from left to right; a new row starts below the tallest frame of the last one.
  int x = kMargin, y = kMargin, rowHeight = 0;
  for (SpriteArt& s : sprites) {
    if (!s.hasFrame) continue;
    if (x + s.trimWidth + kMargin > kPageWidth) {
      x = kMargin;
      y += rowHeight + kPad;
      rowHeight = 0;
    }
    // Frames must end above the font sheet, because the Blit at the end overwrites whatever is
    // there.
    if (y + s.trimHeight > kFontPageY) throw std::runtime_error("the sprite frames do not fit on the page");
    s.pageX = x;
    s.pageY = y;
    // Only the trimmed part is copied, so pageX and pageY locate the trimmed corner, not the
    // sprite's own.
    for (int sy = 0; sy < s.trimHeight; ++sy)
      for (int sx = 0; sx < s.trimWidth; ++sx) {
        const uint8_t* p = &s.frame.rgba[(static_cast<size_t>(s.trimY + sy) * static_cast<size_t>(s.width) +
                                          static_cast<size_t>(s.trimX + sx)) * 4];
        page.Set(x + sx, y + sy, p[0], p[1], p[2], p[3]);
      }
    x += s.trimWidth + kPad;
    rowHeight = std::max(rowHeight, s.trimHeight);
  }
  page.Blit(font.image, 0, kFontPageY);
  return page;
}

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  // The pointer is the address of the out vector that EncodePng registers.
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Passed explicitly because libpng's default flush would treat the vector as a FILE.
void NoFlush(png_structp) {}

}  // namespace

// Returns an empty vector on failure, never a partial file.
std::vector<uint8_t> EncodePng(const Image& image) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here with a non-zero result, so a failure in any later
  // call also ends in this cleanup.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, const_cast<png_bytep>(&image.rgba[static_cast<size_t>(y) * static_cast<size_t>(image.width) * 4]));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace game_content
