// What changing sizes on the GL device costs, in a window of the offscreen driver: a device reset
// for a new window size (the back buffer, the screen texture and the window), a surface made, drawn
// into and freed, and viewport changes as room views make them. Each waits for the GPU where the
// device would draw, so the times are whole operations.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include "core/Console_Log.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/device/Graphics_Device.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/device/Graphics_Frame.h"
#include "graphics/device/Surface_Manager.h"
#include "platform/gpu/gl/Gpu_GLDevice.h"
#include "platform/window/Window_Platform.h"

namespace {

class QuietConsole : public tagIConsole {
 public:
  void Log(const char*, ...) override {}
};

struct Scene {
  IPlatformWindow* window = nullptr;
  QuietConsole quiet;
  bool ok = false;

  Scene() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    g_pConsoleOutput = &quiet;
    g_WindowSettings.surfaceWidth = 640;
    g_WindowSettings.surfaceHeight = 480;
    window = Window_Create("bench", 640, 480);
    ok = window && GR_D3D_Init(window, 640, 480, 0);
  }
};

// True when the device is there; else the benchmark is skipped with the reason.
bool Ready(benchmark::State& state) {
  static Scene scene;
  if (!scene.ok) state.SkipWithError("no OpenGL device");
  return scene.ok;
}

// A window of 640x480 and one of 320x240 in turn, each reset followed by a cleared frame.
void BM_ResetForAWindowSize(benchmark::State& state) {
  if (!Ready(state)) return;
  bool small = false;
  for (auto _ : state) {
    small = !small;
    g_WindowSettings.requestedWidth = small ? 320 : 640;
    g_WindowSettings.requestedHeight = small ? 240 : 480;
    Graphics::ResetDevice();
    Graphics_BeginFrame();
    Draw_Clear(0xFF204080u);
    Graphics_EndFrame(false);
    Gpu_GLFinish(g_pGpuDevice);
  }
}

// A square surface of the side given, made, cleared as the target and freed.
void BM_SurfaceMadeDrawnAndFreed(benchmark::State& state) {
  if (!Ready(state)) return;
  const int side = static_cast<int>(state.range(0));
  Graphics_BeginFrame();
  for (auto _ : state) {
    const int surface = Surface_Create(side, side);
    Surface_SetTarget(surface);
    Draw_Clear(0xFF00FF00u);
    Surface_ResetTarget();
    Gpu_GLFinish(g_pGpuDevice);
    Surface_Free(surface);
  }
  Graphics_EndFrame(false);
}

// Four viewports in turn, as four views set them in a frame.
void BM_ViewportChanges(benchmark::State& state) {
  if (!Ready(state)) return;
  Graphics_BeginFrame();
  int i = 0;
  for (auto _ : state) {
    const int q = i++ & 3;
    Graphics_SetViewport((q & 1) * 320, (q >> 1) * 240, 320, 240);
  }
  Graphics_EndFrame(false);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ResetForAWindowSize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SurfaceMadeDrawnAndFreed)->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewportChanges);

}  // namespace

BENCHMARK_MAIN();
