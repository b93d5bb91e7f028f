/*
 * Checks the fast buffer kind, which handles single unsigned bytes only and ignores the requested
 * alignment. Other types and places outside its fixed size are refused, and a refused read or peek
 * yields 0.
 */
#include <gtest/gtest.h>

#include <memory>

#include "library/Buffer_Interface.h"

namespace {

TEST(BufferFast, BytesOnlyWithoutAlignmentOrGrowth) {
  std::unique_ptr<IBuffer> b(Buffer_New(2, BUFFER_FAST, 8));
  ASSERT_NE(dynamic_cast<Buffer_Fast*>(b.get()), nullptr);
  EXPECT_EQ(b->Write(BUFFER_U32, ScriptValue_Real(1)), kBufferFastWrongType);
  // Only the low byte is kept: 258 becomes 2, and -1 becomes 255.
  EXPECT_EQ(b->Write(BUFFER_U8, ScriptValue_Real(258)), kBufferOk);
  EXPECT_EQ(b->Write(BUFFER_U8, ScriptValue_Real(-1)), kBufferOk);
  EXPECT_EQ(b->GetPosition(), 2);  // no alignment padding
  EXPECT_EQ(b->Write(BUFFER_U8, ScriptValue_Real(3)), kBufferNoRoom);
  EXPECT_EQ(b->GetSize(), 2);

  b->Seek(0, 0);
  // Starts at 9 so that the 0 after a refused read is visibly written.
  ScriptValue v = ScriptValue_Real(9);
  EXPECT_EQ(b->Read(BUFFER_U32, v), kBufferFastWrongType);
  EXPECT_EQ(v.real, 0);
  EXPECT_EQ(b->Read(BUFFER_U8, v), kBufferOk);
  EXPECT_EQ(v.real, 2);
  EXPECT_EQ(b->Read(BUFFER_U8, v), kBufferOk);
  EXPECT_EQ(v.real, 255);
  EXPECT_EQ(b->Read(BUFFER_U8, v), kBufferNoRoom);
  EXPECT_EQ(v.real, 0);
}

TEST(BufferFast, PeekAndPokeOnlyBytesInside) {
  std::unique_ptr<IBuffer> b(Buffer_New(2, BUFFER_FAST, 1));
  b->Poke(1, BUFFER_U8, ScriptValue_Real(7));
  // Offset 2 is just past the end, and the next poke has the wrong type, so neither changes a
  // byte.
  b->Poke(2, BUFFER_U8, ScriptValue_Real(8));
  b->Poke(0, BUFFER_U16, ScriptValue_Real(0xFFFF));
  ScriptValue v{};
  b->Peek(1, BUFFER_U8, v);
  EXPECT_EQ(v.real, 7);
  b->Peek(0, BUFFER_U16, v);
  EXPECT_EQ(v.real, 0);
  b->Peek(-1, BUFFER_U8, v);
  EXPECT_EQ(v.real, 0);
  EXPECT_EQ(b->GetData()[0], 0);
}

}  // namespace
