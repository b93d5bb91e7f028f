/*
 * Maps part of a file into memory so that writes stay private to the process, and can return whole
 * pages to the file's contents. MapFileCopyOnWrite makes the mapping; MapProgramBytesCopyOnWrite
 * finds which file backs bytes that are already loaded and passes that file and offset to it. A
 * FileMapping keeps both the page-aligned base, which its destructor unmaps, and the pointer to
 * the data asked for. Both functions return null on failure.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/files/Platform_Mapping.h"

namespace PlatformFiles {

namespace {

size_t PageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

FileMapping::~FileMapping() {
  if (m_base) munmap(m_base, m_baseLength);
}

// Private copies in the range are discarded, so the next read sees the file again. Rounding goes
// inward, so bytes on a partly covered page keep their changes: with 4096-byte pages and data at a
// page start, offset 100 and length 8192 drop just the page at 4096.
void FileMapping::DropPages(size_t offset, size_t length) {
  if (offset > m_size || length > m_size - offset) return;
  size_t page = PageSize();
  uintptr_t start = reinterpret_cast<uintptr_t>(m_data + offset);
  uintptr_t end = start + length;
  uintptr_t first = (start + page - 1) / page * page;
  uintptr_t last = end / page * page;
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

std::unique_ptr<FileMapping> MapFileCopyOnWrite(const std::string& path, uint64_t offset, uint64_t length) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  bool sized = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && offset <= static_cast<uint64_t>(info.st_size);
  uint64_t rest = sized ? static_cast<uint64_t>(info.st_size) - offset : 0;
  if (length == 0) length = rest;
  if (!sized || length == 0 || length > rest || length > SIZE_MAX - PageSize()) {
    close(fd);
    return nullptr;
  }
  // mmap needs a page-aligned offset, so the mapping starts at the page below: offset 5000 maps
  // from 4096 with a lead of 904.
  uint64_t lead = offset % PageSize();
  size_t baseLength = static_cast<size_t>(length + lead);
  void* base = mmap(nullptr, baseLength, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, static_cast<off_t>(offset - lead));
  close(fd);  // the mapping keeps the file
  if (base == MAP_FAILED) return nullptr;
  return std::unique_ptr<FileMapping>(
      new FileMapping(base, baseLength, static_cast<uint8_t*>(base) + lead, static_cast<size_t>(length)));
}

std::unique_ptr<FileMapping> MapProgramBytesCopyOnWrite(const void* bytes, size_t length) {
  // The loader's mapping of the program that holds the bytes names the file and its offset.
  FILE* maps = std::fopen("/proc/self/maps", "re");
  // Zero is refused here because MapFileCopyOnWrite takes it to mean the rest of the file.
  if (!maps || length == 0) {
    if (maps) std::fclose(maps);
    return nullptr;
  }
  uintptr_t at = reinterpret_cast<uintptr_t>(bytes);
  std::unique_ptr<FileMapping> mapping;
  char line[4096];
  while (std::fgets(line, sizeof line, maps)) {
    uintptr_t start = 0, end = 0;
    uint64_t fileOffset = 0;
    int pathAt = 0;
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %*s %" SCNx64 " %*s %*s %n", &start, &end, &fileOffset,
                    &pathAt) < 3)
      continue;
    if (at < start || at >= end || length > end - at) continue;
    char* path = line + pathAt;
    path[std::strcspn(path, "\n")] = '\0';
    if (path[0] != '/') break;  // anonymous or special: not read from a file
    mapping = MapFileCopyOnWrite(path, fileOffset + (at - start), length);
    break;
  }
  std::fclose(maps);
  // The file must still hold what was loaded: compare both ends (touching only two pages).
  size_t probe = length < 64 ? length : 64;
  // Below 128 bytes the two probes overlap: a length of 100 compares bytes 0-63 and 36-99.
  if (mapping && (std::memcmp(mapping->Data(), bytes, probe) != 0 ||
                  std::memcmp(mapping->Data() + length - probe, static_cast<const uint8_t*>(bytes) + length - probe,
                              probe) != 0))
    mapping.reset();
  return mapping;
}

}  // namespace PlatformFiles
