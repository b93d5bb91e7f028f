/*
 * Tests the file, ini, registry, program and HTTP builtins by calling them with script values and
 * then looking at the results and the disk. Three folders frame the tests: game holds shipped
 * files, save takes what the builtins write, and outside is where they must not write. A change to
 * a shipped file goes to a copy in save. The fixture resets the module's open files around each
 * test, so slot numbers start at 1. Failures show in the result, in errors.text or in the console
 * text output.text.
 */
#include "library/Function_File.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "File_Test_Fixture.h"
#include "support/Fifo_Writer.h"
#include "support/Wait_Until.h"
#include "library/DS_Map.h"
#include "library/File_System.h"
#include "library/DS_Values.h"
#include "library/Function_File_Http.h"

namespace fs = std::filesystem;

namespace {

// Holds a value that someone else must free: Call frees the copy in its array, so an Arg is good
// for one call.
struct Arg {
  Arg(double r) : value(ScriptValue_Real(r)) {}
  Arg(int r) : value(ScriptValue_Real(r)) {}
  Arg(const char* s) : value(ScriptValue_String(s)) {}
  Arg(const std::string& s) : value(ScriptValue_String(s.c_str())) {}
  ScriptValue value;
};

struct Result {
  ScriptValue value{};
  Result() = default;
  Result(const Result&) = delete;
  Result(Result&& o) noexcept : value(o.value) { o.value = ScriptValue{}; }
  ~Result() { ScriptValue_Free(&value); }
  // Gives the number without looking at the type, so a builtin that answers text is checked with
  // text().
  double real() const { return value.real; }
  std::string text() const { return value.IsString() && value.text ? value.text : "<not text>"; }
};

// The arguments are freed once the routine has returned and before the caller sees the result, so
// the result must not point into them. No list means an argument count of 0, as for file_close.
Result Call(BuiltinRoutine routine, std::initializer_list<Arg> args = {}) {
  std::vector<ScriptValue> values;
  for (const Arg& a : args) values.push_back(a.value);
  Result r;
  routine(r.value, nullptr, nullptr, static_cast<int>(values.size()), values.data());
  for (ScriptValue& v : values) ScriptValue_Free(&v);
  return r;
}

class FileBuiltins : public FileAreas {
 protected:
  void SetUp() override {
    FileAreas::SetUp();
    // A slot still open from an earlier test would move the numbers that follow; the text tests
    // count on getting 1 first.
    Function_File_Reset();
  }
  void TearDown() override {
    Function_File_Reset();
    FileAreas::TearDown();
  }
  // Leaves the text as it is. A test that expects the same message twice has to clear errors.text
  // between, or the first message would answer for the second.
  bool Reported(const std::string& message) const { return errors.text.find(message) != std::string::npos; }
};

// ---- binary files ----

TEST_F(FileBuiltins, BinarySlotsRunOutAfterThirtyOne) {
  Write(game + "/data.bin", "x");
  for (int i = 1; i <= 31; ++i) ASSERT_EQ(Call(file_bin_open, {"data.bin", 0}).real(), i);
  EXPECT_EQ(Call(file_bin_open, {"data.bin", 0}).real(), -1);
  EXPECT_TRUE(Reported("Cannot open another file (maximum exceeded)."));
  Call(file_bin_close, {31});
  EXPECT_EQ(Call(file_bin_open, {"data.bin", 0}).real(), 31);
  errors.text.clear();
  Call(file_bin_close, {32});
  EXPECT_TRUE(Reported("Trying to close unopened file."));
  Call(file_bin_close, {1.6});  // rounds to slot 2
  // Getting 2 back shows that 1.6 closed slot 2; cut down to 1 it would have freed slot 1, and
  // this open would answer 1.
  EXPECT_EQ(Call(file_bin_open, {"data.bin", 0}).real(), 2);
}

TEST_F(FileBuiltins, BinaryOpenModes) {
  EXPECT_EQ(Call(file_bin_open, {"missing.bin", 0}).real(), -1);
  EXPECT_NE(output.text.find("Error opening binary file missing.bin\n"), std::string::npos);

  // Mode 1 makes the file and the folders on its way inside the save area, and does not allow
  // reading.
  double w = Call(file_bin_open, {"made/in/save.bin", 1}).real();
  ASSERT_GT(w, 0);
  Call(file_bin_write_byte, {w, 65});
  // The low byte is what gets stored: 256 + 66 = 322 leaves 66, the letter B.
  Call(file_bin_write_byte, {w, 256 + 66});
  EXPECT_EQ(Call(file_bin_size, {w}).real(), 2);
  EXPECT_EQ(Call(file_bin_read_byte, {w}).real(), 0);
  EXPECT_TRUE(Reported("Error reading byte."));
  Call(file_bin_close, {w});
  EXPECT_EQ(Read(save + "/made/in/save.bin"), "AB");

  // A shipped file opened for reading and writing is changed as the save area's copy.
  Write(game + "/shipped.bin", "abc");
  double rw = Call(file_bin_open, {"shipped.bin", 2}).real();
  ASSERT_GT(rw, 0);
  EXPECT_EQ(Call(file_bin_read_byte, {rw}).real(), 'a');
  // One byte has been read, so the position is 1 already and the seek names the same place. The
  // write replaces b and leaves c standing.
  Call(file_bin_seek, {rw, 1});
  Call(file_bin_write_byte, {rw, 'X'});
  Call(file_bin_close, {rw});
  EXPECT_EQ(Read(game + "/shipped.bin"), "abc");
  EXPECT_EQ(Read(save + "/shipped.bin"), "aXc");
}

TEST_F(FileBuiltins, BinaryReadOnlySlots) {
  Write(game + "/three.bin", "\x01\x02\x03");
  double r = Call(file_bin_open, {"three.bin", 0}).real();
  Call(file_bin_write_byte, {r, 9});  // read-only: nothing happens
  EXPECT_EQ(Call(file_bin_read_byte, {r}).real(), 1);
  EXPECT_EQ(Call(file_bin_position, {r}).real(), 1);
  Call(file_bin_seek, {r, -2});
  EXPECT_EQ(Call(file_bin_read_byte, {r}).real(), 0);  // a negative position reads nothing
  EXPECT_TRUE(Reported("Error reading byte."));
  // Position 3 is just past the last of the bytes 0 to 2. The message is the same as for the
  // negative position, so the old one is cleared before the read.
  Call(file_bin_seek, {r, 3});
  errors.text.clear();
  EXPECT_EQ(Call(file_bin_read_byte, {r}).real(), 0);
  EXPECT_TRUE(Reported("Error reading byte."));
  EXPECT_EQ(Call(file_bin_size, {r}).real(), 3);
  Call(file_bin_close, {r});
  EXPECT_EQ(Read(game + "/three.bin"), "\x01\x02\x03");

  // Rewriting a shipped file empties the save area's copy, never the shipped one.
  r = Call(file_bin_open, {"three.bin", 0}).real();
  Call(file_bin_rewrite, {r});
  Call(file_bin_write_byte, {r, 7});
  Call(file_bin_close, {r});
  EXPECT_EQ(Read(save + "/three.bin"), "\x07");
  EXPECT_EQ(Read(game + "/three.bin"), "\x01\x02\x03");
  Call(file_bin_size, {5});
  EXPECT_TRUE(Reported("File is not opened."));
}

// ---- text files ----

TEST_F(FileBuiltins, TextReadingLineByLine) {
  Write(game + "/lines.txt", "first\r\nsecond");
  double t = Call(file_text_open_read, {"lines.txt"}).real();
  ASSERT_EQ(t, 1);
  EXPECT_EQ(Call(file_text_read_string, {t}).text(), "first");
  EXPECT_EQ(Call(file_text_eoln, {t}).real(), 1);
  // Reading a string stops in front of the line end and does not pass it, so a second read gives
  // nothing until file_text_readln takes the carriage return and line feed.
  EXPECT_EQ(Call(file_text_read_string, {t}).text(), "");
  EXPECT_EQ(Call(file_text_readln, {t}).text(), "\r\n");
  EXPECT_EQ(Call(file_text_read_string, {t}).text(), "second");
  EXPECT_EQ(Call(file_text_eof, {t}).real(), 1);
  EXPECT_EQ(Call(file_text_readln, {t}).text(), "");
  Call(file_text_close, {t});
  Call(file_text_eof, {t});
  EXPECT_TRUE(Reported("File is not opened for reading."));

  EXPECT_EQ(Call(file_text_open_read, {"nowhere.txt"}).real(), -1);
  EXPECT_NE(output.text.find("ERROR!!! :: Failed to open file: nowhere.txt\n"), std::string::npos);
  EXPECT_EQ(Call(file_text_open_read, {3}).real(), -1);
  EXPECT_NE(output.text.find("ERROR!!! :: wrong type for filename\n"), std::string::npos);
}

TEST_F(FileBuiltins, TextFromStringAndNumbers) {
  double t = Call(file_text_open_from_string, {"12.5 apples\n-3"}).real();
  ASSERT_GT(t, 0);
  EXPECT_EQ(Call(file_text_read_real, {t}).real(), 12.5);
  EXPECT_EQ(Call(file_text_read_string, {t}).text(), " apples");
  EXPECT_EQ(Call(file_text_read_real, {t}).real(), -3);  // line ends are skipped
  EXPECT_EQ(Call(file_text_eof, {t}).real(), 1);
  Call(file_text_close, {t});
}

TEST_F(FileBuiltins, TextWritingUsesCrLfAndTheSaveArea) {
  double t = Call(file_text_open_write, {"out/notes.txt"}).real();
  ASSERT_GT(t, 0);
  EXPECT_NE(output.text.find("Output file is " + save + "/out/notes.txt\n"), std::string::npos);
  Call(file_text_write_string, {t, "a"});
  Call(file_text_write_real, {t, 1.5});
  Call(file_text_writeln, {t});
  Call(file_text_write_real, {t, 100000000.0});
  Call(file_text_close, {t});
  // A blank follows a written number, and 100000000 comes out in exponent form.
  EXPECT_EQ(Read(save + "/out/notes.txt"), "a1.5 \r\n1e+08 ");

  t = Call(file_text_open_append, {"out/notes.txt"}).real();
  Call(file_text_write_string, {t, "+"});
  Call(file_text_close, {t});
  EXPECT_EQ(Read(save + "/out/notes.txt"), "a1.5 \r\n1e+08 +");

  // Appending to a shipped file appends to the save area's copy of it.
  Write(game + "/log.txt", "shipped\r\n");
  t = Call(file_text_open_append, {"log.txt"}).real();
  Call(file_text_write_string, {t, "more"});
  Call(file_text_close, {t});
  EXPECT_EQ(Read(save + "/log.txt"), "shipped\r\nmore");
  EXPECT_EQ(Read(game + "/log.txt"), "shipped\r\n");

  EXPECT_EQ(Call(file_text_open_write, {"../outside/x.txt"}).real(), -1);
  EXPECT_FALSE(fs::exists(outside + "/x.txt"));
  Call(file_text_write_string, {1, "x"});
  EXPECT_TRUE(Reported("File not opened for writing."));
  Call(file_text_close, {0});
  EXPECT_TRUE(Reported("Trying to close unexisting text file."));
}

// Leaves one file of each kind open for writing, and a text slot reading from a string, so that
// Function_File_Quit has to close them and get the pending bytes to the disk.
TEST_F(FileBuiltins, ShutdownClosesTheFilesLeftOpenKeepingWhatWasWritten) {
  const double text = Call(file_text_open_write, {"text.txt"}).real();
  Call(file_text_write_string, {text, "text"});
  Call(file_text_writeln, {text});
  Call(file_text_open_from_string, {"read"});
  Call(file_open_write, {"single.txt"});
  Call(file_write_string, {"single"});
  const double binary = Call(file_bin_open, {"data.bin", 1}).real();
  Call(file_bin_write_byte, {binary, 65});
  Function_File_Quit();
  EXPECT_EQ(Read(save + "/text.txt"), "text\r\n");
  EXPECT_EQ(Read(save + "/single.txt"), "single");
  EXPECT_EQ(Read(save + "/data.bin"), "A");
  // Every slot is free again.
  EXPECT_EQ(Call(file_text_open_from_string, {"again"}).real(), 1);
  EXPECT_EQ(Call(file_bin_open, {"data.bin", 0}).real(), 1);
  Call(file_write_string, {"late"});
  EXPECT_TRUE(Reported("File not opened for writing."));
}

TEST_F(FileBuiltins, SingleFileFunctionsGoThroughTheSandbox) {
  Call(file_open_write, {"single.txt"});
  Call(file_write_real, {1.5});
  Call(file_writeln);
  Call(file_write_string, {"text"});
  Call(file_close);
  // The number is set in 10 places with 4 decimals, so 1.5 gets 4 blanks in front, and no blank
  // follows it as file_text_write_real would add.
  EXPECT_EQ(Read(save + "/single.txt"), "    1.5000\r\ntext");

  // The escape takes the digits 1 and A and stops at h, which is no hex digit, so the mark is the
  // single byte 0x1A.
  Write(game + "/shipped.txt", "7.25 rest\r\nline two\r\n\x1Ahidden");
  Call(file_open_read, {"shipped.txt"});
  EXPECT_EQ(Call(file_read_real).real(), 7.25);
  // The read of 7.25 left the rest of the line. Its two-byte line end comes back here as one line
  // feed, while file_text_readln returns both bytes.
  EXPECT_EQ(Call(file_readln).text(), " rest\n");
  EXPECT_EQ(Call(file_read_string).text(), "line two");
  EXPECT_EQ(Call(file_eof).real(), 0);
  EXPECT_EQ(Call(file_read_string).text(), "");  // the end mark 0x1A ends the text
  EXPECT_EQ(Call(file_eof).real(), 1);
  Call(file_close);

  Call(file_open_write, {outside + "/escape.txt"});
  Call(file_write_string, {"x"});
  EXPECT_TRUE(Reported("File not opened for writing."));
  EXPECT_FALSE(fs::exists(outside + "/escape.txt"));
  Call(file_read_real);
  EXPECT_TRUE(Reported("File not opened for reading."));
}

// ---- files, folders and names ----

TEST_F(FileBuiltins, ExistsDeleteRenameAndCopy) {
  Write(game + "/shipped.dat", "ship");
  EXPECT_EQ(Call(file_exists, {"shipped.dat"}).real(), 1);
  Call(file_delete, {"shipped.dat"});
  EXPECT_TRUE(fs::exists(game + "/shipped.dat"));
  EXPECT_EQ(Call(file_copy, {"shipped.dat", "copy.dat"}).real(), 0);
  EXPECT_EQ(Read(save + "/copy.dat"), "ship");
  EXPECT_EQ(Call(file_copy, {"copy.dat", "copy.dat"}).real(), 0);  // onto itself: kept whole
  EXPECT_EQ(Read(save + "/copy.dat"), "ship");
  EXPECT_EQ(Call(file_copy, {"missing.dat", "x.dat"}).real(), -1);
  EXPECT_NE(output.text.find("Unable to open source file missing.dat\n"), std::string::npos);
  // Copying does not make missing folders, unlike opening a file for writing.
  EXPECT_EQ(Call(file_copy, {"copy.dat", "no/folder/x.dat"}).real(), -1);

  Write(save + "/taken.dat", "taken");
  Call(file_rename, {"copy.dat", "taken.dat"});  // an existing file is never replaced
  EXPECT_EQ(Read(save + "/taken.dat"), "taken");
  Call(file_rename, {"copy.dat", "renamed.dat"});
  EXPECT_EQ(Read(save + "/renamed.dat"), "ship");
  EXPECT_EQ(Read(save + "/copy.dat"), "<missing>");
  Call(file_rename, {"shipped.dat", "moved.dat"});  // shipped files stay where they are
  EXPECT_TRUE(fs::exists(game + "/shipped.dat"));
  Call(file_delete, {"renamed.dat"});
  EXPECT_EQ(Call(file_exists, {"renamed.dat"}).real(), 0);

  Call(directory_create, {"a/b"});
  EXPECT_TRUE(fs::is_directory(save + "/a/b"));
  EXPECT_EQ(Call(directory_exists, {"a/b"}).real(), 1);
  fs::create_directory(game + "/shipped_dir");
  EXPECT_EQ(Call(directory_exists, {"shipped_dir"}).real(), 1);
  EXPECT_EQ(Call(directory_exists, {"nothing"}).real(), 0);
  Write(game + "/.read_only", "r");
  fs::permissions(game + "/.read_only", fs::perms::owner_read);
  // A read-only file adds 1, a name that starts with a dot counts as hidden and adds 2, and 32 is
  // there for a plain file too, as the next check shows: 1 + 2 + 32 = 35.
  EXPECT_EQ(Call(file_attributes, {".read_only", 0}).real(), 1 + 2 + 32);
  EXPECT_EQ(Call(file_attributes, {"shipped.dat", 0}).real(), 32);
  EXPECT_EQ(Call(file_attributes, {"shipped_dir", 0}).real(), 0);  // folders are not files
  EXPECT_EQ(Call(file_attributes, {"nothing", 0}).real(), 0);
}

// Every shape a copy takes: where its source is found, what stands at its destination, and what
// it answers and says when it cannot copy.
TEST_F(FileBuiltins, CopyShapes) {
  const std::string big(200 * 1024 + 7, 'b');  // many blocks and a part of one
  struct Case {
    const char* label;
    // An empty string means an empty file, which is a case of its own, so absence needs a marker.
    std::string gameSource, saveSource;  // "<none>": no such file
    const char* dest;
    std::string oldDest;                 // "<none>": no file there before
    double result;
    // When the copy fails this is what was there before: a missing source leaves the old
    // destination whole, so the source has to be opened before the destination is emptied.
    std::string copied;                  // the destination afterwards ("<missing>": none)
    std::string said;                    // the console afterwards
  };
  const std::string none = "<none>";
  const Case cases[] = {
      {"from the game's folder", "ship", none, "copy.dat", none, 0, "ship", ""},
      {"the save area's copy first", "game", "saved", "copy.dat", none, 0, "saved", ""},
      {"over a longer old file", none, "new", "copy.dat", "old and longer", 0, "new", ""},
      {"an empty source", none, "", "copy.dat", "old", 0, "", ""},
      {"many blocks", none, big, "copy.dat", "old", 0, big, ""},
      {"into a folder of the save area", none, "x", "sub/copy.dat", none, -1, "<missing>",
       "Error writing file " + save + "/sub/copy.dat: No such file or directory\n"},
      {"a missing source", none, none, "copy.dat", "old", -1, "old", "Unable to open source file source.dat\n"},
      {"outside the save area", none, "x", "../outside/copy.dat", none, -1, "<missing>",
       "Error writing file ../outside/copy.dat: the name lies outside the save area\n"},
      {"onto itself", none, "same", "source.dat", none, 0, "same", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share three folders, so these are emptied first; a source left over from one case
    // would otherwise be found by the next.
    for (const std::string& folder : {game, save, outside})
      for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    if (c.gameSource != none) Write(game + "/source.dat", c.gameSource);
    if (c.saveSource != none) Write(save + "/source.dat", c.saveSource);
    if (c.oldDest != none) Write(save + "/" + c.dest, c.oldDest);
    output.text.clear();
    EXPECT_EQ(Call(file_copy, {"source.dat", c.dest}).real(), c.result);
    const std::string copy = std::string(c.dest).find("outside") != std::string::npos ? outside + "/copy.dat"
                                                                                        : save + "/" + c.dest;
    EXPECT_EQ(Read(copy), c.copied);
    EXPECT_EQ(output.text, c.said);
  }
}

// A source whose size cannot be known before it is read (a pipe in the game's folder) is copied
// whole, all it gives, to a new destination or over an old one.
TEST_F(FileBuiltins, CopyTakesEverythingAPipeGives) {
  // 70000 bytes are more than the 65536 a Linux pipe holds by default, so one read cannot be
  // counted on to bring them in.
  std::string bytes(70000, '\0');
  // The pattern shifts as it goes, so a lost or repeated block shows: byte 0 is 0, while byte 256
  // is 1792 + 1 = 1793, which is 1 in its low byte.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  // No old file, one shorter than the 70000 bytes, and one longer, whose tail must not remain.
  for (const std::string& old : {std::string("<none>"), std::string("old"), std::string(100000, 'o')}) {
    SCOPED_TRACE(old.size());
    std::remove((save + "/copy.dat").c_str());
    if (old != "<none>") Write(save + "/copy.dat", old);
    output.text.clear();
    {
      testsupport::FifoWriter pipe(game + "/stream.fifo", bytes);
      EXPECT_EQ(Call(file_copy, {"stream.fifo", "copy.dat"}).real(), 0);
    }
    const std::string copy = Read(save + "/copy.dat");
    // Compared with EXPECT_TRUE so that a mismatch prints the size and the first 16 bytes and not
    // the whole contents.
    EXPECT_TRUE(copy == bytes) << "a copy of " << copy.size() << " bytes: " << copy.substr(0, 16);
    EXPECT_EQ(output.text, "");
  }
}

TEST_F(FileBuiltins, FindFiltersByAttributesAndListsEachNameOnce) {
  Write(save + "/both.sav", "s");
  Write(game + "/both.sav", "g");
  Write(game + "/plain.sav", "g");
  Write(game + "/.hidden.sav", "g");
  fs::create_directory(game + "/folder.sav");
  // Runs one whole search: the first name, then next names until an empty one marks the end. The
  // names are sorted because no order is expected of the search.
  auto all = [&](double attributes) {
    std::vector<std::string> names;
    for (std::string n = Call(file_find_first, {"*.sav", attributes}).text(); !n.empty();
         n = Call(file_find_next).text())
      names.push_back(n);
    std::sort(names.begin(), names.end());
    return names;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(all(0), (V{".hidden.sav", "both.sav", "plain.sav"}));
  // 16 adds folders to the files that 0 gives, and 2 keeps the files with a dot in front. In 18 =
  // 16 + 2 the folder is listed though its name has no dot.
  EXPECT_EQ(all(16), (V{".hidden.sav", "both.sav", "folder.sav", "plain.sav"}));
  EXPECT_EQ(all(2), (V{".hidden.sav"}));
  EXPECT_EQ(all(18), (V{".hidden.sav", "folder.sav"}));
  EXPECT_EQ(Call(file_find_next).text(), "");
  EXPECT_EQ(Call(file_find_next).text(), "");
  Call(file_find_close);
  EXPECT_EQ(Call(file_find_first, {"*.none", 0}).text(), "");
}

TEST_F(FileBuiltins, FileNameBuiltins) {
  // Two rules behind the expected texts: filename_path drops one separator before the file name,
  // so a doubled one leaves one at the end, where filename_dir drops both. filename_change_ext
  // cuts the name at its dot and adds the extension as given; without a dot it adds one first, so
  // save with .bak becomes save..bak.
  struct Case {
    BuiltinRoutine routine;
    std::vector<const char*> args;
    const char* expected;
  } cases[] = {
      {filename_name, {"dir/sub/file.txt"}, "file.txt"},
      {filename_path, {"dir/sub/file.txt"}, "dir/sub"},
      {filename_dir, {"dir/sub/file.txt"}, "dir/sub"},
      {filename_path, {"dir\\sub\\\\file.txt"}, "dir\\sub\\"},
      {filename_dir, {"dir\\sub\\\\file.txt"}, "dir\\sub"},
      {filename_drive, {"C:\\x"}, "C:"},
      {filename_ext, {"a.b.c"}, ".c"},
      {filename_change_ext, {"save.dat", ".bak"}, "save.bak"},
      {filename_change_ext, {"save", "bak"}, "save.bak"},
      {filename_change_ext, {"save", ".bak"}, "save..bak"},
      {filename_change_ext, {"dir.d/save", ".x"}, "dir.x"},
  };
  for (const Case& c : cases) {
    Result r = c.args.size() == 1 ? Call(c.routine, {c.args[0]}) : Call(c.routine, {c.args[0], c.args[1]});
    EXPECT_EQ(r.text(), c.expected) << c.args[0];
  }
  EXPECT_EQ(Call(filename_change_ext, {"save", 2}).text(), "");
}

TEST_F(FileBuiltins, CommandLineAndEnvironment) {
  double count = Call(parameter_count).real();
  EXPECT_GE(count, 1);
  EXPECT_EQ(Call(parameter_string, {0}).text(), program_invocation_name);
  // Argument 0 is the program's name, so the last valid index is count - 1; count and -1 both fall
  // outside and give an empty text.
  EXPECT_EQ(Call(parameter_string, {count}).text(), "");
  EXPECT_EQ(Call(parameter_string, {-1}).text(), "");
  setenv("FILES_TEST_VARIABLE", "value", 1);
  EXPECT_EQ(Call(environment_get_variable, {"FILES_TEST_VARIABLE"}).text(), "value");
  EXPECT_EQ(Call(environment_get_variable, {"FILES_TEST_UNSET_VARIABLE"}).text(), "");
  EXPECT_EQ(Call(execute_program, {"no-such-program-anywhere", "", 1}).real(), -1);
  EXPECT_NE(output.text.find("Cannot execute no-such-program-anywhere\n"), std::string::npos);
}

// ---- programs and documents ----

class ProgramBuiltins : public FileBuiltins {
 protected:
  // A script that writes its working folder and then each of its arguments on a line of
  // `record`, through a rename so that the file is whole when it appears.
  static void WriteRecorder(const std::string& path, const std::string& record) {
    // pwd -P writes the folder with links resolved, to match fs::canonical in the tests. mv is
    // named by its full path because a test may have cut PATH down to a folder that does not hold
    // it, while pwd and printf are built into the shell.
    Write(path, "#!/bin/sh\n{ pwd -P; printf '%s\\n' \"$@\"; } > '" + record + ".part' && /bin/mv '" + record +
                    ".part' '" + record + "'\n");
    fs::permissions(path, fs::perms::owner_all);
  }

  // The record once it appears (programs started without waiting finish in their own time).
  static std::string AwaitRecord(const std::string& record) {
    EXPECT_TRUE(testsupport::WaitUntil([&] { return fs::exists(record); }, std::chrono::milliseconds(10))) << record;
    std::string text = Read(record);
    // Removed so that the next wait in the same test cannot take this record for its own.
    fs::remove(record);
    return text;
  }
};

// Sets PATH for as long as the object lives and puts the old value back at the end of its scope,
// also when an ASSERT leaves the test early.
class SearchPath {
 public:
  // The old value is copied before the body runs, since setenv may overwrite the text that getenv
  // points to.
  explicit SearchPath(const std::string& path) : m_old(std::getenv("PATH") ? std::getenv("PATH") : "") {
    setenv("PATH", path.c_str(), 1);
  }
  ~SearchPath() { setenv("PATH", m_old.c_str(), 1); }

 private:
  std::string m_old;
};

TEST_F(ProgramBuiltins, ProgramsInTheCurrentFolderRunWithTheirArguments) {
  WriteRecorder(game + "/run.sh", outside + "/ran");
  const std::string here = fs::canonical(game).string() + "\n";

  ASSERT_EQ(Call(execute_shell, {"run.sh", "x y"}).real(), 0);
  EXPECT_EQ(AwaitRecord(outside + "/ran"), here + "x\ny\n");
  // Split as execute_program splits them; no shell reads them.
  ASSERT_EQ(Call(execute_shell, {"run.sh", "\"a b\" $HOME;touch pwned"}).real(), 0);
  EXPECT_EQ(AwaitRecord(outside + "/ran"), here + "a b\n$HOME;touch\npwned\n");
  ASSERT_EQ(Call(execute_program, {"run.sh", "p", 1}).real(), 0);
  EXPECT_EQ(AwaitRecord(outside + "/ran"), here + "p\n");
  // Had a shell read the semicolon, touch would have made this file in the working folder.
  EXPECT_FALSE(fs::exists(game + "/pwned"));
}

TEST_F(ProgramBuiltins, ExecuteShellOpensDocumentsAndAddressesWithTheDesktopsOpener) {
  const std::string bin = outside + "/bin";
  fs::create_directory(bin);
  WriteRecorder(bin + "/xdg-open", outside + "/opened");
  Write(game + "/notes.txt", "not a program");
  const std::string here = fs::canonical(game).string() + "\n";
  {
    SearchPath path(bin);
    // The opener takes one target; the parameters cannot reach a document.
    ASSERT_EQ(Call(execute_shell, {"notes.txt", "ignored"}).real(), 0);
    EXPECT_EQ(AwaitRecord(outside + "/opened"), here + "notes.txt\n");
    // The address arrives as one argument although it holds a blank: it is not split as a command
    // line is.
    ASSERT_EQ(Call(execute_shell, {"https://example.com/a b", ""}).real(), 0);
    EXPECT_EQ(AwaitRecord(outside + "/opened"), here + "https://example.com/a b\n");
  }
  // The folder outside holds no xdg-open itself, as that lies one level down in bin. The earlier
  // SearchPath has ended by now, so this one remembers and restores the PATH the test began with.
  SearchPath withoutOpener(outside);
  EXPECT_EQ(Call(execute_shell, {"notes.txt", ""}).real(), -1);
  EXPECT_NE(output.text.find("Cannot execute notes.txt\n"), std::string::npos);
}

// The opener's answer decides: one that ends with a failure fails the call, and a document that
// does not exist fails it before any opener runs.
TEST_F(ProgramBuiltins, ExecuteShellReportsADocumentThatCannotBeOpened) {
  const std::string bin = outside + "/bin";
  fs::create_directory(bin);
  Write(game + "/notes.txt", "not a program");
  const struct {
    const char* opener;  // the fake opener's commands
    const char* target;
    double result;
  } cases[] = {
      {"exit 0", "missing.txt", -1},               // not there: the opener is not asked
      {"exit 0", "notes.txt", 0},
      {"exit 2", "notes.txt", -1},                 // the opener's "no such file"
      {"exit 3", "notes.txt", -1},                 // no application for the document
      {"exit 3", "https://example.com/page", -1},  // nor for the address
      {"kill -9 $$", "notes.txt", -1},
  };
  SearchPath path(bin);
  // However slowly the machine runs, the fake opener's end is waited for.
  const int patience = File_SetOpenerPatience(120000);
  // The fake opener is written anew for each case. It ends by exit code or, with kill, by a
  // signal, and both kinds of bad end must give -1.
  for (const auto& c : cases) {
    Write(bin + "/xdg-open", std::string("#!/bin/sh\n") + c.opener + "\n");
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    output.text.clear();
    EXPECT_EQ(Call(execute_shell, {c.target, ""}).real(), c.result) << c.opener << " " << c.target;
    EXPECT_EQ(output.text, c.result < 0 ? "Cannot execute " + std::string(c.target) + "\n" : "")
        << c.opener << " " << c.target;
  }
  // The patience outlasts this test, so the former value, which the setter returned, is put back.
  File_SetOpenerPatience(patience);
}

// An opener may stay to run the application: the call does not wait for it, and the document
// counts as opened.
TEST_F(ProgramBuiltins, ExecuteShellLeavesAnOpenerThatKeepsRunning) {
  const std::string bin = outside + "/bin";
  fs::create_directory(bin);
  Write(game + "/notes.txt", "not a program");
  const std::string record = outside + "/opener";
  // The script records its own process number, and exec then turns that same process into sleep,
  // so the recorded number is the one still running. sleep is given by full path because PATH
  // holds just the fake opener's folder.
  Write(bin + "/xdg-open", "#!/bin/sh\necho $$ > '" + record + ".part' && /bin/mv '" + record + ".part' '" +
                               record + "'\nexec /bin/sleep 600\n");
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  SearchPath path(bin);
  EXPECT_EQ(Call(execute_shell, {"notes.txt", ""}).real(), 0);
  EXPECT_EQ(output.text, "");
  const pid_t opener = std::atoi(AwaitRecord(record).c_str());
  // A record that never came reads as a text without digits, which atoi turns into 0, and kill
  // with 0 would signal the test's whole process group; hence the check before it.
  ASSERT_GT(opener, 0);
  int status = 0;
  // 0 says the child exists and has not ended. This works because the opener is a child of the
  // test process that nobody has waited for.
  EXPECT_EQ(waitpid(opener, &status, WNOHANG), 0);  // still running
  kill(opener, SIGKILL);
  // Collects the killed child, so that it does not stay behind as a zombie.
  waitpid(opener, &status, 0);
}

// The program text may itself hold arguments, or name the program in quotes: the whole command
// line is split, and its first word is the program.
TEST_F(ProgramBuiltins, ExecuteProgramSplitsTheWholeCommandLine) {
  WriteRecorder(game + "/rec.sh", outside + "/ran");
  fs::create_directory(game + "/my tools");
  WriteRecorder(game + "/my tools/rec.sh", outside + "/ran");
  const std::string here = fs::canonical(game).string() + "\n";
  // The two texts act as one command line: rec.sh x "y z" with w gives the arguments x, y z and w,
  // one recorded line for each.
  const struct {
    const char* program;
    const char* arguments;
    const char* recorded;
  } cases[] = {
      {"rec.sh x", "", "x\n"},
      {"rec.sh x \"y z\"", "w", "x\ny z\nw\n"},
      {"\"my tools/rec.sh\" x", "y", "x\ny\n"},
      {"my tools/rec.sh", "a b", "a\nb\n"},  // a name with a blank, unquoted, as before
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Call(execute_program, {c.program, c.arguments, 1}).real(), 0) << c.program;
    EXPECT_EQ(AwaitRecord(outside + "/ran"), here + c.recorded) << c.program;
  }
  EXPECT_EQ(Call(execute_program, {"no-such-program x", "", 1}).real(), -1);
}

// ---- registry and ini ----

TEST_F(FileBuiltins, RegistryNamesIgnoreCase) {
  Call(registry_write_string, {"Alpha", "1"});
  Call(registry_write_string, {"beta", "2"});
  Call(registry_write_real, {"gamma", 2.5});
  Call(registry_write_string, {"ALPHA", "again"});
  for (const char* name : {"alpha", "BETA", "Gamma"}) EXPECT_EQ(Call(registry_exists, {name}).real(), 1);
  EXPECT_EQ(Call(registry_read_string, {"alpha"}).text(), "again");
  EXPECT_EQ(Call(registry_read_string, {"gamma"}).text(), "2.500000");
  EXPECT_EQ(Call(registry_read_real, {"gamma"}).real(), 2.5);
  EXPECT_EQ(Call(registry_read_real, {"missing"}).real(), 0);
  EXPECT_EQ(Call(registry_read_string, {"missing"}).text(), "");
  EXPECT_EQ(Call(registry_exists, {"missing"}).real(), 0);
  EXPECT_EQ(Call(registry_read_string_ext, {"key", "alpha"}).text(), "");
}

TEST_F(FileBuiltins, IniBuiltins) {
  Call(ini_read_string, {"a", "b", "c"});
  EXPECT_TRUE(Reported("Trying to read from undefined INI file"));
  // With no ini open, closing is no error and gives an empty text, where reading and changing
  // report one.
  EXPECT_EQ(Call(ini_close).text(), "");
  Call(ini_key_delete, {"a", "b"});
  EXPECT_TRUE(Reported("Trying to change undefined INI file"));

  Call(ini_open, {"first.ini"});
  Call(ini_write_string, {"s", "k", "v"});
  Call(ini_write_real, {"s", "n", 2.0});
  Call(ini_write_real, {"s", "bad", "text"});
  EXPECT_TRUE(Reported("Wrong argument types for ini_write_real"));
  EXPECT_EQ(Call(ini_read_real, {"s", "n", 0}).real(), 2);
  // The default may be a text, which is turned into a number for the answer.
  EXPECT_EQ(Call(ini_read_real, {"s", "missing", "4.5"}).real(), 4.5);
  Call(ini_read_string, {"s", "k", 3});
  EXPECT_TRUE(Reported("ini_read_string wrong type of arguments"));
  EXPECT_EQ(Call(ini_key_exists, {"s", "k"}).real(), 1);
  // Section names keep their case here, unlike registry names.
  EXPECT_EQ(Call(ini_section_exists, {"S"}).real(), 0);
  Call(ini_open, {"second.ini"});  // the first is written before the second is read
  EXPECT_EQ(Read(save + "/first.ini"), "[s]\r\nn=2.000000\r\nk=v\r\n");

  Call(ini_open_from_string, {"[x]\ny=1\n"});
  Call(ini_section_delete, {"x"});
  Call(ini_write_string, {"z", "w", "a;b"});
  // Closing gives back the text of an ini opened from a string. The value that holds a semicolon
  // is put in quotes.
  EXPECT_EQ(Call(ini_close).text(), "[z]\r\nw=\"a;b\"\r\n");
  EXPECT_FALSE(fs::exists(save + "/second.ini"));  // opened and closed unchanged
}

TEST_F(FileBuiltins, IniFilesEditedByHandReadLineByLine) {
  // An unclosed quote ends at its line end: the keys after it stay whole.
  Write(save + "/hand.ini", "[s]\r\na=\"open\r\nb=x\"\r\nc=3\r\n");
  Call(ini_open, {"hand.ini"});
  EXPECT_EQ(Call(ini_read_string, {"s", "a", "?"}).text(), "open");
  // A quote counts as a wrapper when the value starts with it; at the end alone it belongs to the
  // value.
  EXPECT_EQ(Call(ini_read_string, {"s", "b", "?"}).text(), "x\"");
  EXPECT_EQ(Call(ini_read_real, {"s", "c", 0}).real(), 3);
  // A value holding a line end is written up to it, and the keys after it read back whole.
  Call(ini_write_string, {"s", "a", "first\nsecond"});
  Call(ini_write_string, {"s", "d", ""});
  Call(ini_close);
  Call(ini_open, {"hand.ini"});
  EXPECT_EQ(Call(ini_read_string, {"s", "a", "?"}).text(), "first");
  EXPECT_EQ(Call(ini_read_string, {"s", "b", "?"}).text(), "x\"");
  // The default ? would show if the key were missing, so an empty answer proves that the key was
  // stored with an empty value.
  EXPECT_EQ(Call(ini_read_string, {"s", "d", "?"}).text(), "");
  EXPECT_EQ(Call(ini_key_exists, {"s", "second"}).real(), 0);
  Call(ini_close);
}

// ---- HTTP ----

TEST_F(FileBuiltins, HttpFailsWithoutAClient) {
  EXPECT_EQ(Call(http_get, {"ftp://example.invalid/x"}).real(), -1);
  EXPECT_EQ(Call(http_get, {"http://example.invalid/x"}).real(), -1);
  EXPECT_EQ(Call(http_post_string, {"https://example.invalid/x", "a=1"}).real(), -1);
}

TEST_F(FileBuiltins, HttpResultMap) {
  const uint8_t body[] = {'o', 'k', 0, 'x'};
  int32_t map = -1;
  // map starts at -1 and receives the index of a new map, which the test has to destroy.
  EXPECT_EQ(Function_File_HttpComplete(7, "http://h/p", body, 4, 200, &map), 62);
  CDS_HashMap* m = g_DSMaps.Get(map);
  ASSERT_NE(m, nullptr);
  auto value = [&](const char* k) {
    ScriptValue key = ScriptValue_String(k);
    DSMapEntry* e = m->Find(&key);
    ScriptValue_Free(&key);
    return e ? e->value : ScriptValue_Real(-999);
  };
  EXPECT_EQ(value("id").real, 7);
  EXPECT_STREQ(value("url").text, "http://h/p");
  EXPECT_STREQ(value("result").text, "ok");  // read as text: cut at the zero byte
  EXPECT_EQ(value("http_status").real, 200);
  EXPECT_EQ(value("status").real, 0);
  // The next call writes a new index over map, so the first one is destroyed before its index is
  // lost.
  DS_MapDestroy(map);
  Function_File_HttpComplete(8, "http://h/p", nullptr, 0, 0, &map);
  // A reply without a body still gets five entries, as many as the keys read above: id, url,
  // result, http_status and status.
  EXPECT_EQ(g_DSMaps.Get(map)->Size(), 5);
  DS_MapDestroy(map);
}

}  // namespace
