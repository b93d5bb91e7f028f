// Surfaces: ids, targets with the render-target stack, freeing, and the device reset.
#include "Graphics_Fixture.h"
#include "core/Memory_Manager.h"
#include "graphics/images/Bitmap_DIB.h"
#include "graphics/device/Graphics_ReadBack.h"

// A freed id stops being valid at once: its width reads -1 instead of stale data. The number is
// then handed to the next surface made, so a kept id can later name a different surface.
TEST_F(NullDeviceTest, AFreedSurfaceIdIsReused) {
  int first = Surface_Create(64, 32);
  ASSERT_GE(first, 0);
  EXPECT_EQ(Surface_GetWidth(first), 64);
  EXPECT_EQ(Surface_GetHeight(first), 32);
  Surface_Free(first);
  EXPECT_FALSE(Surface_IndexValid(first));
  EXPECT_EQ(Surface_GetWidth(first), -1);
  EXPECT_EQ(Surface_Create(16, 16), first);
}

// A failed creation must not use up an id. Once the device accepts textures again, the next
// surface still gets 0.
TEST_F(NullDeviceTest, ASurfaceThatCannotBeMadeGivesMinusOne) {
  device->failTextureCreation = true;
  EXPECT_EQ(Surface_Create(16, 16), -1);
  device->failTextureCreation = false;
  EXPECT_EQ(Surface_Create(16, 16), 0);
}

TEST_F(NullDeviceTest, TargetingASurfaceRedirectsDrawingAndResetRestores) {
  int surface = Surface_Create(32, 16);
  int depth = Graphics_RenderTargetDepth();
  int viewport[4];
  // Surface_SetTarget rewrites the viewport in place, so the old one is copied by value here for
  // the comparison after the reset.
  std::memcpy(viewport, g_RenderSettings.viewport, sizeof(viewport));
  ASSERT_TRUE(Surface_SetTarget(surface));
  // A surface id leads to a texture slot, and the slot to the device texture whose surface the
  // device must now be drawing into.
  DeviceTexture* texture = Texture_GetDeviceTexture(Surface_GetTexture(surface));
  EXPECT_EQ(device->GetRenderTarget(0), texture->surface);
  EXPECT_EQ(g_RenderSettings.viewport[2], 32);
  EXPECT_TRUE(g_SurfaceCullingSuspended);
  // Setting the same surface again pushes nothing more.
  EXPECT_TRUE(Surface_SetTarget(surface));
  // Two calls for one surface give one stack entry, so the single reset below is enough to undo
  // both.
  EXPECT_EQ(Graphics_RenderTargetDepth(), depth + 1);
  ASSERT_TRUE(Surface_ResetTarget());
  EXPECT_EQ(Graphics_RenderTargetDepth(), depth);
  EXPECT_EQ(device->GetRenderTarget(0), g_Display.screenTexture->surface);
  EXPECT_EQ(std::memcmp(viewport, g_RenderSettings.viewport, sizeof(viewport)), 0);
  EXPECT_FALSE(g_SurfaceCullingSuspended);
}

TEST_F(NullDeviceTest, ASecondSurfaceOnTargetZeroFirstRestoresTheScreen) {
  int a = Surface_Create(32, 32), b = Surface_Create(8, 8);
  int depth = Graphics_RenderTargetDepth();
  ASSERT_TRUE(Surface_SetTarget(a));
  ASSERT_TRUE(Surface_SetTarget(b));
  // The depth is one more, not two, because a's entry is taken off before b's is pushed. Targets
  // on index 0 replace each other and do not nest.
  EXPECT_EQ(Graphics_RenderTargetDepth(), depth + 1);
  EXPECT_EQ(Surface_TargetOf(0), b);
  ASSERT_TRUE(Surface_ResetTarget());
  // 640 is the screen's width. A reset that went back to a would leave 32 here.
  EXPECT_EQ(g_RenderSettings.viewport[2], 640);
}

TEST_F(NullDeviceTest, ARefusedTargetLeavesTheStackAsItWas) {
  int surface = Surface_Create(16, 16);
  int depth = Graphics_RenderTargetDepth();
  // The device refuses the target after the manager has accepted the surface, so whatever was
  // pushed for the attempt has to come off again, and no surface may be noted for target 0.
  device->failSetRenderTarget = true;
  EXPECT_FALSE(Surface_SetTarget(surface));
  device->failSetRenderTarget = false;
  EXPECT_EQ(Graphics_RenderTargetDepth(), depth);
  EXPECT_EQ(Surface_TargetOf(0), -1);
  // These two fail although the device is accepting targets again: index 4 is out of range, and
  // the id surface + 1 was never created.
  EXPECT_FALSE(Surface_SetTargetExt(4, surface));
  EXPECT_FALSE(Surface_SetTarget(surface + 1));
}

TEST_F(NullDeviceTest, FreeingTheTargetSurfaceRestoresTheScreen) {
  int surface = Surface_Create(16, 16);
  ASSERT_TRUE(Surface_SetTarget(surface));
  // The surface is freed while it is still the target, with no reset call. Freeing has to put the
  // screen back itself, or the device would go on drawing into a surface that is gone.
  Surface_Free(surface);
  EXPECT_EQ(device->GetRenderTarget(0), g_Display.screenTexture->surface);
  EXPECT_EQ(Surface_TargetOf(0), -1);
}

