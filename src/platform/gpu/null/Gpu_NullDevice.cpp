/*
 * Stands in for a graphics device without drawing anything: state changes, draws and copies are
 * appended to a call log, while surfaces, textures, buffers and shader constants live in memory
 * where their contents can be checked. Ids of all kinds come from one counter, and 0 stands for
 * none or failure. A texture owns one surface, which holds its level 0 pixels and can be a render
 * target. Draws take a copy of their vertices and of the stage 0 texture id at that moment, so the
 * texture and stream must be set first. The fail switches make creation calls and SetRenderTarget
 * refuse on demand.
 */
#include "platform/gpu/null/Gpu_NullDevice.h"

#include <algorithm>
#include <cstring>

CGpuNullDevice::CGpuNullDevice(int backBufferWidth, int backBufferHeight) {
  // Matches the four slots that GetRenderTarget and SetRenderTarget accept.
  caps.simultaneousRenderTargets = 4;
  caps.multisampleMask = 0;
  m_backBuffer = AddSurface(backBufferWidth, backBufferHeight, false, 0);
  m_depth = AddSurface(backBufferWidth, backBufferHeight, true, 0);
  m_targets[0] = m_backBuffer;
}

// Fills only the kind and the four numbers; callers that also log vertices or a texture add them
// through calls.back() straight afterwards.
void CGpuNullDevice::Record(GpuNullCall::Kind kind, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  GpuNullCall call;
  call.kind = kind;
  call.a = a;
  call.b = b;
  call.c = c;
  call.d = d;
  calls.push_back(std::move(call));
}

size_t CGpuNullDevice::Count(GpuNullCall::Kind kind) const {
  return static_cast<size_t>(
      std::count_if(calls.begin(), calls.end(), [kind](const GpuNullCall& call) { return call.kind == kind; }));
}

// The pointers lead into the call log, so they hold only until another call is recorded, which may
// move the log's storage.
std::vector<const GpuNullCall*> CGpuNullDevice::Of(GpuNullCall::Kind kind) const {
  std::vector<const GpuNullCall*> out;
  for (const GpuNullCall& call : calls)
    if (call.kind == kind) out.push_back(&call);
  return out;
}

// Depth surfaces get no pixels, which is why StretchRect and ReadSurface refuse them. The owner is
// the texture the surface belongs to, or 0 for one that stands alone.
GpuSurfaceId CGpuNullDevice::AddSurface(int width, int height, bool depth, GpuTextureId owner) {
  GpuSurfaceId id = m_nextId++;
  Surface surface{width, height, depth, owner, {}};
  if (!depth) surface.pixels.assign(static_cast<size_t>(width) * height, 0);
  m_surfaces.emplace(id, std::move(surface));
  return id;
}

bool CGpuNullDevice::BeginScene() {
  Record(GpuNullCall::BeginScene);
  return true;
}
bool CGpuNullDevice::EndScene() {
  Record(GpuNullCall::EndScene);
  return true;
}
bool CGpuNullDevice::Present() {
  Record(GpuNullCall::Present);
  return true;
}

// The back buffer is resized in place and zeroed, so its id stays valid. The program is unbound
// and the targets return to the back buffer in slot 0 and none elsewhere; textures, vertex buffers
// and stage textures are kept.
bool CGpuNullDevice::Reset(int backBufferWidth, int backBufferHeight, bool) {
  Record(GpuNullCall::Reset, backBufferWidth, backBufferHeight);
  program = 0;
  Surface& back = m_surfaces[m_backBuffer];
  back.width = backBufferWidth;
  back.height = backBufferHeight;
  back.pixels.assign(static_cast<size_t>(backBufferWidth) * backBufferHeight, 0);
  m_surfaces[m_depth].width = backBufferWidth;
  m_surfaces[m_depth].height = backBufferHeight;
  for (GpuSurfaceId& target : m_targets) target = 0;
  m_targets[0] = m_backBuffer;
  return true;
}

