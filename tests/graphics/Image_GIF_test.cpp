/*
 * Checks the GIF decoder against small files built in memory. EncodeGif turns a Frame into file
 * bytes through giflib, and Decode passes them to Image_DecodeGIF and repacks the result as
 * 0xAARRGGBB values, so that a test can compare a whole image at once. An empty vector from Decode
 * stands for a failed decode. One file is spelled out byte by byte, and the failure cases are made
 * by cutting or patching an encoded one.
 */
#include <gif_lib.h>

#include <vector>

#include <gtest/gtest.h>

#include "core/Memory_Manager.h"
#include "graphics/images/Image_GIF.h"

namespace {

// giflib's write callback. UserData is the vector given to EGifOpen, and the full length must be
// returned, since giflib takes any other count as a failed write.
int AppendBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

struct Frame {
  int left, top, width, height;
  std::vector<GifPixelType> raster;  // rows in the order the file stores them
  // When empty, the image has no map of its own and its indices refer to the global one.
  std::vector<GifColorType> localColours = {};
  // A negative value writes no graphics control extension, so no index is transparent.
  int transparent = -1;
  bool interlaced = false;
};

// Encodes a GIF with giflib: a screen, an optional global map and one frame.
std::vector<uint8_t> EncodeGif(int screenWidth, int screenHeight,
                               const std::vector<GifColorType>& globalColours,
                               const Frame& frame) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendBytes, &error);
  EGifSetGifVersion(gif, true);
  // GifMakeMapObject returns null unless the colour count is a power of two, so the tests use maps
  // of 2 or 4 entries.
  ColorMapObject* global = globalColours.empty()
                               ? nullptr
                               : GifMakeMapObject(static_cast<int>(globalColours.size()),
                                                  globalColours.data());
  EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, global);
  if (frame.transparent >= 0) {
    // Flag bit 0 marks the transparent index as valid, the next two bytes are a zero delay, and
    // the index comes last. The extension has to be written before the image it applies to.
    const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(frame.transparent)};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
  }
  ColorMapObject* local = frame.localColours.empty()
                              ? nullptr
                              : GifMakeMapObject(static_cast<int>(frame.localColours.size()),
                                                 frame.localColours.data());
  EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, local);
  // giflib writes the rows as they come, even for an interlaced image, so the raster must already
  // be in pass order.
  for (int y = 0; y < frame.height; ++y)
    EGifPutLine(gif, const_cast<GifPixelType*>(frame.raster.data()) + y * frame.width, frame.width);
  EGifCloseFile(gif, &error);
  // giflib keeps its own copies of the maps, so these stay owned here; GifFreeMapObject accepts
  // null.
  GifFreeMapObject(global);
  GifFreeMapObject(local);
  return out;
}

// The decoder's bytes are B, G, R, A. Its buffer is released here, and on failure width and height
// are left as the decoder left them.
std::vector<uint32_t> Decode(const std::vector<uint8_t>& file, int* width, int* height) {
  uint8_t* pixels = Image_DecodeGIF(file.data(), file.size(), width, height);
  std::vector<uint32_t> out;
  if (!pixels) return out;
  for (int i = 0; i < *width * *height; ++i) {
    const uint8_t* p = pixels + i * 4;
    out.push_back(uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
  }
  MemoryManager::Free(pixels);
  return out;
}

const std::vector<GifColorType> kFourColours = {
    {0x10, 0x20, 0x30}, {0xFF, 0, 0}, {0, 0xFF, 0}, {0, 0, 0xFF}};

TEST(ImageGifTest, TransparentIndexGetsAlphaZeroExactlyWhereItIsUsed) {
  // Index 0 is not black in the map, so the expected 0x00102030 shows that a transparent pixel
  // keeps its map colour and loses only its alpha.
  Frame frame{0, 0, 2, 2, {0, 1, 2, 0}};
  frame.transparent = 0;
  int width = 0, height = 0;
  EXPECT_EQ(Decode(EncodeGif(2, 2, kFourColours, frame), &width, &height),
            (std::vector<uint32_t>{0x00102030, 0xFFFF0000, 0xFF00FF00, 0x00102030}));
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 2);
}

