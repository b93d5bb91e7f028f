#include "library/DS_List.h"

#include <cstring>
#include <utility>
#include <vector>

#include "core/Memory_Manager.h"
#include "core/Random_Generator.h"
#include "library/DS_Values.h"

CDS_List::~CDS_List() {
  Clear();
  MemoryManager::Free(m_values);
}

void CDS_List::Reserve(int32_t capacity) {
  m_values = DS_GrowSlots(m_values, capacity);
  m_capacity = capacity;
}

void CDS_List::Add(const ScriptValue* value) {
  if (m_count == m_capacity) Reserve(m_count + 16);
  DS_CopyValue(&m_values[m_count], value);
  ++m_count;
}

void CDS_List::Insert(int32_t pos, const ScriptValue* value) {
  if (pos < 0 || pos > m_count) return;
  if (m_count == m_capacity) Reserve(m_count + 16);
  std::memmove(m_values + pos + 1, m_values + pos, sizeof(ScriptValue) * static_cast<size_t>(m_count - pos));
  DS_CopyValue(&m_values[pos], value);
  ++m_count;
}

void CDS_List::Replace(int32_t pos, const ScriptValue* value) {
  if (pos < 0 || pos >= m_count) return;
  ScriptValue copy;
  DS_CopyValue(&copy, value);  // before the release: value may be this very slot
  DS_ReleaseValue(&m_values[pos]);
  m_values[pos] = copy;
}

void CDS_List::Delete(int32_t pos) {
  if (pos < 0 || pos >= m_count) return;
  DS_ReleaseValue(&m_values[pos]);
  std::memmove(m_values + pos, m_values + pos + 1, sizeof(ScriptValue) * static_cast<size_t>(m_count - pos - 1));
  --m_count;
  m_values[m_count] = ScriptValue{};
}

int32_t CDS_List::Find(const ScriptValue* value) const {
  for (int32_t p = 0; p < m_count; ++p)
    if (DS_CompareValues(&m_values[p], value) == 0) return p;
  return -1;
}

const ScriptValue* CDS_List::GetValue(int32_t pos) const {
  return (pos >= 0 && pos < m_count) ? &m_values[pos] : nullptr;
}

// Insertion sort: ascending keeps equal values in order, descending reverses them.
void CDS_List::Sort(bool ascending) {
  for (int32_t i = 1; i < m_count; ++i) {
    for (int32_t j = i; j > 0; --j) {
      int c = DS_CompareValues(&m_values[j - 1], &m_values[j]);
      if (ascending ? c <= 0 : c > 0) break;
      std::swap(m_values[j - 1], m_values[j]);
    }
  }
}

void CDS_List::Shuffle() {
  for (int32_t n = 0; n < m_count * 8; ++n) {
    int32_t i1 = Random_Int(m_count);
    int32_t i2 = Random_Int(m_count);
    std::swap(m_values[i1], m_values[i2]);
  }
}

void CDS_List::Clear() {
  DSRelease release(this);
  // Values are taken out one at a time, so a nested release that reaches back into the tables
  // never sees this list half-cleared.
  for (int32_t i = 0; i < m_count; ++i) {
    ScriptValue value = m_values[i];
    m_values[i] = ScriptValue{};
    DS_ReleaseNested(&value);
    DS_ReleaseValue(&value);
  }
  m_count = 0;
}

std::vector<ScriptValue> CDS_List::TakeMarked() {
  std::vector<ScriptValue> marked;
  for (int32_t i = 0; i < m_count; ++i) {
    if (DS_HasMark(&m_values[i])) {
      marked.push_back(m_values[i]);
      m_values[i] = ScriptValue{};
    } else {
      DS_ReleaseValue(&m_values[i]);
    }
  }
  m_count = 0;
  return marked;
}

void CDS_List::Assign(const CDS_List* other) {
  if (other == this) return;
  if (!other) return Clear();
  // Only a marked value can own the source, so the marked ones are let go of after the copy is
  // made; values that own nothing are released at once, and the copy takes the list's own slots.
  std::vector<ScriptValue> marked = TakeMarked();
  if (other->m_capacity > m_capacity) Reserve(other->m_capacity);
  for (int32_t i = 0; i < other->m_count; ++i) DS_CopyValue(&m_values[i], &other->m_values[i]);
  m_count = other->m_count;
  if (marked.empty()) return;
  // Marks come along with the values, so both lists own the same nested structures; what the
  // list held is released but for those its new values name, even where they were nested in it.
  DSRelease release(this);
  release.Keep(m_values, m_count);
  for (ScriptValue& value : marked) {
    DS_ReleaseNested(&value);
    DS_ReleaseValue(&value);
  }
}
