// The writer's resource records, read back with the loader's bounds-checked cursor.
#include "Game_Load_Fixture.h"
#include "gamedata/Writer_Resources.h"

namespace {

using namespace gamedata;

// The header goes in before a caller adds a resource, since the layout of an object's record
// depends on its version.
Writer WithVersion(uint8_t version) {
  Writer writer;
  Header header;
  header.version = version;
  writer.SetHeader(header);
  return writer;
}

// The first entry of a chunk's top list.
uint32_t FirstRecord(const ChunkBlock& block, Writer& writer, const char* id) {
  uint32_t record = 0;
  // The chunk starts with its list's count, so the offset of the first record is the word 4 bytes
  // in.
  block.ReadU32(writer.Find(id)->FileOffset() + 4, record);
  return record;
}

TEST(ChunkWriterTest, ObjectRecordFollowsTheHeaderVersion) {
  // One version for each layout read below: 5 skips both version branches, 6 takes only the outer
  // one, 13 takes both.
  for (uint8_t version : {5, 6, 13}) {
    SCOPED_TRACE(static_cast<int>(version));
    Writer writer = WithVersion(version);
    Object object;
    object.name = "obj_player";
    object.sprite = 3;
    object.depth = -10;
    object.points = {{1, 2}, {3, 4}};
    object.events[3].push_back(Event{2, 7, "speed = 1"});
    AddObject(writer, object);
    ChunkBlock block(writer.Build());
    ChunkCursor c(block, FirstRecord(block, writer, "OBJT"));
    EXPECT_STREQ(c.String(), "obj_player");
    EXPECT_EQ(c.I32(), 3);
    c.Skip(2 * 4);
    EXPECT_EQ(c.I32(), -10);
    c.Skip(3 * 4);
    if (version >= 6) {
      c.Skip(8 * 4);
      EXPECT_EQ(c.U32(), 2u);  // point count
      if (version >= 9) c.Skip(3 * 4);
      EXPECT_EQ(c.F32(), 1.0f);
      // Two points make four floats; the first was just read, so skipping three leaves the cursor
      // on the event lists.
      c.Skip(3 * 4);
    }
    std::vector<uint32_t> lists = c.OffsetList();
    // All twelve lists are written though only number 3 has an event, so a list's position gives
    // its event type.
    ASSERT_EQ(lists.size(), 12u);
    ChunkCursor step(block, lists[3]);
    std::vector<uint32_t> events = step.OffsetList();
    ASSERT_EQ(events.size(), 1u);
    ChunkCursor event(block, events[0]);
    EXPECT_EQ(event.U32(), 2u);
    std::vector<uint32_t> actions = event.OffsetList();
    ASSERT_EQ(actions.size(), 1u);
    // The 7 is word 8 of the action; reading it and skipping six more leads to the string's word,
    // 15.
    ChunkCursor action(block, actions[0] + 8 * 4);
    EXPECT_EQ(action.I32(), 7);
    action.Skip(6 * 4);
    EXPECT_STREQ(action.String(), "speed = 1");
    EXPECT_TRUE(c.Ok() && event.Ok() && action.Ok());
  }
}

TEST(ChunkWriterTest, RoomListsAndPhysicsWords) {
  Writer writer = WithVersion(13);
  Room room;
  room.name = "rm_menu";
  room.backgrounds[2].index = 5;
  room.instances.push_back(RoomInstance{64, 32, 1, 100007, -1, 1, 1, 0xFFFFFFFF, 0});
  room.gravityY = 9.8f;
  AddRoom(writer, room);
  ChunkBlock block(writer.Build());
  ChunkCursor c(block, FirstRecord(block, writer, "ROOM"));
  EXPECT_STREQ(c.String(), "rm_menu");
  c.Skip(9 * 4);
  // The room holds only the offset of this list, so a temporary cursor reads the list while `c`
  // stays in the record.
  std::vector<uint32_t> backgrounds = ChunkCursor(block, c.Offset()).OffsetList();
  c.Skip(4);
  std::vector<uint32_t> instances = ChunkCursor(block, c.Offset()).OffsetList();
  c.Skip(4 + 5 * 4 + 4);
  EXPECT_EQ(c.F32(), 9.8f);
  ASSERT_EQ(backgrounds.size(), 8u);
  int32_t index = 0;
  // Only slot 2 was set, yet it keeps its place among the eight; its index is the third word.
  block.ReadI32(backgrounds[2] + 8, index);
  EXPECT_EQ(index, 5);
  ASSERT_EQ(instances.size(), 1u);
  int32_t id = 0;
  block.ReadI32(instances[0] + 12, id);
  EXPECT_EQ(id, 100007);
  EXPECT_TRUE(c.Ok());
}

TEST(ChunkWriterTest, SpriteMasksArePackedRowsLeftmostPixelHighBit) {
  Writer writer;
  Sprite sprite;
  sprite.name = "spr";
  sprite.width = 10;
  sprite.height = 2;
  std::vector<uint8_t> mask(20, 0);
  mask[0] = 1;       // (0, 0)
  // Masks come in with one byte per pixel, row by row, so (9, 1) is byte 19.
  mask[10 + 9] = 1;  // (9, 1)
  sprite.masks = {mask};
  AddSprite(writer, sprite);
  ChunkBlock block(writer.Build());
  uint32_t record = FirstRecord(block, writer, "SPRT");
  uint32_t maskCount = 0;
  block.ReadU32(record + 60, maskCount);
  EXPECT_EQ(maskCount, 1u);
  const uint8_t* rows = block.Bytes(record + 64, 4);
  ASSERT_NE(rows, nullptr);
  // Ten pixels need two bytes a row. Pixel 0 is the top bit of its byte, 0x80; pixel 9 is the
  // second bit of its row's second byte, 0x40.
  EXPECT_EQ((std::vector<uint8_t>(rows, rows + 4)), (std::vector<uint8_t>{0x80, 0x00, 0x00, 0x40}));
}

TEST(ChunkWriterTest, FontChunkEndsWithTheCodePageTable) {
  Writer writer;
  Font font;
  font.name = "fnt";
  font.glyphs = {Glyph{65, 1, 2, 3, 4, 5, 6}};
  AddFont(writer, font);
  ChunkBlock block(writer.Build());
  const Chunk* chunk = writer.Find("FONT");
  uint16_t euro = 0, a = 0;
  // The table is 256 entries of two bytes, hence 512 back from the chunk's end; entry 0x80 lies
  // 256 bytes into it.
  block.ReadU16(chunk->FileOffset() + chunk->Length() - 512 + 0x80 * 2, euro);
  block.ReadU16(chunk->FileOffset() + chunk->Length() - 512 + 'a' * 2, a);
  EXPECT_EQ(euro, 0x20ACu);
  EXPECT_EQ(a, 'a');
  ChunkCursor c(block, FirstRecord(block, writer, "FONT") + 20);
  EXPECT_EQ(c.U32(), 32u | 4u << 24);  // first character, anti-aliasing 3 stored as 4
  c.Skip(16);
  std::vector<uint32_t> glyphs = c.OffsetList();
  ASSERT_EQ(glyphs.size(), 1u);
  int16_t shift = 0;
  // Glyph fields are 16 bits each, so byte 10 is the sixth, given as 5 above.
  block.ReadI16(glyphs[0] + 10, shift);
  EXPECT_EQ(shift, 5);
}

}  // namespace
