// The same four programs on our virtual machine and on the lua5.4 interpreter, with the ratio of
// their times printed at the end.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/compiler/Code_Check.h"
#include "core/code/Code_Object.h"
#include "core/vm/Code_VM.h"
#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "core/code/Script_Main.h"
#include "core/variables/Variable_Access.h"

extern char** environ;

namespace {

struct Program {
  const char* name;
  const char* ours;
  const char* lua;
};

const Program kPrograms[] = {
    {"fib27", "return fib(27);",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end local r = fib(27)"},
    {"count10M", "var i, s; s = 0; i = 0; while (i < 10000000) { s += i * 2 mod 7; i += 1; } return s;",
     "local i, s = 0, 0 while i < 10000000 do s = s + i * 2 % 7; i = i + 1 end"},
    {"array100k", "var a, i; i = 0; while (i < 100000) { a[i] = i; i += 1; } return a[99999];",
     "local a, i = {}, 0 while i < 100000 do a[i] = i; i = i + 1 end"},
    {"join100k", "var s, i; s = ''; i = 0; while (i < 100000) { s += 'ab'; i += 1; } return s;",
     "local s, i = '', 0 while i < 100000 do s = s .. 'ab'; i = i + 1 end"},
};

// "ours/<name>" and "lua/<name>": seconds and runs summed over every repetition, so that the
// ratios use all the measurements and not the last repetition alone.
struct Timing {
  double seconds = 0;
  int64_t runs = 0;
};
std::map<std::string, Timing> g_timings;

void AddTiming(const std::string& key, double seconds, int64_t runs) {
  Timing& t = g_timings[key];
  t.seconds += seconds;
  t.runs += runs;
}

double MeanSeconds(const Timing& t) { return t.runs > 0 ? t.seconds / static_cast<double>(t.runs) : 0; }

// Builds the script table holding fib and installs what the programs need.
void SetUpEngine() {
  static bool done = false;
  if (done) return;
  done = true;
  VM_InstallHooks();
  Code_Error_SetDialogOn(false);
  Variable_CreateGlobals();
  Variable_RegisterBuiltIn(
      "argument0",
      [](CRunInstance*, int, ScriptValue* out) {
        ScriptValue_Free(out);
        if (g_ScriptArguments[0].IsReal()) {
          *out = g_ScriptArguments[0];
        } else {
          *out = ScriptValue_Real(0);
          ScriptValue_Copy(out, &g_ScriptArguments[0]);
        }
        return true;
      },
      nullptr);
  FunctionLookupHooks hooks;
  hooks.scriptIndexOf = Script_IndexOf;
  Code_Function_SetLookupHooks(hooks);
  static std::vector<uint8_t> block;
  const char name[] = "fib";
  const char text[] = "if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2);";
  block.assign(16, 0);
  uint32_t words[4] = {1, 8, 16, static_cast<uint32_t>(16 + sizeof name)};
  memcpy(block.data(), words, sizeof words);
  block.insert(block.end(), name, name + sizeof name);
  block.insert(block.end(), text, text + sizeof text);
  Script_LoadChunk(block.data(), 8, block.data(), block.size(), false);
  if (!Script_Prepare()) fprintf(stderr, "fib did not compile\n");
}

void RunOurs(benchmark::State& state, const Program* program) {
  SetUpEngine();
  CCode code(program->ours, false);
  if (!code.Compile("bench")) {
    state.SkipWithError(Code_Error_LastText());
    return;
  }
  // Any non-null instance will do: the programs use locals and built-in variables only.
  static char dummy;
  auto* self = reinterpret_cast<CRunInstance*>(&dummy);
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    ScriptValue result = ScriptValue_Real(0);
    auto start = std::chrono::steady_clock::now();
    Code_Exec_Run(self, self, &code, &result);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
    ScriptValue_Free(&result);
  }
  AddTiming(std::string("ours/") + program->name, total, runs);
}

void RunLua(benchmark::State& state, const Program* program) {
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    char* argv[] = {const_cast<char*>("lua5.4"), const_cast<char*>("-e"), const_cast<char*>(program->lua), nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "lua5.4", nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("lua5.4 could not be started");
      return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    ++runs;
  }
  AddTiming(std::string("lua/") + program->name, total, runs);
}

}  // namespace

int main(int argc, char** argv) {
  for (const Program& p : kPrograms) {
    benchmark::RegisterBenchmark((std::string("ours/") + p.name).c_str(), RunOurs, &p)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("lua/") + p.name).c_str(), RunLua, &p)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printf("\nTime ratio (our virtual machine / lua5.4):\n");
  for (const Program& p : kPrograms) {
    auto ours = g_timings.find(std::string("ours/") + p.name);
    auto lua = g_timings.find(std::string("lua/") + p.name);
    if (ours == g_timings.end() || lua == g_timings.end() || MeanSeconds(lua->second) <= 0) continue;
    printf("  %-10s %6.2f\n", p.name, MeanSeconds(ours->second) / MeanSeconds(lua->second));
  }
  return 0;
}
