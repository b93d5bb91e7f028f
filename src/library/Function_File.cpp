// Binary and text file slots, the single-file functions and the family's registration.
#include "library/Function_File.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "library/File_System.h"
#include "library/Function_File_Args.h"
#include "library/LoadSave_Files.h"
#include "library/LoadSave_Paths.h"
#include "platform/files/Platform_Files.h"

namespace {

constexpr int kSlots = 32;  // slot 0 is never handed out (binary) or is the single file (text)
constexpr int kMaxLine = 32767;

enum BinaryMode { kBinRead = 0, kBinWrite = 1, kBinReadWrite = 2 };

struct BinarySlot {
  char* path;
  int32_t mode;
  LoadSaveFile* memory;                 // mode 0
  FILE* stream;                         // modes 1 and 2: the writer's stream
  PlatformFiles::WriteStream* writer;   // modes 1 and 2
  bool inUse;
};

enum TextState { kTextFree = 0, kTextReading = 1, kTextWriting = 2 };

struct TextSlot {
  char* text;
  LoadSaveFile* memory;                // slots 1-31 while reading
  FILE* stream;                        // while writing (the writer's), and slot 0 while reading
  PlatformFiles::WriteStream* writer;  // while writing
  int32_t state;
};

BinarySlot g_binary[kSlots];
TextSlot g_textSlots[kSlots];

void Report(const char* message) { Code_Error_Report(message, false); }

BinarySlot* OpenBinarySlot(int argc, ScriptValue* args) {
  int32_t slot = FileArg_Round(argc, args, 0);
  if (slot < 1 || slot >= kSlots || !g_binary[slot].inUse) return nullptr;
  return &g_binary[slot];
}

// Closes a written file. What was written takes an existing file's place only when every write
// succeeded; otherwise the old file stays (a new one is removed) and the console says why.
void FinishWriting(PlatformFiles::WriteStream* writer, bool keep, const char* path) {
  std::string error;
  if (!PlatformFiles::CloseWriteStream(writer, keep, &error))
    g_pConsoleOutput->Log("Error writing file %s: %s\n", path ? path : "", error.c_str());
}

void CloseBinary(BinarySlot& s) {
  if (s.memory) LoadSave_FClose(s.memory);
  if (s.writer) FinishWriting(s.writer, true, s.path);
  s.memory = nullptr;
  s.stream = nullptr;
  s.writer = nullptr;
  MemoryManager::Free(s.path);
  s.path = nullptr;
  s.inUse = false;
}

void CloseText(TextSlot& s) {
  if (s.memory) LoadSave_FClose(s.memory);
  if (s.writer) FinishWriting(s.writer, true, s.text);
  else if (s.stream) std::fclose(s.stream);
  s.memory = nullptr;
  s.stream = nullptr;
  s.writer = nullptr;
  MemoryManager::Free(s.text);
  s.text = nullptr;
  s.state = kTextFree;
}

int FreeTextSlot() {
  for (int i = 1; i < kSlots; ++i)
    if (g_textSlots[i].state == kTextFree) return i;
  return -1;
}

// A free text slot with no name left from before; -1 (reported) when every slot is in use.
int ClaimTextSlot() {
  int slot = FreeTextSlot();
  if (slot < 0) {
    Report("Cannot open another file (maximum exceeded).");
    return -1;
  }
  MemoryManager::Free(g_textSlots[slot].text);
  g_textSlots[slot].text = nullptr;
  return slot;
}

TextSlot* TextSlotIn(int argc, ScriptValue* args, int32_t state) {
  int32_t slot = FileArg_Round(argc, args, 0);
  if (slot < 1 || slot >= kSlots || g_textSlots[slot].state != state) return nullptr;
  return &g_textSlots[slot];
}

TextSlot* ReadingSlot(int argc, ScriptValue* args) {
  TextSlot* s = TextSlotIn(argc, args, kTextReading);
  if (!s) Report("File is not opened for reading.");
  return s;
}

TextSlot* WritingSlot(int argc, ScriptValue* args) {
  TextSlot* s = TextSlotIn(argc, args, kTextWriting);
  if (!s) Report("File not opened for writing.");
  return s;
}

// The path a read of name uses: the save area's copy first, then the game's folder.
std::string ReadingPath(const char* name) {
  if (LoadSave_ExistsInSaveArea(name)) return LoadSave_WritePath(name);
  if (LoadSave_ExistsInBundle(name)) return LoadSave_ReadPath(name);
  return std::string();
}

// Files opened for writing live in the save area. When the content of a file shipped only in
// the game's folder is to be kept (read-write, append), it is copied there first, so the game's
// folder itself is never written.
std::string SaveAreaCopyPath(const char* name) {
  if (!LoadSave_ExistsInSaveArea(name) && LoadSave_ExistsInBundle(name)) {
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadFromBundle(name, &size);
    if (data) LoadSave_WriteFile(name, data, size);
    MemoryManager::Free(data);
  }
  return LoadSave_WritePath(name);
}

void OpenSingleFileForReading(const std::string& path) {
  TextSlot& s = g_textSlots[0];
  CloseText(s);
  if (path.empty()) return;
  s.stream = PlatformFiles::OpenTextReader(path);
  if (s.stream) s.state = kTextReading;
}

// A text stream for writing the game's file name at path; null, the console saying why, when the
// file does not open (a name that maps to no path names itself).
PlatformFiles::WriteStream* OpenTextWriter(const std::string& path, const char* name, PlatformFiles::WriteKind kind) {
  if (path.empty()) {
    g_pConsoleOutput->Log("Error opening text file %s: %s\n", name ? name : "", LoadSave_WhyNoPath(name, true).c_str());
    return nullptr;
  }
  std::string why;
  PlatformFiles::WriteStream* writer = LoadSave_OpenWriteStream(path, kind, true, &why);
  if (!writer) g_pConsoleOutput->Log("Error opening text file %s: %s\n", path.c_str(), why.c_str());
  return writer;
}

void OpenSingleFileForWriting(const std::string& path, const char* name, PlatformFiles::WriteKind kind) {
  TextSlot& s = g_textSlots[0];
  CloseText(s);
  s.writer = OpenTextWriter(path, name, kind);
  if (!s.writer) return;
  s.stream = PlatformFiles::StreamOf(s.writer);
  s.text = MemoryManager_StrDup(path.c_str());
  s.state = kTextWriting;
}

FILE* SingleFileIn(int32_t state, const char* message) {
  TextSlot& s = g_textSlots[0];
  if (s.state != state || !s.stream) {
    Report(message);
    return nullptr;
  }
  return s.stream;
}

}  // namespace

