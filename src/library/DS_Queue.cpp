/*
 * Values enter at m_end and leave at m_head, so both indexes climb until Dequeue compacts the
 * array or Clear resets it.
 */
#include "library/DS_Queue.h"

#include <cstring>

#include "core/Memory_Manager.h"
#include "library/DS_Values.h"

void CDS_Queue::Enqueue(const ScriptValue* value) {
  if (m_end == m_capacity) {
    m_slots = DS_GrowSlots(m_slots, m_end + 16);
    m_capacity = m_end + 16;
  }
  DS_CopyValue(&m_slots[m_end], value);
  ++m_end;
}

bool CDS_Queue::Dequeue(ScriptValue* out) {
  if (m_head == m_end) return false;
  *out = m_slots[m_head];
  m_slots[m_head] = ScriptValue{};
  ++m_head;
  // Compaction moves the content down; the slots it leaves are reset, never left as aliases.
  if (m_head > 16 && m_head > m_end / 2) {
    // With m_head 17 and m_end 20, three values move to slots 0 to 2 and slots 3 to 19 are reset.
    // Waiting for more than 16 dead slots keeps small queues from moving on each dequeue.
    int32_t size = m_end - m_head;
    std::memmove(m_slots, m_slots + m_head, sizeof(ScriptValue) * static_cast<size_t>(size));
    for (int32_t i = size; i < m_end; ++i) m_slots[i] = ScriptValue{};
    m_end = size;
    m_head = 0;
  }
  return true;
}

void CDS_Queue::Clear() {
  // Covers the whole capacity, which relies on slots outside the content reading as the real 0.
  for (int32_t i = 0; i < m_capacity; ++i) DS_ReleaseValue(&m_slots[i]);
  MemoryManager::Free(m_slots);
  m_slots = nullptr;
  m_end = m_head = m_capacity = 0;
}

void CDS_Queue::Assign(const CDS_Queue* other) {
  if (other == this) return;
  Clear();
  if (!other) return;
  if (other->m_capacity > 0) m_slots = DS_GrowSlots(nullptr, other->m_capacity);
  m_capacity = other->m_capacity;
  m_end = other->m_end;
  m_head = other->m_head;
  for (int32_t i = 0; i < m_capacity; ++i) DS_CopyValue(&m_slots[i], &other->m_slots[i]);
}
