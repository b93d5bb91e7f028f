/*
 * Pushes and pops at the high end of an array that grows by 16 slots when full and keeps its size
 * until Clear, Assign or a read from text replaces it.
 */
#include "library/DS_Stack.h"

#include "core/Memory_Manager.h"
#include "library/DS_Values.h"

void CDS_Stack::Push(const ScriptValue* value) {
  if (m_count == m_capacity) {
    m_values = DS_GrowSlots(m_values, m_count + 16);
    m_capacity = m_count + 16;
  }
  DS_CopyValue(&m_values[m_count], value);
  ++m_count;
}

bool CDS_Stack::Pop(ScriptValue* out) {
  if (m_count == 0) return false;
  --m_count;
  *out = m_values[m_count];
  // The caller now owns the value, so the slot is blanked, not released.
  m_values[m_count] = ScriptValue{};
  return true;
}

void CDS_Stack::Clear() {
  for (int32_t i = 0; i < m_count; ++i) DS_ReleaseValue(&m_values[i]);
  MemoryManager::Free(m_values);
  m_values = nullptr;
  m_count = m_capacity = 0;
}

void CDS_Stack::Assign(const CDS_Stack* other) {
  if (other == this) return;
  Clear();
  if (!other) return;
  if (other->m_capacity > 0) m_values = DS_GrowSlots(nullptr, other->m_capacity);
  m_capacity = other->m_capacity;
  m_count = other->m_count;
  // Slots from m_count up stay as DS_GrowSlots left them, ready for Push to fill.
  for (int32_t i = 0; i < m_count; ++i) DS_CopyValue(&m_values[i], &other->m_values[i]);
}
