#include "library/DS_Values.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/values/Number_Convert.h"
#include "library/DS_List.h"
#include "library/DS_Map.h"

double g_DSPrecision = 1e-08;

DSIndexTable<CDS_Stack> g_DSStacks;
DSIndexTable<CDS_Queue> g_DSQueues;
DSIndexTable<CDS_List> g_DSLists;
DSIndexTable<CDS_HashMap> g_DSMaps;
DSIndexTable<CDS_Priority> g_DSPriorities;
DSIndexTable<CDS_Grid> g_DSGrids;

int DS_CompareValues(const ScriptValue* a, const ScriptValue* b) {
  if (a->kind == VALUE_REAL && b->kind == VALUE_REAL) {
    float fa = static_cast<float>(a->real);
    float fb = static_cast<float>(b->real);
    float diff = static_cast<float>(static_cast<double>(fa) - static_cast<double>(fb));
    if (std::fabs(static_cast<double>(diff)) < g_DSPrecision) return 0;
    return diff < 0 ? -1 : 1;
  }
  if (a->kind == VALUE_STRING && b->kind == VALUE_STRING) {
    if (!a->text || !b->text) return 1;
    int c = std::strcmp(a->text, b->text);  // strcmp compares as unsigned char
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return a->kind == VALUE_REAL ? -1 : 1;
}

uint64_t DS_NextSerial() {
  static uint64_t last = 0;
  return ++last;
}

namespace {

uint64_t SerialOfMark(const ScriptValue* value) { return reinterpret_cast<uintptr_t>(value->pointer); }

// The structure a mark names in its table, when it is still the one the mark was made for.
template <typename T>
T* Named(const DSIndexTable<T>& table, const ScriptValue* value) {
  int32_t id = Convert::TruncToInt32(value->real);
  uint64_t serial = SerialOfMark(value);
  return serial != 0 && table.SerialOf(id) == serial ? table.Get(id) : nullptr;
}

}  // namespace

ScriptValue DS_MarkedValue(double id, uint32_t mark) {
  ScriptValue v{};
  v.kind = mark;
  v.real = id;
  int32_t at = Convert::TruncToInt32(id);
  uint64_t serial = (mark & DS_MARK_MAP) ? g_DSMaps.SerialOf(at) : g_DSLists.SerialOf(at);
  v.pointer = reinterpret_cast<void*>(static_cast<uintptr_t>(serial));
  return v;
}

CDS_HashMap* DS_MarkedMap(const ScriptValue* value) {
  return (value->kind & DS_MARK_MAP) ? Named(g_DSMaps, value) : nullptr;
}

CDS_List* DS_MarkedList(const ScriptValue* value) {
  return (value->kind & DS_MARK_BITS) == DS_MARK_LIST ? Named(g_DSLists, value) : nullptr;
}

void DS_CopyOwned(ScriptValue* slot, const ScriptValue* value) {
  *slot = ScriptValue{};
  if (DS_HasMark(value)) {
    *slot = *value;  // the serial comes along: the copy names the same structure
    return;
  }
  ScriptValue_Copy(slot, value);
}

void DS_ReleaseOwned(ScriptValue* slot) {
  if (!DS_HasMark(slot)) ScriptValue_Free(slot);
  *slot = ScriptValue{};
}

void DS_CopyOutOwned(ScriptValue* result, const ScriptValue* value) {
  DS_ReleaseValue(result);
  if (DS_HasMark(value)) {
    result->real = value->real;
    return;
  }
  ScriptValue_Copy(result, value);
  result->kind &= kValueKindMask;
}

ScriptValue* DS_GrowSlots(ScriptValue* slots, int32_t capacity) {
  return static_cast<ScriptValue*>(MEM_REALLOC(slots, sizeof(ScriptValue) * static_cast<size_t>(capacity)));
}

namespace {
// The outermost release running on this thread, if any: the others join it.
thread_local DSRelease* t_release = nullptr;
}  // namespace

DSRelease::DSRelease(const void* clearing) : m_outermost(t_release == nullptr) {
  if (!m_outermost) return;
  t_release = this;
  m_clearing = clearing;
}

DSRelease::~DSRelease() {
  if (!m_outermost) return;
  // Each destroy lets go of what the structure held into the same list, so this loop, not the
  // stack, walks the nesting.
  while (!m_waiting.empty()) {
    Waiting released = m_waiting.back();
    m_waiting.pop_back();
    delete released.map;
    delete released.list;
  }
  t_release = nullptr;
}

void DSRelease::Keep(const ScriptValue* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (CDS_HashMap* map = DS_MarkedMap(&values[i]))
      t_release->m_kept.insert(map);
    else if (CDS_List* list = DS_MarkedList(&values[i]))
      t_release->m_kept.insert(list);
  }
}

void DS_ReleaseNested(const ScriptValue* value) {
  if ((value->kind & 0xFFFFu) != 0 || !DS_HasMark(value)) return;
  CDS_HashMap* map = DS_MarkedMap(value);
  CDS_List* list = map ? nullptr : DS_MarkedList(value);
  if (!map && !list) return;
  DSRelease release(nullptr);  // joins the release running, or is the outermost one
  if (t_release->Keeps(map ? static_cast<const void*>(map) : list)) return;
  // The id is freed at once, as when the structure is destroyed there and then.
  int32_t id = Convert::TruncToInt32(value->real);
  if (map)
    g_DSMaps.Take(id);
  else
    g_DSLists.Take(id);
  t_release->m_waiting.push_back({map, list});
}

int32_t DS_ListAllocIndex() { return g_DSLists.AllocIndex(); }
int32_t DS_MapAllocIndex() { return g_DSMaps.AllocIndex(); }
