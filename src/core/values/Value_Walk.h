// Walks a value and the arrays nested in it, depth first, with a stack of its own rather than the
// thread's, so that however deep arrays nest, reading them costs the thread no stack.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/values/Value_Script.h"

// Visits value in order. The visitor's calls:
//   Leaf(v)        a value that is not an array;
//   Open(a)        an array value begins (a may be null: an array without payload);
//   Row(a, r)      row r of a begins; false stops visiting a's rows;
//   Item(row, c)   item c of row begins; false stops visiting that row's items;
//   RowEnd(row)    the row ends;
//   Close(a)       the array ends.
template <typename Visitor>
void ScriptValue_Walk(const ScriptValue* value, Visitor& visitor) {
  if (!value->IsArray()) {
    visitor.Leaf(value);
    return;
  }
  struct Open {
    const ValueArray* array;
    int32_t row;
    int32_t item;  // -1: the row has not begun
  };
  // Most values nest a few levels: those take no allocation.
  constexpr size_t kHeld = 16;
  Open held[kHeld];
  std::vector<Open> deeper;
  size_t depth = 0;
  auto top = [&]() -> Open& { return depth <= kHeld ? held[depth - 1] : deeper[depth - 1 - kHeld]; };
  auto enter = [&](const ValueArray* array) {
    visitor.Open(array);
    if (depth < kHeld) held[depth] = {array, 0, -1};
    else deeper.push_back({array, 0, -1});
    ++depth;
  };
  enter(value->array);
  while (depth > 0) {
    Open& o = top();
    const ValueArray* array = o.array;
    if (o.item < 0) {
      if (!array || o.row >= array->rowCount || !visitor.Row(array, o.row)) {
        visitor.Close(array);
        if (--depth >= kHeld) deeper.pop_back();
        continue;
      }
      o.item = 0;
    }
    // The row's items up to the next array, without going back to the stack for each.
    const ValueArrayRow& row = array->rows[o.row];
    const ScriptValue* items = row.items;
    const int32_t length = row.length;
    int32_t c = o.item;
    const ScriptValue* nested = nullptr;
    while (c < length && visitor.Item(row, c)) {
      const ScriptValue* item = &items[c++];
      if (item->IsArray()) {
        nested = item;
        break;
      }
      visitor.Leaf(item);
    }
    if (nested) {
      o.item = c;
      enter(nested->array);  // o is not used past this point
      continue;
    }
    visitor.RowEnd(row);
    ++o.row;
    o.item = -1;
  }
}
