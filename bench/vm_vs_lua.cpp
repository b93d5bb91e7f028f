// The same programs on our virtual machine and on the lua5.4 interpreter, with the ratio of their
// times printed at the end. Both sides are timed in CPU time of the running code alone: ours on the
// calling thread, Lua's by os.clock() inside the interpreter, so neither Lua's start-up nor other
// load on the machine counts. CPU time still stretches for seconds at a time when other work shares
// the core, so the printed ratio comes from paired rounds run after the benchmarks: each round runs
// ours and then Lua for about the same time, and the ratio is the median of the rounds' ratios. Ours run inside a small game started in this process (one object, a
// room of 1,000 of its instances, two scripts), so that instance variables, `with`, the data
// structures and the string built-ins are the real ones; Lua uses tables in place of instances
// and maps.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/code/Code_Object.h"
#include "core/code/Error_Report.h"
#include "gamedata/Writer_File.h"
#include "gamedata/Writer_Resources.h"
#include "gamedata/Writer_World.h"
#include "shell/Shell_CommandLine.h"
#include "shell/Shell_Main.h"
#include "world/gamedata/Game_Load.h"
#include "world/instances/Instance_Hash.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Main.h"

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
    // A method-like script: three arguments in, one value out.
    {"call3_1M", "var s, i; s = 0; for (i = 0; i < 1000000; i += 1) s = madd(s, i, 3); return s;",
     "local function madd(a, b, c) return a + b * c end local s = 0 for i = 0, 999999 do s = madd(s, i, 3) end"},
    // Instance variables through `with` and through an instance id.
    {"instvars300k",
     "var t, i; t = 100001; t.hp = 0; t.mp = 0; for (i = 0; i < 300000; i += 1) { with (t) hp += 1; t.mp += t.hp; } "
     "return t.mp;",
     "local t = {hp = 0, mp = 0} for i = 0, 299999 do t.hp = t.hp + 1; t.mp = t.mp + t.hp end"},
    {"grid300",
     "var a, i, j, s; for (i = 0; i < 300; i += 1) for (j = 0; j < 300; j += 1) a[i, j] = i + j; s = 0; "
     "for (i = 0; i < 300; i += 1) for (j = 0; j < 300; j += 1) s += a[i, j]; return s;",
     "local a = {} for i = 0, 299 do a[i] = {} for j = 0, 299 do a[i][j] = i + j end end local s = 0 "
     "for i = 0, 299 do for j = 0, 299 do s = s + a[i][j] end end"},
    {"dsmap100k",
     "var m, i, s; m = ds_map_create(); for (i = 0; i < 100000; i += 1) ds_map_add(m, i, i * 2); s = 0; "
     "for (i = 0; i < 100000; i += 1) s += ds_map_find_value(m, i); ds_map_destroy(m); return s;",
     "local m = {} for i = 0, 99999 do m[i] = i * 2 end local s = 0 for i = 0, 99999 do s = s + m[i] end"},
    {"strnum100k", "var s, i; s = ''; for (i = 0; i < 100000; i += 1) s += string(i); return string_length(s);",
     "local s = '' for i = 0, 99999 do s = s .. tostring(i) end"},
    // 1,000 instances moved by their speed, 100 times over.
    {"instances1000",
     "var k; with (obj) hspeed = 1; for (k = 0; k < 100; k += 1) with (obj) x += hspeed; return 0;",
     "local o = {} for k = 1, 1000 do o[k] = {x = k, hspeed = 0} end for k = 1, 1000 do o[k].hspeed = 1 end "
     "for r = 1, 100 do for k = 1, 1000 do local v = o[k] v.x = v.x + v.hspeed end end"},
};

// "ours/<name>" and "lua/<name>": CPU seconds and runs summed over every repetition, so that the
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

constexpr int kPairedRounds = 9;
constexpr double kRoundSeconds = 0.05;  // each side's share of one round

std::string g_folder;

// The small game: one object, 1,000 instances of it in one room, and the scripts the programs call.
std::string WriteGame(const std::string& folder) {
  gamedata::Writer writer;
  writer.StandardChunks();
  gamedata::Header header;
  header.gameName = header.displayName = "VMBench";
  header.roomOrder = {0};
  writer.SetHeader(header);
  writer.SetOptions(gamedata::Options());
  gamedata::ObjectRecord object;
  object.name = "obj";
  gamedata::AddObject(writer, object);
  gamedata::RoomRecord room;
  room.name = "room_bench";
  room.speed = 60;
  for (int k = 0; k < 1000; ++k) room.instances.push_back({k % 640, k / 640, 0, 100001 + k});
  gamedata::AddRoom(writer, room);
  gamedata::AddScriptSource(writer, "fib",
                            "if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2);");
  gamedata::AddScriptSource(writer, "madd", "return argument0 + argument1 * argument2;");
  std::string path = folder + "/game.win";
  std::string error;
  if (!writer.WriteFile(path, &error)) fprintf(stderr, "%s\n", error.c_str());
  return path;
}

