#include "core/Memory_Manager.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sanitizer/asan_interface.h>

#include "core/Console_Log.h"
#include "core/Message_Box.h"

#if defined(__SANITIZE_ADDRESS__)
#define RUNNER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUNNER_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef RUNNER_ADDRESS_SANITIZER
#define RUNNER_ADDRESS_SANITIZER 0
#endif

namespace {

constexpr uint32_t kMarker1 = 0xDEADC0DEu;
constexpr uint32_t kMarker2 = 0xBAADB00Bu;
constexpr uint32_t kSizeMask = 0x7FFFFFFFu;
constexpr size_t kHeaderSize = 16;
// The size word keeps 31 bits: larger requests are refused, never truncated.
constexpr size_t kMaxBlock = 0x7FFFFFFFu;
// Blocks holding at least this much are grown by the standard allocator itself.
constexpr size_t kMoveInPlaceFrom = 256 * 1024;

std::atomic<int64_t> g_bytesInUse{0};
std::atomic<int64_t> g_blocksInUse{0};
std::atomic<uint64_t> g_limit{0};
void (*g_exitCleanup)() = nullptr;

struct Header {
  uint32_t size;
  uint32_t marker1;
  uint32_t marker2;
  uint32_t slack;  // bytes held past size by a grown block; 0 for a fresh one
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
  size_t held = (h->size & kSizeMask) + h->slack;
  ASAN_UNPOISON_MEMORY_REGION(pointer, held);
  g_bytesInUse -= static_cast<int64_t>(held);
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
  Header* h = HeaderOf(pointer);
  size_t old = h->size & kSizeMask;
  if (old >= size) {
    h->size = static_cast<uint32_t>(old);  // whatever is written next, no text length is known
    return pointer;
  }
  if (size > kMaxBlock) OutOfMemory();
  auto* bytes = static_cast<uint8_t*>(pointer);
  size_t held = old + h->slack;
  if (size <= held) {
    // Grows into the room kept by an earlier growth.
    ASAN_UNPOISON_MEMORY_REGION(bytes + old, size - old);
    std::memset(bytes + old, 0, size - old);
    h->size = static_cast<uint32_t>(size);
    h->slack = static_cast<uint32_t>(held - size);
    return pointer;
  }
  // Callers grow their arrays a few slots at a time; a move that at least doubles what the block
  // holds makes a run of such growths cost linear time in all.
  size_t reserve = std::min(std::max(size, held * 2), kMaxBlock);
  uint8_t* raw;
  if (held >= kMoveInPlaceFrom) {
    // The system remaps a block this large instead of copying it into fresh pages (it may then
    // stay where it is).
    ASAN_UNPOISON_MEMORY_REGION(bytes + old, held - old);
    raw = static_cast<uint8_t*>(std::realloc(h, reserve + kHeaderSize));
    if (!raw) OutOfMemory();
    g_bytesInUse += static_cast<int64_t>(reserve - held);
  } else {
    raw = static_cast<uint8_t*>(std::malloc(reserve + kHeaderSize));
    if (!raw) OutOfMemory();
    std::memcpy(raw + kHeaderSize, pointer, old);
    g_bytesInUse += static_cast<int64_t>(reserve);
    g_blocksInUse += 1;
    Free(pointer);
  }
  Header header{static_cast<uint32_t>(size), kMarker1, kMarker2, static_cast<uint32_t>(reserve - size)};
  std::memcpy(raw, &header, sizeof header);
  uint8_t* grown = raw + kHeaderSize;
  std::memset(grown + old, 0, size - old);
  // The reserve is not part of the block: the address sanitizer still reports reads past size.
  ASAN_POISON_MEMORY_REGION(grown + size, reserve - size);
  return grown;
}

void ReAllocHeld(void** holder, size_t size, const char* file, int line) {
  *holder = ReAlloc(*holder, size, file, line);
}

void ReportUsage() {
  int64_t bytes = g_bytesInUse.load();
  g_pConsoleOutput->Log("Total memory used = %d(0x%08lx) bytes\n", static_cast<int>(bytes),
                        static_cast<unsigned long>(bytes));
}

void OnMainLoop() {}
void NextFrame() {}

void SetLimit(uint64_t bytes) { g_limit = bytes; }

bool CanHave(uint64_t bytes) {
  uint64_t limit = g_limit.load();
  if (limit != 0) {
    auto used = static_cast<uint64_t>(std::max<int64_t>(g_bytesInUse.load(), 0));
    if (used > limit || bytes > limit - used) return false;
  }
#if RUNNER_ADDRESS_SANITIZER
  // The sanitizer's allocator ends the process itself when a request cannot be met.
  return true;
#else
  if (bytes > SIZE_MAX - kHeaderSize) return false;
  // The system is asked for the whole amount at once; it hands out untouched pages, so nothing
  // is filled and the probe costs no time.
  void* probe = std::malloc(static_cast<size_t>(bytes));
  std::free(probe);
  return probe != nullptr || bytes == 0;
#endif
}

int64_t BytesInUse() { return g_bytesInUse.load(); }
int64_t BlocksInUse() { return g_blocksInUse.load(); }

void SetExitCleanup(void (*cleanup)()) { g_exitCleanup = cleanup; }

void OutOfMemory() {
  MessageBox_ShowFatal("Out of Memory!", "Fatal Memory Error");
  if (g_exitCleanup) g_exitCleanup();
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
