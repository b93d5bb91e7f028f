// Input recording and playback and orderly shutdown of the real runner, headless. The game's
// events are source text compiled at load; they leave files in the save area. Frame pacing is held
// against a fake clock by the run loop's own tests, so nothing here depends on the machine's speed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"
#include "support/Wait_Until.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr size_t kRecordSize = 2939;

std::string WriteFileEvent(const char* file) {
  return std::string("f = file_text_open_write(\"") + file + "\"); file_text_write_string(f, \"x\"); file_text_close(f);";
}

class RunnerInput : public E2EFolderTest {
 protected:
  void SetUp() override {
    E2EFolderTest::SetUp();
    gamedata::Writer writer = E2E_OneRoomGame({{9, 65, -1, WriteFileEvent("pressed.txt")},
                                               {7, 5, -1, WriteFileEvent("room_end.txt")},
                                               {7, 3, -1, WriteFileEvent("game_end.txt")}});
    m_game = WriteGame(writer);
  }

  bool Saved(const char* name) const { return fs::exists(m_saveArea + "/" + name); }

  std::string m_game;
};

TEST_F(RunnerInput, RecordingWritesOneRecordPerStepAndTerminationEndsTheGame) {
  std::string record = m_folder + "/input.rec";
  RunnerProcess runner(m_folder, {"-game", m_game, "-record", record});
  ASSERT_TRUE(runner.WaitForOutput("Entering main loop.", 60s)) << runner.Output();
  // Until a frame has been recorded, however slowly the machine runs.
  auto recorded = [&] {
    std::error_code error;
    uintmax_t size = fs::file_size(record, error);
    return !error && size >= kRecordSize;
  };
  EXPECT_TRUE(testsupport::WaitUntil(recorded, 20ms)) << "no step was recorded";
  runner.Terminate();
  RunResult result = runner.Wait(30s);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  size_t size = fs::file_size(record);
  EXPECT_GT(size, 0u);
  EXPECT_EQ(size % kRecordSize, 0u);
  EXPECT_TRUE(Saved("room_end.txt")) << result.output;
  EXPECT_TRUE(Saved("game_end.txt")) << result.output;
  EXPECT_FALSE(Saved("pressed.txt"));
}

TEST_F(RunnerInput, PlaybackDrivesTheKeysOfTheRoom) {
  std::vector<uint8_t> records(kRecordSize * 10, 0);
  uint8_t* fifth = records.data() + kRecordSize * 4;
  fifth[2052] = 65;        // last key
  fifth[2060 + 65] = 1;    // held
  fifth[2572 + 65] = 1;    // pressed this step
  std::string playback = m_folder + "/input.rec";
  std::ofstream(playback, std::ios::binary).write(reinterpret_cast<const char*>(records.data()),
                                                  static_cast<std::streamsize>(records.size()));
  RunnerProcess runner(m_folder, {"-game", m_game, "-playback", playback});
  ASSERT_TRUE(runner.WaitForOutput("Entering main loop.", 60s)) << runner.Output();
  testsupport::WaitUntil([&] { return Saved("pressed.txt"); }, 20ms);
  runner.Terminate();
  RunResult result = runner.Wait(30s);
  EXPECT_TRUE(Saved("pressed.txt")) << result.output;
}

// Each field of the frame record, set alone in a record of its own, against the built-in that
// reads it while the record plays back. The screen cursor position is recorded but has no reader
// of its latched copy (display_mouse_get_x asks the system), and devices 1-4's last and current
// buttons and wheels have none either.
struct RecordField {
  size_t offset;
  int size;
  uint32_t value;  // little-endian
  const char* reader;
  const char* read;
};
const RecordField kRecordFields[] = {
    {0, 2, 'q', "keyboard_lastchar", "q"},
    {2, 4, 'h' | ('i' << 16), "keyboard_string", "hi"},
    {2052, 4, 66, "keyboard_lastkey", "66"},
    {2056, 4, 67, "keyboard_key", "67"},
    {2060 + 68, 1, 1, "keyboard_check(68)", "1"},
    {2316 + 69, 1, 1, "keyboard_check_released(69)", "1"},
    {2572 + 70, 1, 1, "keyboard_check_pressed(70)", "1"},
    {2828, 4, 2, "mouse_lastbutton", "2"},
    {2848, 4, 3, "mouse_button", "3"},
    {2868 + 1, 1, 1, "mouse_check_button(mb_right)", "1"},
    {2868 + 2 * 3 + 2, 1, 1, "device_mouse_check_button(2, mb_middle)", "1"},
    {2883, 1, 1, "mouse_check_button_released(mb_left)", "1"},
    {2883 + 3 * 3, 1, 1, "device_mouse_check_button_released(3, mb_left)", "1"},
    {2898 + 2, 1, 1, "mouse_check_button_pressed(mb_middle)", "1"},
    {2898 + 4 * 3 + 1, 1, 1, "device_mouse_check_button_pressed(4, mb_right)", "1"},
    {2913, 1, 1, "mouse_wheel_up()", "1"},
    {2918, 1, 1, "mouse_wheel_down()", "1"},
    {2931, 4, 100, "window_mouse_get_x()", "100"},
    {2935, 4, 50, "window_mouse_get_y()", "50"},
};

