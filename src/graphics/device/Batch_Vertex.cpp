/*
 * Gathers vertices from many small requests into shared GPU buffers, so that runs with the same
 * type, texture, format and render state go out as one draw. Graphics_AllocVerts extends the open
 * batch, or flushes it and locks room in a pooled buffer; the caller writes into that memory and
 * Graphics_FlushBatch unlocks and draws it. g_Batch describes the open batch, and the list from
 * s_head to s_tail owns the pool. Graphics_EndFrameBuffers rewinds written buffers without
 * drawing, so pending vertices must be flushed before it. Caller-owned buffers take a separate
 * path through Create, Fill, Graphics_DrawVertexBuffer and Release.
 */
#include "graphics/device/Batch_Vertex.h"

#include <cstdlib>
#include <cstring>

#include "core/Console_Log.h"
#include "core/Memory_Manager.h"
#include "graphics/device/Graphics_Device.h"
#include "graphics/device/Graphics_RenderState.h"
#include "graphics/device/Texture_Device.h"

BatchState g_Batch;
int g_BaseTextureStage = 0;

static BatchVertexBuffer* s_head = nullptr;
static BatchVertexBuffer* s_tail = nullptr;
// Until a resolver is set, custom formats have stride 0 and Graphics_AllocVerts refuses them.
static VertexFormatResolver s_resolver = {nullptr, nullptr};

void Graphics_SetVertexFormatResolver(VertexFormatResolver resolver) { s_resolver = resolver; }
BatchVertexBuffer* Graphics_FirstBatchBuffer() { return s_head; }

static bool IsCustomFormat(uint32_t code) { return (code & 0x1000000u) != 0; }

static uint32_t DeviceCodeOf(uint32_t code) {
  switch (code) {
    case 16: return GpuFVF::PosColour;
    case 24: return GpuFVF::PosColourTex;
    case 36: return GpuFVF::PosNormalColourTex;
    default: return code;
  }
}

uint32_t Graphics_VertexStride(uint32_t code) {
  if (IsCustomFormat(code)) return s_resolver.stride ? s_resolver.stride(code) : 0;
  return Gpu_FVFStride(DeviceCodeOf(code));
}

// Leftover vertices are ignored: 7 make 2 triangles as a list and 5 as a strip. A strip of one
// vertex gives a count below zero, so callers test for less than 1, not for 0.
int Graphics_PrimitiveCount(int type, int n) {
  switch (type) {
    case GpuPrim::PointList: return n;
    case GpuPrim::LineList: return n / 2;
    case GpuPrim::LineStrip: return n - 1;
    case GpuPrim::TriangleList: return n / 3;
    case GpuPrim::TriangleStrip:
    case GpuPrim::TriangleFan: return n - 2;
    default: return 0;
  }
}

[[noreturn]] static void FatalVertexBuffer() {
  g_pConsoleError->Log("%s\n", "Fatel Error: Can not create vertex buffer");
  Common_ShowMessageBox("Fatel Error: Can not create vertex buffer");
  std::exit(-1);
}

// A custom format without a device declaration (refused or empty) is never drawn.
static bool Drawable(uint32_t code) {
  return !IsCustomFormat(code) || (s_resolver.declaration && s_resolver.declaration(code) != 0);
}

// SetFVF receives the code as it is, so an engine code must already have been through
// DeviceCodeOf.
static void SelectLayout(uint32_t code) {
  if (IsCustomFormat(code)) {
    g_pGpuDevice->SetVertexDeclaration(s_resolver.declaration ? s_resolver.declaration(code) : 0);
  } else {
    g_pGpuDevice->SetFVF(code);
  }
}

