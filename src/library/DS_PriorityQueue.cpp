/*
 * Pairs are appended at m_count, and a removed pair's gap is closed with the last pair, so after a
 * delete slot order need not be insertion order. Lookups by value and searches for an extreme
 * priority are linear scans through DS_CompareValues. Both arrays are grown, filled and emptied in
 * step, because only the shared index ties a value to its priority.
 */
#include "library/DS_PriorityQueue.h"

#include "core/Memory_Manager.h"
#include "library/DS_Values.h"

void CDS_Priority::Add(const ScriptValue* value, const ScriptValue* priority) {
  if (m_count == m_capacity) {
    m_values = DS_GrowSlots(m_values, m_count + 16);
    m_priorities = DS_GrowSlots(m_priorities, m_count + 16);
    m_capacity = m_count + 16;
  }
  DS_CopyValue(&m_values[m_count], value);
  DS_CopyValue(&m_priorities[m_count], priority);
  ++m_count;
}

// First match only, so with duplicate values the later pairs are untouched by a change or delete.
// Reals match within g_DSPrecision.
int32_t CDS_Priority::IndexOf(const ScriptValue* value) const {
  for (int32_t i = 0; i < m_count; ++i)
    if (DS_CompareValues(&m_values[i], value) == 0) return i;
  return -1;
}

void CDS_Priority::ChangePriority(const ScriptValue* value, const ScriptValue* priority) {
  int32_t i = IndexOf(value);
  if (i < 0) return;
  // Copied before the old priority is released, so a pointer to that same stored priority is still
  // readable here.
  ScriptValue copy;
  DS_CopyValue(&copy, priority);
  DS_ReleaseValue(&m_priorities[i]);
  m_priorities[i] = copy;
}

const ScriptValue* CDS_Priority::FindPriority(const ScriptValue* value) const {
  int32_t i = IndexOf(value);
  return i < 0 ? nullptr : &m_priorities[i];
}

// The last entry moves into the freed slot.
void CDS_Priority::RemoveSlot(int32_t slot, ScriptValue* valueOut) {
  if (valueOut)
    *valueOut = m_values[slot];
  else
    DS_ReleaseValue(&m_values[slot]);
  DS_ReleaseValue(&m_priorities[slot]);
  // After this m_count indexes the last pair. The moves below are plain assignments, so the old
  // last slot is blanked without a release, or two slots would hold one value. Removing slot 1 of
  // 4 moves slot 3 into it.
  --m_count;
  m_values[slot] = m_values[m_count];
  m_priorities[slot] = m_priorities[m_count];
  m_values[m_count] = ScriptValue{};
  m_priorities[m_count] = ScriptValue{};
}

void CDS_Priority::DeleteValue(const ScriptValue* value) {
  int32_t i = IndexOf(value);
  if (i >= 0) RemoveSlot(i, nullptr);
}

// Among equal priorities the lowest slot wins.
int32_t CDS_Priority::BestSlot(int sign) const {
  if (m_count == 0) return -1;
  int32_t best = 0;
  // With priorities 5, 2, 2 and sign -1, slot 1 wins: slot 2 compares as 0 and fails the strict
  // test.
  for (int32_t i = 1; i < m_count; ++i)
    if (DS_CompareValues(&m_priorities[i], &m_priorities[best]) * sign > 0) best = i;
  return best;
}

const ScriptValue* CDS_Priority::FindMin() const {
  int32_t i = BestSlot(-1);
  return i < 0 ? nullptr : &m_values[i];
}

const ScriptValue* CDS_Priority::FindMax() const {
  int32_t i = BestSlot(1);
  return i < 0 ? nullptr : &m_values[i];
}

bool CDS_Priority::DeleteMin(ScriptValue* out) {
  int32_t i = BestSlot(-1);
  if (i < 0) return false;
  RemoveSlot(i, out);
  return true;
}

bool CDS_Priority::DeleteMax(ScriptValue* out) {
  int32_t i = BestSlot(1);
  if (i < 0) return false;
  RemoveSlot(i, out);
  return true;
}

void CDS_Priority::Clear() {
  for (int32_t i = 0; i < m_count; ++i) {
    DS_ReleaseValue(&m_values[i]);
    DS_ReleaseValue(&m_priorities[i]);
  }
  MemoryManager::Free(m_values);
  MemoryManager::Free(m_priorities);
  m_values = m_priorities = nullptr;
  m_count = m_capacity = 0;
}

void CDS_Priority::Assign(const CDS_Priority* other) {
  if (other == this) return;
  Clear();
  if (!other) return;
  if (other->m_capacity > 0) {
    m_values = DS_GrowSlots(nullptr, other->m_capacity);
    m_priorities = DS_GrowSlots(nullptr, other->m_capacity);
  }
  m_capacity = other->m_capacity;
  m_count = other->m_count;
  for (int32_t i = 0; i < m_count; ++i) {
    DS_CopyValue(&m_values[i], &other->m_values[i]);
    DS_CopyValue(&m_priorities[i], &other->m_priorities[i]);
  }
}