void CGpuNullDevice::SetRenderState(uint32_t state, uint32_t value) { Record(GpuNullCall::RenderState, state, value); }
void CGpuNullDevice::SetSamplerState(uint32_t stage, uint32_t type, uint32_t value) {
  Record(GpuNullCall::SamplerState, stage, type, value);
}
void CGpuNullDevice::SetTextureModulate(bool modulate) { Record(GpuNullCall::TextureModulate, modulate ? 1 : 0); }
void CGpuNullDevice::SetTransform(uint32_t which, const float*) { Record(GpuNullCall::Transform, which); }
void CGpuNullDevice::SetViewport(int x, int y, int width, int height, float, float) {
  Record(GpuNullCall::Viewport, x, y, width, height);
}

// Fills the whole of each bound target, whatever the viewport. The depth and stencil values are
// not logged.
void CGpuNullDevice::Clear(uint32_t flags, uint32_t argb, float, uint32_t) {
  Record(GpuNullCall::Clear, flags, argb);
  if (!(flags & GpuClear::Target)) return;
  for (GpuSurfaceId target : m_targets) {
    // Empty slots hold 0 and find no surface, so they are skipped.
    auto found = m_surfaces.find(target);
    if (found != m_surfaces.end()) std::fill(found->second.pixels.begin(), found->second.pixels.end(), argb);
  }
}

GpuTextureId CGpuNullDevice::CreateTexture(int width, int height, int levels, uint32_t usage, uint32_t format) {
  if (failTextureCreation || width < 1 || height < 1 || width > caps.maxTextureSize || height > caps.maxTextureSize)
    return 0;
  GpuTextureId id = m_nextId++;
  // The surface carries the texture's id as owner, so ReleaseSurface leaves it alone and it goes
  // only with ReleaseTexture.
  GpuSurfaceId surface = AddSurface(width, height, false, id);
  m_textures.emplace(id, Texture{width, height, levels, usage, format, surface});
  return id;
}

void CGpuNullDevice::ReleaseTexture(GpuTextureId texture) {
  auto found = m_textures.find(texture);
  if (found == m_textures.end()) return;
  m_surfaces.erase(found->second.surface);
  m_textures.erase(found);
}

bool CGpuNullDevice::WriteTexture(GpuTextureId texture, int level, const GpuRect& rect, const void* pixels,
                                  int pitch) {
  // Logged before any check, so refused writes also appear in the call log.
  Record(GpuNullCall::WriteTexture, texture, level, rect.right - rect.left, rect.bottom - rect.top);
  auto found = m_textures.find(texture);
  // Only level 0 has storage: a write to another level of a known texture succeeds and stores
  // nothing, while an unknown texture fails.
  if (found == m_textures.end() || level != 0) return found != m_textures.end();
  Texture& tex = found->second;
  if (rect.left < 0 || rect.top < 0 || rect.right > tex.width || rect.bottom > tex.height) return false;
  // Surfaces keep one 32-bit value per pixel, so data in other formats is accepted without being
  // stored.
  if (tex.format != GpuFormat::A8R8G8B8) return true;
  Surface& surface = m_surfaces[tex.surface];
  const uint8_t* rows = static_cast<const uint8_t*>(pixels);
  // The source starts at the rectangle's corner, not the texture's. With rect.top 10, row 12 is
  // read from pixels + 2 * pitch and written to row 12 of the surface.
  for (int y = rect.top; y < rect.bottom; ++y)
    std::memcpy(&surface.pixels[static_cast<size_t>(y) * tex.width + rect.left], rows + (y - rect.top) * pitch,
                static_cast<size_t>(rect.right - rect.left) * 4);
  return true;
}

GpuSurfaceId CGpuNullDevice::GetTextureSurface(GpuTextureId texture, int level) {
  auto found = m_textures.find(texture);
  return found == m_textures.end() || level != 0 ? 0 : found->second.surface;
}

