/*
 * Pins down the general buffer in its fixed, grow and wrap kinds: how values are converted and
 * laid out, how the position moves, and what happens at the end of the memory. Typed reads and
 * writes first pad the position to the alignment and then advance it, whereas peek, poke and fill
 * leave it where it was. Tests therefore seek back to 0 before reading what they wrote. Small
 * helpers wrap the script values, freeing any string they carry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/Memory_Manager.h"
#include "library/Buffer_Interface.h"

namespace {

using BufferPtr = std::unique_ptr<IBuffer>;

// The caller owns the new buffer through the pointer.
BufferPtr Make(int32_t size, int32_t kind, int32_t alignment) {
  return BufferPtr(Buffer_New(size, kind, alignment));
}

// Widens the bytes to ints so they compare with plain number lists.
std::vector<int> Bytes(const IBuffer& b) {
  return std::vector<int>(b.GetData(), b.GetData() + b.GetSize());
}

// Reads one item and hands back its real (strings are freed).
double ReadReal(IBuffer& b, int32_t type, int* result = nullptr) {
  ScriptValue v{};
  int r = b.Read(type, v);
  // The result code is optional, for tests that care only about the value.
  if (result) *result = r;
  double real = v.real;
  ScriptValue_Free(&v);
  return real;
}

std::string ReadText(IBuffer& b) {
  ScriptValue v{};
  EXPECT_EQ(b.Read(BUFFER_STRING, v), kBufferOk);
  EXPECT_TRUE(v.IsString());
  // Copies the text out before the script value that holds it is freed.
  std::string text = v.text ? v.text : "<null>";
  ScriptValue_Free(&v);
  return text;
}

int WriteReal(IBuffer& b, int32_t type, double real) { return b.Write(type, ScriptValue_Real(real)); }

int WriteText(IBuffer& b, const char* text) {
  ScriptValue v = ScriptValue_String(text);
  int r = b.Write(BUFFER_STRING, v);
  // The value can go as soon as the write returns, because the characters are then in the buffer.
  ScriptValue_Free(&v);
  return r;
}

TEST(BufferStandard, AlignmentIsTheNextPowerOfTwoUpTo1024) {
  const struct {
    // Rounded up to a power of two: 3 becomes 4 and 600 becomes 1024. Larger requests stop at
    // 1024, and zero or negative ones count as 1.
    int32_t requested, actual;
  } cases[] = {{1, 1}, {3, 4}, {4, 4}, {600, 1024}, {1024, 1024}, {2000, 1024}, {0, 1}, {-8, 1}};
  for (const auto& c : cases) {
    BufferPtr b = Make(8, BUFFER_FIXED, c.requested);
    EXPECT_EQ(b->GetAlignment(), c.actual) << c.requested;
    // The memory itself starts at an aligned address, not just the offsets within it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b->GetData()) % uintptr_t(c.actual), 0u);
  }
}

TEST(BufferStandard, TypesRoundTripWithTheirConversions) {
  const struct {
    int32_t type;
    // Fractions are cut towards zero and integers keep their low bits: 300.9 becomes 300, then 300
    // - 256 = 44. A bool is true only above 0.5.
    double written, readBack;
  } cases[] = {
      {BUFFER_U8, 300.9, 44},          {BUFFER_U8, -1, 255},
      {BUFFER_S8, 255, -1},            {BUFFER_U16, 65537, 1},
      {BUFFER_S16, 40000, 40000 - 65536}, {BUFFER_U32, -1, 4294967295.0},
      {BUFFER_U32, 4294967296.0 + 5, 5}, {BUFFER_S32, -7.9, -7},
      {BUFFER_S32, 3e9, -2147483648.0},  // out of range: the x86 indefinite integer
      {BUFFER_S32, NAN, -2147483648.0},  {BUFFER_F32, 0.1, double(0.1f)},
      {BUFFER_F64, 0.1, 0.1},          {BUFFER_BOOL, 0.5, 0},
      {BUFFER_BOOL, 0.51, 1},
  };
  for (const auto& c : cases) {
    BufferPtr b = Make(16, BUFFER_FIXED, 1);
    EXPECT_EQ(WriteReal(*b, c.type, c.written), kBufferOk);
    // With alignment 1 there is no padding, so the position equals the item's size.
    EXPECT_EQ(b->GetPosition(), Buffer_TypeSize(c.type));
    b->Seek(0, 0);
    EXPECT_EQ(ReadReal(*b, c.type), c.readBack) << "type " << c.type << " value " << c.written;
  }
}

TEST(BufferStandard, LittleEndianLayout) {
  BufferPtr b = Make(8, BUFFER_FIXED, 1);
  WriteReal(*b, BUFFER_U32, 0x11223344);
  WriteReal(*b, BUFFER_S16, -2);
  // The lowest byte comes first, and -2 as 16 bits is 0xFFFE, stored as FE FF.
  EXPECT_EQ(Bytes(*b), (std::vector<int>{0x44, 0x33, 0x22, 0x11, 0xFE, 0xFF, 0, 0}));
}

TEST(BufferStandard, UnsupportedTypes) {
  BufferPtr b = Make(8, BUFFER_FIXED, 1);
  EXPECT_EQ(WriteReal(*b, BUFFER_F16, 1), kBufferUnsupportedType);
  EXPECT_EQ(WriteReal(*b, 12, 1), kBufferUnsupportedType);
  // Refused writes leave the position alone, unlike the half-float read below.
  EXPECT_EQ(b->GetPosition(), 0);
  int result;
  EXPECT_EQ(ReadReal(*b, BUFFER_F16, &result), 0);
  EXPECT_EQ(result, kBufferUnsupportedType);
  EXPECT_EQ(b->GetPosition(), 2);  // a half float is skipped
  EXPECT_EQ(ReadReal(*b, 0, &result), 0);
  EXPECT_EQ(result, kBufferUnsupportedType);
  // A string has no fixed size, so it reports 0, as an unknown type does.
  EXPECT_EQ(Buffer_TypeSize(BUFFER_STRING), 0);
  EXPECT_EQ(Buffer_TypeSize(BUFFER_F16), 2);
  EXPECT_EQ(Buffer_TypeSize(-1), 0);
}

TEST(BufferStandard, FixedBufferEnds) {
  BufferPtr b = Make(4, BUFFER_FIXED, 1);
  // An item may end exactly at the end, which leaves the position equal to the size.
  EXPECT_EQ(WriteReal(*b, BUFFER_U32, 1), kBufferOk);
  EXPECT_EQ(b->GetPosition(), 4);
  EXPECT_EQ(WriteReal(*b, BUFFER_U8, 1), kBufferNoRoom);

  b->Seek(2, 0);  // the last byte
  EXPECT_EQ(WriteReal(*b, BUFFER_U16, 1), kBufferNoRoom);  // does not fit in the last byte
  int result;
  // A read that runs past the end hands its marker back as the value, while the result code still
  // says OK. Callers have to look at the value.
  EXPECT_EQ(ReadReal(*b, BUFFER_U16, &result), kBufferReadPastEnd);
  EXPECT_EQ(result, kBufferOk);
  EXPECT_EQ(b->GetPosition(), 3);

  BufferPtr odd = Make(9, 7, 1);  // an unknown kind behaves as fixed
  // Place 8 is the last of nine bytes, so a two-byte item cannot fit and the unknown kind does not
  // grow.
  odd->Seek(0, 8);
  EXPECT_EQ(WriteReal(*odd, BUFFER_U16, 1), kBufferNoRoom);
}

TEST(BufferStandard, AlignmentPadsBeforeEveryTypedItem) {
  BufferPtr b = Make(16, BUFFER_FIXED, 4);
  WriteReal(*b, BUFFER_U8, 1);
  WriteReal(*b, BUFFER_U8, 2);
  // The first byte leaves the position at 1; the second is padded to 4 and ends at 5.
  EXPECT_EQ(b->GetPosition(), 5);
  EXPECT_EQ(b->GetData()[4], 2);
  // A failed write still moves to the aligned place.
  b->Seek(0, 13);
  EXPECT_EQ(WriteReal(*b, BUFFER_F64, 1), kBufferNoRoom);
  EXPECT_EQ(b->GetPosition(), 16);
}

TEST(BufferStandard, GrowBufferDoubles) {
  BufferPtr bytes = Make(4, BUFFER_GROW, 1);
  // The fourth byte fills the buffer and already triggers the doubling, while a 32-bit item that
  // fits exactly does not.
  for (int i = 0; i < 4; ++i) WriteReal(*bytes, BUFFER_U8, i);
  EXPECT_EQ(bytes->GetSize(), 8);  // bytes keep room ahead of them
  BufferPtr word = Make(4, BUFFER_GROW, 1);
  WriteReal(*word, BUFFER_U32, 7);
  EXPECT_EQ(word->GetSize(), 4);
  // 4 + 8 = 12 bytes are needed, so the size doubles from 4 to 8 to 16.
  WriteReal(*word, BUFFER_F64, 1.5);
  EXPECT_EQ(word->GetSize(), 16);
  word->Seek(0, 0);
  EXPECT_EQ(ReadReal(*word, BUFFER_U32), 7);
  EXPECT_EQ(ReadReal(*word, BUFFER_F64), 1.5);

  BufferPtr emptied = Make(4, BUFFER_GROW, 1);
  // Doubling 0 gives 0, so growth from an empty buffer needs a path of its own, for single bytes
  // as well.
  emptied->Resize(0);
  EXPECT_EQ(WriteReal(*emptied, BUFFER_U32, 9), kBufferOk);
  EXPECT_GE(emptied->GetSize(), 4);
  BufferPtr emptiedBytes = Make(4, BUFFER_GROW, 1);
  emptiedBytes->Resize(0);
  EXPECT_EQ(WriteReal(*emptiedBytes, BUFFER_U8, 9), kBufferOk);
  EXPECT_EQ(emptiedBytes->GetData()[0], 9);

  BufferPtr negative = Make(-5, BUFFER_GROW, 1);  // a negative size counts as 0
  EXPECT_EQ(negative->GetSize(), 0);
  EXPECT_EQ(WriteReal(*negative, BUFFER_S16, -2), kBufferOk);
  EXPECT_EQ(negative->GetSize(), 2);
}

TEST(BufferStandard, WrapBufferCarriesAlignmentAcrossWraps) {
  BufferPtr b = Make(6, BUFFER_WRAP, 4);
  WriteReal(*b, BUFFER_U32, 0x04030201);
  EXPECT_EQ(b->GetPosition(), 4);
  // Starts at 4: bytes 5 and 6 end the buffer, 7 and 8 continue at 0. The position is now 2, but
  // the stream offset is 8. Adding the wrap offset of 2 gives 4, again a multiple of the
  // alignment, so the next item needs no padding.
  WriteReal(*b, BUFFER_U32, 0x08070605);
  EXPECT_EQ(b->GetPosition(), 2);
  EXPECT_EQ(b->GetWrapOffset(), 2);
  EXPECT_EQ(Bytes(*b), (std::vector<int>{7, 8, 3, 4, 5, 6}));
  WriteReal(*b, BUFFER_U8, 9);  // stream offset 8 is aligned: position 2
  EXPECT_EQ(b->GetData()[2], 9);
  EXPECT_EQ(b->GetPosition(), 3);
}

TEST(BufferStandard, WrapReadStraddlesTheEnd) {
  BufferPtr b = Make(4, BUFFER_WRAP, 1);
  b->Poke(0, BUFFER_U8, ScriptValue_Real(0x12));
  b->Poke(3, BUFFER_U8, ScriptValue_Real(0x34));
  b->Seek(0, 3);
  // The low byte 0x34 comes from place 3 and the high byte 0x12 from place 0.
  EXPECT_EQ(ReadReal(*b, BUFFER_U16), 0x1234);
  EXPECT_EQ(b->GetPosition(), 1);
}

TEST(BufferStandard, Strings) {
  BufferPtr b = Make(8, BUFFER_FIXED, 1);
  EXPECT_EQ(WriteText(*b, "abc"), kBufferOk);
  // Three characters and the closing zero.
  EXPECT_EQ(b->GetPosition(), 4);
  // Needs six bytes with its zero, but four are left.
  EXPECT_EQ(WriteText(*b, "defgh"), kBufferNoRoom);
  b->Seek(0, 0);
  EXPECT_EQ(ReadText(*b), "abc");
  EXPECT_EQ(b->GetPosition(), 4);

  // No zero before the end: the text ends with the buffer.
  BufferPtr full = Make(3, BUFFER_FIXED, 1);
  for (int i = 0; i < 3; ++i) WriteReal(*full, BUFFER_U8, 'x');
  full->Seek(0, 0);
  EXPECT_EQ(ReadText(*full), "xxx");
  EXPECT_EQ(full->GetPosition(), 3);
}

TEST(BufferStandard, NullAndEmptyTextsStayDistinct) {
  BufferPtr b = Make(16, BUFFER_GROW, 1);
  // A null text takes two bytes and an empty one a single byte, which lets reading tell them
  // apart.
  b->WriteString(nullptr);
  EXPECT_EQ(b->GetPosition(), 2);
  b->WriteString("");
  EXPECT_EQ(b->GetPosition(), 3);
  b->WriteString("hi");
  b->Seek(0, 0);
  EXPECT_EQ(b->ReadString(), nullptr);
  char* empty = b->ReadString();
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  char* hi = b->ReadString();
  EXPECT_STREQ(hi, "hi");
  // Strings that were read belong to the caller; the null one needs no freeing.
  MemoryManager::Free(empty);
  MemoryManager::Free(hi);

  BufferPtr small = Make(2, BUFFER_FIXED, 1);
  // Fills both bytes with non-zero values and leaves the position at the end.
  WriteReal(*small, BUFFER_U16, 0x4141);
  EXPECT_EQ(small->ReadString(), nullptr);  // at the end there is nothing to read
}

TEST(BufferStandard, Seek) {
  struct Case {
    // The start is where the position stands before the tested seek; the last field is where it
    // should end up.
    int32_t kind, size, start, base, offset, position;
  };
  // Base 0 counts from the start, 1 from the current position and 2 back from the end; an unknown
  // base leaves the position alone. Fixed buffers clamp, so base 2 gives 9 for offset 0 and 1 for
  // offset 1000. Wrap buffers take the remainder: 5 - 7 = -2 becomes 8. With INT32_MAX the sum
  // 2147483652 exceeds 32 bits and must still give 2.
  const Case cases[] = {
      {BUFFER_FIXED, 10, 0, 0, 4, 4},     {BUFFER_FIXED, 10, 0, 0, 10, 9},
      {BUFFER_FIXED, 10, 0, 0, -3, 0},    {BUFFER_FIXED, 10, 5, 1, 3, 8},
      {BUFFER_FIXED, 10, 5, 1, 30, 9},    {BUFFER_FIXED, 10, 5, 1, -30, 0},
      {BUFFER_FIXED, 10, 5, 2, 0, 9},     {BUFFER_FIXED, 10, 5, 2, 1000, 1},
      {BUFFER_FIXED, 10, 5, 2, -4, 9},    {BUFFER_FIXED, 10, 5, 9, 3, 5},
      {BUFFER_WRAP, 10, 5, 1, 7, 2},      {BUFFER_WRAP, 10, 5, 1, -7, 8},
      {BUFFER_WRAP, 10, 5, 1, -2000000005, 0}, {BUFFER_WRAP, 10, 5, 1, INT32_MAX, 2},
      {BUFFER_GROW, 0, 0, 0, 5, 0},       {BUFFER_WRAP, 0, 0, 1, -5, 0},
      {BUFFER_FIXED, 0, 0, 2, 0, 0},      {BUFFER_FIXED, 1, 0, 2, 0, 1},
  };
  for (const Case& c : cases) {
    BufferPtr b = Make(c.size, c.kind, 1);
    b->Seek(0, c.start);
    EXPECT_EQ(b->Seek(c.base, c.offset), c.position)
        << "kind " << c.kind << " size " << c.size << " base " << c.base << " offset " << c.offset;
  }
}

TEST(BufferStandard, WrapSeekBackUndoesTheWrapOffset) {
  BufferPtr b = Make(6, BUFFER_WRAP, 4);
  b->Seek(1, 8);  // one wrap forward: stream offset 8
  EXPECT_EQ(b->GetWrapOffset(), 2);
  // 2 - 8 = -6 crosses the start once, so the 6 mod 4 = 2 added by the forward wrap is taken off
  // again.
  b->Seek(1, -8);  // and back over the start again
  EXPECT_EQ(b->GetPosition(), 0);
  EXPECT_EQ(b->GetWrapOffset(), 0);
  b->Seek(1, -1);
  EXPECT_EQ(b->GetPosition(), 5);
  EXPECT_EQ(b->GetWrapOffset(), 2);  // (0 + 4 - 6 mod 4) mod 4
}

TEST(BufferStandard, PeekAndPoke) {
  BufferPtr b = Make(6, BUFFER_FIXED, 4);
  b->Seek(0, 3);
  ScriptValue text = ScriptValue_String("ab");
  // Poking ignores the alignment of 4 and writes at offset 1, closing zero included.
  b->Poke(1, BUFFER_STRING, text);
  ScriptValue_Free(&text);
  EXPECT_EQ(Bytes(*b), (std::vector<int>{0, 'a', 'b', 0, 0, 0}));
  EXPECT_EQ(b->GetPosition(), 3);

  b->Poke(5, BUFFER_U16, ScriptValue_Real(0xFFFF));  // would pass the end: nothing
  b->Poke(-1, BUFFER_U8, ScriptValue_Real(9));
  EXPECT_EQ(b->GetData()[5], 0);

  ScriptValue out = ScriptValue_String("held");  // an out value is freed before it is set
  b->Peek(1, BUFFER_U16, out);
  EXPECT_TRUE(out.IsReal());
  EXPECT_EQ(out.real, 'a' + 'b' * 256);
  // A string cannot be peeked, a half float is unsupported, and the last two places do not lie
  // wholly inside. Each gives 0.
  const int32_t noValue[][2] = {{1, BUFFER_STRING}, {0, BUFFER_F16}, {5, BUFFER_U16}, {-1, BUFFER_U8}};
  for (const auto& c : noValue) {
    b->Peek(c[0], c[1], out);
    EXPECT_EQ(out.real, 0) << c[0] << " " << c[1];
  }

  BufferPtr wrap = Make(4, BUFFER_WRAP, 1);
  // The low byte 1 goes to place 3 and the high byte 2 to place 0.
  wrap->Poke(7, BUFFER_U16, ScriptValue_Real(0x0201));  // 7 mod 4 = 3, straddling the end
  EXPECT_EQ(Bytes(*wrap), (std::vector<int>{2, 0, 0, 1}));
  wrap->Peek(3, BUFFER_U16, out);
  EXPECT_EQ(out.real, 0x0201);
}

TEST(BufferStandard, FillRepeatsAtAlignedPlaces) {
  BufferPtr b = Make(10, BUFFER_FIXED, 4);
  // The filler shows that the gaps between values, and the leftover last byte, are set to zero.
  std::fill(b->GetData(), b->GetData() + 10, 0xEE);
  b->Seek(0, 3);
  // Each value is padded to the next multiple of 4, so the sevens land at 0, 4 and 8.
  b->Fill(0, 10, BUFFER_U8, ScriptValue_Real(7), -1, true);
  EXPECT_EQ(Bytes(*b), (std::vector<int>{7, 0, 0, 0, 7, 0, 0, 0, 7, 0}));
  EXPECT_EQ(b->GetPosition(), 3);

  BufferPtr pairs = Make(8, BUFFER_FIXED, 1);
  pairs->Fill(1, -1, BUFFER_U16, ScriptValue_Real(0x0102), -1, true);
  // Seven bytes from offset 1: three values, the last byte has no room for a fourth.
  EXPECT_EQ(Bytes(*pairs), (std::vector<int>{0, 2, 1, 2, 1, 2, 1, 0}));

  BufferPtr wrap = Make(4, BUFFER_WRAP, 1);
  wrap->Fill(-2, 4, BUFFER_U8, ScriptValue_Real(5), -1, true);  // offset 2, around the end
  EXPECT_EQ(Bytes(*wrap), (std::vector<int>{5, 5, 5, 5}));

  BufferPtr texts = Make(7, BUFFER_FIXED, 1);
  ScriptValue ab = ScriptValue_String("ab");
  // Each text takes three bytes with its zero. Two fit in seven, and the last byte gets no partial
  // copy.
  texts->Fill(0, -1, BUFFER_STRING, ab, -1, true);
  ScriptValue_Free(&ab);
  EXPECT_EQ(Bytes(*texts), (std::vector<int>{'a', 'b', 0, 'a', 'b', 0, 0}));

  BufferPtr untouched = Make(4, BUFFER_FIXED, 1);
  untouched->Fill(4, -1, BUFFER_U8, ScriptValue_Real(1), -1, true);   // offset past the end
  untouched->Fill(0, -1, BUFFER_F16, ScriptValue_Real(1), -1, true);  // unsupported type
  EXPECT_EQ(Bytes(*untouched), (std::vector<int>{0, 0, 0, 0}));
  BufferPtr empty = Make(0, BUFFER_WRAP, 1);
  // A zero size leaves no remainder to take for the offset, and filling does not make the buffer
  // grow.
  empty->Fill(3, -1, BUFFER_U8, ScriptValue_Real(1), -1, true);
  EXPECT_EQ(empty->GetSize(), 0);
}

TEST(BufferStandard, ResizeKeepsBytesAndRefusesNegativeSizes) {
  BufferPtr b = Make(4, BUFFER_FIXED, 8);
  WriteReal(*b, BUFFER_U32, 0x01020304);
  b->Resize(6);
  EXPECT_EQ(Bytes(*b), (std::vector<int>{4, 3, 2, 1, 0, 0}));
  EXPECT_EQ(b->GetPosition(), 4);
  // The resized memory keeps the alignment of 8.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b->GetData()) % 8, 0u);
  b->Resize(-1);
  EXPECT_EQ(b->GetSize(), 6);
  b->Resize(2);
  EXPECT_EQ(Bytes(*b), (std::vector<int>{4, 3}));
  // The old position 4 lies beyond the two bytes left, so it returns to the start instead of
  // stopping at the new end.
  EXPECT_EQ(b->GetPosition(), 0);
}

TEST(BufferStandard, OverGivenMemory) {
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(4, true));
  {
    // The last argument says whether the buffer takes over the block. With false it writes
    // straight into the memory and leaves freeing to the owner.
    Buffer_Standard borrowed(block, 4, BUFFER_FIXED, 1, false);
    WriteReal(borrowed, BUFFER_U16, 0x0201);
    EXPECT_EQ(borrowed.GetData(), block);
  }
  EXPECT_EQ(block[0], 1);  // still ours after the buffer is gone
  int64_t blocks = MemoryManager::BlocksInUse();
  { Buffer_Standard owning(block, 4, BUFFER_FIXED, 1, true); }
  // Exactly one block fewer: the owning buffer freed the memory it was given, so the test must not
  // free it again.
  EXPECT_EQ(MemoryManager::BlocksInUse(), blocks - 1);
}

}  // namespace
