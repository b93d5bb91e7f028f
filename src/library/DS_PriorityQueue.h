// The ds priority queue: value/priority pairs kept unsorted in slot order.
#pragma once
#include <cstdint>

#include "core/values/Value_Script.h"

// Holds the pairs in two arrays that the object owns and its destructor frees, which is why
// copying is disabled and Assign duplicates the contents instead. The find and slot accessors
// return pointers into those arrays, so a later add, removal or clear can leave them stale.
class CDS_Priority {
 public:
  CDS_Priority() = default;
  ~CDS_Priority() { Clear(); }
  CDS_Priority(const CDS_Priority&) = delete;
  CDS_Priority& operator=(const CDS_Priority&) = delete;

  void Add(const ScriptValue* value, const ScriptValue* priority);
  void ChangePriority(const ScriptValue* value, const ScriptValue* priority);
  const ScriptValue* FindPriority(const ScriptValue* value) const;
  void DeleteValue(const ScriptValue* value);
  const ScriptValue* FindMin() const;
  const ScriptValue* FindMax() const;
  // Hand the value to the caller (who releases it); false when empty.
  bool DeleteMin(ScriptValue* out);
  bool DeleteMax(ScriptValue* out);
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  void Clear();
  void Assign(const CDS_Priority* other);

  char* WriteToString() const;
  bool ReadFromString(const char* text);

  // The slot is not checked: it must lie in 0 to Size() - 1.
  const ScriptValue* ValueAt(int32_t slot) const { return &m_values[slot]; }
  const ScriptValue* PriorityAt(int32_t slot) const { return &m_priorities[slot]; }

 private:
  int32_t IndexOf(const ScriptValue* value) const;
  int32_t BestSlot(int sign) const;
  void RemoveSlot(int32_t slot, ScriptValue* valueOut);

  int32_t m_count = 0;
  int32_t m_capacity = 0;
  // Index i in both arrays is one pair.
  ScriptValue* m_values = nullptr;
  ScriptValue* m_priorities = nullptr;
};
