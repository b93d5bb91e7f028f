// The whole-file reads and writes that buffer Save and Load go through. The file-path sandbox
// installs them at start-up; until then Save and Load fail. Blocks read are memory-manager
// blocks that the buffer frees.
#pragma once
#include <cstdint>

struct BufferFileAccess {
  // Writes the bytes as the whole file at the name's save-area path, creating its folders.
  bool (*writeFile)(const char* name, const uint8_t* data, int32_t size);
  bool (*existsInSaveArea)(const char* name);
  uint8_t* (*readFromSaveArea)(const char* name, int32_t* size);
  bool (*existsInBundle)(const char* name);
  uint8_t* (*readFromBundle)(const char* name, int32_t* size);
};

// Null restores the state without file access.
void Buffer_SetFileAccess(const BufferFileAccess* access);
