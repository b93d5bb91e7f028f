// The forms of a value kept to be read back later (the buffer form of saved games, the
// data-structure texts) lay nested arrays out alike: a value's own part, and for an array, after
// that, each row's length followed by its items in the same form. These walk that layout with a
// stack of their own, so that nesting costs the thread no stack, and hold both sides to one depth.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Memory_Manager.h"
#include "core/values/Value_Script.h"

// Arrays hold arrays. A stored form carries at most this many levels of them, on both sides: the
// writers refuse a deeper value, so that whatever they write reads back, and the readers take a
// deeper form as damaged. The limit is the format's: nothing else that walks a value's arrays
// (freeing, its text) takes the thread's stack in proportion to their depth.
constexpr int kMaxStoredArrayNesting = 10000;

// Writes value in that layout: head(v) writes a value's own part (for an array also what comes
// before its rows) and answers whether v is an array whose rows follow; rowLength(n) writes a
// row's length before its items. False at an array nested deeper than kMaxStoredArrayNesting,
// what was written so far staying written.
template <typename Head, typename RowLength>
bool ScriptValue_WriteStored(const ScriptValue* value, Head head, RowLength rowLength) {
  struct Open {
    const ValueArray* array;
    int32_t row;
    int32_t item;  // -1: the row's length comes next
  };
  std::vector<Open> open;
  while (value) {
    if (head(value)) {
      if (open.size() >= static_cast<size_t>(kMaxStoredArrayNesting)) return false;
      open.push_back({value->array, 0, -1});
    }
    value = nullptr;
    while (!value && !open.empty()) {
      Open& o = open.back();
      if (!o.array || o.row >= o.array->rowCount) {
        open.pop_back();
        continue;
      }
      const ValueArrayRow& row = o.array->rows[o.row];
      if (o.item < 0) {
        rowLength(row.length);
        o.item = 0;
      }
      if (o.item < row.length) {
        value = &row.items[o.item++];
      } else {
        ++o.row;
        o.item = -1;
      }
    }
  }
  return true;
}

// Reads a value in that layout into the empty *value: head(v) reads a value's own part into the
// empty *v and answers, for an array (v then holding a new one without rows), its row count; -1
// for any other value; below -1 when the form is damaged. rowLength(&n) reads a row's length,
// false when the form is damaged. Rows and items are made as they are read, so that what is held
// follows what was read. False when the form is damaged or nests deeper than
// kMaxStoredArrayNesting; what was built then stays in *value for the caller to free.
template <typename Head, typename RowLength>
bool ScriptValue_ReadStored(ScriptValue* value, Head head, RowLength rowLength) {
  struct Open {
    ValueArray* array;
    int32_t rows;
    int32_t length;  // of the row being read; -1 before its length is read
  };
  std::vector<Open> open;
  while (value) {
    int32_t rows = head(value);
    if (rows < -1) return false;
    if (rows >= 0) {
      if (open.size() >= static_cast<size_t>(kMaxStoredArrayNesting)) return false;
      open.push_back({value->array, rows, -1});
    }
    value = nullptr;
    while (!value && !open.empty()) {
      Open& o = open.back();
      ValueArray* array = o.array;
      if (o.length < 0) {
        if (array->rowCount >= o.rows) {
          open.pop_back();
          continue;
        }
        if (!rowLength(&o.length)) return false;
        // Grown one at a time (the memory manager keeps room for growth, zero-filled), so that
        // every row and item held so far is whole and can be freed at any point.
        array->rows = static_cast<ValueArrayRow*>(
            MEM_REALLOC(array->rows, sizeof(ValueArrayRow) * (static_cast<size_t>(array->rowCount) + 1)));
        ++array->rowCount;
      }
      ValueArrayRow& row = array->rows[array->rowCount - 1];
      if (row.length < o.length) {
        row.items = static_cast<ScriptValue*>(
            MEM_REALLOC(row.items, sizeof(ScriptValue) * (static_cast<size_t>(row.length) + 1)));
        value = &row.items[row.length++];
      } else {
        o.length = -1;
      }
    }
  }
  return true;
}
