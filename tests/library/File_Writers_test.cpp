// Every writer of the file family on a full disk, on read-only files and in a save area that
// cannot be written: the old file is never lost, and a failure is said where the family says it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "File_Test_Fixture.h"
#include "library/Buffer_Table.h"
#include "library/Function_Buffer.h"
#include "library/Function_File.h"
#include "library/LoadSave_Files.h"
#include "support/Builtin_Call.h"
#include "support/Fifo_Writer.h"
#include "support/Write_Failures.h"

namespace fs = std::filesystem;
using WriterVal = testsupport::Val;

// The system's calls that wait for the disk, counted on the thread that makes them: the writers
// the game calls must not make any on its thread.
namespace {
thread_local int t_syncCalls = 0;
template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int fsync(int fd) {
  ++t_syncCalls;
  static auto next = Next<int (*)(int)>("fsync");
  return next(fd);
}
extern "C" int fdatasync(int fd) {
  ++t_syncCalls;
  static auto next = Next<int (*)(int)>("fdatasync");
  return next(fd);
}
extern "C" int syncfs(int fd) noexcept {
  ++t_syncCalls;
  static auto next = Next<int (*)(int)>("syncfs");
  return next(fd);
}
extern "C" int sync_file_range(int fd, off64_t offset, off64_t count, unsigned int flags) {
  ++t_syncCalls;
  static auto next = Next<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
  return next(fd, offset, count, flags);
}

namespace {

WriterVal Invoke(BuiltinRoutine routine, std::vector<WriterVal> args = {}) {
  WriterVal result;
  std::vector<ScriptValue> values;
  for (const WriterVal& a : args) values.push_back(a.v);
  routine(result.v, nullptr, nullptr, static_cast<int>(values.size()), values.data());
  return result;
}

// What a writer says where no replacement can be made beside an existing file.
enum class InPlaceLine { Written, Rewritten, None };

// One way of writing a whole file; false when the file did not open.
struct FileWriter {
  const char* label;
  std::function<bool(const char* name, const std::string& bytes)> write;
  bool reportsFailedWrites;  // says so on the console, naming the file (file_copy answers -1 instead)
  bool inPlace = false;      // writes the existing file itself (read-write binary files)
  InPlaceLine line = InPlaceLine::Written;
};

bool WriteText(const char* name, const std::string& bytes) {
  double slot = Invoke(file_text_open_write, {name}).real();
  if (slot < 0) return false;
  Invoke(file_text_write_string, {slot, bytes.c_str()});
  Invoke(file_text_close, {slot});
  return true;
}

bool WriteBinary(const char* name, const std::string& bytes, int mode, bool rewrite) {
  double slot = Invoke(file_bin_open, {name, mode}).real();
  if (slot < 0) return false;
  if (rewrite) Invoke(file_bin_rewrite, {slot});
  for (char c : bytes) Invoke(file_bin_write_byte, {slot, static_cast<unsigned char>(c)});
  Invoke(file_bin_close, {slot});
  return true;
}

bool WriteSingleFile(const char* name, const std::string& bytes) {
  Invoke(file_open_write, {name});
  Invoke(file_write_string, {bytes.c_str()});
  Invoke(file_close);
  return true;
}

const std::vector<FileWriter>& PieceWriters() {
  static const std::vector<FileWriter> writers = {
      {"text", WriteText, true},
      {"binary", [](const char* n, const std::string& b) { return WriteBinary(n, b, 1, false); }, true},
      {"binary read-write", [](const char* n, const std::string& b) { return WriteBinary(n, b, 2, false); }, true,
       true, InPlaceLine::None},
      {"binary rewritten", [](const char* n, const std::string& b) { return WriteBinary(n, b, 2, true); }, true,
       false, InPlaceLine::Rewritten},
      {"single file", WriteSingleFile, true},
  };
  return writers;
}

bool WriteIni(const char* name, const std::string& value) {
  Invoke(ini_open, {name});
  Invoke(ini_write_string, {"section", "key", value.c_str()});
  Invoke(ini_close);
  return true;
}

bool WriteWhole(const char* name, const std::string& bytes) {
  return LoadSave_WriteFile(name, bytes.data(), static_cast<int32_t>(bytes.size()));
}

// The writer of saved games, given the path they map themselves.
bool WriteAtPath(const char* name, const std::string& bytes) {
  return _WriteFile(LoadSave_WritePath(name).c_str(), bytes.data(), static_cast<int32_t>(bytes.size()));
}

bool SaveBuffer(const char* name, const std::string& bytes) {
  double buffer = Invoke(buffer_create, {16, 1, 1}).real();
  Invoke(buffer_write, {buffer, 11, bytes.c_str()});
  Invoke(buffer_save, {buffer, name});
  Invoke(buffer_delete, {buffer});
  return true;
}

// Copies the file "source.dat" of the save area.
bool CopySource(const char* name, const std::string&) { return Invoke(file_copy, {"source.dat", name}).real() == 0; }

// Copies a pipe of the game's folder (the current one) that sends the bytes: a source whose size
// is not known before it is read.
bool CopyPipe(const char* name, const std::string& bytes) {
  testsupport::FifoWriter pipe("pipe.fifo", bytes);
  return Invoke(file_copy, {"pipe.fifo", name}).real() == 0;
}

// The piece-by-piece writers and those that write a whole file at once.
std::vector<FileWriter> EveryWriter() {
  std::vector<FileWriter> writers = PieceWriters();
  writers.push_back({"whole file", WriteWhole, true});
  writers.push_back({"whole file at a path", WriteAtPath, false});  // says why on standard error
  writers.push_back({"ini", WriteIni, true});
  writers.push_back({"buffer_save", SaveBuffer, true});
  writers.push_back({"file_copy", CopySource, false});
  writers.push_back({"file_copy of a pipe", CopyPipe, false});
  return writers;
}

class FileWriters : public FileAreas {
 protected:
  void SetUp() override {
    FileAreas::SetUp();
    Function_File_Reset();
  }
  void TearDown() override {
    Function_File_Reset();
    fs::permissions(save, fs::perms::owner_all);
    FileAreas::TearDown();
  }
  std::vector<std::string> SaveAreaNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(save)) names.push_back(entry.path().filename().string());
    return names;
  }
  static fs::perms Permissions(const std::string& path) { return fs::status(path).permissions(); }
};

const fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

TEST_F(FileWriters, AFileWrittenPieceByPieceReplacesTheOldOneOnlyWhenClosedWhole) {
  Write(save + "/s.txt", "old");
  double text = Invoke(file_text_open_write, {"s.txt"}).real();
  ASSERT_GE(text, 1);
  Invoke(file_text_write_string, {text, "new"});
  Invoke(file_text_writeln, {text});
  EXPECT_EQ(Read(save + "/s.txt"), "old");
  Invoke(file_text_close, {text});
  EXPECT_EQ(Read(save + "/s.txt"), "new\r\n");

  // Read-write works on the file itself; a file only read is left as it was.
  Write(save + "/s.bin", "abc");
  double bin = Invoke(file_bin_open, {"s.bin", 2}).real();
  EXPECT_EQ(Invoke(file_bin_read_byte, {bin}).real(), 'a');
  Invoke(file_bin_seek, {bin, 1});
  Invoke(file_bin_write_byte, {bin, 'X'});
  EXPECT_EQ(Invoke(file_bin_size, {bin}).real(), 3);
  Invoke(file_bin_close, {bin});
  EXPECT_EQ(Read(save + "/s.bin"), "aXc");
  struct stat before {};
  struct stat after {};
  stat((save + "/s.bin").c_str(), &before);
  bin = Invoke(file_bin_open, {"s.bin", 2}).real();
  Invoke(file_bin_read_byte, {bin});
  Invoke(file_bin_close, {bin});
  stat((save + "/s.bin").c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(SaveAreaNames().size(), 2u);
  EXPECT_EQ(output.text.find("Error writing"), std::string::npos);
}

TEST_F(FileWriters, AWriteThatFailsKeepsTheOldFileAndIsReported) {
  const std::string big(20000, 'n');
  for (const FileWriter& writer : PieceWriters()) {
    SCOPED_TRACE(writer.label);
    output.text.clear();
    Write(save + "/s.dat", "old");
    {
      testsupport::FileSizeCap cap(4096);  // a disk that fills up within the write
      ASSERT_TRUE(cap.active());
      EXPECT_TRUE(writer.write("s.dat", big));
    }
    // A file written in place holds what reached it.
    EXPECT_EQ(Read(save + "/s.dat"), writer.inPlace ? std::string(4096, 'n') : "old");
    EXPECT_NE(output.text.find("Error writing file " + save + "/s.dat: File too large\n"), std::string::npos)
        << output.text;
    EXPECT_EQ(SaveAreaNames(), std::vector<std::string>{"s.dat"});  // nothing half-written left
  }

  // file_copy answers -1 and keeps its old destination.
  Write(save + "/source.dat", big);
  Write(save + "/copy.dat", "old");
  {
    testsupport::FileSizeCap cap(4096);
    EXPECT_EQ(Invoke(file_copy, {"source.dat", "copy.dat"}).real(), -1);
  }
  EXPECT_EQ(Read(save + "/copy.dat"), "old");
  EXPECT_EQ(Invoke(file_copy, {"source.dat", "copy.dat"}).real(), 0);
  EXPECT_EQ(Read(save + "/copy.dat"), big);
}

TEST_F(FileWriters, AppendingWritesTheFileItselfAndReportsAFailedWrite) {
  Write(save + "/log.txt", "old");
  double slot = Invoke(file_text_open_append, {"log.txt"}).real();
  ASSERT_GE(slot, 1);
  Invoke(file_text_write_string, {slot, "more"});
  Invoke(file_text_close, {slot});
  EXPECT_EQ(Read(save + "/log.txt"), "oldmore");
  EXPECT_EQ(output.text, "");

  {
    testsupport::FileSizeCap cap(4096);
    slot = Invoke(file_text_open_append, {"log.txt"}).real();
    Invoke(file_text_write_string, {slot, std::string(20000, 'n').c_str()});
    Invoke(file_text_close, {slot});
  }
  EXPECT_EQ(Read(save + "/log.txt").substr(0, 7), "oldmore");
  EXPECT_NE(output.text.find("Error writing file " + save + "/log.txt: File too large\n"), std::string::npos)
      << output.text;
}

TEST_F(FileWriters, AFullFileSystemKeepsWhatWasSavedBefore) {
  // The save area on a file system of 128 KB: a game that saved two small files writes 200 KB
  // to each of them.
  int status = testsupport::RunOnSmallFileSystem(save, 128 * 1024, [&] {
    bool held = WriteText("s.txt", "first") && WriteBinary("s.bin", "first", 1, false);
    const std::string big(200 * 1024, 'n');
    output.text.clear();
    held = WriteText("s.txt", big) && WriteBinary("s.bin", big, 1, false) && held;
    held = held && Read(save + "/s.txt") == "first" && Read(save + "/s.bin") == "first";
    held = held && output.text.find("s.txt: No space left on device\n") != std::string::npos &&
           output.text.find("s.bin: No space left on device\n") != std::string::npos;
    held = held && SaveAreaNames().size() == 2;
    if (!held) std::fprintf(stderr, "console:\n%s", output.text.c_str());
    return held ? 0 : 1;
  });
  if (status == testsupport::kNoSmallFileSystem) GTEST_SKIP() << "no private tmpfs can be mounted here";
  EXPECT_EQ(status, 0);
}

// A read-write file rewritten where no replacement fits beside it. With no free inode the file
// itself is emptied and written, as "wb+" writes it; with no free block the replacement holds
// nothing and the old file stays. Either way the console says so once and the slot goes on
// answering the game's later calls.
TEST_F(FileWriters, ARewriteWithoutRoomForAReplacementSaysSoOnceAndKeepsTheSlot) {
  struct Case {
    const char* label;
    size_t inodes;
    std::string expected;  // the file after the close
    std::string said;      // once on the console
  };
  const Case cases[] = {
      {"no free inode", 16, "new",
       "Binary file " + save + "/s.bin is rewritten in place: no replacement can be made (No space left on device)\n"},
      // The byte written in place before the rewrite stays with the old content.
      {"no free block", 0, "xld content", "Error writing file " + save + "/s.bin: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int status = testsupport::RunOnSmallFileSystem(save, 64 * 1024, [&] {
      Write(save + "/s.bin", "old content");
      // Fill what is left: every inode with empty files, or every block with one file.
      for (int i = 0; c.inodes; ++i) {
        int fd = open((save + "/fill" + std::to_string(i)).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        if (fd < 0) break;
        close(fd);
      }
      if (!c.inodes) {
        int fd = open((save + "/fill").c_str(), O_CREAT | O_WRONLY, 0644);
        const std::string block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
      }
      output.text.clear();
      errors.text.clear();
      double slot = Invoke(file_bin_open, {"s.bin", 2}).real();
      if (slot < 1) return 2;
      Invoke(file_bin_write_byte, {slot, 'x'});
      Invoke(file_bin_rewrite, {slot});
      for (char ch : std::string("new")) Invoke(file_bin_write_byte, {slot, ch});
      double size = Invoke(file_bin_size, {slot}).real();
      Invoke(file_bin_close, {slot});
      std::string text = Read(save + "/s.bin");
      size_t at = output.text.find(c.said);
      bool held = text == c.expected && at != std::string::npos &&
                  output.text.find(c.said, at + 1) == std::string::npos && errors.text.empty() &&
                  (!c.inodes || size == 3);
      if (!held)
        std::fprintf(stderr, "file: %s\nsize: %g\nconsole:\n%s\nerrors:\n%s", text.c_str(), size, output.text.c_str(),
                     errors.text.c_str());
      return held ? 0 : 1;
    }, c.inodes);
    if (status == testsupport::kNoSmallFileSystem) GTEST_SKIP() << "no private tmpfs can be mounted here";
    EXPECT_EQ(status, 0);
  }
}

// A rewrite that can open nothing (a read-only file) says so once and leaves the slot as it was:
// it still reads the untouched file, and closes without a word.
TEST_F(FileWriters, ARewriteThatCannotOpenAnythingLeavesTheSlotAsItWas) {
  Write(save + "/locked.dat", "old");
  fs::permissions(save + "/locked.dat", kReadOnly);
  double slot = Invoke(file_bin_open, {"locked.dat", 0}).real();
  ASSERT_GE(slot, 1);
  Invoke(file_bin_rewrite, {slot});
  EXPECT_EQ(output.text, "Error rewriting binary file " + save + "/locked.dat: Permission denied\n");
  EXPECT_EQ(Invoke(file_bin_read_byte, {slot}).real(), 'o');
  Invoke(file_bin_close, {slot});
  EXPECT_EQ(errors.text, "");
  EXPECT_EQ(Read(save + "/locked.dat"), "old");
}

TEST_F(FileWriters, ReadOnlyFilesAreKeptByEveryWriter) {
  Write(save + "/source.dat", "new");
  std::vector<FileWriter> writers = EveryWriter();
  writers.push_back({"append", [](const char* n, const std::string& b) {
                       double slot = Invoke(file_text_open_append, {n}).real();
                       if (slot < 0) return false;
                       Invoke(file_text_write_string, {slot, b.c_str()});
                       Invoke(file_text_close, {slot});
                       return true;
                     }, true});
  for (const FileWriter& writer : writers) {
    SCOPED_TRACE(writer.label);
    Write(save + "/locked.dat", "old");
    fs::permissions(save + "/locked.dat", kReadOnly);
    writer.write("locked.dat", "new");
    EXPECT_EQ(Read(save + "/locked.dat"), "old");
    EXPECT_EQ(Permissions(save + "/locked.dat"), kReadOnly);
  }
  // The opens refuse the file as they refuse one they cannot write.
  output.text.clear();
  EXPECT_EQ(Invoke(file_text_open_write, {"locked.dat"}).real(), -1);
  EXPECT_EQ(Invoke(file_text_open_append, {"locked.dat"}).real(), -1);
  EXPECT_EQ(Invoke(file_bin_open, {"locked.dat", 1}).real(), -1);
  EXPECT_EQ(Invoke(file_bin_open, {"locked.dat", 2}).real(), -1);
  const std::string refused = "Error opening text file " + save + "/locked.dat: Permission denied\n";
  EXPECT_EQ(output.text, "Output file is " + save + "/locked.dat\n" + refused + refused +
                             "Error opening binary file locked.dat\nError opening binary file locked.dat\n");
  EXPECT_EQ(Invoke(file_copy, {"source.dat", "locked.dat"}).real(), -1);
  EXPECT_EQ(Read(save + "/locked.dat"), "old");
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Where an existing file can get no replacement beside it (no free inode, a save folder that
// takes no new names), every writer writes the file itself: it ends as it ends where there is
// room, and the console says so once. A new file cannot be made there, and each writer says so.
TEST_F(FileWriters, WhereNoReplacementCanBeMadeEveryWriterWritesTheFileItself) {
  const std::string old = "old content, longer than the new";
  const std::vector<FileWriter> writers = EveryWriter();
  // What each writer leaves over an existing file where there is room.
  Write(save + "/source.dat", "copied");
  std::vector<std::string> expected;
  for (const FileWriter& writer : writers) {
    Write(save + "/kept.dat", old);
    writer.write("kept.dat", "new");
    expected.push_back(Read(save + "/kept.dat"));
  }
  for (const testsupport::NoNewFiles& c : testsupport::kNoNewFiles) {
    SCOPED_TRACE(c.label);
    int status = testsupport::RunOnSmallFileSystem(save, 1024 * 1024, [&] {
      auto name = [](const char* stem, size_t i) { return stem + std::to_string(i) + ".dat"; };
      Write(save + "/source.dat", "copied");
      for (size_t i = 0; i < writers.size(); ++i) Write(save + "/" + name("kept", i), old);
      c.Make(save);
      testsupport::ObeyPermissions obey;
      if (!obey.active()) return 2;
      int failures = 0;
      for (size_t i = 0; i < writers.size(); ++i) {
        const FileWriter& writer = writers[i];
        const std::string path = save + "/" + name("kept", i);
        output.text.clear();
        errors.text.clear();
        writer.write(name("kept", i).c_str(), "new");
        std::string line = writer.line == InPlaceLine::Rewritten ? "Binary file " + path + " is rewritten in place"
                                                                 : "File " + path + " is written in place";
        line += std::string(": no replacement can be made (") + c.reason + ")\n";
        bool held = Read(path) == expected[i] && errors.text.empty() &&
                    Occurrences(output.text, "in place") == (writer.line == InPlaceLine::None ? 0u : 1u) &&
                    (writer.line == InPlaceLine::None || output.text.find(line) != std::string::npos) &&
                    output.text.find("Error") == std::string::npos;
        // A new file cannot be made: the game or the console is told, and nothing is left.
        output.text.clear();
        const std::string fresh = name("fresh", i);
        bool opened = writer.write(fresh.c_str(), "new");
        bool told = output.text.find(fresh) != std::string::npos || (!writer.reportsFailedWrites && !opened);
        held = held && told && Read(save + "/" + fresh) == "<missing>";
        if (!held) {
          ++failures;
          std::fprintf(stderr, "%s: file \"%s\"\nconsole:\n%s\nerrors:\n%s\n", writer.label, Read(path).c_str(),
                       output.text.c_str(), errors.text.c_str());
        }
      }
      fs::permissions(save, fs::perms::owner_all);
      return failures == 0 ? 0 : 1;
    }, c.inodes);
    if (status == testsupport::kNoSmallFileSystem) GTEST_SKIP() << "no private tmpfs can be mounted here";
    EXPECT_EQ(status, 0);
  }
}

// A whole file written in place where the disk is full as well (no inode, no block) first takes
// room for its new content: content that fits where the old one lay is written, and content that
// does not leaves the old file as it was, with the error.
TEST_F(FileWriters, AWholeFileWrittenInPlaceKeepsTheOldContentWhereTheNewFindsNoRoom) {
  int status = testsupport::RunOnSmallFileSystem(save, 64 * 1024, [&] {
    Write(save + "/fits.dat", std::string(3000, 'o'));
    Write(save + "/grows.dat", "old");
    int fd = open((save + "/blocks").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'f');
    while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0) close(fd);
    testsupport::UseEveryInode(save);
    output.text.clear();
    bool fits = WriteWhole("fits.dat", "new");
    bool grows = WriteWhole("grows.dat", std::string(20000, 'n'));
    bool held = fits && !grows && Read(save + "/fits.dat") == "new" && Read(save + "/grows.dat") == "old" &&
                output.text == "File " + save +
                                   "/fits.dat is written in place: no replacement can be made (No space left on device)\n"
                                   "Error writing file " + save +
                                   "/grows.dat: No space left on device; no replacement can be made (No space left "
                                   "on device), so the old file is kept\n";
    if (!held) std::fprintf(stderr, "console:\n%s", output.text.c_str());
    return held ? 0 : 1;
  }, 16);
  if (status == testsupport::kNoSmallFileSystem) GTEST_SKIP() << "no private tmpfs can be mounted here";
  EXPECT_EQ(status, 0);
}

std::string IniValue(const char* name) {
  Invoke(ini_open, {name});
  std::string value = Invoke(ini_read_string, {"section", "key", "<none>"}).str();
  Invoke(ini_close);
  return value;
}

// Each case runs with unnamed replacements and again with the named ones of file systems
// without unnamed files.
class FileStreams : public FileWriters, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    FileWriters::SetUp();
    PlatformFiles::UseNamedReplacements(GetParam());
  }
  void TearDown() override {
    PlatformFiles::UseNamedReplacements(false);
    FileWriters::TearDown();
  }
  void EmptySaveArea() {
    Function_File_Reset();
    for (const auto& entry : fs::directory_iterator(save)) fs::remove_all(entry.path());
  }
};

