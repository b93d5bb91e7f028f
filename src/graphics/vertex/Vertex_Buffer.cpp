/*
 * Lets scripts build vertex buffers one element at a time and then submit them for drawing.
 * vertex_begin picks a format and resets the write position; each writer finds its place through
 * BeginElement and finishes through EndElement, which counts a vertex once all its elements are
 * in. vertex_end commits the format, and that is required before vertex_submit or vertex_freeze.
 * An unfrozen buffer is copied into the batch on each submit, while a frozen one is drawn from a
 * device copy that is rebuilt when missing or made by another device. Script indices refer to
 * slots of s_buffers.
 */
#include "graphics/vertex/Vertex_Buffer.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/builtins/Function_Graphics_Args.h"
#include "graphics/device/Graphics_Device.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/d3d/D3D_Primitive.h"
#include "graphics/vertex/Vertex_Format.h"

namespace {

// Null entries are free slots. Growing the vector moves the owners and not the buffers, so
// CVertexBuffer pointers stay valid.
std::vector<std::unique_ptr<CVertexBuffer>> s_buffers;  // its size is the table's capacity

// Larger blocks are refused: no game needs a vertex buffer of this size, and a negative size
// read as unsigned would ask for gigabytes.
constexpr uint64_t kMaxBufferBytes = 0x10000000u;

void Fatal(const char* text) { Code_Error_Report(text, true); }

void ReleaseStaticBuffer(CVertexBuffer* buffer) {
  if (!buffer->staticBuffer) return;
  // Device memory is released only while the device that made it is current; after a device change
  // just the wrapper is deleted.
  if (buffer->staticDevice == g_pGpuDevice) BatchVertexBuffer::Release(buffer->staticBuffer);
  delete buffer->staticBuffer;
  buffer->staticBuffer = nullptr;
  buffer->staticDevice = nullptr;
}

// Steps 2-3 of a freeze: the device copy of the completed vertices. An empty buffer has none.
void MakeStatic(CVertexBuffer* buffer) {
  ReleaseStaticBuffer(buffer);
  // Leaving staticBuffer null is a normal outcome here: a frozen buffer with no vertices then
  // draws nothing.
  if (buffer->vertexCount < 1 || !buffer->committed || !g_pGpuDevice) return;
  buffer->staticBuffer = new BatchVertexBuffer;
  BatchVertexBuffer::Create(buffer->staticBuffer, static_cast<uint32_t>(buffer->committed->id),
                            static_cast<uint32_t>(buffer->vertexCount), false);
  // Create counts in vertices and Fill in bytes; writeOffset covers just the complete vertices.
  BatchVertexBuffer::Fill(buffer->staticBuffer, buffer->data.data(), static_cast<size_t>(buffer->writeOffset));
  buffer->staticDevice = g_pGpuDevice;
}

}  // namespace

bool CVertexBuffer::Reserve() {
  // Needs writing to be set. Room is made for one whole vertex, so its later elements need no
  // further check.
  uint64_t stride = static_cast<uint64_t>(writing->stride);
  if (capacity >= static_cast<uint64_t>(writeOffset) + stride) return true;
  // Half as much again plus one stride, in 64 bits so the sum cannot wrap. Capacity 256 and stride
  // 24 hold ten vertices; the eleventh needs 264 bytes and capacity becomes 408.
  uint64_t grown = static_cast<uint64_t>(capacity) + capacity / 2 + stride;
  if (grown > kMaxBufferBytes) {
    Fatal("VERTEX BUILDER: vertex buffer too large");
    return false;
  }
  capacity = static_cast<uint32_t>(grown);
  data.resize(capacity, 0);
  return true;
}

