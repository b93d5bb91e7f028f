// System fonts: a face found by family name, weight and slant, rendered at a size into one 8-bit
// coverage image with a record for each character code of a range.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace PlatformFont {

struct Request {
  std::string face;  // family name; the closest installed face stands in for a missing one
  int size = 12;     // points, at 96 pixels per inch
  bool bold = false;
  bool italic = false;
  int first = 32, last = 127;  // character codes, taken as Unicode code points
};

// Where a character's image lies in the coverage image. Every cell is the line's height, with the
// baseline at the same row, so drawing it at the pen's top places it; advance moves the pen and
// bearing is the image's horizontal offset from the pen.
struct Glyph {
  uint32_t code = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int advance = 0;
  int bearing = 0;
};

struct Raster {
  int width = 0, height = 0;      // of the coverage image
  std::vector<uint8_t> coverage;  // width x height bytes, row-major, 0 transparent to 255 opaque
  std::vector<Glyph> glyphs;      // one per code from first to last, in code order
  int lineHeight = 0;             // the tallest glyph cell
};

// The font file that stands for the face (empty when no font is installed at all), and the
// index of the face inside it.
std::string MatchFace(const std::string& face, bool bold, bool italic, int* faceIndex);

// Renders the request; false (with an empty raster) when no face can be found or opened, the
// range is empty or the size is out of the supported range (1 to 512 points).
bool Rasterise(const Request& request, Raster* out);

}  // namespace PlatformFont
