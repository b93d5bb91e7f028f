// Files and folders through the sandbox, file searches, file names, programs, the command line
// and the environment.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Console_Log.h"
#include "library/File_System.h"
#include "library/Function_File.h"
#include "library/Function_File_Args.h"
#include "library/LoadSave_Files.h"
#include "library/LoadSave_Paths.h"
#include "platform/files/Platform_Files.h"

namespace {

constexpr int kAttrMask = 55;  // read-only, hidden, system, folder, archive
constexpr int kAttrDirectory = 16;
// Copies go in blocks of 64 KB: a tenth of the system calls of 4 KB blocks for the same bytes.
constexpr size_t kCopyBlock = 64 * 1024;
// A source of unknown size is held in memory before it is written: at most as much as the
// largest whole file the runner reads (its sizes are 32-bit).
constexpr size_t kMaxUnmeasuredCopy = INT32_MAX;

struct FileSearch {
  std::vector<std::string> names;
  size_t index = 0;
  bool active = false;
};
FileSearch g_search;

// Where a file is read from: the save area's copy first, then the game's folder; empty when
// it is in neither.
std::string ExistingPath(const char* name) {
  if (LoadSave_ExistsInSaveArea(name)) return LoadSave_WritePath(name);
  if (LoadSave_ExistsInBundle(name)) return LoadSave_ReadPath(name);
  return std::string();
}

void SearchInto(const std::string& patternPath, int wanted) {
  if (patternPath.empty()) return;
  size_t slash = patternPath.find_last_of('/');
  std::string folder = patternPath.substr(0, slash);
  std::string mask = patternPath.substr(slash + 1);
  for (const PlatformFiles::FoundEntry& e : PlatformFiles::FindEntries(folder, mask)) {
    int attributes = e.attributes & kAttrMask;
    bool keep = (attributes & kAttrDirectory) ? (wanted & kAttrDirectory) != 0
                                              : (wanted & ~kAttrDirectory) == 0 || (wanted & attributes) != 0;
    if (!keep || e.name == "." || e.name == "..") continue;
    bool seen = false;
    for (const std::string& n : g_search.names) seen = seen || n == e.name;
    if (!seen) g_search.names.push_back(e.name);
  }
}

// Why reading a copy's source failed (empty while it has not), told apart from the writing's.
struct SourceFailure {
  std::string why;
  int Note(int error) {
    why = std::strerror(error);
    return error;
  }
};

// The size of a source whose end can be sought (a file), -1 for one whose size is known only
// once it is read (a pipe). The source is left at its start.
long MeasuredSize(FILE* from) {
  if (std::fseek(from, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(from);
  if (size < 0 || std::fseek(from, 0, SEEK_SET) != 0) return -1;
  return size;
}

// Writes at most length bytes of from to fd in blocks: what the source gives, fewer when it
// has shrunk meanwhile. 0, or errno.
int CopyBytes(FILE* from, size_t length, int fd, SourceFailure* failure) {
  std::vector<char> block(std::min(length, kCopyBlock));
  while (length > 0) {
    errno = 0;
    size_t n = std::fread(block.data(), 1, std::min(length, block.size()), from);
    if (n == 0) return std::ferror(from) ? failure->Note(errno ? errno : EIO) : 0;
    if (int error = PlatformFiles::WriteBytes(fd, block.data(), n)) return error;
    length -= n;
  }
  return 0;
}

// What a source of unknown size gave, held in blocks as they were read: nothing read is moved
// or cleared again however long the source runs.
struct HeldBytes {
  std::vector<std::unique_ptr<char[]>> blocks;
  size_t size = 0;

  int WriteTo(int fd) const {
    size_t left = size;
    for (const auto& block : blocks) {
      size_t n = std::min(left, kCopyBlock);
      if (int error = PlatformFiles::WriteBytes(fd, block.get(), n)) return error;
      left -= n;
    }
    return 0;
  }
};

// Reads all a source of unknown size gives, up to the largest whole file the runner reads.
// 0, or errno.
int ReadWhole(FILE* from, HeldBytes* held, SourceFailure* failure) {
  while (true) {
    size_t at = held->size % kCopyBlock;
    if (at == 0) held->blocks.push_back(std::make_unique_for_overwrite<char[]>(kCopyBlock));
    errno = 0;
    size_t n = std::fread(held->blocks.back().get() + at, 1, kCopyBlock - at, from);
    held->size += n;
    if (held->size > kMaxUnmeasuredCopy) return failure->Note(EFBIG);
    if (n == 0) return std::ferror(from) ? failure->Note(errno ? errno : EIO) : 0;
  }
}

// Writes the copy of the open source as one whole file at dest: it replaces the destination
// only once complete, and where no replacement can be made it is written in place only once
// room for it is shown. A source of unknown size is read whole first, so that its length is
// known as every whole file's is. False with why (the writing's reason) or failure set.
bool CopyWhole(FILE* from, const std::string& dest, std::string* why, SourceFailure* failure) {
  long size = MeasuredSize(from);
  if (size >= 0) {
    auto length = static_cast<size_t>(size);
    return LoadSave_WriteFileFrom(dest, length, [&](int fd) { return CopyBytes(from, length, fd, failure); }, why);
  }
  std::clearerr(from);
  HeldBytes held;
  if (ReadWhole(from, &held, failure) != 0) return false;
  return LoadSave_WriteFileFrom(dest, held.size, [&](int fd) { return held.WriteTo(fd); }, why);
}

}  // namespace

void Function_FileSystem_Reset() { g_search = FileSearch{}; }

void file_exists(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const char* name = FileArg_Text(argc, args, 0);
  result.real = LoadSave_ExistsInSaveArea(name) || LoadSave_ExistsInBundle(name) ? 1 : 0;
}

void file_delete(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const char* name = FileArg_Text(argc, args, 0);
  if (LoadSave_ExistsInSaveArea(name)) std::remove(LoadSave_WritePath(name).c_str());
}

void file_rename(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const char* from = FileArg_Text(argc, args, 0);
  std::string to = LoadSave_WritePath(FileArg_Text(argc, args, 1));
  // As on the platform the games were made for, an existing file is never replaced.
  if (LoadSave_ExistsInSaveArea(from) && !to.empty() && PlatformFiles::KindOf(to) == PlatformFiles::PathKind::Missing)
    std::rename(LoadSave_WritePath(from).c_str(), to.c_str());
}

void file_copy(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  FileResult_Real(result, -1);
  const char* sourceName = FileArg_Text(argc, args, 0);
  std::string source = ExistingPath(sourceName);
  const char* destName = FileArg_Text(argc, args, 1);
  std::string dest = LoadSave_WritePath(destName);
  FILE* from = source.empty() ? nullptr : std::fopen(source.c_str(), "rbe");
  if (!from) {
    g_pConsoleOutput->Log("Unable to open source file %s\n", sourceName ? sourceName : "");
    return;
  }
  // Opening the destination would empty the source when both are one file.
  if (PlatformFiles::SameFile(source, dest)) {
    std::fclose(from);
    result.real = 0;
    return;
  }
  std::string why;
  SourceFailure failure;
  bool ok = CopyWhole(from, dest, &why, &failure);
  std::fclose(from);
  if (!ok && !failure.why.empty()) {
    g_pConsoleOutput->Log("Error reading file %s: %s\n", source.c_str(), failure.why.c_str());
    // A destination written in place is told what became of it.
    if (!why.empty() && why != failure.why) g_pConsoleOutput->Log("Error writing file %s: %s\n", dest.c_str(), why.c_str());
  } else if (!ok) {
    if (dest.empty()) why = LoadSave_WhyNoPath(destName, true);
    g_pConsoleOutput->Log("Error writing file %s: %s\n", dest.empty() ? (destName ? destName : "") : dest.c_str(),
                          why.c_str());
  }
  result.real = ok ? 0 : -1;
}

void directory_exists(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const char* name = FileArg_Text(argc, args, 0);
  result.real = Directory_Exists(LoadSave_WritePath(name).c_str()) || Directory_Exists(LoadSave_ReadPath(name).c_str());
}

void directory_create(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  std::string path = LoadSave_WritePath(FileArg_Text(argc, args, 0));
  if (!path.empty()) Directory_Create(path.c_str());
}

void file_find_first(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  FileResult_Text(result, "");
  g_search = FileSearch{};
  const char* mask = FileArg_Text(argc, args, 0);
  int wanted = Convert::TruncToInt32(FileArg_Real(argc, args, 1));
  SearchInto(LoadSave_WritePath(mask), wanted);
  SearchInto(LoadSave_ReadPath(mask), wanted);
  if (g_search.names.empty()) return;
  g_search.active = true;
  FileResult_Text(result, g_search.names[0].c_str());
}

void file_find_next(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  FileResult_Text(result, "");
  if (!g_search.active) return;
  if (g_search.index < g_search.names.size()) g_search.index++;
  if (g_search.index < g_search.names.size()) FileResult_Text(result, g_search.names[g_search.index].c_str());
}

void file_find_close(ScriptValue&, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  if (g_search.active) g_search = FileSearch{};
}

void file_attributes(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  std::string path = ExistingPath(FileArg_Text(argc, args, 0));
  int bits = path.empty() ? -1 : PlatformFiles::Attributes(path);
  result.real = bits < 0 ? 0 : (bits & kAttrMask);
}

void filename_name(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  FileResult_TakeText(result, File_GetName(FileArg_Text(argc, args, 0)));
}

void filename_path(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  FileResult_TakeText(result, File_GetDirectory(FileArg_Text(argc, args, 0)));
}

void filename_dir(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  char* folder = File_GetDirectory(FileArg_Text(argc, args, 0));
  size_t n = std::strlen(folder);
  if (n > 0 && (folder[n - 1] == '\\' || folder[n - 1] == '/')) folder[n - 1] = '\0';
  FileResult_TakeText(result, folder);
}

void filename_drive(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  FileResult_TakeText(result, File_GetDrive(FileArg_Text(argc, args, 0)));
}

void filename_ext(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  FileResult_TakeText(result, File_GetExtension(FileArg_Text(argc, args, 0)));
}

void filename_change_ext(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const char* name = FileArg_Text(argc, args, 0);
  const char* extension = FileArg_Text(argc, args, 1);
  if (!name || !extension) {
    FileResult_Text(result, "");
    return;
  }
  std::string n = name;
  size_t dot = n.find_last_of('.');
  std::string changed = dot == std::string::npos ? n + "." + extension : n.substr(0, dot) + extension;
  FileResult_Text(result, changed.c_str());
}

void execute_program(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const char* program = FileArg_Text(argc, args, 0);
  std::string cwd = PlatformFiles::CurrentDirectory();
  bool ok = File_RunProgram(program, FileArg_Text(argc, args, 1), cwd.c_str(), FileArg_Real(argc, args, 2) >= 0.5);
  if (!ok) g_pConsoleOutput->Log("Cannot execute %s\n", program ? program : "");
  FileResult_Real(result, ok ? 0 : -1);
}

void execute_shell(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const char* program = FileArg_Text(argc, args, 0);
  std::string cwd = PlatformFiles::CurrentDirectory();
  bool ok = File_ShellOpen(program, FileArg_Text(argc, args, 1), cwd.c_str());
  if (!ok) g_pConsoleOutput->Log("Cannot execute %s\n", program ? program : "");
  FileResult_Real(result, ok ? 0 : -1);
}

void parameter_count(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  result.real = static_cast<double>(PlatformFiles::CommandLine().size());
}

void parameter_string(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  std::vector<std::string> line = PlatformFiles::CommandLine();
  int32_t n = FileArg_Round(argc, args, 0);
  std::string text = n >= 0 && static_cast<size_t>(n) < line.size() ? line[static_cast<size_t>(n)].substr(0, 1023) : "";
  FileResult_Text(result, text.c_str());
}

void environment_get_variable(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const char* name = FileArg_Text(argc, args, 0);
  const char* value = name ? std::getenv(name) : nullptr;
  FileResult_Text(result, value ? value : "");
}
