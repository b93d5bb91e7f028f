// Fonts made from sprites at run time: the characters from the code-page table or given directly,
// the added space, proportional advances, and drawing frame by frame.
#include "Font_Fixture.h"

namespace {

std::vector<uint16_t> Codes(const CFontQV* font) {
  std::vector<uint16_t> out;
  for (const FontGlyph& g : font->Glyphs()) out.push_back(g.code);
  return out;
}

}  // namespace

TEST_F(FontTest, SpriteFontFromFirstCharacterWithFixedAdvance) {
  int32_t sprite = StripSprite(6, 8, 3);
  const CFontQV* font = Font_Lookup(Font_AddSprite(sprite, 32, false, 1));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(Codes(font), (std::vector<uint16_t>{32, 33, 34}));  // 32 is there: no space added
  for (const FontGlyph& g : font->Glyphs()) {
    EXPECT_EQ(g.shift, 7);
    EXPECT_EQ(g.offset, 0);
    EXPECT_EQ(g.height, 8);
  }
  EXPECT_EQ(font->GetFirst(), 32);
  EXPECT_EQ(font->GetLast(), 35);
  EXPECT_EQ(font->GetMaxHeight(), 8);
  EXPECT_STREQ(Font_GetName(0), "__newfont0");
}

TEST_F(FontTest, SpriteFontFromMapAddsASpaceAsWideAsTheWidestCharacter) {
  // Frames on the game's page: their opaque extents are their trimmed target columns [1, 4) and
  // [0, 5).
  writer.AddTexturePage(SpriteRawPage(64, 64, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }));
  auto frame = [&](int16_t targetX, int16_t targetWidth) -> const gamedata::Record& {
    gamedata::PageEntry e;
    e.sourceWidth = targetWidth, e.sourceHeight = 8;
    e.targetX = targetX, e.targetWidth = targetWidth, e.targetHeight = 8;
    e.boundingWidth = 6, e.boundingHeight = 8;
    return writer.AddPageEntry(e);
  };
  gamedata::Sprite five;
  five.name = "letters";
  five.width = 6, five.height = 8;
  five.frames = {&frame(1, 3), &frame(0, 5), &frame(0, 6), &frame(0, 6), &frame(0, 6)};
  gamedata::AddSprite(writer, five);
  ASSERT_TRUE(Load()) << GameData_LastError();

  const CFontQV* font = Font_Lookup(Font_AddSpriteExt(0, "AB", true, 2));
  ASSERT_EQ(Codes(font), (std::vector<uint16_t>{32, 65, 66}));
  const FontGlyph* a = font->FindGlyph('A');
  const FontGlyph* b = font->FindGlyph('B');
  EXPECT_EQ(a->width, 0);  // the frame number
  EXPECT_EQ(b->width, 1);
  EXPECT_EQ(a->shift, 2 + 3);
  EXPECT_EQ(a->offset, -1);
  EXPECT_EQ(b->shift, 2 + 5);
  EXPECT_EQ(font->FindGlyph(' ')->shift, 7);
}

TEST_F(FontTest, SpriteFontCharactersGoThroughTheCodePageOnlyWhenAdded) {
  int32_t one = StripSprite(4, 4, 1);
  struct Case {
    const char* what;
    int32_t font;
    std::vector<uint16_t> codes;
  };
  int32_t added = Font_AddSprite(one, 128, false, 0);
  int32_t replaced = Font_AddSprite(one, 65, false, 0);
  ASSERT_TRUE(Font_ReplaceSprite(replaced, one, 128, false, 0));
  int32_t four = StripSprite(4, 4, 4);
  // Past the end of the 256-entry table the codes stand for themselves.
  int32_t beyond = Font_AddSprite(four, 254, false, 0);
  const Case cases[] = {
      {"added: the euro sign", added, {32, 8364}},
      {"replaced: the code itself", replaced, {32, 128}},
      {"added across the table's end", beyond, {32, 254, 255, 256, 257}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Codes(Font_Lookup(c.font)), c.codes);
  }
  EXPECT_FALSE(Font_ReplaceSprite(9, one, 32, false, 0));
}

TEST_F(FontTest, ASpriteFontOfAMissingSpriteHasNoGlyphsAndDrawsNothing) {
  int32_t index = Font_AddSpriteExt(42, "AB", false, 0);
  CFontQV* font = Font_Lookup(index);
  EXPECT_EQ(font->GetGlyphCount(), 0);
  EXPECT_EQ(font->TextWidth(u"AB"), 0);
  device->ClearLog();
  font->Draw(0, 0, u"AB", 0xFFFFFF, 1.0);
  EXPECT_TRUE(Quads().empty());
  EXPECT_TRUE(Font_Remove(index));
  EXPECT_FALSE(Font_Remove(index));
  EXPECT_FALSE(Font_IndexValid(index));
}

TEST_F(FontTest, ASpriteFontDrawsOneFramePerCharacterAndSkipsTheSpace) {
  int32_t sprite = StripSprite(6, 8, 2);
  CFontQV* font = Font_Lookup(Font_AddSpriteExt(sprite, "AB", false, 1));
  device->ClearLog();
  font->Draw(10, 20, u"A B?A", 0xFFFFFF, 1.0);
  auto quads = Quads();
  ASSERT_EQ(quads.size(), 3u);
  // Pens: A at 10, space to 17, B at 24, ? has no glyph, A at 31.
  EXPECT_FLOAT_EQ(quads[0][0].x, 10.0f);
  EXPECT_FLOAT_EQ(quads[1][0].x, 24.0f);
  EXPECT_FLOAT_EQ(quads[2][0].x, 31.0f);
  EXPECT_FLOAT_EQ(quads[0][0].y, 20.0f);
}

// The added space advances as far as the others, backwards too where the separation makes every
// advance negative; a character the font lacks measures as the space.
TEST_F(FontTest, AProportionalFontOfOnePixelFramesAdvancesEachByTheSeparation) {
  const uint32_t pixels[] = {0x00FFFFFFu, 0xFFFFFFFFu};  // transparent, opaque
  int32_t sprite = Sprite_AppendEmpty();
  Sprite_Lookup(sprite)->LoadFromPixels(reinterpret_cast<const uint8_t*>(pixels), 2, 1, 2, false, false, false, 0, 0,
                                        true);
  for (int separation : {3, -2}) {
    SCOPED_TRACE(separation);
    CFontQV* font = Font_Lookup(Font_AddSpriteExt(sprite, "AB", true, separation));
    for (char16_t c : u"AB ") {
      if (!c) continue;
      EXPECT_EQ(font->FindGlyph(c)->shift, separation) << char(c);
    }
    EXPECT_EQ(font->FindGlyph('A')->offset, 0);
    EXPECT_EQ(font->FindGlyph('B')->offset, 0);
    EXPECT_EQ(font->TextWidth(u"A?B"), 3 * separation);
    device->ClearLog();
    font->Draw(20, 4, u"A B", 0xFFFFFF, 1.0);
    auto quads = Quads();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[0][0].x, 20.0f);
    EXPECT_FLOAT_EQ(quads[1][0].x, 20.0f + 2 * separation);
  }
}
