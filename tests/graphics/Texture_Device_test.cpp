// Device textures: sizes, "RAW " blocks, uploads, render-target resolves, the target stack.
#include "Graphics_Fixture.h"
#include "core/Memory_Manager.h"

namespace {

// Builds a block with a 16-byte header: the tag, then width, height and format as 32-bit numbers,
// lowest byte first. The pixels are appended without being checked against the size, which lets
// the tests below build blocks that contradict their header.
std::vector<uint8_t> RawBlock(uint32_t width, uint32_t height, uint32_t format, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> block = {'R', 'A', 'W', ' '};
  for (uint32_t v : {width, height, format})
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>(v >> (8 * i)));
  block.insert(block.end(), pixels.begin(), pixels.end());
  return block;
}

}  // namespace

TEST_F(NullDeviceTest, TexturesAreSizedForTheDevice) {
  // Sizes go up to the next power of two, kept between 64 and 4096: 100 becomes 128, 30 becomes 32
  // and then 64, and 5000 would be 8192 but stops at 4096. A render target keeps the exact size
  // asked for.
  struct Case {
    int width, height;
    uint32_t flags;
    int expectedWidth, expectedHeight;
  } cases[] = {{100, 30, 0, 128, 64}, {5000, 10, 0, 4096, 64}, {100, 30, DeviceTextureFlags::RenderTarget, 100, 30},
               {1, 1, 0, 64, 64}};
  for (const Case& c : cases) {
    DeviceTexture* texture = DeviceTexture_Create(c.width, c.height, 1, c.flags, 6);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Width(), c.expectedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(texture->Height(), c.expectedHeight) << c.width << "x" << c.height;
    DeviceTexture_Free(texture);
  }
}

TEST_F(NullDeviceTest, RawBlocksAreConvertedToTheDeviceLayout) {
  // The bytes 0x34, 0x12 are the 16-bit pixel 0x1234, and the conversion reverses its four hex
  // digits to 0x4321.
  std::vector<uint8_t> grey = RawBlock(1, 1, 1, {0x34, 0x12});
  DeviceTextureInfo info;
  DeviceTexture* texture = DeviceTexture_CreateFromImage(grey.data(), grey.size(), &info, 0);
  ASSERT_NE(texture, nullptr);
  // The conversion happens in the caller's own block, right after the 16 header bytes. The buffer
  // passed in must therefore be writable, and it no longer holds the original pixels afterwards.
  EXPECT_EQ(grey[16] | (grey[17] << 8), 0x4321);
  EXPECT_EQ(info.kind, 11);
  EXPECT_EQ(info.depth, 16);

  std::vector<uint8_t> colour = RawBlock(1, 1, 0, {0x11, 0x22, 0x33, 0x44});
  DeviceTexture* argb = DeviceTexture_CreateFromImage(colour.data(), colour.size(), &info, 0);
  ASSERT_NE(argb, nullptr);
  // Red and blue change places while green and alpha stay: 11 22 33 44 becomes 33 22 11 44.
  EXPECT_EQ(std::vector<uint8_t>(colour.begin() + 16, colour.end()), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x44}));
  EXPECT_EQ(info.kind, 6);
  EXPECT_EQ(info.width, 1);
}

TEST_F(NullDeviceTest, BadRawBlocksGiveNoTexture) {
  std::vector<uint8_t> unknownFormat = RawBlock(1, 1, 2, {0, 0, 0, 0});
  // A 4 x 4 block of this format needs 64 bytes of pixels, but 4 are there.
  std::vector<uint8_t> truncated = RawBlock(4, 4, 0, {0, 0, 0, 0});
  // The byte count for this size does not fit in 64 bits, and in 32 bits width times height wraps
  // round to 1. A length check built on the wrapped product would let the block through.
  std::vector<uint8_t> huge = RawBlock(0xFFFFFFFFu, 0xFFFFFFFFu, 0, {});
  DeviceTextureInfo info;
  for (auto* block : {&unknownFormat, &truncated, &huge})
    EXPECT_EQ(DeviceTexture_CreateFromImage(block->data(), block->size(), &info, 0), nullptr);
}

