// A game playing many looping streamed sounds through a real sound server that goes away: the
// runner says so once, uses no more processor time than before, plays on silently and ends cleanly.
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"
#include "gamedata/Writer_Resources.h"
#include "support/Process_State.h"
#include "support/Pulse_Server_Process.h"
#include "support/Scoped_Environment.h"
#include "support/Source_Path.h"

namespace {

using namespace std::chrono_literals;

constexpr int kStreams = 120;

// The processor time the process has used so far, in seconds (user and system).
double ProcessorSeconds(pid_t pid) {
  std::string line = testsupport::ProcessStatLine(std::to_string(pid));
  size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
  if (f.size() < 13) return -1;
  // From the state (field 3) on, user time is field 14 and system time field 15, in clock ticks.
  return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The cores' worth of processor time the process uses over a few seconds.
double CoresUsed(pid_t pid) {
  auto start = std::chrono::steady_clock::now();
  double before = ProcessorSeconds(pid);
  std::this_thread::sleep_for(3s);
  double used = ProcessorSeconds(pid) - before;
  return used / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class RunnerAudioLoss : public E2EFolderTest {};

TEST_F(RunnerAudioLoss, ASoundServerThatGoesAwayLeavesTheGameSilentWithoutSpinning) {
  testsupport::PulseServerProcess server;
  if (server.Missing()) GTEST_SKIP() << "pulseaudio is not installed";
  ASSERT_TRUE(server.Running()) << server.Log();

  // Looping sounds streamed from their bytes in memory, with the audio system on.
  gamedata::Writer writer = E2E_OneRoomGame(
      {{gamedata::kEventCreate, 0, -1,
        "for (i = 0; i < " + std::to_string(kStreams) + "; i += 1) audio_play_sound(i, 1, true); "
        "show_debug_message(\"playing \" + string(audio_is_playing(0)));"},
       {gamedata::kEventStep, 0, -1, "if (file_exists(\"end\")) game_end();"}});
  gamedata::Options options;
  options.words[2] = 1;
  writer.SetOptions(options);
  std::ifstream in(testsupport::SourcePath("tests/audio/data/tone_stereo.ogg"), std::ios::binary);
  std::vector<uint8_t> ogg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(ogg.empty());
  int32_t audio = gamedata::AddAudio(writer, ogg);
  for (int i = 0; i < kStreams; ++i) {
    gamedata::Sound sound;
    sound.name = "stream" + std::to_string(i);
    sound.kind = 102;
    sound.extension = ".ogg";
    sound.fileName = sound.name + ".ogg";
    sound.audioId = audio;
    gamedata::AddSound(writer, sound);
  }
  std::string game = WriteGame(writer);

  std::string address = server.Address();
  testsupport::ScopedEnvironment environment({{"ALSOFT_DRIVERS", "pulse"}, {"PULSE_SERVER", address.c_str()}});
  RunnerProcess runner(m_folder, {"-game", game});
  ASSERT_TRUE(runner.WaitForOutput("playing 1", 60s)) << runner.Output() << server.Log();
  double playing = CoresUsed(runner.Pid());

  server.Kill();
  EXPECT_TRUE(runner.WaitForOutput("Audio output lost", 60s)) << runner.Output();
  double lost = CoresUsed(runner.Pid());
  // Streams that restart on the lost device take cores; ended ones take less than playing ones.
  EXPECT_LT(lost, playing + 0.3) << "playing " << playing << ", after the loss " << lost << "\n" << runner.Output();

  std::ofstream(m_folder + "/end") << "";
  RunResult result = runner.Wait(60s);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::string text = result.output;
  size_t first = text.find("Audio output lost");
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("Audio output lost", first + 1), std::string::npos) << "said more than once:\n" << text;
  EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
}

}  // namespace
