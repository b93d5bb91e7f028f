/*
 * Implements the graphics device on OpenGL 3.3. Most setters record a value and raise a dirty
 * flag; a draw then brings the context up to date in ApplyStates (depth storage, targets, program,
 * uniforms, render states) and feeds its vertices from a static buffer or through one shared
 * stream ring. Drawing goes to off-screen surfaces stored top row first, and Present blits the
 * back buffer to the window. Code that binds a framebuffer, program or texture past the cached
 * values has to raise the matching flag or restore the binding, or the next draw runs with the
 * wrong one. Init has to succeed before the device is used.
 */
#include "platform/gpu/gl/Gpu_GLDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/Console_Log.h"
#include "platform/gpu/gl/Gpu_GLFunctions.h"
#include "platform/gpu/gl/Gpu_GLShader.h"
#include "platform/window/Window_Platform.h"

#ifndef GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
// One guard serves all three tokens, since the extension header defines them together.
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

namespace {

// A texture and the id of the surface that stands for its level 0. The GL name is owned here and
// the surface record holds none, so the two records are made and erased together by CreateTexture
// and ReleaseTexture.
struct GLTexture {
  GLuint name = 0;
  int width = 0, height = 0, levels = 1;
  uint32_t format = 0;
  GpuSurfaceId surface = 0;
};

// TextureLevel borrows the GL name of its owner texture, Colour owns a texture, Depth owns a
// renderbuffer. The kind decides which delete call fits and whether the surface may be a colour
// target or a depth target.
enum class SurfaceKind { TextureLevel, Colour, Depth };

// A clear of a depth-stencil surface made before its storage was.
struct DepthClear {
  // The viewport when the clear was asked for. It becomes the scissor box when the clear is
  // replayed, by which time the device's viewport may be another one.
  GLint x, y;
  GLsizei width, height;
  GLbitfield bits;
  float z;
  GLint stencil;
};

// A TextureLevel surface keeps name 0 and is resolved through owner. A Depth surface with name 0
// attaches as nothing, and its clears wait in pendingClears until MakeDepthStorage replays them.
struct GLSurface {
  SurfaceKind kind;
  GLuint name;  // texture (colour) or renderbuffer (depth; 0 until a draw tests depth or stencil)
  int width, height;
  GpuTextureId owner;  // the texture of a level surface
  std::vector<DepthClear> pendingClears;  // a depth surface without storage yet: its clears, in order
};

// Zero-filled bytes whose pages become resident only as they are written: a batch buffer is
// made for thousands of vertices and most frames fill a small part of it.
class ShadowBytes {
 public:
  // Replaces the block instead of growing it, so earlier contents are lost. When the allocation
  // fails the size becomes 0, which CreateVertexBuffer compares with the size it asked for.
  void resize(size_t bytes) {
    m_bytes.reset(static_cast<uint8_t*>(std::calloc(bytes, 1)));
    m_size = m_bytes ? bytes : 0;
  }
  size_t size() const { return m_size; }
  uint8_t* data() { return m_bytes.get(); }

 private:
  // Memory from calloc has to go back through free; the default deleter of an array pointer would
  // call delete[].
  struct Free {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<uint8_t[], Free> m_bytes;
  size_t m_size = 0;
};

// Static and dynamic buffers use different halves of this record. One lock can be open at a time,
// lockOffset counts only while it is, and mapped is set only for a static buffer whose lock points
// into driver memory.
struct GLBuffer {
  GLuint name = 0;  // static buffers only; dynamic ones are drawn from the stream ring
  size_t size = 0;
  ShadowBytes shadow;  // dynamic buffers only: a static buffer is written through a mapping of its own
  std::vector<uint8_t> staging;  // a static buffer's lock when the driver could not map it
  bool dynamic = false;
  bool locked = false;
  bool mapped = false;
  size_t lockOffset = 0;
  // The bytes [ringFrom, ringTo) of the shadow sit in the stream ring at ringBase, valid while
  // the ring's generation is ringGeneration.
  uint64_t ringGeneration = 0;
  // Equal ends mean that the ring holds nothing usable, which is how UnlockVertexBuffer drops a
  // stale copy. ringFrom and ringTo are offsets in the shadow, so in a widened copy a distance
  // from ringFrom grows by 24/16 to become a distance from ringBase.
  size_t ringFrom = 0, ringTo = 0, ringBase = 0;
  bool ringWidened = false;  // copied to the ring widened with texture coordinates (see Widen)
};

// One variant of the fixed-function shaders with its uniform locations. A location is -1 when the
// variant does not use that uniform, and the optional ones are tested for it before they are sent.
struct GLProgram {
  GLuint name = 0;
  GLint worldView = -1, worldViewProjection = -1, perspective = -1, pixelAdjust = -1, fogRangeBased = -1, fogRange = -1, alphaFunc = -1,
        alphaRef = -1, tableFogRange = -1, fogColour = -1;
  GLint world = -1, lightDiffuse = -1, lightPosition = -1, lightDirection = -1, lightAttenuation = -1,
        ambientEmissive = -1;
};

// A linked game program. Uniforms the linker dropped stay at -1 and are skipped when the program
// is applied.
struct GLUserProgram {
  GLuint name = 0;
  GLint pixelAdjust = -1, alphaFunc = -1, alphaRef = -1;
  // The vertex stage linked alone, to capture where it puts the vertices of lines (made when the
  // program first draws a line; 0 until then, or when it does not link).
  std::string vertexCode;
  // Kept after linking because the capture program is linked later and needs the same sampler
  // bindings.
  std::vector<std::pair<std::string, uint32_t>> samplers;
  GLuint capture = 0;
  // Set before the first attempt, so a vertex stage that does not link alone is tried once and not
  // again at later line draws.
  bool captureTried = false;
  GLint capturePixelAdjust = -1;
};

struct GLDeclaration {
  std::vector<GpuVertexElement> elements;
  int stride;
};

// Turns the engine's blend numbers into GL factors. Numbers 12 and 13 choose source and
// destination together, which a single factor cannot say, so they fall to the default here and
// ApplyRenderStates replaces both. 14 and 15 read the blend colour, which Init sets to opaque
// white.
GLenum BlendFactor(uint32_t v) {
  switch (v) {
    case 1: return GL_ZERO;
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    case 14: return GL_CONSTANT_COLOR;
    case 15: return GL_ONE_MINUS_CONSTANT_COLOR;
    case 16: return GL_SRC_COLOR;
    case 17: return GL_ONE_MINUS_SRC_COLOR;
    default: return GL_ONE;
  }
}

// Serves the depth test; the alpha test sends the same numbering to the shader undecoded. 8 and
// numbers outside 1 to 7 compare as always.
GLenum CompareFunc(uint32_t v) {
  switch (v) {
    case 1: return GL_NEVER;
    case 2: return GL_LESS;
    case 3: return GL_EQUAL;
    case 4: return GL_LEQUAL;
    case 5: return GL_GREATER;
    case 6: return GL_NOTEQUAL;
    case 7: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// The default stands for fans. An unknown type does not get this far from a draw, because
// Gpu_VertexCount gives it no vertices and the draw returns before.
GLenum PrimitiveMode(uint32_t type) {
  switch (type) {
    case GpuPrim::PointList: return GL_POINTS;
    case GpuPrim::LineList: return GL_LINES;
    case GpuPrim::LineStrip: return GL_LINE_STRIP;
    case GpuPrim::TriangleList: return GL_TRIANGLES;
    case GpuPrim::TriangleStrip: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLE_FAN;
  }
}

// The DXT digit sits in the top byte of these numbers (0x31 to 0x35), so they sort in order and a
// range test finds them. Other numbers inside the range would pass as well, but CreateTexture has
// refused those before it asks.
bool IsCompressed(uint32_t format) { return format >= GpuFormat::DXT1 && format <= GpuFormat::DXT5; }

// Lets the function loader, which takes a plain function and a context pointer, reach a method of
// the window.
void* LookupThroughWindow(const char* name, void* context) {
  return static_cast<IPlatformWindow*>(context)->GLProcAddress(name);
}

// Cached members stand for what the context holds. Between calls texture unit 0 is active and
// bound to Unit0Name, m_boundArray is the bound vertex array, and m_currentKey names the program
// in use or is ~0u when another one was made current. Methods that disturb one of these put it
// back or mark it dirty.
class CGpuGLDevice : public IGpuDevice {
 public:
  CGpuGLDevice(IPlatformWindow* window) : m_window(window) {}
  ~CGpuGLDevice() override;
  // A copy would delete the same GL names a second time.
  CGpuGLDevice(const CGpuGLDevice&) = delete;
  CGpuGLDevice& operator=(const CGpuGLDevice&) = delete;

  // Makes the context and the first surfaces. After false the object is fit only for destruction,
  // which copes with a start that stopped halfway.
  bool Init(int width, int height, bool vsync);

  const GpuCaps& Caps() const override { return m_caps; }
  bool BeginScene() override { return true; }
  bool EndScene() override { return true; }
  bool Present() override;
  bool Reset(int backBufferWidth, int backBufferHeight, bool vsync) override;
  bool IsLost() override { return false; }
  void SetRenderState(uint32_t state, uint32_t value) override;
  void SetSamplerState(uint32_t stage, uint32_t type, uint32_t value) override;
  // Needs no dirty flag: ApplyStates reads it at each fixed-function draw, where a change shows up
  // as another program variant.
  void SetTextureModulate(bool modulate) override { m_modulate = modulate; }
  void SetTransform(uint32_t which, const float matrix[16]) override;
  void SetViewport(int x, int y, int width, int height, float minZ, float maxZ) override;
  // Lights are kept here and sent by ApplyLights once a variant that uses them draws; an index
  // past the eighth is ignored.
  void SetLight(uint32_t index, const GpuLight& light) override {
    if (index >= 8) return;
    m_lights[index] = light;
    m_lightsDirty = true;
  }
  void LightEnable(uint32_t index, bool enable) override {
    if (index >= 8) return;
    m_lightEnabled[index] = enable;
    m_lightsDirty = true;
  }
  void SetMaterial(const GpuMaterial& material) override {
    m_material = material;
    m_lightsDirty = true;
  }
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
  GpuSurfaceId GetRenderTarget(uint32_t slot) override { return slot < 4 ? m_targets[slot] : 0; }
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
  // A layout is either a format or a declaration. Each of the two setters clears the other's
  // value, and the drawing code looks at the declaration first.
  void SetFVF(uint32_t fvf) override {
    m_fvf = fvf;
    m_declaration = 0;
  }
  void SetVertexDeclaration(GpuDeclId declaration) override {
    m_declaration = declaration;
    m_fvf = 0;
  }
  // Recorded without checks. DrawPrimitive looks up the buffer and tests stride and range, so a
  // buffer released in between makes the draw do nothing.
  void SetStreamSource(GpuBufferId buffer, size_t offset, uint32_t stride) override {
    m_stream = buffer;
    m_streamOffset = offset;
    m_streamStride = stride;
  }
  void DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override;
  void DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) override;
  GpuProgramId CreateProgram(const GpuProgramDesc& desc, std::string* error) override;
  void ReleaseProgram(GpuProgramId program) override;
  void SetProgram(GpuProgramId program) override;
  void SetShaderConstants(uint32_t stage, uint32_t offset, const void* bytes, uint32_t size) override;

  bool DrawReference(const void* vertices, uint32_t count, GpuTextureId texture, int width, int height, bool keep);
  bool DrawReferenceQuads(const void* vertices, uint32_t quads, const GpuTextureId textures[2], int width, int height);
  void Finish() { gl.Finish(); }

 private:
  // Sets up the reference program and its vertex array over the reference buffer.
  void BeginReference(int width, int height);
  void EndReference();
  GLuint m_referenceProgram = 0, m_referenceBuffer = 0, m_referenceQuadBuffer = 0;
  GLint m_referenceScale = -1;
  const void* m_referenceKept = nullptr;  // the vertices the reference buffer holds, when kept
  uint32_t m_referenceKeptCount = 0;
  IPlatformWindow* m_window;
  GpuGLFunctions gl;
  GpuCaps m_caps;
  // One counter numbers textures, surfaces, buffers, declarations and programs, so until it wraps
  // an id names one object and is not found in the maps of the other kinds. It starts at 1 because
  // 0 means none.
  uint32_t m_nextId = 1;
  std::map<uint32_t, GLTexture> m_textures;
  std::map<uint32_t, GLSurface> m_surfaces;
  std::map<uint32_t, GLBuffer> m_buffers;
  std::map<uint32_t, GLDeclaration> m_declarations;
  GpuSurfaceId m_backBuffer = 0, m_backDepth = 0;
  // Slot 0 stays filled once Init is done: SetRenderTarget refuses 0 for it, and releasing the
  // surface bound there puts the back buffer in its place.
  GpuSurfaceId m_targets[4] = {0, 0, 0, 0};
  GpuSurfaceId m_depth = 0;
  bool m_targetsDirty = true;
  // The first holds the bound targets, the second the source of blits and read-backs, the third
  // the destination of StretchRect. Copies therefore leave the attachments of the drawing
  // framebuffer alone and disturb only the binding.
  GLuint m_drawFbo = 0, m_readFbo = 0, m_copyFbo = 0;
  std::map<unsigned, GLProgram> m_programs;
  // Points into m_programs. A std::map does not move its elements when others are added, so the
  // pointer outlives later variants.
  const GLProgram* m_current = nullptr;
  // ~0u matches no feature set, as modulate and select are not set together. It forces the next
  // fixed-function draw to make its program current and send its uniforms again.
  unsigned m_currentKey = ~0u;
  GLuint m_vao = 0;
  // Draws from the ring read through one vertex array per layout whose pointers never change (the
  // draw's first vertex picks its place in the ring): a vertex array rewritten for every draw is
  // set out differently by the driver after a few changes, and software drivers then compile
  // another vertex program for the same layout.
  std::map<std::tuple<GpuDeclId, uint32_t, uint32_t>, GLuint> m_layoutArrays;
  // Stays true because BindArray is the one place that binds a vertex array.
  GLuint m_boundArray = 0;
  void BindArray(GLuint array);
  void DrawFromRing(uint32_t type, size_t at, uint32_t stride, uint32_t count, bool widened);
  // Position-and-colour vertices go to the ring with zero texture coordinates added, so that they
  // share the layout (and the driver's vertex program) of textured vertices: untextured draws
  // sample the white texel, which any coordinate reads the same.
  std::vector<uint8_t> m_widened;
  // Applies to the plain 16-byte layout of position (12) and colour (4) in fixed-function drawing.
  // A game program receives its vertices as they were given.
  bool Widens(uint32_t stride) const {
    return m_declaration == 0 && m_fvf == GpuFVF::PosColour && stride == 16 && !m_userProgram;
  }
  const uint8_t* Widen(const uint8_t* vertices, size_t bytes);
  // Dynamic vertex data is copied into one ring without synchronising: a buffer that pending
  // draws still read is never rewritten in place, and a full ring is orphaned and started anew.
  GLuint m_ring = 0;
  // The ring's capacity and the first byte not yet used in its present storage.
  size_t m_ringSize = 0, m_ringHead = 0;
  // Starts at 1 so that a new buffer, whose recorded generation is 0, cannot seem to be in the
  // ring already.
  uint64_t m_ringGeneration = 1;
  size_t ToRing(const uint8_t* bytes, size_t size, size_t alignment);
  GLuint m_samplers[8] = {};
  GpuTextureId m_stageTextures[8] = {};
  // Untextured fixed-function draws modulate by one opaque white texel (exact in float), so they
  // share the textured program and the driver compiles one program fewer. A border wrap mode
  // would reach the border colour, so such draws sample through a clamping sampler instead.
  GLuint m_white = 0, m_whiteSampler = 0;
  // Whether the white texel is bound to unit 0. It can be true only while stage 0 has no texture,
  // and Unit0Name depends on it to tell which name to restore.
  bool m_unit0White = false;
  GLuint m_unit0Sampler = 0;
  bool m_stage0Border[2] = {false, false};
  GLuint Unit0Name() const;
  void BindUnit0(bool white);
  uint32_t m_states[GpuRS::Count];
  bool m_statesDirty = true;
  bool m_modulate = true;
  float m_worldView[16], m_projection[16], m_view[16], m_world[16];
  bool m_matricesDirty = true;
  // The factors last sent to the current program. Computed ones are positive, so -1 cannot equal
  // them and makes the next draw send.
  float m_pixelAdjust[2] = {-1.0f, -1.0f};
  int m_viewport[4] = {0, 0, 0, 0};
  uint32_t m_fvf = GpuFVF::PosColourTex;
  GpuDeclId m_declaration = 0;
  GpuBufferId m_stream = 0;
  size_t m_streamOffset = 0;
  uint32_t m_streamStride = 0;
  GpuLight m_lights[8];
  bool m_lightEnabled[8] = {};
  GpuMaterial m_material;
  bool m_lightsDirty = true;
  const GLProgram* ProgramFor(unsigned features);
  void ApplyUniforms();
  void ApplyLights();

  // Game programs and the two constant buffers they share.
  std::map<uint32_t, GLUserProgram> m_userPrograms;
  GpuProgramId m_userProgram = 0;
  GLuint m_constantBuffers[2] = {0, 0};
  // Copies of both constant buffers in main memory. SetShaderConstants writes here, and the whole
  // block goes to the driver at the next draw with a game program.
  std::vector<uint8_t> m_constants[2];
  bool m_constantsDirty[2] = {true, true};
  void ApplyUserProgram(uint32_t primitiveType);
  void ApplyRenderStates();

  // What the context takes, read once when it is made. Sizes from a game's numbers are checked
  // against them before they reach the driver, which may end the process on one it cannot make.
  GLint m_maxRenderbufferSize = 0;
  GLint m_maxViewport[2] = {0, 0};
  bool FitsTexture(int width, int height) const {
    return width >= 1 && height >= 1 && width <= m_caps.maxTextureSize && height <= m_caps.maxTextureSize;
  }
  // A size drawn into: a texture with a depth buffer beside it and a viewport over it.
  bool FitsTarget(int width, int height) const {
    return FitsTexture(width, height) && width <= m_maxRenderbufferSize && height <= m_maxRenderbufferSize &&
           width <= m_maxViewport[0] && height <= m_maxViewport[1];
  }

  GpuSurfaceId AddSurface(SurfaceKind kind, GLuint name, int width, int height, GpuTextureId owner);
  bool MakeColourTexture(GLuint* name, int width, int height);
  GLuint MakeDepthBuffer(int width, int height);
  void MakeDepthIfTested();
  void MakeDepthStorage(GLSurface& depth);
  bool KeepDepthClear(GLSurface& depth, GLbitfield bits, float z, uint32_t stencil);
  void DefaultStates();
  void ApplyTargets();
  // False when no program can draw (a variant that failed to compile before any other was used).
  bool ApplyStates(uint32_t primitiveType);
  void Attach(GLenum attachment, GpuSurfaceId surface);
  void SetupAttributes(const uint8_t* base, uint32_t stride);
  void SetCurrentAttributes();
  // The context's current values of the attributes a layout may lack, as last set: setting one
  // makes the driver validate its vertex state again at the next draw, so unchanged values are
  // not sent again.
  float m_currentValues[4][4];
  bool m_currentValuesKnown[4] = {false, false, false, false};
  void SetCurrentValue(GLuint location, float x, float y, float z, float w);
  void Draw(uint32_t type, uint32_t first, uint32_t count);
  // The LastPixel state: the ends of lines that the line itself left undrawn, as points.
  void DrawLastPixels(uint32_t type, const uint8_t* vertices, uint32_t count, uint32_t stride);
  bool LayoutOffsets(int* position, int* positionFloats, int* colour) const;
  bool WindowPosition(const uint8_t* vertex, int position, int positionFloats, const float worldViewProjection[16],
                      float out[2]) const;
  bool ClipToWindow(const float clip[4], float out[2]) const;
  bool CaptureClipPositions(const uint8_t* vertices, uint32_t count, uint32_t stride);
  GLuint LinkCapture(GLUserProgram& program);
  std::vector<uint8_t> m_lastPixels, m_readBack;
  std::vector<float> m_clipPositions;
  GLuint m_captureBuffer = 0;
  GLsizeiptr m_captureBytes = 0;
  GLSurface* FindSurface(GpuSurfaceId id) {
    auto found = m_surfaces.find(id);
    return found == m_surfaces.end() ? nullptr : &found->second;
  }
};

// Builds one variant of the shared shader pair. The feature bits become defines in front of both
// sources; a compile or link failure is logged and gives 0.
GLuint CompileProgram(GpuGLFunctions& gl, unsigned features) {
  // GLSL wants the version line before anything else, so it opens the prefix and the shader source
  // follows as a second string.
  std::string prefix = "#version 330 core\n";
  if (features & GPU_GL_FEATURE_MODULATE) prefix += "#define TEXTURE_MODULATE\n";
  if (features & GPU_GL_FEATURE_SELECT) prefix += "#define TEXTURE_SELECT\n";
  if (features & GPU_GL_FEATURE_ALPHA_TEST) prefix += "#define ALPHA_TEST\n";
  if (features & GPU_GL_FEATURE_FOG_VERTEX) prefix += "#define FOG_VERTEX\n";
  if (features & GPU_GL_FEATURE_FOG_TABLE) prefix += "#define FOG_TABLE\n";
  if (features & GPU_GL_FEATURE_FLAT) prefix += "#define FLAT_SHADING\n";
  if (features & GPU_GL_FEATURE_LIGHTING) prefix += "#define LIGHTING\n";
  auto compile = [&gl, &prefix](GLenum kind, const char* source) -> GLuint {
    GLuint shader = gl.CreateShader(kind);
    const char* parts[2] = {prefix.c_str(), source};
    gl.ShaderSource(shader, 2, parts, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[2048];
      gl.GetShaderInfoLog(shader, sizeof(log), nullptr, log);
      g_pConsoleError->Log("Shader compile failed: %s\n", log);
      gl.DeleteShader(shader);
      return 0;
    }
    return shader;
  };
  GLuint vs = compile(GL_VERTEX_SHADER, kGpuGLVertexShader);
  GLuint fs = compile(GL_FRAGMENT_SHADER, kGpuGLFragmentShader);
  if (!vs || !fs) return 0;
  GLuint program = gl.CreateProgram();
  gl.AttachShader(program, vs);
  gl.AttachShader(program, fs);
  // Output locations are taken up at link time, so this has to come before LinkProgram.
  gl.BindFragDataLocation(program, 0, "o_colour");
  gl.LinkProgram(program);
  // An attached shader is only marked for deletion and disappears with the program.
  gl.DeleteShader(vs);
  gl.DeleteShader(fs);
  GLint ok = 0;
  gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    gl.GetProgramInfoLog(program, sizeof(log), nullptr, log);
    g_pConsoleError->Log("Shader link failed: %s\n", log);
    gl.DeleteProgram(program);
    return 0;
  }
  return program;
}

// Half a pixel so that pixel centres sit at integers; points and lines move a further step of
// the rasteriser's grid (1/256 pixel) up and left, so that a point or line lying exactly on a
// pixel boundary falls above and left of it as the reference rasteriser puts it, while one a
// step or more past the boundary stays past it.
void PixelAdjust(uint32_t primitiveType, uint32_t fillMode, const int viewport[4], float out[2]) {
  // Wireframe and point fill draw triangles as lines or points, so they get the same nudge as real
  // ones.
  bool thin = primitiveType <= GpuPrim::LineStrip || fillMode != 3;
  float nudge = thin ? 2.0f / 256.0f : 0.0f;
  // An empty viewport would otherwise divide by zero.
  float vw = viewport[2] > 0 ? static_cast<float>(viewport[2]) : 1.0f;
  float vh = viewport[3] > 0 ? static_cast<float>(viewport[3]) : 1.0f;
  // Clip space spans 2 units over the viewport, so 1 / vw is half a pixel: at a width of 640 that
  // is 1/640, against 2/640 for a whole pixel. The nudge of 2/256 takes off 1/256 pixel in the
  // same way.
  out[0] = (1.0f - nudge) / vw;
  out[1] = (1.0f - nudge) / vh;
}

// The device's main around a game program's qv_main: the clip-space and pixel-centre changes of
// the fixed-function vertex shader, and the alpha test (function 8 = always).
const char* const kUserVertexMain = R"(
uniform vec2 qv_PixelAdjust;
void main() {
  qv_main();
  gl_Position.x = gl_Position.x + gl_Position.w * qv_PixelAdjust.x;
  gl_Position.y = -gl_Position.y + gl_Position.w * qv_PixelAdjust.y;
  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
}
)";
// Alpha is rounded to the byte a render target would store and compared with a reference of 0 to
// 255: an alpha of 0.5 gives floor(127.5 + 0.5) = 128, which passes "greater or equal" for a
// reference of 128.
const char* const kUserPixelMain = R"(
uniform int qv_AlphaFunc;
uniform float qv_AlphaRef;
void main() {
  qv_main();
  if (qv_AlphaFunc != 8) {
    float a = floor(clamp(qv_FragColour.a, 0.0, 1.0) * 255.0 + 0.5);
    bool pass;
    if (qv_AlphaFunc == 1) pass = false;
    else if (qv_AlphaFunc == 2) pass = a < qv_AlphaRef;
    else if (qv_AlphaFunc == 3) pass = a == qv_AlphaRef;
    else if (qv_AlphaFunc == 4) pass = a <= qv_AlphaRef;
    else if (qv_AlphaFunc == 5) pass = a > qv_AlphaRef;
    else if (qv_AlphaFunc == 6) pass = a != qv_AlphaRef;
    else pass = a >= qv_AlphaRef;
    if (!pass) discard;
  }
}
)";

