// Destroying a ds map and writing it as JSON (json_encode), for maps and lists chained 10 to
// 100,000 levels deep and for the common shapes: a flat map of 3 or 1,000 pairs, and a shallow
// one as json_decode makes it (a map of 3 maps, each holding a list of 3 numbers). Each reported
// time is for ONE structure; the structures are made before the clock starts, in batches large
// enough to time, so only the destroying or the text is measured. Time in proportion to the depth
// shows as a constant levels/s (items_per_second).
//   build/bench/bench/bench_ds_nesting
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "library/DS_List.h"
#include "library/DS_Map.h"
#include "library/DS_Values.h"
#include "library/Function_File.h"

namespace {

void PutReal(CDS_HashMap* map, const char* key, double real) {
  ScriptValue k = ScriptValue_String(key);
  ScriptValue v = ScriptValue_Real(real);
  map->Add(&k, &v);
  ScriptValue_Free(&k);
}

void PutMark(CDS_HashMap* map, const char* key, int32_t id, uint32_t mark) {
  ScriptValue k = ScriptValue_String(key);
  ScriptValue v = DS_MarkedValue(id, mark);
  map->Add(&k, &v);
  ScriptValue_Free(&k);
}

// A map, a list, a map... `levels` deep, each holding the next (maps under "a"), the last empty.
int32_t MakeChain(int levels) {
  int32_t below = -1;
  bool belowIsMap = false;
  for (int level = levels - 1; level >= 0; --level) {
    bool isMap = level % 2 == 0;
    uint32_t mark = belowIsMap ? DS_MARK_MAP : DS_MARK_LIST;
    if (isMap) {
      auto* map = new CDS_HashMap();
      if (below >= 0) PutMark(map, "a", below, mark);
      below = g_DSMaps.Add(map);
    } else {
      auto* list = new CDS_List();
      ScriptValue v = DS_MarkedValue(below, mark);
      if (below >= 0) list->Add(&v);
      below = g_DSLists.Add(list);
    }
    belowIsMap = isMap;
  }
  return below;
}

int32_t MakeFlat(int pairs) {
  auto* map = new CDS_HashMap();
  for (int i = 0; i < pairs; ++i) PutReal(map, ("key" + std::to_string(i)).c_str(), i + 0.5);
  return g_DSMaps.Add(map);
}

int32_t MakeShallow(int) {
  auto* map = new CDS_HashMap();
  for (const char* key : {"first", "second", "third"}) {
    auto* inner = new CDS_HashMap();
    auto* list = new CDS_List();
    for (int i = 0; i < 3; ++i) {
      ScriptValue v = ScriptValue_Real(i);
      list->Add(&v);
    }
    PutMark(inner, "items", g_DSLists.Add(list), DS_MARK_LIST);
    PutReal(inner, "count", 3);
    PutMark(map, key, g_DSMaps.Add(inner), DS_MARK_MAP);
  }
  return g_DSMaps.Add(map);
}

// How many structures a batch holds: about 100,000 levels or pairs in all, at least one.
int BatchFor(int size) { return size >= 100000 ? 1 : 100000 / size; }

using Make = int32_t (*)(int);

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void TimeDestroy(benchmark::State& state, Make make, int size) {
  const int batch = BatchFor(size);
  std::vector<int32_t> roots(static_cast<size_t>(batch));
  for (auto _ : state) {
    for (int32_t& root : roots) root = make(size);
    auto start = std::chrono::steady_clock::now();
    for (int32_t root : roots) g_DSMaps.Destroy(root);  // as ds_map_destroy does
    state.SetIterationTime(Seconds(start) / batch);
  }
  state.SetItemsProcessed(state.iterations() * size);
}

void TimeEncode(benchmark::State& state, Make make, int size) {
  const int batch = BatchFor(size);
  std::vector<int32_t> roots(static_cast<size_t>(batch));
  for (int32_t& root : roots) root = make(size);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int32_t root : roots) {
      ScriptValue result = ScriptValue_Real(0);
      ScriptValue id = ScriptValue_Real(root);
      json_encode(result, nullptr, nullptr, 1, &id);
      benchmark::DoNotOptimize(result.text);
      ScriptValue_Free(&result);
    }
    state.SetIterationTime(Seconds(start) / batch);
  }
  for (int32_t root : roots) g_DSMaps.Destroy(root);
  state.SetItemsProcessed(state.iterations() * size);
}

void BM_DestroyChain(benchmark::State& state) { TimeDestroy(state, MakeChain, static_cast<int>(state.range(0))); }
void BM_EncodeChain(benchmark::State& state) { TimeEncode(state, MakeChain, static_cast<int>(state.range(0))); }
void BM_DestroyFlat(benchmark::State& state) { TimeDestroy(state, MakeFlat, static_cast<int>(state.range(0))); }
void BM_EncodeFlat(benchmark::State& state) { TimeEncode(state, MakeFlat, static_cast<int>(state.range(0))); }
// Counted as its 16 structures and pairs.
void BM_DestroyShallow(benchmark::State& state) { TimeDestroy(state, MakeShallow, 16); }
void BM_EncodeShallow(benchmark::State& state) { TimeEncode(state, MakeShallow, 16); }

// A fixed count of batches, taking the median of three runs.
#define RUNS UseManualTime()->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true)
#define DEPTHS RangeMultiplier(10)->Range(10, 100000)
BENCHMARK(BM_DestroyChain)->DEPTHS->RUNS;
BENCHMARK(BM_EncodeChain)->DEPTHS->RUNS;
BENCHMARK(BM_DestroyFlat)->Arg(3)->Arg(1000)->RUNS;
BENCHMARK(BM_EncodeFlat)->Arg(3)->Arg(1000)->RUNS;
BENCHMARK(BM_DestroyShallow)->RUNS;
BENCHMARK(BM_EncodeShallow)->RUNS;

}  // namespace

BENCHMARK_MAIN();
