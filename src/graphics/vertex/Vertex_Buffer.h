// Script vertex buffers: growable blocks of vertices that game code writes element by element in
// the layout of a vertex format, drawn through the vertex batch or, once frozen, from a static
// device buffer of their own.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/device/Batch_Vertex.h"

struct VertexFormat;

struct CVertexBuffer {
  std::vector<uint8_t> data;  // zero-filled; its size is the capacity
  uint32_t capacity = 0;
  int32_t reserved = 0;
  int32_t writeOffset = 0;
  uint32_t writtenMask = 0;
  int32_t vertexCount = 0;
  bool frozen = false;
  VertexFormat* writing = nullptr;
  VertexFormat* committed = nullptr;
  BatchVertexBuffer* staticBuffer = nullptr;
  const IGpuDevice* staticDevice = nullptr;  // the device the static buffer was made on

  // Makes room for one more vertex of the writing format; false when the block cannot grow.
  bool Reserve();
  // The bytes of the first unwritten element of that usage and type (usage 0: any usage) in the
  // vertex in progress; null after reporting why there is none.
  uint8_t* ElementSlot(int32_t usage, int32_t type);
  uint8_t* ElementSlotByType(int32_t type) { return ElementSlot(0, type); }
};

CVertexBuffer* VertexBuffer_Get(int64_t index);
int32_t VertexBuffer_Create(uint32_t size);
bool VertexBuffer_Freeze(CVertexBuffer* buffer);
void VertexBuffer_ReleaseStatic();
bool VertexBuffer_Delete(int64_t index);
// Deletes every buffer with its static device buffer; shutdown calls it before the device goes.
void VertexBuffer_DeleteAll();
void VertexBuffer_RegisterFunctions();