// Compiles one stage of a game program; 0 with the compiler's log in `error`.
GLuint CompileUserStage(GpuGLFunctions& gl, GLenum kind, const char* code, const char* wrapper, std::string* error) {
  GLuint shader = gl.CreateShader(kind);
  // The wrapper comes last because its main calls the qv_main that the game's code defines.
  const char* parts[3] = {"#version 330 core\n", code, wrapper};
  gl.ShaderSource(shader, 3, parts, nullptr);
  gl.CompileShader(shader);
  GLint ok = 0;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  char log[4096] = {};
  gl.GetShaderInfoLog(shader, sizeof(log), nullptr, log);
  // `error` is written on failure only, and may be null.
  if (error) *error = log;
  gl.DeleteShader(shader);
  return 0;
}

// Binds a linked game program's constant blocks to their buffers and its samplers to their
// stages; leaves the program in use.
void BindUserProgramInputs(GpuGLFunctions& gl, GLuint program,
                           const std::vector<std::pair<std::string, uint32_t>>& samplers) {
  // The position in this list is both the stage number and the binding point at which Init
  // attached that stage's constant buffer.
  static const char* const kBlocks[2] = {"qv_VertexConstants", "qv_PixelConstants"};
  for (GLuint stage = 0; stage < 2; ++stage) {
    GLuint block = gl.GetUniformBlockIndex(program, kBlocks[stage]);
    // A program that uses no constants in a stage has no such block, which is not an error.
    if (block != GL_INVALID_INDEX) gl.UniformBlockBinding(program, block, stage);
  }
  // Uniform1i writes to the program in use, so it has to be made current first. Callers then have
  // to reset m_currentKey, because the cached fixed-function program no longer is.
  gl.UseProgram(program);
  for (const auto& [name, stage] : samplers) {
    GLint location = gl.GetUniformLocation(program, name.c_str());
    if (location >= 0) gl.Uniform1i(location, static_cast<GLint>(stage));
  }
}

void Identity(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Row-major product a x b for row vectors: a vertex goes through a first and then b, as in world x
// view x projection.
void Multiply(float* out, const float* a, const float* b) {
  // Collected aside so that `out` may be the same array as `a` or `b`.
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = sum;
    }
  std::memcpy(out, r, sizeof(r));
}

// Makes the context, reads its limits, creates the objects shared by all draws and then the back
// buffer. Limits come first because FitsTarget tests the back buffer's size against them.
bool CGpuGLDevice::Init(int width, int height, bool vsync) {
  if (!m_window->CreateGLContext(3, 3)) return false;
  if (!gl.Load(LookupThroughWindow, m_window)) return false;
  m_window->GLSetSwapInterval(vsync ? 1 : 0);
  GLint maxSize = 0, maxDraw = 0, maxAttach = 0;
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  gl.GetIntegerv(GL_MAX_DRAW_BUFFERS, &maxDraw);
  gl.GetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &maxAttach);
  gl.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &m_maxRenderbufferSize);
  gl.GetIntegerv(GL_MAX_VIEWPORT_DIMS, m_maxViewport);
  // Capped at 8192 even where the driver offers more; FitsTexture refuses larger sizes from then
  // on.
  m_caps.maxTextureSize = maxSize > 8192 ? 8192 : maxSize;
  int targets = maxDraw < maxAttach ? maxDraw : maxAttach;
  // Held to 1 to 4, because m_targets has four slots and slot 0 has to exist.
  m_caps.simultaneousRenderTargets = targets > 4 ? 4 : targets < 1 ? 1 : targets;
  m_caps.multisampleMask = 0;

  // Every shader variant is compiled when first drawn with (a failure is logged then and the draw
  // skipped): a frame that only clears and copies compiles none.

  gl.GenVertexArrays(1, &m_vao);
  BindArray(m_vao);
  gl.GenBuffers(1, &m_ring);
  // Software drivers hold the whole ring resident from the start: 1 MB, grown for a larger draw
  // (a frame that streams more orphans it and goes on in a fresh one).
  m_ringSize = 1u << 20;
  gl.BindBuffer(GL_ARRAY_BUFFER, m_ring);
  gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_ringSize), nullptr, GL_STREAM_DRAW);
  gl.GenFramebuffers(1, &m_drawFbo);
  gl.GenFramebuffers(1, &m_readFbo);
  gl.GenFramebuffers(1, &m_copyFbo);
  gl.GenSamplers(8, m_samplers);
  gl.GenSamplers(1, &m_whiteSampler);
  gl.SamplerParameteri(m_whiteSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.SamplerParameteri(m_whiteSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl.GenTextures(1, &m_white);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, m_white);
  // A new sampler's minifying filter expects mipmaps, and the white sampler keeps that default.
  // Naming level 0 as the last one makes this single-level texture complete.
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  const uint32_t white = 0xFFFFFFFFu;
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.GenBuffers(2, m_constantBuffers);
  for (GLuint stage = 0; stage < 2; ++stage) {
    // Zeroed, so a program that reads registers nobody wrote gets zeros; the GL buffer starts with
    // the same bytes.
    m_constants[stage].assign(kGpuConstantBytes, 0);
    gl.BindBuffer(GL_UNIFORM_BUFFER, m_constantBuffers[stage]);
    gl.BufferData(GL_UNIFORM_BUFFER, kGpuConstantBytes, m_constants[stage].data(), GL_DYNAMIC_DRAW);
    // Binding points 0 and 1 keep these buffers from here on. Programs are pointed at them in
    // BindUserProgramInputs, so changing programs needs no rebinding.
    gl.BindBufferBase(GL_UNIFORM_BUFFER, stage, m_constantBuffers[stage]);
  }
  // Flat-shaded primitives take the colour of their first vertex; GL's default is the last.
  // DrawLastPixels depends on the same choice.
  gl.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  // GL pads rows to 4 bytes by default. Row lengths are given from the pitch instead, and padding
  // would shift the rows of 16-bit textures with an odd width.
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  // The colour that blend factors 14 and 15 read.
  gl.BlendColor(1.0f, 1.0f, 1.0f, 1.0f);

  GLuint colour = 0;
  if (!FitsTarget(width, height) || !MakeColourTexture(&colour, width, height)) return false;
  m_backBuffer = AddSurface(SurfaceKind::Colour, colour, width, height, 0);
  // Name 0: the back depth gets its renderbuffer when a draw first tests depth or stencil.
  m_backDepth = AddSurface(SurfaceKind::Depth, 0, width, height, 0);
  m_targets[0] = m_backBuffer;
  m_depth = m_backDepth;
  // Takes the viewport size from target 0, so the target has to be set by now.
  DefaultStates();
  // Also reports errors of the calls above that were not tested one by one.
  return gl.GetError() == GL_NO_ERROR;
}

