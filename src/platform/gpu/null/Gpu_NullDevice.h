// A device that draws nothing and records every call, so that batching and state caching can be
// checked without pixels. Clears and texture writes keep their pixels, so read-back works.
#pragma once
#include <map>
#include <vector>

#include "platform/gpu/Gpu_Device.h"

// Stands in for a real graphics device by keeping its whole state in host memory. Resources sit in
// maps keyed by numeric ids, the bound targets, textures and vertex stream are plain members, and
// graphics calls are logged as GpuNullCall entries in a public vector. A test drives the device
// through the IGpuDevice interface, then reads the log, the lighting values, the shader constants
// or the surface pixels. Lighting setters and texture preloading add nothing to the log, so
// lighting has to be checked through its own fields.
struct GpuNullCall {
  enum Kind {
    RenderState,
    SamplerState,
    TextureModulate,
    Transform,
    Viewport,
    Clear,
    SetTexture,
    SetRenderTarget,
    SetDepthStencil,
    Draw,
    StretchRect,
    WriteTexture,
    BeginScene,
    EndScene,
    Present,
    Reset,
    SetFVF,
    SetDeclaration,
    SetProgram,
    ShaderConstants
  };
  Kind kind;
  // What these hold depends on the kind. They default to 0, as do the parameters of Record, so a 0
  // may be a value that was passed or one that was left out.
  uint32_t a = 0, b = 0, c = 0, d = 0;
  std::vector<uint8_t> vertices;  // Draw: the vertices drawn
  GpuTextureId texture0 = 0;      // Draw: the texture on stage 0
};

class CGpuNullDevice : public IGpuDevice {
 public:
  CGpuNullDevice(int backBufferWidth, int backBufferHeight);
  ~CGpuNullDevice() override = default;

  std::vector<GpuNullCall> calls;
  // Makes the next creations of that kind fail (for failure paths).
  bool failTextureCreation = false;
  bool failSetRenderTarget = false;
  bool failVertexBufferCreation = false;
  // Public so that a test can change it at any time. Caps() returns a reference to this member, so
  // a caller holding that reference sees the change as well.
  GpuCaps caps;

  size_t Count(GpuNullCall::Kind kind) const;
  // Entries are held by value in calls, so a pointer to one dangles after ClearLog or once a
  // further entry makes the vector grow.
  std::vector<const GpuNullCall*> Of(GpuNullCall::Kind kind) const;
  // Drops the log alone: resources, bindings and lighting values stay. A test can therefore do its
  // set-up, clear, and count just the calls that follow.
  void ClearLog() { calls.clear(); }
  int LiveTextures() const { return static_cast<int>(m_textures.size()); }
  // Counts the back buffer and surfaces owned by textures too, so a leak check compares with an
  // earlier count, not with 0.
  int LiveSurfaces() const { return static_cast<int>(m_surfaces.size()); }

