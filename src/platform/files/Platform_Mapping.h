// Files mapped into memory copy-on-write: pages are read from the file when first touched, stay
// shared with the system's file cache until written, and a write changes only this process's copy
// of its page. Used for the game data, which is large and mostly read once or never.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace PlatformFiles {

class FileMapping {
 public:
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;
  ~FileMapping();

  uint8_t* Data() const { return m_data; }
  size_t Size() const { return m_size; }
  // Gives back the resident pages lying wholly inside [offset, offset + length): untouched
  // pages come back from the file when next read, so only bytes never written may be dropped.
  void DropPages(size_t offset, size_t length);

 private:
  friend std::unique_ptr<FileMapping> MapFileCopyOnWrite(const std::string&, uint64_t, uint64_t);
  FileMapping(void* base, size_t baseLength, uint8_t* data, size_t size)
      : m_base(base), m_baseLength(baseLength), m_data(data), m_size(size) {}

  void* m_base;
  size_t m_baseLength;
  uint8_t* m_data;
  size_t m_size;
};

// `length` bytes of the file from `offset` (any offset; the whole rest of the file when
// `length` is 0), mapped copy-on-write. Null when the file cannot be opened or mapped, is shorter
// than asked, or the range is empty.
std::unique_ptr<FileMapping> MapFileCopyOnWrite(const std::string& path, uint64_t offset = 0, uint64_t length = 0);

// The bytes [bytes, bytes + length) of this program's own read-only data mapped again from the
// program file, copy-on-write, so that they can be patched without copying them all. Null when
// they do not come from a file mapping of the program or cannot be mapped.
std::unique_ptr<FileMapping> MapProgramBytesCopyOnWrite(const void* bytes, size_t length);

}  // namespace PlatformFiles