CGpuGLDevice::~CGpuGLDevice() {
  // Without loaded GL functions no object was made, and there is nothing to call.
  if (!gl.DeleteTextures) return;
  for (auto& entry : m_surfaces) {
    // Texture-level surfaces are passed over: their textures go in the next loop. GL ignores the
    // name 0 that a depth surface without storage, or a dynamic buffer further down, still has.
    if (entry.second.kind == SurfaceKind::Colour) gl.DeleteTextures(1, &entry.second.name);
    if (entry.second.kind == SurfaceKind::Depth) gl.DeleteRenderbuffers(1, &entry.second.name);
  }
  for (auto& entry : m_textures) gl.DeleteTextures(1, &entry.second.name);
  for (auto& entry : m_buffers) gl.DeleteBuffers(1, &entry.second.name);
  gl.DeleteSamplers(8, m_samplers);
  gl.DeleteSamplers(1, &m_whiteSampler);
  gl.DeleteTextures(1, &m_white);
  gl.DeleteFramebuffers(1, &m_drawFbo);
  gl.DeleteFramebuffers(1, &m_readFbo);
  gl.DeleteFramebuffers(1, &m_copyFbo);
  gl.DeleteBuffers(1, &m_ring);
  gl.DeleteVertexArrays(1, &m_vao);
  for (auto& entry : m_layoutArrays) gl.DeleteVertexArrays(1, &entry.second);
  for (auto& entry : m_programs) gl.DeleteProgram(entry.second.name);
  for (auto& entry : m_userPrograms) {
    gl.DeleteProgram(entry.second.name);
    if (entry.second.capture) gl.DeleteProgram(entry.second.capture);
  }
  if (m_captureBuffer) gl.DeleteBuffers(1, &m_captureBuffer);
  gl.DeleteBuffers(2, m_constantBuffers);
  if (m_referenceProgram) gl.DeleteProgram(m_referenceProgram);
  if (m_referenceBuffer) gl.DeleteBuffers(1, &m_referenceBuffer);
  if (m_referenceQuadBuffer) gl.DeleteBuffers(1, &m_referenceQuadBuffer);
}

// Sets the values a fresh or reset device starts with: depth test on with less-or-equal, solid
// fill, smooth shading, blending off with factors one and zero, lighting on, all channels written.
// Init and Reset call it after target 0 is in place.
void CGpuGLDevice::DefaultStates() {
  std::memset(m_states, 0, sizeof(m_states));
  m_states[GpuRS::ZEnable] = 1;
  m_states[GpuRS::FillMode] = 3;
  m_states[GpuRS::ShadeMode] = 2;
  m_states[GpuRS::ZWriteEnable] = 1;
  m_states[GpuRS::LastPixel] = 1;
  m_states[GpuRS::SrcBlend] = 2;
  m_states[GpuRS::DestBlend] = 1;
  m_states[GpuRS::CullMode] = 3;
  m_states[GpuRS::ZFunc] = 4;
  m_states[GpuRS::AlphaFunc] = 8;
  // Fog distances are floats stored by their bits; 0x3F800000 is 1.0f.
  m_states[GpuRS::FogEnd] = 0x3F800000;
  m_states[GpuRS::FogDensity] = 0x3F800000;
  m_states[GpuRS::Lighting] = 1;
  m_states[GpuRS::ColorWriteEnable] = 15;
  m_states[GpuRS::BlendOp] = 1;
  m_statesDirty = true;
  m_modulate = true;
  for (int i = 0; i < 8; ++i) {
    m_lights[i] = GpuLight();
    m_lightEnabled[i] = false;
  }
  m_material = GpuMaterial();
  m_lightsDirty = true;
  Identity(m_view);
  Identity(m_world);
  Identity(m_projection);
  // World times view, both identity above.
  Identity(m_worldView);
  m_matricesDirty = true;
  for (int stage = 0; stage < 8; ++stage) {
    gl.SamplerParameteri(m_samplers[stage], GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.SamplerParameteri(m_samplers[stage], GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.SamplerParameteri(m_samplers[stage], GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.SamplerParameteri(m_samplers[stage], GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl.BindSampler(static_cast<GLuint>(stage), m_samplers[stage]);
  }
  // The loop has just bound the stage's own sampler to unit 0, possibly in place of the white one,
  // so the record follows.
  m_unit0Sampler = m_samplers[0];
  m_stage0Border[0] = m_stage0Border[1] = false;
  int width = 0, height = 0;
  GetSurfaceSize(m_targets[0], &width, &height);
  m_viewport[0] = m_viewport[1] = 0;
  m_viewport[2] = width;
  m_viewport[3] = height;
}

GpuSurfaceId CGpuGLDevice::AddSurface(SurfaceKind kind, GLuint name, int width, int height, GpuTextureId owner) {
  GpuSurfaceId id = m_nextId++;
  m_surfaces.emplace(id, GLSurface{kind, name, width, height, owner, {}});
  return id;
}

// Makes a one-level colour texture with undefined contents. On failure the name is deleted and
// false returned; unit 0 has its binding back in both cases.
bool CGpuGLDevice::MakeColourTexture(GLuint* name, int width, int height) {
  gl.GenTextures(1, name);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, *name);
  // With one level only, a sampling filter cannot find the texture incomplete for lack of mipmaps.
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // Unsized, so that the driver may store it in the window's own byte order: software drivers
  // then present it by a plain copy instead of compiling a blit shader on the first frame.
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  gl.BindTexture(GL_TEXTURE_2D, Unit0Name());
  if (gl.GetError() != GL_NO_ERROR) {
    gl.DeleteTextures(1, name);
    return false;
  }
  return true;
}

GLuint CGpuGLDevice::MakeDepthBuffer(int width, int height) {
  GLuint name = 0;
  gl.GenRenderbuffers(1, &name);
  gl.BindRenderbuffer(GL_RENDERBUFFER, name);
  // Depth and stencil share one storage, which is why Attach uses the combined attachment point.
  gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  return name;
}

// Depth-stencil storage is made when a draw first tests depth or stencil (without the test
// neither is written): software drivers hold every buffer resident, and most 2D frames and
// surfaces never use theirs.
void CGpuGLDevice::MakeDepthIfTested() {
  // Runs before ApplyTargets in a draw, so that storage made here is attached before anything is
  // drawn.
  if (!m_depth || (!m_states[GpuRS::ZEnable] && !m_states[GpuRS::StencilEnable])) return;
  GLSurface* depth = FindSurface(m_depth);
  if (depth && !depth->name) MakeDepthStorage(*depth);
}

// Makes the storage of the bound depth surface and gives it the clears it had until now.
void CGpuGLDevice::MakeDepthStorage(GLSurface& depth) {
  depth.name = MakeDepthBuffer(depth.width, depth.height);
  // The surface was attached as name 0 until now. Attaching the new renderbuffer has to come
  // before the clears, which would miss it otherwise.
  m_targetsDirty = true;
  ApplyTargets();
  if (depth.pendingClears.empty()) return;
  // Replayed in their first order, each inside its own rectangle, because a later clear may cover
  // part of an earlier one.
  gl.Enable(GL_SCISSOR_TEST);
  gl.DepthMask(GL_TRUE);
  gl.StencilMask(0xFF);
  for (const DepthClear& c : depth.pendingClears) {
    gl.Scissor(c.x, c.y, c.width, c.height);
    gl.ClearDepth(c.z);
    gl.ClearStencil(c.stencil);
    gl.Clear(c.bits);
  }
  gl.Disable(GL_SCISSOR_TEST);
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<DepthClear>().swap(depth.pendingClears);
  // The depth write mask was changed behind the recorded states, so the next draw has to send them
  // again.
  m_statesDirty = true;
}

// Keeps a clear of the bound depth surface, which has no storage yet, for when it has; false when
// too many partial clears are kept already (the storage is then made and cleared at once).
bool CGpuGLDevice::KeepDepthClear(GLSurface& depth, GLbitfield bits, float z, uint32_t stencil) {
  constexpr size_t kMostKept = 32;
  DepthClear clear{m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3], bits, z, static_cast<GLint>(stencil)};
  // Whole means that the viewport covers the surface and both depth and stencil are cleared. With
  // a 640 x 480 surface, a viewport of 0, 0, 640, 480 qualifies; the same clear of depth alone
  // does not, as it would lose earlier stencil values.
  bool whole = clear.x <= 0 && clear.y <= 0 && clear.x + clear.width >= depth.width &&
               clear.y + clear.height >= depth.height && bits == (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  if (whole) depth.pendingClears.clear();  // what came before is wholly overwritten
  // A whole clear has just emptied the list, so only partial ones can be turned away here. Clear
  // then makes the storage and clears it directly.
  if (depth.pendingClears.size() >= kMostKept) return false;
  depth.pendingClears.push_back(clear);
  return true;
}

// A size the context cannot make, or storage the driver refuses, leaves the back buffer and its
// depth as they were: the new storage is made beside the old, which goes only once it is made.
bool CGpuGLDevice::Reset(int backBufferWidth, int backBufferHeight, bool vsync) {
  if (!FitsTarget(backBufferWidth, backBufferHeight)) return false;
  GLSurface* back = FindSurface(m_backBuffer);
  GLSurface* depth = FindSurface(m_backDepth);
  // GL keeps errors until they are read; an old one would look like a failure of the allocations
  // below.
  while (gl.GetError() != GL_NO_ERROR) {
  }
  GLuint colour = 0, depthName = 0;
  if (!MakeColourTexture(&colour, backBufferWidth, backBufferHeight)) return false;
  // Depth storage is replaced only if it exists already. Otherwise it stays unmade, and the new
  // size is used when a draw first needs it.
  if (depth->name) {
    depthName = MakeDepthBuffer(backBufferWidth, backBufferHeight);
    if (gl.GetError() != GL_NO_ERROR) {
      // The new colour texture goes too, so a refusal here leaves the old pair in place and leaks
      // nothing.
      gl.DeleteRenderbuffers(1, &depthName);
      gl.DeleteTextures(1, &colour);
      return false;
    }
    gl.DeleteRenderbuffers(1, &depth->name);
    depth->name = depthName;
  }
  gl.DeleteTextures(1, &back->name);
  back->name = colour;
  m_window->GLSetSwapInterval(vsync ? 1 : 0);
  back->width = backBufferWidth;
  back->height = backBufferHeight;
  // Kept clears belong to the old contents and the old size.
  depth->pendingClears.clear();
  depth->width = backBufferWidth;
  depth->height = backBufferHeight;
  // Targets the caller had bound are let go, though their surfaces live on.
  for (GpuSurfaceId& target : m_targets) target = 0;
  m_targets[0] = m_backBuffer;
  m_depth = m_backDepth;
  m_targetsDirty = true;
  for (GpuTextureId& texture : m_stageTextures) texture = 0;
  // Both values say "nothing on unit 0", and the call below makes that true in the context.
  m_unit0White = false;
  gl.BindTexture(GL_TEXTURE_2D, 0);
  // Has to be off before the next draw, which then picks a fixed-function variant again.
  m_userProgram = 0;
  DefaultStates();
  return gl.GetError() == GL_NO_ERROR;
}

// Copies the back buffer to the window, scaled to the client area if their sizes differ, and
// swaps. The back buffer itself is not changed.
bool CGpuGLDevice::Present() {
  GLSurface* back = FindSurface(m_backBuffer);
  int width = 0, height = 0;
  m_window->GetClientSize(&width, &height);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
  gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, back->name, 0);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // Blits obey the scissor test, and the whole window is meant.
  gl.Disable(GL_SCISSOR_TEST);
  // The back buffer is stored top row first; the window's framebuffer counts rows from the bottom.
  gl.BlitFramebuffer(0, 0, back->width, back->height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  m_window->GLSwapBuffers();
  // The window's framebuffer is bound for drawing now; the next draw or clear has to bind the
  // device's own again.
  m_targetsDirty = true;
  return true;
}

void CGpuGLDevice::SetRenderState(uint32_t state, uint32_t value) {
  // State numbers are indices into m_states, so one past the table is dropped here. Numbers inside
  // it that nothing reads are stored without effect.
  if (state >= GpuRS::Count) return;
  m_states[state] = value;
  m_statesDirty = true;
}

// Sent straight to the stage's sampler object, so it needs no dirty flag and holds for whatever
// texture the stage gets later.
void CGpuGLDevice::SetSamplerState(uint32_t stage, uint32_t type, uint32_t value) {
  if (stage >= 8) return;
  GLuint sampler = m_samplers[stage];
  switch (type) {
    case GpuSamp::MagFilter:
      gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, value == GpuSamp::FilterPoint ? GL_NEAREST : GL_LINEAR);
      break;
    case GpuSamp::MinFilter:
      gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, value == GpuSamp::FilterPoint ? GL_NEAREST : GL_LINEAR);
      break;
    case GpuSamp::AddressU:
    case GpuSamp::AddressV: {
      // 2 mirrors, 3 clamps to the edge, 4 uses the border colour, and any other value repeats.
      GLint mode = value == 2 ? GL_MIRRORED_REPEAT : value == 3 ? GL_CLAMP_TO_EDGE : value == 4 ? GL_CLAMP_TO_BORDER
                                                                                               : GL_REPEAT;
      gl.SamplerParameteri(sampler, type == GpuSamp::AddressU ? GL_TEXTURE_WRAP_S : GL_TEXTURE_WRAP_T, mode);
      // Remembered for each direction, because BindUnit0 has to switch samplers when either one
      // would let an untextured draw reach the border colour.
      if (stage == 0) m_stage0Border[type == GpuSamp::AddressU ? 0 : 1] = mode == GL_CLAMP_TO_BORDER;
      break;
    }
    default: break;
  }
}

// Keeps a copy of the matrix; a slot other than view, projection or world is ignored.
void CGpuGLDevice::SetTransform(uint32_t which, const float matrix[16]) {
  if (which == GpuTransform::View)
    std::memcpy(m_view, matrix, sizeof(m_view));
  else if (which == GpuTransform::Projection)
    std::memcpy(m_projection, matrix, sizeof(m_projection));
  else if (which == GpuTransform::World)
    std::memcpy(m_world, matrix, sizeof(m_world));
  else
    return;
  // Recomputed at each change, also for a projection, so ApplyStates has to add only the
  // projection.
  Multiply(m_worldView, m_world, m_view);
  m_matricesDirty = true;
}

// A viewport the context cannot take is refused, as the device it stands in for refuses one it
// cannot set: the one before stays.
void CGpuGLDevice::SetViewport(int x, int y, int width, int height, float, float) {
  if (width < 0 || height < 0 || width > m_maxViewport[0] || height > m_maxViewport[1]) return;
  // Also read by PixelAdjust, by the clear rectangle and by the search for last pixels, so it has
  // to match what the context was given.
  m_viewport[0] = x;
  m_viewport[1] = y;
  m_viewport[2] = width;
  m_viewport[3] = height;
  gl.Viewport(x, y, width, height);
}

// Attaches a surface to the framebuffer bound for drawing. An unknown id, 0 included, detaches
// what was at a colour point.
void CGpuGLDevice::Attach(GLenum attachment, GpuSurfaceId surface) {
  GLSurface* s = FindSurface(surface);
  if (!s) {
    gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
    return;
  }
  if (s->kind == SurfaceKind::Depth) {
    // Name 0 detaches, so a depth surface without storage leaves the framebuffer without depth
    // until MakeDepthStorage attaches it.
    gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s->name);
  } else {
    // The owner is sure to be in the map, as ReleaseTexture erases a texture's surface together
    // with it.
    GLuint name = s->kind == SurfaceKind::TextureLevel ? m_textures[s->owner].name : s->name;
    gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, name, 0);
  }
}

