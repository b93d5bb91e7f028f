// The game-data block a debugger client receives, read back word by word.
#include <gtest/gtest.h>

#include <cstring>

#include "core/vm/Code_Debug.h"
#include "library/Buffer_Interface.h"
#include "world/World_Fixture.h"
#include "shell/debugger/Debug_GameData.h"
#include "world/gamedata/Game_Load.h"

namespace {

// Reads the block as the client does.
class Reader {
 public:
  // The size is the write position, not the buffer's capacity, so the 1024 bytes the test
  // allocates do not hide a block that comes out short or long.
  explicit Reader(IBuffer& buffer) : m_data(buffer.GetData()), m_size(static_cast<size_t>(buffer.GetPosition())) {}
  // A read past the end gives 0 but still moves the position on. The loops therefore carry on
  // without touching foreign memory, and the overrun shows at the end, where AtEnd compares for
  // equality.
  uint32_t U32() {
    uint32_t v = 0;
    if (m_at + 4 <= m_size) std::memcpy(&v, m_data + m_at, 4);
    m_at += 4;
    return v;
  }
  std::string Text() {
    uint32_t length = U32();
    std::string text;
    if (length >= 1 && m_at + length <= m_size) {
      text.assign(reinterpret_cast<const char*>(m_data + m_at), length - 1);
      EXPECT_EQ(m_data[m_at + length - 1], 0);
    }
    m_at += length;
    return text;
  }
  void Skip(size_t n) { m_at += n; }
  bool AtEnd() const { return m_at == m_size; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

class DebugGameDataTest : public WorldTest {};

TEST_F(DebugGameDataTest, TheBlockListsCodeObjectsEventsScriptsAndNames) {
  gamedata::Writer writer = NewGame();
  gamedata::CodeBuilder step;
  step.PushString("").Popz(gamedata::kTypeString).Exit();
  writer.AddCode("obj_busy_Step_0", step);
  gamedata::ObjectRecord idle, busy;
  idle.name = "obj_idle";
  busy.name = "obj_busy";
  busy.solid = true;
  busy.events = {{3, 0, 0, ""}};
  gamedata::AddObject(writer, idle);
  gamedata::AddObject(writer, busy);
  Load(writer);
  ASSERT_TRUE(Object_Prepare());

  Buffer_Standard buffer(1024, BUFFER_GROW, 1);
  DebugGameData_Write(&buffer);
  Reader r(buffer);
  // Five little-endian words, 20 bytes in all: the second is 0x2C, or 44, and the third is 2. The
  // size assertion comes first so that a shorter block stops the test before the comparison.
  const uint8_t head[] = {0xDE, 0xC0, 0x11, 0xBE, 0x2C, 0, 0, 0, 2, 0, 0, 0, 0x5F, 0x52, 0x45, 0x56, 1, 0, 0, 0};
  ASSERT_GE(buffer.GetPosition(), 20);
  EXPECT_EQ(std::memcmp(buffer.GetData(), head, sizeof head), 0);
  r.Skip(20);

  EXPECT_EQ(r.U32(), kDebugTagCode);
  uint32_t codes = r.U32();
  EXPECT_EQ(codes, static_cast<uint32_t>(Code_IndexedCount()));
  for (uint32_t i = 0; i < codes; ++i) {
    r.U32();
    r.Text();
    uint32_t length = r.U32();
    EXPECT_EQ(length % 4, 0u);
    r.Skip(length);
  }

  EXPECT_EQ(r.U32(), kDebugTagObjects);
  EXPECT_EQ(r.U32(), 2u);
  uint32_t stepLocation = 0;
  // Objects come in the order they were added. Both have flag value 2, and the solid one adds bit
  // 0, which makes 3.
  for (const char* name : {"obj_idle", "obj_busy"}) {
    r.U32();
    uint32_t flags = r.U32();
    r.Skip(16);
    EXPECT_EQ(r.Text(), name);
    EXPECT_EQ(flags, std::strcmp(name, "obj_busy") == 0 ? 3u : 2u);
    // Each of the eleven event types has its own count, even when it is zero. Only obj_busy at
    // type 3 has an entry, from the record {3, 0, 0}.
    for (int type = 0; type < 11; ++type) {
      uint32_t count = r.U32();
      EXPECT_EQ(count, std::strcmp(name, "obj_busy") == 0 && type == 3 ? 1u : 0u) << name << " " << type;
      for (uint32_t e = 0; e < count; ++e) {
        EXPECT_EQ(r.U32(), 0u);  // event number
        EXPECT_EQ(r.U32(), 0u);  // code index
        // Kept for the check after the loops, which turns this word back into a code buffer and an
        // offset.
        stepLocation = r.U32();
        EXPECT_EQ(r.Text(), "obj_busy_Step_0");
      }
    }
  }
  // The location names the step code's first instruction; the word after it is an operand.
  VMBuffer* code = nullptr;
  int32_t offset = -1;
  EXPECT_TRUE(VM_ResolveLocation(stepLocation, &code, &offset));
  EXPECT_EQ(offset, 0);
  EXPECT_FALSE(VM_ResolveLocation(stepLocation + 4, &code, &offset));

  // Scripts are read by the shell's chunk reader, which this world does not install.
  EXPECT_EQ(r.U32(), kDebugTagScripts);
  EXPECT_EQ(r.U32(), 0u);

  EXPECT_EQ(r.U32(), kDebugTagFunctions);
  for (int list = 0; list < 2; ++list) {
    uint32_t count = r.U32();
    for (uint32_t i = 0; i < count; ++i) r.Text();
  }
  uint32_t names = r.U32();
  // Names carry their ids, which run on without gaps from 100000, so the third entry must be
  // 100002.
  for (uint32_t i = 0; i < names; ++i) {
    EXPECT_EQ(r.U32(), 100000u + i);
    r.Text();
  }
  r.U32();
  uint32_t strings = r.U32();
  EXPECT_EQ(strings, GameData_StringCount());
  bool empty = false;
  for (uint32_t i = 0; i < strings; ++i) {
    EXPECT_EQ(r.U32(), i);
    // Text() stands on the left of the || so that it runs on every pass. The other way round, the
    // first empty string would stop the reading and put every later word out of step.
    empty = r.Text().empty() || empty;
  }
  EXPECT_TRUE(empty);  // the empty constant travels as L = 1 and a zero
  // Holds only if each length and count above was consumed exactly; one word too many or too few
  // anywhere fails here.
  EXPECT_TRUE(r.AtEnd());
}

}  // namespace
