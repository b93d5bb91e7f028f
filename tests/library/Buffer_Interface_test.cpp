/*
 * Exercises the operations that work on ranges of a buffer: copying, extracting, base64, digests,
 * and saving to or loading from files. Most cases set up known bytes, run one operation and
 * compare the whole contents. What differs between kinds is the end of the buffer: grow buffers
 * extend, fixed ones cut the range, and wrap ones continue at the start. The file tests use a
 * fixture with separate game and save folders.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Memory_Manager.h"
#include "library/Buffer_Interface.h"
#include "File_Test_Fixture.h"

namespace {

using BufferPtr = std::unique_ptr<IBuffer>;

BufferPtr Make(int32_t size, int32_t kind, int32_t alignment = 1) {
  return BufferPtr(Buffer_New(size, kind, alignment));
}

// Fills the memory directly instead of writing items, so the position stays at 0 and a grow buffer
// keeps exactly this size.
BufferPtr MakeWith(const std::string& bytes, int32_t kind) {
  BufferPtr b = Make(int32_t(bytes.size()), kind);
  std::memcpy(b->GetData(), bytes.data(), bytes.size());
  return b;
}

// Takes the whole size whatever the position, and keeps zero bytes inside the text.
std::string Contents(const IBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.GetData()), size_t(b.GetSize()));
}

// Runs one of the string-producing operations and returns its text.
template <typename Op>
std::string TextOf(Op op) {
  // Starts as a real so that the string check proves the operation set it.
  ScriptValue out = ScriptValue_Real(5);
  op(out);
  EXPECT_TRUE(out.IsString());
  std::string text = out.text ? out.text : "<null>";
  ScriptValue_Free(&out);
  return text;
}

TEST(BufferCopy, IntoGrowFixedAndWrapDestinations) {
  BufferPtr source = MakeWith("abcdef", BUFFER_FIXED);

  BufferPtr grow = MakeWith("xy", BUFFER_GROW);
  // Three bytes at offset 1 need 4 in all, so the size goes from 2 to 4.
  source->Copy(1, 3, grow.get(), 1);
  EXPECT_EQ(Contents(*grow), "xbcd");  // resized to exactly what it needs

  BufferPtr fixed = MakeWith("....", BUFFER_FIXED);
  // A size of -1 means everything up to the end. Of the six bytes, two fit after offset 2.
  source->Copy(0, -1, fixed.get(), 2);
  EXPECT_EQ(Contents(*fixed), "..ab");  // cut at the end

  BufferPtr wrap = MakeWith("....", BUFFER_WRAP);
  // 6 mod 4 = 2, so "ab" fills places 2 and 3 and "c" lands at 0.
  source->Copy(0, 3, wrap.get(), 6);  // offset 2, continuing at the start
  EXPECT_EQ(Contents(*wrap), "c.ab");

  BufferPtr ring = MakeWith("abcd", BUFFER_WRAP);
  BufferPtr into = MakeWith("......", BUFFER_FIXED);
  // Offset -1 is the last byte, "d"; the other five follow from the start.
  ring->Copy(-1, 6, into.get(), 0);  // the source runs around its end too
  EXPECT_EQ(Contents(*into), "dabcda");

  BufferPtr empty(new Buffer_Standard());
  // Only two bytes remain from source offset 4, and the negative destination offset counts as 0.
  source->Copy(4, 10, empty.get(), -3);  // an empty buffer grows whatever its kind
  EXPECT_EQ(Contents(*empty), "ef");
  EXPECT_EQ(source->GetPosition(), 0);
}

TEST(BufferCopy, WithinOneBuffer) {
  BufferPtr b = MakeWith("abcdef", BUFFER_FIXED);
  b->Copy(0, 4, b.get(), 2);  // overlapping ranges copy as if through a snapshot
  EXPECT_EQ(Contents(*b), "ababcd");
  BufferPtr grow = MakeWith("abc", BUFFER_GROW);
  grow->Copy(0, 3, grow.get(), 3);  // growing must not lose the source bytes
  EXPECT_EQ(Contents(*grow), "abcabc");
}

TEST(BufferCopy, RefusedWithoutBytes) {
  const uint8_t bytes[] = {1, 2};
  BufferPtr fixed = Make(0, BUFFER_FIXED);
  BufferPtr wrap = Make(0, BUFFER_WRAP);
  // Each call lacks something a copy needs: source bytes, a source pointer, room in the wrap
  // destination, or a destination.
  EXPECT_FALSE(Buffer_CopyInto(fixed.get(), bytes, 0, 0, -1, 0, false, false, false));
  EXPECT_FALSE(Buffer_CopyInto(fixed.get(), nullptr, 2, 0, -1, 0, true, false, false));
  EXPECT_FALSE(Buffer_CopyInto(wrap.get(), bytes, 2, 0, -1, 0, false, true, false));
  EXPECT_FALSE(Buffer_CopyInto(nullptr, bytes, 2, 0, -1, 0, true, false, false));
  EXPECT_FALSE(fixed->CopyFromMemory(nullptr, 2, 0, -1, 0));
}

TEST(BufferCopy, ExtractBytesClampsTheRange) {
  BufferPtr b = MakeWith("abcdef", BUFFER_FIXED);
  const struct {
    int32_t offset, count;
    // An offset past the end falls back to the last byte, so (10, 4) gives "f". A negative one
    // becomes 0 without shortening the count, and a count of 0 succeeds with no bytes.
    const char* bytes;
  } cases[] = {{2, 2, "cd"}, {4, -1, "ef"}, {-5, 2, "ab"}, {10, 4, "f"}, {1, 99, "bcdef"}, {3, 0, ""}};
  for (const auto& c : cases) {
    uint8_t* data;
    int32_t length;
    ASSERT_TRUE(b->ExtractBytes(&data, &length, c.offset, c.count));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size_t(length)), c.bytes) << c.offset;
    // The extracted block belongs to the caller.
    MemoryManager::Free(data);
  }
  uint8_t* data;
  int32_t length;
  EXPECT_FALSE(Make(0, BUFFER_GROW)->ExtractBytes(&data, &length, 0, -1));
}

TEST(BufferCodecs, Base64EncodeAndDecode) {
  BufferPtr b = MakeWith("abcd", BUFFER_FIXED);
  EXPECT_EQ(TextOf([&](ScriptValue& out) { b->Base64Encode(out, 0, -1); }), "YWJjZA==");
  EXPECT_EQ(TextOf([&](ScriptValue& out) { b->Base64Encode(out, 1, 2); }), "YmM=");
  BufferPtr empty(new Buffer_Standard());
  EXPECT_EQ(TextOf([&](ScriptValue& out) { empty->Base64Encode(out, 0, -1); }), "");

  EXPECT_FALSE(empty->Base64Decode(nullptr, 0, -1));
}

// Decoding places a whole scratch block of (text length x 3 / 4) + 4 bytes: the decoded bytes,
// then zeros. Each kind of buffer takes it as it takes any copy; the position stays.
TEST(BufferCodecs, Base64DecodePlacesTheWholeScratchBlock) {
  // Non-zero filler, so that the zeros placed after the decoded bytes can be told from bytes left
  // alone.
  const std::string ones(8, '\1');
  struct Case {
    const char* label;
    std::string before;  // "" : the empty buffer
    int32_t kind, position;
    const char* text;
    int32_t offset, size;
    // Built with explicit lengths where it holds zeros, since a plain literal would stop at the
    // first one.
    std::string after;
  };
  // Eight characters give 8 x 3 / 4 + 4 = 10 bytes: five decoded and five zeros. In the wrap case
  // seven bytes start at 6, so "ab" ends the buffer, five zeros fill places 0 to 4, and place 5
  // keeps its 1.
  const Case cases[] = {
      {"into the empty buffer", "", BUFFER_GROW, 0, "YWJjZGU=", 0, -1, std::string("abcde\0\0\0\0\0", 10)},
      {"nothing decodes", "", BUFFER_GROW, 0, "*", 0, -1, std::string(4, '\0')},
      {"the empty text", "", BUFFER_GROW, 0, "", 0, -1, std::string(4, '\0')},
      {"grown to fit", "xy", BUFFER_GROW, 1, "YWJj", 1, -1, std::string("xabc\0\0\0\0", 8)},
      {"a grow buffer never shrinks", "xxxxxxxxxxxx", BUFFER_GROW, 5, "YWI=", 2, -1,
       std::string("xxab\0\0\0\0\0xxx", 12)},
      {"a negative offset is 0", "xy", BUFFER_GROW, 0, "YWI=", -3, -1, std::string("ab\0\0\0\0\0", 7)},
      {"only as many as asked", "xy", BUFFER_GROW, 0, "YWJj", 1, 2, "xab"},
      {"fixed: cut at the end", ones, BUFFER_FIXED, 4, "YWI=", 3, -1, std::string("\1\1\1ab\0\0\0", 8)},
      {"fixed: an offset past the end", ones, BUFFER_FIXED, 0, "YWI=", 20, -1, std::string(7, '\1') + "a"},
      {"wrap: around the end", ones, BUFFER_WRAP, 3, "YWI=", 6, -1, std::string("\0\0\0\0\0\1ab", 8)},
      {"fast: as fixed", ones, BUFFER_FAST, 0, "YWI=", 5, -1, std::string("\1\1\1\1\1ab\0", 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BufferPtr b = c.before.empty() ? BufferPtr(new Buffer_Standard()) : MakeWith(c.before, c.kind);
    if (c.position) b->Seek(0, c.position);
    EXPECT_TRUE(b->Base64Decode(c.text, c.offset, c.size));
    EXPECT_EQ(Contents(*b), c.after);
    EXPECT_EQ(b->GetPosition(), c.position);
  }
}

TEST(BufferCodecs, DigestsOfRanges) {
  BufferPtr b = MakeWith("xabcx", BUFFER_FIXED);
  auto md5 = [&](IBuffer& buffer, int32_t offset, int32_t size) {
    return TextOf([&](ScriptValue& out) { buffer.MD5(out, offset, size); });
  };
  auto sha1 = [&](IBuffer& buffer, int32_t offset, int32_t size) {
    return TextOf([&](ScriptValue& out) { buffer.SHA1(out, offset, size); });
  };
  // The range leaves out both "x" bytes, so the digest is that of plain "abc".
  EXPECT_EQ(md5(*b, 1, 3), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(sha1(*b, 1, 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
  BufferPtr abc = MakeWith("abc", BUFFER_FIXED);
  EXPECT_EQ(md5(*abc, -4, -1), "900150983cd24fb0d6963f7d28e17f72");   // offset clamped to 0
  EXPECT_EQ(md5(*abc, 0, 0), "d41d8cd98f00b204e9800998ecf8427e");     // an empty range
  EXPECT_EQ(sha1(*b, 1, 100), sha1(*b, 1, 4));                         // cut at the end

  // A wrap buffer's range runs around the end: "cab" from offset 2 read as "cabcab".
  BufferPtr ring = MakeWith("abc", BUFFER_WRAP);
  BufferPtr flat = MakeWith("cabcab", BUFFER_FIXED);
  // 5 mod 3 = 2, and -1 also wraps to 2, so both ranges start at "c".
  EXPECT_EQ(md5(*ring, 5, 6), md5(*flat, 0, -1));
  EXPECT_EQ(sha1(*ring, -1, 6), sha1(*flat, 0, -1));

  // With no bytes to wrap around, the result is an empty text, unlike the digest of an empty range
  // above.
  BufferPtr none = Make(0, BUFFER_WRAP);
  EXPECT_EQ(md5(*none, 3, -1), "");
  EXPECT_EQ(sha1(*none, 3, -1), "");
}

using BufferFiles = FileAreas;

TEST_F(BufferFiles, SaveWritesRawBytesIntoTheSaveArea) {
  BufferPtr b = MakeWith("abcdef", BUFFER_FIXED);
  ASSERT_TRUE(b->Save("all.bin", 0, -1));
  // Ten bytes are asked for from offset 4, but only "ef" is left to write.
  ASSERT_TRUE(b->Save("sub/part.bin", 4, 10));  // folders are made
  EXPECT_EQ(Read(save + "/all.bin"), "abcdef");
  EXPECT_EQ(Read(save + "/sub/part.bin"), "ef");
  BufferPtr empty(new Buffer_Standard());
  EXPECT_FALSE(empty->Save("none.bin", 0, -1));
}

TEST_F(BufferFiles, LoadPrefersTheSaveAreaAndFitsTheKind) {
  Write(game + "/data.bin", "bundle-bytes");
  BufferPtr loaded(new Buffer_Standard());
  ASSERT_TRUE(loaded->Load("data.bin", 0, -1, 0));
  EXPECT_EQ(Contents(*loaded), "bundle-bytes");
  Write(save + "/data.bin", "saved");
  // The save area's copy now hides the bundled one. Its five bytes replace "bundl" and the rest
  // stays.
  ASSERT_TRUE(loaded->Load("data.bin", 0, -1, 0));
  EXPECT_EQ(Contents(*loaded), "savede-bytes");  // over the first bytes, never shrinking

  Write(save + "/twenty.bin", std::string(20, 'z'));
  BufferPtr grow = Make(8, BUFFER_GROW);
  // Placing 20 bytes at offset 4 needs 24, so the buffer grows from 8.
  ASSERT_TRUE(grow->Load("twenty.bin", 0, -1, 4));
  EXPECT_EQ(grow->GetSize(), 24);
  BufferPtr fixed = Make(8, BUFFER_FIXED);
  ASSERT_TRUE(fixed->Load("twenty.bin", 0, -1, 4));
  EXPECT_EQ(Contents(*fixed), std::string(4, '\0') + "zzzz");  // takes what fits

  Write(save + "/empty.bin", "");
  // An empty file fails just as a missing one does, and web addresses are not loaded. None of
  // these failures changes the size.
  EXPECT_FALSE(grow->Load("empty.bin", 0, -1, 0));
  EXPECT_FALSE(grow->Load("missing.bin", 0, -1, 0));
  EXPECT_FALSE(grow->Load("http://example.com/data.bin", 0, -1, 0));
  EXPECT_FALSE(grow->Load("https://example.com/data.bin", 0, -1, 0));
  EXPECT_EQ(grow->GetSize(), 24);
}

}  // namespace
