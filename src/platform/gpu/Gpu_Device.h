// The graphics device: one interface shaped after the calls the graphics subsystem makes
// (render and sampler states, textures, surfaces and render targets, vertex buffers and layouts,
// primitives, clears, read-back, present). Numbers for states, formats, primitive types and
// transforms keep the classic fixed-function device numbering the engine stores in its data,
// so values pass through unchanged.
//
// Results follow that device's conventions, not the backend's: pixel centres at integer
// coordinates, depth range 0..1, render targets and read-back top row first, read-back bytes
// B, G, R, A. Objects are named by 32-bit ids (0 = none); a stale id is refused, never followed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

using GpuTextureId = uint32_t;
using GpuSurfaceId = uint32_t;
using GpuBufferId = uint32_t;
using GpuDeclId = uint32_t;
using GpuProgramId = uint32_t;

// Render-state ids.
namespace GpuRS {
enum : uint32_t {
  ZEnable = 7,
  FillMode = 8,
  ShadeMode = 9,
  ZWriteEnable = 14,
  AlphaTestEnable = 15,
  LastPixel = 16,
  SrcBlend = 19,
  DestBlend = 20,
  CullMode = 22,
  ZFunc = 23,
  AlphaRef = 24,
  AlphaFunc = 25,
  DitherEnable = 26,
  AlphaBlendEnable = 27,
  FogEnable = 28,
  SpecularEnable = 29,
  FogColor = 34,
  FogTableMode = 35,
  FogStart = 36,
  FogEnd = 37,
  FogDensity = 38,
  RangeFogEnable = 48,
  StencilEnable = 52,
  StencilZFail = 54,
  Lighting = 137,
  Ambient = 139,
  FogVertexMode = 140,
  NormalizeNormals = 143,
  ColorWriteEnable = 168,
  BlendOp = 171,
  Count = 210
};
}

// Sampler-state ids and values.
namespace GpuSamp {
enum : uint32_t { AddressU = 1, AddressV = 2, MagFilter = 5, MinFilter = 6, Count = 16 };
enum : uint32_t { Wrap = 1, Clamp = 3 };
enum : uint32_t { FilterPoint = 1, FilterLinear = 2 };
}

// Texture and surface formats.
namespace GpuFormat {
enum : uint32_t {
  A8R8G8B8 = 21,
  A4R4G4B4 = 26,
  D32 = 71,
  D24S8 = 75,
  D16 = 80,
  R16F = 111,
  R32F = 114,
  DXT1 = 0x31545844,
  DXT2 = 0x32545844,
  DXT3 = 0x33545844,
  DXT4 = 0x34545844,
  DXT5 = 0x35545844
};
}

// Primitive types.
namespace GpuPrim {
enum : uint32_t { PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5, TriangleFan = 6 };
}

// Flexible vertex format bits used by the engine's layouts.
namespace GpuFVF {
enum : uint32_t { XYZ = 0x2, Normal = 0x10, Diffuse = 0x40, Tex1 = 0x100 };
enum : uint32_t { PosColour = 0x42, PosColourTex = 0x142, PosNormalColourTex = 0x152 };
}

// Transform slots.
namespace GpuTransform {
enum : uint32_t { View = 2, Projection = 3, World = 256 };
}

// Clear flags.
namespace GpuClear {
enum : uint32_t { Target = 1, ZBuffer = 2, Stencil = 4 };
}

// Texture usage bits.
namespace GpuUsage {
enum : uint32_t { RenderTarget = 1, Dynamic = 0x200 };
}

struct GpuRect {
  int left, top, right, bottom;
};

// One element of a custom vertex layout: byte offset, element type and meaning.
struct GpuVertexElement {
  uint16_t offset;
  uint8_t type;   // 0 float1, 1 float2, 2 float3, 3 float4, 4 colour (ARGB bytes), 5 ubyte4
  uint8_t usage;  // 0 position, 3 normal, 5 texture coordinate, 10 colour
  uint8_t usageIndex;
};