void CGpuGLDevice::ApplyTargets() {
  if (!m_targetsDirty) return;
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFbo);
  // Empty slots are attached too, which removes what an earlier set of targets left there.
  for (int i = 0; i < 4; ++i) Attach(GL_COLOR_ATTACHMENT0 + i, m_targets[i]);
  if (m_depth)
    Attach(GL_DEPTH_STENCIL_ATTACHMENT, m_depth);
  else
    gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  // Fixed-function drawing writes only the first target.
  GLenum buffers[1] = {GL_COLOR_ATTACHMENT0};
  gl.DrawBuffers(1, buffers);
  m_targetsDirty = false;
}

// The name that belongs on unit 0 now. Uploads and texture creation borrow that unit and bind this
// name when they are done.
GLuint CGpuGLDevice::Unit0Name() const {
  if (m_stageTextures[0]) return m_textures.at(m_stageTextures[0]).name;
  return m_unit0White ? m_white : 0;
}

// Unit 0 holds the stage's texture, or the white texel for an untextured fixed-function draw.
void CGpuGLDevice::BindUnit0(bool white) {
  // Compares only the white flag: a change between real textures has been bound by SetTexture
  // already.
  if (white != m_unit0White) {
    m_unit0White = white;
    gl.BindTexture(GL_TEXTURE_2D, Unit0Name());
  }
  // The white sampler is needed only when the stage's own wraps to the border; otherwise the
  // sampler stays and the bind is saved.
  GLuint sampler = white && (m_stage0Border[0] || m_stage0Border[1]) ? m_whiteSampler : m_samplers[0];
  if (sampler != m_unit0Sampler) {
    gl.BindSampler(0, sampler);
    m_unit0Sampler = sampler;
  }
}

// Finds the variant for a feature set, or compiles it at its first use. Null means that it did not
// build; nothing is stored then.
const GLProgram* CGpuGLDevice::ProgramFor(unsigned features) {
  auto found = m_programs.find(features);
  if (found != m_programs.end()) return &found->second;
  GLProgram program;
  program.name = CompileProgram(gl, features);
  if (!program.name) return nullptr;
  GLuint p = program.name;
  program.worldView = gl.GetUniformLocation(p, "u_worldView");
  program.worldViewProjection = gl.GetUniformLocation(p, "u_worldViewProjection");
  program.perspective = gl.GetUniformLocation(p, "u_perspective");
  program.pixelAdjust = gl.GetUniformLocation(p, "u_pixelAdjust");
  program.fogRangeBased = gl.GetUniformLocation(p, "u_fogRangeBased");
  program.fogRange = gl.GetUniformLocation(p, "u_fogRange");
  program.alphaFunc = gl.GetUniformLocation(p, "u_alphaFunc");
  program.alphaRef = gl.GetUniformLocation(p, "u_alphaRef");
  program.tableFogRange = gl.GetUniformLocation(p, "u_tableFogRange");
  program.fogColour = gl.GetUniformLocation(p, "u_fogColour");
  program.world = gl.GetUniformLocation(p, "u_world");
  program.lightDiffuse = gl.GetUniformLocation(p, "u_lightDiffuse");
  program.lightPosition = gl.GetUniformLocation(p, "u_lightPosition");
  program.lightDirection = gl.GetUniformLocation(p, "u_lightDirection");
  program.lightAttenuation = gl.GetUniformLocation(p, "u_lightAttenuation");
  program.ambientEmissive = gl.GetUniformLocation(p, "u_ambientEmissive");
  gl.UseProgram(p);
  // The texture is read from unit 0 in all variants, so this is set once and not at each draw.
  gl.Uniform1i(gl.GetUniformLocation(p, "u_texture"), 0);
  // The new program was made current just above, so the cached key no longer describes the
  // context.
  m_currentKey = ~0u;
  return &m_programs.emplace(features, program).first->second;
}

// Sends the uniforms that come from render states to the current program, each only where the
// variant has it.
void CGpuGLDevice::ApplyUniforms() {
  const uint32_t* s = m_states;
  const GLProgram& p = *m_current;
  if (p.alphaFunc >= 0) gl.Uniform1i(p.alphaFunc, static_cast<GLint>(s[GpuRS::AlphaFunc]));
  // Only the low byte counts, as a reference of 0 to 255.
  if (p.alphaRef >= 0) gl.Uniform1f(p.alphaRef, static_cast<float>(s[GpuRS::AlphaRef] & 0xFF));
  float start, end;
  // The state table holds a float's bits in an integer, so they are copied and not converted:
  // 0x3F800000 arrives as 1.0, not as 1065353216.
  std::memcpy(&start, &s[GpuRS::FogStart], sizeof(float));
  std::memcpy(&end, &s[GpuRS::FogEnd], sizeof(float));
  if (p.fogRange >= 0) gl.Uniform2f(p.fogRange, start, end);
  if (p.tableFogRange >= 0) gl.Uniform2f(p.tableFogRange, start, end);
  if (p.fogRangeBased >= 0) gl.Uniform1i(p.fogRangeBased, s[GpuRS::RangeFogEnable] ? 1 : 0);
  uint32_t fog = s[GpuRS::FogColor];
  // The state is ARGB: red comes from bits 16 to 23, and the top byte is not used.
  if (p.fogColour >= 0)
    gl.Uniform4f(p.fogColour, ((fog >> 16) & 0xFF) / 255.0f, ((fog >> 8) & 0xFF) / 255.0f, (fog & 0xFF) / 255.0f,
                 1.0f);
}

// Packs the eight lights into arrays of four floats per light, as the uniforms take them. Unused
// lights are sent as well, marked off, so the arrays have no gaps to explain to the shader.
void CGpuGLDevice::ApplyLights() {
  const GLProgram& p = *m_current;
  float diffuse[32], position[32], direction[32], attenuation[32];
  for (int i = 0; i < 8; ++i) {
    const GpuLight& l = m_lights[i];
    bool on = m_lightEnabled[i] && (l.type == 1 || l.type == 3);
    for (int k = 0; k < 4; ++k) diffuse[i * 4 + k] = l.diffuse[k];
    for (int k = 0; k < 3; ++k) {
      position[i * 4 + k] = l.position[k];
      direction[i * 4 + k] = l.direction[k];
    }
    // The fourth float carries the light's type, 1 or 3, and 0 for a light that is off or of
    // another type.
    position[i * 4 + 3] = on ? static_cast<float>(l.type) : 0.0f;
    direction[i * 4 + 3] = 0.0f;
    // Range first, then the constant, linear and quadratic terms.
    attenuation[i * 4] = l.range;
    for (int k = 0; k < 3; ++k) attenuation[i * 4 + 1 + k] = l.attenuation[k];
  }
  gl.Uniform4fv(p.lightDiffuse, 8, diffuse);
  gl.Uniform4fv(p.lightPosition, 8, position);
  gl.Uniform4fv(p.lightDirection, 8, direction);
  gl.Uniform4fv(p.lightAttenuation, 8, attenuation);
  uint32_t ambient = m_states[GpuRS::Ambient];
  float state[3] = {((ambient >> 16) & 0xFF) / 255.0f, ((ambient >> 8) & 0xFF) / 255.0f, (ambient & 0xFF) / 255.0f};
  const GpuMaterial& m = m_material;
  // The part of the lighting that is the same for all vertices is worked out once here: material
  // ambient times the Ambient state, plus emissive.
  gl.Uniform4f(p.ambientEmissive, m.ambient[0] * state[0] + m.emissive[0], m.ambient[1] * state[1] + m.emissive[1],
               m.ambient[2] * state[2] + m.emissive[2], 1.0f);
  m_lightsDirty = false;
}

// Brings the context in line with the recorded state before a draw. A game program takes a short
// way; otherwise the states choose a shader variant, and only what changed since the last draw is
// sent. The order matters: storage before targets, program before uniforms, and render states last
// because they clear the flag that the uniforms depend on.
bool CGpuGLDevice::ApplyStates(uint32_t primitiveType) {
  MakeDepthIfTested();
  ApplyTargets();
  if (m_userProgram) {
    // A game program samples stage 0 as it was set, so an empty stage has to read as no texture
    // and not as the white texel.
    BindUnit0(false);
    ApplyUserProgram(primitiveType);
    ApplyRenderStates();
    return true;
  }
  const uint32_t* s = m_states;
  unsigned features = 0;
  BindUnit0(!m_stageTextures[0]);
  if (m_stageTextures[0])
    features |= m_modulate ? GPU_GL_FEATURE_MODULATE : GPU_GL_FEATURE_SELECT;
  else
    features |= GPU_GL_FEATURE_MODULATE;
  // Function 8 passes everything, so the variant without the test does the same work for less.
  if (s[GpuRS::AlphaTestEnable] && s[GpuRS::AlphaFunc] != 8) features |= GPU_GL_FEATURE_ALPHA_TEST;
  if (s[GpuRS::FogEnable]) {
    // Table fog wins when both modes are set, and the mode's number does not matter beyond being
    // nonzero.
    if (s[GpuRS::FogTableMode] != 0)
      features |= GPU_GL_FEATURE_FOG_TABLE;
    else if (s[GpuRS::FogVertexMode] != 0)
      features |= GPU_GL_FEATURE_FOG_VERTEX;
  }
  if (s[GpuRS::ShadeMode] == 1) features |= GPU_GL_FEATURE_FLAT;
  if (s[GpuRS::Lighting]) features |= GPU_GL_FEATURE_LIGHTING;
  // Read now, because ApplyRenderStates lowers the flag at the end.
  bool uniformsDirty = m_statesDirty;
  if (features != m_currentKey) {
    const GLProgram* program = ProgramFor(features);
    // When the variant cannot be built, the program used before stays and the draw goes on with
    // it. Only with no earlier program is the draw given up.
    if (program) {
      m_current = program;
      m_currentKey = features;
    }
    if (!m_current) return false;
    gl.UseProgram(m_current->name);
    // Uniforms belong to a program, so one made current may hold values from long ago and needs
    // all of them again.
    m_matricesDirty = true;
    uniformsDirty = true;
    m_pixelAdjust[0] = m_pixelAdjust[1] = -1.0f;
    m_lightsDirty = true;
  }
  // The Ambient state is part of these uniforms, so a changed render state sends them too. A
  // variant without lights leaves the flag up for the next one that has them.
  if (m_current->lightPosition >= 0 && (m_lightsDirty || uniformsDirty)) ApplyLights();
  if (m_matricesDirty) {
    float product[16];
    Multiply(product, m_worldView, m_projection);
    // Sent untransposed: GL takes our rows for columns, which turns the row-vector product into
    // the matrix-times-vector form of GLSL.
    gl.UniformMatrix4fv(m_current->worldViewProjection, 1, GL_FALSE, product);
    if (m_current->worldView >= 0) gl.UniformMatrix4fv(m_current->worldView, 1, GL_FALSE, m_worldView);
    if (m_current->world >= 0) gl.UniformMatrix4fv(m_current->world, 1, GL_FALSE, m_world);
    // Element 11 is what a vertex's z adds to w; it is zero in an orthographic projection.
    if (m_current->perspective >= 0) gl.Uniform1i(m_current->perspective, m_projection[11] != 0.0f ? 1 : 0);
    m_matricesDirty = false;
  }
  float adjust[2];
  PixelAdjust(primitiveType, s[GpuRS::FillMode], m_viewport, adjust);
  // The adjustment depends on primitive type, fill mode and viewport, and so can change with none
  // of the flags raised. It is compared at each draw for that reason.
  if (adjust[0] != m_pixelAdjust[0] || adjust[1] != m_pixelAdjust[1]) {
    gl.Uniform2f(m_current->pixelAdjust, adjust[0], adjust[1]);
    m_pixelAdjust[0] = adjust[0];
    m_pixelAdjust[1] = adjust[1];
  }
  if (uniformsDirty) ApplyUniforms();
  ApplyRenderStates();
  return true;
}

void CGpuGLDevice::ApplyRenderStates() {
  const uint32_t* s = m_states;
  // The flag covers all states together: one change sends the whole group again.
  if (!m_statesDirty) return;
  m_statesDirty = false;
  if (s[GpuRS::ZEnable]) {
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(CompareFunc(s[GpuRS::ZFunc]));
  } else {
    gl.Disable(GL_DEPTH_TEST);
  }
  gl.DepthMask(s[GpuRS::ZWriteEnable] ? GL_TRUE : GL_FALSE);
  if (s[GpuRS::AlphaBlendEnable]) {
    gl.Enable(GL_BLEND);
    uint32_t src = s[GpuRS::SrcBlend], dst = s[GpuRS::DestBlend];
    GLenum sf = BlendFactor(src), df = BlendFactor(dst);
    // These two numbers stand for a pair of factors and override the destination that was set.
    if (src == 12) sf = GL_SRC_ALPHA, df = GL_ONE_MINUS_SRC_ALPHA;
    if (src == 13) sf = GL_ONE_MINUS_SRC_ALPHA, df = GL_SRC_ALPHA;
    gl.BlendFunc(sf, df);
    static const GLenum kOps[6] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    uint32_t op = s[GpuRS::BlendOp];
    // The table is indexed by the operation's number, 1 to 5; its first entry only fills place 0.
    // Other numbers add.
    gl.BlendEquation(op >= 1 && op <= 5 ? kOps[op] : GL_FUNC_ADD);
  } else {
    gl.Disable(GL_BLEND);
  }
  uint32_t mask = s[GpuRS::ColorWriteEnable];
  // Bits 0 to 3 are red, green, blue and alpha, so 15 writes all and 7 leaves the stored alpha
  // alone.
  gl.ColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
               mask & 8 ? GL_TRUE : GL_FALSE);
  // Winding is judged on screen with y pointing down.
  uint32_t cull = s[GpuRS::CullMode];
  if (cull == 2 || cull == 3) {
    gl.Enable(GL_CULL_FACE);
    // GL judges winding with y up, but row 0 is the top here, so a triangle clockwise on screen is
    // counter-clockwise to GL. With 2, GL_CW is the front and the triangles clockwise on screen
    // are culled; 3 culls the others.
    gl.FrontFace(cull == 2 ? GL_CW : GL_CCW);
    gl.CullFace(GL_BACK);
  } else {
    gl.Disable(GL_CULL_FACE);
  }
  uint32_t fill = s[GpuRS::FillMode];
  gl.PolygonMode(GL_FRONT_AND_BACK, fill == 1 ? GL_POINT : fill == 2 ? GL_LINE : GL_FILL);
}