// Appends at the tail, which keeps the pool in creation order. The minimum of 16384 vertices lets
// many small batches share a buffer, while a request for 20000 gets exactly 20000.
static BatchVertexBuffer* NewBatchBuffer(uint32_t code, uint32_t count) {
  BatchVertexBuffer* record = new BatchVertexBuffer;
  record->vertexCode = code;
  record->stride = Graphics_VertexStride(code);
  record->capacity = count > 16384 ? count : 16384;
  size_t bytes = static_cast<size_t>(record->capacity) * record->stride;
  record->deviceBuffer = g_pGpuDevice->CreateVertexBuffer(bytes, true);
  if (record->deviceBuffer) {
    record->flags |= 2;
  } else {
    // The fallback leaves flag bit 1 clear, so Lock will not ask for a discard.
    record->deviceBuffer = g_pGpuDevice->CreateVertexBuffer(bytes, false);
    if (!record->deviceBuffer) FatalVertexBuffer();
  }
  record->previous = s_tail;
  if (s_tail)
    s_tail->next = record;
  else
    s_head = record;
  s_tail = record;
  return record;
}

// lastUseFrame changes at the end of a frame, so a buffer picked in this frame can serve further
// batches until it is full. Once stamped with frame 10 it is not picked again before frame 14,
// which keeps the CPU from overwriting vertices the GPU may still be reading.
BatchVertexBuffer* Graphics_FindBatchBuffer(uint32_t count, uint32_t code) {
  for (BatchVertexBuffer* buffer = s_head; buffer; buffer = buffer->next) {
    if (buffer->vertexCode == code && buffer->capacity - buffer->used >= count &&
        buffer->lastUseFrame + 3 < g_Batch.frame)
      return buffer;
  }
  return NewBatchBuffer(code, count);
}

// Maps everything from used to the end of the buffer. A dynamic buffer is discarded at its first
// lock in a frame; later locks append, since another discard would give up vertices written
// earlier in the frame.
void BatchVertexBuffer::Lock(BatchVertexBuffer* record) {
  if (!record || (record->flags & 1) || !g_pGpuDevice) return;
  record->lockStart = record->used;
  bool discard = false;
  if (!(record->flags & 4)) {
    record->flags |= 4;
    discard = (record->flags & 2) != 0;
  }
  size_t offset = static_cast<size_t>(record->used) * record->stride;
  size_t bytes = static_cast<size_t>(record->capacity - record->used) * record->stride;
  record->locked = static_cast<uint8_t*>(g_pGpuDevice->LockVertexBuffer(record->deviceBuffer, offset, bytes, discard));
  if (record->locked) record->flags |= 1;
}

// used minus lockStart is what was handed out under this lock, and that many bytes are reported as
// written. A record that is not locked is left alone, so a repeated call does nothing.
void BatchVertexBuffer::Unlock(BatchVertexBuffer* record) {
  if (!record || !(record->flags & 1)) return;
  size_t written = static_cast<size_t>(record->used - record->lockStart) * record->stride;
  if (g_pGpuDevice) g_pGpuDevice->UnlockVertexBuffer(record->deviceBuffer, written);
  record->flags &= ~1u;
  record->locked = nullptr;
}

// Returns room for count vertices, or null when nothing can be drawn. The pointer leads into
// locked memory and holds until the next flush, so the caller fills it before requesting other
// vertices.
void* Graphics_AllocVerts(int type, DeviceTexture* texture, uint32_t vertexCode, int count) {
  if (!g_pGpuDevice || count < 1) return nullptr;
  BatchState& b = g_Batch;
  uint32_t n = static_cast<uint32_t>(count);
  // A strip or fan would join up with the vertices before it, so these types start a new batch.
  // Changed render states end the batch too, so pending vertices are drawn before
  // RenderState_Flush runs. Codes 16 and 24 are also the byte sizes of Vertex16 and Vertex24,
  // which is what lets vertexCode be compared with the stride.
  bool continues = b.buffer && b.base && type == b.type && texture == b.texture && vertexCode == b.stride &&
                   type != GpuPrim::LineStrip && type != GpuPrim::TriangleStrip && type != GpuPrim::TriangleFan &&
                   b.buffer->used + n <= b.buffer->capacity && g_RenderStateBlock.dirty == 0 &&
                   g_RenderStateBlock.samplerDirty == 0;
  if (!continues) {
    Graphics_FlushBatch();
    uint32_t code = DeviceCodeOf(vertexCode);
    uint32_t stride = Graphics_VertexStride(code);
    if (stride == 0 || !Drawable(code)) return nullptr;
    b.type = type;
    b.texture = texture;
    b.code = code;
    b.stride = stride;
    b.buffer = Graphics_FindBatchBuffer(n, code);
    BatchVertexBuffer::Lock(b.buffer);
    b.base = b.buffer->locked;
    if (!b.base) {
      b.type = -1;
      return nullptr;
    }
  }
  uint8_t* result = b.base + static_cast<size_t>(b.buffer->used - b.buffer->lockStart) * b.stride;
  b.buffer->used += n;
  return result;
}

