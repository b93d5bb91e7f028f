// Fonts read from game files: the record, empty slots and names, the code-page table at the end of
// the chunk, damaged records, and one line drawn from the font's page.
#include <cstring>

#include "Font_Fixture.h"

namespace {

// Each glyph lists code, x, y, width, height, shift and offset, so '!' is 3 x 10 at (2, 1) within
// the font's image and advances the pen by 5. Only the address of `entry` is kept, so that record
// must outlive the returned font.
gamedata::Font Font0(const gamedata::Record& entry) {
  gamedata::Font f;
  f.name = "font0";
  f.face = "Gulim";
  f.size = 12;
  f.first = 32;
  f.charset = 1;
  f.last = 127;
  f.entry = &entry;
  f.glyphs = {{33, 2, 1, 3, 10, 5, 1}, {65, 6, 0, 5, 14, 6, 0}};
  return f;
}

// The offset of the chunk `id` in a built file, and its length.
bool FindChunk(const std::vector<uint8_t>& file, const char* id, uint32_t* offset, uint32_t* length) {
  // Starts at 8 to step over the outer header. Every chunk is a 4-byte id, a 4-byte length and
  // then the payload; the condition keeps both header fields inside the file before they are read.
  for (size_t at = 8; at + 8 <= file.size();) {
    uint32_t size;
    std::memcpy(&size, &file[at + 4], 4);
    if (std::memcmp(&file[at], id, 4) == 0) {
      *offset = static_cast<uint32_t>(at + 8);
      *length = size;
      return true;
    }
    // The length excludes the chunk's own header: a chunk at 8 with length 20 is followed by one
    // at 36.
    at += 8 + size;
  }
  return false;
}

}  // namespace

TEST_F(FontTest, RecordsLoadWithNamesEmptySlotsAndGlyphs) {
  const gamedata::Record& entry = Entry(0, 8, 4, 32, 16);
  writer.AddTexturePage(SpriteRawPage(64, 64, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }));
  gamedata::AddFont(writer, Font0(entry));
  // A null entry in the list still takes an index, hence the count of 2 with slot 1 invalid.
  writer.Get("FONT").ListNull();
  ASSERT_TRUE(Load()) << GameData_LastError();

  ASSERT_EQ(Font_Count(), 2);
  EXPECT_TRUE(Font_IndexValid(0));
  EXPECT_FALSE(Font_IndexValid(1));
  EXPECT_STREQ(Font_GetName(0), "font0");
  EXPECT_STREQ(Font_GetName(1), "<undefined>");
  EXPECT_STREQ(Font_GetName(-1), "<undefined>");
  EXPECT_EQ(Font_FindByName("font0"), 0);
  EXPECT_EQ(Font_FindByName("font1"), -1);
  const CFontQV* font = Font_Lookup(0);
  EXPECT_STREQ(font->GetFontName(), "Gulim");
  EXPECT_EQ(font->GetSize(), 12);
  EXPECT_EQ(font->GetFirst(), 32);
  EXPECT_EQ(font->GetLast(), 127);
  EXPECT_EQ(font->GetCharset(), 1u);
  EXPECT_EQ(font->GetAntialias(), 3u);
  EXPECT_EQ(font->GetGlyphCount(), 2);
  // The taller of the two glyphs, 10 and 14.
  EXPECT_EQ(font->GetMaxHeight(), 14);
  ASSERT_NE(font->FindGlyph(65), nullptr);
  EXPECT_EQ(font->FindGlyph(65)->x, 6);
  EXPECT_EQ(font->FindGlyph(66), nullptr);
  // A character without a glyph measures as the first glyph's advance.
  EXPECT_EQ(font->TextWidth(u"!?A"), 5 + 5 + 6);
  EXPECT_EQ(Font_CodePageLookup(0x80), 0x20ACu);
}

