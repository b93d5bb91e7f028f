/*
 * Exercises TBitmap and the loader around it: how size and format turn into a pitch, when the
 * memory block comes into being, and how pixels arrive by copying, attaching or reading a BMP
 * stream. A bitmap is described first and the first Lock allocates its block from that
 * description, so the tests set the size before they lock. BMP input is built in memory by
 * MakeBmp, wrapped by StreamOf and checked a row at a time through Row.
 */
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/Memory_Manager.h"
#include "graphics/images/Bitmap_DIB.h"
#include "library/Stream_Byte.h"

namespace {

// A byte stream holding `bytes`, positioned at its start.
std::unique_ptr<CByteStream> StreamOf(const std::vector<uint8_t>& bytes) {
  auto stream = std::make_unique<CByteStream>();
  stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream->SetPosition(0);
  return stream;
}

// Low byte first, the order BMP headers use: 0x01020304 is appended as 04 03 02 01.
void Put32(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void Put16(std::vector<uint8_t>* out, uint16_t value) {
  out->push_back(static_cast<uint8_t>(value));
  out->push_back(static_cast<uint8_t>(value >> 8));
}

// A BMP file: header, palette, then the rows exactly as given (padding included).
std::vector<uint8_t> MakeBmp(int width, int height, int bitCount, const std::vector<uint8_t>& palette,
                             const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> file = {'B', 'M'};
  // A 14-byte file header and a 40-byte info header precede the palette, so two palette entries (8
  // bytes) put the pixels at 62.
  const uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size());
  Put32(&file, offset + static_cast<uint32_t>(rows.size()));
  Put32(&file, 0);
  Put32(&file, offset);
  Put32(&file, 40);
  Put32(&file, static_cast<uint32_t>(width));
  // A negative height survives the cast: -1 is written as 0xFFFFFFFF, which BMP reads as rows
  // stored from the top down.
  Put32(&file, static_cast<uint32_t>(height));
  Put16(&file, 1);
  Put16(&file, static_cast<uint16_t>(bitCount));
  for (int i = 0; i < 6; ++i) Put32(&file, 0);  // compression, sizes, resolution, colours
  file.insert(file.end(), palette.begin(), palette.end());
  file.insert(file.end(), rows.begin(), rows.end());
  return file;
}

std::vector<uint8_t> Row(const TBitmap& bitmap, int y) {
  // Takes a whole pitch of bytes, so the bitmap needs a block and y must be one of its rows.
  const uint8_t* row = bitmap.GetPixels() + y * bitmap.GetPitch();
  return std::vector<uint8_t>(row, row + bitmap.GetPitch());
}

TEST(BitmapDibTest, PitchFollowsTheFormatWithoutPadding) {
  // Whole-byte formats multiply: 5 pixels of 3 bytes give 15, not the 16 of a row padded to four
  // bytes. Formats below one byte a pixel divide and round down, 17 / 8 = 2 and 5 / 2 = 2.
  const struct {
    int format, width, pitch;
  } cases[] = {{1, 17, 2}, {2, 5, 2}, {3, 5, 5}, {4, 5, 10}, {5, 5, 10}, {6, 5, 15}, {7, 5, 20}};
  for (const auto& c : cases) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(c.format);
    bitmap.SetWidth(c.width);
    EXPECT_EQ(bitmap.GetPitch(), c.pitch) << c.format;
  }
  // Counts without a format of their own, here 0 and 12, fall back to 32-bit.
  const struct {
    int bits, format;
  } counts[] = {{1, 1}, {4, 2}, {8, 3}, {15, 4}, {16, 5}, {24, 6}, {32, 7}, {0, 7}, {12, 7}};
  for (const auto& c : counts) EXPECT_EQ(Bitmap_FormatFromBitCount(c.bits), c.format) << c.bits;
}

