// Pictures a test drew compared with the committed pictures of the checkout: the same size, and
// every pixel within a small tolerance per channel except a few (edges that another rasteriser
// may round differently), with rectangles left out where a picture legitimately differs.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/images/Image_PNG.h"
#include "support/Source_Path.h"

namespace testsupport {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
  bool Valid() const { return width > 0 && height > 0; }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline Picture LoadPicture(const std::string& path) {
  Picture picture;
  std::ifstream in(path, std::ios::binary);
  if (!in) return picture;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int width = 0, height = 0;
  uint8_t* pixels = Image_DecodePNG(bytes.data(), bytes.size(), &width, &height, false);
  if (pixels) {
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<size_t>(width) * height);
    std::memcpy(picture.pixels.data(), pixels, picture.pixels.size() * 4);
  }
  Image_ReleasePNG();
  return picture;
}

struct PictureRect {
  int x, y, width, height;
  bool Holds(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

struct PictureTolerance {
  int channel = 24;        // largest difference of a colour channel that still counts as the same
  int strayPixels = 4;     // pixels that may differ by more
  std::vector<PictureRect> ignored;
};

// Empty when the pictures match within the tolerance, else what differs. Alpha is not compared:
// screen read-backs are opaque.
inline std::string ComparePictures(const Picture& expected, const Picture& drawn, const PictureTolerance& tolerance) {
  if (!expected.Valid()) return "no expected picture";
  if (!drawn.Valid()) return "no drawn picture";
  std::ostringstream out;
  if (expected.width != drawn.width || expected.height != drawn.height) {
    out << "size " << drawn.width << "x" << drawn.height << ", expected " << expected.width << "x" << expected.height;
    return out.str();
  }
  int differing = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < expected.height; ++y)
    for (int x = 0; x < expected.width; ++x) {
      bool skipped = false;
      for (const PictureRect& r : tolerance.ignored) skipped = skipped || r.Holds(x, y);
      if (skipped) continue;
      uint32_t a = expected.At(x, y), b = drawn.At(x, y);
      int largest = 0;
      for (int shift : {0, 8, 16}) largest = std::max(largest, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
      if (largest <= tolerance.channel) continue;
      if (differing++ == 0) firstX = x, firstY = y;
    }
  if (differing <= tolerance.strayPixels) return "";
  out << differing << " pixels differ, the first at (" << firstX << ", " << firstY << "): 0x" << std::hex
      << (drawn.At(firstX, firstY) & 0xFFFFFF) << ", expected 0x" << (expected.At(firstX, firstY) & 0xFFFFFF);
  return out.str();
}

// Compares the drawn picture file with the committed one and keeps a copy of it under
// `keepFolder` (in the working folder) for people to look at or to commit when a change of the
// drawing is intended.
inline std::string CompareWithCommitted(const std::string& drawnPath, const std::string& committed,
                                        const std::string& keepFolder, const PictureTolerance& tolerance) {
  std::filesystem::create_directories(keepFolder);
  std::error_code ignored;
  std::filesystem::copy_file(drawnPath, keepFolder + "/" + std::filesystem::path(committed).filename().string(),
                             std::filesystem::copy_options::overwrite_existing, ignored);
  std::string result = ComparePictures(LoadPicture(SourcePath(committed)), LoadPicture(drawnPath), tolerance);
  return result.empty() ? result : committed + ": " + result;
}

}  // namespace testsupport