TEST_F(NullDeviceTest, ADeviceResetFreesEverySurface) {
  int a = Surface_Create(16, 16), b = Surface_Create(8, 8);
  ASSERT_TRUE(Surface_SetTarget(b));
  // Counted while both surfaces are alive, so the drop of exactly two after the reset is the
  // textures of a and b. The screen texture has to be there afterwards.
  int textures = device->LiveTextures();
  ASSERT_TRUE(Graphics::ResetDevice());
  EXPECT_FALSE(Surface_IndexValid(a));
  EXPECT_FALSE(Surface_IndexValid(b));
  EXPECT_EQ(device->LiveTextures(), textures - 2);
  EXPECT_NE(g_Display.screenTexture, nullptr);
}

TEST_F(NullDeviceTest, SurfaceDrawingUsesItsTextureAndSkipsEmptySizes) {
  int surface = Surface_Create(16, 8);
  // A width of 0 draws nothing even though the height is 10, and neither does an id that does not
  // exist.
  Surface_DrawStretched(surface, 0, 0, 0, 10, 0xFFFFFF, 1.0);
  Surface_Draw(surface + 5, 0, 0);
  // Drawing is batched, so the flush must come before Draws() is read. Without it the empty list
  // would prove nothing.
  Graphics_FlushBatch();
  EXPECT_TRUE(Draws().empty());
  Surface_DrawStretched(surface, 0, 0, 32, 32, 0xFFFFFF, 1.0);
  Graphics_FlushBatch();
  ASSERT_EQ(Draws().size(), 1u);
  Vertex24 v[4];
  std::memcpy(v, Draws()[0]->vertices.data(), sizeof(v));
  // Index 2 is the bottom-right corner. It lies at 0 + 32 both ways, so the size asked for counts
  // and not the surface's own 16 x 8.
  EXPECT_EQ(v[2].x, 32.0f);
  EXPECT_EQ(v[2].y, 32.0f);
}

TEST_F(NullDeviceTest, SurfacePixelsReadBackAndCopy) {
  int a = Surface_Create(4, 4), b = Surface_Create(4, 4);
  ASSERT_TRUE(Surface_SetTarget(a));
  // Drawing colours keep red in the low byte, so this is opaque red. Pixels read back have red in
  // bits 16 to 23, which makes the same colour 0xFFFF0000.
  Draw_Clear(0x0000FF | 0xFF000000u);
  ASSERT_TRUE(Surface_ResetTarget());
  DeviceTexture* ta = Texture_GetDeviceTexture(Surface_GetTexture(a));
  DeviceTexture* tb = Texture_GetDeviceTexture(Surface_GetTexture(b));
  // Copies the top-left 2 x 2 pixels of a to (1, 1) in b, filling columns 1 and 2 of rows 1 and 2.
  Graphics_CopyTextureRect(tb, 1, 1, ta, 0, 0, 2, 2);
  uint8_t* pixels = Graphics_ReadTextureRect(tb, 0, 0, 4, 4);
  ASSERT_NE(pixels, nullptr);
  uint32_t row1[4];
  // Skips row 0, which is 4 pixels of 4 bytes. Row 1 should be zero, red, red, zero.
  std::memcpy(row1, pixels + 16, 16);
  EXPECT_EQ(row1[0], 0u);
  EXPECT_EQ(row1[1], 0xFFFF0000u);
  EXPECT_EQ(row1[3], 0u);
  // The caller owns the block and must give it back to MemoryManager, not to delete or free.
  MemoryManager::Free(pixels);
  // Outside the surface the block stays zero; nothing at all inside gives null.
  pixels = Graphics_ReadTextureRect(ta, 3, 3, 2, 2);
  ASSERT_NE(pixels, nullptr);
  uint32_t block[4];
  std::memcpy(block, pixels, 16);
  // Of the 2 x 2 block at (3, 3) just the first pixel lies on the 4 x 4 surface. The block keeps
  // the size asked for.
  EXPECT_EQ(block[0], 0xFFFF0000u);
  EXPECT_EQ(block[1], 0u);
  MemoryManager::Free(pixels);
  EXPECT_EQ(Graphics_ReadTextureRect(ta, 4, 0, 1, 1), nullptr);
}

TEST_F(NullDeviceTest, SurfaceAndScreenRectanglesBecomeBitmaps) {
  int surface = Surface_Create(4, 2);
  ASSERT_TRUE(Surface_SetTarget(surface));
  Draw_Clear(0x00FF00 | 0xFF000000u);
  ASSERT_TRUE(Surface_ResetTarget());
  // Starting at column 2 of a surface 4 wide, the first two columns of the bitmap are real pixels
  // and the last two lie outside. The width stays 4, and the caller deletes the bitmap.
  TBitmap* bitmap = Surface_GetBitmap(surface, 2, 0, 4, 2);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->GetWidth(), 4);
  uint32_t row[4];
  std::memcpy(row, bitmap->GetPixels(), sizeof(row));
  EXPECT_EQ(row[0], 0xFF00FF00u);
  EXPECT_EQ(row[2], 0u);  // past the surface's right edge
  delete bitmap;
  EXPECT_EQ(Surface_GetBitmap(surface + 1, 0, 0, 1, 1), nullptr);

  Draw_Clear(0x0000FF | 0xFF000000u);
  // The screen form cuts the rectangle instead of padding it: from row 470 of 480 just 10 of the
  // 100 rows remain. The -5 does not narrow the width, and the first pixel is already a screen
  // pixel.
  bitmap = Graphics_ScreenToBitmap(-5, 470, 10, 100);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->GetWidth(), 10);
  EXPECT_EQ(bitmap->GetHeight(), 10);
  std::memcpy(row, bitmap->GetPixels(), 4);
  EXPECT_EQ(row[0], 0xFFFF0000u);
  delete bitmap;
  EXPECT_EQ(Graphics_ScreenToBitmap(700, 0, 10, 10), nullptr);
}
