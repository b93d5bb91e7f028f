/*
 * Exercises a growable byte stream: raw and typed reads and writes, seeking, hex text, copying or
 * attaching another stream's bytes, unscrambling and loading from a file. Reading and writing
 * share one position, so a test that writes and then reads back moves the position first. Texts
 * handed out by the stream are allocated for the caller, who frees them through MemoryManager.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "File_Test_Fixture.h"
#include "core/Memory_Manager.h"
#include "library/Stream_Byte.h"

namespace {

std::string Hex(const CByteStream& s) {
  char* text = nullptr;
  s.ToHex(&text);
  std::string out = text ? text : "<null>";
  MemoryManager::Free(text);
  return out;
}

TEST(ByteStream, WriteGrowsToTwiceOrWhatIsNeeded) {
  CByteStream s(0);
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(s.Write(bytes, 5), 5);
  EXPECT_EQ(s.GetSize(), 5);
  EXPECT_EQ(s.Write(bytes, 1), 1);
  // GetSize gives the capacity, not the bytes written. The first write grew it from 0 to the 5
  // needed; the sixth byte doubles it to 10, as that is more than the 6 needed.
  EXPECT_EQ(s.GetSize(), 10);
  EXPECT_EQ(s.Write(bytes, 0), 0);
  EXPECT_EQ(s.Write(nullptr, 3), 0);
  EXPECT_EQ(Hex(s), "010203040501");
}

TEST(ByteStream, TypedValuesAndHex) {
  CByteStream s;
  s.WriteInt(1);
  EXPECT_EQ(Hex(s), "01000000");
  s.WriteDouble(1.0);
  s.WriteString("ab");
  s.WriteString("");
  // Numbers are little-endian, and a text is a four-byte length followed by its bytes without a
  // terminator, so the empty text is four zero bytes.
  EXPECT_EQ(Hex(s), "01000000000000000000F03F02000000616200000000");
  s.SetPosition(0);
  EXPECT_EQ(s.ReadInt(), 1);
  EXPECT_EQ(s.ReadDouble(), 1.0);
  char* ab = s.ReadString();
  EXPECT_STREQ(ab, "ab");
  MemoryManager::Free(ab);
  EXPECT_EQ(s.ReadString(), nullptr) << "an empty text reads back as null";
  // 4 + 8 + (4 + 2) + 4 = 22: the empty text's length word is consumed as well.
  EXPECT_EQ(s.GetPosition(), 22);
  CByteStream empty;
  EXPECT_EQ(Hex(empty), "<null>");
}

TEST(ByteStream, ReadsNeverLeaveTheData) {
  CByteStream s;
  s.WriteInt(7);
  EXPECT_EQ(s.ReadInt(), 0) << "at the capacity";
  EXPECT_EQ(s.GetPosition(), 4);
  s.SetPosition(2);
  EXPECT_EQ(s.ReadInt(), 0) << "two bytes are not an int";
  // A read that finds too few bytes still moves on to the end, here from 2 to 4.
  EXPECT_EQ(s.GetPosition(), 4);
  s.SetPosition(-8);
  uint8_t buf[4] = {9, 9, 9, 9};
  EXPECT_EQ(s.Read(buf, 4), 0);
  EXPECT_EQ(s.ReadDouble(), 0.0);
  s.SetPosition(-2);
  EXPECT_EQ(s.Write(buf, 4), 0) << "a negative position has nowhere to write";
  s.SetPosition(0);
  // The buffer holds 4 bytes although 100 are asked for, so the read has to stop at the stream's
  // end or it would run past buf.
  EXPECT_EQ(s.Read(buf, 100), 4);

  // A length word that promises more than is left gives what there is, zero-filled.
  CByteStream t;
  t.WriteInt(10);
  t.Write("xyz", 3);
  t.SetPosition(0);
  char* text = t.ReadString();
  EXPECT_STREQ(text, "xyz");
  // The block is sized by the length word, 10 characters and a terminator, not by the three bytes
  // written.
  EXPECT_EQ(MemoryManager::GetSize(text), 11u);
  MemoryManager::Free(text);
}

TEST(ByteStream, SeekWhences) {
  CByteStream s(16);
  // Whence 2 counts from the size, 16 - 4 = 12; whence 1 from the position, 12 + 3 = 15. An
  // unknown one, such as 7 below, leaves the position alone.
  EXPECT_EQ(s.Seek(-4, 2), 12);
  EXPECT_EQ(s.Seek(3, 1), 15);
  EXPECT_EQ(s.Seek(2, 0), 2);
  EXPECT_EQ(s.Seek(9, 7), 2);
}

// The odd last digit of "12345" is dropped, and in "0G12" the 0G is passed over, leaving 12.
TEST(ByteStream, FromHexCountsWholeDigitPairs) {
  struct Case {
    const char* text;
    int64_t size;
    const char* hex;
  } cases[] = {{"01ab", 2, "01AB"}, {"12345", 2, "1234"}, {"0G12", 1, "12"}, {"", 0, "<null>"}};
  for (const Case& c : cases) {
    CByteStream s;
    s.FromHex(c.text);
    EXPECT_EQ(s.GetSize(), c.size) << c.text;
    s.SetPosition(s.GetSize());
    EXPECT_EQ(Hex(s), c.hex) << c.text;
  }
}

TEST(ByteStream, CopyFromWholeAttachedAndPart) {
  CByteStream source;
  source.Write("abcdef", 6);
  source.SetPosition(2);

  CByteStream whole;
  // A length of 0 takes the whole source from its start, although its position is 2.
  EXPECT_EQ(whole.CopyFrom(&source, 0, false), 6);
  EXPECT_EQ(source.GetPosition(), 6);
  EXPECT_EQ(Hex(whole), "616263646566");

  source.SetPosition(1);
  CByteStream part;
  EXPECT_EQ(part.CopyFrom(&source, 100, false), 5) << "cut to what the source has";
  EXPECT_EQ(source.GetPosition(), 6);

  source.SetPosition(2);
  // Attached, the view points into the source's memory, so the source must outlive it.
  auto* view = new CByteStream();
  EXPECT_EQ(view->CopyFrom(&source, 3, true), 3);
  EXPECT_EQ(view->GetData(), source.GetData() + 2);
  EXPECT_EQ(Hex(*view), "636465");
  CByteStream::Delete(view);  // must not free the source's memory
  EXPECT_EQ(source.GetData()[0], 'a');
}

TEST(ByteStream, UnscrambleInvertsItsPermutation) {
  uint8_t table[256];
  CByteStream::BuildUnscrambleTable(1234, table);
  bool seen[256] = {};
  for (int i = 0; i < 256; ++i) seen[table[i]] = true;
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(seen[i]) << "a permutation";

  uint8_t scramble[256];
  // Inverting the table gives the encoder: if table[i] is p, then scramble[p] is i, and looking i
  // up in the table brings p back. This needs the permutation checked above.
  for (int i = 0; i < 256; ++i) scramble[table[i]] = static_cast<uint8_t>(i);
  const char plain[] = "show_message(\"hi\")";
  CByteStream s;
  for (size_t i = 0; i < sizeof plain - 1; ++i) {
    uint8_t b = scramble[static_cast<uint8_t>(plain[i])];
    s.Write(&b, 1);
  }
  s.Unscramble(1234, 0, 0);
  EXPECT_EQ(std::memcmp(s.GetData(), plain, sizeof plain - 1), 0);
}

}  // namespace

namespace {

class ByteStreamFile : public FileAreas {};

TEST_F(ByteStreamFile, LoadFileReadsTheSaveAreaFirstAfterTheSkip) {
  Write(game + "/data.bin", "bundle-bytes");
  Write(save + "/data.bin", "save-bytes");
  Write(game + "/only.bin", "xyz");
  CByteStream s;
  s.SetPosition(3);
  // Skipping 5 of "save-bytes" leaves "bytes"; the bundle's copy would have given "e-bytes".
  ASSERT_TRUE(s.LoadFile("data.bin", 5));
  EXPECT_EQ(s.GetSize(), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetData()), 5), "bytes");
  EXPECT_EQ(s.GetPosition(), 3) << "the position is left alone";
  ASSERT_TRUE(s.LoadFile("only.bin", 0));
  EXPECT_EQ(s.GetSize(), 3);
  EXPECT_TRUE(s.LoadFile("only.bin", 3));
  EXPECT_EQ(s.GetSize(), 0);
  EXPECT_FALSE(s.LoadFile("only.bin", 4)) << "a skip past the end is refused";
  EXPECT_FALSE(s.LoadFile("missing.bin", 0));
  EXPECT_FALSE(s.LoadFile("../outside/x", 0));
}

}  // namespace
