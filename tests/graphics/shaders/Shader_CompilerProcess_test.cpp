// The compiler's child process: answers come back; a child that crashes, stalls, passes its
// bounds or is killed costs only its own request; and it is bound to the process that started it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shader/glslang/Shader_CompilerProcess.h"
#include "support/Process_State.h"
#include "support/Wait_Until.h"

namespace {

using namespace std::chrono_literals;

// Requests: a verb and a word. The child leaves files behind for the test to see.
std::string Serve(const std::string& request) {
  std::istringstream words(request);
  std::string verb, word;
  words >> verb >> word;
  if (verb == "crash") std::raise(SIGSEGV);
  if (verb == "exit") _exit(std::stoi(word));
  if (verb == "killed") std::raise(std::stoi(word));  // as if by another program
  if (verb == "killed-once" && !std::filesystem::exists(word)) {
    std::ofstream(word) << "killed";
    std::raise(SIGKILL);
  }
  if (verb == "hang") {
    if (!word.empty()) std::ofstream(word + ".part") << getpid();
    if (!word.empty()) std::filesystem::rename(word + ".part", word);
    for (;;) pause();
  }
  if (verb == "spin") {
    volatile unsigned spins = 0;
    for (;;) spins = spins + 1;
  }
  if (verb == "grow") {
    // Touched, so that it is resident; a child left unbounded stops at 512 MB and waits.
    std::vector<std::string> kept;
    for (int i = 0; i < 32; ++i) kept.emplace_back(size_t{16} << 20, 'x');
    for (;;) pause();
  }
  if (verb == "pid") return std::to_string(getpid());
  return "answer to " + request;
}

std::string Echo(const std::string& request) { return request; }

// A bound that a request made to meet another one never reaches, however busy the machine is.
constexpr int kOutOfReachSeconds = 3600;

ShaderProcessLimits Limits(int seconds = 60, int cpuSeconds = 20, size_t memoryBytes = size_t{1} << 30) {
  ShaderProcessLimits limits;
  limits.seconds = seconds;
  limits.cpuSeconds = cpuSeconds;
  limits.memoryBytes = memoryBytes;
  return limits;
}

std::string Call(const std::string& request, ShaderProcessOutcome expected,
                 const ShaderProcessLimits& limits = Limits()) {
  std::string answer, failure;
  ShaderProcessOutcome outcome = ShaderProcess_Call(Serve, request, limits, answer, failure);
  EXPECT_EQ(outcome, expected) << request << ": " << failure;
  return outcome == ShaderProcessOutcome::Answered ? answer : failure;
}

bool Exists(pid_t pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

// The number a file holds once it is there.
pid_t WaitForNumber(const std::string& path) {
  pid_t number = 0;
  testsupport::WaitUntil([&] { return (std::ifstream(path) >> number) && number > 0; }, 10ms);
  return number;
}

class ShaderCompilerProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/shader_processXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::string folder;
};

}  // namespace

TEST_F(ShaderCompilerProcessTest, TheChildKeepsNoCopyOfTheGamesFiles) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string answer, failure;
  ASSERT_EQ(ShaderProcess_Call(Echo, "started after the pipe", Limits(), answer, failure),
            ShaderProcessOutcome::Answered)
      << failure;
  close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 60000), 1);  // the end of the pipe, not a wait for the child's copy
  char byte;
  EXPECT_EQ(read(fds[0], &byte, 1), 0);
  close(fds[0]);
}