// Takes vertices back from the end of the open batch so that they are not drawn. The count is
// limited to the current lock: with 6 pending, returning 10 takes back 6 and leaves earlier
// batches in the buffer alone.
void Graphics_ReturnVerts(int count) {
  BatchVertexBuffer* buffer = g_Batch.buffer;
  if (!buffer || count < 1) return;
  uint32_t n = static_cast<uint32_t>(count);
  uint32_t pending = buffer->used - buffer->lockStart;
  buffer->used -= n < pending ? n : pending;
}

static void DrawRange(int type, uint32_t count) {
  BatchState& b = g_Batch;
  int primitives = Graphics_PrimitiveCount(type, static_cast<int>(count));
  if (primitives < 1) return;
  BatchVertexBuffer::Unlock(b.buffer);
  SelectLayout(b.buffer->vertexCode);
  // The byte offset already leads to lockStart, so the draw begins at vertex 0.
  g_pGpuDevice->SetStreamSource(b.buffer->deviceBuffer, static_cast<size_t>(b.buffer->lockStart) * b.buffer->stride,
                                b.buffer->stride);
  g_pGpuDevice->DrawPrimitive(static_cast<uint32_t>(type), 0, static_cast<uint32_t>(primitives));
  ++b.drawCalls;
}

void Graphics_FlushBatch() {
  BatchState& b = g_Batch;
  if (b.type >= 0 && g_pGpuDevice) {
    DeviceTexture_Bind(g_BaseTextureStage, b.texture);
    if (b.buffer) DrawRange(b.type, b.buffer->used - b.buffer->lockStart);
    // The next batch starts a fresh lock after what was drawn.
    BatchVertexBuffer::Unlock(b.buffer);
    b.base = nullptr;
  }
  b.type = -1;
  // Runs even when no batch was open, so Graphics_DrawVertexBuffer can rely on it before its own
  // draw.
  RenderState_Flush();
}

void Graphics_BatchForgetTexture(DeviceTexture* texture) {
  if (g_Batch.texture == texture) g_Batch.texture = nullptr;
}

void Graphics_EndFrameBuffers() {
  for (BatchVertexBuffer* buffer = s_head; buffer; buffer = buffer->next) {
    BatchVertexBuffer::Unlock(buffer);
    if (buffer->flags & 4) {
      buffer->used = 0;
      // Stamped before the frame counter advances, so the wait counts from the frame of use.
      buffer->lastUseFrame = g_Batch.frame;
      buffer->flags &= ~4u;
    }
  }
  ++g_Batch.frame;
  g_Batch.buffer = nullptr;
  g_Batch.base = nullptr;
  g_Batch.type = -1;
}

// Bypasses the batch and does not flush it, so a caller that needs pending vertices underneath
// must flush first. The colour is stored as given and must already be ARGB.
void Graphics_DrawScreenQuad(DeviceTexture* texture, float left, float top, float right, float bottom, float uLeft,
                             float vTop, float uRight, float vBottom, uint32_t colour) {
  if (!g_pGpuDevice) return;
  Vertex24 quad[4] = {{left, top, 0, colour, uLeft, vTop},
                      {right, top, 0, colour, uRight, vTop},
                      {right, bottom, 0, colour, uRight, vBottom},
                      {left, bottom, 0, colour, uLeft, vBottom}};
  DeviceTexture_Bind(0, texture);
  g_pGpuDevice->SetFVF(GpuFVF::PosColourTex);
  g_pGpuDevice->DrawPrimitiveUP(GpuPrim::TriangleFan, 2, quad, sizeof(Vertex24));
}

