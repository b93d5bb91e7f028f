// The runner while its shaders compile in the compiler's child process: quitting ends it at once
// and killing it leaves no compiler behind; and a script that calls itself through
// script_execute without end stops at the nested-run limit in every build.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "E2E_Game.h"
#include "E2E_Run.h"
#include "gamedata/Writer_Resources.h"
#include "support/Shader_Programs.h"
#include "support/Process_State.h"
#include "support/Wait_Until.h"

namespace {

using namespace std::chrono_literals;

// A pixel program whose preprocessing alone runs until the compiler's processor-time bound ends it,
// with little memory: its condition expands to a hundred million tokens, read one at a time.
std::string SlowPixel() {
  std::string text = "#define A0 1+1\n";
  for (int i = 1; i <= 25; ++i)
    text += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + "+A" + std::to_string(i - 1) + "\n";
  return text + "#if A25 > 0\n" + kPassPixel + "\n#endif\n";
}

// The runner with its output on a pipe.
class PipedRunner {
 public:
  explicit PipedRunner(const std::string& game) {
    int output[2];
    if (pipe(output) != 0) return;
    std::string program = testsupport::kRunnerProgram;
    std::string flag = "-game", path = game;
    char* argv[] = {program.data(), flag.data(), path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    m_output = output[0];
  }
  ~PipedRunner() {
    if (pid > 0 && !m_ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (m_output >= 0) close(m_output);
  }
  PipedRunner(const PipedRunner&) = delete;
  PipedRunner& operator=(const PipedRunner&) = delete;

  // The runner's child processes.
  std::vector<pid_t> Children() const {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string text = testsupport::ProcessStatLine(name);
      size_t close = text.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      int parent = 0;
      if (sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == pid)
        children.push_back(std::stoi(name));
    }
    return children;
  }

  // Reads the output until its end; false when a hang kept it open.
  bool ReadToEnd() {
    char buffer[4096];
    for (;;) {
      pollfd p{m_output, POLLIN, 0};
      if (poll(&p, 1, 60000) != 1) return false;  // a bound only a hang reaches
      ssize_t n = read(m_output, buffer, sizeof buffer);
      if (n <= 0) return n == 0;
      text.append(buffer, static_cast<size_t>(n));
    }
  }

  // Whether the runner ended (reaped) within the bound.
  bool Ended(std::chrono::seconds bound) {
    m_ended = testsupport::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10ms, bound);
    return m_ended;
  }

  pid_t pid = -1;
  int status = 0;
  std::string text;

 private:
  int m_output = -1;
  bool m_ended = false;
};

class RunnerShaders : public E2EFolderTest {
 protected:
  std::string SlowShaderGame(int count) {
    gamedata::Writer writer = E2E_OneRoomGame({{gamedata::kEventCreate, 0, -1, "game_end();"}});
    for (int i = 0; i < count; ++i) {
      gamedata::Shader shader;
      shader.name = "sh_slow" + std::to_string(i);
      shader.sources[4] = kPassVertex;
      shader.sources[5] = SlowPixel();
      gamedata::AddShader(writer, shader);
    }
    return WriteGame(writer);
  }

  // The compiler's child, once the runner has one at work.
  static pid_t CompilerOf(const PipedRunner& runner) {
    pid_t child = -1;
    testsupport::WaitUntil(
        [&] {
          std::vector<pid_t> children = runner.Children();
          if (!children.empty()) child = children.front();
          return child > 0;
        },
        10ms);
    return child;
  }
};

}  // namespace

TEST_F(RunnerShaders, QuittingWhileShadersCompileEndsTheRunnerAtOnce) {
  for (int signal : {SIGTERM, SIGINT}) {
    PipedRunner runner(SlowShaderGame(3));
    ASSERT_GT(runner.pid, 0);
    pid_t compiler = CompilerOf(runner);
    ASSERT_GT(compiler, 0) << "no compiler started";
    kill(runner.pid, signal);
    // Left to run, the three compiles take a minute together.
    ASSERT_TRUE(runner.Ended(30s)) << "signal " << signal;
    EXPECT_TRUE(WIFEXITED(runner.status));
    EXPECT_FALSE(testsupport::ProcessRunning(compiler));
    EXPECT_TRUE(runner.ReadToEnd());
    EXPECT_EQ(runner.text.find("Error in"), std::string::npos) << runner.text;
  }
}

TEST_F(RunnerShaders, KillingTheRunnerDuringACompileLeavesNoCompilerAndEndsItsOutput) {
  PipedRunner runner(SlowShaderGame(1));
  ASSERT_GT(runner.pid, 0);
  pid_t compiler = CompilerOf(runner);
  ASSERT_GT(compiler, 0) << "no compiler started";
  kill(runner.pid, SIGKILL);
  ASSERT_TRUE(runner.Ended(60s));
  EXPECT_TRUE(runner.ReadToEnd());
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !testsupport::ProcessRunning(compiler); }, 10ms));
}

TEST_F(RunnerShaders, ScriptExecuteCallingItselfStopsAtTheNestedRunLimitAndGoesOn) {
  gamedata::Writer writer = E2E_OneRoomGame(
      {{gamedata::kEventCreate, 0, -1,
        "script_execute(scr_deeper, 0); show_debug_message(\"went on\"); game_end();"}});
  gamedata::AddScriptSource(writer, "scr_deeper", "return script_execute(scr_deeper, argument0 + 1);");
  std::string game = WriteGame(writer);
  RunnerProcess runner(m_folder, {"-game", game});
  RunResult result = runner.Wait(60s);
  EXPECT_FALSE(result.signalled) << result.output;
  EXPECT_NE(result.output.find("Stack overflow..."), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("went on"), std::string::npos) << result.output;
}
