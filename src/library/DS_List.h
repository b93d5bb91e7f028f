// The ds list: an ordered, growable sequence of values.
#pragma once
#include <cstdint>
#include <vector>

#include "core/values/Value_Script.h"

class CDS_List {
 public:
  CDS_List() = default;
  ~CDS_List();  // clears as Clear does (nested structures released)
  CDS_List(const CDS_List&) = delete;
  CDS_List& operator=(const CDS_List&) = delete;

  void Add(const ScriptValue* value);
  void Insert(int32_t pos, const ScriptValue* value);   // pos outside 0..count: nothing
  void Replace(int32_t pos, const ScriptValue* value);  // pos outside 0..count-1: nothing
  void Delete(int32_t pos);
  int32_t Find(const ScriptValue* value) const;  // -1 when absent
  const ScriptValue* GetValue(int32_t pos) const;  // null when outside
  void Sort(bool ascending);
  void Shuffle();
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  // Releases every value, and the nested structures that marked values own.
  void Clear();
  // A copy of other's values, marks included, so both own the nested structures and the first
  // to let go releases them; the structures this list owned are released after the copy is made
  // (its other values before, in place). Null clears.
  void Assign(const CDS_List* other);

  char* WriteToString() const;  // memory-manager text
  bool ReadFromString(const char* text);

  // Slot access for the text form and tests.
  int32_t Capacity() const { return m_capacity; }
  const ScriptValue* Slots() const { return m_values; }

 private:
  void Reserve(int32_t capacity);
  // Empties the list: the marked values are handed over in order, the others released.
  std::vector<ScriptValue> TakeMarked();

  int32_t m_count = 0;
  int32_t m_capacity = 0;
  ScriptValue* m_values = nullptr;
};