TEST(BitmapDibTest, FirstLockMakesTheBlockLaterSizeChangesKeepIt) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(kBitmapFormat32Bit);
  bitmap.SetWidth(3);
  bitmap.SetHeight(2);
  uint8_t* row = nullptr;
  int pitch = 0;
  uint8_t* pixels = bitmap.Lock(1, &row, &pitch);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pitch, 12);
  // 52 bytes precede the pixels and two rows of 12 follow: 52 + 24 = 76.
  EXPECT_EQ(bitmap.GetBlockSize(), 76u);
  EXPECT_EQ(pixels, bitmap.GetBlock() + 52);
  EXPECT_EQ(row, pixels + 12);

  bitmap.SetWidth(10);
  EXPECT_EQ(bitmap.GetPitch(), 40);
  EXPECT_EQ(bitmap.Lock(0, &row, &pitch), pixels);
  EXPECT_EQ(bitmap.GetBlockSize(), 76u);
  // Row 1 of the wider image would lie outside the old block.
  bitmap.Lock(1, &row, &pitch);
  // That row would start at byte 40 of a pixel area of 24 bytes.
  EXPECT_EQ(row, nullptr);
}

TEST(BitmapDibTest, LockRefusesSizesBeyondTheLimits) {
  TBitmap bitmap;
  // At 4 bytes a pixel this asks for 40,000,000,000 bytes, more than a 32-bit size can count.
  bitmap.SetWidth(100000);
  bitmap.SetHeight(100000);
  EXPECT_EQ(bitmap.Lock(0, nullptr, nullptr), nullptr);
  EXPECT_EQ(bitmap.GetBlock(), nullptr);
}

TEST(BitmapDibTest, LoaderHandsOutOneFrameOfTheDecodedPixels) {
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                       17, 18, 19, 20, 21, 22, 23, 24};
  std::unique_ptr<IBitmapLoader> loader(BitmapLoader_Create(pixels.data(), 3, 2));
  EXPECT_FALSE(loader->IsAnimated());
  EXPECT_EQ(loader->GetFrameCount(), 1);
  EXPECT_EQ(loader->GetFrame(1), nullptr);
  EXPECT_EQ(loader->GetFrame(-1), nullptr);
  // The caller owns the frame it gets, hence the unique_ptr.
  std::unique_ptr<TBitmap> frame(loader->GetFrame(0));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetPixelFormat(), kBitmapFormat32Bit);
  EXPECT_EQ(frame->GetWidth(), 3);
  EXPECT_EQ(frame->GetHeight(), 2);
  EXPECT_EQ(std::vector<uint8_t>(frame->GetPixels(), frame->GetPixels() + 24), pixels);

  std::unique_ptr<IBitmapLoader> empty(BitmapLoader_Create(nullptr, 3, 2));
  EXPECT_EQ(empty->GetFrame(0), nullptr);
}

TEST(BitmapDibTest, AssignCopiesALockedBitmap) {
  // No format is set: a new bitmap is 32-bit, which the pitch of 8 for two pixels confirms below.
  TBitmap source;
  source.SetWidth(2);
  source.SetHeight(2);
  uint8_t* pixels = source.Lock(0, nullptr, nullptr);
  for (int i = 0; i < 16; ++i) pixels[i] = static_cast<uint8_t>(i);
  TBitmap copy;
  copy.Assign(source);
  EXPECT_EQ(copy.GetWidth(), 2);
  EXPECT_EQ(copy.GetHeight(), 2);
  EXPECT_EQ(copy.GetPitch(), 8);
  ASSERT_NE(copy.GetPixels(), nullptr);
  EXPECT_NE(copy.GetBlock(), source.GetBlock());
  EXPECT_EQ(Row(copy, 1), Row(source, 1));
}

