// The sprite and background blocks of the resource built-ins: queries on game-file and run-time
// resources, copies and deletions, the refusals and their texts, the box refresh of instances,
// and PNG saves whose colours survive a round trip through the file.
#include <fstream>
#include <iterator>

#include "Resource_Fixture.h"
#include "graphics/images/Image_PNG.h"

namespace {

using namespace resource_fixture;
using testsupport::Val;

// Opaque colours as 0xAARRGGBB, the order the bitmaps and the PNG decoder use here.
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

// Adds ways to make sprites with known pixels and to read pixels back, from a saved file or from a
// sprite's frames. They are needed because the game's own sprites lie on a texture page and have
// no bitmaps to compare.
class ResourceImagesTest : public ResourceTest {
 protected:
  // A run-time sprite of `frames` frames of w x h, frame f filled with colours[f] (0xAARRGGBB).
  static int32_t ColourSprite(const std::vector<uint32_t>& colours, int w, int h) {
    // The number of colours decides the number of frames.
    const int frames = static_cast<int>(colours.size());
    std::vector<uint32_t> pixels(static_cast<size_t>(w * frames * h));
    // Fills one strip with the frames side by side; x / w is the frame a column belongs to. With
    // three colours and w = 2 the strip is 6 wide, columns 0 and 1 take the first colour, 2 and 3
    // the second, 4 and 5 the third.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * frames; ++x) pixels[static_cast<size_t>(y * w * frames + x)] = colours[x / w];
    // The empty slot has to exist before the pixels can be loaded into it; its index is what the
    // tests hand to the built-ins.
    int32_t index = Sprite_AppendEmpty();
    Sprite_Lookup(index)->LoadFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), w * frames, h, frames,
                                         false, false, false, 0, 0, true);
    return index;
  }

  // The decoded pixels (0xAARRGGBB) of a PNG in the save area; empty when it cannot be read.
  std::vector<uint32_t> ReadPng(const std::string& name, int* width, int* height) {
    // Reads straight from the save folder, where the built-ins write, and not through the engine's
    // own file search.
    std::ifstream in(folder / "save" / name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *width = *height = -1;
    // A missing file reads as no bytes. The sizes have then already been set to -1, so a size
    // check in the test fails too.
    if (bytes.empty()) return {};
    uint8_t* pixels = Image_DecodePNG(bytes.data(), bytes.size(), width, height, false);
    std::vector<uint32_t> out;
    if (pixels) {
      out.resize(static_cast<size_t>(*width) * *height);
      // The decoded pixels are copied, 4 bytes each, before Image_ReleasePNG gives up the
      // decoder's buffer; the pointer must not be used after that.
      std::memcpy(out.data(), pixels, out.size() * 4);
    }
    Image_ReleasePNG();
    return out;
  }

  static std::vector<uint32_t> FramePixels(int32_t sprite, int frame) {
    // Works only for sprites that hold bitmaps, such as those from ColourSprite or sprite_add, and
    // for a frame number in range, as neither is checked.
    const CBitmap32* bitmap = Sprite_Lookup(sprite)->frameBitmaps[static_cast<size_t>(frame)].get();
    return std::vector<uint32_t>(bitmap->GetPixels(),
                                 bitmap->GetPixels() + static_cast<size_t>(bitmap->GetWidth()) * bitmap->GetHeight());
  }
};

// One getter with its value for a resource of the game file and for a missing index. The
// background test uses the ball column for bg_sky.
struct GetterCase {
  const char* name;
  double ball, missing;
};

TEST_F(ResourceImagesTest, SpriteGettersAnswerForGameSpritesAndMinusOneForMissingOnes) {
  const GetterCase cases[] = {
      {"sprite_exists", 1, 0},         {"sprite_get_number", 2, -1},    {"sprite_get_width", 8, -1},
      {"sprite_get_height", 8, -1},    {"sprite_get_transparent", 1, -1}, {"sprite_get_smooth", 0, -1},
      {"sprite_get_preload", 1, -1},   {"sprite_get_xoffset", 4, -1},   {"sprite_get_yoffset", 3, -1},
      {"sprite_get_bbox_mode", 0, -1}, {"sprite_get_bbox_left", 0, -1}, {"sprite_get_bbox_right", 7, -1},
      {"sprite_get_bbox_top", 0, -1},  {"sprite_get_bbox_bottom", 7, -1},
  };
  for (const GetterCase& c : cases) {
    EXPECT_EQ(Real(c.name, {kSprBall}), c.ball) << c.name;
    // Tries an index below the range, the first one past the two game sprites, and one far
    // outside.
    for (double missing : {-1.0, 2.0, 1e9}) EXPECT_EQ(Real(c.name, {missing}), c.missing) << c.name << missing;
  }
  // Indices round halves to even: 0.5 is sprite 0, 1.5 sprite 2 (missing).
  EXPECT_EQ(Real("sprite_get_width", {0.5}), 8);
  EXPECT_EQ(Real("sprite_get_width", {1.5}), -1);
  EXPECT_EQ(Real("sprite_get_width", {kSprWide}), 16);
  // Both names of the getter have to give the same answers.
  for (const char* getter : {"sprite_name", "sprite_get_name"}) {
    EXPECT_EQ(Text(getter, {kSprWide}), "spr_wide");
    EXPECT_EQ(Text(getter, {7}), "<undefined>");
  }
}

