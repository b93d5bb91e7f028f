#include "input/IO_Input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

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

TEST_F(Input, AssignedTextKeepsOneUnitPerCharacterAndTypingContinues) {
  IO_SetKeyboardString("\xC3\xA9\xE2\x82\xAC");
  IO_WindowChar('x');
  IO_StartStep();
  EXPECT_STREQ(IO_GetKeyboardString(), "\xC3\xA9\xE2\x82\xACx");
  IO_SetKeyboardString(std::string(1500, 'q').c_str());
  EXPECT_EQ(std::strlen(IO_GetKeyboardString()), 1024u);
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
