// 20,000 textured quads a frame: through the engine's vertex batch (Texture_Draw, as sprites
// draw) and through a bare hand-written GL loop over the same vertices. Both wait for the GPU
// at the end of each frame, so the times compare whole frames of work.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/device/Graphics_Device.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/device/Graphics_Frame.h"
#include "graphics/device/Graphics_RenderState.h"
#include "graphics/device/Texture_Slots.h"
#include "platform/gpu/gl/Gpu_GLDevice.h"
#include "platform/window/Window_Platform.h"

namespace {

constexpr int kQuads = 20000;
constexpr int kWidth = 640, kHeight = 480;

struct Scene {
  IPlatformWindow* window = nullptr;
  int slot = -1;
  std::vector<float> positions;  // x, y per quad
  std::vector<Vertex24> vertices;
  bool ok = false;

  Scene() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    g_WindowSettings.surfaceWidth = kWidth;
    g_WindowSettings.surfaceHeight = kHeight;
    window = Window_Create("bench", kWidth, kHeight);
    if (!window || !GR_D3D_Init(window, kWidth, kHeight, 0)) return;
    std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
    slot = Texture_CreateFromImage(16, 16, pixels.data(), pixels.size() * 4);
    RenderState_SetBlendMode(1);
    srand(1);
    for (int i = 0; i < kQuads; ++i) {
      positions.push_back(static_cast<float>(rand() % (kWidth - 16)));
      positions.push_back(static_cast<float>(rand() % (kHeight - 16)));
    }
    // Record the vertices the batch writes, for the hand-written loop.
    Graphics_BeginFrame();
    Draw_SetAlpha(0.5f);
    for (int i = 0; i < kQuads; ++i) {
      Vertex24* v = nullptr;
      Texture_Draw(slot, positions[2 * i], positions[2 * i + 1]);
      v = reinterpret_cast<Vertex24*>(g_Batch.base + (g_Batch.buffer->used - g_Batch.buffer->lockStart - 6) * 24);
      vertices.insert(vertices.end(), v, v + 6);
    }
    Graphics_EndFrame(false);
    ok = true;
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_BatchQuads(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ok) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  for (auto _ : state) {
    Graphics_BeginFrame();
    for (int i = 0; i < kQuads; ++i) Texture_Draw(scene.slot, scene.positions[2 * i], scene.positions[2 * i + 1]);
    Graphics_FlushBatch();
    Gpu_GLFinish(g_pGpuDevice);
    Graphics_EndFrame(false);
  }
  state.counters["draw_calls"] = g_Batch.drawCalls;
  state.SetItemsProcessed(state.iterations() * kQuads);
}

void BM_HandWrittenGLQuads(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ok) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  GpuTextureId texture = Texture_GetDeviceTexture(scene.slot)->texture;
  for (auto _ : state) {
    Graphics_BeginFrame();
    Gpu_GLDrawReferenceList(g_pGpuDevice, scene.vertices.data(), static_cast<uint32_t>(scene.vertices.size()), texture,
                            kWidth, kHeight);
    Graphics_EndFrame(false);
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
}

BENCHMARK(BM_BatchQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandWrittenGLQuads)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