TEST_F(NullDeviceTest, AnImageThatCannotBeDecodedGivesATextureWithoutPixels) {
  uint8_t junk[32] = {1, 2, 3};
  DeviceTextureInfo info;
  DeviceTexture* texture = DeviceTexture_CreateFromImage(junk, sizeof(junk), &info, 6);
  ASSERT_NE(texture, nullptr);
  // Unlike a bad "RAW " block, which gives null, undecodable data gives a real object whose device
  // handle is 0. Callers have to test the handle as well as the pointer.
  EXPECT_EQ(texture->texture, 0u);
  DeviceTexture_Bind(0, texture);
  // Binding such a texture sets handle 0 on the device, so the texture bound before it does not
  // stay in use.
  EXPECT_EQ(device->Of(GpuNullCall::SetTexture).back()->b, 0u);
  // As a page it shows nothing.
  int slot = Texture_LoadPage(junk, sizeof(junk), 1);
  // The slot counts as existing, so Texture_Exists does not tell whether a page can be drawn. The
  // draw calls report that by returning false.
  ASSERT_TRUE(Texture_Exists(slot));
  EXPECT_FALSE(Texture_Draw(slot, 0, 0));
  // The entry itself is a sound 4 x 4 rectangle, so the refusal can come from nothing but its
  // page.
  TexturePageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(slot)};
  EXPECT_FALSE(TexturePageEntry_Draw(&entry, 0, 0));
  Graphics_FlushBatch();
  EXPECT_TRUE(Draws().empty());
}

TEST_F(NullDeviceTest, UploadsWiderThanTheTextureAreClipped) {
  // 5000 x 2 pixels into a texture of the largest size: rows are cut, never written past it.
  DeviceTexture* texture = DeviceTexture_Create(5000, 2, 1, 0, 6);
  ASSERT_NE(texture, nullptr);
  std::vector<uint32_t> pixels(5000 * 2, 0xFF00FF00u);
  // The texture is 4096 x 64, so the last 904 pixels of both source rows are dropped.
  EXPECT_TRUE(DeviceTexture_Upload(texture, 0, 5000, 2, pixels.data()));
  std::vector<uint32_t>* stored = device->SurfacePixels(texture->surface);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ((*stored)[4095], 0xFF00FF00u);
  EXPECT_EQ((*stored)[4096], 0xFF00FF00u);  // row 1 starts at the texture's own pitch
  // This is the start of row 2, below the two rows uploaded. Copying the 10000 source pixels
  // straight through would run past index 8192 and colour it.
  EXPECT_EQ((*stored)[4096 * 2], 0u);
}

TEST_F(NullDeviceTest, TheSystemCopyIsMadeByTheFirstUploadAndKeptForTheNext) {
  int64_t before = MemoryManager::BytesInUse();
  DeviceTexture* target = DeviceTexture_Create(640, 640, 1, DeviceTextureFlags::RenderTarget, 6);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->pixels, nullptr);
  // A system copy would take 640 x 640 x 4 bytes. Growth below a quarter of that shows that
  // creating the target does not allocate one.
  EXPECT_LT(MemoryManager::BytesInUse() - before, 640 * 640);
  std::vector<uint32_t> wide(640 * 2, 0xFF112233u), narrow(1, 0xFF445566u);
  ASSERT_TRUE(DeviceTexture_Upload(target, 0, 640, 2, wide.data()));
  ASSERT_NE(target->pixels, nullptr);
  // A smaller upload keeps what the earlier one left outside it.
  ASSERT_TRUE(DeviceTexture_Upload(target, 0, 1, 1, narrow.data()));
  // Uploads go to level 0 of the texture itself, so that is read here and not target->surface,
  // which is what drawing goes to.
  std::vector<uint32_t>* level0 = device->SurfacePixels(device->GetTextureSurface(target->texture, 0));
  ASSERT_NE(level0, nullptr);
  EXPECT_EQ((*level0)[0], 0xFF445566u);
  // The one-pixel upload replaced pixel 0. Pixel 1 still has the colour of the wide upload,
  // because the system copy was kept between the two.
  EXPECT_EQ((*level0)[1], 0xFF112233u);
  EXPECT_EQ((*level0)[640 * 2], 0u);
  DeviceTexture_Free(target);
  // Freeing the texture must release the system copy too, or the byte count would stay higher than
  // before.
  EXPECT_EQ(MemoryManager::BytesInUse(), before);
}

