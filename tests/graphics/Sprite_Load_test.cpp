// Sprites and backgrounds read from game files: the records, empty slots, names, stored masks and
// damaged records.
#include "Sprite_Fixture.h"
#include "core/compiler/Code_Constant.h"

namespace {

// Builds a mask with one byte per pixel, row by row, set to 1 inside the box. All four edges are
// inclusive: the box (2, 2, 3, 3) in a 6 x 6 mask sets bytes 14, 15, 20 and 21. The box must lie
// inside the mask, as the indices aren't checked.
std::vector<uint8_t> Square(int w, int h, int left, int top, int right, int bottom) {
  std::vector<uint8_t> mask(static_cast<size_t>(w * h), 0);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) mask[static_cast<size_t>(y * w + x)] = 1;
  return mask;
}

}  // namespace

TEST_F(SpriteGameTest, RecordsLoadWithTheirBoxOrderMasksAndEmptySlots) {
  const gamedata::Record& frame = Entry(0, 0, 0, 6, 6);
  writer.AddTexturePage(SpriteRawPage(64, 64, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }));
  gamedata::Sprite player;
  player.name = "PlayerSprite";
  player.width = player.height = 6;
  player.left = 2, player.right = 3, player.bottom = 3, player.top = 2;
  player.bboxMode = 2;
  player.precise = true;
  player.xorigin = player.yorigin = 3;
  player.frames = {&frame};
  player.masks = {Square(6, 6, 2, 2, 3, 3)};
  gamedata::AddSprite(writer, player);
  // The null entry takes up index 1, so the sprite added after it gets index 2.
  writer.Get("SPRT").ListNull();
  // Nine pixels wide: each mask row takes two bytes, and only bit 7 of the second byte counts.
  gamedata::Sprite wide;
  wide.name = "Wide";
  wide.width = 9, wide.height = 2;
  wide.frames = {&frame, &frame, &frame};
  std::vector<uint8_t> mask(18, 0);
  // The two set pixels sit on either side of a row break. If rows weren't padded to whole bytes
  // when read, pixel 0 of row 1 would be looked for in the byte that holds pixel 8 of row 0.
  mask[8] = 1;   // row 0, pixel 8
  mask[9] = 1;   // row 1, pixel 0
  wide.masks = {mask};
  gamedata::AddSprite(writer, wide);
  ASSERT_TRUE(Load()) << GameData_LastError();

  // The empty slot counts too, so the count is the length of the list and not the number of usable
  // sprites.
  ASSERT_EQ(Sprite_Count(), 3);
  CSprite* s = Sprite_Lookup(0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, "PlayerSprite");
  EXPECT_EQ(s->index, 0);
  EXPECT_EQ(s->bbox.left, 2);
  EXPECT_EQ(s->bbox.top, 2);
  EXPECT_EQ(s->bbox.right, 3);
  EXPECT_EQ(s->bbox.bottom, 3);
  EXPECT_EQ(s->bboxMode, 2);
  EXPECT_EQ(s->radius, 5);  // ceil(sqrt(3^2 + 3^2))
  EXPECT_TRUE(s->masksPresent);
  EXPECT_EQ(s->masks[0], Square(6, 6, 2, 2, 3, 3));

  EXPECT_FALSE(Sprite_IndexValid(1));
  // An empty slot and an index past the end give the same placeholder name.
  EXPECT_STREQ(Sprite_GetName(1), "<undefined>");
  EXPECT_STREQ(Sprite_GetName(7), "<undefined>");
  EXPECT_EQ(Sprite_FindByName("Wide"), 2);
  // The search by name heeds case.
  EXPECT_EQ(Sprite_FindByName("wide"), -1);
  // A sprite's name also works as a constant in scripts, and its value is the sprite's index.
  ScriptValue constant{};
  ASSERT_TRUE(Code_Constant_Resolve("Wide", &constant));
  EXPECT_EQ(constant.real, 2.0);

  CSprite* w = Sprite_Lookup(2);
  ASSERT_EQ(w->masks.size(), 1u);
  EXPECT_EQ(w->masks[0], mask);
  // One stored mask serves all three frames.
  for (int f : {0, 1, 2, -1}) EXPECT_TRUE(w->MaskHitsPoint(f, SpritePlacement{0, 0}, 8, 0)) << f;
  // Pixel 7 is the neighbour of the set pixel 8. A miss here shows that the mask itself decides,
  // bit by bit.
  EXPECT_FALSE(w->MaskHitsPoint(1, SpritePlacement{0, 0}, 7, 0));
}