// Sets up a record that stays outside the pool. Flag bit 1 is set only when the dynamic request
// itself succeeded, not after the fallback.
void BatchVertexBuffer::Create(BatchVertexBuffer* record, uint32_t vertexCode, uint32_t vertexCount, bool dynamic) {
  if (!record || !g_pGpuDevice) return;
  uint32_t code = DeviceCodeOf(vertexCode);
  record->vertexCode = code;
  record->stride = Graphics_VertexStride(code);
  record->capacity = vertexCount;
  size_t bytes = static_cast<size_t>(vertexCount) * record->stride;
  record->flags = 0;
  record->deviceBuffer = g_pGpuDevice->CreateVertexBuffer(bytes, dynamic);
  if (record->deviceBuffer) {
    if (dynamic) record->flags |= 2;
    return;
  }
  record->deviceBuffer = g_pGpuDevice->CreateVertexBuffer(bytes, false);
  if (!record->deviceBuffer) FatalVertexBuffer();
}

void BatchVertexBuffer::Fill(BatchVertexBuffer* record, const void* bytes, size_t byteCount) {
  if (!record || !bytes || (record->flags & 1) || !g_pGpuDevice) return;
  size_t limit = static_cast<size_t>(record->capacity) * record->stride;
  if (byteCount > limit) byteCount = limit;
  void* target = g_pGpuDevice->LockVertexBuffer(record->deviceBuffer, 0, byteCount, true);
  if (!target) {
    g_pConsoleError->Log("Error: Could not update vertex buffer\n");
    return;
  }
  std::memcpy(target, bytes, byteCount);
  if (!g_pGpuDevice->UnlockVertexBuffer(record->deviceBuffer, byteCount))
    g_pConsoleError->Log("Error: Could not unlock vertex buffer\n");
  // Graphics_DrawVertexBuffer takes its start offset from lockStart, and the data was written from
  // byte 0.
  record->lockStart = 0;
}

// The zeroed id turns a second release into a no-op and makes Graphics_DrawVertexBuffer skip the
// record. The record itself is not deleted here.
void BatchVertexBuffer::Release(BatchVertexBuffer* record) {
  if (!record) return;
  Unlock(record);
  if (g_pGpuDevice && record->deviceBuffer) g_pGpuDevice->ReleaseVertexBuffer(record->deviceBuffer);
  record->deviceBuffer = 0;
}

void Graphics_DrawVertexBuffer(int type, int vertexCount, DeviceTexture* texture, BatchVertexBuffer* record) {
  if (!record || vertexCount < 1 || !g_pGpuDevice || !record->deviceBuffer || !Drawable(record->vertexCode)) return;
  // Vertices requested earlier must be drawn first to keep the drawing order.
  Graphics_FlushBatch();
  DeviceTexture_Bind(g_BaseTextureStage, texture);
  int primitives = Graphics_PrimitiveCount(type, vertexCount);
  if (primitives < 1) return;
  BatchVertexBuffer::Unlock(record);
  SelectLayout(record->vertexCode);
  g_pGpuDevice->SetStreamSource(record->deviceBuffer, static_cast<size_t>(record->lockStart) * record->stride,
                                record->stride);
  g_pGpuDevice->DrawPrimitive(static_cast<uint32_t>(type), 0, static_cast<uint32_t>(primitives));
  ++g_Batch.drawCalls;
}

bool Graphics_VertexBuffersValid() { return true; }

void Graphics_FreeBatchBuffers() {
  for (BatchVertexBuffer* buffer = s_head; buffer;) {
    BatchVertexBuffer* next = buffer->next;
    BatchVertexBuffer::Release(buffer);
    delete buffer;
    buffer = next;
  }
  s_head = s_tail = nullptr;
  g_Batch = BatchState{};
}

namespace Graphics {
// The depth and stencil values passed are not used: callers rely on every clear resetting to the
// far depth and stencil 0.
void Clear(uint32_t colour, float, uint32_t, uint32_t flags) {
  if (!g_pGpuDevice || flags == 0) return;
  // Exchanges red and blue and keeps alpha and green: 0xFF0000FF, opaque red, becomes 0xFFFF0000.
  uint32_t argb = (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
  g_pGpuDevice->Clear(flags & 7, argb, 1.0f, 0);
}
}  // namespace Graphics