TEST_F(NullDeviceTest, ARenderTargetIsCopiedToItsTextureOncePerDrawing) {
  DeviceTexture* target = DeviceTexture_Create(32, 32, 1, DeviceTextureFlags::RenderTarget, 6);
  ASSERT_NE(target, nullptr);
  // Making the texture the target is enough to mark it as drawn to, and no geometry is needed. The
  // pop takes it off again before it is bound for reading.
  ASSERT_TRUE(Graphics_PushRenderTarget());
  ASSERT_TRUE(Graphics_SetRenderTarget(0, target));
  ASSERT_TRUE(Graphics_PopRenderTarget());
  // Clears the log so that just the copies made by the two binds are counted. The first bind
  // copies the drawing into the texture, and the second finds it up to date.
  device->ClearLog();
  DeviceTexture_Bind(0, target);
  DeviceTexture_Bind(0, target);
  EXPECT_EQ(device->Count(GpuNullCall::StretchRect), 1u);
}

TEST_F(NullDeviceTest, TheTargetStackRestoresWhatWasSet) {
  GpuSurfaceId screen = device->GetRenderTarget(0);
  DeviceTexture* target = DeviceTexture_Create(16, 16, 1, DeviceTextureFlags::RenderTarget, 6);
  ASSERT_TRUE(Graphics_PushRenderTarget());
  ASSERT_TRUE(Graphics_SetRenderTarget(0, target));
  EXPECT_EQ(device->GetRenderTarget(0), target->surface);
  // The target's own depth surface is set together with its colour surface.
  EXPECT_EQ(device->GetDepthStencil(), target->depthSurface);
  EXPECT_FALSE(Graphics_SetRenderTarget(4, target));
  ASSERT_TRUE(Graphics_PopRenderTarget());
  EXPECT_EQ(device->GetRenderTarget(0), screen);
  // The frame's own entry and no more.
  EXPECT_TRUE(Graphics_PopRenderTarget());
  EXPECT_FALSE(Graphics_PopRenderTarget());
  // The pops above have emptied the stack, so exactly eight pushes fit and the ninth is refused.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Graphics_PushRenderTarget());
  EXPECT_FALSE(Graphics_PushRenderTarget());
  Graphics_PopAllRenderTargets();
  EXPECT_EQ(Graphics_RenderTargetDepth(), 0);
  // Puts back the frame's own entry, which this test took off, so that the depth is 1 again as it
  // was at the start.
  Graphics_PushRenderTarget();
}

TEST_F(NullDeviceTest, TextureChangesAreCountedOnlyForADifferentTexture) {
  DeviceTexture* a = DeviceTexture_Create(64, 64, 1, 0, 6);
  DeviceTexture* b = DeviceTexture_Create(64, 64, 1, 0, 6);
  g_TextureChangeCount = 0;
  DeviceTexture_Bind(0, a);
  // Binding nothing neither counts as a change nor makes a count as new afterwards. The four binds
  // add 1, 0, 0 and 1.
  DeviceTexture_Bind(0, nullptr);
  DeviceTexture_Bind(0, a);
  DeviceTexture_Bind(0, b);
  EXPECT_EQ(g_TextureChangeCount, 2);
}
