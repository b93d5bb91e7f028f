/*
 * Maps names to paths in the game's folder or the save area, reads files whole into memory blocks,
 * and writes them whole. The reads end in LoadSave_ReadFromDisk, and the whole-file writes meet in
 * WriteWhole, which hands the work to PlatformFiles and turns the outcome into a console line or a
 * reason. LoadSaveFile gives stdio-like reading over such a block, with its position as the only
 * state that changes between calls.
 */
#include "library/LoadSave_Files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "core/Console_Log.h"
#include "core/Memory_Manager.h"
#include "library/File_System.h"
#include "library/LoadSave_Paths.h"
#include "platform/files/Platform_Files.h"

namespace {

constexpr size_t kStreamBuffer = 32 * 1024;
// A number token longer than this is not a number anyone wrote; the cap bounds the copy.
constexpr int32_t kMaxNumberToken = 65536;

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Both ends are checked because LoadSave_FSeek can leave the position below zero or past the end.
// Readers must pass this before they index data.
bool InData(const LoadSaveFile* file) { return file->position >= 0 && file->position < file->size; }

FILE* OpenForReading(const char* path) {
  // Opening a folder for reading succeeds on some systems, so folders are turned away first. The
  // "e" in the mode closes the descriptor on exec, so child programs do not inherit it.
  if (!path || !path[0] || PlatformFiles::KindOf(path) == PlatformFiles::PathKind::Directory) return nullptr;
  return std::fopen(path, "rbe");
}

// Size of an open stream; -1 when it cannot be measured or exceeds 32 bits.
long MeasuredSize(FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(f);
  // The limit keeps sizes within the int32_t that callers hold. The seek back leaves the stream at
  // its start, ready for the read.
  if (size < 0 || size > INT32_MAX || std::fseek(f, 0, SEEK_SET) != 0) return -1;
  return size;
}

int32_t SizeAt(const std::string& path) {
  FILE* f = OpenForReading(path.c_str());
  if (!f) return -1;
  long size = MeasuredSize(f);
  std::fclose(f);
  return static_cast<int32_t>(size);
}

}  // namespace

uint8_t* LoadSave_ReadFromDisk(const char* path, int32_t* outSize) {
  FILE* f = OpenForReading(path);
  if (!f) return nullptr;
  // setvbuf has to come before any other operation on the stream, so it precedes the measuring.
  std::setvbuf(f, nullptr, _IOFBF, kStreamBuffer);
  long size = MeasuredSize(f);
  if (size < 0) {
    std::fclose(f);
    return nullptr;
  }
  // An empty file still gets a one-byte block, so a null result means failure and never an empty
  // file.
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(size > 0 ? static_cast<size_t>(size) : 1, true));
  size_t got = std::fread(block, 1, static_cast<size_t>(size), f);
  std::fclose(f);
  // A file that shrank meanwhile gives what was really there.
  if (outSize) *outSize = static_cast<int32_t>(got);
  return block;
}

uint8_t* LoadSave_ReadFromBundle(const char* name, int32_t* outSize) {
  return LoadSave_ReadFromDisk(LoadSave_ReadPath(name).c_str(), outSize);
}

uint8_t* LoadSave_ReadFromSaveArea(const char* name, int32_t* outSize) {
  return LoadSave_ReadFromDisk(LoadSave_WritePath(name).c_str(), outSize);
}

// The save area is chosen by whether its file opens. If the read then fails, the result is null;
// the game's folder is not tried in its place.
uint8_t* LoadSave_ReadFromEither(const char* name, int32_t* outSize) {
  if (LoadSave_ExistsInSaveArea(name)) return LoadSave_ReadFromSaveArea(name, outSize);
  if (LoadSave_ExistsInBundle(name)) return LoadSave_ReadFromBundle(name, outSize);
  return nullptr;
}

bool LoadSave_ExistsInBundle(const char* name) {
  FILE* f = OpenForReading(LoadSave_ReadPath(name).c_str());
  if (f) std::fclose(f);
  return f != nullptr;
}

bool LoadSave_ExistsInSaveArea(const char* name) {
  FILE* f = OpenForReading(LoadSave_WritePath(name).c_str());
  if (f) std::fclose(f);
  return f != nullptr;
}

int32_t LoadSave_SizeInBundle(const char* name) { return SizeAt(LoadSave_ReadPath(name)); }
int32_t LoadSave_SizeInSaveArea(const char* name) { return SizeAt(LoadSave_WritePath(name)); }

bool LoadSave_FirstInRun(const std::string& what) {
  static std::set<std::string> seen;
  // insert reports true only when the text was not in the set yet; the static set lasts for the
  // whole run.
  return seen.insert(what).second;
}