TEST(BitmapDibTest, AttachRefusesAHeaderThatReachesPastTheBlock) {
  std::unique_ptr<IBitmapLoader> loader(BitmapLoader_Create(std::vector<uint8_t>(16).data(), 2, 2));
  std::unique_ptr<TBitmap> frame(loader->GetFrame(0));
  const size_t size = frame->GetBlockSize();
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(size, false));
  std::memcpy(block, frame->GetBlock(), size);
  // The rest of the header stays as a real frame wrote it, so the width alone causes the refusal:
  // 200 * 4 * 2 = 1600 bytes of pixels against the 16 present.
  block[16] = 200;  // width 200 in a block that holds 2 x 2 pixels
  TBitmap bitmap;
  bitmap.Attach(block, size);
  EXPECT_EQ(bitmap.GetPixels(), nullptr);
}

TEST(BitmapDibTest, BmpFilesLoadTopRowFirstWithoutPadding) {
  // 24-bit, 2 x 2, bottom-up: the file's first row is the image's last, padded to 8 bytes.
  auto bmp24 = StreamOf(MakeBmp(2, 2, 24, {},
                                {1, 2, 3, 4, 5, 6, 0, 0,  //
                                 7, 8, 9, 10, 11, 12, 0, 0}));
  TBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadFromStream(*bmp24));
  EXPECT_EQ(bitmap.GetPixelFormat(), kBitmapFormat24Bit);
  EXPECT_EQ(bitmap.GetPitch(), 6);
  EXPECT_EQ(Row(bitmap, 0), (std::vector<uint8_t>{7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(Row(bitmap, 1), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));

  // 8-bit with a two-entry palette: turned into 32-bit; index 5 lies outside the palette.
  auto bmp8 = StreamOf(MakeBmp(3, -1, 8, {0x10, 0x20, 0x30, 0, 0xAA, 0xBB, 0xCC, 0},
                               {1, 0, 5, 0}));
  // The bitmap still holds the 24-bit image; a load replaces its format and pixels.
  ASSERT_TRUE(bitmap.LoadFromStream(*bmp8));
  EXPECT_EQ(bitmap.GetPixelFormat(), kBitmapFormat32Bit);
  uint32_t pixels[3];
  std::memcpy(pixels, bitmap.GetPixels(), sizeof pixels);
  // A palette entry is stored blue, green, red, unused: AA BB CC 00 becomes 0xFFCCBBAA, with alpha
  // set to 255. An index past the palette gives opaque black.
  EXPECT_EQ(pixels[0], 0xFFCCBBAAu);
  EXPECT_EQ(pixels[1], 0xFF302010u);
  EXPECT_EQ(pixels[2], 0xFF000000u);
}

TEST(BitmapDibTest, BadBmpStreamsLeaveTheBitmapEmpty) {
  // Each bad file below differs from a loadable one in a single respect, so each refusal has one
  // cause.
  const std::vector<uint8_t> good = MakeBmp(2, 2, 32, {}, std::vector<uint8_t>(16, 7));
  std::vector<uint8_t> notBm = good;
  notBm[0] = 'X';
  std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
  std::vector<uint8_t> tooWide = good;
  tooWide[18] = 0xFF;  // width 255 with pixels for 2
  std::vector<uint8_t> compressed = good;
  // Byte 30 is the compression field: 14 bytes of file header plus 16 into the info header.
  compressed[30] = 1;
  std::vector<uint8_t> fourBit = MakeBmp(2, 2, 4, {}, std::vector<uint8_t>(8));
  for (const auto& bytes : {notBm, truncated, tooWide, compressed, fourBit, std::vector<uint8_t>{}}) {
    TBitmap bitmap;
    bitmap.SetWidth(1);
    bitmap.SetHeight(1);
    // Gives the bitmap a block before the load, so the null block afterwards shows that a failed
    // load also discards the old image.
    bitmap.Lock(0, nullptr, nullptr);
    auto stream = StreamOf(bytes);
    EXPECT_FALSE(bitmap.LoadFromStream(*stream));
    EXPECT_EQ(bitmap.GetBlock(), nullptr);
  }
}

}  // namespace