TEST_F(ShaderCompilerProcessTest, EndingsFailTheirRequestInTheirOwnWordsAndTheNextIsServed) {
  const struct {
    std::string request;
    ShaderProcessLimits limits;
    const char* said;
  } cases[] = {
      {"crash", Limits(), "the shader compiler stopped on this program (signal 11)"},
      {"exit 255", Limits(), "the shader compiler stopped on this program (exit status 255)"},
      {"hang", Limits(1), "the shader compiler took longer than 1 seconds on this program"},
      {"spin", Limits(kOutOfReachSeconds, 1),
       "the shader compiler used more than the 1 seconds of processor time it may spend on one program"},
      {"grow", Limits(kOutOfReachSeconds, kOutOfReachSeconds, size_t{64} << 20),
       "the shader compiler needed more than the 64 MB of memory it may take for one program"},
      // Killed from outside twice: once on the first child, once on the one that tried again.
      {"killed 9", Limits(), "the shader compiler stopped on this program (signal 9)"},
      {"killed 15", Limits(), "the shader compiler stopped on this program (signal 15)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Call(c.request, ShaderProcessOutcome::Failed, c.limits), c.said);
    EXPECT_EQ(Call("next", ShaderProcessOutcome::Answered), "answer to next") << "after " << c.request;
  }
  std::string large(200000, 'x');
  EXPECT_EQ(Call(large, ShaderProcessOutcome::Answered), "answer to " + large);
}

TEST_F(ShaderCompilerProcessTest, ARequestWhoseChildWasKilledFromOutsideIsTriedOnceMore) {
  std::string mark = folder + "/killed";
  EXPECT_EQ(Call("killed-once " + mark, ShaderProcessOutcome::Answered), "answer to killed-once " + mark);
  EXPECT_TRUE(std::filesystem::exists(mark));
}

TEST_F(ShaderCompilerProcessTest, AChildThatEndedWhileIdleIsReapedAndReplaced) {
  // A plain kill ends it, though the runner catches that signal: the child keeps no handler.
  struct sigaction caught {}, saved {};
  caught.sa_handler = [](int) {};
  sigaction(SIGTERM, &caught, &saved);
  std::string answer, failure;
  ShaderProcess_Call(Echo, "a child started after the handler", Limits(), answer, failure);
  pid_t first = std::stoi(Call("pid", ShaderProcessOutcome::Answered));
  sigaction(SIGTERM, &saved, nullptr);
  ASSERT_EQ(kill(first, SIGTERM), 0);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !testsupport::ProcessRunning(first); }, 10ms));
  pid_t second = std::stoi(Call("pid", ShaderProcessOutcome::Answered));
  EXPECT_NE(second, first);
  EXPECT_FALSE(Exists(first));  // no zombie left behind
}

TEST_F(ShaderCompilerProcessTest, StoppingEndsTheChildAtOnceAndStartsNoOther) {
  static std::string s_mark;
  s_mark = folder + "/hanging";
  ShaderProcessLimits limits = Limits();
  limits.stopping = [] { return std::filesystem::exists(s_mark); };  // once the child is at work
  std::string answer, failure;
  ASSERT_EQ(ShaderProcess_Call(Serve, "hang " + s_mark, limits, answer, failure), ShaderProcessOutcome::Stopped);
  pid_t child = WaitForNumber(s_mark);
  EXPECT_FALSE(Exists(child));
  EXPECT_EQ(ShaderProcess_Call(Serve, "pid", limits, answer, failure), ShaderProcessOutcome::Stopped);
  EXPECT_EQ(answer, "");
}

// The runner killed during a compile: its child goes with it, and a reader of the runner's output
// sees the end of it.
TEST_F(ShaderCompilerProcessTest, TheChildDiesWithTheRunner) {
  std::string mark = folder + "/hanging";
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  pid_t runner = fork();
  if (runner == 0) {
    dup2(output[1], 1);
    dup2(output[1], 2);
    close(output[0]);
    close(output[1]);
    std::string answer, failure;
    ShaderProcess_Call(Serve, "hang " + mark, Limits(), answer, failure);
    _exit(0);
  }
  close(output[1]);
  pid_t child = WaitForNumber(mark);
  ASSERT_GT(child, 0);
  kill(runner, SIGKILL);
  waitpid(runner, nullptr, 0);
  pollfd p{output[0], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 60000), 1);  // a bound only a hang reaches
  char byte;
  EXPECT_EQ(read(output[0], &byte, 1), 0);
  close(output[0]);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !testsupport::ProcessRunning(child); }, 10ms));
}