// Clears what the flags name inside the viewport. Clears of a depth surface without storage are
// noted instead of carried out, so a frame that only clears depth allocates none.
void CGpuGLDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
  ApplyTargets();
  GLbitfield bits = 0;
  if (flags & GpuClear::Target) bits |= GL_COLOR_BUFFER_BIT;
  if ((flags & GpuClear::ZBuffer) && m_depth) bits |= GL_DEPTH_BUFFER_BIT;
  if ((flags & GpuClear::Stencil) && m_depth) bits |= GL_STENCIL_BUFFER_BIT;
  GLbitfield depthBits = bits & (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  GLSurface* depth = depthBits ? FindSurface(m_depth) : nullptr;
  // If the clear is kept, its bits are taken out and only colour is left to do. If not, the
  // storage is made with the earlier clears in it, and this one follows below with the rest.
  if (depth && !depth->name) {
    if (KeepDepthClear(*depth, depthBits, z, stencil))
      bits &= ~depthBits;
    else
      MakeDepthStorage(*depth);
  }
  if (!bits) return;
  // A clear covers the viewport and every channel, whatever the write masks say.
  gl.Enable(GL_SCISSOR_TEST);
  // A GL clear ignores the viewport, so the scissor box confines it.
  gl.Scissor(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.DepthMask(GL_TRUE);
  gl.StencilMask(0xFF);
  gl.ClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                ((argb >> 24) & 0xFF) / 255.0f);
  gl.ClearDepth(z);
  gl.ClearStencil(static_cast<GLint>(stencil));
  gl.Clear(bits);
  gl.Disable(GL_SCISSOR_TEST);
  // The colour and depth masks were forced open, and the next draw has to restore those of the
  // recorded states.
  m_statesDirty = true;
}

// Makes all levels at once and a surface for level 0. Returns 0 for a size beyond the limits, an
// unknown format, a compressed render target or a refusal by the driver; nothing is left behind
// then.
GpuTextureId CGpuGLDevice::CreateTexture(int width, int height, int levels, uint32_t usage, uint32_t format) {
  if (!((usage & GpuUsage::RenderTarget) ? FitsTarget(width, height) : FitsTexture(width, height))) return 0;
  if (levels < 1) levels = 1;
  GLenum internal, external = GL_BGRA, type = GL_UNSIGNED_BYTE;
  switch (format) {
    // Unsized like the surfaces, so that copies between them and the screen stay plain copies.
    case GpuFormat::A8R8G8B8: internal = GL_RGBA; break;
    case GpuFormat::A4R4G4B4:
      internal = GL_RGBA4;
      type = GL_UNSIGNED_SHORT_4_4_4_4_REV;
      break;
    case GpuFormat::R16F:
      internal = GL_R16F, external = GL_RED, type = GL_FLOAT;
      break;
    case GpuFormat::R32F:
      internal = GL_R32F, external = GL_RED, type = GL_FLOAT;
      break;
    case GpuFormat::D32:
      internal = GL_DEPTH_COMPONENT32F, external = GL_DEPTH_COMPONENT, type = GL_FLOAT;
      break;
    case GpuFormat::D24S8:
      internal = GL_DEPTH24_STENCIL8, external = GL_DEPTH_STENCIL, type = GL_UNSIGNED_INT_24_8;
      break;
    case GpuFormat::DXT1: internal = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT; break;
    case GpuFormat::DXT2:
    case GpuFormat::DXT3: internal = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT; break;
    case GpuFormat::DXT4:
    case GpuFormat::DXT5: internal = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT; break;
    default: return 0;
  }
  // Compressed formats cannot be drawn into.
  if (IsCompressed(format) && (usage & GpuUsage::RenderTarget)) return 0;
  // Old errors are read away so that the test after the uploads speaks for this texture alone.
  while (gl.GetError() != GL_NO_ERROR) {
  }
  GLuint name = 0;
  gl.GenTextures(1, &name);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, name);
  // GL counts levels from 0. Without this limit it would expect a chain down to 1 x 1 and treat a
  // shorter one as incomplete.
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
  if (format == GpuFormat::R16F || format == GpuFormat::R32F) {
    // A one-channel texture gives 0 in green and blue by default; here both read as 1, so a sample
    // is (r, 1, 1, 1).
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
  }
  for (int level = 0; level < levels; ++level) {
    // Each level halves the one before, with a floor of 1: 256 x 4 goes 128 x 2, 64 x 1, 32 x 1.
    int w = width >> level, h = height >> level;
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    if (IsCompressed(format)) {
      int blockBytes = format == GpuFormat::DXT1 ? 8 : 16;
      // Blocks cover 4 x 4 pixels and partial ones count in full: 10 x 6 is 3 x 2 blocks, 48 bytes
      // in DXT1 and 96 in the others. The zeros give the level defined contents.
      std::vector<uint8_t> zero(static_cast<size_t>((w + 3) / 4) * ((h + 3) / 4) * blockBytes);
      gl.CompressedTexImage2D(GL_TEXTURE_2D, level, internal, w, h, 0, static_cast<GLsizei>(zero.size()), zero.data());
    } else {
      gl.TexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(internal), w, h, 0, external, type, nullptr);
    }
  }
  gl.BindTexture(GL_TEXTURE_2D, Unit0Name());
  if (gl.GetError() != GL_NO_ERROR) {
    gl.DeleteTextures(1, &name);
    return 0;
  }
  GpuTextureId id = m_nextId++;
  GLTexture texture;
  texture.name = name;
  texture.width = width;
  texture.height = height;
  texture.levels = levels;
  texture.format = format;
  // The surface stores the texture's id as its owner, so the id has to be taken first.
  texture.surface = AddSurface(SurfaceKind::TextureLevel, 0, width, height, id);
  m_textures.emplace(id, texture);
  return id;
}

// Removes a texture together with its surface, after taking both out of the device's bindings, so
// that no slot is left naming an object that is gone.
void CGpuGLDevice::ReleaseTexture(GpuTextureId texture) {
  auto found = m_textures.find(texture);
  if (found == m_textures.end()) return;
  for (int i = 0; i < 4; ++i)
    if (m_targets[i] == found->second.surface) {
      // Slot 0 may not be empty, so drawing goes back to the back buffer; other slots are just
      // emptied.
      m_targets[i] = i == 0 ? m_backBuffer : 0;
      m_targetsDirty = true;
    }
  // Unit0Name looks stage 0's texture up with at(), which throws for an id that is no longer
  // there. GL itself drops the bindings of a deleted texture.
  for (int stage = 0; stage < 8; ++stage)
    if (m_stageTextures[stage] == texture) m_stageTextures[stage] = 0;
  gl.DeleteTextures(1, &found->second.name);
  m_surfaces.erase(found->second.surface);
  m_textures.erase(found);
}

// Uploads into one level. Unknown textures, missing levels and rectangles that are empty or reach
// outside the level are refused before GL is called.
bool CGpuGLDevice::WriteTexture(GpuTextureId texture, int level, const GpuRect& rect, const void* pixels, int pitch) {
  auto found = m_textures.find(texture);
  if (found == m_textures.end() || !pixels || level < 0 || level >= found->second.levels) return false;
  GLTexture& t = found->second;
  int w = t.width >> level, h = t.height >> level;
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  if (rect.left < 0 || rect.top < 0 || rect.right > w || rect.bottom > h || rect.left >= rect.right ||
      rect.top >= rect.bottom)
    return false;
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, t.name);
  if (IsCompressed(t.format)) {
    // Compressed levels are written whole, blocks packed row after row.
    int blockBytes = t.format == GpuFormat::DXT1 ? 8 : 16;
    // The same choice of internal format as in CreateTexture; DXT2 shares with DXT3, and DXT4 with
    // DXT5.
    GLenum internal = t.format == GpuFormat::DXT1   ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                      : t.format <= GpuFormat::DXT3 ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                                                    : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    gl.CompressedTexImage2D(GL_TEXTURE_2D, level, internal, w, h, 0,
                            ((w + 3) / 4) * ((h + 3) / 4) * blockBytes, pixels);
  } else {
    GLenum external = GL_BGRA, type = GL_UNSIGNED_BYTE;
    int bpp = 4;
    // The type says how the caller's bytes are laid out. Half floats and 4-bit channels take 2
    // bytes a pixel, the others 4.
    if (t.format == GpuFormat::A4R4G4B4) type = GL_UNSIGNED_SHORT_4_4_4_4_REV, bpp = 2;
    if (t.format == GpuFormat::R32F) external = GL_RED, type = GL_FLOAT;
    if (t.format == GpuFormat::R16F) external = GL_RED, type = GL_HALF_FLOAT, bpp = 2;
    // GL counts a row in pixels: a pitch of 1024 is 256 pixels of 4 bytes or 512 of 2. It goes
    // back to 0 afterwards, since the setting would apply to later uploads too.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, pitch / bpp);
    gl.TexSubImage2D(GL_TEXTURE_2D, level, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     external, type, pixels);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  gl.BindTexture(GL_TEXTURE_2D, Unit0Name());
  return gl.GetError() == GL_NO_ERROR;
}

// Only level 0 has a surface; other levels and unknown textures give 0.
GpuSurfaceId CGpuGLDevice::GetTextureSurface(GpuTextureId texture, int level) {
  auto found = m_textures.find(texture);
  return found == m_textures.end() || level != 0 ? 0 : found->second.surface;
}

// Binds at once, unless the stage has that texture already.
void CGpuGLDevice::SetTexture(uint32_t stage, GpuTextureId texture) {
  if (stage >= 8) return;
  auto found = m_textures.find(texture);
  // An id that is not found counts as none, so what the stage records is either a live texture or
  // 0.
  if (found == m_textures.end()) texture = 0;
  // With the white texel on unit 0 the recorded texture is 0 but the binding is not, so setting 0
  // there still has to go through.
  if (texture == m_stageTextures[stage] && !(stage == 0 && m_unit0White)) return;
  m_stageTextures[stage] = texture;
  if (stage == 0) m_unit0White = false;
  // Unit 0 is the active unit between calls.
  if (stage != 0) gl.ActiveTexture(GL_TEXTURE0 + stage);
  gl.BindTexture(GL_TEXTURE_2D, texture ? found->second.name : 0);
  if (stage != 0) gl.ActiveTexture(GL_TEXTURE0);
}

GpuSurfaceId CGpuGLDevice::CreateRenderTarget(int width, int height, uint32_t format, int) {
  // Surfaces are made in one colour format only; size and format are checked before any GL object
  // exists.
  if (format != GpuFormat::A8R8G8B8 || !FitsTarget(width, height)) return 0;
  GLuint name = 0;
  if (!MakeColourTexture(&name, width, height)) return 0;
  return AddSurface(SurfaceKind::Colour, name, width, height, 0);
}

GpuSurfaceId CGpuGLDevice::CreateDepthStencil(int width, int height, uint32_t, int) {
  if (!FitsTarget(width, height)) return 0;
  return AddSurface(SurfaceKind::Depth, 0, width, height, 0);  // storage when first tested
}

// Level surfaces go with their texture, and the back buffer and its depth stay for the device's
// life, so a request to release one of these does nothing.
void CGpuGLDevice::ReleaseSurface(GpuSurfaceId surface) {
  GLSurface* s = FindSurface(surface);
  if (!s || s->kind == SurfaceKind::TextureLevel || surface == m_backBuffer || surface == m_backDepth) return;
  for (int i = 0; i < 4; ++i)
    if (m_targets[i] == surface) {
      m_targets[i] = i == 0 ? m_backBuffer : 0;
      m_targetsDirty = true;
    }
  if (m_depth == surface) {
    m_depth = 0;
    m_targetsDirty = true;
  }
  if (s->kind == SurfaceKind::Colour)
    gl.DeleteTextures(1, &s->name);
  else
    gl.DeleteRenderbuffers(1, &s->name);
  m_surfaces.erase(surface);
}

bool CGpuGLDevice::GetSurfaceSize(GpuSurfaceId surface, int* width, int* height) {
  GLSurface* s = FindSurface(surface);
  if (!s) return false;
  *width = s->width;
  *height = s->height;
  return true;
}

// Slots from the supported number upwards are refused. Slot 0 has to have a surface, while 0
// empties any other slot.
bool CGpuGLDevice::SetRenderTarget(uint32_t slot, GpuSurfaceId surface) {
  if (slot >= static_cast<uint32_t>(m_caps.simultaneousRenderTargets)) return false;
  if (surface == 0) {
    if (slot == 0) return false;
  } else {
    GLSurface* s = FindSurface(surface);
    if (!s || s->kind == SurfaceKind::Depth) return false;
    if (s->kind == SurfaceKind::TextureLevel) {
      // Among textures only A8R8G8B8 ones can be drawn into through this call, whatever usage they
      // were made with.
      uint32_t format = m_textures[s->owner].format;
      if (format != GpuFormat::A8R8G8B8) return false;
    }
  }
  m_targets[slot] = surface;
  m_targetsDirty = true;
  // Like the reference device, setting target 0 resets the viewport to the whole target.
  if (slot == 0) {
    int width = 0, height = 0;
    GetSurfaceSize(surface, &width, &height);
    SetViewport(0, 0, width, height, 0.0f, 1.0f);
  }
  return true;
}

// 0 takes the depth surface away; then depth and stencil flags of a clear have no effect either.
bool CGpuGLDevice::SetDepthStencil(GpuSurfaceId surface) {
  if (surface != 0) {
    GLSurface* s = FindSurface(surface);
    if (!s || s->kind != SurfaceKind::Depth) return false;
  }
  m_depth = surface;
  m_targetsDirty = true;
  return true;
}

