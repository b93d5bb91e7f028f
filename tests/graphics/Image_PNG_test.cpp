/*
 * Checks the PNG decoder and the PNG length scan against files built in memory. A PngImageDesc
 * goes through EncodePng, where libpng serves as the reference encoder, and the bytes then go to
 * Decode, Image_DecodePNG or Image_PNGLength, in some tests after being cut short or altered. The
 * decoder holds its image until Image_ReleasePNG is called, so a release has to stand between two
 * decodes that should give different results.
 */
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/images/Image_PNG.h"

namespace {

struct PngImageDesc {
  int width;
  int height;
  int bitDepth;
  int colourType;
  // The row length is this size divided by the height, so every row must be present and padded to
  // whole bytes: two 1-bit pixels still take one byte.
  std::vector<uint8_t> rows;  // packed rows as the file stores them
  std::vector<png_color> palette = {};
  // May be shorter than the palette, and colours past its end stay opaque: with two colours and
  // {0}, only the first becomes transparent.
  std::vector<uint8_t> paletteAlpha = {};  // tRNS entries of a palette image
  bool interlaced = false;
};

void AppendBytes(png_structp write, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(write));
  out->insert(out->end(), data, data + length);
}

// Encodes a PNG in memory with libpng.
std::vector<uint8_t> EncodePng(const PngImageDesc& desc) {
  std::vector<uint8_t> out;
  png_structp write = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(write);
  // libpng reports an error by jumping back here, so this must be set before the calls below; a
  // failure is recorded and gives an empty file.
  if (setjmp(png_jmpbuf(write))) {
    png_destroy_write_struct(&write, &info);
    ADD_FAILURE() << "test encoder failed";
    return {};
  }
  png_set_write_fn(write, &out, AppendBytes, nullptr);
  png_set_IHDR(write, info, desc.width, desc.height, desc.bitDepth, desc.colourType,
               desc.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!desc.palette.empty())
    png_set_PLTE(write, info, desc.palette.data(), static_cast<int>(desc.palette.size()));
  if (!desc.paletteAlpha.empty())
    png_set_tRNS(write, info, desc.paletteAlpha.data(), static_cast<int>(desc.paletteAlpha.size()),
                 nullptr);
  png_write_info(write, info);
  const size_t rowBytes = desc.rows.size() / desc.height;
  std::vector<png_bytep> rows;
  for (int y = 0; y < desc.height; ++y)
    rows.push_back(const_cast<png_bytep>(desc.rows.data()) + y * rowBytes);
  png_write_image(write, rows.data());
  png_write_end(write, nullptr);
  png_destroy_write_struct(&write, &info);
  return out;
}

// Returns a copy of the pixels, or an empty vector if decoding fails. The copy is taken before the
// release because the decoder holds the buffer. Read as little-endian words, the bytes blue,
// green, red, alpha become 0xAARRGGBB, the form of the expected values.
std::vector<uint32_t> Decode(const std::vector<uint8_t>& file, int* width, int* height) {
  uint8_t* pixels = Image_DecodePNG(file.data(), file.size(), width, height, false);
  std::vector<uint32_t> out;
  if (pixels) {
    out.resize(static_cast<size_t>(*width) * *height);
    std::memcpy(out.data(), pixels, out.size() * 4);
  }
  Image_ReleasePNG();
  return out;
}

