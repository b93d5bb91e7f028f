// Input recording and playback, frame pacing and orderly shutdown of the real runner, headless.
// The game's events are source text compiled at load; they leave files in the save area.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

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

TEST_F(RunnerInput, FramesNeverRunAheadOfTheRoomSpeed) {
  std::string record = m_folder + "/pace.rec";
  RunnerProcess runner(m_folder, {"-game", m_game, "-record", record});
  ASSERT_TRUE(runner.WaitForOutput("Entering main loop.", 60s)) << runner.Output();
  auto recordedSteps = [&] {
    std::error_code error;
    return static_cast<size_t>(fs::file_size(record, error) / kRecordSize);
  };
  // The clock starts before the first count and stops after the last, so that a test descheduled
  // between the two reads can only see fewer steps than its time allows, never more.
  auto began = std::chrono::steady_clock::now();
  size_t start = recordedSteps();
  std::this_thread::sleep_for(3s);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return recordedSteps() > start; }, 20ms)) << "the game made no step";
  size_t steps = recordedSteps() - start;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  runner.Terminate();
  runner.Wait(30s);
  // At most 60 steps a second, whatever the machine; a busy machine may run fewer (the pacing
  // itself is tested against a fake clock, and the rate held is a benchmark's figure).
  EXPECT_LE(steps, 60 * seconds * 1.03 + 2);
}

}  // namespace