TEST_F(ResourceImagesTest, SpritesDuplicateAssignMergeAndDelete) {
  const int32_t copy = static_cast<int32_t>(Real("sprite_duplicate", {kSprBall}));
  // The game file holds sprites 0 and 1, so the copy gets 2, and the generated name ends in that
  // index.
  ASSERT_EQ(copy, 2);
  EXPECT_EQ(Text("sprite_get_name", {copy}), "__newsprite2");
  EXPECT_EQ(Real("sprite_get_number", {copy}), 2);
  EXPECT_EQ(Real("sprite_get_xoffset", {copy}), 4);

  // Merging needs local frames; a run-time sprite of 3 frames merged into one of 1 gives 4.
  const int32_t one = ColourSprite({kRed}, 4, 4);
  const int32_t three = ColourSprite({kRed, kGreen, kBlue}, 4, 4);
  // The frames of the second sprite are added to the first, 1 + 3 = 4; the second is only read
  // from.
  Call("sprite_merge", {one, three});
  EXPECT_EQ(Real("sprite_get_number", {one}), 4);
  EXPECT_EQ(LastReport(), "");

  // Assigning replaces the contents under the same index: the copy of the 8 pixel ball is now 16
  // wide.
  Call("sprite_assign", {copy, kSprWide});
  EXPECT_EQ(Real("sprite_get_width", {copy}), 16);
  EXPECT_EQ(Real("sprite_delete", {copy}), 1);
  EXPECT_EQ(Real("sprite_exists", {copy}), 0);
  EXPECT_EQ(Real("sprite_get_width", {copy}), -1);
  EXPECT_EQ(Text("sprite_get_name", {copy}), "<undefined>");
  // Deleting the copy must not take along the sprite it was assigned from.
  EXPECT_EQ(Real("sprite_exists", {kSprWide}), 1);

  struct Refusal {
    const char* name;
    std::vector<Val> args;
    const char* message;
  };
  // The rows cover three kinds of refusal: an index that is missing (including the copy just
  // deleted), an argument of the wrong kind, and an empty or non-text file name.
  const Refusal refusals[] = {
      {"sprite_delete", {copy}, "Trying to delete non-existing sprite."},
      {"sprite_duplicate", {-1}, "Trying to duplicate non-existing sprite."},
      {"sprite_assign", {99, kSprBall}, "Error assigning a sprite."},
      {"sprite_assign", {kSprBall, 99}, "Error assigning a sprite."},
      {"sprite_merge", {99, kSprBall}, "Trying to merge to non-existing sprite."},
      {"sprite_merge", {one, 99}, "Trying to merge from non-existing sprite."},
      {"sprite_replace", {99, "a.png", 1, 0, 0, 0, 0}, "Trying to replace non-existing sprite."},
      {"sprite_replace", {kSprBall, 5, 1, 0, 0, 0, 0}, "sprite_replace: illegal argument type"},
      {"sprite_replace", {kSprBall, "a.png", "1", 0, 0, 0, 0}, "sprite_replace: illegal argument type"},
      {"sprite_add_from_screen", {99, 0, 0, 4, 4, 0, 0}, "Trying to add to non-existing sprite."},
      {"sprite_add_from_surface", {99, 0, 0, 0, 4, 4, 0, 0}, "Trying to add to non-existing sprite."},
      {"sprite_save", {99, 0, "a.png"}, "Trying to save non-existing sprite bitmap."},
      {"sprite_save", {kSprBall, 0, ""}, "Trying to save sprite bitmap to empty image file name."},
      {"sprite_save", {kSprBall, 0, 3}, "Trying to save sprite bitmap to empty image file name."},
      {"sprite_save_strip", {99, "a.png"}, "Trying to save non-existing sprite bitmap."},
      {"sprite_save_strip", {kSprBall, ""}, "Trying to save sprite bitmap to empty image file name."},
  };
  for (const Refusal& r : refusals) {
    // Without the reset, a message left by the row before could satisfy the check of this one.
    Code_Error_ResetState();
    Val result = testsupport::CallBuiltin(r.name, r.args);
    EXPECT_EQ(result.real(), 0) << r.name;
    EXPECT_TRUE(Reported(r.message)) << r.name << ": " << LastReport();
  }
  // A sprite_collision_mask on a missing sprite is reported; nothing else changes.
  Call("sprite_collision_mask", {99, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_NE(LastReport(), "");
}

TEST_F(ResourceImagesTest, StubsAndUnsupportedCalls) {
  for (const char* stub : {"sprite_set_cache_size", "sprite_set_cache_size_ext", "font_set_cache_size", "sprite_get_tpe"})
    EXPECT_EQ(Real(stub, {kSprBall, 1, 1}), 0) << stub;
  for (const char* name : {"sprite_add_sprite", "sprite_replace_sprite", "background_add_background",
                           "background_replace_background"}) {
    // The output only grows, so it is emptied for each name; the exact comparison below would
    // otherwise fail at the second one.
    output.text.clear();
    EXPECT_EQ(Real(name, {"x", 0}), -1) << name;
    EXPECT_EQ(output.text, "unsupported function") << name;
  }
}

// Checks which instances get their bounding box marked for recalculation when a sprite's geometry
// changes. One is drawn with the changed sprite, one uses it only as its mask, and one is drawn
// with it but deactivated.
TEST_F(ResourceImagesTest, GeometryChangesMarkTheInstancesDrawnWithTheSprite) {
  CRunRoom* room = Room_Current();
  ASSERT_NE(room, nullptr);
  CRunInstance* drawn = room->AddInstance(0, 0, kObjLone);
  CRunInstance* masked = room->AddInstance(0, 0, kObjLone);
  CRunInstance* asleep = room->AddInstance(0, 0, kObjLone);
  drawn->sprite_index = asleep->sprite_index = kSprWide;
  masked->sprite_index = kSprBall;
  masked->mask_index = kSprWide;
  // The instance leaves the room's active list before it joins the deactivated one, so it is never
  // in both.
  room->UnlinkInstance(asleep);
  room->AppendDeactivated(asleep);
  const std::vector<std::pair<const char*, std::vector<Val>>> changes = {
      {"sprite_set_offset", {kSprWide, 3, 2}},
      {"sprite_set_bbox_mode", {kSprWide, 2}},
      {"sprite_set_bbox", {kSprWide, 1, 1, 5, 5}},
      {"sprite_set_precise", {kSprWide, 0.5}},
  };
  for (const auto& [name, args] : changes) {
    // Cleared before each change, so that a mark left by the previous built-in cannot count for
    // this one.
    for (CRunInstance* i : {drawn, masked, asleep}) i->bbox_dirty = 0;
    testsupport::CallBuiltin(name, args);
    EXPECT_EQ(drawn->bbox_dirty, 1) << name;
    EXPECT_EQ(asleep->bbox_dirty, 1) << name;
    // Instances are picked by sprite_index alone. This one shows spr_ball and has spr_wide only as
    // its mask, so it stays unmarked.
    EXPECT_EQ(masked->bbox_dirty, 0) << name;
  }
  // The getters read back what the loop set, which shows that the changes reached the sprite and
  // not just the instances.
  EXPECT_EQ(Real("sprite_get_xoffset", {kSprWide}), 3);
  EXPECT_EQ(Real("sprite_get_yoffset", {kSprWide}), 2);
  EXPECT_EQ(Real("sprite_get_bbox_mode", {kSprWide}), 2);
  EXPECT_EQ(Real("sprite_get_precise", {kSprWide}), 1);  // 0.5 counts as on
  // A missing sprite changes nothing and reports nothing.
  Call("sprite_set_offset", {99, 1, 1});
  EXPECT_EQ(LastReport(), "");
}

TEST_F(ResourceImagesTest, EmptyCapturesMakeASpriteWithoutFramesAndAddNone) {
  // All sizes are 0, so nothing is captured, yet a sprite is still made and takes the next free
  // index, 2.
  const double index = Real("sprite_create_from_screen", {0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(index, 2);
  EXPECT_EQ(Real("sprite_exists", {index}), 1);
  EXPECT_EQ(Real("sprite_get_number", {index}), 0);
  // Adding an empty capture leaves the ball with its two frames and reports no error.
  Call("sprite_add_from_screen", {kSprBall, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Real("sprite_get_number", {kSprBall}), 2);
  EXPECT_EQ(LastReport(), "");
}

TEST_F(ResourceImagesTest, PageSpritesHaveNoPixelsToSave) {
  Call("sprite_save", {kSprBall, 0, "ball.png"});
  // These failures go to the output as plain text and not to the error report, so the test reads
  // output and not LastReport.
  EXPECT_EQ(output.text, "sprite_save() failed - no bitmap data available\n");
  output.text.clear();
  Call("sprite_save_strip", {kSprBall, "strip.png"});
  EXPECT_EQ(output.text, "sprite_save_strip() failed - Missing bitmap data\n");
  Call("background_save", {kBgSky, "sky.png"});
  // The output was not emptied after the strip message, so this looks for the text inside it
  // instead of comparing the whole.
  EXPECT_NE(output.text.find("background_save() failed - no bitmap data available\n"), std::string::npos);
  // A failed save must not leave a file behind, not even an empty one.
  for (const char* name : {"ball.png", "strip.png", "sky.png"})
    EXPECT_FALSE(std::filesystem::exists(folder / "save" / name)) << name;
}

TEST_F(ResourceImagesTest, SavedPngsKeepTheColoursDrawnAndLoadBackTheSame) {
  // Each frame has a colour of its own, so a wrong frame number or a swapped colour channel shows
  // in the saved file.
  const int32_t sprite = ColourSprite({kRed, kGreen, kBlue}, 2, 3);
  Call("sprite_save", {sprite, 1, "green.png"});
  int w = 0, h = 0;
  std::vector<uint32_t> green = ReadPng("green.png", &w, &h);
  ASSERT_EQ(w, 2);
  ASSERT_EQ(h, 3);
  // Frame 1 is the green one, and 2 x 3 pixels make 6.
  EXPECT_EQ(green, std::vector<uint32_t>(6, kGreen));

  Call("sprite_save_strip", {sprite, "strip.png"});
  std::vector<uint32_t> strip = ReadPng("strip.png", &w, &h);
  // Three frames of width 2 stand side by side, so the strip is 6 wide and keeps the height of one
  // frame.
  ASSERT_EQ(w, 6);
  ASSERT_EQ(h, 3);
  // Compares row by row, so that a strip with its frames stacked or its rows shifted would fail.
  for (int y = 0; y < 3; ++y)
    EXPECT_EQ(std::vector<uint32_t>(strip.begin() + y * 6, strip.begin() + y * 6 + 6),
              (std::vector<uint32_t>{kRed, kRed, kGreen, kGreen, kBlue, kBlue}));

  // The strip loads back as three frames of the same pixels.
  const double loaded = Real("sprite_add", {"strip.png", 3, 0, 0, 0, 0});
  ASSERT_GE(loaded, 0) << LastReport();
  EXPECT_EQ(Real("sprite_get_number", {loaded}), 3);
  // Each loaded frame is compared with the sprite that was saved, which closes the round trip from
  // memory to file and back.
  for (int f = 0; f < 3; ++f) EXPECT_EQ(FramePixels(static_cast<int32_t>(loaded), f), FramePixels(sprite, f)) << f;

  // Engine colours keep red in the lowest byte, so 0x0000FF has to arrive in the file as
  // 0xFFFF0000, and 4 x 2 pixels make 8.
  const double background = Real("background_create_color", {4, 2, 0x0000FF});  // engine colour: red
  Call("background_save", {background, "bg.png"});
  EXPECT_EQ(ReadPng("bg.png", &w, &h), std::vector<uint32_t>(8, kRed));
}

TEST_F(ResourceImagesTest, FileLoadsReadTheirFlagsAsTheTablesSay) {
  const int32_t sprite = ColourSprite({kRed}, 2, 2);
  Call("sprite_save", {sprite, 0, "red.png"});
  // sprite_add takes remove background at 0.5 and above, sprite_replace only above 0.5: with it on,
  // the one-colour image loses its background colour entirely.
  const double added = Real("sprite_add", {"red.png", 1, 0.5, 0, 1, 1});
  ASSERT_GE(added, 0);
  // The top byte is the alpha value; 0 means the pixel was made transparent.
  EXPECT_EQ(FramePixels(static_cast<int32_t>(added), 0)[0] >> 24, 0u);
  EXPECT_EQ(Real("sprite_get_precise", {added}), 0);
  EXPECT_EQ(Real("sprite_get_xoffset", {added}), 1);
  EXPECT_EQ(Real("sprite_replace", {added, "red.png", 1, 0.5, 0, 0, 0}), 1);
  // The same 0.5 leaves the pixel opaque red here, because sprite_replace asks for more than 0.5.
  EXPECT_EQ(FramePixels(static_cast<int32_t>(added), 0)[0], kRed);
  EXPECT_EQ(Real("sprite_get_precise", {added}), 1);
  // A file that cannot be loaded gives -1 where an index is expected, but 0 from sprite_replace,
  // which returns success or failure.
  EXPECT_EQ(Real("sprite_add", {"missing.png", 1, 0, 0, 0, 0}), -1);
  EXPECT_EQ(Real("sprite_replace", {added, "missing.png", 1, 0, 0, 0, 0}), 0);

  const double background = Real("background_add", {"red.png", 0, 0.5});
  ASSERT_GE(background, 0);
  EXPECT_EQ(Real("background_get_width", {background}), 2);
  EXPECT_EQ(Real("background_get_smooth", {background}), 1);
  EXPECT_EQ(Real("background_get_preload", {background}), 1);
  EXPECT_EQ(Real("background_add", {"missing.png", 0, 0}), -1);
  // Unlike sprite_replace, background_replace already removes the background at 0.5, as the
  // transparent first pixel below shows.
  EXPECT_EQ(Real("background_replace", {background, "red.png", 0.5, 0}), 1);
  EXPECT_EQ(Background_Lookup(static_cast<int32_t>(background))->GetBitmap()->GetPixels()[0] >> 24, 0u);
}

TEST_F(ResourceImagesTest, BackgroundBlock) {
  const GetterCase cases[] = {
      {"background_exists", 1, 0},          {"background_get_width", 32, -1},
      {"background_get_height", 8, -1},     {"background_get_transparent", 0, -1},
      {"background_get_smooth", 0, -1},     {"background_get_preload", 1, -1},
  };
  for (const GetterCase& c : cases) {
    EXPECT_EQ(Real(c.name, {kBgSky}), c.ball) << c.name;
    EXPECT_EQ(Real(c.name, {5}), c.missing) << c.name;
  }
  EXPECT_EQ(Text("background_name", {kBgSky}), "bg_sky");
  EXPECT_EQ(Text("background_get_name", {5}), "<undefined>");

  // bg_sky is background 0, so this one gets 1 and a generated name with that number.
  const double colour = Real("background_create_color", {6, 3, 0xFF});
  EXPECT_EQ(colour, 1);
  EXPECT_EQ(Text("background_get_name", {colour}), "__newbackground1");
  EXPECT_EQ(Real("background_get_preload", {colour}), 1);
  const double gradient = Real("background_create_gradient", {5, 4, 0, 0xFFFFFF, 1});
  EXPECT_EQ(Real("background_get_height", {gradient}), 4);
  EXPECT_EQ(Real("background_get_preload", {gradient}), 1);
  // As with sprites, a capture of size 0 still makes a background that exists.
  const double empty = Real("background_create_from_screen", {0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Real("background_exists", {empty}), 1);
  const double copy = Real("background_duplicate", {colour});
  EXPECT_EQ(Real("background_get_width", {copy}), 6);
  // The copy was 6 wide like its source; after the assignment it has the width of the gradient, 5.
  Call("background_assign", {copy, gradient});
  EXPECT_EQ(Real("background_get_width", {copy}), 5);
  EXPECT_EQ(Real("background_delete", {copy}), 1);
  EXPECT_EQ(Real("background_exists", {copy}), 0);

  struct Refusal {
    const char* name;
    std::vector<Val> args;
    const char* message;
  };
  // The first row relies on the copy having been deleted above; the other missing rows use 99, far
  // beyond what the test creates.
  const Refusal refusals[] = {
      {"background_delete", {copy}, "Trying to delete non-existing background."},
      {"background_duplicate", {99}, "Trying to duplicate non-existing background."},
      {"background_assign", {99, kBgSky}, "Error assigning a background."},
      {"background_replace", {99, "a.png", 0, 0}, "Trying to replace non-existing background."},
      {"background_save", {99, "a.png"}, "Trying to save non-existing background bitmap."},
      {"background_save", {kBgSky, ""}, "Trying to save background bitmap to empty image file name."},
  };
  for (const Refusal& r : refusals) {
    Code_Error_ResetState();
    EXPECT_EQ(testsupport::CallBuiltin(r.name, r.args).real(), 0) << r.name;
    EXPECT_TRUE(Reported(r.message)) << r.name << ": " << LastReport();
  }
}

}  // namespace
