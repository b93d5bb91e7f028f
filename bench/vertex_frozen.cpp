// A frozen script vertex buffer of 100,000 small triangles submitted once a frame (vertex_submit,
// as game code draws it) against a bare hand-written GL program drawing the same vertices from a
// static buffer of its own. Both wait for the GPU at the end of each frame, so the times compare
// whole frames of work. The machine is shared: run both interleaved so that they see the same
// load, e.g. --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/Function_Table.h"
#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Graphics_Device.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/device/Graphics_Frame.h"
#include "graphics/device/Texture_Slots.h"
#include "graphics/vertex/Vertex_Buffer.h"
#include "graphics/vertex/Vertex_Format.h"
#include "platform/gpu/gl/Gpu_GLDevice.h"
#include "platform/window/Window_Platform.h"

namespace {

constexpr int kTriangles = 100000;
constexpr int kWidth = 640, kHeight = 480;

double Call(const char* name, std::initializer_list<double> args) {
  int32_t id = -1;
  if (!Code_Function_Lookup(name, &id)) return -1;
  std::vector<ScriptValue> values;
  for (double a : args) values.push_back(ScriptValue_Real(a));
  ScriptValue result = ScriptValue_Real(0);
  Code_Function_Entry(id)->routine(result, nullptr, nullptr, static_cast<int>(values.size()), values.data());
  return result.real;
}

struct Scene {
  IPlatformWindow* window = nullptr;
  int slot = -1;
  double buffer = -1;
  std::vector<Vertex24> vertices;  // the same bytes for the hand-written program
  bool ok = false;

  Scene() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    g_WindowSettings.surfaceWidth = kWidth;
    g_WindowSettings.surfaceHeight = kHeight;
    window = Window_Create("bench", kWidth, kHeight);
    if (!window || !GR_D3D_Init(window, kWidth, kHeight, 0)) return;
    VertexFormat_RegisterFunctions();
    VertexBuffer_RegisterFunctions();
    std::vector<uint32_t> pixels(16 * 16, 0xFFFFFFFFu);
    slot = Texture_CreateFromImage(16, 16, pixels.data(), pixels.size() * 4);
    // Position, colour, texture coordinate: 24 bytes, the layout the hand-written program reads.
    Call("vertex_format_begin", {});
    Call("vertex_format_add_position_3d", {});
    Call("vertex_format_add_colour", {});
    Call("vertex_format_add_textcoord", {});
    double format = Call("vertex_format_end", {});
    buffer = Call("vertex_create_buffer", {});
    Call("vertex_begin", {buffer, format});
    srand(1);
    for (int i = 0; i < kTriangles; ++i) {
      float x = static_cast<float>(rand() % (kWidth - 6)), y = static_cast<float>(rand() % (kHeight - 6));
      for (auto [dx, dy] : {std::pair{0, 0}, std::pair{6, 0}, std::pair{0, 6}}) {
        Call("vertex_position_3d", {buffer, x + dx, y + dy, 0});
        Call("vertex_colour", {buffer, 0xFFFFFF, 0.5});
        Call("vertex_texcoord", {buffer, dx / 6.0, dy / 6.0});
      }
    }
    Call("vertex_end", {buffer});
    CVertexBuffer* b = VertexBuffer_Get(static_cast<int64_t>(buffer));
    vertices.resize(static_cast<size_t>(b->vertexCount));
    std::memcpy(vertices.data(), b->data.data(), vertices.size() * sizeof(Vertex24));
    Call("vertex_freeze", {buffer});
    ok = b->frozen && vertices.size() == 3u * kTriangles;
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_FrozenVertexBuffer(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ok) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  for (auto _ : state) {
    Graphics_BeginFrame();
    Call("vertex_submit", {scene.buffer, 4, static_cast<double>(scene.slot)});
    Graphics_FlushBatch();
    Gpu_GLFinish(g_pGpuDevice);
    Graphics_EndFrame(false);
  }
  state.SetItemsProcessed(state.iterations() * kTriangles);
}

void BM_HandWrittenGLStaticBuffer(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ok) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  GpuTextureId texture = Texture_GetDeviceTexture(scene.slot)->texture;
  for (auto _ : state) {
    Graphics_BeginFrame();
    Gpu_GLDrawReferenceStatic(g_pGpuDevice, scene.vertices.data(), static_cast<uint32_t>(scene.vertices.size()),
                              texture, kWidth, kHeight);
    Graphics_EndFrame(false);
  }
  state.SetItemsProcessed(state.iterations() * kTriangles);
}

BENCHMARK(BM_FrozenVertexBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandWrittenGLStaticBuffer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
