// The one open vertex batch that every 2D primitive and the 3D primitive batch write into, its
// pool of dynamic vertex buffers recycled across frames, the frozen buffers of script vertex
// buffers, the direct screen quad and the clear.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/gpu/Gpu_Device.h"

struct DeviceTexture;

struct Vertex16 {
  float x, y, z;
  uint32_t colour;
};
struct Vertex24 {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

struct BatchVertexBuffer {
  BatchVertexBuffer* previous = nullptr;
  BatchVertexBuffer* next = nullptr;
  uint32_t flags = 0;  // bit 0 locked, bit 1 dynamic, bit 2 written this frame
  GpuBufferId deviceBuffer = 0;
  uint32_t vertexCode = 0;
  uint32_t stride = 0;
  uint32_t lockStart = 0;
  uint32_t used = 0;
  uint32_t capacity = 0;
  uint8_t* locked = nullptr;
  uint64_t lastUseFrame = 0;

  static void Create(BatchVertexBuffer* record, uint32_t vertexCode, uint32_t vertexCount, bool dynamic);
  static void Fill(BatchVertexBuffer* record, const void* bytes, size_t byteCount);
  static void Lock(BatchVertexBuffer* record);
  static void Unlock(BatchVertexBuffer* record);
  static void Release(BatchVertexBuffer* record);
};

struct BatchState {
  int type = -1;
  DeviceTexture* texture = nullptr;
  uint32_t stride = 0;
  uint32_t code = 0;
  BatchVertexBuffer* buffer = nullptr;
  uint8_t* base = nullptr;
  uint64_t frame = 10;
  int drawCalls = 0;
};
extern BatchState g_Batch;

// The texture stage that receives the batch's texture (the shader layer changes it).
extern int g_BaseTextureStage;

void* Graphics_AllocVerts(int type, DeviceTexture* texture, uint32_t vertexCode, int count);
void Graphics_ReturnVerts(int count);
void Graphics_FlushBatch();
void Graphics_EndFrameBuffers();
void Graphics_DrawScreenQuad(DeviceTexture* texture, float left, float top, float right, float bottom, float uLeft,
                             float vTop, float uRight, float vBottom, uint32_t colour);
void Graphics_DrawVertexBuffer(int type, int vertexCount, DeviceTexture* texture, BatchVertexBuffer* record);
bool Graphics_VertexBuffersValid();
uint32_t Graphics_VertexStride(uint32_t code);
// Primitive count of n vertices of a type (below 1: nothing to draw).
int Graphics_PrimitiveCount(int type, int vertexCount);
// Called when a texture is freed: pending vertices then draw untextured.
void Graphics_BatchForgetTexture(DeviceTexture* texture);
// The pool, in creation order (for tests and the overlay).
BatchVertexBuffer* Graphics_FirstBatchBuffer();
BatchVertexBuffer* Graphics_FindBatchBuffer(uint32_t count, uint32_t code);
// Releases the pool with its device (shutdown).
void Graphics_FreeBatchBuffers();

// Custom vertex formats (ids with bit 24 set) are resolved by the vertex-format module.
struct VertexFormatResolver {
  uint32_t (*stride)(uint32_t formatId);
  GpuDeclId (*declaration)(uint32_t formatId);
};
void Graphics_SetVertexFormatResolver(VertexFormatResolver resolver);

namespace Graphics {
// Clears the current targets: flag bit 0 colour, 1 depth, 2 stencil. The engine colour has red
// and blue exchanged; the top byte is the alpha. Depth is always cleared to 1 and stencil to 0.
void Clear(uint32_t colour, float z, uint32_t stencil, uint32_t flags);
}
