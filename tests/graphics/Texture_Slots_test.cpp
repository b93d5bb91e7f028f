// Texture slots, page entries and their references, and pages loaded from a game file.
#include <string>

#include "Sprite_Fixture.h"
#include "gamedata/Writer_File.h"
#include "graphics/images/Image_Write.h"

#include <fstream>
#include <iterator>

namespace {

// Makes a one-colour page in "RAW " format 0. The colour is given as 0xAARRGGBB, so 0xFF0000FF is
// opaque blue and is stored as the bytes 00 00 FF FF.
std::vector<uint8_t> RawPage(uint32_t width, uint32_t height, uint32_t argb) {
  std::vector<uint8_t> block = {'R', 'A', 'W', ' '};
  for (uint32_t v : {width, height, 0u})
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>(v >> (8 * i)));
  for (uint32_t i = 0; i < width * height; ++i) {
    // Stored R, G, B, A.
    block.push_back(static_cast<uint8_t>(argb >> 16));
    block.push_back(static_cast<uint8_t>(argb >> 8));
    block.push_back(static_cast<uint8_t>(argb));
    block.push_back(static_cast<uint8_t>(argb >> 24));
  }
  return block;
}

// Loads a game file through the loader, with the page hooks the runner installs.
bool LoadGame(std::vector<uint8_t> file) {
  // The game data, chunk readers and hooks are global, so what an earlier load left is cleared
  // first. The hooks must be in place before LoadGameData runs, since the pages are loaded through
  // them.
  GameData_Reset();
  Chunk_ClearReaders();
  GameLoad_SetHooks(RunnerPageHooks());
  GameData_Block() = ChunkBlock(std::move(file));
  // The header chunks come first, and if they fail the rest of the load is not tried.
  return Runner_ReadHeaderChunks() && LoadGameData();
}

class TexturePageGameTest : public NullDeviceTest {
 protected:
  // Clears the global game data and hooks while the device still exists, and then lets the base
  // class take it down. Left in place, they would carry over into the next test.
  void TearDown() override {
    GameData_Reset();
    GameLoad_SetHooks(GameLoadHooks{});
    NullDeviceTest::TearDown();
  }
};

}  // namespace

TEST_F(NullDeviceTest, ARawTextureReportsTheFractionItCovers) {
  std::vector<uint32_t> pixels(100 * 50, 0xFFFFFFFFu);
  int slot = Texture_CreateFromImage(100, 50, pixels.data(), pixels.size() * 4);
  ASSERT_GE(slot, 0);
  // The image is 100 x 50 in a texture of 128 x 64, and 100 / 128 and 50 / 64 are both 0.78125. A
  // slot that does not exist reports 1.0, the whole texture.
  EXPECT_DOUBLE_EQ(Texture_GetWidth(slot), 0.78125);
  EXPECT_DOUBLE_EQ(Texture_GetHeight(slot), 0.78125);
  EXPECT_DOUBLE_EQ(Texture_GetWidth(slot + 1), 1.0);
  EXPECT_DOUBLE_EQ(Texture_GetWidth(-1), 1.0);
}

TEST_F(NullDeviceTest, FreedSlotsAreReusedFirst) {
  int a = Texture_CreateBlank(10, 10, false);
  int b = Texture_CreateBlank(10, 10, false);
  Texture_Free(a);
  EXPECT_FALSE(Texture_Exists(a));
  // The new texture takes the gap left by a, although b sits after it and the size is different.
  EXPECT_EQ(Texture_CreateBlank(20, 20, true), a);
  EXPECT_TRUE(Texture_Exists(b));
}

TEST_F(NullDeviceTest, APageEntryGivesItsTextureCoordinates) {
  int page = Texture_CreateBlank(128, 256, true);
  // The entry is 18 x 18 at (2, 134) on a page of 128 x 256. Its coordinates run from 2 / 128 and
  // 134 / 256 to 20 / 128 and 152 / 256.
  TexturePageEntry entry{2, 134, 18, 18, 0, 0, 18, 18, 18, 18, static_cast<int16_t>(page)};
  float uv[4];
  ASSERT_TRUE(TexturePageEntry_GetUVs(&entry, uv));
  EXPECT_FLOAT_EQ(uv[0], 0.015625f);
  EXPECT_FLOAT_EQ(uv[1], 0.5234375f);
  EXPECT_FLOAT_EQ(uv[2], 0.15625f);
  EXPECT_FLOAT_EQ(uv[3], 0.59375f);
}