uint8_t* CVertexBuffer::ElementSlot(int32_t usage, int32_t type) {
  bool present = false;
  for (const VertexFormatElement& e : writing->elements) {
    // Usage 0 matches an element of any usage, as long as the type is right.
    if (e.type != type || (usage != 0 && e.usage != usage)) continue;
    present = true;
    // A written element is passed over, so in a format with two equal elements the first call
    // fills the first and the second call the other.
    if (writtenMask & e.bit) continue;
    writtenMask |= e.bit;
    return data.data() + writeOffset + e.offset;
  }
  Fatal(present ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
  return nullptr;
}

CVertexBuffer* VertexBuffer_Get(int64_t index) {
  // The index stays 64-bit until this test, so a huge script number cannot wrap round to a real
  // slot.
  if (index < 0 || index >= static_cast<int64_t>(s_buffers.size())) return nullptr;
  return s_buffers[static_cast<size_t>(index)].get();
}

int32_t VertexBuffer_Create(uint32_t size) {
  auto buffer = std::make_unique<CVertexBuffer>();
  buffer->data.assign(size, 0);
  buffer->capacity = size;
  // The lowest free slot is taken first, so the index of a deleted buffer can come back for a new
  // one.
  for (size_t i = 0; i < s_buffers.size(); ++i)
    if (!s_buffers[i]) {
      s_buffers[i] = std::move(buffer);
      return static_cast<int32_t>(i);
    }
  size_t index = s_buffers.size();
  s_buffers.resize(index == 0 ? 32 : index * 2);
  s_buffers[index] = std::move(buffer);
  return static_cast<int32_t>(index);
}

bool VertexBuffer_Freeze(CVertexBuffer* buffer) {
  if (!buffer || buffer->frozen) return false;
  MakeStatic(buffer);
  // Set even when no device copy was made; from here on Writable refuses the buffer.
  buffer->frozen = true;
  return true;
}

// The vertices in data and the frozen flag stay, so the next vertex_submit can build the device
// copy again.
void VertexBuffer_ReleaseStatic() {
  for (auto& buffer : s_buffers)
    if (buffer) ReleaseStaticBuffer(buffer.get());
}

bool VertexBuffer_Delete(int64_t index) {
  CVertexBuffer* buffer = VertexBuffer_Get(index);
  if (!buffer) return false;
  ReleaseStaticBuffer(buffer);
  s_buffers[static_cast<size_t>(index)].reset();
  return true;
}

void VertexBuffer_DeleteAll() {
  // Each buffer goes through VertexBuffer_Delete so that its device copy is released before the
  // owners are dropped.
  for (size_t i = 0; i < s_buffers.size(); ++i) VertexBuffer_Delete(static_cast<int64_t>(i));
  s_buffers.clear();
}

namespace {

using A = GraphicsArgs;

bool AllReal(const A& a) {
  for (int i = 0; i < a.Count(); ++i)
    if (!a.IsReal(i)) return false;
  return true;
}

// Count and kinds; false after the report.
bool CheckArgs(const A& a, int wanted, const char* name) {
  if (a.Count() != wanted) {
    Fatal((std::string(name) + ": Illegal argument count").c_str());
    return false;
  }
  if (!AllReal(a)) {
    Fatal((std::string(name) + ": Illegal argument type").c_str());
    return false;
  }
  return true;
}

int64_t Index(const A& a, int i) { return Convert::RoundToInt64(a.Real(i)); }

// A buffer that may still be written; null after the report.
CVertexBuffer* Writable(const A& a, const char* name) {
  CVertexBuffer* buffer = VertexBuffer_Get(Index(a, 0));
  if (!buffer || buffer->frozen) {
    Fatal((std::string(name) + ": Illegal vertex buffer specified.").c_str());
    return nullptr;
  }
  return buffer;
}

void F_CreateBuffer(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  if (!CheckArgs(A(argc, args), 0, "vertex_create_buffer")) return;
  Graphics_SetResult(result, VertexBuffer_Create(32768));
}

void F_CreateBufferExt(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  if (argc != 1) return Fatal("vertex_create_buffer: Illegal argument count");
  if (!AllReal(a)) return Fatal("vertex_create_buffer: Illegal argument type");
  // -1 becomes 4294967295 here and is refused by the same test as other large sizes.
  uint32_t size = static_cast<uint32_t>(Convert::TruncToInt32(a.Real(0)));
  if (size > kMaxBufferBytes) {
    Graphics_SetResult(result, -1);
    return Fatal("vertex_create_buffer: Illegal buffer size");
  }
  Graphics_SetResult(result, VertexBuffer_Create(size < 256 ? 256 : size));
}

void F_DeleteBuffer(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // The result is -1 on success too; a failure shows in the error report.
  Graphics_SetResult(result, -1);
  A a(argc, args);
  if (!CheckArgs(a, 1, "vertex_delete_buffer")) return;
  if (!VertexBuffer_Delete(Index(a, 0))) Fatal("vertex_delete_buffer: Invalid vertex buffer specified");
}

void F_Begin(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  if (!CheckArgs(a, 2, "vertex_begin")) return;
  CVertexBuffer* buffer = Writable(a, "vertex_begin");
  if (!buffer) return;
  VertexFormat* format = VertexFormat_Find(Index(a, 1));
  if (!format) return Fatal("vertex_create_buffer: Illegal vertex format specified");
  // Reached only once the format is known, so a bad one leaves the buffer as it was. data and
  // committed are kept, so the old format stands until vertex_end.
  buffer->writtenMask = 0;
  buffer->reserved = 0;
  buffer->writeOffset = 0;
  buffer->vertexCount = 0;
  buffer->writing = format;
}

void F_End(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  A a(argc, args);
  if (!CheckArgs(a, 1, "vertex_end")) return;
  CVertexBuffer* buffer = Writable(a, "vertex_end");
  if (!buffer) return;
  if (buffer->writtenMask != 0) return Fatal("vertex_end: Must finish writing vertex before end.");
  buffer->committed = buffer->writing;
  buffer->writing = nullptr;
}

// Steps 1-6 of every writer: the bytes of the element to fill, or null after the report.
uint8_t* BeginElement(const A& a, int wanted, int32_t usage, int32_t type) {
  if (!CheckArgs(a, wanted, "VERTEX BUILDER")) return nullptr;
  CVertexBuffer* buffer = Writable(a, "VERTEX BUILDER");
  if (!buffer) return nullptr;
  if (!buffer->writing) {
    Fatal("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    return nullptr;
  }
  // An empty mask marks the first element of a vertex, the one moment when space for the whole
  // vertex is needed.
  if (buffer->writtenMask == 0 && !buffer->Reserve()) return nullptr;
  return buffer->ElementSlot(usage, type);
}

// Step 7: a vertex whose every element is written is complete.
void EndElement(const A& a) {
  // No null test is needed, because BeginElement has just accepted the same index and found a
  // format.
  CVertexBuffer* buffer = VertexBuffer_Get(Index(a, 0));
  // With position and colour in the format, the first write returns here and the second completes
  // the vertex and moves writeOffset on by one stride.
  if (buffer->writtenMask != buffer->writing->mask) return;
  buffer->writtenMask = 0;
  buffer->vertexCount += 1;
  buffer->writeOffset += buffer->writing->stride;
}

void WriteFloats(const A& a, int wanted, int32_t usage, int32_t type) {
  uint8_t* slot = BeginElement(a, wanted, usage, type);
  if (!slot) return;
  // Argument 0 is the buffer, so wanted 4 writes three floats at bytes 0, 4 and 8. memcpy does not
  // need the slot to be aligned.
  for (int i = 1; i < wanted; ++i) {
    float f = a.F(i);
    std::memcpy(slot + (i - 1) * 4, &f, 4);
  }
  EndElement(a);
}

void WriteWord(const A& a, int wanted, int32_t usage, int32_t type, uint32_t (*value)(const A&)) {
  uint8_t* slot = BeginElement(a, wanted, usage, type);
  if (!slot) return;
  uint32_t word = value(a);
  std::memcpy(slot, &word, 4);
  EndElement(a);
}

void F_Position(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // The numbers are the argument count with the buffer index included, the element usage and the
  // element type.
  WriteFloats(A(argc, args), 3, 1, 2);
}
void F_Position3D(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  WriteFloats(A(argc, args), 4, 1, 3);
}
void F_Texcoord(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  WriteFloats(A(argc, args), 3, 4, 2);
}
void F_Normal(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  WriteFloats(A(argc, args), 4, 3, 3);
}
void F_Float1(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // Usage 0 lets the vertex_float functions fill whatever unwritten element of their type comes
  // next in the format.
  WriteFloats(A(argc, args), 2, 0, 1);
}
void F_Float2(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  WriteFloats(A(argc, args), 3, 0, 2);
}
void F_Float3(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  WriteFloats(A(argc, args), 4, 0, 3);
}
void F_Float4(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  WriteFloats(A(argc, args), 5, 0, 4);
}

void F_Colour(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  WriteWord(A(argc, args), 3, 2, 5, [](const A& a) {
    // 0.5 gives 127.5 and is cut to 127; values below 0 or above 1 are clamped.
    int32_t alpha = Convert::TruncToInt32(a.Real(2) * 255.0);
    alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
    return Colour_ToARGB(static_cast<uint32_t>(a.Rint(1)), static_cast<uint32_t>(alpha));
  });
}
void F_Argb(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  WriteWord(A(argc, args), 2, 2, 5, [](const A& a) { return Convert::TruncToUInt32Low(a.Real(1)); });
}
void F_Ubyte4(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  WriteWord(A(argc, args), 5, 0, 6, [](const A& a) {
    uint32_t word = 0;
    // The first value goes in the lowest byte, so 1, 2, 3, 4 give 0x04030201. Each value keeps its
    // low eight bits: 256 becomes 0.
    for (int i = 0; i < 4; ++i) word |= (Convert::TruncToUInt32Low(a.Real(i + 1)) & 0xFFu) << (8 * i);
    return word;
  });
}

void F_Submit(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Graphics_SetResult(result, -1);
  A a(argc, args);
  if (!CheckArgs(a, 3, "vertex_submit")) return;
  CVertexBuffer* buffer = VertexBuffer_Get(Index(a, 0));
  if (!buffer) return Fatal("vertex_submit: Illegal vertex buffer specified.");
  if (!buffer->committed) return Fatal("vertex_submit: Must finish with vertex_end() before submitting.");
  int32_t type = a.Rint(1);
  if (type < 1 || type > 5) return Fatal("vertex_submit: Primitive type error.");
  DeviceTexture* texture = D3D_ResolveTexture(a.Texture(2)).Device();
  if (buffer->frozen) {
    // VertexBuffer_ReleaseStatic or a new device leaves the frozen buffer without a usable copy;
    // data still holds the vertices to rebuild it from.
    if (!buffer->staticBuffer || buffer->staticDevice != g_pGpuDevice || !Graphics_VertexBuffersValid())
      MakeStatic(buffer);
    if (buffer->staticBuffer) Graphics_DrawVertexBuffer(type, buffer->vertexCount, texture, buffer->staticBuffer);
    return;
  }
  int32_t count = buffer->vertexCount;
  if (count < 1) return;
  uint8_t* target = static_cast<uint8_t*>(
      Graphics_AllocVerts(type, texture, static_cast<uint32_t>(buffer->committed->id), count));
  if (!target) return;
  // During a later pass the count and bytes belong to that pass: never copy more than reserved.
  size_t reserved = static_cast<size_t>(count) * static_cast<size_t>(buffer->committed->stride);
  size_t bytes = static_cast<size_t>(buffer->writeOffset);
  // Three vertices of stride 24 reserve 72 bytes. If a later pass has written three of stride 32,
  // its 96 bytes are cut to 72.
  if (bytes > reserved) bytes = reserved;
  std::memcpy(target, buffer->data.data(), bytes);
  // Bytes that the data does not cover are zeroed: 48 written of 72 leaves 24 to clear.
  if (bytes < reserved) std::memset(target + bytes, 0, reserved - bytes);
}

void F_Freeze(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  Graphics_SetResult(result, -1);
  A a(argc, args);
  if (!CheckArgs(a, 1, "vertex_freeze")) return;
  CVertexBuffer* buffer = VertexBuffer_Get(Index(a, 0));
  if (!buffer || buffer->frozen) return Fatal("vertex_freeze: Illegal vertex buffer specified.");
  // committed is tested before freezing, since a frozen buffer can no longer be ended.
  if (!buffer->committed) return Fatal("vertex_freeze: Must finish with vertex_end() before freezing.");
  VertexBuffer_Freeze(buffer);
}

}  // namespace

void VertexBuffer_RegisterFunctions() {
  // Hands the display a way to drop the device copies while the buffers themselves live on.
  Display_SetVertexBufferHooks(VertexBuffer_ReleaseStatic, nullptr);
  struct Entry {
    const char* name;
    BuiltinRoutine routine;
    int argc;
  };
  static const Entry kEntries[] = {
      {"vertex_create_buffer", F_CreateBuffer, 0}, {"vertex_create_buffer_ext", F_CreateBufferExt, 1},
      {"vertex_delete_buffer", F_DeleteBuffer, 1}, {"vertex_begin", F_Begin, 2},
      {"vertex_end", F_End, 1},                    {"vertex_position", F_Position, 3},
      {"vertex_position_3d", F_Position3D, 4},     {"vertex_colour", F_Colour, 3},
      {"vertex_argb", F_Argb, 2},                  {"vertex_texcoord", F_Texcoord, 3},
      {"vertex_normal", F_Normal, 4},              {"vertex_float1", F_Float1, 2},
      {"vertex_float2", F_Float2, 3},              {"vertex_float3", F_Float3, 4},
      {"vertex_float4", F_Float4, 5},              {"vertex_ubyte4", F_Ubyte4, 5},
      {"vertex_submit", F_Submit, 3},              {"vertex_freeze", F_Freeze, 1},
  };
  for (const Entry& e : kEntries) Code_Function_Register(e.name, e.routine, e.argc);
}