INSTANTIATE_TEST_SUITE_P(Replacements, FileStreams, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Named" : "Unnamed"; });

// A file open for writing is there under its own name from its open: it exists, reads, has
// attributes and is found, and no other name shows beside it. An existing one reads as it was
// until the close (read-write files are written in place).
TEST_P(FileStreams, AFileOpenForWritingIsSeenUnderItsNameOnly) {
  struct Opener {
    const char* label;
    std::function<double(const char*)> open;
    std::function<void(double)> write;  // writes "new"
    BuiltinRoutine close;
    bool inPlace;
  };
  auto writeBytes = [](double slot) {
    for (char c : std::string("new")) Invoke(file_bin_write_byte, {slot, c});
  };
  const Opener openers[] = {
      {"text", [](const char* n) { return Invoke(file_text_open_write, {n}).real(); },
       [](double slot) { Invoke(file_text_write_string, {slot, "new"}); }, file_text_close, false},
      {"binary", [](const char* n) { return Invoke(file_bin_open, {n, 1}).real(); }, writeBytes, file_bin_close, false},
      {"read-write", [](const char* n) { return Invoke(file_bin_open, {n, 2}).real(); }, writeBytes, file_bin_close,
       true},
  };
  for (const Opener& opener : openers) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(std::string(opener.label) + (existing ? " existing" : " new"));
      EmptySaveArea();
      if (existing) Write(save + "/f.dat", "old");
      double slot = opener.open("f.dat");
      ASSERT_GE(slot, 1);
      opener.write(slot);
      EXPECT_EQ(Invoke(file_exists, {"f.dat"}).real(), 1);
      double reader = Invoke(file_text_open_read, {"f.dat"}).real();
      EXPECT_GE(reader, 1);
      if (existing && !opener.inPlace) EXPECT_EQ(Invoke(file_text_read_string, {reader}).str(), "old");
      Invoke(file_text_close, {reader});
      double bin = Invoke(file_bin_open, {"f.dat", 0}).real();
      EXPECT_GE(bin, 1);
      Invoke(file_bin_close, {bin});
      EXPECT_NE(Invoke(file_attributes, {"f.dat", 0}).real(), 0);
      std::vector<std::string> found;
      for (std::string name = Invoke(file_find_first, {"*", 0}).str(); !name.empty();
           name = Invoke(file_find_next).str())
        found.push_back(name);
      Invoke(file_find_close);
      EXPECT_EQ(found, std::vector<std::string>{"f.dat"});
      Invoke(opener.close, {slot});
      EXPECT_EQ(Read(save + "/f.dat"), "new");
      EXPECT_EQ(SaveAreaNames(), std::vector<std::string>{"f.dat"});
    }
  }
  EXPECT_EQ(output.text.find("Error"), std::string::npos) << output.text;
}

