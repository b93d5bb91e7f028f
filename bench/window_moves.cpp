// The time the game's step spends in each built-in that changes the window, on a private 1920x1080
// Xvfb under one window manager (openbox by default; --manager= any of the tests' managers, as
// i3, metacity, xfwm4 or bspwm-tiling), under the tests' own manager answering 300 ms late
// (--manager=late), the same announcing nothing (late-silent), framing its windows (late-framed),
// and framing them without holding full screen (late-framed-placing), or first with a notice of
// the window's current place (notice-then-late), or under sway through its XWayland
// (--manager=sway), beside a trivial built-in (window_get_colour, which answers a stored value).
// Each figure is the mean time of a step's call; the counter longest_step_us is the longest.
// window_set_size, window_set_rectangle and window_set_fullscreen change the window at the next
// frame's display reset: their figure is the call and the reset's change of the window (the
// graphics device's own reset, the same in every build, left out). The game pumps the window's
// events once a step: so does each iteration here, outside the time measured. Wall-clock time,
// as a wait sleeps. Arguments: 0 with the manager running, 1 with it held still (stopped) for the
// whole run, as a manager busy with other work is (not under sway: its X server would be held too).
//   bench_window_moves [--manager=NAME] [benchmark options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "Window_Bench_Display.h"
#include "core/Function_Table.h"
#include "core/values/Value_Script.h"
#include "world/run/Run_Global.h"

