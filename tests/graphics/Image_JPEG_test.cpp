#include <cstdio>
#include <csetjmp>

#include <jpeglib.h>

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "core/Memory_Manager.h"
#include "graphics/images/Image_JPEG.h"

namespace {

// Encodes width x height pixels of `components` samples each (RGB, grey or CMYK) with libjpeg.
std::vector<uint8_t> EncodeJpeg(int width, int height, int components, J_COLOR_SPACE space,
                                const std::vector<uint8_t>& samples, bool progressive = false) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  info.in_color_space = space;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data()) +
                   static_cast<size_t>(info.next_scanline) * width * components;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

struct Decoded {
  uint8_t* pixels;
  int width = 0;
  int height = 0;
  uint32_t At(int x, int y) const {
    const uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * 4;
    return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  }
};

Decoded DecodeJpeg(const std::vector<uint8_t>& file) {
  Decoded d{nullptr};
  d.pixels = Image_DecodeJPEG(file.data(), file.size(), &d.width, &d.height);
  return d;
}

// Channels within a small distance of the expected ones (JPEG is lossy).
void ExpectNear(uint32_t actual, uint32_t expected) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>(actual >> shift & 0xFF);
    const int e = static_cast<int>(expected >> shift & 0xFF);
    EXPECT_NEAR(a, e, 3) << std::hex << actual << " vs " << expected;
  }
}

std::vector<uint8_t> Repeat(std::vector<uint8_t> pixel, int count) {
  std::vector<uint8_t> out;
  for (int i = 0; i < count; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
  return out;
}

TEST(ImageJpegTest, ColourGreyAndCmykImagesDecodeToBgra) {
  const struct {
    const char* name;
    int components;
    J_COLOR_SPACE space;
    std::vector<uint8_t> sample;
    uint32_t expected;
  } cases[] = {
      {"rgb", 3, JCS_RGB, {250, 10, 10}, 0xFFFA0A0A},
      // Grey images come out opaque grey.
      {"grey", 1, JCS_GRAYSCALE, {0x80}, 0xFF808080},
      // Four components: c3 is the alpha byte, c0..c2 the colour.
      {"cmyk", 4, JCS_CMYK, {0x10, 0x80, 0xF0, 0x40}, 0x401080F0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d = DecodeJpeg(EncodeJpeg(16, 8, c.components, c.space, Repeat(c.sample, 128)));
    ASSERT_NE(d.pixels, nullptr);
    EXPECT_EQ(d.width, 16);
    EXPECT_EQ(d.height, 8);
    ExpectNear(d.At(0, 0), c.expected);
    ExpectNear(d.At(15, 7), c.expected);
    MemoryManager::Free(d.pixels);
  }
}

TEST(ImageJpegTest, TruncatedFilesNeverReadPastTheirData) {
  std::vector<uint8_t> samples(32 * 32 * 3);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 7);
  for (bool progressive : {false, true}) {
    const std::vector<uint8_t> file = EncodeJpeg(32, 32, 3, JCS_RGB, samples, progressive);
    // Each prefix lives in a block of its own size, so any read past it is caught.
    for (size_t size = 1; size < file.size(); ++size) {
      std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<long>(size));
      Decoded d = DecodeJpeg(prefix);
      if (d.pixels) {
        EXPECT_EQ(d.width, 32);
        EXPECT_EQ(d.height, 32);
      }
      MemoryManager::Free(d.pixels);
    }
    // Cut in the middle of the scan data: still an image of the full size.
    std::vector<uint8_t> half(file.begin(), file.begin() + static_cast<long>(file.size() / 2));
    Decoded d = DecodeJpeg(half);
    EXPECT_NE(d.pixels, nullptr) << progressive;
    MemoryManager::Free(d.pixels);
  }
}

TEST(ImageJpegTest, BadDataFailsWithoutEndingTheProgram) {
  const std::vector<uint8_t> garbage = {0xFF, 0xD8, 0x12, 0x34, 0x56, 0x78, 0x9A};
  EXPECT_EQ(DecodeJpeg(garbage).pixels, nullptr);
  const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(DecodeJpeg(text).pixels, nullptr);
  int width = 0, height = 0;
  EXPECT_EQ(Image_DecodeJPEG(nullptr, 0, &width, &height), nullptr);
}

TEST(ImageJpegTest, HeaderSizeBeyondTheLimitsIsRefused) {
  std::vector<uint8_t> file = EncodeJpeg(8, 8, 3, JCS_RGB, Repeat({1, 2, 3}, 64));
  // The frame header (SOF0 or SOF2) holds the height and width after its length and precision.
  size_t sof = 0;
  for (size_t i = 0; i + 9 < file.size(); ++i)
    if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
      sof = i;
      break;
    }
  ASSERT_NE(sof, 0u);
  file[sof + 5] = 0xFF;  // height 65535
  file[sof + 6] = 0xFF;
  file[sof + 7] = 0xFF;  // width 65535
  file[sof + 8] = 0xFF;
  EXPECT_EQ(DecodeJpeg(file).pixels, nullptr);
}

}  // namespace
