/*
 * Exercises CBitmap32, an image of 0xAARRGGBB pixels, from its constructors (solid colour, part of
 * another bitmap, TBitmap, gradient) through its in-place edits to the conversion back into a
 * TBitmap. Colour arguments carry red in the low byte while pixels carry it in bits 16-23, so many
 * expected values look swapped. A construction that cannot succeed leaves an invalid bitmap
 * without pixels, which the tests detect through IsValid. Make and MakeTBitmap build the inputs,
 * and PixelsOf copies a result out for comparison.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/Memory_Manager.h"
#include "graphics/images/Bitmap_DIB.h"
#include "graphics/images/Bitmap_Working.h"

namespace {

// Copies the pixels out, so it also works on a temporary bitmap. The bitmap must be valid, since
// an invalid one has no pixels to read.
std::vector<uint32_t> PixelsOf(const CBitmap32& bitmap) {
  const uint32_t* p = bitmap.GetPixels();
  return std::vector<uint32_t>(p, p + bitmap.GetWidth() * bitmap.GetHeight());
}

// A bitmap of the given 0xAARRGGBB pixels.
CBitmap32 Make(int width, int height, const std::vector<uint32_t>& pixels) {
  // The fill colour is overwritten at once. The copy has no bounds check, so the list must not be
  // longer than width * height.
  CBitmap32 bitmap(width, height, 0);
  std::copy(pixels.begin(), pixels.end(), bitmap.GetPixels());
  return bitmap;
}

// Format and size have to be set before Lock, which allocates the block from them. The bytes are
// in memory order, blue first for the 24-bit and 32-bit formats.
std::unique_ptr<TBitmap> MakeTBitmap(int format, int width, int height,
                                     const std::vector<uint8_t>& bytes) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(format);
  bitmap->SetWidth(width);
  bitmap->SetHeight(height);
  uint8_t* pixels = bitmap->Lock(0, nullptr, nullptr);
  std::copy(bytes.begin(), bytes.end(), pixels);
  return bitmap;
}

TEST(Bitmap32Test, ColourConstructorSwapsRedAndBlue) {
  CBitmap32 bitmap(3, 2, 0x0000FF);
  EXPECT_EQ(PixelsOf(bitmap), std::vector<uint32_t>(6, 0xFFFF0000));
  EXPECT_EQ(bitmap.GetPixelBuffer().byteSize, 24);
  // Sizes below 1 are raised to 1, whereas a size that is too large is refused and not cut down.
  CBitmap32 tiny(0, -5, 0x123456);
  EXPECT_EQ(tiny.GetWidth(), 1);
  EXPECT_EQ(tiny.GetHeight(), 1);
  EXPECT_EQ(PixelsOf(tiny), std::vector<uint32_t>{0xFF563412});
  CBitmap32 huge(100000, 100000, 0);
  EXPECT_FALSE(huge.IsValid());
  EXPECT_EQ(huge.GetPixels(), nullptr);
}

TEST(Bitmap32Test, SubRectangleMustLieInsideTheSource) {
  const CBitmap32 source = Make(3, 2, {1, 2, 3, 4, 5, 6});
  CBitmap32 inside(source, 1, 0, 2, 2);
  EXPECT_EQ(PixelsOf(inside), (std::vector<uint32_t>{2, 3, 5, 6}));
  // In turn: 2 + 2 passes the width of 3, 1 + 2 passes the height of 2, x is negative, the width
  // is zero. The rectangle is never clipped to fit.
  const struct {
    int x, y, w, h;
  } outside[] = {{2, 0, 2, 1}, {0, 1, 1, 2}, {-1, 0, 1, 1}, {0, 0, 0, 1}};
  for (const auto& r : outside) EXPECT_FALSE(CBitmap32(source, r.x, r.y, r.w, r.h).IsValid());
}

TEST(Bitmap32Test, FromTBitmapByFormatAndAlphaRule) {
  auto rgb = MakeTBitmap(kBitmapFormat24Bit, 2, 1, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60});
  EXPECT_EQ(PixelsOf(CBitmap32(rgb.get(), false, false, false)),
            (std::vector<uint32_t>{0xFF302010, 0xFF605040}));
  // The last argument asks for the source's alpha. A 24-bit source has none, so the result is
  // invalid; a 32-bit source keeps its alpha when it is true and becomes opaque when it is false.
  EXPECT_FALSE(CBitmap32(rgb.get(), false, false, true).IsValid());

  auto argb = MakeTBitmap(kBitmapFormat32Bit, 2, 1, {0x10, 0x20, 0x30, 0x40, 1, 2, 3, 0});
  EXPECT_EQ(PixelsOf(CBitmap32(argb.get(), false, false, true)),
            (std::vector<uint32_t>{0x40302010, 0x00030201}));
  EXPECT_EQ(PixelsOf(CBitmap32(argb.get(), false, false, false)),
            (std::vector<uint32_t>{0xFF302010, 0xFF030201}));

  auto grey = MakeTBitmap(kBitmapFormat8Bit, 2, 1, {1, 2});
  EXPECT_FALSE(CBitmap32(grey.get(), false, false, false).IsValid());
  EXPECT_FALSE(CBitmap32(nullptr, false, false, false).IsValid());
  // Grown after its block was made: the block no longer holds the rows.
  argb->SetHeight(50);
  // 50 rows of 8 bytes need 400 bytes, and the block was made for one row.
  EXPECT_FALSE(CBitmap32(argb.get(), false, false, true).IsValid());
}

TEST(Bitmap32Test, RemoveBackgroundClearsTheCornerColourAndFillsFromNeighbours) {
  const uint32_t white = 0xFFFFFFFF, red = 0xFFFF0000, blue = 0xFF0000FF;
  CBitmap32 bitmap = Make(3, 2, {red, white, blue,  //
                                 white, white, red});
  // Only the bottom-left corner is white, so that is the corner whose colour is removed. Cleared
  // pixels get alpha 0 but take a neighbour's colour: pixel (0, 1) has no left neighbour and a
  // cleared right one, so it takes red from above.
  bitmap.RemoveBackground();
  // Left neighbour first, then right, above, below; a cleared pixel never passes its colour on.
  EXPECT_EQ(PixelsOf(bitmap), (std::vector<uint32_t>{red, 0x00FF0000, blue,  //
                                                     0x00FF0000, 0x00FF0000, red}));
}

TEST(Bitmap32Test, SmoothEdgesLowersAlphaAroundTransparentPixels) {
  std::vector<uint32_t> pixels(9, 0xFF000000);
  pixels[4] = 0;
  CBitmap32 bitmap = Make(3, 3, pixels);
  bitmap.SmoothEdges();
  // One transparent neighbour, diagonals included, costs 32 of alpha: 255 - 32 = 223. Positions
  // outside the image do not count, or the corners would drop further.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(bitmap.GetPixels()[i] >> 24, i == 4 ? 0u : 223u) << i;

  // A pixel brought to 0 acts as transparent when the scan reaches it.
  CBitmap32 chain = Make(3, 1, {0, 0x20000000, 0xFF000000});
  // Pixel 0 lowers pixel 1 from 0x20 to 0, and pixel 1 then lowers pixel 2 from 0xFF to 0xDF. The
  // edit in place and the scan order make this chain possible.
  chain.SmoothEdges();
  EXPECT_EQ(PixelsOf(chain), (std::vector<uint32_t>{0, 0, 0xDF000000}));
}

TEST(Bitmap32Test, ResizeTakesTheNearestPixel) {
  CBitmap32 bitmap = Make(2, 2, {1, 2, 3, 4});
  bitmap.Resize(4, 4);
  EXPECT_EQ(PixelsOf(bitmap), (std::vector<uint32_t>{1, 1, 2, 2, 1, 1, 2, 2,  //
                                                     3, 3, 4, 4, 3, 3, 4, 4}));
  // Works on the 4 x 4 result: row 1 of 2 reads source row 1 * 4 / 2 = 2, which gives 3.
  bitmap.Resize(1, 2);
  EXPECT_EQ(PixelsOf(bitmap), (std::vector<uint32_t>{1, 3}));
  bitmap.Resize(0, 5);
  EXPECT_EQ(bitmap.GetWidth(), 1);
}

TEST(Bitmap32Test, SetAlphaFromTakesTheMeanOverTheCommonArea) {
  // The mask covers only the first pixel, so the second keeps its alpha of 0x10.
  CBitmap32 bitmap = Make(2, 1, {0xFF112233, 0x10445566});
  const CBitmap32 mask = Make(1, 1, {0x00030609});  // mean (3 + 6 + 9) / 3 = 6
  bitmap.SetAlphaFrom(&mask);
  EXPECT_EQ(PixelsOf(bitmap), (std::vector<uint32_t>{0x06112233, 0x10445566}));
  bitmap.SetAlphaFrom(nullptr);
  EXPECT_EQ(bitmap.GetPixels()[0], 0x06112233u);
}

TEST(Bitmap32Test, OpaqueBounds) {
  std::vector<uint32_t> pixels(100, 0x00FFFFFF);
  CBitmap32 clear = Make(10, 10, pixels);
  Bitmap32Rect* rect = clear.GetOpaqueBounds();
  // With no visible pixel the rectangle comes out inverted, left 9 beyond right 0, which tells it
  // apart from a real one.
  EXPECT_EQ((std::vector<int>{rect->left, rect->top, rect->right, rect->bottom}),
            (std::vector<int>{9, 9, 0, 0}));
  // The rectangle comes from the memory manager and the caller must free it, even when the bitmap
  // is invalid.
  MemoryManager::Free(rect);

  // An alpha of 1 already counts as visible. Right and bottom are the last visible column and row,
  // not one past them.
  pixels[2 * 10 + 3] = 0x01000000;
  pixels[7 * 10 + 5] = 0xFF000000;
  CBitmap32 some = Make(10, 10, pixels);
  rect = some.GetOpaqueBounds();
  EXPECT_EQ((std::vector<int>{rect->left, rect->top, rect->right, rect->bottom}),
            (std::vector<int>{3, 2, 5, 7}));
  MemoryManager::Free(rect);

  CBitmap32 invalid(CBitmap32(1, 1, 0), 1, 1, 1, 1);
  rect = invalid.GetOpaqueBounds();
  EXPECT_EQ((std::vector<int>{rect->left, rect->top, rect->right, rect->bottom}),
            (std::vector<int>{0, 0, 0, 0}));
  MemoryManager::Free(rect);
}

TEST(Bitmap32Test, CreateTBitmapGivesRedGreenBlueAlphaBytes) {
  std::unique_ptr<TBitmap> bitmap(Make(2, 1, {0x80FF0000, 0x01020304}).CreateTBitmap());
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->GetPixelFormat(), kBitmapFormat32Bit);
  // Red comes first here, whereas the constructor from a TBitmap reads the first byte as blue. A
  // trip through both therefore swaps the two channels.
  EXPECT_EQ(std::vector<uint8_t>(bitmap->GetPixels(), bitmap->GetPixels() + 8),
            (std::vector<uint8_t>{0xFF, 0, 0, 0x80, 2, 3, 4, 1}));
  EXPECT_EQ(CBitmap32(CBitmap32(1, 1, 0), 0, 0, 2, 2).CreateTBitmap(), nullptr);
}

// A half goes to the even neighbour, so 127.5 goes up and 2.5 goes down; adding 0.5 and truncating
// would give 3 for the second.
TEST(Bitmap32Test, ColourLerpRoundsHalvesToEven) {
  EXPECT_EQ(Colour_Lerp(0x000000, 0x0000FF, 0.5), 0x000080u);  // 127.5 -> 128
  EXPECT_EQ(Colour_Lerp(0x000000, 0x000005, 0.5), 0x000002u);  // 2.5 -> 2
  EXPECT_EQ(Colour_Lerp(0x102030, 0x102030, 0.3), 0x102030u);
  EXPECT_EQ(Colour_Lerp(0xFF0000, 0x00FF00, 1.0), 0x00FF00u);
}

TEST(Bitmap32Test, GradientKinds) {
  // Red in the engine's order is 0x0000FF; its pixels carry red in bits 16-23.
  auto redOf = [](const CBitmap32& b, int x, int y) {
    return static_cast<int>(b.GetPixels()[y * b.GetWidth() + x] >> 16 & 0xFF);
  };
  // t is x / width, so the last column stops at 3 / 4 (191.25, rounded to 191) and never reaches
  // the second colour.
  CBitmap32 horizontal(4, 1, 0x000000, 0x0000FF, kGradientHorizontal);
  EXPECT_EQ((std::vector<int>{redOf(horizontal, 0, 0), redOf(horizontal, 1, 0),
                              redOf(horizontal, 2, 0), redOf(horizontal, 3, 0)}),
            (std::vector<int>{0, 64, 128, 191}));
  EXPECT_EQ(horizontal.GetPixels()[0] >> 24, 255u);

  CBitmap32 vertical(1, 2, 0x000000, 0x0000FF, kGradientVertical);
  EXPECT_EQ(redOf(vertical, 0, 1), 128);

  // Rectangle, 5 x 5: m = 2.5; the centre is 2 away from every edge.
  CBitmap32 rectangle(5, 5, 0x000000, 0x0000FF, kGradientRectangle);
  EXPECT_EQ(redOf(rectangle, 0, 2), 0);
  EXPECT_EQ(redOf(rectangle, 1, 1), 102);  // 255 * 0.4
  EXPECT_EQ(redOf(rectangle, 2, 2), 204);  // 255 * 0.8

  // Double horizontal, width 5: t = min(x, 4 - x) / 2.5.
  CBitmap32 twice(5, 1, 0x000000, 0x0000FF, kGradientDoubleHorizontal);
  EXPECT_EQ((std::vector<int>{redOf(twice, 0, 0), redOf(twice, 1, 0), redOf(twice, 2, 0),
                              redOf(twice, 3, 0), redOf(twice, 4, 0)}),
            (std::vector<int>{0, 102, 204, 102, 0}));
  CBitmap32 twiceV(1, 4, 0x000000, 0x0000FF, kGradientDoubleVertical);
  EXPECT_EQ(redOf(twiceV, 0, 1), 128);  // 1 / 2

  // Ellipse: corners keep colour 1, the centre gets the innermost ring.
  CBitmap32 ellipse(6, 6, 0x000000, 0x0000FF, kGradientEllipse);
  EXPECT_EQ(redOf(ellipse, 0, 0), 0);
  // Ring i has t = i / m, so ring 2 gives 255 * 2 / 3 = 170 and ring 1 gives 85.
  EXPECT_EQ(redOf(ellipse, 3, 3), 170);  // ring 2 of m = 3
  EXPECT_EQ(redOf(ellipse, 3, 0), 0);    // ring 0 only
  EXPECT_EQ(redOf(ellipse, 3, 1), 85);   // ring 1

  // A kind that is not one of the gradients ignores both colours and leaves opaque black.
  CBitmap32 other(2, 2, 0xFFFFFF, 0xFFFFFF, 9);
  EXPECT_EQ(PixelsOf(other), std::vector<uint32_t>(4, 0xFF000000));
}

}  // namespace
