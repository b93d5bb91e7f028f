// The game's busiest room, played back headless on the software renderer: the whole game starts
// in this process, a playback file walks the menu's Player onto a pad and skips levels with Insert
// until room8, and then a fixed number of room8 frames is measured. The frame limiter holds the
// room's 60 steps a second, so the wall-clock rate shows whether a frame's work fits in its
// sixtieth; the CPU time per frame counts every thread of the process (the renderer's included), and a
// counter gives the game thread's own share.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/code/Code_Object.h"
#include "core/code/Error_Report.h"
#include "game/Game_Tables.h"
#include "game_content/Content_Game.h"
#include "graphics/debug/Debug_Overlay.h"
#include "input/IO_Input.h"
#include "input/IO_Record.h"
#include "settings/Settings_CommandLine.h"
#include "program/Program_Main.h"
#include "settings/Settings_Paths.h"
#include "world/gamedata/Game_Load.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Main.h"

namespace {

constexpr int kRoom8Frames = 600;
constexpr int kLeadIn = 100;  // menu and skips: room8 is reached well before this
constexpr int kKeyW = 87, kKeyInsert = 45;

void WritePlayback(const std::string& path, int frames) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return;
  GameInputState& state = IO_GameState();
  for (int frame = 1; frame <= frames; ++frame) {
    state = GameInputState{};
    state.held[kKeyW] = 1;
    state.pressed[kKeyW] = frame == 1;
    // Every third frame after the menu: the spawn of each level takes it and moves on.
    if (frame > 40 && frame <= kLeadIn && frame % 3 == 0) state.held[kKeyInsert] = state.pressed[kKeyInsert] = 1;
    uint8_t record[kInputRecordSize];
    IO_EncodeFrame(record);
    std::fwrite(record, 1, sizeof record, out);
  }
  state = GameInputState{};
  std::fclose(out);
}

// Starts the game and plays the lead-in; false when room8 was not reached.
bool StartInRoom8(const std::string& folder) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
  std::string playback = folder + "/room8.rec";
  WritePlayback(playback, kLeadIn + kRoom8Frames + 10);
  static const std::vector<uint8_t> bytes = game_content::BuildGameFile();
  static const CompiledGameInfo info = Game_CompiledInfo(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Game_Install(&info);
  Main_ParseCommandLine(("-playback " + playback).c_str());
  Code_SetVirtualMachineOn(g_CommandLine.runOnVM);
  Code_Error_SetDialogOn(true);
  DebugOverlay_Flags = 0;
  GameData_SetPath(g_GameDataPath);
  GameData_SetProgramPath(Win32_GetProgramPath());
  if (!Main_Init() || !Main_StartUp()) return false;
  for (int frame = 0; frame < kLeadIn && g_Running == 1; ++frame) Run_Frame();
  return g_Running == 1 && g_Run.currentRoomIndex == 8;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_GameRoom8Frame(benchmark::State& state) {
  char pattern[] = "/tmp/bench_room8XXXXXX";
  if (!mkdtemp(pattern)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::string folder = pattern;
  if (!StartInRoom8(folder)) {
    state.SkipWithError("the playback did not reach room8");
    std::filesystem::remove_all(folder);
    return;
  }
  auto start = std::chrono::steady_clock::now();
  double threadStart = ThreadCpuSeconds();
  for (auto _ : state) {
    Run_Frame();
    if (g_Run.currentRoomIndex != 8) {
      state.SkipWithError("left room8");
      break;
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double frames = static_cast<double>(state.iterations());
  // The game's own thread alone: the loop, the game's routines and the batching.
  state.counters["main_thread_cpu_ms"] = frames > 0 ? (ThreadCpuSeconds() - threadStart) * 1000 / frames : 0;
  state.counters["frames_per_second"] = seconds > 0 ? frames / seconds : 0;
  Run_StopGame();
  Main_StopInputAndSound();
  Main_Shutdown();
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_GameRoom8Frame)->Iterations(kRoom8Frames)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
