// What the data structures share: how they hold and compare values, the ownership marks of
// nested structures and the per-kind id tables.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

#include "core/Memory_Manager.h"
#include "core/values/Value_Script.h"

// Top bits of a stored value's kind word: the real is the id of a nested map or list that the
// holding list or map owns (only the JSON reader makes these).
constexpr uint32_t DS_MARK_MAP = 0x80000000u;
constexpr uint32_t DS_MARK_LIST = 0x40000000u;
constexpr uint32_t DS_MARK_BITS = DS_MARK_MAP | DS_MARK_LIST;

// Tolerance of real comparisons (ds_set_precision), shared by the whole run.
extern double g_DSPrecision;

// -1, 0 or 1. Reals compare in single precision within g_DSPrecision; strings byte-wise; any
// other pair orders a plain real first.
int DS_CompareValues(const ScriptValue* a, const ScriptValue* b);

// A real carrying a nesting mark: the id of the map (DS_MARK_MAP) or list (DS_MARK_LIST) stored
// there now, which the container storing the value will own. A mark names that one structure: it
// keeps the structure's serial in its pointer word, unused by a real, so once the structure is
// gone the mark names nothing, whatever is stored at its id later. With no structure at the id
// the mark names nothing from the start.
ScriptValue DS_MarkedValue(double id, uint32_t mark);
inline bool DS_HasMark(const ScriptValue* v) { return (v->kind & DS_MARK_BITS) != 0; }

// A real without flags or marks: it owns nothing, so copying and releasing it take no call.
inline bool DS_IsPlainReal(const ScriptValue* v) { return v->kind == VALUE_REAL; }

// Container slots: DS_CopyValue fills an empty (zeroed or released) slot with a copy;
// DS_ReleaseValue frees what a slot holds and leaves the real 0. A marked value owns nothing the
// value layer knows of (its pointer word is the serial), so it is copied whole and dropped.
void DS_CopyOwned(ScriptValue* slot, const ScriptValue* value);
void DS_ReleaseOwned(ScriptValue* slot);
inline void DS_CopyValue(ScriptValue* slot, const ScriptValue* value) {
  if (DS_IsPlainReal(value))
    *slot = ScriptValue_Real(value->real);
  else
    DS_CopyOwned(slot, value);
}
inline void DS_ReleaseValue(ScriptValue* slot) {
  if (DS_IsPlainReal(slot))
    *slot = ScriptValue{};
  else
    DS_ReleaseOwned(slot);
}
// A copy for game code: marks cut off, so a nested id comes out as a plain real.
void DS_CopyOutOwned(ScriptValue* result, const ScriptValue* value);
inline void DS_CopyOut(ScriptValue* result, const ScriptValue* value) {
  if (DS_IsPlainReal(value) && DS_IsPlainReal(result))
    *result = ScriptValue_Real(value->real);
  else
    DS_CopyOutOwned(result, value);
}

// A marked value's mark taken off: a plain real that names nothing.
inline void DS_Unmark(ScriptValue* value) {
  if (!DS_HasMark(value)) return;
  value->kind &= ~DS_MARK_BITS;
  value->pointer = nullptr;
}

// Grows a slot array to at least `capacity` slots; new slots read as the real 0.
ScriptValue* DS_GrowSlots(ScriptValue* slots, int32_t capacity);

// Every structure stored in an id table gets a serial of its own, never given again.
uint64_t DS_NextSerial();

// One id table per kind: a new structure takes the lowest free id; the table grows by 16
// entries and never shrinks. Entries are read directly; they are written only through Store and
// Take, which keep the free ids and the serials.
template <typename T>
struct DSIndexTable {
  T** entries = nullptr;
  int32_t length = 0;
  int32_t capacity = 0;

  T* Get(int32_t id) const { return (id >= 0 && id < length) ? entries[id] : nullptr; }
  bool InRange(int32_t id) const { return id >= 0 && id < length; }
  // The serial of the structure at id; 0 when there is none.
  uint64_t SerialOf(int32_t id) const { return Get(id) ? m_serials[static_cast<size_t>(id)] : 0; }

