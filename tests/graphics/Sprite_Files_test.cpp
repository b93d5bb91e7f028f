// Sprites and backgrounds made at run time: from image files in the game's folder or the save
// area, from URLs, from colours, and as copies of game-data resources.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Sprite_Fixture.h"
#include "core/Memory_Manager.h"
#include "graphics/images/Image_Write.h"
#include "library/DS_Map.h"
#include "library/DS_Values.h"
#include "library/LoadSave_Files.h"
#include "library/LoadSave_Paths.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own with a "game" and a "save" half. The loaders look names up
// in these two, so a test picks the place a file is found in by the folder it writes to.
class SpriteFilesTest : public SpriteGameTest {
 protected:
  void SetUp() override {
    SpriteGameTest::SetUp();
    // The process id keeps test processes that run at the same time out of each other's files.
    // Tests in one process reuse the path, which works because TearDown removes the whole tree.
    root = fs::path(::testing::TempDir()) / ("sprite_files_" + std::to_string(::getpid()));
    fs::create_directories(root / "game");
    fs::create_directories(root / "save");
    LoadSave_SetGameDirectory((root / "game").c_str());
    LoadSave_SetSaveDirectory((root / "save").c_str());
  }
  void TearDown() override {
    // The request starter and both directories outlive the fixture, so they are reset here.
    // Otherwise a later test could still start requests through StartFake or look for files in a
    // deleted folder.
    Image_SetRequestStarter(nullptr);
    LoadSave_SetGameDirectory("");
    LoadSave_SetSaveDirectory("");
    fs::remove_all(root);
    SpriteGameTest::TearDown();
  }

  // A PNG whose pixel (x, y) is rgba(x, y); written into the game's folder or the save area.
  template <class Rgba>
  void WritePng(const char* folder, const char* name, int w, int h, Rgba rgba) {
    // The assertion at the end leaves only this helper when it fails. The calling test is marked
    // as failed but runs on, so later errors in it may just follow from a missing file.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t c = rgba(x, y);  // 0xRRGGBBAA
        // Shifting from the top byte down gives R, G, B, A in memory on every machine: 0xFF0000FF
        // becomes FF 00 00 FF.
        for (int shift : {24, 16, 8, 0}) pixels.push_back(static_cast<uint8_t>(c >> shift));
      }
    ASSERT_TRUE(Image_WritePNG((root / folder / name).c_str(), pixels.data(), w, h));
  }

  fs::path root;
};

TEST_F(SpriteFilesTest, AStripIsCutIntoEqualFramesAndNamedByItsIndex) {
  // Opaque red, with the last two columns blue: they belong to no frame.
  WritePng("game", "strip.png", 130, 8, [](int x, int) { return x >= 128 ? 0x0000FFFFu : 0xFF0000FFu; });
  // The frame width is the whole-number part of 130 / 4, which is 32. Four frames take columns 0
  // to 127, and columns 128 and 129 are left over.
  int32_t index = Sprite_AddFromFile("strip.png", 4, true, false, false, true, 3, 4);
  ASSERT_GE(index, 0);
  CSprite* s = Sprite_Lookup(index);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 32);
  EXPECT_EQ(s->height, 8);
  EXPECT_EQ(s->frameCount, 4);
  EXPECT_EQ(s->xorigin, 3);
  EXPECT_EQ(s->yorigin, 4);
  EXPECT_EQ(std::string(Sprite_GetName(index)), "__newsprite" + std::to_string(index));
  // Frame 3 covers strip columns 96 to 127, so its pixel 31 is the last red column; a cut that is
  // too wide would show blue here. Bitmap pixels are 0xAARRGGBB, unlike the 0xRRGGBBAA given to
  // WritePng.
  EXPECT_EQ(s->frameBitmaps[3]->GetPixels()[31], 0xFFFF0000u);
  // The right edge of the box is inclusive, so a frame 32 wide ends at 31.
  EXPECT_EQ(s->bbox.right, 31);
  EXPECT_TRUE(s->masksPresent);
  EXPECT_NE(output.text.find("TBitmap has w=130, h=8\n"), std::string::npos);

  // Each frame has its own texture and a local entry, so every routine draws it.
  device->ClearLog();
  // Frame 5 of four wraps to frame 1. The origin's x of 3 is taken off the position, so the quad
  // runs from 10 - 3 = 7 to 7 + 32 = 39.
  s->DrawPlain(5, 10, 10);
  s->DrawPos(0, 0, 0, 1, 0, 1, 1, 0, 1, 0xFFFFFF, 1);
  auto quads = Quads();
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0][0].x, 7.0f);
  EXPECT_EQ(quads[0][2].x, 39.0f);
}