void CGpuNullDevice::SetTexture(uint32_t stage, GpuTextureId texture) {
  Record(GpuNullCall::SetTexture, stage, texture);
  // Higher stages are logged but not remembered.
  if (stage < 16) m_stageTextures[stage] = texture;
}

GpuSurfaceId CGpuNullDevice::CreateRenderTarget(int width, int height, uint32_t, int) {
  if (failTextureCreation) return 0;
  return AddSurface(width, height, false, 0);
}

GpuSurfaceId CGpuNullDevice::CreateDepthStencil(int width, int height, uint32_t, int) {
  if (failTextureCreation) return 0;
  return AddSurface(width, height, true, 0);
}

void CGpuNullDevice::ReleaseSurface(GpuSurfaceId surface) {
  auto found = m_surfaces.find(surface);
  // Unknown ids, surfaces owned by a texture and the back buffer are ignored without an error.
  if (found == m_surfaces.end() || found->second.owner != 0 || surface == m_backBuffer) return;
  m_surfaces.erase(found);
}

bool CGpuNullDevice::GetSurfaceSize(GpuSurfaceId surface, int* width, int* height) {
  auto found = m_surfaces.find(surface);
  if (found == m_surfaces.end()) return false;
  *width = found->second.width;
  *height = found->second.height;
  return true;
}

GpuSurfaceId CGpuNullDevice::GetRenderTarget(uint32_t slot) { return slot < 4 ? m_targets[slot] : 0; }

bool CGpuNullDevice::SetRenderTarget(uint32_t slot, GpuSurfaceId surface) {
  // Refused calls are logged too, so the log shows what was asked for; m_targets shows what took
  // effect.
  Record(GpuNullCall::SetRenderTarget, slot, surface);
  if (failSetRenderTarget || slot >= 4) return false;
  if (surface != 0 && m_surfaces.find(surface) == m_surfaces.end()) return false;
  // Slot 0 must always have a surface, while the other slots are switched off with 0.
  if (slot == 0 && surface == 0) return false;
  m_targets[slot] = surface;
  return true;
}

bool CGpuNullDevice::SetDepthStencil(GpuSurfaceId surface) {
  Record(GpuNullCall::SetDepthStencil, surface);
  // An id of 0 is allowed and unbinds the depth surface; an unknown one leaves the current binding
  // in place.
  if (surface != 0 && m_surfaces.find(surface) == m_surfaces.end()) return false;
  m_depth = surface;
  return true;
}

bool CGpuNullDevice::StretchRect(GpuSurfaceId source, const GpuRect* sourceRect, GpuSurfaceId dest,
                                 const GpuRect* destRect, bool) {
  Record(GpuNullCall::StretchRect, source, dest);
  auto from = m_surfaces.find(source);
  auto to = m_surfaces.find(dest);
  if (from == m_surfaces.end() || to == m_surfaces.end() || from->second.depth || to->second.depth) return false;
  // A null rectangle means the whole surface.
  GpuRect s = sourceRect ? *sourceRect : GpuRect{0, 0, from->second.width, from->second.height};
  GpuRect d = destRect ? *destRect : GpuRect{0, 0, to->second.width, to->second.height};
  if (s.left < 0 || s.top < 0 || s.right > from->second.width || s.bottom > from->second.height || s.left >= s.right ||
      s.top >= s.bottom)
    return false;
  if (d.left < 0 || d.top < 0 || d.right > to->second.width || d.bottom > to->second.height || d.left >= d.right ||
      d.top >= d.bottom)
    return false;
  // Nearest-pixel copy: enough for a device that only keeps pixels for tests.
  std::vector<uint32_t> copy = from->second.pixels;
  // Reading from the copy lets source and destination be the same surface, even with overlapping
  // rectangles, without picking up pixels already written.
  for (int y = d.top; y < d.bottom; ++y)
    for (int x = d.left; x < d.right; ++x) {
      // Integer division rounds down, so the result stays inside the source rectangle. Stretching
      // 2 pixels to 4 reads columns 0, 0, 1, 1; shrinking 4 to 2 reads 0 and 2.
      int sx = s.left + (x - d.left) * (s.right - s.left) / (d.right - d.left);
      int sy = s.top + (y - d.top) * (s.bottom - s.top) / (d.bottom - d.top);
      to->second.pixels[static_cast<size_t>(y) * to->second.width + x] =
          copy[static_cast<size_t>(sy) * from->second.width + sx];
    }
  return true;
}

