/*
 * Tests the buffer builtins the way a script reaches them, as routines that take an argument array
 * and fill in a result. Call turns Arg values into that array, runs the routine and frees the
 * array, and Out owns the result until the test has compared it. The fixture empties the shared
 * buffer table around each test, so the indexes a test expects start at 0. Error messages gather
 * in errors.text, which Reported searches and then clears.
 */
#include "library/Function_Buffer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "File_Test_Fixture.h"
#include "library/Buffer_Interface.h"
#include "library/Buffer_Table.h"

namespace {

// Has no destructor: the text made from a const char* is freed through the copy of value in the
// argument array, by Call or by the loop over the cases.
struct Arg {
  Arg(double r) : value(ScriptValue_Real(r)) {}
  Arg(int r) : value(ScriptValue_Real(r)) {}
  Arg(const char* s) : value(ScriptValue_String(s)) {}
  ScriptValue value;
};

struct Out {
  ScriptValue value{};
  Out() = default;
  Out(const Out&) = delete;
  // Empties the source, so that the value is freed by one Out and not by both.
  Out(Out&& o) noexcept : value(o.value) { o.value = ScriptValue{}; }
  ~Out() { ScriptValue_Free(&value); }
  // -999 stands for a result that is not a number, which keeps it apart from the -1 and 0 that
  // failing builtins answer.
  double real() const { return value.IsReal() ? value.real : -999; }
  std::string text() const { return value.IsString() && value.text ? value.text : "<not text>"; }
};

Out Call(BuiltinRoutine routine, std::initializer_list<Arg> args) {
  std::vector<ScriptValue> values;
  for (const Arg& a : args) values.push_back(a.value);
  Out r;
  routine(r.value, nullptr, nullptr, static_cast<int>(values.size()), values.data());
  for (ScriptValue& v : values) ScriptValue_Free(&v);
  return r;
}

class BufferBuiltins : public FileAreas {
 protected:
  void SetUp() override {
    FileAreas::SetUp();
    FreeAll();
  }
  void TearDown() override {
    FreeAll();
    FileAreas::TearDown();
  }
  static void FreeAll() {
    // Runs over free indexes too. The table may keep the length it grew to, so the growth test
    // reads the length first.
    for (int32_t i = 0; i < Buffer_TableLength(); ++i) Buffer_Delete(i);
  }
  // Clears the text on a match or a miss, so a message counts for one check and must come from the
  // calls made since the last one.
  bool Reported(const std::string& message) {
    bool found = errors.text.find(message) != std::string::npos;
    errors.text.clear();
    return found;
  }
};

TEST_F(BufferBuiltins, TableTakesTheLowestFreeIndexAndGrowsByDoubling) {
  int32_t before = Buffer_TableLength();
  EXPECT_EQ(Buffer_Create(4, BUFFER_GROW, 1), 0);
  EXPECT_EQ(Buffer_Create(4, BUFFER_GROW, 1), 1);
  EXPECT_EQ(Buffer_Create(4, BUFFER_FAST, 1), 2);
  Buffer_Delete(0);
  EXPECT_EQ(Buffer_Get(0), nullptr);
  EXPECT_EQ(Call(buffer_create, {4, 1, 1}).real(), 0);
  // With 3 to 32 filled, 33 buffers are alive, one more than 32 places hold, so a table that began
  // smaller has doubled to 64.
  for (int i = 3; i < 33; ++i) ASSERT_EQ(Buffer_Create(1, BUFFER_FIXED, 1), i);
  EXPECT_EQ(Buffer_TableLength(), before > 64 ? before : 64);
  EXPECT_EQ(Buffer_Get(-1), nullptr);
  EXPECT_EQ(Buffer_Get(Buffer_TableLength()), nullptr);

  uint8_t bytes[3] = {1, 2, 3};
  int32_t wrapped = Buffer_Wrap(bytes, 3, false);
  EXPECT_EQ(Buffer_Get(wrapped)->GetData(), bytes);
  Buffer_Delete(wrapped);  // the memory stays with its owner
  EXPECT_EQ(bytes[2], 3);
}

TEST_F(BufferBuiltins, ChecksAndTheirMessages) {
  double b = Call(buffer_create, {8, 1, 1}).real();
  double fast = Call(buffer_create, {8, 3, 1}).real();
  struct Case {
    BuiltinRoutine routine;
    std::vector<Arg> args;
    const char* message;
    double defaultResult;
  };
  std::vector<Case> cases = {
      {buffer_create, {0, 1, 1}, "buffer_create: Illegal size", -1},
      {buffer_create, {8, 1, 2000}, "buffer_create: Illegal alignment size", -1},
      {buffer_write, {b, 11, 5}, "Wrong qvs type for buffer type", -1},
      {buffer_write, {b, 1, "x"}, "Wrong qvs type for buffer type", -1},
      {buffer_copy, {b, 0, 10, b, 5}, "Source and Destination buffers can't be the same", 0},
      {buffer_copy, {b, 0, 10, 99, 5}, "Illegal Source Buffer Index", 0},
      {buffer_load, {"http://example.invalid/b.bin"}, "Cannot load buffer file", -1},
      {buffer_get_size, {b, 1}, "Illegal argument count", -1},
      {buffer_save, {b, 3}, "Illegal argument type", 0},
      {buffer_tell, {99}, "Illegal Buffer Index", -1},
      {buffer_get_surface, {0, 0, 0, 0, 0}, "Error in buffer_get_surface(): Not yet implemented.", -1},
  };
  for (Case& c : cases) {
    std::vector<ScriptValue> values;
    for (Arg& a : c.args) values.push_back(a.value);
    ScriptValue result{};
    c.routine(result, nullptr, nullptr, static_cast<int>(values.size()), values.data());
    EXPECT_TRUE(Reported(c.message)) << c.message;
    EXPECT_TRUE(result.IsReal() && result.real == c.defaultResult) << c.message;
    for (ScriptValue& v : values) ScriptValue_Free(&v);
  }
  // Indexes 0 and 1 belong to b and fast, so 2 is the one a refused create or load would have
  // taken.
  int32_t length = Buffer_TableLength();
  EXPECT_EQ(Buffer_Get(2), nullptr);  // the failed load took no index
  EXPECT_EQ(Buffer_TableLength(), length);

  EXPECT_EQ(Call(buffer_md5, {99, 0, 1}).text(), "");
  EXPECT_TRUE(Reported("Illegal Buffer Index"));
  EXPECT_EQ(Call(buffer_base64_encode, {99, 0, 1}).real(), -1);
  EXPECT_TRUE(Reported("Illegal Buffer Index"));
  EXPECT_EQ(Call(buffer_read, {fast, 5}).real(), 0);  // the fast buffer refuses the type
  EXPECT_EQ(Call(buffer_sizeof, {11}).real(), 0);
  EXPECT_EQ(Call(buffer_sizeof, {7}).real(), 2);
  Call(buffer_delete, {99});
  EXPECT_EQ(errors.text, "");  // deleting nothing reports nothing
}

// A decoded text places its scratch block whole: the decoded bytes and zeros up to
// (text length x 3 / 4) + 4 bytes. Games size and walk decoded buffers by these bytes.
TEST_F(BufferBuiltins, Base64DecodingPlacesTheDecodedBytesAndTheirZeros) {
  double grow = Call(buffer_create, {1, 1, 1}).real();
  EXPECT_EQ(Call(buffer_base64_decode_ext, {grow, "YWJjZGU=", 0}).real(), 0);
  // The text has 8 characters: 8 x 3 / 4 + 4 = 10 bytes, the 5 letters and 5 zeros. The read then
  // starts at 0, since decoding left the position alone, and passes the letters and one zero to
  // stop at 6.
  EXPECT_EQ(Call(buffer_get_size, {grow}).real(), 10);
  EXPECT_EQ(Call(buffer_read, {grow, 11}).text(), "abcde");
  EXPECT_EQ(Call(buffer_tell, {grow}).real(), 6);

  // From offset 3 the 4 characters would place 4 x 3 / 4 + 4 = 7 bytes and end at 10. The buffer
  // cannot grow, so the bytes past 8 are dropped, and the ones before the offset keep their fill.
  double fixed = Call(buffer_create, {8, 0, 1}).real();
  Call(buffer_fill, {fixed, 0, 1, 1, 8});
  Call(buffer_base64_decode_ext, {fixed, "YWI=", 3});
  const double expected[] = {1, 1, 1, 97, 98, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Call(buffer_peek, {fixed, i, 1}).real(), expected[i]) << i;
  EXPECT_EQ(Call(buffer_get_size, {fixed}).real(), 8);

  double hello = Call(buffer_base64_decode, {"aGVsbG8="}).real();  // base64_encode("hello")
  ASSERT_GE(hello, 0);
  EXPECT_EQ(Call(buffer_get_size, {hello}).real(), 10);
  EXPECT_EQ(Call(buffer_md5, {hello, 0, 5}).text(), "5d41402abc4b2a76b9719d911017c592");

  // A text of which nothing decodes still places its four zeros.
  double none = Call(buffer_base64_decode, {"*"}).real();
  ASSERT_GE(none, 0);
  // One character gives 1 x 3 / 4 = 0 in whole numbers, which leaves the 4 added bytes. The size
  // -1 in the checksum below takes them in to the end.
  EXPECT_EQ(Call(buffer_get_size, {none}).real(), 4);
  EXPECT_EQ(Call(buffer_md5, {none, 0, -1}).text(), "f1d3ff8443297732862df21dc4e57262");
  EXPECT_EQ(errors.text, "");
}

TEST_F(BufferBuiltins, UnknownKindsBehaveAsFixed) {
  double b = Call(buffer_create, {2, 7, 1}).real();
  EXPECT_EQ(Call(buffer_write, {b, 1, 1}).real(), 0);
  EXPECT_EQ(Call(buffer_write, {b, 1, 2}).real(), 0);
  EXPECT_EQ(Call(buffer_write, {b, 1, 3}).real(), kBufferNoRoom);
  EXPECT_EQ(Call(buffer_get_size, {b}).real(), 2);
  EXPECT_EQ(Call(buffer_tell, {b}).real(), 2);
}

TEST_F(BufferBuiltins, SavedLoadedAndEncodedThroughTheSandbox) {
  double b = Call(buffer_create, {1, 1, 1}).real();
  Call(buffer_write, {b, 11, "hi"});
  Call(buffer_save, {b, "dir/b.bin"});
  // The text takes 3 bytes with its zero and the buffer has grown to 4. The expected string is
  // given its length because a plain literal would end at the first zero.
  EXPECT_EQ(Read(save + "/dir/b.bin"), std::string("hi\0\0", 4));  // the whole grown buffer
  Call(buffer_save, {b, "../outside/b.bin"});
  EXPECT_EQ(Read(outside + "/b.bin"), "<missing>");

  double loaded = Call(buffer_load, {"dir/b.bin"}).real();
  ASSERT_GE(loaded, 0);
  EXPECT_EQ(Call(buffer_read, {loaded, 11}).text(), "hi");
  EXPECT_EQ(Call(buffer_md5, {loaded, 0, 2}).text(), "49f68a5c8493ec2c0bf489821c21fc3b");

  std::string encoded = Call(buffer_base64_encode, {loaded, 0, 2}).text();
  EXPECT_EQ(encoded, "aGk=");
  double decoded = Call(buffer_base64_decode, {encoded.c_str()}).real();
  ASSERT_GE(decoded, 0);
  EXPECT_EQ(Call(buffer_peek, {decoded, 1, 1}).real(), 'i');
}

}  // namespace
