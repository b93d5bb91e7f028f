// What ds_list_copy costs over a list of 1,000,000 reals: a one-item list copied over it, and a
// list of 1,000,000 reals copied over it, where the destination holds no nested structure and
// where it holds one (a list that json_decode nested in it, as its first or its last item). Beside
// them, ds_list_clear of such a list, which a copy over a list holding nothing should cost little
// more than. The built-ins run as a game calls them; each destination is made afresh before the
// clock starts and destroyed after it stops, so only the copy (or the clear) is timed.
//   build/bench/bench/bench_ds_copy
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "DS_Bench_Call.h"
#include "core/Function_Table.h"
#include "core/values/Value_Script.h"
#include "library/Function_File.h"

namespace {

using dsbench::Call;

constexpr int kMillion = 1000000;

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

double ListOfReals(int count) {
  double list = Call("ds_list_create", {});
  for (int i = 0; i < count; ++i) Call("ds_list_add", {list, i + 0.5});
  return list;
}

// A destination: the list to copy over, and what to destroy once timed (a list, or the map
// json_decode wrapped it in).
struct Destination {
  double list;
  double map;  // -1 for none
};

Destination Plain() { return {ListOfReals(kMillion), -1}; }

Destination Decoded(const std::string& text) {
  ScriptValue arg = ScriptValue_String(text.c_str());
  ScriptValue result = ScriptValue_Real(0);
  json_decode(result, nullptr, nullptr, 1, &arg);
  ScriptValue_Free(&arg);
  double map = result.real;
  ScriptValue_Free(&result);
  int32_t id = -1;
  Code_Function_Lookup("ds_map_find_value", &id);
  ScriptValue args[2] = {ScriptValue_Real(map), ScriptValue_String("default")};
  ScriptValue list = ScriptValue_Real(0);
  Code_Function_Entry(id)->routine(list, nullptr, nullptr, 2, args);
  ScriptValue_Free(&args[1]);
  return {list.real, map};
}

// The nested list comes first, the million reals after it.
Destination MarkFirst() {
  Destination d = Decoded("[[]]");
  for (int i = 1; i < kMillion; ++i) Call("ds_list_add", {d.list, i + 0.5});
  return d;
}

// The million reals first, the nested list last.
Destination MarkLast() {
  static const std::string text = [] {
    std::string t = "[";
    for (int i = 1; i < kMillion; ++i) t += std::to_string(i) + ".5,";
    return t + "[]]";
  }();
  return Decoded(text);
}

void Destroy(const Destination& d) {
  if (d.map >= 0)
    Call("ds_map_destroy", {d.map});
  else
    Call("ds_list_destroy", {d.list});
}

// ds_list_copy of a list of `sourceCount` reals over each destination `make` gives.
void TimeCopy(benchmark::State& state, Destination (*make)()) {
  double source = ListOfReals(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Destination d = make();
    auto start = std::chrono::steady_clock::now();
    Call("ds_list_copy", {d.list, source});
    state.SetIterationTime(Seconds(start));
    Destroy(d);
  }
  Call("ds_list_destroy", {source});
}

void BM_CopyOverPlain(benchmark::State& state) { TimeCopy(state, Plain); }
void BM_CopyOverMarkFirst(benchmark::State& state) { TimeCopy(state, MarkFirst); }
void BM_CopyOverMarkLast(benchmark::State& state) { TimeCopy(state, MarkLast); }

void BM_ClearPlain(benchmark::State& state) {
  for (auto _ : state) {
    Destination d = Plain();
    auto start = std::chrono::steady_clock::now();
    Call("ds_list_clear", {d.list});
    state.SetIterationTime(Seconds(start));
    Destroy(d);
  }
}

// The argument is the source's length; each time is one copy, the median of 11.
#define RUNS UseManualTime()->Iterations(1)->Repetitions(11)->ReportAggregatesOnly(true)
BENCHMARK(BM_CopyOverPlain)->Arg(1)->Arg(kMillion)->RUNS;
BENCHMARK(BM_CopyOverMarkFirst)->Arg(1)->Arg(kMillion)->RUNS;
BENCHMARK(BM_CopyOverMarkLast)->Arg(1)->Arg(kMillion)->RUNS;
BENCHMARK(BM_ClearPlain)->RUNS;

}  // namespace

BENCHMARK_MAIN();