// A fixed-function light (world space). Type 1 point, 3 directional; anything else lights nothing.
struct GpuLight {
  uint32_t type = 0;
  float diffuse[4] = {0, 0, 0, 0};
  float position[3] = {0, 0, 0};
  float direction[3] = {0, 0, 0};
  float range = 0;
  float attenuation[3] = {0, 0, 0};  // constant, linear, quadratic
};

// The fixed-function material: diffuse comes from the vertex colour when the layout has one.
struct GpuMaterial {
  float diffuse[4] = {0, 0, 0, 0};
  float ambient[4] = {0, 0, 0, 0};
  float specular[4] = {0, 0, 0, 0};
  float emissive[4] = {0, 0, 0, 0};
  float power = 0;
};

// A program pair made by the shader compiler (platform/shader/Shader_Compiler.h): the code of
// both stages, and the samplers of either bound by name to their texture stages.
struct GpuProgramSampler {
  const char* name;
  uint32_t stage;
};
struct GpuProgramDesc {
  const char* vertexCode = nullptr;
  const char* pixelCode = nullptr;
  const GpuProgramSampler* samplers = nullptr;
  int samplerCount = 0;
};

// Constant buffers of the programs, one per stage, 256 registers of 16 bytes each.
namespace GpuShaderStage {
enum : uint32_t { Vertex = 0, Pixel = 1 };
}
constexpr uint32_t kGpuConstantBytes = 256 * 16;

struct GpuCaps {
  int maxTextureSize = 4096;
  int simultaneousRenderTargets = 1;  // at most 4
  bool tableFog = true;
  bool vertexFog = true;
  uint32_t vertexShaderVersion = 0x0300;  // major << 8 | minor
  uint32_t pixelShaderVersion = 0x0300;
  uint32_t multisampleMask = 0;  // bit n set when n samples are available
};

class IGpuDevice {
 public:
  virtual ~IGpuDevice() = default;

  virtual const GpuCaps& Caps() const = 0;

  // Frame. Present shows the back buffer. Reset resizes the back buffer and returns every
  // state to the device's own defaults (textures, buffers and surfaces are kept); a size the
  // device cannot make is refused with false and changes nothing.
  virtual bool BeginScene() = 0;
  virtual bool EndScene() = 0;
  virtual bool Present() = 0;
  virtual bool Reset(int backBufferWidth, int backBufferHeight, bool vsync) = 0;
  virtual bool IsLost() = 0;

