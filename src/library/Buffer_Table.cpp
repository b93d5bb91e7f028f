/*
 * Keeps buffers in one growable array whose positions are the indices callers hold. Buffer_Create
 * and Buffer_Wrap make a buffer and hand it to Buffer_Store, which puts it in the slot
 * Buffer_FindFreeSlot picks. From then on the table owns it, until Buffer_Delete destroys it.
 */
#include "library/Buffer_Table.h"

#include "core/Memory_Manager.h"
#include "library/Buffer_Interface.h"

namespace {

IBuffer** g_buffers = nullptr;
int32_t g_bufferCount = 0;

}  // namespace

// Finding does not reserve: the slot stays free until something is stored in it.
int32_t Buffer_FindFreeSlot() {
  for (int32_t i = 0; i < g_bufferCount; ++i)
    if (!g_buffers[i]) return i;
  // The old length is the first new slot: a full table of 32 grows to 64 and returns 32.
  int32_t first = g_bufferCount;
  int32_t length = g_bufferCount == 0 ? 32 : g_bufferCount * 2;
  // The memory manager zero-fills the new part: every new entry is free.
  g_buffers = static_cast<IBuffer**>(MEM_REALLOC(g_buffers, sizeof(IBuffer*) * static_cast<size_t>(length)));
  g_bufferCount = length;
  return first;
}

IBuffer* Buffer_Get(int32_t index) {
  if (index < 0 || index >= g_bufferCount) return nullptr;
  return g_buffers[index];
}

int32_t Buffer_Store(IBuffer* buffer) {
  int32_t index = Buffer_FindFreeSlot();
  g_buffers[index] = buffer;
  return index;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
  return Buffer_Store(Buffer_New(size, kind, alignment));
}

int32_t Buffer_Wrap(uint8_t* data, int32_t size, bool owns) {
  return Buffer_Store(new Buffer_Standard(data, size, BUFFER_FIXED, 1, owns));
}

void Buffer_Delete(int32_t index) {
  if (index < 0 || index >= g_bufferCount) return;
  delete g_buffers[index];
  g_buffers[index] = nullptr;
}

int32_t Buffer_TableLength() { return g_bufferCount; }
