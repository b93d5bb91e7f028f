/*
 * Vertex layout arithmetic for the device: bytes per vertex from format bits, vertices per draw
 * from primitives.
 */
#include "platform/gpu/Gpu_Device.h"

uint32_t Gpu_FVFStride(uint32_t fvf) {
  uint32_t stride = 0;
  if (fvf & GpuFVF::XYZ) stride += 12;
  if (fvf & GpuFVF::Normal) stride += 12;
  if (fvf & GpuFVF::Diffuse) stride += 4;
  // Bits 8 to 11 count texture pairs: 0x142 gives 12 + 4 + 8 = 24.
  stride += 8 * ((fvf >> 8) & 0xF);
  return stride;
}

uint32_t Gpu_VertexCount(uint32_t type, uint32_t primitiveCount) {
  if (primitiveCount == 0) return 0;
  switch (type) {
    case GpuPrim::PointList: return primitiveCount;
    case GpuPrim::LineList: return primitiveCount * 2;
    case GpuPrim::LineStrip: return primitiveCount + 1;
    case GpuPrim::TriangleList: return primitiveCount * 3;
    case GpuPrim::TriangleStrip:
    case GpuPrim::TriangleFan: return primitiveCount + 2;
    default: return 0;
  }
}