TEST_F(FontTest, ALineIsOneBatchAndAMissingCharacterLeavesThePen) {
  const gamedata::Record& entry = Entry(0, 8, 4, 32, 16);
  writer.AddTexturePage(SpriteRawPage(64, 64, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }));
  gamedata::AddFont(writer, Font0(entry));
  ASSERT_TRUE(Load()) << GameData_LastError();
  // Drops what was recorded so far, so the counts below cover this one line of text.
  device->ClearLog();

  Font_Lookup(0)->Draw(100, 50, u"!?A", 0x0000FF, 1.0);
  auto quads = Quads();
  ASSERT_EQ(Draws().size(), 1u);
  // The missing '?' still fills a quad, with its vertices zeroed so that it covers nothing.
  ASSERT_EQ(quads.size(), 3u);
  const std::vector<Vertex24>& bang = quads[0];
  EXPECT_FLOAT_EQ(bang[0].x, 100.5f);  // pen + offset - 0.5
  EXPECT_FLOAT_EQ(bang[0].y, 49.5f);
  EXPECT_FLOAT_EQ(bang[2].x, 104.5f);  // + width + 0.5
  EXPECT_FLOAT_EQ(bang[2].y, 60.5f);
  // Image at 8 plus glyph at 2, widened by half a texel like the position: 4 pixels, 100.5 to
  // 104.5, show 4 texels, 9.5 to 13.5.
  EXPECT_FLOAT_EQ(bang[0].u, (8 + 2 - 0.5f) / 64);
  EXPECT_FLOAT_EQ(bang[0].v, (4 + 1 - 0.5f) / 64);
  EXPECT_FLOAT_EQ(bang[2].u, (8 + 2 + 3 + 0.5f) / 64);
  // The text colour holds red in its low byte, while the vertex has alpha on top and red next.
  EXPECT_EQ(bang[0].colour, 0xFFFF0000u);
  for (const Vertex24& v : quads[1]) {
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.u, 0.0f);
  }
  // 100 + 5 - 0.5: drawing gives '?' no advance, although TextWidth counts 5 for it.
  EXPECT_FLOAT_EQ(quads[2][0].x, 104.5f);  // the pen moved by 5 only
}

TEST_F(FontTest, TheCodePageTableIsReadFromTheEndOfTheChunk) {
  writer.AddTexturePage(SpriteRawPage(64, 64, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }));
  gamedata::AddFont(writer, Font0(Entry(0, 0, 0, 8, 8)));
  std::vector<uint8_t> file = writer.Build();
  uint32_t offset = 0, length = 0;
  ASSERT_TRUE(FindChunk(file, "FONT", &offset, &length));
  // Character 0x41 of this game's table is the code point 0x3A9.
  file[offset + length - 512 + 0x41 * 2] = 0xA9;
  // The table is 256 entries of two bytes, low byte first, so entry 0x41 lies 130 bytes into the
  // last 512.
  file[offset + length - 512 + 0x41 * 2 + 1] = 0x03;
  GameData_Block() = ChunkBlock(file);
  ASSERT_TRUE(Runner_ReadHeaderChunks() && LoadGameData()) << GameData_LastError();

  EXPECT_EQ(Font_CodePageLookup(0x41), 0x3A9u);
  EXPECT_EQ(Font_CodePageLookup(0x42), 0x42u);
  Font_ResetTable();
  EXPECT_EQ(Font_CodePageLookup(0x41), 0x41u);  // the standard table again
}

TEST_F(FontTest, DamagedRecordsFailTheLoad) {
  struct Case {
    const char* what;
    uint32_t glyphCount;
    uint32_t glyphOffset;
    bool loads;
  };
  // The first case shows that the other fields load, so the failures come from the glyph list.
  // 0x40000000 offsets of 4 bytes make 2^32, which is 0 in 32-bit arithmetic.
  const Case cases[] = {
      {"the same record without glyphs", 0, 0, true},
      {"a glyph count larger than the file", 0x40000000u, 0, false},
      {"a glyph record outside the file", 1, 0xFFFFFF00u, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new writer for each case, or the earlier cases' records would stay in the FONT list.
    writer = gamedata::Writer();
    writer.StandardChunks();
    gamedata::Record& record = writer.Get("FONT").AddListed();
    record.Str("bad").Null().I32(12).U32(0).U32(0).U32(32).I32(127).Null().F32(1).F32(1).U32(c.glyphCount);
    if (c.glyphOffset) record.U32(c.glyphOffset);
    EXPECT_EQ(Load(), c.loads);
    GameData_Reset();
  }
}