// Both rectangles have to lie inside their surfaces and hold at least one pixel. Blits go from the
// read framebuffer to the copy framebuffer; rows run top first in both, so nothing is turned over.
bool CGpuGLDevice::StretchRect(GpuSurfaceId source, const GpuRect* sourceRect, GpuSurfaceId dest,
                               const GpuRect* destRect, bool linear) {
  GLSurface* from = FindSurface(source);
  GLSurface* to = FindSurface(dest);
  if (!from || !to || from->kind == SurfaceKind::Depth || to->kind == SurfaceKind::Depth) return false;
  GpuRect s = sourceRect ? *sourceRect : GpuRect{0, 0, from->width, from->height};
  GpuRect d = destRect ? *destRect : GpuRect{0, 0, to->width, to->height};
  if (s.left < 0 || s.top < 0 || s.right > from->width || s.bottom > from->height || s.left >= s.right ||
      s.top >= s.bottom)
    return false;
  if (d.left < 0 || d.top < 0 || d.right > to->width || d.bottom > to->height || d.left >= d.right || d.top >= d.bottom)
    return false;
  GLuint fromName = from->kind == SurfaceKind::TextureLevel ? m_textures[from->owner].name : from->name;
  GLuint toName = to->kind == SurfaceKind::TextureLevel ? m_textures[to->owner].name : to->name;
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
  gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fromName, 0);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_copyFbo);
  gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, toName, 0);
  GLenum buffers[1] = {GL_COLOR_ATTACHMENT0};
  gl.DrawBuffers(1, buffers);
  // A blit is cut by the scissor box when that test is on.
  gl.Disable(GL_SCISSOR_TEST);
  // A copy at the same size uses nearest filtering even when linear was asked for, so pixels
  // arrive unchanged.
  bool sameSize = (s.right - s.left) == (d.right - d.left) && (s.bottom - s.top) == (d.bottom - d.top);
  gl.BlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom, GL_COLOR_BUFFER_BIT,
                     linear && !sameSize ? GL_LINEAR : GL_NEAREST);
  // The copy framebuffer is now the one bound for drawing.
  m_targetsDirty = true;
  return gl.GetError() == GL_NO_ERROR;
}

// Surfaces are stored top row first, so GL's lowest row is already the first one wanted and the
// rows need no turning.
bool CGpuGLDevice::ReadSurface(GpuSurfaceId surface, const GpuRect& rect, void* out, int pitch) {
  GLSurface* s = FindSurface(surface);
  if (!s || s->kind == SurfaceKind::Depth || !out) return false;
  if (s->kind == SurfaceKind::TextureLevel && m_textures[s->owner].format != GpuFormat::A8R8G8B8) return false;
  if (rect.left < 0 || rect.top < 0 || rect.right > s->width || rect.bottom > s->height || rect.left >= rect.right ||
      rect.top >= rect.bottom)
    return false;
  GLuint name = s->kind == SurfaceKind::TextureLevel ? m_textures[s->owner].name : s->name;
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
  gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
  gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
  // The pitch in pixels, as for uploads: 2560 bytes are 640 pixels. Bytes between the rows in
  // `out` are not written.
  gl.PixelStorei(GL_PACK_ROW_LENGTH, pitch / 4);
  gl.ReadPixels(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, GL_BGRA, GL_UNSIGNED_BYTE, out);
  gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
  return gl.GetError() == GL_NO_ERROR;
}

// A dynamic buffer gets only memory of its own, as its vertices are drawn from the ring; a static
// one gets a GL buffer.
GpuBufferId CGpuGLDevice::CreateVertexBuffer(size_t bytes, bool dynamic) {
  // GL sizes are signed, so a larger number would turn negative in the cast below.
  if (bytes == 0 || bytes > static_cast<size_t>(PTRDIFF_MAX)) return 0;
  GLBuffer buffer;
  buffer.dynamic = dynamic;
  buffer.size = bytes;
  if (dynamic) {
    buffer.shadow.resize(bytes);
    if (buffer.shadow.size() != bytes) return 0;
  } else {
    while (gl.GetError() != GL_NO_ERROR) {
    }
    gl.GenBuffers(1, &buffer.name);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer.name);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
    if (gl.GetError() != GL_NO_ERROR) {
      gl.DeleteBuffers(1, &buffer.name);
      return 0;
    }
  }
  GpuBufferId id = m_nextId++;
  // Moved, because the shadow has a single owner and the record cannot be copied.
  m_buffers.emplace(id, std::move(buffer));
  return id;
}

// The stream source may go on naming the buffer; the next draw does not find it and returns.
void CGpuGLDevice::ReleaseVertexBuffer(GpuBufferId buffer) {
  auto found = m_buffers.find(buffer);
  if (found == m_buffers.end()) return;
  if (found->second.name) gl.DeleteBuffers(1, &found->second.name);
  m_buffers.erase(found);
}

// Gives a pointer for writing, or null when the buffer is unknown, locked already or too small for
// the range. The second comparison subtracts instead of adding, so a huge `bytes` cannot wrap past
// it.
void* CGpuGLDevice::LockVertexBuffer(GpuBufferId buffer, size_t offset, size_t bytes, bool discard) {
  auto found = m_buffers.find(buffer);
  if (found == m_buffers.end() || found->second.locked || offset > found->second.size ||
      bytes > found->second.size - offset)
    return nullptr;
  GLBuffer& b = found->second;
  b.locked = true;
  b.lockOffset = offset;
  // Zero bytes stands for the rest of the buffer. For a dynamic buffer the pointer is the same
  // either way.
  if (b.dynamic) return b.shadow.data() + offset;
  // A static buffer is written where the driver keeps it, so that its vertices are held once.
  size_t length = bytes ? bytes : b.size - offset;
  if (length > 0) {
    gl.BindBuffer(GL_ARRAY_BUFFER, b.name);
    // With discard the driver may drop the old contents of the range and need not wait for draws
    // that still read them.
    GLbitfield access = GL_MAP_WRITE_BIT | (discard ? GL_MAP_INVALIDATE_RANGE_BIT : 0);
    void* target = gl.MapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length),
                                     access);
    if (target) {
      b.mapped = true;
      return target;
    }
  }
  // At least one byte, so that a lock of an empty range at the buffer's end still gives a pointer
  // that is not null.
  b.staging.assign(length > 0 ? length : 1, 0);
  return b.staging.data();
}

// Ends a lock and makes what was written count. For a dynamic buffer this only drops the ring
// copy, for a mapped one it unmaps, and otherwise the staging bytes are sent.
bool CGpuGLDevice::UnlockVertexBuffer(GpuBufferId buffer, size_t bytesWritten) {
  auto found = m_buffers.find(buffer);
  if (found == m_buffers.end() || !found->second.locked) return false;
  GLBuffer& b = found->second;
  b.locked = false;
  size_t size = b.size - b.lockOffset;
  // SIZE_MAX, meaning all, comes down to the distance from the lock's start to the buffer's end.
  if (bytesWritten < size) size = bytesWritten;
  // The ring copy is dropped only if the written bytes overlap it. With bytes 0 to 4800 in the
  // ring, a write of 2400 to 3000 empties the range, and one from 4800 on leaves it usable.
  if (b.dynamic) {
    // Written bytes reach the ring when they are drawn.
    if (b.lockOffset < b.ringTo && b.lockOffset + size > b.ringFrom) b.ringTo = b.ringFrom;
    return true;
  }
  gl.BindBuffer(GL_ARRAY_BUFFER, b.name);
  if (b.mapped) {
    b.mapped = false;
    // False when the driver lost the contents while they were mapped; the vertices have to be
    // written again then.
    return gl.UnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
  }
  // The lock may have been shorter than the rest of the buffer, and the staging copy holds no more
  // than was locked.
  if (size > b.staging.size()) size = b.staging.size();
  if (size > 0)
    gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(b.lockOffset), static_cast<GLsizeiptr>(size),
                     b.staging.data());
  std::vector<uint8_t>().swap(b.staging);
  return true;
}

// Uploads start on a whole vertex, so that a draw reaches them by its first vertex.
size_t RingAlignment(uint32_t stride) { return stride % 4 == 0 ? stride : 16; }

// Appends bytes to the ring and returns where they start, a multiple of `alignment`. Bytes used
// since the last orphaning are not written again, which is what allows mapping without waiting for
// the driver.
size_t CGpuGLDevice::ToRing(const uint8_t* bytes, size_t size, size_t alignment) {
  gl.BindBuffer(GL_ARRAY_BUFFER, m_ring);
  // Works for alignments that are no power of two: from 100 with 24, (100 + 23) / 24 is 5, and the
  // upload starts at 120.
  m_ringHead = (m_ringHead + alignment - 1) / alignment * alignment;
  if (size > m_ringSize) {
    while (m_ringSize < size) m_ringSize *= 2;
    // Puts the head at the end, so the next test fails and the storage is made anew at the larger
    // size.
    m_ringHead = m_ringSize;
  }
  if (m_ringHead + size > m_ringSize) {
    // New storage under the same name. Draws already issued keep the old one, the vertex arrays
    // stay valid, and the raised generation tells dynamic buffers that their copies are gone.
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_ringSize), nullptr, GL_STREAM_DRAW);
    m_ringHead = 0;
    ++m_ringGeneration;
  }
  size_t at = m_ringHead;
  void* target = gl.MapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(size),
                                   GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
  if (target) {
    std::memcpy(target, bytes, size);
    gl.UnmapBuffer(GL_ARRAY_BUFFER);
  } else {
    gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(size), bytes);
  }
  m_ringHead = at + size;
  return at;
}

// The elements are copied, so the caller's array may go away after the call.
GpuDeclId CGpuGLDevice::CreateVertexDeclaration(const GpuVertexElement* elements, int count, int stride) {
  if (!elements || count < 1 || stride < 1) return 0;
  GpuDeclId id = m_nextId++;
  m_declarations.emplace(id, GLDeclaration{std::vector<GpuVertexElement>(elements, elements + count), stride});
  return id;
}

// Sets the value that vertices get for an attribute their layout does not supply, unless the
// context has it already.
void CGpuGLDevice::SetCurrentValue(GLuint location, float x, float y, float z, float w) {
  float* known = m_currentValues[location];
  if (m_currentValuesKnown[location] && known[0] == x && known[1] == y && known[2] == z && known[3] == w) return;
  gl.VertexAttrib4f(location, x, y, z, w);
  known[0] = x, known[1] = y, known[2] = z, known[3] = w;
  m_currentValuesKnown[location] = true;
}

void CGpuGLDevice::SetCurrentAttributes() {
  // Without a colour in the layout, lit vertices take the material's diffuse colour.
  if (m_states[GpuRS::Lighting])
    SetCurrentValue(GPU_GL_ATTR_COLOUR, m_material.diffuse[0], m_material.diffuse[1], m_material.diffuse[2],
                    m_material.diffuse[3]);
  else
    SetCurrentValue(GPU_GL_ATTR_COLOUR, 1.0f, 1.0f, 1.0f, 1.0f);
  // The same values that a missing component of a supplied attribute would take: zeros, with 1 in
  // the last place.
  SetCurrentValue(GPU_GL_ATTR_TEXCOORD, 0.0f, 0.0f, 0.0f, 1.0f);
  SetCurrentValue(GPU_GL_ATTR_NORMAL, 0.0f, 0.0f, 0.0f, 0.0f);
}

// Describes a layout to the bound vertex array, reading from the buffer bound to GL_ARRAY_BUFFER.
// `base` is a byte offset in that buffer dressed as a pointer, so both have to be bound before the
// call.
void CGpuGLDevice::SetupAttributes(const uint8_t* base, uint32_t stride) {
  // The shared vertex array may still have attributes on from another layout, which would read
  // past the new vertices.
  for (GLuint i = 0; i < 4; ++i) gl.DisableVertexAttribArray(i);
  SetCurrentAttributes();
  auto attribute = [&](GLuint location, GLint size, GLenum type, bool normalise, size_t offset) {
    gl.EnableVertexAttribArray(location);
    gl.VertexAttribPointer(location, size, type, normalise ? GL_TRUE : GL_FALSE, static_cast<GLsizei>(stride),
                           base + offset);
  };
  if (m_declaration) {
    auto found = m_declarations.find(m_declaration);
    if (found == m_declarations.end()) return;
    for (const GpuVertexElement& e : found->second.elements) {
      GLuint location;
      switch (e.usage) {
        case 0: location = GPU_GL_ATTR_POSITION; break;
        case 3: location = GPU_GL_ATTR_NORMAL; break;
        case 5:
          // Only the first set of texture coordinates and the first colour have an attribute to go
          // to.
          if (e.usageIndex != 0) continue;
          location = GPU_GL_ATTR_TEXCOORD;
          break;
        case 10:
          if (e.usageIndex != 0) continue;
          location = GPU_GL_ATTR_COLOUR;
          break;
        default: continue;
      }
      // Types 0 to 3 are one to four floats. Colours are stored B, G, R, A and scaled to 0..1,
      // while type 5 stays as whole numbers 0 to 255.
      if (e.type <= 3)
        attribute(location, e.type + 1, GL_FLOAT, false, e.offset);
      else if (e.type == 4)
        attribute(location, GL_BGRA, GL_UNSIGNED_BYTE, true, e.offset);
      else
        attribute(location, 4, GL_UNSIGNED_BYTE, false, e.offset);
    }
    return;
  }
  // The parts of a flexible format follow one another in this order without gaps, so the offset
  // grows with each part present: in 0x152 the colour is at 24 and the coordinates at 28.
  size_t offset = 0;
  if (m_fvf & GpuFVF::XYZ) {
    attribute(GPU_GL_ATTR_POSITION, 3, GL_FLOAT, false, offset);
    offset += 12;
  }
  if (m_fvf & GpuFVF::Normal) {
    attribute(GPU_GL_ATTR_NORMAL, 3, GL_FLOAT, false, offset);
    offset += 12;
  }
  if (m_fvf & GpuFVF::Diffuse) {
    attribute(GPU_GL_ATTR_COLOUR, GL_BGRA, GL_UNSIGNED_BYTE, true, offset);
    offset += 4;
  }
  if ((m_fvf >> 8) & 0xF) attribute(GPU_GL_ATTR_TEXCOORD, 2, GL_FLOAT, false, offset);
}

void CGpuGLDevice::Draw(uint32_t type, uint32_t first, uint32_t count) {
  gl.DrawArrays(PrimitiveMode(type), static_cast<GLint>(first), static_cast<GLsizei>(count));
}

