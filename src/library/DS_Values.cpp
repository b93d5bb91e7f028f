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

void DS_CopyOwned(ScriptValue* slot, const ScriptValue* value) {
  *slot = ScriptValue{};
  if (DS_HasMark(value)) {
    slot->kind = value->kind;
    slot->real = value->real;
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

// A structure let go of by its owner, still to be destroyed.
struct Released {
  CDS_HashMap* map;
  CDS_List* list;
};

// While a release runs: the structures its destroys let go of in turn. They wait here rather than
// being destroyed inside the structure that owned them, so however deep structures nest,
// releasing them takes no more of the thread's stack, and each is visited once.
thread_local std::vector<Released>* t_waiting = nullptr;

}  // namespace

void DS_ReleaseNested(const ScriptValue* value) {
  if ((value->kind & 0xFFFFu) != 0 || !DS_HasMark(value)) return;
  int32_t id = Convert::TruncToInt32(value->real);
  // The id is freed at once, as when the structure is destroyed there and then.
  Released released{};
  if (value->kind & DS_MARK_MAP)
    released.map = g_DSMaps.Take(id);
  else
    released.list = g_DSLists.Take(id);
  if (!released.map && !released.list) return;
  if (t_waiting) {
    t_waiting->push_back(released);
    return;
  }
  std::vector<Released> waiting;
  t_waiting = &waiting;
  for (;;) {
    delete released.map;
    delete released.list;
    if (waiting.empty()) break;
    released = waiting.back();
    waiting.pop_back();
  }
  t_waiting = nullptr;
}

int32_t DS_ListAllocIndex() { return g_DSLists.AllocIndex(); }
int32_t DS_MapAllocIndex() { return g_DSMaps.AllocIndex(); }
