// The SOND and AUDO readers of both sound systems over hand-made blocks that break one rule each.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/Audio_Sound.h"
#include "audio/Sound_Main.h"
#include "core/Console_Log.h"

namespace {

class Quiet : public tagIConsole {
 public:
  void Log(const char*, ...) override {}
};

// A block: 64 bytes of text ("snd.wav" at 4), then one SOND entry at 64, then an AUDO entry at 100.
std::vector<uint8_t> Block(const uint32_t (&entry)[9], uint32_t audoLength) {
  // The block is 112 bytes: the AUDO length takes 100 to 103, which leaves 8 bytes, 104 to 111,
  // for the data. A length of 8 therefore just fits and 9 runs one byte past the end.
  std::vector<uint8_t> bytes(112, 0);
  std::memcpy(bytes.data() + 4, "snd.wav", 8);
  std::memcpy(bytes.data() + 64, entry, sizeof entry);
  std::memcpy(bytes.data() + 100, &audoLength, 4);
  return bytes;
}

class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = g_pConsoleOutput;
    g_pConsoleOutput = &quiet;
  }
  // The console is put back last, after both systems are emptied. The quiet one is a member of the
  // fixture, so the global must not go on pointing at it.
  void TearDown() override {
    Audio_FreeSounds();
    Sound_Clear();
    g_pConsoleOutput = saved;
  }
  Quiet quiet;
  tagIConsole* saved = nullptr;
};

TEST_F(RecordsTest, BadEntriesFailBothReaders) {
  const uint32_t good[9] = {4, 101, 0, 4, 0, 0x3F800000u, 0, 1, 0};
  uint32_t badText[9] = {4, 101, 0, 999, 0, 0x3F800000u, 0, 1, 0};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t entry;
    bool ok;
  };
  // An entry is 36 bytes: at 64 it ends at 100, inside the block, while at 90 it would end at 126,
  // past the 112 there are. In the second case only the file name offset, 999, is out of range.
  const Case cases[] = {
      {"a good entry", Block(good, 8), 64, true},
      {"a file name outside the block", Block(badText, 8), 64, false},
      {"an entry running past the block", Block(good, 8), 90, false},
  };
  for (const Case& c : cases) {
    ChunkBlock block(c.bytes);
    ChunkPayload sond{ChunkSpan{}, {c.entry}};
    EXPECT_EQ(Audio_Load(block, sond), c.ok) << c.what;
    EXPECT_EQ(Sound_Init(block, sond), c.ok) << c.what;
  }
}

TEST_F(RecordsTest, AudoLengthsAreCheckedAgainstTheBlock) {
  const uint32_t entry[9] = {4, 101, 0, 4, 0, 0x3F800000u, 0, 1, 0};
  struct Case {
    uint32_t length;
    bool ok;
  };
  // Added to the data's offset in 32 bits, 0xFFFFFFFF would wrap, 104 becoming 103, and look like
  // an end inside the block, so it is tried beside the plain overrun of 9. A length of 0 is valid
  // and gives an empty entry.
  for (const Case& c : {Case{8, true}, Case{9, false}, Case{0xFFFFFFFFu, false}, Case{0, true}}) {
    ChunkBlock block(Block(entry, c.length));
    ChunkPayload sond{ChunkSpan{}, {64}};
    ChunkPayload audo{ChunkSpan{}, {100}};
    ASSERT_TRUE(Audio_Load(block, sond));
    ASSERT_TRUE(Sound_Init(block, sond));
    EXPECT_EQ(Audio_WAVs(block, audo), c.ok) << c.length;
    EXPECT_EQ(Wave_Init(block, audo), c.ok) << c.length;
    if (c.ok) {
      EXPECT_EQ(Audio_GetSound(0)->audoEntry.size(), c.length);
      EXPECT_EQ(Sound_Get(0)->audoEntry.size(), c.length);
    }
  }
}

TEST_F(RecordsTest, NullOffsetsLeaveEmptyIndices) {
  const uint32_t entry[9] = {4, 101, 0, 4, 0, 0x3F800000u, 0, 1, 0};
  ChunkBlock block(Block(entry, 8));
  // A zero offset still takes a place in the list: the count is 2 and the real entry has index 1,
  // not 0.
  ChunkPayload sond{ChunkSpan{}, {0, 64}};
  ASSERT_TRUE(Audio_Load(block, sond));
  ASSERT_TRUE(Sound_Init(block, sond));
  EXPECT_EQ(Audio_SoundCount(), 2);
  EXPECT_EQ(Audio_GetSound(0), nullptr);
  EXPECT_NE(Audio_GetSound(1), nullptr);
  EXPECT_EQ(Audio_FindSound("snd"), 1);
  EXPECT_FALSE(Sound_Exists(0));
  EXPECT_EQ(Sound_Find("snd.wav"), 1);  // the legacy name is the entry's name
}

}  // namespace
