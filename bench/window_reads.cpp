// The cost of the window's reads on an X server with a window manager (a private 1920x1080 Xvfb
// under openbox, which frames the window, or --manager=NAME as bench_window_moves takes it).
// 1. In this process: each window built-in that reads the window (window_get_x, _y, _width,
//    _height) and the size read every frame makes, beside a trivial built-in (window_get_colour,
//    which answers a stored value), on a shown, framed window between two of the server's events;
//    and the display's size and the pointer's place (display_get_width, display_mouse_get_x).
// 2. The carried game program under the same server and manager, through a playback of N frames
//    that presses Escape in the last: the X server's processor time (every thread of it, as the
//    scheduler counts it) per step, as the difference between a long and a short run over the difference of
//    their steps, so that start-up and shutdown cancel out. Median of the runs.
//   bench_window_reads [--manager=NAME] [benchmark options] [--game=PROGRAM]... [--runs=N]
//   (default this build's game program and 3 runs; several game programs, of other builds, are
//   measured in turn; 2. only on a private Xvfb, not under sway)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Window_Bench_Display.h"
#include "core/Function_Table.h"
#include "core/values/Value_Script.h"
#include "graphics/builtins/Function_Draw.h"
#include "input/IO_Input.h"
#include "input/IO_Record.h"
#include "platform/window/Window_Platform.h"
#include "shell/Function_Window.h"
#include "shell/Window_Main.h"
#include "support/Window_Manager_Process.h"
#include "support/X_Server_Process.h"

extern char** environ;

namespace {

constexpr int kKeyEscape = 27;

BuiltinRoutine Routine(const char* name) {
  int32_t id = -1;
  Code_Function_Lookup(name, &id);
  const BuiltinFunctionEntry* entry = Code_Function_Entry(id);
  return entry ? entry->routine : nullptr;
}

void CallBuiltin(benchmark::State& state, const char* name) {
  BuiltinRoutine routine = Routine(name);
  if (!routine) {
    state.SkipWithError("no such built-in");
    return;
  }
  ScriptValue result = ScriptValue_Real(0);
  for (auto _ : state) {
    routine(result, nullptr, nullptr, 0, nullptr);
    benchmark::DoNotOptimize(result.real);
  }
}

void BM_TrivialBuiltin_window_get_colour(benchmark::State& state) { CallBuiltin(state, "window_get_colour"); }
void BM_window_get_x(benchmark::State& state) { CallBuiltin(state, "window_get_x"); }
void BM_window_get_y(benchmark::State& state) { CallBuiltin(state, "window_get_y"); }
void BM_window_get_width(benchmark::State& state) { CallBuiltin(state, "window_get_width"); }
void BM_window_get_height(benchmark::State& state) { CallBuiltin(state, "window_get_height"); }
// Beside them, the sweep's other reads of a server: the display's size (RandR) and the pointer.
void BM_display_get_width(benchmark::State& state) { CallBuiltin(state, "display_get_width"); }
void BM_display_mouse_get_x(benchmark::State& state) { CallBuiltin(state, "display_mouse_get_x"); }
// What the display reads at every scene begin and present: the client size.
void BM_FrameSizeRead(benchmark::State& state) {
  int width = 0, height = 0;
  for (auto _ : state) {
    g_Window.window->GetClientSize(&width, &height);
    benchmark::DoNotOptimize(width + height);
  }
}
BENCHMARK(BM_TrivialBuiltin_window_get_colour);
BENCHMARK(BM_window_get_x);
BENCHMARK(BM_window_get_y);
BENCHMARK(BM_window_get_width);
BENCHMARK(BM_window_get_height);
BENCHMARK(BM_FrameSizeRead);
BENCHMARK(BM_display_get_width);
BENCHMARK(BM_display_mouse_get_x);

// A playback of `frames` frames that presses Escape in the last.
void WritePlayback(const std::string& path, int frames) {
  std::ofstream out(path, std::ios::binary);
  GameInputState& state = IO_GameState();
  for (int frame = 1; frame <= frames; ++frame) {
    state = GameInputState{};
    state.pressed[kKeyEscape] = state.held[kKeyEscape] = frame == frames;
    uint8_t record[kInputRecordSize];
    IO_EncodeFrame(record);
    out.write(reinterpret_cast<const char*>(record), sizeof record);
  }
  state = GameInputState{};
}

// A process's processor time so far, in seconds, to the nanosecond (the scheduler's count: the
// clock-tick count of /proc/PID/stat is too coarse for the difference of a step).
double ProcessSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double nanoseconds = 0;
  in >> nanoseconds;
  return nanoseconds * 1e-9;
}

// Runs the game to its end; the server's processor time it took, or nothing when it failed.
std::optional<double> ServerSecondsOfRun(const std::string& game, const std::string& playback, pid_t server,
                                         const std::string& folder) {
  std::vector<std::string> args = {game, "-playback", playback};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  const double before = ProcessSeconds(server);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return ProcessSeconds(server) - before;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Each round runs every game program in turn, so that they are compared under the same load.
void MeasureGames(const std::vector<std::string>& games, int runs, pid_t server) {
  char pattern[] = "/tmp/bench_window_readsXXXXXX";
  if (!mkdtemp(pattern)) return;
  const std::string folder = pattern;
  setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  constexpr int kShort = 60, kLong = 660;
  WritePlayback(folder + "/short.rec", kShort);
  WritePlayback(folder + "/long.rec", kLong);
  std::vector<std::vector<double>> perStep(games.size());
  for (int run = 0; run < runs; ++run) {
    for (size_t g = 0; g < games.size(); ++g) {
      const std::optional<double> shortRun = ServerSecondsOfRun(games[g], folder + "/short.rec", server, folder);
      const std::optional<double> longRun = ServerSecondsOfRun(games[g], folder + "/long.rec", server, folder);
      if (!shortRun || !longRun) {
        std::printf("the game program failed: %s\n", games[g].c_str());
        continue;
      }
      perStep[g].push_back((*longRun - *shortRun) / (kLong - kShort));
    }
  }
  std::printf("\nX server processor time per step of the carried game, median of %d runs:\n", runs);
  for (size_t g = 0; g < games.size(); ++g)
    std::printf("  %8.1f us  %s\n", Median(perStep[g]) * 1e6, games[g].c_str());
  std::filesystem::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> games;
  std::string managerName = "openbox";
  int runs = 3;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--game=", 7) == 0) games.push_back(std::filesystem::absolute(argv[i] + 7).string());
    else if (std::strncmp(argv[i], "--manager=", 10) == 0) managerName = argv[i] + 10;
    else if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::max(1, std::atoi(argv[i] + 7));
    else rest.push_back(argv[i]);
  }
  if (games.empty()) games.push_back(std::filesystem::absolute(GAME_PROGRAM).string());
  WindowBenchDisplay display;
  if (!display.Start(managerName)) return 1;
  std::printf("under %s\n", managerName.c_str());

  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  if (display.ServerPid() > 0) MeasureGames(games, runs, display.ServerPid());
  return 0;
}