TEST_F(SpriteGameTest, ARecordWithoutFramesKeepsItsMaskButDrawsNothing) {
  gamedata::Sprite s;
  s.name = "Empty";
  s.width = s.height = 4;
  s.masks = {Square(4, 4, 0, 0, 3, 3)};
  gamedata::AddSprite(writer, s);
  ASSERT_TRUE(Load());
  CSprite* sprite = Sprite_Lookup(0);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->frameCount, 0);
  EXPECT_TRUE(sprite->masksPresent);
  // Both forms must cope with a frame count of zero, where wrapping the frame number has nothing
  // to divide by. They draw nothing and report nothing.
  sprite->DrawPlain(0, 10, 10);
  sprite->DrawTransformed(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_TRUE(Quads().empty());
  EXPECT_EQ(output.text.find("Error attempting"), std::string::npos);
}

// All cases share one sound start of a sprite record, and each adds its own ending with the frame
// list and the masks. The control case loads, so the failure of the others comes from their
// endings.
TEST_F(SpriteGameTest, DamagedRecordsFailTheLoad) {
  struct Case {
    const char* what;
    void (*damage)(gamedata::Record&);
    bool loads;
  };
  // With four bytes for each frame entry, 0x40000000 frames take 2^32 bytes, which wraps to 0 in
  // 32 bits. A length check done in 32 bits would let that count through.
  const Case cases[] = {
      {"the sound record (control)", [](gamedata::Record& r) { r.U32(0).U32(0); }, true},
      {"a frame count past the record", [](gamedata::Record& r) { r.U32(0x40000000u); }, false},
      {"a frame entry outside the file", [](gamedata::Record& r) { r.U32(1).U32(0x7FFFFFF0u).U32(0); }, false},
      {"masks longer than the file", [](gamedata::Record& r) { r.U32(0).U32(1000); }, false},
  };
  for (const Case& c : cases) {
    // A new writer for each case keeps the damaged record of one out of the file of the next.
    gamedata::Writer fresh;
    fresh.StandardChunks();
    gamedata::Record& r = fresh.Get("SPRT").AddListed();
    r.Str("Bad").I32(16).I32(16).I32(0).I32(15).I32(15).I32(0);
    r.U32(1).U32(0).U32(1).I32(0).U32(0).I32(0).I32(0);
    // The record stops just before its frame count here, and the case's function appends the rest.
    c.damage(r);
    // Load builds the file from the fixture's own writer, so the finished one is moved there.
    writer = std::move(fresh);
    EXPECT_EQ(Load(), c.loads) << c.what;
    // Clears what this case loaded or left half loaded, so that the next case starts from nothing.
    GameData_Reset();
  }
}

TEST_F(SpriteGameTest, BackgroundsTakeTheirSizeFromTheirEntry) {
  // The entry is 24 x 12 on a page of 64 x 64, so a size taken from the page would be noticed.
  const gamedata::Record& entry = Entry(0, 8, 0, 24, 12);
  writer.AddTexturePage(SpriteRawPage(64, 64, [](uint32_t, uint32_t) { return 0xFF00FF00u; }));
  gamedata::Background sky;
  sky.name = "Sky";
  sky.transparent = true;
  sky.entry = &entry;
  gamedata::AddBackground(writer, sky);
  writer.Get("BGND").ListNull();
  gamedata::Background none;
  // This background has no page entry. It still gets a valid slot and a name, unlike the null
  // entry before it.
  none.name = "None";
  gamedata::AddBackground(writer, none);
  ASSERT_TRUE(Load());

  ASSERT_EQ(Background_Count(), 3);
  CBackgroundImage* b = Background_Lookup(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetWidth(), 24);
  EXPECT_EQ(b->GetHeight(), 12);
  EXPECT_TRUE(b->GetTransparent());
  EXPECT_FALSE(Background_IndexValid(1));
  EXPECT_STREQ(Background_GetName(1), "<undefined>");
  EXPECT_EQ(Background_FindByName("None"), 2);

  // Without an entry: 0 x 0, draws nothing.
  CBackgroundImage* empty = Background_Lookup(2);
  EXPECT_EQ(empty->GetWidth(), 0);
  empty->Draw(0, 0);
  empty->DrawExt(0, 0, 2, 2, 30, 0xFFFFFF, 1);
  EXPECT_TRUE(Quads().empty());

  int32_t width = 0, height = 0;
  // Instance code asks for background sizes through this hook. It returns true and fills in both
  // values for a loaded background, and returns false for the empty slot.
  ASSERT_TRUE(Instance_SpriteHooks().backgroundSize(0, &width, &height));
  EXPECT_EQ(width, 24);
  EXPECT_EQ(height, 12);
  EXPECT_FALSE(Instance_SpriteHooks().backgroundSize(1, &width, &height));
}
