// Tracked allocator: every engine module takes its strings, arrays and tables from here.
// Each block carries a 16-byte header {size, 0xDEADC0DE, 0xBAADB00B, 0} in front of it; a block
// that ReAlloc grew keeps in the last word the bytes it holds in reserve past its size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace MemoryManager {

void* Alloc(size_t size, const char* sourceFile, int sourceLine, bool clear);
void Free(void* pointer);
// Grows a block (never shrinks); bytes past the old size are zero. A block that has to move takes
// at least twice what it held and keeps the rest in reserve for later growth, so that growing a
// block step by step takes linear time.
void* ReAlloc(void* pointer, size_t size, const char* sourceFile, int sourceLine);
// ReAlloc of the pointer kept in *holder, storing the result back.
void ReAllocHeld(void** holder, size_t size, const char* sourceFile, int sourceLine);
// Inline: the array paths of the interpreter ask for it on every append.
inline size_t GetSize(const void* pointer) {
  if (!pointer) return 0;
  uint32_t size;
  std::memcpy(&size, static_cast<const uint8_t*>(pointer) - 16, sizeof size);
  return size & 0x7FFFFFFFu;
}
bool IsManaged(const void* pointer);

// A block holding a text whose length is exactly its size less one can say so, so that appending
// to the text needs no scan of it. Growing the block forgets the mark (ReAlloc sets a new size),
// and so must anything that writes a shorter text into it in place.
constexpr uint32_t kTextLengthMark = 0x80000000u;
inline void MarkTextLength(void* block) {
  uint32_t size;
  std::memcpy(&size, static_cast<uint8_t*>(block) - 16, sizeof size);
  size |= kTextLengthMark;
  std::memcpy(static_cast<uint8_t*>(block) - 16, &size, sizeof size);
}
inline void ForgetTextLength(void* block) {
  uint32_t size;
  std::memcpy(&size, static_cast<uint8_t*>(block) - 16, sizeof size);
  size &= ~kTextLengthMark;
  std::memcpy(static_cast<uint8_t*>(block) - 16, &size, sizeof size);
}
// The length of a marked text block's text, or false for a block without the mark.
inline bool MarkedTextLength(const void* block, size_t* length) {
  uint32_t size;
  std::memcpy(&size, static_cast<const uint8_t*>(block) - 16, sizeof size);
  if ((size & kTextLengthMark) == 0 || (size & ~kTextLengthMark) == 0) return false;
  *length = (size & ~kTextLengthMark) - 1;
  return true;
}
void ReportUsage();
void OnMainLoop();
void NextFrame();

// Whether this many more bytes can be had: within the limit (0, the default, sets none) and, as
// far as the system tells without touching them, available. Structures that fill many blocks ask
// before they start, so that an impossible size fails at once.
void SetLimit(uint64_t bytes);
bool CanHave(uint64_t bytes);

int64_t BytesInUse();
int64_t BlocksInUse();

// Shows "Out of Memory!", runs the exit cleanup and exits with -1, without the process's exit
// handlers. Never returns.
[[noreturn]] void OutOfMemory();
// What must be done before that exit all the same (none by default; the program hands it down).
void SetExitCleanup(void (*cleanup)());

}  // namespace MemoryManager

// Convenience forms that pass the calling place.
#define MEM_ALLOC(size, clear) MemoryManager::Alloc((size), __FILE__, __LINE__, (clear))
#define MEM_REALLOC(ptr, size) MemoryManager::ReAlloc((ptr), (size), __FILE__, __LINE__)

// Copies a zero-terminated text into a new block (null stays null).
char* MemoryManager_StrDup(const char* text);

// Shows a UTF-8 text in the top-most message box (dialog service); used for fatal start-up messages.
void Common_ShowMessageBox(const char* text);