namespace {

void SayWrittenInPlace(const std::string& path, const std::string& why) {
  // An empty reason means that nothing was written in place. The key leaves the reason out, so a
  // second reason for the same path is not told.
  if (!why.empty() && LoadSave_FirstInRun("File " + path + " is written in place"))
    g_pConsoleOutput->Log("File %s is written in place: no replacement can be made (%s)\n", path.c_str(), why.c_str());
}

// Why a whole-file write failed: the system's reason, and where the file was to be written in
// place, what became of it.
std::string FailureText(const std::string& error, const PlatformFiles::InPlaceWrite& inPlace) {
  // Without an in-place reason the system's error says it all; otherwise oldKept decides which
  // fate of the file is added.
  if (inPlace.why.empty()) return error;
  return error + "; no replacement can be made (" + inPlace.why + ")" +
         (inPlace.oldKept ? ", so the old file is kept" : ", and the file is left as far as it was written");
}

bool WriteWhole(const std::string& path, size_t length, const PlatformFiles::FillFile& fill, std::string* error) {
  // An empty path stands for a name that maps to nowhere and fails as a missing file would, before
  // the platform layer is asked. error is written through without a check, so it must not be null.
  if (path.empty()) {
    *error = std::strerror(ENOENT);
    return false;
  }
  PlatformFiles::InPlaceWrite inPlace;
  bool written = PlatformFiles::WriteWholeFileFrom(path, length, fill, error, &inPlace);
  if (written) SayWrittenInPlace(path, inPlace.why);
  else *error = FailureText(*error, inPlace);
  return written;
}

bool WriteWhole(const std::string& path, const void* bytes, int32_t length, std::string* error) {
  // Null bytes are accepted with length 0, which writes an empty file. The negative check must
  // come before the cast to size_t, which would turn -1 into a huge length.
  if (length < 0 || (!bytes && length > 0)) {
    *error = std::strerror(EINVAL);
    return false;
  }
  auto size = static_cast<size_t>(length);
  return WriteWhole(path, size, [&](int fd) { return PlatformFiles::WriteBytes(fd, bytes, size); }, error);
}

}  // namespace

bool LoadSave_WriteFile(const char* name, const void* bytes, int32_t length) {
  std::string path = LoadSave_WritePath(name);
  // WriteWhole creates no folders itself, so the parents must exist before it runs.
  if (!path.empty()) File_CreateParentFolders(path.c_str());
  std::string error;
  if (WriteWhole(path, bytes, length, &error)) return true;
  // For a name without a path, the plain "no such file" reason is replaced by the mapping's own
  // explanation, and the console line shows the name instead of the path.
  if (path.empty()) error = LoadSave_WhyNoPath(name, true);
  g_pConsoleOutput->Log("Error writing file %s: %s\n", path.empty() ? (name ? name : "") : path.c_str(),
                        error.c_str());
  return false;
}

bool _WriteFile(const char* path, const void* bytes, int32_t length) {
  // A name that maps to nothing gives the empty path, which opens as no file does.
  std::string error;
  if (WriteWhole(path ? path : "", bytes, length, &error)) return true;
  std::fprintf(stderr, "_WriteFile: %s\n", error.c_str());
  return false;
}

// why must point to a string, since a failure is stored through it unchecked.
bool LoadSave_WriteFileFrom(const std::string& path, size_t length, const PlatformFiles::FillFile& fill,
                            std::string* why) {
  return WriteWhole(path, length, fill, why);
}

PlatformFiles::WriteStream* LoadSave_OpenWriteStream(const std::string& path, PlatformFiles::WriteKind kind, bool text,
                                                     std::string* why) {
  // The in-place reason is kept apart from why, so that a stream opened in place can be announced
  // without looking like a failure.
  std::string inPlace;
  PlatformFiles::WriteStream* writer = PlatformFiles::OpenWriteStream(path, kind, text, why, &inPlace);
  SayWrittenInPlace(path, inPlace);
  return writer;
}

