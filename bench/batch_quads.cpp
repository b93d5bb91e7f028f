// 20,000 textured quads a frame: through the engine's vertex batch (Texture_Draw, as sprites
// draw) and through a bare hand-written GL loop over the same vertices. Both wait for the GPU
// at the end of each frame, so the times compare whole frames of work.
//
// A flush-heavy frame: 10,000 quads whose texture alternates between two textures on every quad,
// so that the batch draws each quad on its own; against a hand-written GL loop that makes the same
// 10,000 draws the simplest way (per quad: bind the texture, one glBufferSubData of its six
// vertices, one glDrawArrays). Both run in this process on the same device, blend state and
// target, and are timed in CPU time of the whole process (the driver's rasteriser threads
// included) per frame. Where the two sides differ: the batch works out each quad's vertices
// (the loop copies the ones the batch wrote once, recorded beforehand), and the batch draws with
// the device's program for that state, the loop with the simplest one (texture times colour).
// After the benchmarks, paired rounds of frames, one by each side in turn, print the median of
// the rounds' ratios.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Random top-left corners (x, y per quad) of 16 x 16 quads on the screen.
std::vector<float> RandomPositions(int quads, unsigned seed) {
  std::vector<float> positions;
  srand(seed);
  for (int i = 0; i < quads; ++i) {
    positions.push_back(static_cast<float>(rand() % (kWidth - 16)));
    positions.push_back(static_cast<float>(rand() % (kHeight - 16)));
  }
  return positions;
}

// One frame of quads drawn through the batch, quad i with the texture in slots[i % 2]; waits
// for the GPU. With `recorded`, the six vertices the batch writes for each quad are kept there.
void DrawFrameThroughBatch(const int slots[2], const std::vector<float>& positions,
                           std::vector<Vertex24>* recorded = nullptr) {
  Graphics_BeginFrame();
  for (size_t i = 0; i < positions.size() / 2; ++i) {
    Texture_Draw(slots[i & 1], positions[2 * i], positions[2 * i + 1]);
    if (!recorded) continue;
    auto* v = reinterpret_cast<Vertex24*>(g_Batch.base + (g_Batch.buffer->used - g_Batch.buffer->lockStart - 6) * 24);
    recorded->insert(recorded->end(), v, v + 6);
  }
  Graphics_FlushBatch();
  Gpu_GLFinish(g_pGpuDevice);
  Graphics_EndFrame(false);
}

struct Scene {
  IPlatformWindow* window = nullptr;
  int slots[2] = {-1, -1};  // the same texture twice
  std::vector<float> positions;
  std::vector<Vertex24> vertices;
  bool ok = false;

  Scene() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    g_WindowSettings.surfaceWidth = kWidth;
    g_WindowSettings.surfaceHeight = kHeight;
    window = Window_Create("bench", kWidth, kHeight);
    if (!window || !GR_D3D_Init(window, kWidth, kHeight, 0)) return;
    std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
    slots[0] = slots[1] = Texture_CreateFromImage(16, 16, pixels.data(), pixels.size() * 4);
    RenderState_SetBlendMode(1);
    Draw_SetAlpha(0.5f);
    positions = RandomPositions(kQuads, 1);
    // Record the vertices the batch writes, for the hand-written loop.
    DrawFrameThroughBatch(slots, positions, &vertices);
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
  for (auto _ : state) DrawFrameThroughBatch(scene.slots, scene.positions);
  state.counters["draw_calls"] = g_Batch.drawCalls;
  state.SetItemsProcessed(state.iterations() * kQuads);
}

void BM_HandWrittenGLQuads(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ok) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  GpuTextureId texture = Texture_GetDeviceTexture(scene.slots[0])->texture;
  for (auto _ : state) {
    Graphics_BeginFrame();
    Gpu_GLDrawReferenceList(g_pGpuDevice, scene.vertices.data(), static_cast<uint32_t>(scene.vertices.size()), texture,
                            kWidth, kHeight);
    Graphics_EndFrame(false);
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
}

constexpr int kAlternatingQuads = 10000;

// The flush-heavy frame's two textures and the vertices the batch writes for each quad.
struct AlternatingScene {
  int slots[2] = {-1, -1};
  std::vector<float> positions;
  std::vector<Vertex24> vertices;
  bool ok = false;

  AlternatingScene() {
    if (!TheScene().ok) return;
    std::vector<uint32_t> white(16 * 16, 0xFFFFFFFFu), orange(16 * 16, 0xFFFF8020u);
    slots[0] = Texture_CreateFromImage(16, 16, white.data(), white.size() * 4);
    slots[1] = Texture_CreateFromImage(16, 16, orange.data(), orange.size() * 4);
    positions = RandomPositions(kAlternatingQuads, 2);
    DrawFrameThroughBatch(slots, positions, &vertices);
    ok = true;
  }