TEST(ImageGifTest, FrameIsPlacedByItsRectangleWithItsOwnColourMap) {
  // Two pixels at (1,1) on a 3 x 3 screen fill positions 4 and 5; the rest stays 0. Index 1 comes
  // first, hence red before blue.
  Frame frame{1, 1, 2, 1, {1, 0}};
  frame.localColours = {{0, 0, 0x80}, {0x80, 0, 0}};
  int width = 0, height = 0;
  EXPECT_EQ(Decode(EncodeGif(3, 3, kFourColours, frame), &width, &height),
            (std::vector<uint32_t>{0, 0, 0, 0, 0xFF800000, 0xFF000080, 0, 0, 0}));
}

TEST(ImageGifTest, FrameReachingPastTheScreenIsClipped) {
  // On the 2 x 1 screen only the frame's first pixel, index 1, lands inside, at (1,0).
  Frame frame{1, 0, 2, 2, {1, 2, 3, 1}};
  int width = 0, height = 0;
  EXPECT_EQ(Decode(EncodeGif(2, 1, kFourColours, frame), &width, &height),
            (std::vector<uint32_t>{0, 0xFFFF0000}));
}

TEST(ImageGifTest, InterlacedRowsComeOutInOrder) {
  // Stored pass by pass: rows 0, 4 (pass 1), 2 (pass 3), 1, 3 (pass 4) of a 1 x 5 image.
  Frame frame{0, 0, 1, 5, {0, 3, 2, 1, 3}};
  frame.interlaced = true;
  // Blue equals the index, so the output names each row's source. Stored 0, 3, 2, 1, 3 must become
  // 0, 1, 2, 3, 3.
  const std::vector<GifColorType> ramp = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}};
  int width = 0, height = 0;
  EXPECT_EQ(Decode(EncodeGif(1, 5, ramp, frame), &width, &height),
            (std::vector<uint32_t>{0xFF000000, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000003}));
}

// A 2 x 1 GIF with a two-entry global map whose raster holds indices 0 and 3.
std::vector<uint8_t> IndexOutsideMapGif() {
  // Codes are 3 bits wide, lowest bits first: C4 0A reads as 4 (clear), 0, 3, 5 (end). A minimum
  // code size of 2 allows indices up to 3 although the map stops at 1.
  return {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,  // screen, 2-entry global map
          0xFF, 0, 0, 0, 0, 0xFF,                                // red, blue
          ',', 0, 0, 0, 0, 2, 0, 1, 0, 0,                        // image 2 x 1
          2, 2, 0xC4, 0x0A, 0,                                   // LZW: clear, 0, 3, end
          ';'};
}

TEST(ImageGifTest, IndexOutsideTheColourMapStaysTransparent) {
  int width = 0, height = 0;
  EXPECT_EQ(Decode(IndexOutsideMapGif(), &width, &height),
            (std::vector<uint32_t>{0xFFFF0000, 0}));
}

TEST(ImageGifTest, BrokenFilesFailAndLeaveTheSizes) {
  Frame frame{0, 0, 4, 4, std::vector<GifPixelType>(16)};
  for (int i = 0; i < 16; ++i) frame.raster[i] = static_cast<GifPixelType>(i % 4);
  const std::vector<uint8_t> file = EncodeGif(4, 4, kFourColours, frame);
  // The longest prefix lacks the last two bytes; a file missing just its trailer is not tested.
  // The -7 values show that a failed decode does not write the sizes.
  for (size_t size = 0; size + 1 < file.size(); ++size) {
    std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<long>(size));
    int width = -7, height = -7;
    EXPECT_TRUE(Decode(prefix, &width, &height).empty()) << size;
    EXPECT_EQ(width, -7);
  }
  // Neither a global nor a local map, so the indices have no colours to refer to.
  std::vector<uint8_t> noMap = EncodeGif(4, 4, {}, frame);
  std::vector<uint8_t> huge = file;
  huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;  // screen 65535 x 65535
  std::vector<uint8_t> empty = file;
  empty[6] = empty[7] = 0;  // screen width 0
  for (const auto* bad : {&noMap, &huge, &empty}) {
    int width = -7, height = -7;
    EXPECT_TRUE(Decode(*bad, &width, &height).empty());
    EXPECT_EQ(height, -7);
  }
}

}  // namespace
