// The texture built-ins: texture values and coordinates of sprite frames, backgrounds and fonts,
// texture slot queries with those values, and the corner-id switch.
#include "Font_Fixture.h"
#include "Function_Graphics_Fixture.h"
#include "world/instances/Instance_Class.h"

namespace {

// Loads game data with one sprite of four frames, one background and one font, all on a single
// texture page. The background shares the entry of frame 1 and the font that of frame 2, so the
// tests can compare values between kinds of resource.
class TextureFunctionsTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    writer.AddTexturePage(SpriteRawPage(128, 256, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }));
    // Frame i lies at (2 + 20 i, 134), 18 x 18.
    std::vector<const gamedata::Record*> frames;
    for (int16_t i = 0; i < 4; ++i) frames.push_back(&Entry(0, static_cast<int16_t>(2 + 20 * i), 134, 18, 18));
    gamedata::Sprite s;
    s.name = "s";
    s.width = s.height = 18;
    s.frames = frames;
    gamedata::AddSprite(writer, s);
    gamedata::Background b;
    b.name = "b";
    // Sharing the sprite's entry makes the background's texture value and coordinates equal those
    // of frame 1.
    b.entry = frames[1];
    gamedata::AddBackground(writer, b);
    gamedata::Font f;
    f.name = "f";
    f.entry = frames[2];
    f.glyphs = {{65, 0, 0, 8, 8, 8, 0}};
    gamedata::AddFont(writer, f);
    ASSERT_TRUE(Load()) << GameData_LastError();
    // The entry table that references index, over the loaded entries (their pages already slots).
    const ChunkBlock& block = GameData_Block();
    // The offset counts from the start of the block, so the block's size less the offset is what
    // remains for the table. This runs after Load, which provides the block.
    uint32_t tpag = writer.Find("TPAG")->FileOffset();
    ASSERT_TRUE(TexturePage_LoadEntries(block.Bytes(0, block.Size()), block.Size(), tpag, block.Size() - tpag));
    fn = std::make_unique<GraphicsFunctions>();
  }
  void TearDown() override {
    fn.reset();
    FontTest::TearDown();
  }

  // Answers the four coordinates as left, top, right, bottom. A result that is no array gives an
  // empty vector, so the comparison in the test fails instead of reading missing elements.
  std::vector<double> UVs(const char* name, double index, double frame) {
    ScriptValue array = fn->Call(name, {index, frame});
    std::vector<double> out;
    if (array.IsArray())
      for (int i = 0; i < 4; ++i) {
        // Starts zeroed so that it can be freed even when the read fails.
        ScriptValue item{};
        if (ScriptValue_ReadElement(&item, &array, i)) out.push_back(item.real);
        ScriptValue_Free(&item);
      }
    ScriptValue_Free(&array);
    return out;
  }

  std::unique_ptr<GraphicsFunctions> fn;
};

TEST_F(TextureFunctionsTest, CoordinatesOfFramesBackgroundsAndFontsOnTheirPage) {
  // Edges in pixels divided by the 128 x 256 page: 2 / 128 = 0.015625, 134 / 256 = 0.5234375, (2 +
  // 18) / 128 = 0.15625 and (134 + 18) / 256 = 0.59375.
  EXPECT_EQ(UVs("sprite_get_uvs", 0, 0), (std::vector<double>{0.015625, 0.5234375, 0.15625, 0.59375}));
  // Frames wrap round the four there are: 5 becomes 1, whose left edge is 22 / 128 = 0.171875.
  EXPECT_EQ(UVs("sprite_get_uvs", 0, 5), (std::vector<double>{0.171875, 0.5234375, 0.3125, 0.59375}));  // frame 1
  // A background has no frames, so the 3 changes nothing.
  EXPECT_EQ(UVs("background_get_uvs", 0, 3), (std::vector<double>{0.171875, 0.5234375, 0.3125, 0.59375}));
  EXPECT_EQ(UVs("font_get_uvs", 0, 0), (std::vector<double>{0.328125, 0.5234375, 0.46875, 0.59375}));
  EXPECT_EQ(fn->TakeErrors(), "");
}