// Draws from the stream source. A dynamic buffer's vertices are copied to the ring first, unless
// they are still there; a static buffer is drawn in place. Line ends are completed afterwards in
// either case.
void CGpuGLDevice::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) {
  uint32_t count = Gpu_VertexCount(type, primitiveCount);
  auto found = m_buffers.find(m_stream);
  if (count == 0 || found == m_buffers.end() || m_streamStride == 0) return;
  GLBuffer& b = found->second;
  // Widened to size_t before multiplying, as a 32-bit product could wrap.
  size_t begin = m_streamOffset + static_cast<size_t>(startVertex) * m_streamStride;
  size_t end = begin + static_cast<size_t>(count) * m_streamStride;
  // Tested in this order so that a refused draw touches no state. A buffer still mapped may not be
  // read by GL.
  if (end > b.size || b.mapped || !ApplyStates(type)) return;
  if (b.dynamic) {
    // The copy in the ring serves again if it is of the present generation, covers the range and
    // has the same form. A widened copy also needs the start to fall on a 16-byte vertex, since
    // offsets inside it are scaled by whole vertices.
    bool widen = Widens(m_streamStride);
    if (b.ringGeneration != m_ringGeneration || begin < b.ringFrom || end > b.ringTo || b.ringWidened != widen ||
        (widen && (begin - b.ringFrom) % 16 != 0)) {
      const uint8_t* bytes = b.shadow.data() + begin;
      size_t size = end - begin;
      if (widen) {
        bytes = Widen(bytes, size);
        size = size / 16 * 24;
      }
      b.ringBase = ToRing(bytes, size, widen ? 24 : RingAlignment(m_streamStride));
      b.ringFrom = begin;
      b.ringTo = end;
      // Read after ToRing, which may have raised the generation for this very upload.
      b.ringGeneration = m_ringGeneration;
      b.ringWidened = widen;
    }
    // Vertex 10 of the copy is 160 bytes into the shadow range but 160 / 16 * 24 = 240 bytes into
    // the widened copy.
    if (widen)
      DrawFromRing(type, b.ringBase + (begin - b.ringFrom) / 16 * 24, 24, count, true);
    else
      DrawFromRing(type, b.ringBase + (begin - b.ringFrom), m_streamStride, count, false);
    DrawLastPixels(type, b.shadow.data() + begin, count, m_streamStride);
    return;
  }
  // The pointers start at the stream offset and the first vertex goes to the draw call, unlike the
  // ring, where the offset becomes the first vertex.
  BindArray(m_vao);
  gl.BindBuffer(GL_ARRAY_BUFFER, b.name);
  SetupAttributes(reinterpret_cast<const uint8_t*>(m_streamOffset), m_streamStride);
  Draw(type, startVertex, count);
  // A static buffer has no copy in main memory, so the vertices are read back from the driver, and
  // only for lines that need their ends completed.
  if ((type == GpuPrim::LineList || type == GpuPrim::LineStrip) && m_states[GpuRS::LastPixel]) {
    m_readBack.resize(end - begin);
    gl.GetBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(begin), static_cast<GLsizeiptr>(end - begin),
                        m_readBack.data());
    DrawLastPixels(type, m_readBack.data(), count, m_streamStride);
  }
}

// Draws from the caller's memory, which is copied to the ring before the call returns and may then
// be reused.
void CGpuGLDevice::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) {
  uint32_t count = Gpu_VertexCount(type, primitiveCount);
  if (count == 0 || !vertices || stride == 0 || !ApplyStates(type)) return;
  const uint8_t* bytes = static_cast<const uint8_t*>(vertices);
  size_t size = static_cast<size_t>(count) * stride;
  if (Widens(stride)) {
    size_t at = ToRing(Widen(bytes, size), size / 16 * 24, 24);
    DrawFromRing(type, at, 24, count, true);
  } else {
    size_t at = ToRing(bytes, size, RingAlignment(stride));
    DrawFromRing(type, at, stride, count, false);
  }
  // Calls back into this method with a list of points; for that type it returns at once, so the
  // nesting ends there.
  DrawLastPixels(type, bytes, count, stride);
}

// The byte offset of the position and its number of floats, and the offset of the colour (-1:
// none), in the current layout; false when the position is not two to four floats.
bool CGpuGLDevice::LayoutOffsets(int* position, int* positionFloats, int* colour) const {
  *position = -1;
  *positionFloats = 3;
  *colour = -1;
  if (m_declaration) {
    auto found = m_declarations.find(m_declaration);
    if (found == m_declarations.end()) return false;
    for (const GpuVertexElement& e : found->second.elements) {
      if (e.usage == 0 && e.type >= 1 && e.type <= 3) {
        *position = e.offset;
        *positionFloats = e.type + 1;
      }
      if (e.usage == 10 && e.usageIndex == 0 && e.type == 4) *colour = e.offset;
    }
    return *position >= 0;
  }
  if (!(m_fvf & GpuFVF::XYZ)) return false;
  *position = 0;
  // The colour follows position (12 bytes) and, where present, the normal (12 more).
  if (m_fvf & GpuFVF::Diffuse) *colour = (m_fvf & GpuFVF::Normal) ? 24 : 12;
  return true;
}

// Where the rasteriser puts a vertex of a line: the fixed-function transform and pixel-centre
// change, in window pixels of the viewport, on the rasteriser's grid of 1/256 pixel. False
// behind the eye.
bool CGpuGLDevice::WindowPosition(const uint8_t* vertex, int position, int positionFloats,
                                  const float worldViewProjection[16], float out[2]) const {
  // Two floats leave z at 0 and w at 1; four floats replace all of them.
  float p[4] = {0.0f, 0.0f, 0.0f, 1.0f}, clip[4];  // as the vertex stage fills missing parts
  std::memcpy(p, vertex + position, static_cast<size_t>(positionFloats) * sizeof(float));
  for (int j = 0; j < 4; ++j)
    clip[j] = p[0] * worldViewProjection[j] + p[1] * worldViewProjection[4 + j] + p[2] * worldViewProjection[8 + j] +
              p[3] * worldViewProjection[12 + j];
  float adjust[2];
  // Asks for the line adjustment, since the result has to agree with how the line itself was
  // placed.
  PixelAdjust(GpuPrim::LineList, m_states[GpuRS::FillMode], m_viewport, adjust);
  clip[0] += clip[3] * adjust[0];
  clip[1] = -clip[1] + clip[3] * adjust[1];
  return ClipToWindow(clip, out);
}

// A clip-space position as the vertex stage hands it to the rasteriser, in window pixels of the
// viewport on the rasteriser's grid of 1/256 pixel; false behind the eye.
bool CGpuGLDevice::ClipToWindow(const float clip[4], float out[2]) const {
  // Written as a negation so that a w that is not a number is refused along with zero and negative
  // ones.
  if (!(clip[3] > 0.0f)) return false;
  // Clip x / w runs from -1 to 1 across the viewport: 0 in a viewport 640 wide starting at 0 gives
  // pixel position 320.
  float x = (clip[0] / clip[3] * 0.5f + 0.5f) * static_cast<float>(m_viewport[2]) + static_cast<float>(m_viewport[0]);
  float y = (clip[1] / clip[3] * 0.5f + 0.5f) * static_cast<float>(m_viewport[3]) + static_cast<float>(m_viewport[1]);
  out[0] = std::round(x * 256.0f) / 256.0f;
  out[1] = std::round(y * 256.0f) / 256.0f;
  return true;
}

// Links the vertex stage without a pixel stage and has it record gl_Position. It uses the same
// wrapper as the drawing program, so the positions include the turned y and the pixel adjustment.
// Returns 0 when it does not build.
GLuint CGpuGLDevice::LinkCapture(GLUserProgram& p) {
  GLuint vs = CompileUserStage(gl, GL_VERTEX_SHADER, p.vertexCode.c_str(), kUserVertexMain, nullptr);
  if (!vs) return 0;
  GLuint capture = gl.CreateProgram();
  gl.AttachShader(capture, vs);
  const char* const varyings[1] = {"gl_Position"};
  // Recorded outputs have to be named before linking.
  gl.TransformFeedbackVaryings(capture, 1, varyings, GL_INTERLEAVED_ATTRIBS);
  gl.LinkProgram(capture);
  gl.DeleteShader(vs);
  GLint ok = 0;
  gl.GetProgramiv(capture, GL_LINK_STATUS, &ok);
  if (!ok) {
    gl.DeleteProgram(capture);
    return 0;
  }
  BindUserProgramInputs(gl, capture, p.samplers);
  p.capturePixelAdjust = gl.GetUniformLocation(capture, "qv_PixelAdjust");
  return capture;
}

// Runs the current game program's vertex stage alone over the vertices and keeps the clip-space
// positions it gives (four floats each) in m_clipPositions; false when it cannot.
bool CGpuGLDevice::CaptureClipPositions(const uint8_t* vertices, uint32_t count, uint32_t stride) {
  GLUserProgram& p = m_userPrograms[m_userProgram];
  if (!p.captureTried) {
    p.captureTried = true;
    p.capture = LinkCapture(p);
  }
  // Without a capture program the positions stay unknown, and the caller leaves the ends of the
  // lines as they are.
  if (!p.capture) return false;
  // Four floats for each vertex.
  GLsizeiptr bytes = static_cast<GLsizeiptr>(count) * 16;
  if (!m_captureBuffer) gl.GenBuffers(1, &m_captureBuffer);
  gl.BindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, m_captureBuffer);
  if (bytes > m_captureBytes) {  // grown only, by doubling: the same buffer serves every draw
    m_captureBytes = std::max(bytes, 2 * m_captureBytes);
    gl.BufferData(GL_TRANSFORM_FEEDBACK_BUFFER, m_captureBytes, nullptr, GL_STREAM_READ);
  }
  gl.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, m_captureBuffer);
  gl.UseProgram(p.capture);
  m_currentKey = ~0u;  // the next draw uses its own program again
  float adjust[2];
  PixelAdjust(GpuPrim::LineList, m_states[GpuRS::FillMode], m_viewport, adjust);
  if (p.capturePixelAdjust >= 0) gl.Uniform2f(p.capturePixelAdjust, adjust[0], adjust[1]);
  // Nothing is to reach the targets in this pass; only the recorded positions matter.
  gl.Enable(GL_RASTERIZER_DISCARD);
  gl.BeginTransformFeedback(GL_POINTS);
  // Drawn as points whatever the original type was, so each vertex is recorded once and in order.
  // The program's constants were sent by the line draw that came before.
  size_t at = ToRing(vertices, static_cast<size_t>(count) * stride, RingAlignment(stride));
  DrawFromRing(GpuPrim::PointList, at, stride, count, false);
  gl.EndTransformFeedback();
  gl.Disable(GL_RASTERIZER_DISCARD);
  m_clipPositions.resize(static_cast<size_t>(count) * 4);
  gl.GetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, bytes, m_clipPositions.data());
  return true;
}

// True when the segment from `from` to `to` passes through the open diamond of the pixel centred
// at `centre` (|dx| + |dy| < 1/2): turned by 45 degrees the diamond is a square, cut by slabs.
bool CrossesDiamond(const float from[2], const float to[2], const float centre[2]) {
  // With u = dx + dy and v = dx - dy, |dx| + |dy| < 1/2 is the same as |u| < 1/2 and |v| < 1/2.
  float u0 = (from[0] - centre[0]) + (from[1] - centre[1]), v0 = (from[0] - centre[0]) - (from[1] - centre[1]);
  float u1 = (to[0] - centre[0]) + (to[1] - centre[1]), v1 = (to[0] - centre[0]) - (to[1] - centre[1]);
  float enter = 0.0f, leave = 1.0f;
  // Narrows the part of the segment, from 0 at its start to 1 at its end, that lies between both
  // pairs of sides.
  for (auto [a, b] : {std::pair{u0, u1}, std::pair{v0, v1}}) {
    float d = b - a;
    if (d == 0.0f) {
      // A segment parallel to this pair of sides is between them all along or not at all, and
      // dividing by d is not possible.
      if (!(a > -0.5f && a < 0.5f)) return false;
      continue;
    }
    // From 2 pixels left of the centre to 2 right of it, both u and v go from -2 to 2: t0 = 1.5 /
    // 4 = 0.375 and t1 = 2.5 / 4 = 0.625, so the segment crosses.
    float t0 = (-0.5f - a) / d, t1 = (0.5f - a) / d;
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
  }
  // Strict, because the diamond is open: a line that only touches a corner has enter equal to
  // leave and does not cross.
  return enter < leave;
}

// The reference device draws the last pixel of every line (the pixel holding its end), which the
// diamond-exit rule leaves out when the line ends inside that pixel's diamond or never crosses it.
// Each such end is drawn again as a point, through the same states; in flat shading with the
// colour of the line's first vertex.
void CGpuGLDevice::DrawLastPixels(uint32_t type, const uint8_t* vertices, uint32_t count, uint32_t stride) {
  if ((type != GpuPrim::LineList && type != GpuPrim::LineStrip) || !m_states[GpuRS::LastPixel] || count < 2) return;
  int position, positionFloats, colour;
  // Position and colour have to lie inside the stride, or reading a vertex would run into the next
  // one or past the end of the data.
  bool layout = LayoutOffsets(&position, &positionFloats, &colour) &&
                static_cast<uint32_t>(position + positionFloats * 4) <= stride &&
                (colour < 0 || static_cast<uint32_t>(colour) + 4 <= stride);
  // A game program places vertices its own way: its vertex stage is run alone to find out where.
  if (m_userProgram ? !CaptureClipPositions(vertices, count, stride) : !layout) return;
  // Only the fixed-function way is copied here: 1 is flat shading, and without a colour in the
  // layout there is nothing to carry over.
  bool flat = !m_userProgram && m_states[GpuRS::ShadeMode] == 1 && colour >= 0;
  float worldViewProjection[16];
  Multiply(worldViewProjection, m_worldView, m_projection);
  auto windowPosition = [&](uint32_t i, float out[2]) {
    if (m_userProgram) return ClipToWindow(&m_clipPositions[static_cast<size_t>(i) * 4], out);
    return WindowPosition(vertices + static_cast<size_t>(i) * stride, position, positionFloats, worldViewProjection, out);
  };
  m_lastPixels.clear();
  // A list has two vertices for each line; in a strip every vertex but the last starts one.
  uint32_t step = type == GpuPrim::LineList ? 2 : 1;
  for (uint32_t i = 0; i + 1 < count; i += step) {
    const uint8_t* start = vertices + static_cast<size_t>(i) * stride;
    const uint8_t* end = start + stride;
    float from[2], to[2];
    // A line with an end behind the eye has no window position to test and is passed over.
    if (!windowPosition(i, from) || !windowPosition(i + 1, to)) continue;
    // The centre of the pixel that holds the line's end: an end at (10.3, 7.8) belongs to the
    // pixel centred at (10.5, 7.5).
    const float centre[2] = {std::floor(to[0]) + 0.5f, std::floor(to[1]) + 0.5f};
    bool inside = std::fabs(to[0] - centre[0]) + std::fabs(to[1] - centre[1]) < 0.5f;
    if (!inside && CrossesDiamond(from, to, centre)) continue;  // the line left that pixel: drawn
    size_t at = m_lastPixels.size();
    // The whole end vertex is copied, so the points can be drawn with the layout and stride
    // already set.
    m_lastPixels.insert(m_lastPixels.end(), end, end + stride);
    if (flat) std::memcpy(&m_lastPixels[at + colour], start + colour, 4);
  }
  if (!m_lastPixels.empty())
    DrawPrimitiveUP(GpuPrim::PointList, static_cast<uint32_t>(m_lastPixels.size() / stride), m_lastPixels.data(), stride);
}

// Copies 16-byte vertices into 24-byte ones whose last 8 bytes are zero. The result lives in
// m_widened and holds until the next call.
const uint8_t* CGpuGLDevice::Widen(const uint8_t* vertices, size_t bytes) {
  size_t count = bytes / 16;
  m_widened.assign(count * 24, 0);
  for (size_t i = 0; i < count; ++i) std::memcpy(&m_widened[i * 24], vertices + i * 16, 16);
  return m_widened.data();
}

void CGpuGLDevice::BindArray(GLuint array) {
  if (array == m_boundArray) return;
  gl.BindVertexArray(array);
  m_boundArray = array;
}