TEST_F(TexturePageGameTest, PagesAndEntriesLoadFromAGameFileAndDraw) {
  gamedata::Writer writer;
  writer.StandardChunks();
  int32_t first = writer.AddTexturePage(RawPage(64, 32, 0xFF0000FFu));
  // A PNG page of 3 x 2 pixels, R, G, B, A: red, green, blue / three white.
  const uint8_t rgba[24] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                            255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  std::string path = ::testing::TempDir() + "page_test.png";
  ASSERT_TRUE(Image_WritePNG(path.c_str(), rgba, 3, 2));
  // The PNG goes through a file because the image writer takes a path, while the game file writer
  // takes bytes.
  std::ifstream png(path, std::ios::binary);
  int32_t second = writer.AddTexturePage(
      std::vector<uint8_t>((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>()));
  gamedata::PageEntry entry;
  // The source is 16 x 8 at (16, 8) on the page. It is placed at (1, 2) inside a bounding box of
  // 20 x 12, so it is drawn away from the position given.
  entry.sourceX = 16, entry.sourceY = 8, entry.sourceWidth = 16, entry.sourceHeight = 8;
  entry.targetX = 1, entry.targetY = 2, entry.targetWidth = 16, entry.targetHeight = 8;
  entry.boundingWidth = 20, entry.boundingHeight = 12;
  entry.page = static_cast<int16_t>(first);
  writer.AddPageEntry(entry);
  gamedata::PageEntry onPng = entry;
  onPng.page = static_cast<int16_t>(second);
  writer.AddPageEntry(onPng);
  gamedata::PageEntry stray = entry;
  // The file has two pages, so number 5 refers to nothing, and the load still has to succeed.
  stray.page = 5;
  writer.AddPageEntry(stray);
  ASSERT_TRUE(LoadGame(writer.Build())) << GameData_LastError();
  ASSERT_EQ(TexturePage_Count(), 3);
  TexturePageEntry* loaded = TexturePage_Get(0);
  // After loading, texturePage holds a texture slot in place of the page number from the file.
  ASSERT_TRUE(Texture_Exists(loaded->texturePage));
  EXPECT_DOUBLE_EQ(Texture_GetWidth(loaded->texturePage), 1.0);
  EXPECT_EQ(TexturePage_Get(2)->texturePage, 5);  // "what!!!!": the stray entry keeps its number
  // The PNG page is decoded at its own size, pixels in device order, top row first.
  DeviceTexture* pngPage = Texture_GetDeviceTexture(TexturePage_Get(1)->texturePage);
  ASSERT_NE(pngPage, nullptr);
  EXPECT_EQ(pngPage->Width(), 3);
  EXPECT_EQ(pngPage->Height(), 2);
  std::vector<uint32_t>* pixels = device->SurfacePixels(pngPage->surface);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ((*pixels)[0], 0xFFFF0000u);
  EXPECT_EQ((*pixels)[2], 0xFF0000FFu);
  // Index 3 is the first pixel of the second row, so the page is stored 3 pixels wide with no
  // padding.
  EXPECT_EQ((*pixels)[3], 0xFFFFFFFFu);
  std::remove(path.c_str());

  device->ClearLog();
  ASSERT_TRUE(TexturePageEntry_Draw(loaded, 100, 200));
  Graphics_FlushBatch();
  auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->texture0, Texture_GetDeviceTexture(loaded->texturePage)->texture);
  Vertex24 v[6];
  ASSERT_EQ(draws[0]->vertices.size(), sizeof(v));
  std::memcpy(v, draws[0]->vertices.data(), sizeof(v));
  // The entry's offset is added to the position: 100 + 1 and 200 + 2. The bottom-right corner, at
  // index 2, is 16 x 8 further on, at (117, 210).
  EXPECT_EQ(v[0].x, 101.0f);
  EXPECT_EQ(v[0].y, 202.0f);
  EXPECT_EQ(v[2].x, 117.0f);
  EXPECT_EQ(v[2].y, 210.0f);
  // On the 64 x 32 page the source starts at 16 / 64 and 8 / 32, both 0.25, and ends at 32 / 64
  // and 16 / 32, both 0.5.
  EXPECT_FLOAT_EQ(v[0].u, 0.25f);
  EXPECT_FLOAT_EQ(v[0].v, 0.25f);
  EXPECT_FLOAT_EQ(v[2].u, 0.5f);
  EXPECT_FLOAT_EQ(v[2].v, 0.5f);
}