// Sets the IHDR width and height of an encoded PNG and fixes the chunk's CRC.
void PatchSize(std::vector<uint8_t>* file, uint32_t width, uint32_t height) {
  // The IHDR chunk follows the 8-byte signature: length at 0, type at 4, width at 8, height at 12
  // and, after 13 bytes of data, the CRC at 21.
  uint8_t* ihdr = file->data() + 8;
  for (int i = 0; i < 4; ++i) {
    ihdr[8 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    ihdr[12 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  // A chunk's CRC covers its type and data but not its length, hence 4 + 13 = 17 bytes from offset
  // 4.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, ihdr + 4, 17));
  for (int i = 0; i < 4; ++i) ihdr[21 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

class ImagePngTest : public ::testing::Test {
 protected:
  // Keeps an image still held at the end of one test from being returned by the first decode of
  // the next.
  void TearDown() override { Image_ReleasePNG(); }
};

struct FormatCase {
  const char* name;
  PngImageDesc desc;
  std::vector<uint32_t> expected;
};

// Formats without alpha must come out with alpha 0xFF. In "grey 1" the byte 0x80 starts with the
// bits 1 and 0, giving white then black; 16-bit samples keep their high byte, so 0xABCD becomes
// 0xAB.
TEST_F(ImagePngTest, EveryColourTypeComesOutAs8BitBgra) {
  const std::vector<png_color> twoColours = {{255, 0, 0}, {0, 0, 255}};
  const std::vector<FormatCase> cases = {
      {"rgba 8", {2, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, {255, 0, 0, 255, 0, 0, 255, 128}},
       {0xFFFF0000, 0x800000FF}},
      {"rgb 8", {2, 1, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3, 250, 251, 252}},
       {0xFF010203, 0xFFFAFBFC}},
      {"palette without tRNS", {2, 1, 8, PNG_COLOR_TYPE_PALETTE, {0, 1}, twoColours},
       {0xFFFF0000, 0xFF0000FF}},
      {"palette with tRNS", {2, 1, 8, PNG_COLOR_TYPE_PALETTE, {0, 1}, twoColours, {0}},
       {0x00FF0000, 0xFF0000FF}},
      // The opaque filler must be 8-bit opaque, not (1 << 4) - 1.
      {"4-bit palette", {2, 1, 4, PNG_COLOR_TYPE_PALETTE, {0x01}, twoColours},
       {0xFFFF0000, 0xFF0000FF}},
      {"grey 8", {2, 1, 8, PNG_COLOR_TYPE_GRAY, {0x10, 0xF0}}, {0xFF101010, 0xFFF0F0F0}},
      {"grey 1", {2, 1, 1, PNG_COLOR_TYPE_GRAY, {0x80}}, {0xFFFFFFFF, 0xFF000000}},
      {"grey alpha 8", {1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {0x40, 0x20}}, {0x20404040}},
      {"grey 16", {1, 1, 16, PNG_COLOR_TYPE_GRAY, {0xAB, 0xCD}}, {0xFFABABAB}},
      {"rgb 16", {1, 1, 16, PNG_COLOR_TYPE_RGB, {0x11, 0, 0x22, 0, 0x33, 0}}, {0xFF112233}},
      {"rgba 16", {1, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, {0x11, 0, 0x22, 0, 0x33, 0, 0x44, 0}},
       {0x44112233}},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    int width = 0, height = 0;
    EXPECT_EQ(Decode(EncodePng(c.desc), &width, &height), c.expected);
    EXPECT_EQ(width, c.desc.width);
    EXPECT_EQ(height, c.desc.height);
  }
}

TEST_F(ImagePngTest, InterlacedImageComesOutInRowOrder) {
  PngImageDesc desc{3, 3, 8, PNG_COLOR_TYPE_GRAY, {}};
  for (int i = 0; i < 9; ++i) desc.rows.push_back(static_cast<uint8_t>(i * 20));
  // At 3 x 3, Adam7 leaves passes 2 and 3 empty and stores the middle row last, so pixels left in
  // file order would break the rising sequence.
  desc.interlaced = true;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels = Decode(EncodePng(desc), &width, &height);
  ASSERT_EQ(pixels.size(), 9u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(pixels[i] & 0xFF, static_cast<uint32_t>(i * 20));
}

TEST_F(ImagePngTest, HeldImageIsReturnedUntilReleased) {
  const std::vector<uint8_t> first = EncodePng({1, 1, 8, PNG_COLOR_TYPE_RGB, {10, 20, 30}});
  const std::vector<uint8_t> second = EncodePng({2, 1, 8, PNG_COLOR_TYPE_RGB, {1, 1, 1, 2, 2, 2}});
  int width = 0, height = 0;
  uint8_t* a = Image_DecodePNG(first.data(), first.size(), &width, &height, false);
  // The new data is ignored while the first image is held: the same pointer comes back and the
  // width stays 1, not 2.
  uint8_t* b = Image_DecodePNG(second.data(), second.size(), &width, &height, false);
  EXPECT_EQ(a, b);
  EXPECT_EQ(width, 1);
  Image_ReleasePNG();
  ASSERT_NE(Image_DecodePNG(second.data(), second.size(), &width, &height, false), nullptr);
  EXPECT_EQ(width, 2);
}

TEST_F(ImagePngTest, NotAPngFailsWithBothMessages) {
  const uint8_t text[] = "definitely not an image";
  int width = 5, height = 5;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Image_DecodePNG(text, sizeof text, &width, &height, false), nullptr);
  // The two messages run together with no line break between them. The starting values of 5 show
  // that the failure itself writes the -1.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not a PNGReadPNG :: a PNG error occured");
  EXPECT_EQ(width, -1);
  EXPECT_EQ(height, -1);
  EXPECT_EQ(Image_DecodePNG(nullptr, 0, &width, &height, false), nullptr);
}

TEST_F(ImagePngTest, EveryTruncationFailsCleanly) {
  PngImageDesc desc{4, 4, 8, PNG_COLOR_TYPE_RGB_ALPHA, std::vector<uint8_t>(64)};
  for (size_t i = 0; i < desc.rows.size(); ++i) desc.rows[i] = static_cast<uint8_t>(i * 37);
  const std::vector<uint8_t> file = EncodePng(desc);
  testing::internal::CaptureStdout();
  // Each prefix is copied into a block of its own size so a read past it is caught.
  for (size_t size = 0; size < file.size(); ++size) {
    std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<long>(size));
    int width = 0, height = 0;
    uint8_t* pixels = Image_DecodePNG(prefix.data(), prefix.size(), &width, &height, false);
    // Only the trailing IEND chunk may be missing.
    if (pixels) EXPECT_GE(size, file.size() - 12) << size;
    else EXPECT_EQ(width, -1) << size;
    // Without this, the first prefix that decodes would be handed back for each longer one.
    Image_ReleasePNG();
  }
  testing::internal::GetCapturedStdout();
}

TEST_F(ImagePngTest, SizesBeyondTheLimitsOrTheDataAreRefused) {
  PngImageDesc desc{1, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, {1, 2, 3, 4}};
  const struct {
    uint32_t width, height;
  } cases[] = {{100000, 1}, {1, 100000}, {16384, 16384}, {8000, 4000}};
  testing::internal::CaptureStdout();
  for (const auto& c : cases) {
    std::vector<uint8_t> file = EncodePng(desc);
    // The CRC has to match the new size, or the file could be refused for its checksum instead.
    // The data still holds a single pixel, far too little for any of these sizes.
    PatchSize(&file, c.width, c.height);
    int width = 0, height = 0;
    EXPECT_EQ(Image_DecodePNG(file.data(), file.size(), &width, &height, false), nullptr)
        << c.width << " x " << c.height;
    Image_ReleasePNG();
  }
  testing::internal::GetCapturedStdout();
}

TEST(ImagePngLength, EndsAtTheIendChunkAndNeedsItWhole) {
  PngImageDesc desc{4, 4, 8, PNG_COLOR_TYPE_RGB_ALPHA, std::vector<uint8_t>(64)};
  const std::vector<uint8_t> file = EncodePng(desc);
  std::vector<uint8_t> followed = file;
  followed.insert(followed.end(), 100, 0xEE);  // the next record of the game data
  EXPECT_EQ(Image_PNGLength(followed.data(), followed.size()), file.size());
  EXPECT_EQ(Image_PNGLength(file.data(), file.size()), file.size());
  // Every shorter prefix lacks a whole IEND chunk (or even a whole chunk header).
  for (size_t size = 0; size < file.size(); ++size) EXPECT_EQ(Image_PNGLength(file.data(), size), 0u) << size;
  std::vector<uint8_t> notPng = file;
  notPng[1] = 'X';
  EXPECT_EQ(Image_PNGLength(notPng.data(), notPng.size()), 0u);
  // A chunk length running past the bytes stops the walk.
  std::vector<uint8_t> huge = file;
  // Changes the top byte of the IHDR length, turning 13 into 0x7F00000D.
  huge[8] = 0x7F;
  EXPECT_EQ(Image_PNGLength(huge.data(), huge.size()), 0u);
}

}  // namespace
