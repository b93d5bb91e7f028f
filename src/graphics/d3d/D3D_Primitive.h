// 3D primitives collected between a begin and an end and handed to the vertex batch (or to a
// model's recorder), and the ready-made shapes built from them: block, cylinder, cone,
// ellipsoid, wall and floor.
#pragma once
#include <cstdint>
#include <functional>

#include "graphics/device/Texture_Slots.h"

struct Vertex3D {
  float x, y, z;
  float nx, ny, nz;
  uint32_t colour;  // device ARGB
  float u, v;
};
static_assert(sizeof(Vertex3D) == 36, "the 3D vertex layout is 36 bytes");

// A texture handle resolved: a slot in use, or a page entry whose page selects the slot; none
// (slot -1) for -1 and for anything that is neither.
struct D3DTexture {
  int slot = -1;
  bool hasEntry = false;
  TexturePageEntry entry{};
  float pageWidth = 1.0f, pageHeight = 1.0f;
  DeviceTexture* Device() const;
};
D3DTexture D3D_ResolveTexture(int64_t handle);

class GraphicsRecorder;

constexpr int kPrim3DCapacity = 1000;

void Prim3D_Begin(int type, int64_t texture);
void Prim3D_End();
void Prim3D_FlushContinue();
void Prim3D_Vertex(float x, float y, float z);
void Prim3D_VertexColour(float x, float y, float z, uint32_t colour, double alpha);
void Prim3D_VertexTexture(float x, float y, float z, float u, float v);
void Prim3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, double alpha);
void Prim3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void Prim3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, double alpha);
void Prim3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void Prim3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                      uint32_t colour, double alpha);
// Set and cleared by model drawing: finished primitives go to the recorder instead of the batch.
void Prim3D_SetRecordingTarget(GraphicsRecorder* recorder);
GraphicsRecorder* Prim3D_RecordingTarget();
// Runs `run`, then puts the primitive being collected back as it was before.
void Prim3D_RunAndRestore(const std::function<void()>& run);
int Prim3D_Count();
const Vertex3D* Prim3D_Vertices();
// The primitive state as at start-up (tests).
void Prim3D_Reset();

void Draw3D_Block(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v);
void Draw3D_Cylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                     bool closed, int steps);
void Draw3D_Cone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                 bool closed, int steps);
void Draw3D_Ellipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v,
                      int steps);
void Draw3D_Wall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v);
void Draw3D_Floor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture, float h, float v);