TEST_F(TextureFunctionsTest, TextureValuesAreEntryReferencesThatTextureUsersAccept) {
  double frame1 = fn->CallReal("sprite_get_texture", {0, 1});
  double frame2 = fn->CallReal("sprite_get_texture", {0, 2});
  EXPECT_GE(frame1, 2048);
  EXPECT_NE(frame1, frame2);
  // Equal values for different resources show that the value names the shared entry, not the
  // sprite or background it was asked through.
  EXPECT_EQ(fn->CallReal("background_get_texture", {0}), frame1);
  EXPECT_EQ(fn->CallReal("font_get_texture", {0}), frame2);

  // A negative frame is the instance's own image, taken down: 2.7 is frame 2.
  CRunInstance self(0, 0, 100001, -1, false);
  self.image_index = 2.7f;
  EXPECT_EQ(fn->CallReal("sprite_get_texture", {0, -1}, &self), frame2);

  EXPECT_EQ(fn->CallReal("texture_exists", {frame1}), 1);
  EXPECT_EQ(fn->CallReal("texture_get_width", {frame1}), 1);  // a page: all of it
  EXPECT_EQ(fn->CallReal("texture_exists", {frame1 + 100}), 0);
  // A value that is no texture also answers 1, and without an error, as the check at the end of
  // the test confirms.
  EXPECT_EQ(fn->CallReal("texture_get_height", {-5}), 1);

  // A texture primitive draws from the entry's page.
  device->ClearLog();
  fn->Call("draw_primitive_begin_texture", {4, frame1});
  fn->Call("draw_vertex_texture", {0, 0, 0, 0});
  fn->Call("draw_vertex_texture", {8, 0, 1, 0});
  fn->Call("draw_vertex_texture", {8, 8, 1, 1});
  fn->Call("draw_primitive_end", {});
  auto quads = Quads();
  // This has to stop the test when nothing was drawn, since the next line reads the first draw.
  ASSERT_FALSE(Draws().empty());
  EXPECT_NE(Draws()[0]->texture0, 0u);
  EXPECT_EQ(fn->TakeErrors(), "");
}

TEST_F(TextureFunctionsTest, MissingResourcesAreReported) {
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"sprite_get_texture", "Trying to get texture from non-existing sprite."},
      {"sprite_get_uvs", "Trying to get texture from non-existing sprite."},
      {"background_get_texture", "Trying to get texture from non-existing background."},
      {"background_get_uvs", "Trying to get texture from non-existing background."},
      {"font_get_texture", "trying to get texture from non-existing font"},
      {"font_get_uvs", "trying to get texture from non-existing font"},
  };
  for (const Case& c : cases) {
    // The fixture adds one resource of each kind, so index 9 is missing for all of them. The call
    // answers 0 along with the message.
    EXPECT_EQ(fn->CallReal(c.name, {9, 0}), 0) << c.name;
    EXPECT_NE(fn->TakeErrors().find(c.message), std::string::npos) << c.name;
  }
}

TEST_F(TextureFunctionsTest, CornerIdSwitch) {
  // The switch turns on only above 0.5, so 0.51 enables it and 0.5 does not. The answer is -1 even
  // when the call succeeds.
  EXPECT_EQ(fn->CallReal("shader_enable_corner_id", {0.51}), -1);
  EXPECT_TRUE(g_TextureCornerIds);
  fn->Call("shader_enable_corner_id", {0.5});
  EXPECT_FALSE(g_TextureCornerIds);

  // Starts on because both calls below ask for off: a refused call that still took effect would
  // show in the last check.
  g_TextureCornerIds = true;
  EXPECT_EQ(fn->CallReal("shader_enable_corner_id", {0, 0}), -1);
  // The message uses the name draw_enable_corner_id, not the one the function is called by here.
  EXPECT_NE(fn->TakeErrors().find("draw_enable_corner_id: Illegal argument count"), std::string::npos);
  fn->Call("shader_enable_corner_id", {"0"});
  EXPECT_NE(fn->TakeErrors().find("draw_enable_corner_id: Illegal argument type"), std::string::npos);
  EXPECT_TRUE(g_TextureCornerIds);
  // The switch is a global that outlives the test, so it is put back to off.
  g_TextureCornerIds = false;
}

}  // namespace
