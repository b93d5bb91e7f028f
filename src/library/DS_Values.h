// What the data structures share: how they hold and compare values, the ownership marks of
// nested structures and the per-kind id tables.
#pragma once
#include <cstdint>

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

// A real carrying a nesting mark: the id of a map (DS_MARK_MAP) or list (DS_MARK_LIST) that the
// container storing it will own.
inline ScriptValue DS_MarkedValue(double id, uint32_t mark) {
  ScriptValue v{};
  v.kind = mark;
  v.real = id;
  return v;
}
inline bool DS_HasMark(const ScriptValue* v) { return (v->kind & DS_MARK_BITS) != 0; }

// A real without flags or marks: it owns nothing, so copying and releasing it take no call.
inline bool DS_IsPlainReal(const ScriptValue* v) { return v->kind == VALUE_REAL; }

// Container slots: DS_CopyValue fills an empty (zeroed or released) slot with a copy;
// DS_ReleaseValue frees what a slot holds and leaves the real 0. Marked values are plain reals
// to the value layer, so they are copied and dropped field by field.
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

// Grows a slot array to at least `capacity` slots; new slots read as the real 0.
ScriptValue* DS_GrowSlots(ScriptValue* slots, int32_t capacity);

// Releases the structure a marked value names (map mark tested first) and clears its table
// entry; unmarked values and ids that name nothing are left alone. The structures nested in it
// are released too, to any depth, before it returns.
void DS_ReleaseNested(const ScriptValue* value);

// One id table per kind: a new structure takes the lowest free id; the table grows by 16
// entries and never shrinks.
template <typename T>
struct DSIndexTable {
  T** entries = nullptr;
  int32_t length = 0;
  int32_t capacity = 0;

  T* Get(int32_t id) const { return (id >= 0 && id < length) ? entries[id] : nullptr; }
  bool InRange(int32_t id) const { return id >= 0 && id < length; }

  // Takes the lowest free id without storing anything there.
  int32_t AllocIndex() {
    for (int32_t i = 0; i < length; ++i)
      if (!entries[i]) return i;
    if (length == capacity) {
      entries = static_cast<T**>(MEM_REALLOC(entries, sizeof(T*) * static_cast<size_t>(length + 16)));
      capacity = length + 16;
    }
    return length++;
  }
  int32_t Add(T* item) {
    int32_t id = AllocIndex();
    entries[id] = item;
    return id;
  }
  // Frees the id and hands over the structure it held (null when none).
  T* Take(int32_t id) {
    T* item = Get(id);
    if (item) entries[id] = nullptr;
    return item;
  }
  // Deletes the structure at id and frees the id.
  void Destroy(int32_t id) { delete Take(id); }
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