// ---- binary files ----

void file_bin_open(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  FileResult_Real(result, -1);
  int slot = -1;
  for (int i = 1; i < kSlots && slot < 0; ++i)
    if (!g_binary[i].inUse) slot = i;
  if (slot < 0) {
    Report("Cannot open another file (maximum exceeded).");
    return;
  }
  BinarySlot& s = g_binary[slot];
  MemoryManager::Free(s.path);
  s.path = nullptr;
  const char* name = FileArg_Text(argc, args, 0);
  int32_t mode = FileArg_Round(argc, args, 1);
  if (mode != kBinRead && mode != kBinWrite) mode = kBinReadWrite;

  std::string path;
  if (mode == kBinRead) {
    path = ReadingPath(name);
    if (!path.empty()) s.memory = LoadSave_FOpen(path.c_str(), "rb");
  } else {
    path = mode == kBinWrite ? LoadSave_WritePath(name) : SaveAreaCopyPath(name);
    if (!path.empty()) {
      File_CreateParentFolders(path.c_str());
      // Mode 1 replaces an existing file when it is closed; read-write works on the file itself.
      s.writer = LoadSave_OpenWriteStream(
          path, mode == kBinWrite ? PlatformFiles::WriteKind::Replace : PlatformFiles::WriteKind::Update, false,
          nullptr);
      s.stream = PlatformFiles::StreamOf(s.writer);
    }
  }
  if (!s.memory && !s.stream) {
    g_pConsoleOutput->Log("Error opening binary file %s\n", name ? name : "");
    return;
  }
  s.path = MemoryManager_StrDup(path.c_str());
  s.mode = mode;
  s.inUse = true;
  result.real = slot;
}

