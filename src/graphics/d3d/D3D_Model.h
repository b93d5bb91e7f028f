// 3D models: lists of drawing commands, replayed once per texture into a recording of plain
// triangles, lines and points that later draws send from device buffers; and the model file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/d3d/D3D_Primitive.h"
#include "platform/gpu/Gpu_Device.h"

struct ModelCommand {
  int32_t kind = 0;
  float values[10] = {};
};

// The base colour of a recording that has no vertex in the drawing colour.
constexpr uint32_t kRecorderNeverRecolour = 1;

class GraphicsRecorder {
 public:
  struct List {
    std::vector<Vertex3D> vertices;
    std::vector<uint8_t> followsDrawColour;  // one flag per vertex
    GpuBufferId buffer = 0;
    const IGpuDevice* device = nullptr;  // the device the buffer belongs to
  };

  GraphicsRecorder(uint32_t baseColour, int64_t textureHandle);
  ~GraphicsRecorder();
  GraphicsRecorder(const GraphicsRecorder&) = delete;
  GraphicsRecorder& operator=(const GraphicsRecorder&) = delete;

  void Record(int type, int count, const Vertex3D* vertices, const bool* followsDrawColour);
  // While counting, Record only counts the vertices each list would receive; ending the count
  // makes each list exactly that large, so that recording never grows one by copying.
  void BeginCount();
  void EndCount();
  void Recolour(uint32_t colour);
  void Draw(float x, float y, float z);
  void ReleaseBuffers();

  uint32_t baseColour;
  int64_t textureHandle;
  List triangles, lines, points;

 private:
  bool m_counting = false;
  size_t m_counted[3] = {0, 0, 0};  // triangles, lines, points
};

class CModel3D {
 public:
  void Clear();
  void AddCommand(int32_t kind, const float values[10]);
  void Draw(float x, float y, float z, int64_t texture);
  bool LoadFromFile(const char* name);
  // The file's text: CR LF lines.
  std::string SaveText() const;

  std::vector<ModelCommand> commands;
  std::vector<std::unique_ptr<GraphicsRecorder>> recordings;  // in creation order
};

int32_t Model_Create();
CModel3D* Model_Get(int64_t index);
void Model_Destroy(int64_t index);
void Model_Clear(int64_t index);
void Model_AddCommand(int64_t index, int32_t kind, const float values[10]);
void Model_Draw(int64_t index, float x, float y, float z, int64_t texture);
bool Model_Save(int64_t index, const char* name);
bool Model_Load(int64_t index, const char* name);
// Destroys every model (tests and shutdown).
void Model_DestroyAll();