  const GpuCaps& Caps() const override { return caps; }
  bool BeginScene() override;
  bool EndScene() override;
  bool Present() override;
  bool Reset(int backBufferWidth, int backBufferHeight, bool vsync) override;
  // Loss is never reported, so a caller's recovery path that hangs on this answer does not run
  // with this device.
  bool IsLost() override { return false; }
  void SetRenderState(uint32_t state, uint32_t value) override;
  void SetSamplerState(uint32_t stage, uint32_t type, uint32_t value) override;
  void SetTextureModulate(bool modulate) override;
  void SetTransform(uint32_t which, const float matrix[16]) override;
  void SetViewport(int x, int y, int width, int height, float minZ, float maxZ) override;
  void Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override;
  GpuTextureId CreateTexture(int width, int height, int levels, uint32_t usage, uint32_t format) override;
  void ReleaseTexture(GpuTextureId texture) override;
  bool WriteTexture(GpuTextureId texture, int level, const GpuRect& rect, const void* pixels, int pitch) override;
  GpuSurfaceId GetTextureSurface(GpuTextureId texture, int level) override;
  void SetTexture(uint32_t stage, GpuTextureId texture) override;
  void PreloadTexture(GpuTextureId) override {}
  GpuSurfaceId CreateRenderTarget(int width, int height, uint32_t format, int multisample) override;
  GpuSurfaceId CreateDepthStencil(int width, int height, uint32_t format, int multisample) override;
  void ReleaseSurface(GpuSurfaceId surface) override;
  bool GetSurfaceSize(GpuSurfaceId surface, int* width, int* height) override;
  GpuSurfaceId GetBackBuffer() override { return m_backBuffer; }
  GpuSurfaceId GetRenderTarget(uint32_t slot) override;
  bool SetRenderTarget(uint32_t slot, GpuSurfaceId surface) override;
  GpuSurfaceId GetDepthStencil() override { return m_depth; }
  bool SetDepthStencil(GpuSurfaceId surface) override;
  bool StretchRect(GpuSurfaceId source, const GpuRect* sourceRect, GpuSurfaceId dest, const GpuRect* destRect,
                   bool linear) override;
  bool ReadSurface(GpuSurfaceId surface, const GpuRect& rect, void* out, int pitch) override;
  GpuBufferId CreateVertexBuffer(size_t bytes, bool dynamic) override;
  void ReleaseVertexBuffer(GpuBufferId buffer) override;
  void* LockVertexBuffer(GpuBufferId buffer, size_t offset, size_t bytes, bool discard) override;
  bool UnlockVertexBuffer(GpuBufferId buffer, size_t bytesWritten) override;
  GpuDeclId CreateVertexDeclaration(const GpuVertexElement* elements, int count, int stride) override;
  void SetFVF(uint32_t fvf) override;
  void SetVertexDeclaration(GpuDeclId declaration) override;
  void SetStreamSource(GpuBufferId buffer, size_t offset, uint32_t stride) override;
  void DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override;
  void DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) override;
  void SetLight(uint32_t index, const GpuLight& light) override {
    // Index 7 is the last one stored; 8 and above are silently ignored, which keeps the write
    // inside the array.
    if (index < 8) lights[index] = light;
  }
  void LightEnable(uint32_t index, bool enable) override {
    if (index < 8) lightEnabled[index] = enable;
  }
  void SetMaterial(const GpuMaterial& value) override { material = value; }

  // The lighting set-up as last sent.
  GpuLight lights[8];
  bool lightEnabled[8] = {};
  GpuMaterial material;

  GpuProgramId CreateProgram(const GpuProgramDesc& desc, std::string* error) override;
  void ReleaseProgram(GpuProgramId program) override;
  void SetProgram(GpuProgramId program) override;
  void SetShaderConstants(uint32_t stage, uint32_t offset, const void* bytes, uint32_t size) override;

  // Programs: the one set, the live ones, and the constant buffers of both stages.
  bool failProgramCreation = false;
  GpuProgramId program = 0;
  std::map<GpuProgramId, GpuProgramDesc> programs;
  // Indexed by stage. Both buffers have their full size from construction and start as zero bytes,
  // so a constant that was never sent can still be read.
  std::vector<uint8_t> constants[2] = {std::vector<uint8_t>(kGpuConstantBytes),
                                       std::vector<uint8_t>(kGpuConstantBytes)};
  // The float at a register's component in a stage's constant buffer.
  float ConstantF(uint32_t stage, uint32_t registerIndex, uint32_t component) const;

  // Pixels of a colour surface (B, G, R, A, top row first), for tests.
  std::vector<uint32_t>* SurfacePixels(GpuSurfaceId surface);
  // The vertex buffer sizes made so far, in creation order.
  std::vector<size_t> bufferSizes;

 private:
  struct Surface {
    int width, height;
    bool depth;
    GpuTextureId owner;  // 0 when made by CreateRenderTarget / CreateDepthStencil / back buffer
    // On a little-endian host the bytes B, G, R, A form the value 0xAARRGGBB, so opaque red is
    // 0xFFFF0000.
    std::vector<uint32_t> pixels;
  };
  struct Texture {
    int width, height, levels;
    uint32_t usage, format;
    // The link runs both ways: this id names the surface, and that surface's owner names the
    // texture. Removing one without the other leaves a dead id behind.
    GpuSurfaceId surface;
  };
  struct Buffer {
    std::vector<uint8_t> bytes;
    bool locked;
  };
  // Starts at 1 because 0 means "none" in the bindings below and in Surface::owner.
  uint32_t m_nextId = 1;
  // Map entries do not move, so a pointer to one surface's pixels stays valid while other surfaces
  // are added or erased, and ends with its own entry.
  std::map<uint32_t, Surface> m_surfaces;
  std::map<uint32_t, Texture> m_textures;
  std::map<uint32_t, Buffer> m_buffers;
  GpuSurfaceId m_backBuffer = 0, m_depth = 0;
  GpuSurfaceId m_targets[4] = {0, 0, 0, 0};
  GpuTextureId m_stageTextures[16] = {};
  // DrawPrimitive is given no vertex data, so it depends on this stream binding; DrawPrimitiveUP
  // brings its own pointer and stride.
  GpuBufferId m_stream = 0;
  size_t m_streamOffset = 0;
  uint32_t m_streamStride = 0;

  GpuSurfaceId AddSurface(int width, int height, bool depth, GpuTextureId owner);
  void Record(GpuNullCall::Kind kind, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0);
};