namespace {

void SayRewrittenInPlace(const std::string& path, const std::string& why) {
  if (LoadSave_FirstInRun("Binary file " + path + " is rewritten in place"))
    g_pConsoleOutput->Log("Binary file %s is rewritten in place: no replacement can be made (%s)\n", path.c_str(),
                          why.c_str());
}

// Where the slot's new content goes: a replacement beside the file, put in place at the close so
// that the old content stays until then. Where none can be made (no free inode, a folder that
// takes no new names), the file itself is emptied and written from its start, as "wb+" does, and
// the console says so. Null, the console saying why, when neither opens.
PlatformFiles::WriteStream* RewriteStream(BinarySlot& s, const std::string& path) {
  // A read-write file has been written in place so far; its old content stays until the close.
  bool wasInPlace = s.writer != nullptr;
  std::string why = std::strerror(ENOENT);
  if (!path.empty()) {
    File_CreateParentFolders(path.c_str());
    std::string inPlace;
    if (!wasInPlace) {
      auto* writer = PlatformFiles::OpenWriteStream(path, PlatformFiles::WriteKind::Replace, false, &why, &inPlace);
      if (writer && !inPlace.empty()) SayRewrittenInPlace(path, inPlace);
      if (writer) return writer;
    } else {
      // The slot's own stream is emptied rather than a second one opened on the file, whose
      // buffered bytes would reach the file after the new ones.
      if (auto* writer = PlatformFiles::OpenWriteStream(path, PlatformFiles::WriteKind::Whole, false, &why))
        return writer;
      std::string cutError;
      if (PlatformFiles::EmptyFileItself(s.writer, &cutError)) {
        SayRewrittenInPlace(path, why);
        return s.writer;
      }
      why = cutError;
    }
  }
  g_pConsoleOutput->Log("Error rewriting binary file %s: %s\n", s.path ? s.path : "", why.c_str());
  return nullptr;
}

}  // namespace

void file_bin_rewrite(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  BinarySlot* s = OpenBinarySlot(argc, args);
  if (!s) {
    Report("Trying to rewrite unopened file.");
    return;
  }
  // The file is emptied: what the slot wrote so far is dropped, and the new content replaces the
  // old file when the slot is closed.
  if (s->writer && PlatformFiles::EmptyWriteStream(s->writer)) {
    s->mode = kBinWrite;
    return;
  }
  // A file read from the game's folder is rewritten as the save area's copy.
  std::string path = LoadSave_WritePath(s->path);
  PlatformFiles::WriteStream* writer = RewriteStream(*s, path);
  // A slot that cannot be rewritten stays as it was, its file untouched, rather than vanish under
  // the game's later calls.
  if (!writer) return;
  if (writer != s->writer) {
    if (s->memory) LoadSave_FClose(s->memory);
    if (s->writer) FinishWriting(s->writer, true, s->path);
    s->memory = nullptr;
    s->writer = writer;
    s->stream = PlatformFiles::StreamOf(writer);
  }
  MemoryManager::Free(s->path);
  s->path = MemoryManager_StrDup(path.c_str());
  s->mode = kBinWrite;
}

void file_bin_close(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  BinarySlot* s = OpenBinarySlot(argc, args);
  if (!s) {
    Report("Trying to close unopened file.");
    return;
  }
  CloseBinary(*s);
}

void file_bin_size(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  BinarySlot* s = OpenBinarySlot(argc, args);
  if (!s) {
    Report("File is not opened.");
    return;
  }
  if (s->memory) {
    result.real = s->memory->size;
    return;
  }
  long here = std::ftell(s->stream);
  std::fseek(s->stream, 0, SEEK_END);
  result.real = static_cast<double>(std::ftell(s->stream));
  std::fseek(s->stream, here, SEEK_SET);
}

void file_bin_position(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  BinarySlot* s = OpenBinarySlot(argc, args);
  if (!s) {
    Report("File is not opened.");
    return;
  }
  result.real = s->memory ? s->memory->position : static_cast<double>(std::ftell(s->stream));
}

void file_bin_seek(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  BinarySlot* s = OpenBinarySlot(argc, args);
  if (!s) {
    Report("File is not opened.");
    return;
  }
  int32_t position = FileArg_Round(argc, args, 1);
  if (s->memory) LoadSave_FSeek(s->memory, position, 0);
  else std::fseek(s->stream, position, SEEK_SET);  // a negative position fails and changes nothing
}

void file_bin_read_byte(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  BinarySlot* s = OpenBinarySlot(argc, args);
  if (!s) {
    Report("File is not opened.");
    return;
  }
  int c = -1;
  if (s->memory) c = LoadSave_FGetC(s->memory);
  else if (s->mode == kBinReadWrite) c = std::fgetc(s->stream);
  if (c < 0) {
    Report("Error reading byte.");
    return;
  }
  result.real = c;
}

void file_bin_write_byte(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  BinarySlot* s = OpenBinarySlot(argc, args);
  if (!s) {
    Report("File is not opened.");
    return;
  }
  if (!s->stream) return;
  std::fputc(FileArg_Round(argc, args, 1) & 0xFF, s->stream);
}

