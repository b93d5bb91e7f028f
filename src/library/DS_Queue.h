// The ds queue: slots head..end-1 hold the content, oldest first. Dequeued slots are reset to
// the real 0, so no value is held twice.
#pragma once
#include <cstdint>

#include "core/values/Value_Script.h"

class CDS_Queue {
 public:
  CDS_Queue() = default;
  ~CDS_Queue() { Clear(); }
  CDS_Queue(const CDS_Queue&) = delete;
  CDS_Queue& operator=(const CDS_Queue&) = delete;

  void Enqueue(const ScriptValue* value);
  // Hands the oldest value to the caller (who releases it); false when empty.
  bool Dequeue(ScriptValue* out);
  const ScriptValue* Head() const { return m_head < m_end ? &m_slots[m_head] : nullptr; }
  const ScriptValue* Tail() const { return m_head < m_end ? &m_slots[m_end - 1] : nullptr; }
  int32_t Size() const { return m_end - m_head; }
  bool Empty() const { return m_end == m_head; }
  void Clear();
  void Assign(const CDS_Queue* other);

  char* WriteToString() const;
  bool ReadFromString(const char* text);

  int32_t HeadSlot() const { return m_head; }
  int32_t EndSlot() const { return m_end; }
  int32_t Capacity() const { return m_capacity; }

 private:
  int32_t m_end = 0;
  int32_t m_head = 0;
  int32_t m_capacity = 0;
  ScriptValue* m_slots = nullptr;
};
