#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/Memory_Manager.h"
#include "core/values/Value_Script.h"
#include "core/values/Value_Stored.h"
#include "library/Buffer_Interface.h"

namespace {

using BufferPtr = std::unique_ptr<IBuffer>;

bool SameValue(const ScriptValue& a, const ScriptValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.Kind()) {
    case VALUE_REAL:
      return a.real == b.real && b.pointer == nullptr;
    case VALUE_STRING:
      if (a.text == nullptr || b.text == nullptr) return a.text == b.text;
      return std::strcmp(a.text, b.text) == 0;
    case VALUE_ARRAY: {
      if (a.array->rowCount != b.array->rowCount || b.array->refCount != 1) return false;
      for (int32_t r = 0; r < a.array->rowCount; ++r) {
        const ValueArrayRow& x = a.array->rows[r];
        const ValueArrayRow& y = b.array->rows[r];
        if (x.length != y.length) return false;
        for (int32_t c = 0; c < x.length; ++c) {
          if (!SameValue(x.items[c], y.items[c])) return false;
        }
      }
      return true;
    }
    default:
      return true;
  }
}

// [[1.5, "a"], [], [<null text>, [7]]] with a flag bit on the first item.
ScriptValue MakeNestedArray() {
  ScriptValue array{};
  ScriptValue item = ScriptValue_Real(1.5);
  item.kind |= 0x80000000u;
  ScriptValue_WriteElement(&array, &item, 0);
  ScriptValue text = ScriptValue_String("a");
  ScriptValue_WriteElement(&array, &text, 1);
  ScriptValue_Free(&text);
  ScriptValue noText = ScriptValue_String(nullptr);
  ScriptValue_WriteElement(&array, &noText, 2 * kArrayRowStride);
  ScriptValue inner{};
  ScriptValue seven = ScriptValue_Real(7);
  ScriptValue_WriteElement(&inner, &seven, 0);
  ScriptValue_WriteElement(&array, &inner, 2 * kArrayRowStride + 1);
  ScriptValue_Free(&inner);
  return array;
}

TEST(ValueBuffer, ValuesReadBackEqual) {
  ScriptValue values[] = {ScriptValue_Real(-0.25), ScriptValue_String("hello"),
                          ScriptValue_String(""), ScriptValue_String(nullptr), MakeNestedArray(),
                          ScriptValue_Real(3)};
  values[5].kind = 7 | 0x40000000u;  // an unknown kind keeps only its word
  values[5].real = 0;
  BufferPtr buffer(Buffer_New(8, BUFFER_GROW, 1));
  for (const ScriptValue& v : values) ScriptValue_SaveToBuffer(&v, buffer.get());
  buffer->Seek(0, 0);
  for (ScriptValue& v : values) {
    ScriptValue back;
    ASSERT_TRUE(ScriptValue_LoadFromBuffer(&back, buffer.get()));
    EXPECT_TRUE(SameValue(v, back)) << "kind " << v.kind;
    ScriptValue_Free(&back);
    ScriptValue_Free(&v);
  }
}

TEST(ValueBuffer, ATruncatedBufferIsRefusedAndNothingLeaks) {
  ScriptValue array = MakeNestedArray();
  BufferPtr full(Buffer_New(8, BUFFER_GROW, 1));
  ScriptValue_SaveToBuffer(&array, full.get());
  const int32_t length = full->GetPosition();
  ScriptValue_Free(&array);

  for (int32_t cut = 0; cut < length; ++cut) {
    BufferPtr part(Buffer_New(cut, BUFFER_FIXED, 1));
    std::memcpy(part->GetData(), full->GetData(), size_t(cut));
    const int64_t blocks = MemoryManager::BlocksInUse();
    ScriptValue back = ScriptValue_Real(1);
    EXPECT_FALSE(ScriptValue_LoadFromBuffer(&back, part.get())) << cut;
    EXPECT_EQ(back.kind, 0u);
    EXPECT_EQ(back.pointer, nullptr);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks) << cut;
  }
}

TEST(ValueBuffer, CountsLargerThanTheBytesLeftAreRefused) {
  const int32_t forms[][4] = {
      {VALUE_ARRAY, 0x7FFFFFFF, 0, 0},  // row count far beyond the buffer
      {VALUE_ARRAY, -1, 0, 0},          // negative row count
      {VALUE_ARRAY, 1, 0x10000000, 0},  // row length far beyond the buffer
      {VALUE_ARRAY, 1, -5, 0},
  };
  for (const auto& form : forms) {
    BufferPtr buffer(Buffer_New(64, BUFFER_FIXED, 1));
    for (int32_t word : form) buffer->Write(BUFFER_S32, ScriptValue_Real(word));
    buffer->Seek(0, 0);
    const int64_t bytes = MemoryManager::BytesInUse();
    ScriptValue back;
    EXPECT_FALSE(ScriptValue_LoadFromBuffer(&back, buffer.get())) << form[1] << " " << form[2];
    EXPECT_EQ(MemoryManager::BytesInUse(), bytes);
  }
}

// Deeper than any save holds (the save refuses such a value).
TEST(ValueBuffer, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  BufferPtr buffer(Buffer_New(64, BUFFER_GROW, 1));
  for (int i = 0; i <= kMaxStoredArrayNesting; ++i) {
    for (int32_t word : {int32_t(VALUE_ARRAY), 1, 1}) buffer->Write(BUFFER_S32, ScriptValue_Real(word));
  }
  buffer->Write(BUFFER_S32, ScriptValue_Real(VALUE_REAL));
  buffer->Write(BUFFER_F64, ScriptValue_Real(1));
  buffer->WriteString(nullptr);
  buffer->Seek(0, 0);
  ScriptValue back;
  EXPECT_FALSE(ScriptValue_LoadFromBuffer(&back, buffer.get()));
  EXPECT_EQ(back.kind, 0u);
}

// A buffer that notes the most memory held while it is read.
class WatchedBuffer : public Buffer_Standard {
 public:
  WatchedBuffer(int32_t size) : Buffer_Standard(size, BUFFER_FIXED, 1) {}
  int Read(int32_t type, ScriptValue& out) override {
    peak = std::max(peak, MemoryManager::BytesInUse());
    return Buffer_Standard::Read(type, out);
  }
  int64_t peak = 0;
};

// Each count need only fit in the bytes left; arrays nested in a first row must not each hold a
// block of that size at once, or a small damaged save takes memory many times its size.
TEST(ValueBuffer, NestedCountsHoldMemoryInProportionToWhatWasRead) {
  constexpr int32_t kSize = 256 * 1024, kLevels = 100;
  WatchedBuffer buffer(kSize);
  for (int i = 0; i < kLevels; ++i) {
    // Each level claims as many rows as the rest of the buffer can hold, and one item in its first.
    int32_t rows = (kSize - buffer.GetPosition() - 8) / 4;
    for (int32_t word : {int32_t(VALUE_ARRAY), rows, 1}) buffer.Write(BUFFER_S32, ScriptValue_Real(word));
  }
  buffer.Seek(0, 0);
  const int64_t before = MemoryManager::BytesInUse();
  buffer.peak = before;
  ScriptValue back;
  EXPECT_FALSE(ScriptValue_LoadFromBuffer(&back, &buffer));
  // An empty row read from 4 bytes holds 16, and a growing block keeps as much again in reserve.
  EXPECT_LT(buffer.peak - before, 16 * kSize);
  EXPECT_EQ(MemoryManager::BytesInUse(), before);
}

}  // namespace
