// Walks a value and the arrays nested in it, depth first, with a stack of its own rather than the
// thread's, so that however deep arrays nest, reading them costs the thread no stack.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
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
  // The array being walked is kept apart; those above it wait on the stack. Most values nest a
  // few levels: those take no allocation. Deeper ones wait in blocks of a fixed size, kept to
  // the walk's end, so that no depth asks for one large block.
  constexpr size_t kHeld = 16;
  constexpr size_t kBlock = 1024;
  Open held[kHeld];
  std::vector<std::unique_ptr<Open[]>> deeper;
  auto waiting = [&](size_t index) -> Open& {
    index -= kHeld;
    if (index / kBlock == deeper.size()) deeper.emplace_back(new Open[kBlock]);
    return deeper[index / kBlock][index % kBlock];
  };
  size_t above = 0;
  Open at{value->array, 0, -1};
  visitor.Open(at.array);
  for (;;) {
    if (at.item < 0) {
      if (!at.array || at.row >= at.array->rowCount || !visitor.Row(at.array, at.row)) {
        visitor.Close(at.array);
        if (above == 0) return;
        --above;
        at = above < kHeld ? held[above] : waiting(above);
        continue;
      }
      at.item = 0;
    }
    // The row's items up to the next array, without going back to the stack for each.
    const ValueArrayRow& row = at.array->rows[at.row];
    const ScriptValue* items = row.items;
    const int32_t length = row.length;
    int32_t c = at.item;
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
      at.item = c;
      (above < kHeld ? held[above] : waiting(above)) = at;
      ++above;
      at = {nested->array, 0, -1};
      visitor.Open(at.array);
      continue;
    }
    visitor.RowEnd(row);
    ++at.row;
    at.item = -1;
  }
}