TEST_F(RunnerInput, PlaybackReachesEveryRecordedFieldsReader) {
  // Record 0 is empty; record r + 1 holds field r alone and plays back in step r + 2.
  constexpr size_t kRows = std::size(kRecordFields);
  std::vector<uint8_t> records(kRecordSize * (kRows + 1), 0);
  for (size_t r = 0; r < kRows; ++r) {
    const RecordField& f = kRecordFields[r];
    for (int b = 0; b < f.size; ++b)
      records[kRecordSize * (r + 1) + f.offset + static_cast<size_t>(b)] = static_cast<uint8_t>(f.value >> (8 * b));
  }
  std::string playback = m_folder + "/fields.rec";
  std::ofstream(playback, std::ios::binary).write(reinterpret_cast<const char*>(records.data()),
                                                  static_cast<std::streamsize>(records.size()));
  // Every step writes one line of every reader's value, and the step of the last record ends.
  std::string step = "n += 1; s = \"\";";
  for (const RecordField& f : kRecordFields) step += std::string("s += string(") + f.reader + ") + \"|\";";
  step += "f = file_text_open_append(\"steps.txt\"); file_text_write_string(f, s); file_text_writeln(f);"
          "file_text_close(f); if (n == " + std::to_string(kRows + 1) + ") { game_end(); }";
  gamedata::Writer writer = E2E_OneRoomGame({{gamedata::kEventCreate, 0, -1, "n = 0;"},
                                             {gamedata::kEventStep, 0, -1, step}});
  std::string game = WriteGame(writer, "fields.win");

  RunnerProcess runner(m_folder, {"-game", game, "-playback", playback});
  RunResult result = runner.Wait(60s);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  std::ifstream in(m_saveArea + "/steps.txt");
  std::vector<std::vector<std::string>> steps;  // steps[n - 1][r]: field r's reader in step n
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string>& values = steps.emplace_back();
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '|');) values.push_back(cell);
  }
  ASSERT_EQ(steps.size(), kRows + 1) << result.output;
  for (size_t r = 0; r < kRows; ++r) {
    const RecordField& f = kRecordFields[r];
    ASSERT_EQ(steps[r + 1].size(), kRows);
    EXPECT_EQ(steps[r + 1][r], f.read) << f.reader << " in the step of its record";
    EXPECT_NE(steps[r][r], f.read) << f.reader << " in the step before";
  }
}

// Text with characters beyond U+FFFF, typed (played back from a record, which holds the units) and
// assigned in either form, read back by the string built-ins in one step: keyboard_string reads
// each unit as a character of its own, so a pair counts two and the characters around it read as
// they were typed. Read and assigned back, it is unchanged.
TEST_F(RunnerInput, TextBeyondOneUnitReadsAsItsUnitsThroughTheStringBuiltins) {
  const std::string grin = "\xED\xA0\xBD\xED\xB8\x80";  // U+1F600: D83D DE00, three bytes a unit
  const std::string clef = "\xED\xA0\xB4\xED\xB4\x9E";  // U+1D11E: D834 DD1E
  struct Read {
    std::string before;  // statements run first
    std::string read;    // the expression written
    std::string expected;
  };
  const Read reads[] = {
      // Typed: a, U+1F600, b, U+1D11E, c.
      {"", "keyboard_string", "a" + grin + "b" + clef + "c"},
      {"", "string_length(keyboard_string)", "7"},
      {"", "string_pos(\"b\", keyboard_string)", "4"},
      {"", "string_pos(\"c\", keyboard_string)", "7"},
      {"o = \"\"; for (i = 1; i <= 7; i += 1) o += string(ord(string_char_at(keyboard_string, i))) + \" \";", "o",
       "97 55357 56832 98 55348 56606 99 "},
      {"", "string_delete(keyboard_string, 2, 2)", "ab" + clef + "c"},
      {"", "string_delete(keyboard_string, string_length(keyboard_string), 1)", "a" + grin + "b" + clef},
      {"", "string_width(keyboard_string) == string_width(\"a\" + chr(55357) + chr(56832) + \"b\" + chr(55348) + "
           "chr(56606) + \"c\")",
       "1"},
      {"keyboard_string = k;", "keyboard_string == k", "1"},
      // Assigned as units, then in four bytes.
      {"keyboard_string = \"a\" + chr(55357) + chr(56832) + \"b\";", "keyboard_string", "a" + grin + "b"},
      {"keyboard_string = \"a\xF0\x9F\x98\x80" "b\";", "keyboard_string", "a" + grin + "b"},
      {"", "string_length(keyboard_string)", "4"},
      {"", "ord(string_char_at(keyboard_string, 3))", "56832"},
      {"", "string_pos(\"b\", keyboard_string)", "4"},
      {"", "string_delete(keyboard_string, 2, 2)", "ab"},
      {"t = keyboard_string; keyboard_string = t;", "keyboard_string == t", "1"},
  };
  std::vector<uint8_t> record(kRecordSize, 0);
  const char16_t typed[] = u"a\xD83D\xDE00" u"b\xD834\xDD1E" u"c";
  for (size_t i = 0; typed[i]; ++i) {
    record[2 + 2 * i] = static_cast<uint8_t>(typed[i] & 0xFF);
    record[3 + 2 * i] = static_cast<uint8_t>(typed[i] >> 8);
  }
  std::string playback = m_folder + "/typed.rec";
  std::ofstream(playback, std::ios::binary).write(reinterpret_cast<const char*>(record.data()),
                                                  static_cast<std::streamsize>(record.size()));
  std::string step = "k = keyboard_string; f = file_text_open_write(\"units.txt\");";
  for (const Read& r : reads)
    step += r.before + "file_text_write_string(f, string(" + r.read + ")); file_text_writeln(f);";
  step += "file_text_close(f); game_end();";
  gamedata::Writer writer = E2E_OneRoomGame({{gamedata::kEventStep, 0, -1, step}});
  std::string game = WriteGame(writer, "units.win");

  RunnerProcess runner(m_folder, {"-game", game, "-playback", playback});
  RunResult result = runner.Wait(60s);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  std::ifstream in(m_saveArea + "/units.txt", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), std::size(reads)) << result.output;
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], reads[i].expected) << reads[i].before << " then " << reads[i].read;
}

}  // namespace