namespace {

const testsupport::WindowManagerProcess* g_manager = nullptr;

BuiltinRoutine Routine(const char* name) {
  int32_t id = -1;
  Code_Function_Lookup(name, &id);
  const BuiltinFunctionEntry* entry = Code_Function_Entry(id);
  return entry ? entry->routine : nullptr;
}

void Call(BuiltinRoutine routine, std::vector<double> args = {}) {
  std::vector<ScriptValue> values;
  for (double a : args) values.push_back(ScriptValue_Real(a));
  ScriptValue result = ScriptValue_Real(0);
  routine(result, nullptr, nullptr, static_cast<int>(values.size()), values.data());
  benchmark::DoNotOptimize(result.real);
}

// What the next frame's display reset does with the window, the device's own reset aside: full
// screen over the display's area, or a window of the asked size kept where it is or centred.
void ApplyAtNextFrame() {
  if (!g_Run.deviceResetRequested) return;
  g_Run.deviceResetRequested = false;
  DisplayWindowSettings& w = g_WindowSettings;
  IPlatformWindow* window = g_Window.window;
  int areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0;
  Display_ScreenArea(&areaX, &areaY, &areaWidth, &areaHeight);
  if (w.fullscreen) {
    window->SetDesktopArea(areaX, areaY, areaWidth, areaHeight);
    window->SetFullscreen(true);
  } else {
    window->SetFullscreen(false);
    window->SetResizable(false);
    if (w.requestedWidth > 0 && w.requestedHeight > 0) {
      w.surfaceWidth = w.requestedWidth;
      w.surfaceHeight = w.requestedHeight;
    }
    int x = 0, y = 0;
    if (w.keepWindowPosition) {
      window->GetPosition(&x, &y);
    } else {
      int top = 0, left = 0, bottom = 0, right = 0;
      window->GetBordersSize(&top, &left, &bottom, &right);
      x = areaX + (areaWidth - w.surfaceWidth) / 2 + left;
      y = areaY + (areaHeight - w.surfaceHeight) / 2 + top;
    }
    window->SetClientSize(w.surfaceWidth, w.surfaceHeight);
    window->SetPosition(x, y);
  }
  w.keepWindowPosition = false;
  w.requestedWidth = w.requestedHeight = -1;
}

// Runs `step` once per iteration, the pump between (not timed; `frames` frames of 16 ms each),
// with the manager held still for the run when the benchmark's argument is 1; afterwards the
// manager's answers are let in.
template <typename Step>
void Steps(benchmark::State& state, Step step, int frames = 1) {
  const bool held = state.range(0) == 1;
  if (held && !g_manager) {
    state.SkipWithError("this manager cannot be held still");
    return;
  }
  if (held) g_manager->Pause();
  int i = 0;
  std::chrono::steady_clock::duration longest{};
  for (auto _ : state) {
    state.PauseTiming();
    for (int frame = 0; frame < frames; ++frame) {
      if (frame > 0) std::this_thread::sleep_for(std::chrono::milliseconds(16));
      Win32_ProcessMessages();
    }
    state.ResumeTiming();
    const auto begin = std::chrono::steady_clock::now();
    step(i++);
    longest = std::max(longest, std::chrono::steady_clock::now() - begin);
  }
  state.counters["longest_step_us"] = std::chrono::duration<double, std::micro>(longest).count();
  if (held) g_manager->Resume();
  for (int pumps = 0; pumps < 30; ++pumps) {
    Win32_ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void BM_TrivialBuiltin_window_get_colour(benchmark::State& state) {
  BuiltinRoutine routine = Routine("window_get_colour");
  Steps(state, [&](int) { Call(routine); });
}
// To a place and back, one move a step.
void BM_window_set_position_Moving(benchmark::State& state) {
  BuiltinRoutine routine = Routine("window_set_position");
  Steps(state, [&](int i) { Call(routine, {i % 2 ? 100.0 : 140.0, 50}); });
}
void BM_window_set_position_WhereItStands(benchmark::State& state) {
  BuiltinRoutine routine = Routine("window_set_position");
  Steps(state, [&](int) { Call(routine, {double(Window_GetX()), double(Window_GetY())}); });
}
// Centred from the first call on.
void BM_window_center(benchmark::State& state) {
  BuiltinRoutine routine = Routine("window_center");
  Steps(state, [&](int) { Call(routine); });
}
void BM_window_set_size(benchmark::State& state) {
  BuiltinRoutine routine = Routine("window_set_size");
  Steps(state, [&](int i) {
    Call(routine, {i % 2 ? 640.0 : 800.0, i % 2 ? 480.0 : 600.0});
    ApplyAtNextFrame();
  });
}
void BM_window_set_rectangle(benchmark::State& state) {
  BuiltinRoutine routine = Routine("window_set_rectangle");
  Steps(state, [&](int i) {
    Call(routine, {i % 2 ? 140.0 : 100.0, 50, i % 2 ? 640.0 : 800.0, i % 2 ? 480.0 : 600.0});
    ApplyAtNextFrame();
  });
}
// In and out of full screen, one switch a step.
void BM_window_set_fullscreen(benchmark::State& state) {
  BuiltinRoutine routine = Routine("window_set_fullscreen");
  Steps(state, [&](int i) {
    Call(routine, {i % 2 ? 0.0 : 1.0});
    ApplyAtNextFrame();
  });
}
// The same with ten frames between the switches, as a game that switches and plays on does.
void BM_window_set_fullscreen_TenFramesApart(benchmark::State& state) {
  BuiltinRoutine routine = Routine("window_set_fullscreen");
  Steps(
      state,
      [&](int i) {
        Call(routine, {i % 2 ? 0.0 : 1.0});
        ApplyAtNextFrame();
      },
      10);
}
#define WINDOW_BENCHMARK(name) BENCHMARK(name)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond)
WINDOW_BENCHMARK(BM_TrivialBuiltin_window_get_colour);
WINDOW_BENCHMARK(BM_window_set_position_Moving);
WINDOW_BENCHMARK(BM_window_set_position_WhereItStands);
WINDOW_BENCHMARK(BM_window_center);
WINDOW_BENCHMARK(BM_window_set_size);
WINDOW_BENCHMARK(BM_window_set_rectangle);
WINDOW_BENCHMARK(BM_window_set_fullscreen);
WINDOW_BENCHMARK(BM_window_set_fullscreen_TenFramesApart)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  std::string managerName = "openbox";
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--manager=", 10) == 0) managerName = argv[i] + 10;
    else rest.push_back(argv[i]);
  }
  WindowBenchDisplay display;
  if (!display.Start(managerName)) return 1;
  g_manager = display.Manager();
  std::printf("under %s\n", managerName.c_str());

  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
