// Freeing a value and making its text (as string() does), for arrays nested 10 to 1,000,000
// levels deep and for the common shapes: a 3-item array, an array of 1,000 items, and an array
// holding a 3-item array (depth 2). Each reported time is for ONE value; the values are made
// before the clock starts, in batches large enough to time, so only the freeing or the text is
// measured. Time in proportion to the depth shows as a constant levels/s (items_per_second).
//   build/bench/bench/bench_value_nesting
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "core/Memory_Manager.h"
#include "core/values/Value_Script.h"
#include "support/Nested_Arrays.h"

namespace {

// A one-row array of `count` items: reals, or texts of a few bytes.
ScriptValue Flat(int count, bool texts) {
  ScriptValue a{};
  for (int i = 0; i < count; ++i) {
    ScriptValue item = texts ? ScriptValue_String("item") : ScriptValue_Real(i + 0.5);
    ScriptValue_WriteElement(&a, &item, i);
    ScriptValue_Free(&item);
  }
  return a;
}

ScriptValue DepthTwo() {
  ScriptValue inner = Flat(3, false);
  ScriptValue outer{};
  ScriptValue_WriteElement(&outer, &inner, 0);
  ScriptValue_Free(&inner);
  return outer;
}

// How many values a batch holds: about a million levels or items in all, at least one.
int BatchFor(int size) { return size >= 1000000 ? 1 : 1000000 / size; }

using Make = ScriptValue (*)(int);

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void TimeFree(benchmark::State& state, Make make, int size) {
  const int batch = BatchFor(size);
  std::vector<ScriptValue> values(static_cast<size_t>(batch));
  for (auto _ : state) {
    for (ScriptValue& v : values) v = make(size);
    auto start = std::chrono::steady_clock::now();
    for (ScriptValue& v : values) ScriptValue_Free(&v);
    state.SetIterationTime(Seconds(start) / batch);
  }
  state.SetItemsProcessed(state.iterations() * size);
}

void TimeText(benchmark::State& state, Make make, int size) {
  const int batch = BatchFor(size);
  std::vector<ScriptValue> values(static_cast<size_t>(batch));
  for (ScriptValue& v : values) v = make(size);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (const ScriptValue& v : values) {
      // As string() does: a 256-byte block, the value appended, the block handed over.
      int capacity = 256;
      char* begin = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(capacity), false));
      char* cursor = begin;
      *cursor = '\0';
      ScriptValue_AppendAsText(&cursor, &begin, &capacity, &v);
      benchmark::DoNotOptimize(begin);
      MemoryManager::Free(begin);
    }
    state.SetIterationTime(Seconds(start) / batch);
  }
  for (ScriptValue& v : values) ScriptValue_Free(&v);
  state.SetItemsProcessed(state.iterations() * size);
}

ScriptValue MakeNested(int levels) { return testsupport::NestedArray(levels); }
ScriptValue MakeFlatReals(int count) { return Flat(count, false); }
ScriptValue MakeFlatTexts(int count) { return Flat(count, true); }
ScriptValue MakeDepthTwo(int) { return DepthTwo(); }

void BM_FreeNested(benchmark::State& state) { TimeFree(state, MakeNested, static_cast<int>(state.range(0))); }
void BM_TextNested(benchmark::State& state) { TimeText(state, MakeNested, static_cast<int>(state.range(0))); }
void BM_FreeFlatReals(benchmark::State& state) { TimeFree(state, MakeFlatReals, static_cast<int>(state.range(0))); }
void BM_TextFlatReals(benchmark::State& state) { TimeText(state, MakeFlatReals, static_cast<int>(state.range(0))); }
void BM_FreeFlatTexts(benchmark::State& state) { TimeFree(state, MakeFlatTexts, static_cast<int>(state.range(0))); }
void BM_TextFlatTexts(benchmark::State& state) { TimeText(state, MakeFlatTexts, static_cast<int>(state.range(0))); }
void BM_FreeDepthTwo(benchmark::State& state) { TimeFree(state, MakeDepthTwo, 3); }
void BM_TextDepthTwo(benchmark::State& state) { TimeText(state, MakeDepthTwo, 3); }

// A fixed count of batches, each about a million levels or items, taking the median of three runs.
#define RUNS UseManualTime()->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true)
#define DEPTHS RangeMultiplier(10)->Range(10, 1000000)
BENCHMARK(BM_FreeNested)->DEPTHS->RUNS;
BENCHMARK(BM_TextNested)->DEPTHS->RUNS;
BENCHMARK(BM_FreeFlatReals)->Arg(3)->Arg(1000)->RUNS;
BENCHMARK(BM_TextFlatReals)->Arg(3)->Arg(1000)->RUNS;
BENCHMARK(BM_FreeFlatTexts)->Arg(3)->Arg(1000)->RUNS;
BENCHMARK(BM_TextFlatTexts)->Arg(3)->Arg(1000)->RUNS;
BENCHMARK(BM_FreeDepthTwo)->RUNS;
BENCHMARK(BM_TextDepthTwo)->RUNS;

}  // namespace

BENCHMARK_MAIN();