TEST_F(NullDeviceTest, EntryReferencesAreCheckedIdentifiers) {
  // The smallest useful table: the count at byte 0, one offset at byte 4, and the entry it points
  // to at byte 16.
  std::vector<uint8_t> file(64, 0);
  uint32_t count = 1, offset = 16;
  std::memcpy(&file[0], &count, 4);
  std::memcpy(&file[4], &offset, 4);
  ASSERT_TRUE(TexturePage_LoadEntries(file.data(), file.size(), 0, 8));
  int64_t reference = TexturePage_Reference(0);
  // A reference has to fit a positive 32-bit number and stays clear of the small values below
  // 2048.
  EXPECT_GE(reference, 2048);
  EXPECT_LE(reference, INT32_MAX);
  EXPECT_EQ(TexturePage_FromReference(reference), TexturePage_Get(0));
  // Near misses by one and a number wider than 32 bits must all give null, so a reference has to
  // match exactly and must not be cut to 32 bits first.
  for (int64_t bad : {int64_t(0), int64_t(2048), reference + 1, reference - 1, int64_t(-1), int64_t(1) << 40})
    EXPECT_EQ(TexturePage_FromReference(bad), nullptr) << bad;
  EXPECT_EQ(TexturePage_Reference(1), -1);
  // A count or an offset past the data is refused.
  count = 1000;
  // A thousand offsets of 4 bytes would need 4000 bytes, and the data has 64.
  std::memcpy(&file[0], &count, 4);
  EXPECT_FALSE(TexturePage_LoadEntries(file.data(), file.size(), 0, 8));
  // An offset of 60 lies inside the data but leaves 4 bytes, too few for an entry. Checking the
  // start alone would not catch it.
  count = 1, offset = 60;
  std::memcpy(&file[0], &count, 4);
  std::memcpy(&file[4], &offset, 4);
  EXPECT_FALSE(TexturePage_LoadEntries(file.data(), file.size(), 0, 8));
}

TEST_F(NullDeviceTest, CornerIdsMarkTheLowestRedAndBlueBits) {
  int slot = Texture_CreateBlank(8, 8, true);
  g_TextureCornerIds = true;
  Draw_SetAlpha(1.0f);
  ASSERT_TRUE(Texture_Draw(slot, 0, 0));
  Graphics_FlushBatch();
  // Six vertices form two triangles, so the corners at 3 and 5 repeat those at 2 and 0 and are not
  // checked again. The low blue and red bits together number the corners: 0, 1, 2 and, at index 4,
  // 3.
  Vertex24 v[6];
  std::memcpy(v, Draws().at(0)->vertices.data(), sizeof(v));
  // Triangles (top-left, top-right, bottom-right), (bottom-right, bottom-left, top-left).
  EXPECT_EQ(v[0].colour & 0x010001u, 0x000000u);
  EXPECT_EQ(v[1].colour & 0x010001u, 0x000001u);
  EXPECT_EQ(v[2].colour & 0x010001u, 0x010000u);
  EXPECT_EQ(v[4].colour & 0x010001u, 0x010001u);
}

TEST_F(NullDeviceTest, DrawingAnEntryOfZeroWidthStoresOne) {
  int page = Texture_CreateBlank(64, 64, true);
  TexturePageEntry entry{0, 0, 4, 4, 0, 0, 0, 4, 4, 4, static_cast<int16_t>(page)};
  EXPECT_TRUE(TexturePageEntry_DrawExt(&entry, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0));
  // Drawing changes the caller's entry: the width of 0 is replaced by 1 and stays so for later
  // draws.
  EXPECT_EQ(entry.targetWidth, 1);
  TexturePageEntry orphan = entry;
  // The entry's rectangle is drawable, but slot 99 holds no texture. That and a null entry both
  // give false.
  orphan.texturePage = 99;
  EXPECT_FALSE(TexturePageEntry_Draw(&orphan, 0, 0));
  EXPECT_FALSE(TexturePageEntry_Draw(nullptr, 0, 0));
}

TEST_F(NullDeviceTest, RotatedQuadCornersTurnAboutTheAnchor) {
  int slot = Texture_CreateBlank(10, 10, true);
  // A quarter turn moves the corner at offset (10, 0) to (x, y - 10).
  ASSERT_TRUE(Texture_DrawExt(slot, 0, 0, 50, 50, 1, 1, 3.14159265f / 2, 0xFFFFFF, 1.0));
  Graphics_FlushBatch();
  Vertex24 v[4];
  std::memcpy(v, Draws().at(0)->vertices.data(), sizeof(v));
  EXPECT_NEAR(v[1].x, 50.0f, 1e-4);
  EXPECT_NEAR(v[1].y, 40.0f, 1e-4);
}

TEST_F(NullDeviceTest, TiledDrawingWithNoScaleDrawsNothing) {
  int slot = Texture_CreateBlank(10, 10, true);
  // The horizontal scale is 0, so a tile has no width and stepping by it would never get across
  // the region. The call returns false and queues nothing.
  EXPECT_FALSE(Texture_DrawTiled(slot, 0, 0, 0, 0, 0, 1, true, true, 0, 0, 100, 100, 0xFFFFFF, 1.0));
  EXPECT_TRUE(Texture_DrawTiled(slot, 0, 0, 5, 5, 1, 1, true, true, 0, 0, 20, 20, 0xFFFFFF, 1.0));
  Graphics_FlushBatch();
  // Columns and rows at -5, 5, 15 cover the 20 x 20 region.
  EXPECT_EQ(Draws().size(), 9u);
}