// Starts the game in this process, headless; false when it did not start.
bool StartGame() {
  static int started = -1;
  if (started >= 0) return started == 1;
  started = 0;
  char pattern[] = "/tmp/bench_vmXXXXXX";
  if (!mkdtemp(pattern)) return false;
  g_folder = pattern;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("XDG_DATA_HOME", (g_folder + "/data").c_str(), 1);
  std::string game = WriteGame(g_folder);
  Main_ParseCommandLine(("-game " + game).c_str());
  Code_SetVirtualMachineOn(g_CommandLine.runOnVM);
  Code_Error_SetDialogOn(false);
  GameData_SetPath(g_GameDataPath);
  GameData_SetProgramPath(Win32_GetProgramPath());
  if (!Main_Init() || !Main_StartUp()) return false;
  started = 1;
  return true;
}

void StopGame() {
  if (g_folder.empty()) return;
  Run_StopGame();
  Main_StopInputAndSound();
  Main_Shutdown();
  std::filesystem::remove_all(g_folder);
}

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs one Lua program and answers the CPU seconds it took by its own clock, or a negative
// number when lua5.4 could not run it.
double RunLuaOnce(const char* program) {
  std::string chunk = std::string("local bench_start = os.clock() ") + program +
                      " io.write(string.format('%.9f', os.clock() - bench_start))";
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  char* argv[] = {const_cast<char*>("lua5.4"), const_cast<char*>("-e"), chunk.data(), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, "lua5.4", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  std::string output;
  char buffer[64];
  ssize_t n;
  while (spawned == 0 && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || output.empty()) return -1;
  return strtod(output.c_str(), nullptr);
}

// Runs compiled code once in the game and answers the CPU seconds it took.
double RunOursOnce(CCode* code) {
  CRunInstance* self = g_InstanceHash.Find(100001);
  ScriptValue result = ScriptValue_Real(0);
  double start = ThreadSeconds();
  Code_Exec_Run(self, self, code, &result);
  double seconds = ThreadSeconds() - start;
  ScriptValue_Free(&result);
  return seconds;
}

void RunOurs(benchmark::State& state, const Program* program) {
  if (!StartGame()) {
    state.SkipWithError("the game did not start");
    return;
  }
  CCode code(program->ours, false);
  if (!code.Compile("bench")) {
    state.SkipWithError(Code_Error_LastText());
    return;
  }
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    double seconds = RunOursOnce(&code);
    state.SetIterationTime(seconds);
    total += seconds;
    ++runs;
  }
  AddTiming(std::string("ours/") + program->name, total, runs);
}

void RunLua(benchmark::State& state, const Program* program) {
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    double seconds = RunLuaOnce(program->lua);
    if (seconds < 0) {
      state.SkipWithError("lua5.4 could not run the program");
      return;
    }
    state.SetIterationTime(seconds);
    total += seconds;
    ++runs;
  }
  AddTiming(std::string("lua/") + program->name, total, runs);
}

// Runs `once` about `seconds` long (at least once), guessing the count from `mean`; answers the
// mean seconds of a run, or a negative number when a run failed.
template <typename Once>
double RunFor(double seconds, double mean, Once once) {
  int64_t count = mean > 0 ? std::max<int64_t>(1, static_cast<int64_t>(seconds / mean)) : 1;
  double total = 0;
  for (int64_t i = 0; i < count; ++i) {
    double t = once();
    if (t < 0) return -1;
    total += t;
  }
  return total / static_cast<double>(count);
}

// Rounds of ours then Lua, back to back so that both see the same machine; the median of the
// rounds' ratios, or a negative number when a side could not run.
double PairedRatio(const Program& p, double oursMean, double luaMean) {
  CCode code(p.ours, false);
  if (!code.Compile("bench")) return -1;
  std::vector<double> ratios;
  for (int round = 0; round < kPairedRounds; ++round) {
    double ours = RunFor(kRoundSeconds, oursMean, [&] { return RunOursOnce(&code); });
    double lua = RunFor(kRoundSeconds, luaMean, [&] { return RunLuaOnce(p.lua); });
    if (ours < 0 || lua <= 0) return -1;
    ratios.push_back(ours / lua);
  }
  std::nth_element(ratios.begin(), ratios.begin() + kPairedRounds / 2, ratios.end());
  return ratios[kPairedRounds / 2];
}

}  // namespace

int main(int argc, char** argv) {
  for (const Program& p : kPrograms) {
    benchmark::RegisterBenchmark((std::string("ours/") + p.name).c_str(), RunOurs, &p)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("lua/") + p.name).c_str(), RunLua, &p)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printf("\nTime ratio (our virtual machine / lua5.4), median of %d paired rounds:\n", kPairedRounds);
  for (const Program& p : kPrograms) {
    auto ours = g_timings.find(std::string("ours/") + p.name);
    auto lua = g_timings.find(std::string("lua/") + p.name);
    if (ours == g_timings.end() || lua == g_timings.end() || MeanSeconds(lua->second) <= 0) continue;
    double ratio = PairedRatio(p, MeanSeconds(ours->second), MeanSeconds(lua->second));
    if (ratio < 0) {
      printf("  %-14s  could not run\n", p.name);
      continue;
    }
    printf("  %-14s %6.2f\n", p.name, ratio);
    fflush(stdout);
  }
  StopGame();
  return 0;
}