  void DrawThroughBatch() const { DrawFrameThroughBatch(slots, positions); }

  void DrawByHand() const {
    GpuTextureId textures[2] = {Texture_GetDeviceTexture(slots[0])->texture,
                                Texture_GetDeviceTexture(slots[1])->texture};
    Graphics_BeginFrame();
    Gpu_GLDrawReferenceQuads(g_pGpuDevice, vertices.data(), kAlternatingQuads, textures, kWidth, kHeight);
    Graphics_EndFrame(false);
  }
};

AlternatingScene& TheAlternatingScene() {
  static AlternatingScene scene;
  return scene;
}

void BM_BatchAlternatingTextures(benchmark::State& state) {
  AlternatingScene& scene = TheAlternatingScene();
  if (!scene.ok) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  for (auto _ : state) scene.DrawThroughBatch();
  state.counters["draw_calls"] = g_Batch.drawCalls;
}

void BM_HandWrittenGLAlternatingTextures(benchmark::State& state) {
  AlternatingScene& scene = TheAlternatingScene();
  if (!scene.ok) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  for (auto _ : state) scene.DrawByHand();
}

BENCHMARK(BM_BatchQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandWrittenGLQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchAlternatingTextures)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandWrittenGLAlternatingTextures)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct FrameCost {
  double process = 0, thread = 0;  // CPU seconds per frame: every thread, and this one alone
};

// The CPU cost of one frame drawn by `draw`. The drawing waits for the rasteriser's threads, so
// the whole process's CPU time between the two readings is this frame's.
template <typename Draw>
FrameCost CostOfFrame(Draw draw) {
  double process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID), thread = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  draw();
  return {CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process, CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Rounds of frames drawn in pairs, one by each side, the side that goes first changing with every
// pair: the machine's load, which other processes change from moment to moment, then falls on
// both sides alike. A round's ratio is its sum of the batch's frame costs over the loop's; the
// printed ratio is the median of the rounds' ratios of whole-process CPU time, with the ratio of
// the drawing thread's own CPU time beside it.
void PrintAlternatingRatio(int rounds, int pairsPerRound) {
  AlternatingScene& scene = TheAlternatingScene();
  if (!scene.ok || rounds < 1 || pairsPerRound < 1) return;
  std::vector<double> ours, hand, ratios, threadRatios;
  for (int round = 0; round < rounds; ++round) {
    FrameCost a, b;
    for (int pair = 0; pair < pairsPerRound; ++pair) {
      FrameCost x, y;
      if (pair % 2 == 0) {
        x = CostOfFrame([&] { scene.DrawThroughBatch(); });
        y = CostOfFrame([&] { scene.DrawByHand(); });
      } else {
        y = CostOfFrame([&] { scene.DrawByHand(); });
        x = CostOfFrame([&] { scene.DrawThroughBatch(); });
      }
      a.process += x.process, a.thread += x.thread;
      b.process += y.process, b.thread += y.thread;
    }
    ours.push_back(a.process / pairsPerRound);
    hand.push_back(b.process / pairsPerRound);
    ratios.push_back(a.process / b.process);
    threadRatios.push_back(a.thread / b.thread);
    std::printf("  round %d: batch %.2f ms, hand-written GL %.2f ms, ratio %.3f\n", round + 1,
                ours.back() * 1000, hand.back() * 1000, ratios.back());
  }
  std::printf("alternating textures, %d quads, CPU ms per frame (median of %d rounds of %d frame pairs): batch %.2f, "
              "hand-written GL %.2f, ratio %.3f (drawing thread alone: %.3f)\n",
              kAlternatingQuads, rounds, pairsPerRound, Median(ours) * 1000, Median(hand) * 1000, Median(ratios),
              Median(threadRatios));
}

// "--pairs=N" sets the frame pairs of each paired round (20 by default; 1 for a run under an
// instruction-counting tool); "--rounds=N" the rounds (5).
int TakeCountArgument(int* argc, char** argv, const char* prefix, int fallback) {
  size_t length = std::strlen(prefix);
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp(argv[i], prefix, length) != 0) continue;
    int value = std::atoi(argv[i] + length);
    for (int j = i; j + 1 < *argc; ++j) argv[j] = argv[j + 1];
    --*argc;
    return value;
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = TakeCountArgument(&argc, argv, "--pairs=", 20);
  int rounds = TakeCountArgument(&argc, argv, "--rounds=", 5);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintAlternatingRatio(rounds, pairs);
  return 0;
}
