// 10,000 live particles a frame: one update of their system (ageing, motion with gravity and an
// attractor, a deflector, looks, a stream that keeps the count), and, measured apart, drawing
// them as textured quads through the vertex batch on the OpenGL device (waiting for the GPU at
// the end of each frame). CPU time per frame in milliseconds.
//
// A mixed case: 5,000 live particles of four types emitted in turn (disk and star shapes, each
// with normal and additive blending), so that neighbouring particles differ in shape, in blend
// mode or in both. Update and draw are measured apart, as above.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/Random_Generator.h"
#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Graphics_Device.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/device/Graphics_Frame.h"
#include "graphics/particles/Particle_Main.h"
#include "platform/gpu/gl/Gpu_GLDevice.h"
#include "platform/window/Window_Platform.h"

namespace {

constexpr int kParticles = 10000;
constexpr int kLife = 100;
constexpr int kWidth = 640, kHeight = 480;

struct Scene {
  IPlatformWindow* window = nullptr;
  int32_t system = -1;
  bool ok = false;

  Scene() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    g_WindowSettings.surfaceWidth = kWidth;
    g_WindowSettings.surfaceHeight = kHeight;
    window = Window_Create("bench", kWidth, kHeight);
    if (!window || !GR_D3D_Init(window, kWidth, kHeight, 0)) return;
    Particle_Init();
    Particle_CreateTextures();
    Random_SetSeed(1);
    int32_t type = Particle_CreateType();
    Particle_SetTypeShape(type, PT_SHAPE_FLARE);
    Particle_SetTypeSize(type, 0.1f, 0.3f, -0.001f, 0.05f);
    Particle_SetTypeSpeed(type, 1, 3, -0.01f, 0.5f);
    Particle_SetTypeDirection(type, 0, 360, 1, 10);
    Particle_SetTypeOrientation(type, 0, 360, 2, 0, false);
    Particle_SetTypeGravity(type, 0.05f, 270);
    Particle_SetTypeColour3(type, 0x0000FF, 0x00FFFF, 0xFFFFFF);
    Particle_SetTypeAlpha3(type, 1, 0.6f, 0);
    Particle_SetTypeLife(type, kLife, kLife);
    Particle_SetTypeBlend(type, true);
    system = Particle_CreateSystem();
    int32_t emitter = Particle_CreateEmitter(system);
    Particle_SetEmitterRegion(system, emitter, 200, 440, 140, 340, PS_SHAPE_ELLIPSE, PS_DISTR_GAUSSIAN);
    Particle_SetEmitterStream(system, emitter, type, kParticles / kLife);
    int32_t attractor = Particle_CreateAttractor(system);
    Particle_SetAttractorPosition(system, attractor, 320, 240);
    Particle_SetAttractorForce(system, attractor, 0.5f, 300, PS_FORCE_LINEAR, true);
    int32_t deflector = Particle_CreateDeflector(system);
    Particle_SetDeflectorRegion(system, deflector, 0, 640, 400, 480);
    // Run until the stream and the deaths balance at 10,000 live particles.
    for (int i = 0; i < kLife + 1; ++i) Particle_UpdateSystem(system);
    ok = true;
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// One update of `system` per iteration.
void RunUpdate(benchmark::State& state, bool ok, int32_t system) {
  if (!ok) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  for (auto _ : state) Particle_UpdateSystem(system);
  state.counters["particles"] = Particle_CountParticles(system);
  state.SetItemsProcessed(state.iterations() * Particle_CountParticles(system));
}

// One frame drawing `system` per iteration, waiting for the GPU at its end.
void RunDraw(benchmark::State& state, bool ok, int32_t system) {
  if (!ok) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  for (auto _ : state) {
    Graphics_BeginFrame();
    Particle_DrawSystem(system);
    Graphics_FlushBatch();
    Gpu_GLFinish(g_pGpuDevice);
    Graphics_EndFrame(false);
  }
  state.counters["particles"] = Particle_CountParticles(system);
  state.counters["draw_calls"] = g_Batch.drawCalls;
}

void BM_ParticleUpdate(benchmark::State& state) { RunUpdate(state, TheScene().ok, TheScene().system); }
void BM_ParticleDraw(benchmark::State& state) { RunDraw(state, TheScene().ok, TheScene().system); }

constexpr int kMixedParticles = 5000;
constexpr int kMixedTypes = 4;
constexpr int kMixedLife = kMixedParticles / kMixedTypes;

// One emitter per type, each streaming one particle a step: the types follow each other in turn.
struct MixedScene {
  int32_t system = -1;
  bool ok = false;

  MixedScene() {
    if (!TheScene().ok) return;
    system = Particle_CreateSystem();
    for (int k = 0; k < kMixedTypes; ++k) {
      int32_t type = Particle_CreateType();
      Particle_SetTypeShape(type, k % 2 == 0 ? PT_SHAPE_DISK : PT_SHAPE_STAR);
      Particle_SetTypeSize(type, 0.1f, 0.2f, 0, 0);
      Particle_SetTypeSpeed(type, 0.05f, 0.2f, 0, 0);
      Particle_SetTypeDirection(type, 0, 360, 0, 0);
      Particle_SetTypeColour3(type, 0x0000FF, 0x00FFFF, 0xFFFFFF);
      Particle_SetTypeAlpha3(type, 1, 0.6f, 0);
      Particle_SetTypeLife(type, kMixedLife, kMixedLife);
      Particle_SetTypeBlend(type, k >= 2);
      int32_t emitter = Particle_CreateEmitter(system);
      Particle_SetEmitterRegion(system, emitter, 40, 600, 40, 440, PS_SHAPE_RECTANGLE, PS_DISTR_LINEAR);
      Particle_SetEmitterStream(system, emitter, type, 1);
    }
    for (int i = 0; i < kMixedLife + 1; ++i) Particle_UpdateSystem(system);
    ok = true;
  }
};

MixedScene& TheMixedScene() {
  static MixedScene scene;
  return scene;
}

void BM_MixedParticleUpdate(benchmark::State& state) { RunUpdate(state, TheMixedScene().ok, TheMixedScene().system); }
void BM_MixedParticleDraw(benchmark::State& state) { RunDraw(state, TheMixedScene().ok, TheMixedScene().system); }

}  // namespace

BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParticleDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedParticleUpdate)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedParticleDraw)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