// A new file that never got its whole content is removed at its close; an existing one stays.
TEST_P(FileStreams, ANewFileWhoseWritesFailedIsRemovedAtItsClose) {
  for (bool text : {true, false}) {
    SCOPED_TRACE(text ? "text" : "binary");
    EmptySaveArea();
    output.text.clear();
    {
      testsupport::FileSizeCap cap(4096);
      ASSERT_TRUE(cap.active());
      const std::string big(20000, 'n');
      EXPECT_TRUE(text ? WriteText("fresh.dat", big) : WriteBinary("fresh.dat", big, 1, false));
    }
    EXPECT_EQ(SaveAreaNames(), std::vector<std::string>{});
    EXPECT_NE(output.text.find("Error writing file " + save + "/fresh.dat: File too large\n"), std::string::npos)
        << output.text;
  }
}

// Read-write files work on the file itself: no copy is made at the open (it opens when the disk
// has no room for one), and a missing file is created by the open.
TEST_P(FileStreams, ReadWriteFilesOpenInPlace) {
  Write(save + "/big.bin", std::string(8192, 'o'));
  {
    testsupport::FileSizeCap cap(4096);  // no room for a copy of the file
    ASSERT_TRUE(cap.active());
    double slot = Invoke(file_bin_open, {"big.bin", 2}).real();
    ASSERT_GE(slot, 1);
    EXPECT_EQ(Invoke(file_bin_size, {slot}).real(), 8192);
    Invoke(file_bin_write_byte, {slot, 'X'});
    Invoke(file_bin_close, {slot});
  }
  EXPECT_EQ(Read(save + "/big.bin"), "X" + std::string(8191, 'o'));
  EXPECT_EQ(output.text, "");

  double slot = Invoke(file_bin_open, {"fresh.bin", 2}).real();
  ASSERT_GE(slot, 1);
  EXPECT_EQ(Read(save + "/fresh.bin"), "");
  Invoke(file_bin_close, {slot});
  EXPECT_EQ(Read(save + "/fresh.bin"), "");

  // A rewrite starts a replacement: the old content stays until the close.
  Write(save + "/r.bin", "old");
  slot = Invoke(file_bin_open, {"r.bin", 2}).real();
  Invoke(file_bin_rewrite, {slot});
  for (char c : std::string("new!")) Invoke(file_bin_write_byte, {slot, c});
  EXPECT_EQ(Read(save + "/r.bin"), "old");
  EXPECT_EQ(Invoke(file_bin_size, {slot}).real(), 4);
  Invoke(file_bin_rewrite, {slot});  // again: what was written is dropped
  Invoke(file_bin_write_byte, {slot, 'z'});
  Invoke(file_bin_close, {slot});
  EXPECT_EQ(Read(save + "/r.bin"), "z");
  EXPECT_EQ(SaveAreaNames().size(), 3u);
}