// ---- text files ----

void file_text_open_from_string(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  FileResult_Real(result, -1);
  int slot = FreeTextSlot();
  if (slot < 0) {
    Report("Cannot open another file (maximum exceeded).");
    return;
  }
  const char* text = FileArg_Text(argc, args, 0);
  if (!text) {
    g_pConsoleOutput->Log("ERROR!!! :: wrong type for filename\n");
    return;
  }
  TextSlot& s = g_textSlots[slot];
  MemoryManager::Free(s.text);
  s.text = MemoryManager_StrDup(text);
  s.memory = LoadSave_FOpenMemory(text, static_cast<int32_t>(std::strlen(text)));
  s.state = kTextReading;
  result.real = slot;
}

void file_text_open_read(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  FileResult_Real(result, -1);
  int slot = ClaimTextSlot();
  if (slot < 0) return;
  TextSlot& s = g_textSlots[slot];
  const char* name = FileArg_Text(argc, args, 0);
  if (!name) {
    g_pConsoleOutput->Log("ERROR!!! :: wrong type for filename\n");
    return;
  }
  std::string path = ReadingPath(name);
  if (path.empty()) {
    g_pConsoleOutput->Log("ERROR!!! :: Failed to open file: %s\n", name);
    return;
  }
  s.memory = LoadSave_FOpen(path.c_str(), "rt");
  if (!s.memory) {
    g_pConsoleOutput->Log("ERROR!!! :: Failed to open file: %s\n", path.c_str());
    return;
  }
  s.text = MemoryManager_StrDup(path.c_str());
  s.state = kTextReading;
  result.real = slot;
}

static void OpenTextForWriting(ScriptValue& result, int argc, ScriptValue* args, PlatformFiles::WriteKind kind) {
  FileResult_Real(result, -1);
  int slot = ClaimTextSlot();
  if (slot < 0) return;
  TextSlot& s = g_textSlots[slot];
  const char* name = FileArg_Text(argc, args, 0);
  bool append = kind == PlatformFiles::WriteKind::Append;
  std::string path = append ? SaveAreaCopyPath(name) : LoadSave_WritePath(name);
  File_CreateParentFolders(path.c_str());
  if (!append) g_pConsoleOutput->Log("Output file is %s\n", path.c_str());
  s.writer = OpenTextWriter(path, name, kind);
  if (!s.writer) return;
  s.stream = PlatformFiles::StreamOf(s.writer);
  s.text = MemoryManager_StrDup(path.c_str());
  s.state = kTextWriting;
  result.real = slot;
}

void file_text_open_write(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  // An existing file is replaced when the slot is closed, so a failed write never costs its content.
  OpenTextForWriting(result, argc, args, PlatformFiles::WriteKind::Replace);
}

void file_text_open_append(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  OpenTextForWriting(result, argc, args, PlatformFiles::WriteKind::Append);
}

void file_text_close(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  int32_t slot = FileArg_Round(argc, args, 0);
  if (slot < 1 || slot >= kSlots) {
    Report("Trying to close unexisting text file.");
    return;
  }
  CloseText(g_textSlots[slot]);
}

void file_text_read_string(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  TextSlot* s = ReadingSlot(argc, args);
  if (!s) return;
  std::string text;
  while (true) {
    int c = LoadSave_FGetC(s->memory);
    if (c < 0) break;
    if (c == '\r' || c == '\n') {
      LoadSave_FSeek(s->memory, -1, 1);  // the line end stays for file_text_readln
      break;
    }
    text += static_cast<char>(c);
  }
  FileResult_Text(result, text.c_str());
}

void file_text_read_real(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  TextSlot* s = ReadingSlot(argc, args);
  if (!s) return;
  double value = 0.0;
  LoadSave_FReadReal(s->memory, &value);
  result.real = value;
}

void file_text_readln(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  TextSlot* s = ReadingSlot(argc, args);
  if (!s) return;
  std::string text;
  while (static_cast<int>(text.size()) < kMaxLine) {
    int c = LoadSave_FGetC(s->memory);
    if (c < 0) break;
    text += static_cast<char>(c);
    if (c == '\n') break;
  }
  FileResult_Text(result, text.c_str());
}

void file_text_eof(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  TextSlot* s = ReadingSlot(argc, args);
  if (s) result.real = LoadSave_FEof(s->memory) ? 1 : 0;
}

