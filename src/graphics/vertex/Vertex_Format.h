// Vertex layouts that game code builds element by element (ids: table index | 0x1000000), with
// the device declaration each one draws with.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gpu/Gpu_Device.h"

constexpr uint32_t kVertexFormatIdBit = 0x1000000u;

struct VertexFormatElement {
  int32_t offset;
  int32_t type;   // 1 float1, 2 float2, 3 float3, 4 float4, 5 colour, 6 ubyte4
  int32_t usage;  // 1-14
  uint32_t bit;
};

struct VertexFormat {
  int32_t id = 0;
  std::vector<VertexFormatElement> elements;
  GpuDeclId declaration = 0;  // 0 when the device refused the layout
  uint32_t mask = 0;
  int32_t stride = 0;

  int32_t AddElement(int32_t type, int32_t usage, uint32_t bit);
};

// Byte size of an element type, 0 for a type outside 1-6.
int32_t VertexFormat_TypeSize(int32_t type);
VertexFormat* VertexFormat_Find(int64_t id);
int32_t VertexFormat_Count();
void VertexFormat_Append(VertexFormat* format);
void VertexFormat_CreateDeclaration(VertexFormat* format);
// The device elements of a format: stream order, device types and usages, usage indices.
std::vector<GpuVertexElement> VertexFormat_DeviceElements(const VertexFormat& format);
// Drops every format and the builder (device shutdown in tests).
void VertexFormat_Reset();
// Formats whose declarations were made on an earlier device get new ones.
void VertexFormat_RecreateDeclarations();
void VertexFormat_RegisterFunctions();
