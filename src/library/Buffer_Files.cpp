// Buffers saved to and loaded from files as raw bytes, through the file-path sandbox.
#include <cstring>

#include "core/Memory_Manager.h"
#include "library/Buffer_Interface.h"
#include "library/LoadSave_Files.h"

namespace {

// Remote names belong to the HTTP built-ins, never to buffer loads.
bool IsRemoteName(const char* name) {
  return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

// The save area first, then the game's folder.
uint8_t* ReadWholeFile(const char* name, int32_t* size) {
  *size = 0;
  if (LoadSave_ExistsInSaveArea(name)) return LoadSave_ReadFromSaveArea(name, size);
  if (LoadSave_ExistsInBundle(name)) return LoadSave_ReadFromBundle(name, size);
  return nullptr;
}

}  // namespace

bool IBuffer::Save(const char* fileName, int32_t offset, int32_t size) {
  if (fileName == nullptr) return false;
  uint8_t* bytes;
  int32_t length;
  if (!ExtractBytes(&bytes, &length, offset, size)) return false;
  bool written = LoadSave_WriteFile(fileName, bytes, length);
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