// A load that finds no file returns -1 and leaves the sprite count as it was. A file that is found
// but can't be decoded is another case: it keeps its slot, with no frames in it.
TEST_F(SpriteFilesTest, MissingUnreadableAndUndecodableFiles) {
  int32_t before = Sprite_Count();
  EXPECT_EQ(Sprite_AddFromFile("nothing.png", 1, false, false, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_AddFromFile("../outside.png", 1, false, false, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_AddFromFile(nullptr, 1, false, false, false, true, 0, 0), -1);
  EXPECT_EQ(Sprite_Count(), before) << "the appended slot is dropped again";

  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the loader opens the file.
  std::ofstream((root / "game" / "junk.png").c_str()) << "not an image";
  int32_t index = Sprite_AddFromFile("junk.png", 1, false, false, false, true, 0, 0);
  ASSERT_GE(index, 0);
  EXPECT_EQ(Sprite_Lookup(index)->frameCount, 0);
  EXPECT_NE(output.text.find("CSprite::LoadStrip :: Unable to load sprite data\n"), std::string::npos);
  // Replacing needs an existing sprite; an index past the end is refused and adds no slot.
  EXPECT_FALSE(Sprite_ReplaceFromFile(index + 5, "junk.png", 1, false, false, false, true, 0, 0));
}

// The two files called pic.png differ in size, so the width alone tells which was read: 3 from the
// save area, 2 from the game's folder.
TEST_F(SpriteFilesTest, TheSaveAreaIsReadBeforeTheGamesFolder) {
  WritePng("game", "pic.png", 2, 2, [](int, int) { return 0xFF0000FFu; });
  WritePng("save", "pic.png", 3, 1, [](int, int) { return 0x00FF00FFu; });
  int32_t sprite = Sprite_AddFromFile("pic.png", 1, false, false, false, true, 0, 0);
  ASSERT_GE(sprite, 0);
  EXPECT_EQ(Sprite_Lookup(sprite)->width, 3);
  // This name exists in the save area only, which shows that backgrounds look there as well.
  WritePng("save", "only_saved.png", 5, 4, [](int, int) { return 0x0000FFFFu; });
  int32_t background = Background_AddFromFile("only_saved.png", false, false, true);
  ASSERT_GE(background, 0);
  EXPECT_EQ(Background_Lookup(background)->GetWidth(), 5);
  EXPECT_EQ(std::string(Background_GetName(background)), "__newbackground" + std::to_string(background));
  EXPECT_EQ(Background_AddFromFile("absent.png", false, false, true), -1);
}

TEST_F(SpriteFilesTest, BackgroundsBeyondTheTextureLimitBecomeBlue) {
  // Only the width is over the limit of 4096. The picture is white, so a blue pixel later on can't
  // have come from the file.
  WritePng("game", "huge.png", 5000, 300, [](int, int) { return 0xFFFFFFFFu; });
  int32_t index = Background_AddFromFile("huge.png", false, false, true);
  ASSERT_GE(index, 0);
  CBackgroundImage* b = Background_Lookup(index);
  // Each side is limited by itself: 5000 becomes 4096, while 300 stays.
  EXPECT_EQ(b->GetWidth(), 4096);
  EXPECT_EQ(b->GetHeight(), 300);
  EXPECT_EQ(b->GetBitmap()->GetPixels()[0], 0xFF0000FFu);
  EXPECT_NE(output.text.find("Error creating background: image width or height exceeds maximum texture size of "
                             "4096\n"),
            std::string::npos);
}

TEST_F(SpriteFilesTest, ColourBackgroundsAndAlphaFromAnother) {
  int32_t index = Background_AppendEmpty();
  CBackgroundImage* b = Background_Lookup(index);
  b->CreateColour(64, 32, 0x00FF00, true);
  EXPECT_EQ(b->GetWidth(), 64);
  EXPECT_EQ(b->GetHeight(), 32);
  EXPECT_FALSE(b->GetTransparent());
  EXPECT_FALSE(b->GetSmooth());
  EXPECT_EQ(b->GetBitmap()->GetPixels()[0], 0xFF00FF00u);
  EXPECT_GE(b->GetTexture(), 0);

  CBackgroundImage grey;
  grey.CreateColour(64, 32, 0x333333, false);
  // The grey level of the other background becomes the alpha, and the colour stays: 0xFF00FF00
  // with grey 0x33 gives 0x3300FF00. All three channels of the grey are equal, so the result says
  // nothing about how they are weighted.
  b->SetAlphaFromBackground(grey);
  EXPECT_EQ(b->GetBitmap()->GetPixels()[0], 0x3300FF00u);
  CBackgroundImage none;
  // A background without a bitmap has nothing to take alpha from; the call reports this on the
  // console.
  b->SetAlphaFromBackground(none);
  EXPECT_NE(output.text.find("Both bitmaps need to be duplicated first\n"), std::string::npos);
}

TEST_F(SpriteFilesTest, CopiesOfGameDataResourcesOwnTheirPixels) {
  // The first entry covers page columns 2 to 4 and the second columns 5 to 7. The page changes
  // colour at column 5, so frame 0 is all red and frame 1 all half-transparent blue.
  const gamedata::Record& e0 = Entry(0, 2, 1, 3, 2);
  const gamedata::Record& e1 = Entry(0, 5, 1, 3, 2);
  writer.AddTexturePage(SpriteRawPage(8, 4, [](uint32_t x, uint32_t) { return x < 5 ? 0xFFFF0000u : 0x800000FFu; }));
  gamedata::Sprite game;
  game.name = "Game";
  game.width = 3, game.height = 2;
  game.precise = true;
  game.frames = {&e0, &e1};
  gamedata::AddSprite(writer, game);
  gamedata::Background back;
  back.name = "Back";
  back.entry = &e1;
  gamedata::AddBackground(writer, back);
  ASSERT_TRUE(Load());

  int32_t copy = Sprite_Clone(0);
  ASSERT_GE(copy, 0);
  CSprite* s = Sprite_Lookup(copy);
  ASSERT_EQ(s->frameBitmaps.size(), 2u);
  EXPECT_FALSE(s->HasGameEntries());
  EXPECT_EQ(s->frameBitmaps[0]->GetPixels()[0], 0xFFFF0000u);
  // A frame has 3 x 2 = 6 pixels, so index 5 is its last one. Checking it shows that the second
  // row was copied too.
  EXPECT_EQ(s->frameBitmaps[1]->GetPixels()[5], 0x800000FFu);
  EXPECT_TRUE(s->masksPresent) << "a precise copy gets masks from its own frames";

  // Merging needs own frames on both sides.
  Sprite_Lookup(0)->MergeFrames(*s);
  // The destination still draws from the game's texture page, so the merge is refused and its two
  // frames stay as they are.
  EXPECT_NE(errors.text.find("sprite_merge() requires the destination sprite to have been duplicated"),
            std::string::npos);
  EXPECT_EQ(Sprite_Lookup(0)->frameCount, 2);
  s->MergeFrames(*Sprite_Lookup(0));
  EXPECT_NE(errors.text.find("sprite_merge() requires the source sprite to have been duplicated"), std::string::npos);
  // Source and destination are the same sprite here. The merge must add just the two frames that
  // were there at the start, giving 2 + 2 = 4, though the list grows meanwhile.
  s->MergeFrames(*s);
  EXPECT_EQ(s->frameCount, 4);

  int32_t backCopy = Background_Clone(0);
  ASSERT_GE(backCopy, 0);
  // The original goes before the copy is looked at, so the size and pixels read below can't be
  // borrowed from it.
  ASSERT_TRUE(Background_Remove(0));
  CBackgroundImage* b = Background_Lookup(backCopy);
  ASSERT_NE(b->GetBitmap(), nullptr);
  EXPECT_EQ(b->GetBitmap()->GetWidth(), 3);
  EXPECT_EQ(b->GetBitmap()->GetPixels()[0], 0x800000FFu);
  EXPECT_GE(b->GetTexture(), 0);
  EXPECT_FALSE(Background_IndexValid(0));
  EXPECT_FALSE(Background_Remove(0));
}

// The URL test's request: kept so that the test can finish it.
HTTP_REQ_CONTEXT* g_request = nullptr;

// Takes the place of the code that sends a request. It stores the callbacks in a context and
// reports success, so nothing arrives until the test itself calls m_completion.
bool StartFake(const char* url, HttpCompletion completion, HttpCleanup cleanup, void* context) {
  g_request = new HTTP_REQ_CONTEXT(url, 0, completion, cleanup, context);
  return true;
}

// Returns -999 when the map or the key is missing. No value expected by the test equals that, so a
// missing key shows up as a failed comparison.
double MapReal(int32_t map, const char* key) {
  CDS_HashMap* m = g_DSMaps.Get(map);
  ScriptValue k = ScriptValue_String(key);
  const DSMapEntry* entry = m ? m->Find(&k) : nullptr;
  // The key is needed for the search only. The entry belongs to the map, so its value must be read
  // before the map is destroyed.
  ScriptValue_Free(&k);
  return entry ? entry->value.real : -999;
}

TEST_F(SpriteFilesTest, UrlLoadsReturnAtOnceAndFillTheSpriteWhenTheyFinish) {
  Image_SetRequestStarter(StartFake);
  WritePng("game", "net.png", 6, 2, [](int, int) { return 0xFFFFFFFFu; });
  int32_t size = 0;
  // The buffer belongs to the caller. It serves as the body of several responses and is released
  // once, after the loop.
  uint8_t* png = LoadSave_ReadFromBundle("net.png", &size);
  ASSERT_NE(png, nullptr);

  // The 404 case carries a good picture, so its zero frames are due to the status alone. The
  // second case has a good status but no data, and only the third fills the sprite.
  const struct {
    int status;
    bool body;
    int frames;
  } cases[] = {{404, true, 0}, {200, false, 0}, {200, true, 2}};
  for (const auto& c : cases) {
    // Cleared in each round, so that the check below proves that this load started a request and
    // doesn't find the context deleted in the round before.
    g_request = nullptr;
    int32_t index = Sprite_AddFromFile("https://example.invalid/pic.gif", 2, false, false, false, true, 0, 0);
    ASSERT_TRUE(Sprite_IndexValid(index));
    // The index is valid at once, but the sprite has no frames until the completion has run.
    EXPECT_EQ(Sprite_Lookup(index)->frameCount, 0);
    ASSERT_NE(g_request, nullptr);
    g_request->m_status = c.status;
    if (c.body) {
      g_request->m_response.assign(png, png + size);
      g_request->m_bytesReceived = size;
    }
    int32_t map = -1;
    // Not a GIF after all: the PNG decoder takes over.
    EXPECT_EQ(g_request->m_completion(g_request, g_request->m_pUserData, &map), 60);
    EXPECT_EQ(MapReal(map, "id"), index);
    EXPECT_EQ(MapReal(map, "http_status"), c.status);
    // This value follows the data and not the HTTP status: a 404 with a body gives 0, and a 200
    // without one gives -1.
    EXPECT_EQ(MapReal(map, "status"), c.body ? 0.0 : -1.0);
    EXPECT_EQ(Sprite_Lookup(index)->frameCount, c.frames) << c.status;
    DS_MapDestroy(map);
    // The cleanup is handed the context, so it has to run before the context is deleted.
    g_request->m_cleanup(g_request);
    delete g_request;
  }
  MemoryManager::Free(png);

  // The decoder is chosen by the extension, without case.
  const std::pair<const char*, int> decoders[] = {
      {"http://a/b.JPEG", 1}, {"https://a/b.jpg", 1}, {"http://a/b.Gif", 2}, {"http://a/b.png", 0}, {"http://a/b", 0}};
  // Both JPEG spellings give 1 and GIF gives 2; a PNG or an address without an extension gives 0.
  for (const auto& [url, decoder] : decoders) EXPECT_EQ(Image_UrlDecoder(url), decoder) << url;
}

}  // namespace