// Processes killed at random moments while they write leave every file whole (old or new) and
// no other file; named replacements left behind are removed by the next start's clean-up.
TEST_P(FileStreams, ProcessesKilledWhileWritingLeaveWholeFilesOnly) {
  const std::set<std::string> targets = {"t.txt", "b.bin", "i.ini", "w.dat"};
  auto content = [](int round, size_t length) { return std::string(length, static_cast<char>('a' + round % 26)); };
  auto whole = [](const std::string& text, size_t length) {
    return text.size() == length && text.find_first_not_of(text[0]) == std::string::npos;
  };
  WriteText("t.txt", content(0, 60000));
  WriteBinary("b.bin", content(0, 3000), 1, false);
  WriteIni("i.ini", content(0, 2000));
  WriteWhole("w.dat", content(0, 50000));
  std::mt19937 random(7);
  for (int run = 0; run < 12; ++run) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      close(ready[0]);
      for (int round = 1; round < 100000; ++round) {
        WriteText("t.txt", content(round, 60000));
        WriteBinary("b.bin", content(round, 3000), 1, false);
        WriteIni("i.ini", content(round, 2000));
        WriteWhole("w.dat", content(round, 50000));
        if (round == 1) (void)!write(ready[1], "r", 1);
      }
      _exit(0);
    }
    ASSERT_GT(child, 0);
    close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    EXPECT_EQ(poll(&wait, 1, 120000), 1);  // bounded only against a hang
    close(ready[0]);
    usleep(std::uniform_int_distribution<useconds_t>(0, 30000)(random));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
  }
  // An unnamed replacement has a name of its own only between its link and its rename.
  PlatformFiles::RemoveStaleWrites(save);
  std::vector<std::string> names = SaveAreaNames();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), targets);
  EXPECT_TRUE(whole(Read(save + "/t.txt"), 60000));
  EXPECT_TRUE(whole(Read(save + "/b.bin"), 3000));
  EXPECT_TRUE(whole(IniValue("i.ini"), 2000));
  EXPECT_TRUE(whole(Read(save + "/w.dat"), 50000));
}

