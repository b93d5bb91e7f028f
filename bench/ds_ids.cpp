// What a new data structure's id costs as more structures are alive: ds_list_create with
// ds_list_destroy, and ds_map_create with ds_map_destroy, beside 0, 10,000 and 100,000 live
// structures of the same kind (the lowest free id is the next one above them); and json_decode of
// a list of 10,000, 100,000 and 1,000,000 small structures (empty lists, or maps of one pair),
// each of which takes an id. The built-ins run as a game calls them. Times are per create and
// destroy pair, and per whole decode (its structures destroyed off the clock); a cost that stays
// the same however many are alive shows as a flat time across the first benchmark's arguments.
//   build/bench/bench/bench_ds_ids
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "DS_Bench_Call.h"
#include "core/values/Value_Script.h"
#include "library/Function_File.h"

namespace {

using dsbench::Call;

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Creates and destroys one structure at a time beside `alive` others of the same kind.
void TimeCreateDestroy(benchmark::State& state, const char* create, const char* destroy) {
  const auto alive = static_cast<int>(state.range(0));
  std::vector<double> kept;
  for (int i = 0; i < alive; ++i) kept.push_back(Call(create, {}));
  constexpr int kPairs = 1000;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPairs; ++i) Call(destroy, {Call(create, {})});
    state.SetIterationTime(Seconds(start) / kPairs);
  }
  for (double id : kept) Call(destroy, {id});
}

void BM_ListCreateDestroy(benchmark::State& state) { TimeCreateDestroy(state, "ds_list_create", "ds_list_destroy"); }
void BM_MapCreateDestroy(benchmark::State& state) { TimeCreateDestroy(state, "ds_map_create", "ds_map_destroy"); }

// json_decode of a list of `count` copies of `item`; the map it makes is destroyed off the clock.
void TimeDecode(benchmark::State& state, const std::string& item) {
  const auto count = static_cast<size_t>(state.range(0));
  std::string text = "[";
  for (size_t i = 0; i < count; ++i) text += (i ? "," : "") + item;
  text += "]";
  ScriptValue arg = ScriptValue_String(text.c_str());
  for (auto _ : state) {
    ScriptValue result = ScriptValue_Real(0);
    auto start = std::chrono::steady_clock::now();
    json_decode(result, nullptr, nullptr, 1, &arg);
    state.SetIterationTime(Seconds(start));
    Call("ds_map_destroy", {result.real});
    ScriptValue_Free(&result);
  }
  ScriptValue_Free(&arg);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

void BM_DecodeEmptyLists(benchmark::State& state) { TimeDecode(state, "[]"); }
void BM_DecodeSmallMaps(benchmark::State& state) { TimeDecode(state, "{\"a\":1}"); }

BENCHMARK(BM_ListCreateDestroy)->Arg(0)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(20);
BENCHMARK(BM_MapCreateDestroy)->Arg(0)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(20);
BENCHMARK(BM_DecodeEmptyLists)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DecodeSmallMaps)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
