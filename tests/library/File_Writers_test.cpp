// Every writer of the file family on a full disk, on read-only files and in a save area that
// cannot be written: the old file is never lost, and a failure is said where the family says it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "File_Test_Fixture.h"
#include "library/Buffer_Table.h"
#include "library/Function_Buffer.h"
#include "library/Function_File.h"
#include "support/Builtin_Call.h"
#include "support/Write_Failures.h"

namespace fs = std::filesystem;
using WriterVal = testsupport::Val;

namespace {

WriterVal Invoke(BuiltinRoutine routine, std::vector<WriterVal> args = {}) {
  WriterVal result;
  std::vector<ScriptValue> values;
  for (const WriterVal& a : args) values.push_back(a.v);
  routine(result.v, nullptr, nullptr, static_cast<int>(values.size()), values.data());
  return result;
}

// One way of writing a whole file; false when the file did not open.
struct FileWriter {
  const char* label;
  std::function<bool(const char* name, const std::string& bytes)> write;
  bool reportsFailedWrites;  // says so on the console (file_copy answers -1 instead)
  bool inPlace = false;      // writes the existing file itself (read-write binary files)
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
       true},
      {"binary rewritten", [](const char* n, const std::string& b) { return WriteBinary(n, b, 2, true); }, true},
      {"single file", WriteSingleFile, true},
  };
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

TEST_F(FileWriters, ReadOnlyFilesAreKeptByEveryWriter) {
  Write(save + "/source.dat", "new");
  std::vector<FileWriter> writers = PieceWriters();
  writers.push_back({"append", [](const char* n, const std::string& b) {
                       double slot = Invoke(file_text_open_append, {n}).real();
                       if (slot < 0) return false;
                       Invoke(file_text_write_string, {slot, b.c_str()});
                       Invoke(file_text_close, {slot});
                       return true;
                     }, true});
  writers.push_back({"ini", [](const char* n, const std::string& b) {
                       Invoke(ini_open, {n});
                       Invoke(ini_write_string, {"section", "key", b.c_str()});
                       Invoke(ini_close);
                       return false;  // opens from anything; only the write fails, unreported
                     }, false});
  writers.push_back({"buffer_save", [](const char* n, const std::string& b) {
                       double buffer = Invoke(buffer_create, {16, 1, 1}).real();
                       Invoke(buffer_write, {buffer, 11, b.c_str()});
                       Invoke(buffer_save, {buffer, n});
                       Invoke(buffer_delete, {buffer});
                       return false;
                     }, false});
  writers.push_back({"file_copy", [](const char* n, const std::string&) {
                       return Invoke(file_copy, {"source.dat", n}).real() == 0;
                     }, false});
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
  EXPECT_EQ(output.text, "Output file is " + save + "/locked.dat\nError opening binary file locked.dat\n"
                         "Error opening binary file locked.dat\n");
  EXPECT_EQ(Invoke(file_copy, {"source.dat", "locked.dat"}).real(), -1);
  EXPECT_EQ(Read(save + "/locked.dat"), "old");
}

TEST_F(FileWriters, ASaveAreaThatCannotBeWrittenKeepsItsFiles) {
  Write(save + "/kept.dat", "old");
  fs::permissions(save, fs::perms::owner_read | fs::perms::owner_exec);
  testsupport::ObeyPermissions obey;
  ASSERT_TRUE(obey.active());
  for (const FileWriter& writer : PieceWriters()) {
    SCOPED_TRACE(writer.label);
    // A writable file in that folder is still written in place.
    if (!writer.inPlace) writer.write("kept.dat", "new");
    writer.write("fresh.dat", "new");
    EXPECT_EQ(Read(save + "/kept.dat"), "old");
    EXPECT_EQ(Read(save + "/fresh.dat"), "<missing>");
  }
  EXPECT_EQ(Invoke(file_text_open_write, {"kept.dat"}).real(), -1);
  EXPECT_EQ(Invoke(file_bin_open, {"kept.dat", 1}).real(), -1);
  EXPECT_EQ(Invoke(file_copy, {"kept.dat", "fresh.dat"}).real(), -1);
}

}  // namespace