// The clean-up at start removes only the runner's own replacements whose process has ended: one
// still locked by its writer stays, and so do the game's files, however they are named.
TEST_F(FileWriters, OnlyStaleReplacementsAreRemoved) {
  fs::create_directories(save + "/deeper");
  for (const char* name : {".unfinished-AbCd1234", "deeper/.unfinished-zzzzzzzz", ".unfinished-Live0000",
                           ".unfinished-short", "game.unfinished-AbCd1234", ".unfinished-AbCd1234x"})
    Write(save + "/" + name, "x");
  int live = open((save + "/.unfinished-Live0000").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(live, LOCK_EX), 0);
  PlatformFiles::RemoveStaleWrites(save);
  close(live);
  std::set<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(save))
    left.insert(fs::relative(entry.path(), save).string());
  EXPECT_EQ(left, (std::set<std::string>{"deeper", ".unfinished-Live0000", ".unfinished-short",
                                         "game.unfinished-AbCd1234", ".unfinished-AbCd1234x"}));
}

// Every name the file system takes can be written, also over an existing file.
TEST_P(FileStreams, NamesOfTheLongestLengthAreWritten) {
  const std::string name = std::string(251, 'n') + ".dat";
  ASSERT_EQ(name.size(), 255u);
  std::vector<FileWriter> writers = PieceWriters();
  writers.push_back({"whole file", WriteWhole, false});
  for (const FileWriter& writer : writers) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(std::string(writer.label) + (existing ? " existing" : " new"));
      EmptySaveArea();
      if (existing) Write(save + "/" + name, "old");
      EXPECT_TRUE(writer.write(name.c_str(), "new"));
      EXPECT_EQ(Read(save + "/" + name), "new");
    }
  }
  EmptySaveArea();
  Write(save + "/" + name, "[section]\nkey=old\n");
  WriteIni(name.c_str(), "new");
  EXPECT_EQ(IniValue(name.c_str()), "new");
  EXPECT_EQ(output.text.find("Error"), std::string::npos) << output.text;
}