  // States. Values are sent as given; the caches above this layer avoid repeats.
  virtual void SetRenderState(uint32_t state, uint32_t value) = 0;
  virtual void SetSamplerState(uint32_t stage, uint32_t type, uint32_t value) = 0;
  // Stage-0 texture operation: true = colour and alpha are texture x diffuse; false = texture alone.
  virtual void SetTextureModulate(bool modulate) = 0;
  virtual void SetTransform(uint32_t which, const float matrix[16]) = 0;
  // A viewport of negative size or beyond the device's limits is refused: the one before stays.
  virtual void SetViewport(int x, int y, int width, int height, float minZ, float maxZ) = 0;
  // Vertex lighting (render state Lighting): eight lights, the material and the Ambient state.
  // Reset turns every light off and clears the material.
  virtual void SetLight(uint32_t index, const GpuLight& light) = 0;
  virtual void LightEnable(uint32_t index, bool enable) = 0;
  virtual void SetMaterial(const GpuMaterial& material) = 0;
  // Clears the current targets: ARGB colour, depth and stencil, by GpuClear flags.
  virtual void Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) = 0;

  // Textures of exactly the given size. Usage bit RenderTarget makes a texture that can be drawn
  // into through its level-0 surface.
  virtual GpuTextureId CreateTexture(int width, int height, int levels, uint32_t usage, uint32_t format) = 0;
  virtual void ReleaseTexture(GpuTextureId texture) = 0;
  // Writes a rectangle of one level from rows of the texture's own pixel layout
  // (A8R8G8B8: bytes B, G, R, A; A4R4G4B4: 16-bit words; DXT: 4x4 blocks).
  virtual bool WriteTexture(GpuTextureId texture, int level, const GpuRect& rect, const void* pixels, int pitch) = 0;
  virtual GpuSurfaceId GetTextureSurface(GpuTextureId texture, int level) = 0;
  virtual void SetTexture(uint32_t stage, GpuTextureId texture) = 0;
  virtual void PreloadTexture(GpuTextureId texture) = 0;

  // Surfaces and targets. A surface made here is released by ReleaseSurface; texture surfaces
  // live as long as their texture.
  virtual GpuSurfaceId CreateRenderTarget(int width, int height, uint32_t format, int multisample) = 0;
  virtual GpuSurfaceId CreateDepthStencil(int width, int height, uint32_t format, int multisample) = 0;
  virtual void ReleaseSurface(GpuSurfaceId surface) = 0;
  virtual bool GetSurfaceSize(GpuSurfaceId surface, int* width, int* height) = 0;
  virtual GpuSurfaceId GetBackBuffer() = 0;
  virtual GpuSurfaceId GetRenderTarget(uint32_t slot) = 0;
  virtual bool SetRenderTarget(uint32_t slot, GpuSurfaceId surface) = 0;
  virtual GpuSurfaceId GetDepthStencil() = 0;
  virtual bool SetDepthStencil(GpuSurfaceId surface) = 0;
  // Copies a rectangle between colour surfaces, scaling when sizes differ (null rectangles = whole).
  virtual bool StretchRect(GpuSurfaceId source, const GpuRect* sourceRect, GpuSurfaceId dest, const GpuRect* destRect,
                           bool linear) = 0;
  // Reads a rectangle of a colour surface as bytes B, G, R, A, top row first.
  virtual bool ReadSurface(GpuSurfaceId surface, const GpuRect& rect, void* out, int pitch) = 0;

  // Vertex buffers, layouts and drawing.
  virtual GpuBufferId CreateVertexBuffer(size_t bytes, bool dynamic) = 0;
  virtual void ReleaseVertexBuffer(GpuBufferId buffer) = 0;
  virtual void* LockVertexBuffer(GpuBufferId buffer, size_t offset, size_t bytes, bool discard) = 0;
  // bytesWritten: how much of the locked range was written (SIZE_MAX = all of it).
  virtual bool UnlockVertexBuffer(GpuBufferId buffer, size_t bytesWritten) = 0;
  virtual GpuDeclId CreateVertexDeclaration(const GpuVertexElement* elements, int count, int stride) = 0;
  virtual void SetFVF(uint32_t fvf) = 0;
  virtual void SetVertexDeclaration(GpuDeclId declaration) = 0;
  virtual void SetStreamSource(GpuBufferId buffer, size_t offset, uint32_t stride) = 0;
  virtual void DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) = 0;
  // Draws from caller memory with the current layout.
  virtual void DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) = 0;

  // Programs. CreateProgram gives 0 and the reason when the pair does not link. A set program
  // replaces the fixed-function transform, texture and fog stages (the alpha test and every
  // other state still apply); 0 returns to them. Reset sets 0.
  virtual GpuProgramId CreateProgram(const GpuProgramDesc& desc, std::string* error) = 0;
  virtual void ReleaseProgram(GpuProgramId program) = 0;
  virtual void SetProgram(GpuProgramId program) = 0;
  // Writes bytes of a stage's constant buffer. Like the device's constant registers the buffers
  // belong to the device, not to a program: they keep their contents across program changes.
  virtual void SetShaderConstants(uint32_t stage, uint32_t offset, const void* bytes, uint32_t size) = 0;
};

// The stride of a flexible vertex format (position 12, normal 12, diffuse 4, one texture pair 8).
uint32_t Gpu_FVFStride(uint32_t fvf);
// Vertices used by primitiveCount primitives of a type.
uint32_t Gpu_VertexCount(uint32_t type, uint32_t primitiveCount);