  // Takes the lowest free id without storing anything there: an id not stored at stays free.
  int32_t AllocIndex() {
    // Free ids wait in a heap, lowest first; one stored at since is dropped when it comes up.
    while (!m_free.empty() && entries[m_free.front()]) PopFree();
    if (!m_free.empty()) return m_free.front();
    if (length == capacity) {
      entries = static_cast<T**>(MEM_REALLOC(entries, sizeof(T*) * static_cast<size_t>(length + 16)));
      capacity = length + 16;
      m_serials.resize(static_cast<size_t>(capacity));
    }
    entries[length] = nullptr;
    PushFree(length);
    return length++;
  }
  // Puts a structure at an id AllocIndex gave: the lowest free one, which leaves the heap.
  void Store(int32_t id, T* item) {
    entries[id] = item;
    m_serials[static_cast<size_t>(id)] = DS_NextSerial();
    if (!m_free.empty() && m_free.front() == id) PopFree();
  }
  int32_t Add(T* item) {
    int32_t id = AllocIndex();
    Store(id, item);
    return id;
  }
  // Frees the id and hands over the structure it held (null when none).
  T* Take(int32_t id) {
    T* item = Get(id);
    if (item) {
      entries[id] = nullptr;
      PushFree(id);
    }
    return item;
  }
  // Deletes the structure at id and frees the id.
  void Destroy(int32_t id) { delete Take(id); }

 private:
  void PushFree(int32_t id) {
    m_free.push_back(id);
    std::push_heap(m_free.begin(), m_free.end(), std::greater<int32_t>());
  }
  void PopFree() {
    std::pop_heap(m_free.begin(), m_free.end(), std::greater<int32_t>());
    m_free.pop_back();
  }

  std::vector<int32_t> m_free;      // a min-heap of the free ids (and perhaps some stored at since)
  std::vector<uint64_t> m_serials;  // per id, the serial of the structure stored there last
};

class CDS_Stack;
class CDS_Queue;
class CDS_List;
class CDS_HashMap;
class CDS_Priority;
class CDS_Grid;

extern DSIndexTable<CDS_Stack> g_DSStacks;
extern DSIndexTable<CDS_Queue> g_DSQueues;
extern DSIndexTable<CDS_List> g_DSLists;
extern DSIndexTable<CDS_HashMap> g_DSMaps;
extern DSIndexTable<CDS_Priority> g_DSPriorities;
extern DSIndexTable<CDS_Grid> g_DSGrids;

// Free ids of lists and maps; the caller stores the structure it built there.
int32_t DS_ListAllocIndex();
int32_t DS_MapAllocIndex();

// The map (list) a marked value names; null when it names none or that structure is gone.
CDS_HashMap* DS_MarkedMap(const ScriptValue* value);
CDS_List* DS_MarkedList(const ScriptValue* value);

// Releases the structure a marked value names (map mark tested first) and frees its id;
// unmarked values, and marks whose structure is gone, are left alone. The structures nested in it
// are released too, to any depth, before the outermost release running on the thread ends.
void DS_ReleaseNested(const ScriptValue* value);

// A release of what a structure owns, opened by each clear: the structures it lets go of wait
// here and are destroyed one after another when the outermost release ends, so however deep they
// nest the thread's stack does not grow, and each is destroyed once. The structure being cleared,
// and any a caller keeps, are never released by it, though a copy can make them named inside
// what is released.
class DSRelease {
 public:
  explicit DSRelease(const void* clearing);
  ~DSRelease();
  DSRelease(const DSRelease&) = delete;
  DSRelease& operator=(const DSRelease&) = delete;
  // Keeps the structures the marks of these values name.
  void Keep(const ScriptValue* values, int32_t count);

 private:
  friend void DS_ReleaseNested(const ScriptValue* value);
  struct Waiting {
    CDS_HashMap* map;
    CDS_List* list;
  };
  bool Keeps(const void* structure) const {
    return structure == m_clearing || (!m_kept.empty() && m_kept.count(structure) != 0);
  }

  bool m_outermost;
  const void* m_clearing = nullptr;
  std::vector<Waiting> m_waiting;
  std::unordered_set<const void*> m_kept;
};