// A user's file that root rewrites stays the user's, with its permissions, so the user can go on
// writing it.
TEST_P(FileStreams, AReplacedFileKeepsItsOwnerGroupAndPermissions) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const passwd* nobody = getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "no user nobody";
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  ASSERT_EQ(chmod(root.c_str(), 0711), 0);
  ASSERT_EQ(chown(save.c_str(), uid, gid), 0);
  Write(save + "/source.dat", "copied");
  const std::string path = save + "/own.dat";
  for (const FileWriter& writer : EveryWriter()) {
    SCOPED_TRACE(writer.label);
    Write(path, "old");
    ASSERT_EQ(chown(path.c_str(), uid, gid), 0);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    EXPECT_TRUE(writer.write("own.dat", "new"));
    EXPECT_NE(Read(path), "old");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(st.st_gid, gid);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(2);
    bool written = WriteText("own.dat", "mine");
    _exit(written && Read(save + "/own.dat") == "mine" ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// No writer the game may call every step waits for the disk on the game's thread.
TEST_P(FileStreams, NoWriterWaitsForTheDisk) {
  Write(save + "/source.dat", "copied");
  t_syncCalls = 0;
  for (const FileWriter& writer : EveryWriter()) {
    SCOPED_TRACE(writer.label);
    writer.write("new.dat", "new");  // created
    writer.write("new.dat", "newer");  // replaced
    std::remove((save + "/new.dat").c_str());
  }
  EXPECT_EQ(t_syncCalls, 0);
}

}  // namespace

// Whole files on a copy-on-write file system (btrfs), in a save folder that takes no new names:
// writing over a file there needs fresh room even where the new content is shorter. Where the
// disk is full each whole-file writer keeps the old file whole and says why in one line
// (file_copy answers -1); where it has room the new content is written whole, and a file written
// again and again is said to be written in place once.
TEST_F(FileWriters, OnACopyOnWriteDiskWholeFilesThatCanGetNoReplacementAreKeptOrWrittenWhole) {
  struct Whole {
    const char* label;
    std::function<bool(const char* name, const std::string& bytes)> write;
    bool onStderr;  // says why on standard error ("_WriteFile: "), not on the console
  };
  const Whole writers[] = {
      {"whole file", WriteWhole, false},
      {"whole file at a path", WriteAtPath, true},
      {"ini", WriteIni, false},
      {"buffer_save", SaveBuffer, false},
      {"file_copy",
       [](const char* name, const std::string& bytes) {
         return Invoke(file_copy, {("source" + std::to_string(bytes.size()) + ".dat").c_str(), name}).real() == 0;
       },
       false},
      {"file_copy of a pipe", CopyPipe, false},
  };
  const std::string old(46960, 'o');
  const size_t lengths[] = {8192, old.size(), 60000};
  // What each writer leaves for each new content where nothing stands in its way.
  std::vector<std::string> expected;
  for (const Whole& writer : writers)
    for (size_t length : lengths) {
      Write(save + "/source" + std::to_string(length) + ".dat", std::string(length, 'n'));
      Write(save + "/kept.dat", old);
      writer.write("kept.dat", std::string(length, 'n'));
      expected.push_back(Read(save + "/kept.dat"));
    }
  for (bool full : {true, false}) {
    SCOPED_TRACE(full ? "a full disk" : "a disk with room");
    int status = testsupport::RunOnSmallBtrfs(save, [&] {
      std::vector<std::string> names;
      for (size_t w = 0; w < std::size(writers); ++w)
        for (size_t length : lengths) {
          names.push_back("kept" + std::to_string(names.size()) + ".dat");
          Write(save + "/" + names.back(), old);
          Write(save + "/source" + std::to_string(length) + ".dat", std::string(length, 'n'));
        }
      testsupport::FillFileSystem(save);
      if (!full) testsupport::GiveBackRoom(save, std::numeric_limits<off_t>::max());
      chmod(save.c_str(), 0555);
      testsupport::ObeyPermissions obey;
      if (!obey.active()) return 2;
      int failures = 0;
      size_t i = 0;
      for (const Whole& writer : writers)
        for (size_t length : lengths) {
          const std::string path = save + "/" + names[i];
          const std::string fresh(length, 'n');
          output.text.clear();
          std::string said;
          testing::internal::CaptureStderr();
          for (int time = 0; time < (full ? 1 : 3); ++time) writer.write(names[i].c_str(), fresh);
          const std::string caught = testing::internal::GetCapturedStderr();
          said = writer.onStderr ? caught : output.text;
          std::string line =
              full ? (writer.onStderr ? "_WriteFile: " : "Error writing file " + path + ": ") +
                         "No space left on device; no replacement can be made (Permission denied), so the old "
                         "file is kept\n"
                   : "File " + path + " is written in place: no replacement can be made (Permission denied)\n";
          if (!full && writer.onStderr) said = output.text;  // the in-place line is the console's
          bool held = Read(path) == (full ? old : expected[i]) && said == line;
          if (!held) {
            ++failures;
            std::fprintf(stderr, "%s, %zu bytes: file of %zu bytes\nsaid:\n%s\n", writer.label, length,
                         Read(path).size(), said.c_str());
          }
          ++i;
        }
      chmod(save.c_str(), 0755);
      return failures == 0 ? 0 : 1;
    });
    if (status == testsupport::kNoSmallFileSystem) GTEST_SKIP() << testsupport::kNoBtrfs;
    EXPECT_EQ(status, 0);
  }
}

// The same in a read-only folder on the machine's own disk, where a reservation kept beside the
// file's size need not obey the file-size limit; and content whose source fails before its first
// byte leaves the old file as it was.
TEST_F(FileWriters, AWholeFileThatCannotBeWrittenInPlaceOnTheMachinesDiskKeepsTheOldFile) {
  Write(save + "/capped.dat", "old");
  Write(save + "/unread.dat", "old");
  int status = testsupport::detail::RunInChild([] { return true; }, [&] {
    chmod(save.c_str(), 0555);
    testsupport::ObeyPermissions obey;
    if (!obey.active()) return 2;
    bool capped = true;
    {
      testsupport::FileSizeCap cap(4096);
      capped = WriteWhole("capped.dat", std::string(20000, 'n'));
    }
    std::string why;
    PlatformFiles::InPlaceWrite inPlace;
    bool unread = PlatformFiles::WriteWholeFileFrom(save + "/unread.dat", 5, [](int) { return EIO; }, &why, &inPlace);
    chmod(save.c_str(), 0755);
    bool held = !capped && Read(save + "/capped.dat") == "old" && !unread && inPlace.oldKept &&
                Read(save + "/unread.dat") == "old";
    if (!held)
      std::fprintf(stderr, "capped: %zu bytes, unread: %zu bytes, console:\n%s", Read(save + "/capped.dat").size(),
                   Read(save + "/unread.dat").size(), output.text.c_str());
    return held ? 0 : 1;
  });
  if (status == 2) GTEST_SKIP() << "the permission overrides cannot be lowered here";
  EXPECT_EQ(status, 0);
}

// On a copy-on-write disk with room for the new content but little more, a whole file that can
// get no replacement is written whole or kept: room given back there is free again only later.
TEST_F(FileWriters, OnANearlyFullCopyOnWriteDiskAWholeFileIsWrittenWholeOrKept) {
  const std::string old(4000000, 'o'), fresh(1500000, 'n');
  int status = testsupport::RunOnSmallBtrfs(save, [&] {
    Write(save + "/kept.dat", old);
    testsupport::FillFileSystem(save);
    testsupport::GiveBackRoom(save, 5 * 1024 * 1024);
    chmod(save.c_str(), 0555);
    testsupport::ObeyPermissions obey;
    if (!obey.active()) return 2;
    WriteWhole("kept.dat", fresh);
    chmod(save.c_str(), 0755);
    const std::string now = Read(save + "/kept.dat");
    if (now != fresh && now != old) std::fprintf(stderr, "a file of %zu bytes:\n%s", now.size(), output.text.c_str());
    return now == fresh || now == old ? 0 : 1;
  });
  if (status == testsupport::kNoSmallFileSystem) GTEST_SKIP() << testsupport::kNoBtrfs;
  EXPECT_EQ(status, 0);
}

// A save-area name that is a symbolic link leading out of the save area is refused, and the
// line says so rather than that the file is missing.
TEST_F(FileWriters, ALinkLeadingOutOfTheSaveAreaIsRefusedWithItsCause) {
  Write(outside + "/target.txt", "outside");
  for (const char* name : {"t.txt", "s.ini", "c.dat"})
    ASSERT_EQ(symlink((outside + "/target.txt").c_str(), (save + "/" + name).c_str()), 0);
  Write(save + "/source.dat", "new");
  EXPECT_EQ(Invoke(file_text_open_write, {"t.txt"}).real(), -1);
  WriteIni("s.ini", "v");
  EXPECT_EQ(Invoke(file_copy, {"source.dat", "c.dat"}).real(), -1);
  const std::string cause = ": a symbolic link leads out of the save area\n";
  // The first line is the opening's own, naming the path the name maps to (none).
  EXPECT_EQ(output.text, "Output file is \nError opening text file t.txt" + cause + "Error writing file s.ini" + cause +
                             "Error writing file c.dat" + cause);
  EXPECT_EQ(Read(outside + "/target.txt"), "outside");
}

// A whole file written in place whose new content would pass the file-size limit finds no room
// for it: the old file is kept and the line says so.
TEST_F(FileWriters, AWholeFileWrittenInPlacePastTheFileSizeLimitKeepsTheOldFile) {
  int status = testsupport::RunOnSmallFileSystem(save, 1024 * 1024, [&] {
    Write(save + "/capped.dat", "old");
    testsupport::UseEveryInode(save);
    output.text.clear();
    bool written;
    {
      testsupport::FileSizeCap cap(4096);
      written = WriteWhole("capped.dat", std::string(20000, 'n'));
    }
    bool held = !written && Read(save + "/capped.dat") == "old" &&
                output.text == "Error writing file " + save +
                                   "/capped.dat: File too large; no replacement can be made (No space left on "
                                   "device), so the old file is kept\n";
    if (!held) std::fprintf(stderr, "console:\n%s", output.text.c_str());
    return held ? 0 : 1;
  }, 16);
  if (status == testsupport::kNoSmallFileSystem) GTEST_SKIP() << "no private tmpfs can be mounted here";
  EXPECT_EQ(status, 0);
}
