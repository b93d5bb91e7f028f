// Input recording and playback and orderly shutdown of the real runner, headless. The game's
// events are source text compiled at load; they leave files in the save area. Frame pacing is held
// against a fake clock by the run loop's own tests, so nothing here depends on the machine's speed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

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

}  // namespace
