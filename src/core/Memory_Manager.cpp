#include "core/Memory_Manager.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/Console_Log.h"
#include "core/Message_Box.h"

namespace {

constexpr uint32_t kMarker1 = 0xDEADC0DEu;
constexpr uint32_t kMarker2 = 0xBAADB00Bu;
constexpr uint32_t kSizeMask = 0x7FFFFFFFu;
constexpr size_t kHeaderSize = 16;
// The size word keeps 31 bits: larger requests are refused, never truncated.
constexpr size_t kMaxBlock = 0x7FFFFFFFu;

std::atomic<int64_t> g_bytesInUse{0};
std::atomic<int64_t> g_blocksInUse{0};

struct Header {
  uint32_t size;
  uint32_t marker1;
  uint32_t marker2;
  uint32_t reserved;
};
static_assert(sizeof(Header) == kHeaderSize);

Header* HeaderOf(const void* pointer) {
  return reinterpret_cast<Header*>(static_cast<uint8_t*>(const_cast<void*>(pointer)) - kHeaderSize);
}

void OnNewHandlerFailure() { MemoryManager::OutOfMemory(); }

// Route failures of the standard allocator (operator new) to the same handler.
struct InstallHandler {
  InstallHandler() { std::set_new_handler(OnNewHandlerFailure); }
} g_installHandler;

}  // namespace

namespace MemoryManager {

void* Alloc(size_t size, const char*, int, bool clear) {
  if (size == 0) return nullptr;
  if (size > kMaxBlock) OutOfMemory();
  auto* raw = static_cast<uint8_t*>(std::malloc(size + kHeaderSize));
  if (!raw) OutOfMemory();
  Header header{static_cast<uint32_t>(size), kMarker1, kMarker2, 0};
  std::memcpy(raw, &header, sizeof header);
  g_bytesInUse += static_cast<int64_t>(size);
  g_blocksInUse += 1;
  uint8_t* block = raw + kHeaderSize;
  if (clear) std::memset(block, 0, size);
  return block;
}

// Peeks at the 16 bytes in front of the pointer. For a foreign block those are the standard
// allocator's own chunk header, which is readable memory but outside the block as the address
// sanitizer sees it.
__attribute__((no_sanitize("address"))) bool IsManaged(const void* pointer) {
  if (!pointer) return false;
  const Header* h = HeaderOf(pointer);
  return h->marker1 == kMarker1 && h->marker2 == kMarker2;
}

void Free(void* pointer) {
  if (!pointer) return;
  if (!IsManaged(pointer)) {
    std::free(pointer);
    return;
  }
  Header* h = HeaderOf(pointer);
  g_bytesInUse -= static_cast<int64_t>(h->size & kSizeMask);
  g_blocksInUse -= 1;
  h->marker1 = h->marker2 = 0;  // a second free of the same block is then a foreign pointer
  std::free(h);
}

void* ReAlloc(void* pointer, size_t size, const char* file, int line) {
  if (!pointer) return Alloc(size, file, line, true);
  if (!IsManaged(pointer)) {
    // Not one of ours: callers never pass one; behave like a fresh block with nothing copied.
    return Alloc(size, file, line, true);
  }
  size_t old = GetSize(pointer);
  if (old >= size) return pointer;
  void* grown = Alloc(size, file, line, true);
  std::memcpy(grown, pointer, old);
  Free(pointer);
  return grown;
}

void ReAllocHeld(void** holder, size_t size, const char* file, int line) {
  *holder = ReAlloc(*holder, size, file, line);
}

size_t GetSize(const void* pointer) {
  if (!pointer) return 0;
  return HeaderOf(pointer)->size & kSizeMask;
}

void ReportUsage() {
  int64_t bytes = g_bytesInUse.load();
  g_pConsoleOutput->Log("Total memory used = %d(0x%08lx) bytes\n", static_cast<int>(bytes),
                        static_cast<unsigned long>(bytes));
}

void OnMainLoop() {}
void NextFrame() {}

int64_t BytesInUse() { return g_bytesInUse.load(); }
int64_t BlocksInUse() { return g_blocksInUse.load(); }

void OutOfMemory() {
  MessageBox_ShowFatal("Out of Memory!", "Fatal Memory Error");
  std::_Exit(-1);
}

}  // namespace MemoryManager

char* MemoryManager_StrDup(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(MEM_ALLOC(n, false));
  std::memcpy(copy, text, n);
  return copy;
}