void file_text_eoln(ScriptValue& result, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  TextSlot* s = ReadingSlot(argc, args);
  if (s) result.real = LoadSave_FEoln(s->memory) ? 1 : 0;
}

void file_text_write_string(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  TextSlot* s = WritingSlot(argc, args);
  const char* text = FileArg_Text(argc, args, 1);
  if (s && text) std::fputs(text, s->stream);
}

void file_text_write_real(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  TextSlot* s = WritingSlot(argc, args);
  if (s) std::fprintf(s->stream, "%g ", FileArg_Real(argc, args, 1));
}

void file_text_writeln(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  TextSlot* s = WritingSlot(argc, args);
  if (s) std::fputs("\n", s->stream);
}

// ---- the single file (text slot 0), through the sandbox like every other file ----

void file_open_read(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  std::string path = ReadingPath(FileArg_Text(argc, args, 0));
  OpenSingleFileForReading(File_Exists(path.c_str()) ? path : std::string());
}

void file_open_write(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const char* name = FileArg_Text(argc, args, 0);
  std::string path = LoadSave_WritePath(name);
  File_CreateParentFolders(path.c_str());
  OpenSingleFileForWriting(path, name, PlatformFiles::WriteKind::Replace);
}

void file_open_append(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  const char* name = FileArg_Text(argc, args, 0);
  std::string path = SaveAreaCopyPath(name);
  File_CreateParentFolders(path.c_str());
  OpenSingleFileForWriting(path, name, PlatformFiles::WriteKind::Append);
}

void file_close(ScriptValue&, CRunInstance*, CRunInstance*, int, ScriptValue*) { CloseText(g_textSlots[0]); }

void file_eof(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  FILE* f = SingleFileIn(kTextReading, "File is not opened for reading.");
  if (f) result.real = std::feof(f) ? 1 : 0;
}

void file_read_string(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  FILE* f = SingleFileIn(kTextReading, "File not opened for reading.");
  if (!f) return;
  std::string text;
  while (static_cast<int>(text.size()) < kMaxLine) {
    int c = std::fgetc(f);
    if (c == EOF || c == '\r' || c == '\n') break;
    text += static_cast<char>(c);
  }
  FileResult_Text(result, text.c_str());
}

void file_read_real(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  FILE* f = SingleFileIn(kTextReading, "File not opened for reading.");
  if (!f) return;
  double value = 0.0;
  if (std::fscanf(f, "%lf", &value) != 1) value = 0.0;
  result.real = value;
}

void file_readln(ScriptValue& result, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  FILE* f = SingleFileIn(kTextReading, "File not opened for reading.");
  if (!f) return;
  static char line[kMaxLine + 1];
  if (!std::fgets(line, sizeof line, f)) line[0] = '\0';
  FileResult_Text(result, line);
}

void file_write_string(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  FILE* f = SingleFileIn(kTextWriting, "File not opened for writing.");
  const char* text = FileArg_Text(argc, args, 0);
  if (f && text) std::fprintf(f, "%s", text);
}

void file_write_real(ScriptValue&, CRunInstance*, CRunInstance*, int argc, ScriptValue* args) {
  FILE* f = SingleFileIn(kTextWriting, "File not opened for writing.");
  if (f) std::fprintf(f, "%10.4f", FileArg_Real(argc, args, 0));
}

void file_writeln(ScriptValue&, CRunInstance*, CRunInstance*, int, ScriptValue*) {
  FILE* f = SingleFileIn(kTextWriting, "File not opened for writing.");
  if (f) std::fputs("\n", f);
}

// ---- registration and shutdown ----

