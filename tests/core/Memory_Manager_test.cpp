/*
 * Checks how the memory manager grows blocks, counts them, marks text lengths and applies its
 * limit, then how the consoles write to standard output, a log file or memory. A block reports the
 * size asked for, while the byte counter may also include a reserve held for growth. Counters are
 * compared with a reading taken at the start, as other blocks may be in use. The limit and the log
 * files are process-wide, so tests reset them.
 */
#include "core/Memory_Manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/Console_Log.h"
#include "core/values/Value_Script.h"

namespace {

TEST(MemoryManager, ReAllocNeverShrinksAndZeroesGrowth) {
  void* p = MEM_ALLOC(100, true);
  EXPECT_EQ(MEM_REALLOC(p, 50), p);
  EXPECT_EQ(MemoryManager::GetSize(p), 100u);
  MemoryManager::Free(p);

  auto* small = static_cast<uint8_t*>(MEM_ALLOC(16, false));
  std::memset(small, 0xAB, 16);
  int64_t blocks = MemoryManager::BlocksInUse();
  auto* big = static_cast<uint8_t*>(MEM_REALLOC(small, 32));
  EXPECT_NE(big, small);
  // The old block is given back when its contents move, so the count stays the same.
  EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(big[i], 0xAB);
  for (int i = 16; i < 32; ++i) EXPECT_EQ(big[i], 0);
  MemoryManager::Free(big);
}

// Arrays grow a few slots at a time; every step must keep the contents, zero the new bytes and
// account for what is held, whether it moved the block or grew into its reserve.
TEST(MemoryManager, StepwiseGrowthKeepsContentsAndCounts) {
  int64_t bytes = MemoryManager::BytesInUse(), blocks = MemoryManager::BlocksInUse();
  auto* p = static_cast<uint8_t*>(MEM_ALLOC(16, false));
  std::memset(p, 1, 16);
  size_t size = 16;
  int moves = 0;
  for (int step = 0; step < 2000; ++step) {
    auto* grown = static_cast<uint8_t*>(MEM_REALLOC(p, size + 16));
    if (grown != p) ++moves;
    p = grown;
    ASSERT_EQ(MemoryManager::GetSize(p), size + 16);
    for (size_t i = size; i < size + 16; ++i) ASSERT_EQ(p[i], 0) << i;
    // Each step writes a value from 2 to 251, which differs from the 0 of new bytes and the 1 of
    // the first 16.
    std::memset(p + size, static_cast<int>(step % 250 + 2), 16);
    size += 16;
  }
  for (size_t i = 0; i < 16; ++i) ASSERT_EQ(p[i], 1);
  // Works back from the offset to the step: byte 40 is in 16-byte group 2, written at step 1, so
  // it holds 3.
  for (size_t i = 16; i < size; ++i) ASSERT_EQ(p[i], static_cast<uint8_t>((i / 16 - 1) % 250 + 2)) << i;
  EXPECT_LT(moves, 40);  // geometric: a handful of moves, not one per step
  EXPECT_EQ(MemoryManager::BlocksInUse() - blocks, 1);
  // At least and not exactly, because a reserve kept for later growth counts as held.
  EXPECT_GE(MemoryManager::BytesInUse() - bytes, static_cast<int64_t>(size));
  MemoryManager::Free(p);
  EXPECT_EQ(MemoryManager::BytesInUse(), bytes);
  EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

// Large blocks are grown by the system allocator rather than copied: contents, zeroed growth and
// the counters must come out as for a moved block.
TEST(MemoryManager, LargeGrowthKeepsContentsAndCounts) {
  int64_t bytes = MemoryManager::BytesInUse(), blocks = MemoryManager::BlocksInUse();
  size_t size = 100 * 1000;
  auto* p = static_cast<uint8_t*>(MEM_ALLOC(size, false));
  // Values run from 1 to 251, so none looks like zeroed growth. As 251 is prime, the pattern does
  // not line up with power-of-two sizes, which could hide a misplaced copy.
  for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(i % 251 + 1);
  for (size_t next : {300 * 1000, 700 * 1000, 1500 * 1000, 3100 * 1000}) {
    p = static_cast<uint8_t*>(MEM_REALLOC(p, next));
    ASSERT_EQ(MemoryManager::GetSize(p), next);
    for (size_t i = size; i < next; ++i) ASSERT_EQ(p[i], 0) << i;
    for (size_t i = size; i < next; ++i) p[i] = static_cast<uint8_t>(i % 251 + 1);
    size = next;
    EXPECT_EQ(MemoryManager::BlocksInUse() - blocks, 1);
    EXPECT_GE(MemoryManager::BytesInUse() - bytes, static_cast<int64_t>(size));
  }
  for (size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], static_cast<uint8_t>(i % 251 + 1)) << i;
  MemoryManager::Free(p);
  EXPECT_EQ(MemoryManager::BytesInUse(), bytes);
  EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
}

// A block marked with its text's length loses the mark whenever its text may have changed length:
// grown, asked for less, or given a shorter text in place by a copy.
TEST(MemoryManager, TextLengthMarkLastsOnlyWhileTheTextIsUnchanged) {
  size_t length = 0;
  ScriptValue value = ScriptValue_String("abcdef");
  MemoryManager::MarkTextLength(value.text);
  ASSERT_TRUE(MemoryManager::MarkedTextLength(value.text, &length));
  EXPECT_EQ(length, 6u);
  ScriptValue shorter = ScriptValue_String("q");
  // "q" fits the 7 bytes taken for "abcdef", so the copy writes into that block, and its size is
  // still 7 at the end.
  ScriptValue_Copy(&value, &shorter);
  EXPECT_STREQ(value.text, "q");
  EXPECT_FALSE(MemoryManager::MarkedTextLength(value.text, &length));

  MemoryManager::MarkTextLength(value.text);
  value.text = static_cast<char*>(MEM_REALLOC(value.text, 4));
  EXPECT_FALSE(MemoryManager::MarkedTextLength(value.text, &length));
  MemoryManager::MarkTextLength(value.text);
  // Asking for less leaves the block at its size, but the mark goes anyway, as the caller may be
  // about to store a shorter text.
  value.text = static_cast<char*>(MEM_REALLOC(value.text, 2));
  EXPECT_FALSE(MemoryManager::MarkedTextLength(value.text, &length));
  EXPECT_EQ(MemoryManager::GetSize(value.text), 7u);
  ScriptValue_Free(&value);
  ScriptValue_Free(&shorter);
}

TEST(MemoryManager, TheLimitDecidesWhatCanBeHad) {
  EXPECT_TRUE(MemoryManager::CanHave(1 << 20));
  MemoryManager::SetLimit(static_cast<uint64_t>(MemoryManager::BytesInUse()) + 4096);
  // Exactly 4096 bytes are left under the limit, so a request for that many fits and one byte more
  // does not.
  EXPECT_TRUE(MemoryManager::CanHave(4096));
  EXPECT_FALSE(MemoryManager::CanHave(4097));
  // The low 32 bits of this size are 0, so a request narrowed to 32 bits would pass by mistake.
  EXPECT_FALSE(MemoryManager::CanHave(uint64_t{1} << 62));
  // A limit of 0 lifts it, so a request far above the 4096 bytes passes again.
  MemoryManager::SetLimit(0);
  EXPECT_TRUE(MemoryManager::CanHave(1 << 20));
}

TEST(MemoryManager, CountersAndForeignPointers) {
  int64_t bytes = MemoryManager::BytesInUse(), blocks = MemoryManager::BlocksInUse();
  void* a = MEM_ALLOC(10, false);
  void* b = MEM_ALLOC(20, false);
  MemoryManager::Free(a);
  // Only the 20 bytes asked for are counted, with nothing added for the block's own bookkeeping.
  EXPECT_EQ(MemoryManager::BytesInUse() - bytes, 20);
  EXPECT_EQ(MemoryManager::BlocksInUse() - blocks, 1);
  MemoryManager::Free(b);

  void* foreign = std::malloc(32);
  // A pointer from malloc was never counted, so passing it to Free must leave the counter alone.
  MemoryManager::Free(foreign);
  EXPECT_EQ(MemoryManager::BytesInUse(), bytes);
  EXPECT_EQ(MEM_ALLOC(0, true), nullptr);
  EXPECT_EQ(MEM_REALLOC(nullptr, 0), nullptr);
}

TEST(MemoryManagerDeathTest, HugeRequestTakesTheOutOfMemoryPath) {
  // 1 << 31 is 2147483648, one more than a signed 32-bit size can hold.
  EXPECT_EXIT(MEM_ALLOC(size_t{1} << 31, false), testing::ExitedWithCode(255), "Out of Memory!");
}

// A log file that cannot be written is said once on the standard output, which keeps every line.
TEST(Console, ALogFileThatCannotBeWrittenIsSaidOnce) {
  Console_SetOutputLogFile("/nonexistent-folder/output.log");
  testing::internal::CaptureStdout();
  g_pConsoleOutput->Log("first\n");
  g_pConsoleOutput->Log("second\n");
  std::string printed = testing::internal::GetCapturedStdout();
  Console_SetOutputLogFile("");
  EXPECT_EQ(printed, "first\nCannot add to the log file /nonexistent-folder/output.log: No such file or directory\n"
                     "second\n");
}

TEST(Console, LongLinesAreCutInTheLogFileOnly) {
  char path[] = "/tmp/console_logXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only the new file's path is needed, as the console is given the path and not the descriptor.
  close(fd);
  Console_SetErrorLogFile(path);
  std::string longText(5000, 'x');
  testing::internal::CaptureStdout();
  g_pConsoleError->Log("%s", longText.c_str());
  std::string printed = testing::internal::GetCapturedStdout();
  g_pConsoleOutput->Log("not in the error file\n");
  Console_SetErrorLogFile("");
  EXPECT_EQ(printed.size(), 5000u);
  FILE* f = std::fopen(path, "rb");
  ASSERT_NE(f, nullptr);
  // Larger than the 5000 characters logged, so an uncut line would show. The 4095 expected below
  // make 4096 bytes with a terminator.
  std::string contents(6000, '\0');
  contents.resize(std::fread(contents.data(), 1, contents.size(), f));
  std::fclose(f);
  std::remove(path);
  EXPECT_EQ(contents.size(), 4095u);
}

TEST(Console, ErrStreamGrowsPastItsCapacity) {
  TErrStreamConsole stream;
  std::string piece(10000, 'y');
  for (int i = 0; i < 15; ++i) stream.Log("%s", piece.c_str());
  EXPECT_EQ(std::strlen(stream.Text()), 150000u);
  // Fifteen pieces of 10000 fill 150000 bytes, and the terminator needs one more.
  EXPECT_GT(stream.Capacity(), 150000);
}

}  // namespace