// Writes the rectangle's first row at the start of out, with pitch bytes from one row to the next.
// Empty rectangles are refused.
bool CGpuNullDevice::ReadSurface(GpuSurfaceId surface, const GpuRect& rect, void* out, int pitch) {
  auto found = m_surfaces.find(surface);
  if (found == m_surfaces.end() || found->second.depth) return false;
  const Surface& s = found->second;
  if (rect.left < 0 || rect.top < 0 || rect.right > s.width || rect.bottom > s.height || rect.left >= rect.right ||
      rect.top >= rect.bottom)
    return false;
  uint8_t* rows = static_cast<uint8_t*>(out);
  for (int y = rect.top; y < rect.bottom; ++y)
    std::memcpy(rows + (y - rect.top) * pitch, &s.pixels[static_cast<size_t>(y) * s.width + rect.left],
                static_cast<size_t>(rect.right - rect.left) * 4);
  return true;
}

GpuBufferId CGpuNullDevice::CreateVertexBuffer(size_t bytes, bool) {
  if (failVertexBufferCreation) return 0;
  GpuBufferId id = m_nextId++;
  m_buffers.emplace(id, Buffer{std::vector<uint8_t>(bytes), false});
  // Sizes stay listed in order of creation, even after the buffer is released.
  bufferSizes.push_back(bytes);
  return id;
}

void CGpuNullDevice::ReleaseVertexBuffer(GpuBufferId buffer) { m_buffers.erase(buffer); }

void* CGpuNullDevice::LockVertexBuffer(GpuBufferId buffer, size_t offset, size_t bytes, bool) {
  auto found = m_buffers.find(buffer);
  // One lock at a time, and the range must fit: a 64-byte buffer allows 16 bytes at offset 48 but
  // not 17.
  if (found == m_buffers.end() || found->second.locked || offset + bytes > found->second.bytes.size()) return nullptr;
  found->second.locked = true;
  // Points straight into the buffer's own bytes, so writes take effect at once and earlier
  // contents remain, whatever the last argument says.
  return found->second.bytes.data() + offset;
}

bool CGpuNullDevice::UnlockVertexBuffer(GpuBufferId buffer, size_t) {
  auto found = m_buffers.find(buffer);
  if (found == m_buffers.end() || !found->second.locked) return false;
  found->second.locked = false;
  return true;
}

GpuDeclId CGpuNullDevice::CreateVertexDeclaration(const GpuVertexElement*, int count, int) {
  // The elements are not kept; the id serves only to be recognised in the log.
  return count > 0 ? m_nextId++ : 0;
}

void CGpuNullDevice::SetFVF(uint32_t fvf) { Record(GpuNullCall::SetFVF, fvf); }
void CGpuNullDevice::SetVertexDeclaration(GpuDeclId declaration) { Record(GpuNullCall::SetDeclaration, declaration); }

// Not logged itself; it shows in the stride and vertices of the next DrawPrimitive.
void CGpuNullDevice::SetStreamSource(GpuBufferId buffer, size_t offset, uint32_t stride) {
  m_stream = buffer;
  m_streamOffset = offset;
  m_streamStride = stride;
}