LoadSaveFile* LoadSave_FOpen(const char* name, const char* mode) {
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadFromBundle(name, &size);
  // The second place is tried whenever the first read gives nothing, so a game file that exists
  // but cannot be read also falls through to the save area.
  if (!data) data = LoadSave_ReadFromSaveArea(name, &size);
  if (!data) return nullptr;
  auto* file = static_cast<LoadSaveFile*>(MEM_ALLOC(sizeof(LoadSaveFile), true));
  file->data = data;
  file->size = size;
  file->position = 0;
  // Only the starting position moves: the mark stays in the data and in size, LoadSave_FTell
  // starts at 3, and a seek to 0 goes back to the mark.
  if (mode && std::strchr(mode, 't') && size > 2 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
    file->position = 3;
  return file;
}

LoadSaveFile* LoadSave_FOpenMemory(const void* bytes, int32_t length) {
  // A negative length counts as empty. bytes is read only for a positive length, so it may be null
  // otherwise.
  if (length < 0) length = 0;
  auto* file = static_cast<LoadSaveFile*>(MEM_ALLOC(sizeof(LoadSaveFile), true));
  file->data = static_cast<uint8_t*>(MEM_ALLOC(length > 0 ? static_cast<size_t>(length) : 1, true));
  if (length > 0) std::memcpy(file->data, bytes, static_cast<size_t>(length));
  file->size = length;
  return file;
}

void LoadSave_FClose(LoadSaveFile* file) {
  if (!file) return;
  MemoryManager::Free(file->data);
  MemoryManager::Free(file);
}

int32_t LoadSave_FTell(const LoadSaveFile* file) { return file->position; }

int32_t LoadSave_FSeek(LoadSaveFile* file, int32_t offset, int whence) {
  int32_t old = file->position;
  int64_t next = old;
  // Sums are made in 64 bits so they cannot overflow. Whence 2 subtracts, unlike fseek: with size
  // 100, offset 10 goes to 90. Any other whence leaves the position alone.
  if (whence == 0) next = offset;
  else if (whence == 1) next = static_cast<int64_t>(old) + offset;
  else if (whence == 2) next = static_cast<int64_t>(file->size) - offset;
  // Kept in 32 bits without wrapping round into the data.
  if (next > INT32_MAX) next = INT32_MAX;
  if (next < INT32_MIN) next = INT32_MIN;
  file->position = static_cast<int32_t>(next);
  return old;
}

// True as soon as the position reaches the end, without a failed read first as C's feof needs. A
// negative position is not the end.
bool LoadSave_FEof(const LoadSaveFile* file) { return file->position >= file->size; }

bool LoadSave_FEoln(const LoadSaveFile* file) {
  // The end of the data counts as a line end, so a last line without one still finishes. The
  // negative test then guards the indexing below.
  if (file->position >= file->size) return true;
  if (file->position < 0) return false;
  uint8_t c = file->data[file->position];
  return c == '\r' || c == '\n';
}

int LoadSave_FGetC(LoadSaveFile* file) {
  int c = InData(file) ? file->data[file->position] : -1;
  // The position moves even when nothing was read, but stops at the largest int32_t rather than
  // overflowing.
  if (file->position < INT32_MAX) file->position++;
  return c;
}

int LoadSave_FReadReal(LoadSaveFile* file, double* out) {
  *out = 0.0;
  while (InData(file) && IsSpace(file->data[file->position])) file->position++;
  // The skipped white space stays consumed even when no number follows.
  if (!InData(file)) return 0;
  // strtod stops at the first blank, so the token up to one is all it can take; the data holds
  // no terminator, so the token is copied into one that does.
  int32_t end = file->position;
  // The token also ends at a zero byte, where strtod would stop anyway.
  while (end < file->size && end - file->position < kMaxNumberToken && !IsSpace(file->data[end]) && file->data[end])
    ++end;
  std::string token(reinterpret_cast<const char*>(file->data + file->position),
                    static_cast<size_t>(end - file->position));
  char* stop = nullptr;
  double value = std::strtod(token.c_str(), &stop);
  // From "  12.5abc" two blanks are skipped, strtod takes 4 characters, and the position is left
  // on the a. The result is 4: the blanks are not counted.
  int taken = static_cast<int>(stop - token.c_str());
  if (taken == 0) return 0;
  *out = value;
  file->position += taken;
  return taken;
}

int32_t LoadSave_FRead(void* destination, int32_t elementSize, int32_t count, LoadSaveFile* file) {
  if (elementSize <= 0 || count <= 0 || !InData(file)) return 0;
  // Multiplied in 64 bits: 65536 elements of 65536 bytes would wrap to 0 in 32.
  int64_t n = static_cast<int64_t>(elementSize) * count;
  int64_t left = file->size - file->position;
  if (n > left) n = left;
  std::memcpy(destination, file->data + file->position, static_cast<size_t>(n));
  file->position += static_cast<int32_t>(n);
  // This is a count of bytes, not of elements as fread returns, and the last element may be
  // partial: 3 elements of 4 bytes with 10 bytes left copy 10.
  return static_cast<int32_t>(n);
}