// Draws `count` vertices that ToRing placed at byte `at`. Where the place is a whole number of
// strides, a vertex array kept for the layout is used and `at` becomes the first vertex; otherwise
// the shared array is set up for this draw.
void CGpuGLDevice::DrawFromRing(uint32_t type, size_t at, uint32_t stride, uint32_t count, bool widened) {
  // A dynamic buffer's draw may start inside an earlier upload at a distance that is no whole
  // number of strides, and a first vertex cannot express that.
  if (stride % 4 != 0 || at % stride != 0) {
    BindArray(m_vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, m_ring);
    SetupAttributes(reinterpret_cast<const uint8_t*>(at), stride);
    Draw(type, 0, count);
    return;
  }
  uint32_t fvf = widened ? static_cast<uint32_t>(GpuFVF::PosColourTex) : m_fvf;
  // All that SetupAttributes depends on apart from the buffer, which is the ring for all of these.
  auto key = std::make_tuple(m_declaration, fvf, stride);
  auto found = m_layoutArrays.find(key);
  if (found == m_layoutArrays.end()) {
    GLuint array = 0;
    gl.GenVertexArrays(1, &array);
    found = m_layoutArrays.emplace(key, array).first;
    BindArray(array);
    gl.BindBuffer(GL_ARRAY_BUFFER, m_ring);
    // SetupAttributes reads m_fvf, so the widened format is put there for the call and the
    // caller's format restored after it.
    uint32_t drawn = m_fvf;
    m_fvf = fvf;
    SetupAttributes(nullptr, stride);
    m_fvf = drawn;
  } else {
    BindArray(found->second);
    // The values of missing attributes belong to the context and not to the vertex array, so a
    // reused array needs them checked again.
    SetCurrentAttributes();
  }
  Draw(type, static_cast<uint32_t>(at / stride), count);
}

// Compiles and links a game's shader pair with the device's own main functions appended. Each way
// out that gives 0 has deleted the shaders and the program it made.
GpuProgramId CGpuGLDevice::CreateProgram(const GpuProgramDesc& desc, std::string* error) {
  if (!desc.vertexCode || !desc.pixelCode || (desc.samplerCount > 0 && !desc.samplers)) {
    if (error) *error = "no program code";
    return 0;
  }
  GLuint vs = CompileUserStage(gl, GL_VERTEX_SHADER, desc.vertexCode, kUserVertexMain, error);
  if (!vs) return 0;
  GLuint fs = CompileUserStage(gl, GL_FRAGMENT_SHADER, desc.pixelCode, kUserPixelMain, error);
  if (!fs) {
    gl.DeleteShader(vs);
    return 0;
  }
  GLUserProgram program;
  program.name = gl.CreateProgram();
  gl.AttachShader(program.name, vs);
  gl.AttachShader(program.name, fs);
  gl.BindFragDataLocation(program.name, 0, "qv_FragColour");
  gl.LinkProgram(program.name);
  gl.DeleteShader(vs);
  gl.DeleteShader(fs);
  GLint ok = 0;
  gl.GetProgramiv(program.name, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[4096] = {};
    gl.GetProgramInfoLog(program.name, sizeof(log), nullptr, log);
    if (error) *error = log;
    gl.DeleteProgram(program.name);
    return 0;
  }
  // Copied, since the capture program may be linked from it long after the caller's text is gone.
  program.vertexCode = desc.vertexCode;
  for (int i = 0; i < desc.samplerCount; ++i) program.samplers.emplace_back(desc.samplers[i].name, desc.samplers[i].stage);
  BindUserProgramInputs(gl, program.name, program.samplers);
  program.pixelAdjust = gl.GetUniformLocation(program.name, "qv_PixelAdjust");
  program.alphaFunc = gl.GetUniformLocation(program.name, "qv_AlphaFunc");
  program.alphaRef = gl.GetUniformLocation(program.name, "qv_AlphaRef");
  // Binding the inputs left this program in use, so the fixed-function one has to be made current
  // again.
  m_currentKey = ~0u;
  GpuProgramId id = m_nextId++;
  m_userPrograms.emplace(id, program);
  return id;
}

// Releasing the program that is set returns drawing to the fixed-function stages; its capture
// program goes with it.
void CGpuGLDevice::ReleaseProgram(GpuProgramId id) {
  auto found = m_userPrograms.find(id);
  if (found == m_userPrograms.end()) return;
  if (m_userProgram == id) m_userProgram = 0;
  gl.DeleteProgram(found->second.name);
  if (found->second.capture) gl.DeleteProgram(found->second.capture);
  m_userPrograms.erase(found);
}

void CGpuGLDevice::SetProgram(GpuProgramId id) {
  // An id that is not found counts as 0, so m_userProgram can be used as a key without another
  // check.
  m_userProgram = m_userPrograms.count(id) ? id : 0;
  // The fixed-function program is chosen afresh when drawing returns to it.
  m_currentKey = ~0u;
}

void CGpuGLDevice::SetShaderConstants(uint32_t stage, uint32_t offset, const void* bytes, uint32_t size) {
  // The size is compared with what is left after the offset, so the sum cannot wrap: at offset
  // 4080, 16 bytes fit and 17 are refused.
  if (stage > 1 || !bytes || offset > kGpuConstantBytes || size > kGpuConstantBytes - offset) return;
  std::memcpy(m_constants[stage].data() + offset, bytes, size);
  m_constantsDirty[stage] = true;
}

// Makes the game program current and sends constants that changed, the pixel adjustment and the
// alpha test. The caller sends the render states afterwards.
void CGpuGLDevice::ApplyUserProgram(uint32_t primitiveType) {
  const GLUserProgram& p = m_userPrograms[m_userProgram];
  gl.UseProgram(p.name);
  m_currentKey = ~0u;
  for (GLuint stage = 0; stage < 2; ++stage) {
    if (!m_constantsDirty[stage]) continue;
    gl.BindBuffer(GL_UNIFORM_BUFFER, m_constantBuffers[stage]);
    // The whole block is sent, however small the change was.
    gl.BufferSubData(GL_UNIFORM_BUFFER, 0, kGpuConstantBytes, m_constants[stage].data());
    m_constantsDirty[stage] = false;
  }
  const uint32_t* s = m_states;
  float adjust[2];
  PixelAdjust(primitiveType, s[GpuRS::FillMode], m_viewport, adjust);
  if (p.pixelAdjust >= 0) gl.Uniform2f(p.pixelAdjust, adjust[0], adjust[1]);
  bool alphaTest = s[GpuRS::AlphaTestEnable] && s[GpuRS::AlphaFunc] != 8;
  // 8 tells the appended main to skip the test, which is how a disabled alpha test reaches a
  // program that has the code in any case.
  if (p.alphaFunc >= 0) gl.Uniform1i(p.alphaFunc, alphaTest ? static_cast<GLint>(s[GpuRS::AlphaFunc]) : 8);
  if (p.alphaRef >= 0) gl.Uniform1f(p.alphaRef, static_cast<float>(s[GpuRS::AlphaRef] & 0xFF));
}

// Positions are in target pixels and are scaled straight to clip space. y is not turned over: 0
// becomes -1, the first stored row, which is the top.
const char* const kReferenceVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec4 a_colour;
layout(location = 3) in vec2 a_texcoord;
uniform vec2 u_scale;
out vec4 v_colour;
out vec2 v_texcoord;
void main() {
  v_colour = a_colour;
  v_texcoord = a_texcoord;
  gl_Position = vec4(a_position.x * u_scale.x - 1.0, a_position.y * u_scale.y - 1.0, 0.0, 1.0);
}
)";
const char* const kReferenceFragment = R"(#version 330 core
in vec4 v_colour;
in vec2 v_texcoord;
uniform sampler2D u_texture;
out vec4 o_colour;
void main() { o_colour = texture(u_texture, v_texcoord) * v_colour; }
)";

// Makes the reference program at first use, then binds targets, program and scale. Render states
// are not sent here, so a reference draw runs under those last applied.
void CGpuGLDevice::BeginReference(int width, int height) {
  if (!m_referenceProgram) {
    GLuint shaders[2] = {gl.CreateShader(GL_VERTEX_SHADER), gl.CreateShader(GL_FRAGMENT_SHADER)};
    const char* sources[2] = {kReferenceVertex, kReferenceFragment};
    m_referenceProgram = gl.CreateProgram();
    for (int i = 0; i < 2; ++i) {
      gl.ShaderSource(shaders[i], 1, &sources[i], nullptr);
      gl.CompileShader(shaders[i]);
      gl.AttachShader(m_referenceProgram, shaders[i]);
    }
    gl.BindFragDataLocation(m_referenceProgram, 0, "o_colour");
    gl.LinkProgram(m_referenceProgram);
    gl.DeleteShader(shaders[0]);
    gl.DeleteShader(shaders[1]);
    m_referenceScale = gl.GetUniformLocation(m_referenceProgram, "u_scale");
    gl.GenBuffers(1, &m_referenceBuffer);
  }
  MakeDepthIfTested();
  ApplyTargets();
  // Clears the white flag, so Unit0Name gives the stage's texture when EndReference restores the
  // binding.
  BindUnit0(false);
  gl.UseProgram(m_referenceProgram);
  // Maps 0..width to 0..2, from which the shader takes 1: with a width of 640, x = 320 lands at 0,
  // the middle.
  gl.Uniform2f(m_referenceScale, 2.0f / static_cast<float>(width), 2.0f / static_cast<float>(height));
  gl.ActiveTexture(GL_TEXTURE0);
}

// Has to follow each BeginReference. It waits for the drawing to finish, then restores unit 0 and
// marks what the cached state can no longer vouch for.
void CGpuGLDevice::EndReference() {
  gl.Finish();
  m_currentKey = ~0u;
  gl.BindTexture(GL_TEXTURE_2D, Unit0Name());
  m_statesDirty = m_matricesDirty = true;
}

// Points the vertex array at 24-byte vertices of the bound buffer.
void ReferenceAttributes(GpuGLFunctions& gl) {
  // The shared vertex array may carry attributes of another layout. The 24 bytes are position at
  // 0, colour at 12 and texture coordinates at 16.
  for (GLuint i = 0; i < 4; ++i) gl.DisableVertexAttribArray(i);
  gl.EnableVertexAttribArray(GPU_GL_ATTR_POSITION);
  gl.VertexAttribPointer(GPU_GL_ATTR_POSITION, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
  gl.EnableVertexAttribArray(GPU_GL_ATTR_COLOUR);
  gl.VertexAttribPointer(GPU_GL_ATTR_COLOUR, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 24, reinterpret_cast<void*>(12));
  gl.EnableVertexAttribArray(GPU_GL_ATTR_TEXCOORD);
  gl.VertexAttribPointer(GPU_GL_ATTR_TEXCOORD, 2, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(16));
}

// Draws triangles from 24-byte vertices in one call. With `keep` the vertices stay in the buffer
// and are not sent again by a later call with the same pointer and count.
bool CGpuGLDevice::DrawReference(const void* vertices, uint32_t count, GpuTextureId texture, int width, int height,
                                 bool keep) {
  auto found = m_textures.find(texture);
  if (found == m_textures.end()) return false;
  BeginReference(width, height);
  gl.BindTexture(GL_TEXTURE_2D, found->second.name);
  gl.BindBuffer(GL_ARRAY_BUFFER, m_referenceBuffer);
  // Only address and count are compared, not contents, so a caller that keeps vertices must not
  // change them in place. A call without `keep` overwrites the buffer and forgets the kept
  // pointer.
  if (!keep || m_referenceKept != vertices || m_referenceKeptCount != count) {
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * 24, vertices, keep ? GL_STATIC_DRAW : GL_STREAM_DRAW);
    m_referenceKept = keep ? vertices : nullptr;
    m_referenceKeptCount = count;
  }
  BindArray(m_vao);
  ReferenceAttributes(gl);
  gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count));
  EndReference();
  return true;
}

// Draws each quad in a call of its own, with the two textures taking turns and the vertices
// written to the same small buffer each time. Both textures have to exist.
bool CGpuGLDevice::DrawReferenceQuads(const void* vertices, uint32_t quads, const GpuTextureId textures[2], int width,
                                      int height) {
  auto first = m_textures.find(textures[0]), second = m_textures.find(textures[1]);
  if (first == m_textures.end() || second == m_textures.end()) return false;
  const GLuint names[2] = {first->second.name, second->second.name};
  BeginReference(width, height);
  // Two triangles of three 24-byte vertices: 144 bytes, so quad 5 starts at byte 720 of the
  // caller's data.
  constexpr GLsizeiptr kQuadBytes = 6 * 24;
  if (!m_referenceQuadBuffer) {
    gl.GenBuffers(1, &m_referenceQuadBuffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, m_referenceQuadBuffer);
    gl.BufferData(GL_ARRAY_BUFFER, kQuadBytes, nullptr, GL_STREAM_DRAW);
  }
  gl.BindBuffer(GL_ARRAY_BUFFER, m_referenceQuadBuffer);
  BindArray(m_vao);
  ReferenceAttributes(gl);
  const uint8_t* bytes = static_cast<const uint8_t*>(vertices);
  for (uint32_t i = 0; i < quads; ++i) {
    // Even quads use the first texture, odd ones the second.
    gl.BindTexture(GL_TEXTURE_2D, names[i & 1]);
    gl.BufferSubData(GL_ARRAY_BUFFER, 0, kQuadBytes, bytes + static_cast<size_t>(i) * kQuadBytes);
    gl.DrawArrays(GL_TRIANGLES, 0, 6);
  }
  EndReference();
  return true;
}

}  // namespace

// The entry points from here on take the general interface. The cast gives null for another kind
// of device or a null pointer, and the call then returns false without drawing.
bool Gpu_GLDrawReferenceList(IGpuDevice* device, const void* vertices, uint32_t vertexCount, GpuTextureId texture,
                             int targetWidth, int targetHeight) {
  CGpuGLDevice* gl = dynamic_cast<CGpuGLDevice*>(device);
  return gl && gl->DrawReference(vertices, vertexCount, texture, targetWidth, targetHeight, false);
}

// Like the list above, but the vertices are kept between calls, so the caller has to leave them
// unchanged at the same address.
bool Gpu_GLDrawReferenceStatic(IGpuDevice* device, const void* vertices, uint32_t vertexCount, GpuTextureId texture,
                               int targetWidth, int targetHeight) {
  CGpuGLDevice* gl = dynamic_cast<CGpuGLDevice*>(device);
  return gl && gl->DrawReference(vertices, vertexCount, texture, targetWidth, targetHeight, true);
}

bool Gpu_GLDrawReferenceQuads(IGpuDevice* device, const void* vertices, uint32_t quadCount,
                              const GpuTextureId textures[2], int targetWidth, int targetHeight) {
  CGpuGLDevice* gl = dynamic_cast<CGpuGLDevice*>(device);
  return gl && gl->DrawReferenceQuads(vertices, quadCount, textures, targetWidth, targetHeight);
}

// Waits until the driver has carried out all commands given so far; does nothing for another kind
// of device.
void Gpu_GLFinish(IGpuDevice* device) {
  if (CGpuGLDevice* gl = dynamic_cast<CGpuGLDevice*>(device)) gl->Finish();
}

// The caller owns the device that is returned. The window is only referred to and has to outlive
// it, since presenting and resetting go through it.
IGpuDevice* Gpu_CreateGLDevice(IPlatformWindow* window, int backBufferWidth, int backBufferHeight, bool vsync) {
  if (!window) return nullptr;
  CGpuGLDevice* device = new CGpuGLDevice(window);
  // The destructor also cleans up after an Init that stopped partway, so the failed device can
  // simply be deleted.
  if (!device->Init(backBufferWidth, backBufferHeight, vsync)) {
    g_pConsoleError->Log("OpenGL device initialisation failed\n");
    delete device;
    return nullptr;
  }
  return device;
}