void CGpuNullDevice::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) {
  Record(GpuNullCall::Draw, type, primitiveCount, m_streamStride);
  GpuNullCall& call = calls.back();
  call.texture0 = m_stageTextures[0];
  auto found = m_buffers.find(m_stream);
  // Without a known buffer the draw stays in the log with no vertices, as it does when the range
  // runs past the buffer's end.
  if (found == m_buffers.end()) return;
  // With stream offset 48, stride 24 and start vertex 2 the copy begins at byte 96; three vertices
  // take 72 bytes, so the buffer needs at least 168.
  size_t begin = m_streamOffset + static_cast<size_t>(startVertex) * m_streamStride;
  size_t size = static_cast<size_t>(Gpu_VertexCount(type, primitiveCount)) * m_streamStride;
  if (begin + size <= found->second.bytes.size())
    call.vertices.assign(found->second.bytes.begin() + begin, found->second.bytes.begin() + begin + size);
}

void CGpuNullDevice::DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) {
  // The final 1 marks a draw from the caller's memory; DrawPrimitive leaves that number at its
  // default.
  Record(GpuNullCall::Draw, type, primitiveCount, stride, 1);
  GpuNullCall& call = calls.back();
  call.texture0 = m_stageTextures[0];
  const uint8_t* bytes = static_cast<const uint8_t*>(vertices);
  call.vertices.assign(bytes, bytes + static_cast<size_t>(Gpu_VertexCount(type, primitiveCount)) * stride);
}

// A depth surface gives an empty vector, not null; null means the id is unknown.
std::vector<uint32_t>* CGpuNullDevice::SurfacePixels(GpuSurfaceId surface) {
  auto found = m_surfaces.find(surface);
  return found == m_surfaces.end() ? nullptr : &found->second.pixels;
}

// Nothing is compiled: creation fails only through the switch or when either code pointer is null.
GpuProgramId CGpuNullDevice::CreateProgram(const GpuProgramDesc& desc, std::string* error) {
  if (failProgramCreation || !desc.vertexCode || !desc.pixelCode) {
    if (error) *error = "link failed";
    return 0;
  }
  GpuProgramId id = m_nextId++;
  GpuProgramDesc kept = desc;
  // The code text and sampler list belong to the caller and may be gone later, so the kept
  // description must not point at them.
  kept.vertexCode = kept.pixelCode = "";
  kept.samplers = nullptr;
  programs.emplace(id, kept);
  return id;
}

void CGpuNullDevice::ReleaseProgram(GpuProgramId id) {
  // Releasing the bound program also unbinds it.
  if (programs.erase(id) && program == id) program = 0;
}

void CGpuNullDevice::SetProgram(GpuProgramId id) {
  Record(GpuNullCall::SetProgram, id);
  // An unknown id unbinds the current program, though the log keeps the id that was asked for.
  program = programs.count(id) ? id : 0;
}

void CGpuNullDevice::SetShaderConstants(uint32_t stage, uint32_t offset, const void* bytes, uint32_t size) {
  Record(GpuNullCall::ShaderConstants, stage, offset, size);
  // The offset is checked first so that the subtraction cannot wrap; adding offset and size
  // instead could overflow and let a huge size through.
  if (stage > 1 || !bytes || offset > kGpuConstantBytes || size > kGpuConstantBytes - offset) return;
  std::memcpy(constants[stage].data() + offset, bytes, size);
  // The log entry keeps just this upload, while constants holds the sum of all uploads so far.
  calls.back().vertices.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
}

float CGpuNullDevice::ConstantF(uint32_t stage, uint32_t registerIndex, uint32_t component) const {
  float value = 0.0f;
  // A register is four floats, 16 bytes: register 2, component 1 is read at byte 36. Outside the
  // stored range the result is 0, the same as a stored zero.
  size_t at = static_cast<size_t>(registerIndex) * 16 + component * 4;
  if (stage <= 1 && at + 4 <= constants[stage].size()) std::memcpy(&value, constants[stage].data() + at, 4);
  return value;
}
