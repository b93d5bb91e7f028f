// Platform services and extensions across a whole run: the achievement cache in the save area,
// and a native extension whose functions game code calls and whose start and finish run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"
#include "gamedata/Writer_Resources.h"
#include "support/Test_Programs.h"

namespace {

using namespace std::chrono_literals;

// Runs the whole runner on a small generated game and judges it by what it leaves behind. Each
// test prepares its input files before the runner starts, waits for the main loop message so that
// start-up is over, then terminates the runner and expects exit code 0. Only after that are the
// results read, the cache file in one test and the order of the printed lines in the other,
// because both depend on work done at shutdown.
class RunnerServices : public E2EFolderTest {};

// The cache file is removed while the game runs: shutdown writes the queue back, byte for byte.
TEST_F(RunnerServices, TheAchievementCacheIsByteIdenticalAfterARun) {
  // The length is given because the bytes hold zeros: 4 + 2 + 4 = 10, where a plain C string would
  // end after the first byte. The literal is split since "\x00a" would be read as the single byte
  // 0x0A.
  const std::string entry("\x01\x00\x00\x00" "a\x00" "\x05\x00\x00\x00", 10);
  std::filesystem::create_directories(m_saveArea);
  std::string cache = m_saveArea + "/playerachievementcache.dat";
  std::ofstream(cache, std::ios::binary) << entry;
  gamedata::Writer writer = E2E_OneRoomGame({});
  std::string game = WriteGame(writer);
  RunnerProcess runner(m_folder, {"-game", game});
  ASSERT_TRUE(runner.WaitForOutput("Entering main loop.", 60s)) << runner.Output();
  // With the file gone, whatever is read back below must have been written after this point.
  ASSERT_TRUE(std::filesystem::remove(cache));
  runner.Terminate();
  RunResult result = runner.Wait(30s);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::ifstream in(cache, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), entry);
}

TEST_F(RunnerServices, ANativeExtensionStartsIsCalledAndFinishes) {
  std::filesystem::copy_file(testsupport::kExternalTestLibrary, m_folder + "/native.so");
  gamedata::Writer writer = E2E_OneRoomGame(
      {{0, 0, -1, "show_debug_message(\"state \" + string(native_state()) + \" \" + native_mix(\"a\", 1, \"b\", 2))"}});
  gamedata::ExtensionFile file;
  file.fileName = "native.dll";
  file.initFunction = "native_start";
  file.finalFunction = "native_finish";
  // Kind 1 goes with strings and 2 with numbers: native_mix("a", 1, "b", 2) has kinds 1, 2, 1, 2
  // and returns text.
  auto function = [](const char* name, int32_t id, int32_t result, std::vector<int32_t> kinds, const char* external) {
    gamedata::ExtensionFunction f;
    f.name = name;
    f.id = id;
    f.resultKind = result;
    f.argumentKinds = std::move(kinds);
    f.externalName = external;
    return f;
  };
  file.functions = {function("native_start", 0, 2, {}, "ext_start"), function("native_finish", 1, 2, {}, "ext_finish"),
                    function("native_state", 2, 2, {}, "ext_state"), function("native_mix", 3, 1, {1, 2, 1, 2}, "ext_mix4")};
  gamedata::ExtensionPackage package;
  package.maker = "Someone";
  package.name = "natives";
  package.files = {file};
  gamedata::AddExtension(writer, package);
  std::string game = WriteGame(writer);
  RunnerProcess runner(m_folder, {"-game", game});
  ASSERT_TRUE(runner.WaitForOutput("Entering main loop.", 60s)) << runner.Output();
  runner.Terminate();
  RunResult result = runner.Wait(30s);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  size_t started = result.output.find("ext_start ran");
  size_t called = result.output.find("state 1 a|1|b|2\n");
  size_t finished = result.output.find("ext_finish ran");
  // npos is the largest size_t, so a missing finish line would pass the order checks below.
  ASSERT_NE(started, std::string::npos) << result.output;
  ASSERT_NE(called, std::string::npos) << result.output;
  ASSERT_NE(finished, std::string::npos) << result.output;
  EXPECT_LT(started, called);
  EXPECT_LT(called, finished);
}

}  // namespace
