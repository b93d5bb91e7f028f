#include "input/IO_Input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "input/IO_Record.h"
#include "support/Capture_Console.h"
#include "support/Write_Failures.h"

namespace {

class Input : public testing::Test {
 protected:
  void SetUp() override {
    IO_CloseRecordFile();
    IO_Clear();
    IO_ResetKeyMap();
    IO_StartStep();
  }
  void TearDown() override { IO_CloseRecordFile(); }
};

TEST_F(Input, PressAndReleaseBetweenStepsAreSeenOnce) {
  IO_WindowKeyDown(65, 0, 0);
  IO_WindowKeyUp(65, 0);
  IO_StartStep();
  EXPECT_EQ(IO_KeyPressed(65), 1);
  EXPECT_EQ(IO_KeyReleased(65), 1);
  EXPECT_EQ(IO_KeyDown(65), 0);
  IO_StartStep();
  EXPECT_EQ(IO_KeyPressed(65), 0);
  EXPECT_EQ(IO_KeyReleased(65), 0);
}

TEST_F(Input, HeldKeyPressesOnlyInItsFirstStep) {
  IO_WindowKeyDown(66, 0, 0);
  IO_StartStep();
  EXPECT_EQ(IO_KeyPressed(66), 1);
  IO_WindowKeyDown(66, 0, 1);  // auto-repeat
  IO_StartStep();
  EXPECT_EQ(IO_KeyPressed(66), 0);
  EXPECT_EQ(IO_KeyDown(66), 1);
  EXPECT_EQ(IO_GetCurrentKey(), 66);
  EXPECT_EQ(IO_KeyDown(300), 0);
}

TEST_F(Input, RemappedKeysAreStoredUnderTheirMappedNumber) {
  IO_SetKeyMap(65, 37);
  IO_WindowKeyDown(65, 0, 0);
  IO_StartStep();
  EXPECT_EQ(IO_KeyPressed(37), 1);
  EXPECT_EQ(IO_KeyDown(37), 1);
  EXPECT_EQ(IO_KeyDown(65), 0);
}

TEST_F(Input, TypedTextRestartsAndBackspaces) {
  IO_WindowChar(8);  // backspace on empty text does nothing
  for (int i = 0; i < 1023; ++i) IO_WindowChar('a' + i % 26);
  IO_WindowChar('Z');
  IO_StartStep();
  char expected[3] = {static_cast<char>('a' + 1022 % 26), 'Z', 0};
  EXPECT_STREQ(IO_GetKeyboardString(), expected);

  IO_WindowChar(0x20AC);  // a character above 255: only its low byte is the last character
  IO_StartStep();
  EXPECT_EQ(IO_GetLastChar(), 0xAC);
}

// Typed text, from an empty text or after `filler` characters typed: what keyboard_string and
// keyboard_lastchar read, and the same again once the step's record is played back.
struct TypedCase {
  int filler;                    // characters 'f' typed first
  std::vector<uint32_t> typed;  // then these, as the window delivers them
  int kept;                      // fillers left at the start of the text
  std::string tail;              // and the rest of the text, UTF-8
  int lastChar;
};

void ExpectTyped(const TypedCase& c) {
  IO_Clear();
  for (int i = 0; i < c.filler; ++i) IO_WindowChar('f');
  for (uint32_t character : c.typed) IO_WindowChar(character);
  IO_StartStep();
  const std::string expected = std::string(static_cast<size_t>(c.kept), 'f') + c.tail;
  const std::string where = std::to_string(c.filler) + " fillers, then " + std::to_string(c.typed.size()) +
                            " typed, the first " + std::to_string(c.typed.empty() ? 0 : c.typed[0]);
  EXPECT_EQ(IO_GetKeyboardString(), expected) << where;
  EXPECT_EQ(IO_GetLastChar(), c.lastChar) << where;
  uint8_t record[kInputRecordSize];
  IO_EncodeFrame(record);
  IO_Clear();
  IO_DecodeFrame(record);
  EXPECT_EQ(IO_GetKeyboardString(), expected) << where << ", played back";
  EXPECT_EQ(IO_GetLastChar(), c.lastChar) << where << ", played back";
}

// Characters of one unit each: the length rule restarts a text of 1023 at the next character,
// whatever it is, with the text's last character alone; Backspace removes one character; other
// control characters are not kept; the last character is the low byte of the code.
TEST_F(Input, TypedTextOfOneUnitCharacters) {
  const TypedCase cases[] = {
      {0, {'h', 0xE9, 0x20AC, 0x4E2D}, 0, "h\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD", 0x2D},
      {0, {'a', 'b', 8}, 0, "a", 8},
      {0, {8}, 0, "", 8},
      {0, {'a', 9, 13, 27, 'b'}, 0, "ab", 'b'},
      {1022, {'x'}, 1022, "x", 'x'},
      {1023, {'x'}, 1, "x", 'x'},
      {1023, {8}, 0, "", 8},
      {1023, {9}, 1, "", 9},
      {1022, {'x', 'y', 'z'}, 0, "xyz", 'z'},
  };
  for (const TypedCase& c : cases) ExpectTyped(c);
}

// A character beyond U+FFFF takes two units, a surrogate pair, whether it comes whole or as the
// messages of its two units, and reads back as those two units, three bytes each, as the string
// built-ins read characters. The length rule counts units as they come: a pair's first unit may
// fill the text to 1023, and its second then restarts it with the first, so that the pair stands
// alone; a restart keeps a whole pair. Backspace removes both units of a pair. The last character
// is the low byte of the pair's second unit, which is the code's own.
TEST_F(Input, TypedTextOfCharactersBeyondOneUnit) {
  const char* grin = "\xED\xA0\xBD\xED\xB8\x80";  // U+1F600: D83D DE00
  const char* clef = "\xED\xA0\xB4\xED\xB4\x9E";  // U+1D11E: D834 DD1E
  const TypedCase cases[] = {
      {0, {0x1F600, 'a', 0x1D11E}, 0, std::string(grin) + "a" + clef, 0x1E},
      {0, {0x1F600}, 0, grin, 0},
      {0, {'a', 0x1F600, 8}, 0, "a", 8},
      {0, {0x1F600, 0x1D11E, 8, 8}, 0, "", 8},
      {1021, {0x1F600}, 1021, grin, 0},
      {1021, {0x1F600, 'b'}, 0, std::string(grin) + "b", 'b'},
      {1021, {0x1F600, 8}, 0, "", 8},
      {1022, {0x1F600}, 0, grin, 0},
      {1023, {0x1D11E}, 1, clef, 0x1E},
      {0, {'a', 0xD83D, 0xDE00, 'b'}, 0, "a" + std::string(grin) + "b", 'b'},
      {0, {'a', 0x110000}, 0, "a", 'a'},  // not a character: nothing typed
  };
  for (const TypedCase& c : cases) ExpectTyped(c);

  IO_Clear();
  IO_WindowChar(0x1F600);
  IO_StartStep();
  uint8_t record[kInputRecordSize];
  IO_EncodeFrame(record);
  EXPECT_EQ(std::vector<uint8_t>(record + 2, record + 8), (std::vector<uint8_t>{0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
}

// Assigned text takes a character beyond U+FFFF as a pair, from its two units of three bytes each
// or from its four bytes alike, as many units as the text holds (1024) and no half pair; it reads
// back as its units, and typing and Backspace go on from it.
TEST_F(Input, AssignedTextTakesCharactersBeyondOneUnit) {
  const std::string grin = "\xED\xA0\xBD\xED\xB8\x80";  // U+1F600 as its units
  const std::string clef = "\xED\xA0\xB4\xED\xB4\x9E";  // U+1D11E as its units
  const std::pair<const char*, std::string> forms[] = {{"in four bytes", "\xF0\x9F\x98\x80" "a" "\xF0\x9D\x84\x9E"},
                                                      {"as units", grin + "a" + clef}};
  for (const auto& [form, assigned] : forms) {
    IO_SetKeyboardString(assigned.c_str());
    EXPECT_EQ(IO_GetKeyboardString(), grin + "a" + clef) << form;
    EXPECT_EQ(std::u16string(IO_GameState().typedText), u"\xD83D\xDE00" u"a\xD834\xDD1E") << form;
    IO_WindowChar(8);
    IO_WindowChar('x');
    IO_StartStep();
    EXPECT_EQ(IO_GetKeyboardString(), grin + "ax") << form;
  }

  for (const auto& [form, pair] : {std::pair<const char*, std::string>{"in four bytes", "\xF0\x9F\x98\x80"},
                                   std::pair<const char*, std::string>{"as units", grin}}) {
    const std::string full = std::string(1022, 'q') + pair;  // 1024 units
    IO_SetKeyboardString(full.c_str());
    EXPECT_EQ(IO_GetKeyboardString(), std::string(1022, 'q') + grin) << form;
    IO_SetKeyboardString(("q" + full).c_str());
    EXPECT_EQ(IO_GetKeyboardString(), std::string(1023, 'q')) << form;
  }

  // Cut short or beyond U+10FFFF: one replacement character, and what follows is kept.
  IO_SetKeyboardString("\xF0\x9F" "a" "\xF4\x90\x80\x80" "b");
  EXPECT_STREQ(IO_GetKeyboardString(), "\xEF\xBF\xBD" "a" "\xEF\xBF\xBD" "b");
}

// What keyboard_string reads, assigned back, leaves the units as they were: pairs, halves of a pair
// on their own, and one-unit characters of every length.
TEST_F(Input, TypedTextReadAndAssignedBackIsUnchanged) {
  const std::u16string texts[] = {
      u"a\xD83D\xDE00" u"b\xD834\xDD1E" u"c",
      u"\xDE00\xD83D" u"b\xDE00",
      u"h\u00E9\u20AC\u4E2D",
  };
  for (const std::u16string& units : texts) {
    IO_Clear();
    for (char16_t unit : units) IO_WindowChar(unit);
    IO_StartStep();
    const std::string read = IO_GetKeyboardString();
    IO_SetKeyboardString(read.c_str());
    EXPECT_EQ(std::u16string(IO_GameState().typedText), units) << read;
    EXPECT_EQ(IO_GetKeyboardString(), read);
  }
}

TEST_F(Input, AssignedTextKeepsOneUnitPerCharacterAndTypingContinues) {
  IO_SetKeyboardString("\xC3\xA9\xE2\x82\xAC");
  IO_WindowChar('x');
  IO_StartStep();
  EXPECT_STREQ(IO_GetKeyboardString(), "\xC3\xA9\xE2\x82\xACx");
  IO_SetKeyboardString(std::string(1500, 'q').c_str());
  EXPECT_EQ(std::strlen(IO_GetKeyboardString()), 1024u);
  IO_WindowChar('x');  // past the length rule's limit: the last character and the new one
  IO_StartStep();
  EXPECT_STREQ(IO_GetKeyboardString(), "qx");
}

TEST_F(Input, MouseEdgesAndDevices) {
  IO_WindowMouseMove(10, 20);
  IO_WindowMouseButtonDown(1);
  IO_WindowWheelUp();
  IO_StartStep();
  EXPECT_EQ(IO_MouseButtonPressed(1, 0), 1);
  EXPECT_EQ(IO_MouseButtonDown(1, 0), 1);
  EXPECT_EQ(IO_WheelUp(0), 1);
  EXPECT_EQ(IO_GetMouseX(0), 10);
  EXPECT_EQ(IO_GetMouseY(0), 20);
  EXPECT_EQ(IO_MouseButtonDown(1, 1), 0);
  EXPECT_EQ(IO_GetMouseX(3), 0);
  IO_SetMouseButton(0, 0);  // assigning 0 changes nothing
  EXPECT_EQ(IO_GetMouseButton(0), 1);
  IO_StartStep();
  EXPECT_EQ(IO_WheelUp(0), 0);
  EXPECT_EQ(IO_MouseButtonPressed(1, 0), 0);
}

// A recording that cannot be made, or that the disk stops taking, says so once on the console.
TEST_F(Input, ARecordingThatCannotBeWrittenSaysSoOnce) {
  CapturedOutput console;
  IO_OpenRecordFile(true, false, "/nonexistent-folder/input.rec");
  IO_StartStep();
  IO_CloseRecordFile();
  EXPECT_EQ(console.text, "Cannot record to /nonexistent-folder/input.rec: No such file or directory\n");

  char path[] = "/tmp/input_recordXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  console.text.clear();
  {
    testsupport::FileSizeCap cap(kInputRecordSize + 100);  // a disk that fills in the second record
    ASSERT_TRUE(cap.active());
    IO_OpenRecordFile(true, false, path);
    for (int i = 0; i < 4; ++i) IO_StartStep();
    IO_CloseRecordFile();
  }
  std::remove(path);
  EXPECT_EQ(console.text, std::string("Error writing the recording ") + path + ": File too large\n");
}

TEST_F(Input, RecordLayoutAndPlayback) {
  char path[] = "/tmp/input_recordXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);

  IO_OpenRecordFile(true, false, path);
  IO_WindowKeyDown(40, 0, 0);
  IO_WindowChar('h');
  IO_WindowMouseMove(7, 9);
  IO_StartStep();  // step 1: down pressed, 'h' typed
  IO_WindowKeyUp(40, 0);
  IO_StartStep();  // step 2: down released
  IO_CloseRecordFile();

  FILE* f = std::fopen(path, "rb");
  ASSERT_NE(f, nullptr);
  uint8_t bytes[2 * kInputRecordSize + 1];
  ASSERT_EQ(std::fread(bytes, 1, sizeof bytes, f), 2 * kInputRecordSize);
  std::fclose(f);
  EXPECT_EQ(bytes[0], 'h');             // last character
  EXPECT_EQ(bytes[2], 'h');             // typed text
  EXPECT_EQ(bytes[2052], 40);           // last key
  EXPECT_EQ(bytes[2060 + 40], 1);       // held
  EXPECT_EQ(bytes[2572 + 40], 1);       // pressed
  EXPECT_EQ(bytes[2931], 7);            // window mouse x
  EXPECT_EQ(bytes[2935], 9);            // window mouse y
  EXPECT_EQ(bytes[kInputRecordSize + 2316 + 40], 1);  // released in step 2

  IO_Clear();
  IO_OpenRecordFile(true, true, path);  // both given: playback only
  ASSERT_TRUE(IO_IsPlayingBack());
  IO_WindowKeyDown(50, 0, 0);           // the window is not read during playback
  IO_StartStep();
  EXPECT_EQ(IO_KeyPressed(40), 1);
  EXPECT_EQ(IO_KeyPressed(50), 0);
  EXPECT_STREQ(IO_GetKeyboardString(), "h");
  IO_StartStep();
  EXPECT_EQ(IO_KeyReleased(40), 1);
  IO_StartStep();  // past the end: edges cleared, held state kept
  EXPECT_EQ(IO_KeyReleased(40), 0);
  EXPECT_STREQ(IO_GetKeyboardString(), "h");
  IO_CloseRecordFile();
  std::remove(path);
}

}  // namespace
