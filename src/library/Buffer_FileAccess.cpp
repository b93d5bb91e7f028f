/*
 * Saves and loads buffers through replaceable file callbacks, which must be installed first for
 * either to succeed. Saving extracts a byte range and writes it; loading fetches the whole file,
 * then copies the wanted part in.
 */
#include "library/Buffer_FileAccess.h"

#include <cstring>

#include "core/Memory_Manager.h"
#include "library/Buffer_Interface.h"

namespace {

BufferFileAccess g_FileAccess{};

// Remote names are for the HTTP built-ins, never for buffer loads.
bool IsRemoteName(const char* name) {
  return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

uint8_t* ReadWholeFile(const char* name, int32_t* size) {
  *size = 0;
  // The save area is asked first, so a saved file hides a bundled one of the same name. If reading
  // it fails, the bundle is not tried.
  const BufferFileAccess& files = g_FileAccess;
  if (files.existsInSaveArea && files.readFromSaveArea && files.existsInSaveArea(name)) {
    return files.readFromSaveArea(name, size);
  }
  if (files.existsInBundle && files.readFromBundle && files.existsInBundle(name)) {
    return files.readFromBundle(name, size);
  }
  return nullptr;
}

}  // namespace

// Null removes the callbacks.
void Buffer_SetFileAccess(const BufferFileAccess* access) {
  g_FileAccess = access ? *access : BufferFileAccess{};
}

bool IBuffer::Save(const char* fileName, int32_t offset, int32_t size) {
  if (fileName == nullptr || g_FileAccess.writeFile == nullptr) return false;
  uint8_t* bytes;
  int32_t length;
  if (!ExtractBytes(&bytes, &length, offset, size)) return false;
  bool written = g_FileAccess.writeFile(fileName, bytes, length);
  // The extracted copy belongs to this call and is freed whether or not the write succeeded.
  MemoryManager::Free(bytes);
  return written;
}

bool IBuffer::Load(const char* fileName, int32_t sourceOffset, int32_t size, int32_t destOffset) {
  if (fileName == nullptr || IsRemoteName(fileName)) return false;
  int32_t length = 0;
  uint8_t* bytes = ReadWholeFile(fileName, &length);
  if (bytes == nullptr) return false;
  bool copied = CopyFromMemory(bytes, length, sourceOffset, size, destOffset);
  MemoryManager::Free(bytes);
  return copied;
}