void Function_File_Init() {
  for (int i = 0; i < kSlots; ++i) {
    g_binary[i] = BinarySlot{};
    g_textSlots[i] = TextSlot{};
  }
  struct Entry {
    const char* name;
    BuiltinRoutine routine;
    int argc;
  };
  static const Entry kEntries[] = {
      {"file_bin_open", file_bin_open, 2},
      {"file_bin_rewrite", file_bin_rewrite, 1},
      {"file_bin_close", file_bin_close, 1},
      {"file_bin_position", file_bin_position, 1},
      {"file_bin_size", file_bin_size, 1},
      {"file_bin_seek", file_bin_seek, 2},
      {"file_bin_read_byte", file_bin_read_byte, 1},
      {"file_bin_write_byte", file_bin_write_byte, 2},
      {"file_text_open_from_string", file_text_open_from_string, 1},
      {"file_text_open_read", file_text_open_read, 1},
      {"file_text_open_write", file_text_open_write, 1},
      {"file_text_open_append", file_text_open_append, 1},
      {"file_text_close", file_text_close, 1},
      {"file_text_read_string", file_text_read_string, 1},
      {"file_text_read_real", file_text_read_real, 1},
      {"file_text_readln", file_text_readln, 1},
      {"file_text_eof", file_text_eof, 1},
      {"file_text_eoln", file_text_eoln, 1},
      {"file_text_write_string", file_text_write_string, 2},
      {"file_text_write_real", file_text_write_real, 2},
      {"file_text_writeln", file_text_writeln, 1},
      {"file_open_read", file_open_read, 1},
      {"file_open_write", file_open_write, 1},
      {"file_open_append", file_open_append, 1},
      {"file_close", file_close, 0},
      {"file_read_string", file_read_string, 0},
      {"file_read_real", file_read_real, 0},
      {"file_readln", file_readln, 0},
      {"file_eof", file_eof, 0},
      {"file_write_string", file_write_string, 1},
      {"file_write_real", file_write_real, 1},
      {"file_writeln", file_writeln, 0},
      {"file_exists", file_exists, 1},
      {"file_delete", file_delete, 1},
      {"file_rename", file_rename, 2},
      {"file_copy", file_copy, 2},
      {"directory_exists", directory_exists, 1},
      {"directory_create", directory_create, 1},
      {"file_find_first", file_find_first, 2},
      {"file_find_next", file_find_next, 0},
      {"file_find_close", file_find_close, 0},
      {"file_attributes", file_attributes, 2},
      {"filename_name", filename_name, 1},
      {"filename_path", filename_path, 1},
      {"filename_dir", filename_dir, 1},
      {"filename_drive", filename_drive, 1},
      {"filename_ext", filename_ext, 1},
      {"filename_change_ext", filename_change_ext, 2},
      {"execute_program", execute_program, 3},
      {"execute_shell", execute_shell, 2},
      {"parameter_count", parameter_count, 0},
      {"parameter_string", parameter_string, 1},
      {"environment_get_variable", environment_get_variable, 1},
      {"registry_write_string", registry_write_string, 2},
      {"registry_write_real", registry_write_real, 2},
      {"registry_read_string", registry_read_string, 1},
      {"registry_read_real", registry_read_real, 1},
      {"registry_exists", registry_exists, 1},
      {"registry_write_string_ext", registry_write_string_ext, 3},
      {"registry_write_real_ext", registry_write_real_ext, 3},
      {"registry_read_string_ext", registry_read_string_ext, 2},
      {"registry_read_real_ext", registry_read_real_ext, 2},
      {"registry_exists_ext", registry_exists_ext, 2},
      {"registry_set_root", registry_set_root, 1},
      {"ini_open_from_string", ini_open_from_string, 1},
      {"ini_open", ini_open, 1},
      {"ini_close", ini_close, 0},
      {"ini_read_string", ini_read_string, 3},
      {"ini_read_real", ini_read_real, 3},
      {"ini_write_string", ini_write_string, 3},
      {"ini_write_real", ini_write_real, 3},
      {"ini_key_exists", ini_key_exists, 2},
      {"ini_section_exists", ini_section_exists, 1},
      {"ini_key_delete", ini_key_delete, 2},
      {"ini_section_delete", ini_section_delete, 1},
      {"http_post_string", http_post_string, 2},
      {"http_get", http_get, 1},
      {"json_encode", json_encode, 1},
      {"json_decode", json_decode, 1},
  };
  for (const Entry& e : kEntries) Code_Function_Register(e.name, e.routine, e.argc);
  // A fatal error ends the process through exit(), past the shutdown steps: the files the game
  // has open are still closed and put in place.
  static const bool closedAtExit = std::atexit(Function_File_Quit) == 0;
  (void)closedAtExit;
}

void Function_File_Quit() {
  for (int i = 1; i < kSlots; ++i)
    if (g_binary[i].inUse) CloseBinary(g_binary[i]);
  // A file written is put in place only when it is closed, so the ones the game left open are
  // closed here rather than left to the C library.
  for (int i = 0; i < kSlots; ++i)
    if (g_textSlots[i].state != kTextFree) CloseText(g_textSlots[i]);
}

void Function_File_Reset() {
  Function_File_Quit();
  Function_FileSystem_Reset();
  Function_FileRegistry_Reset();
}
