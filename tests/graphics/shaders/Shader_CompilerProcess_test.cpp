// The compiler's child process: answers come back, and a child that crashes or never answers
// costs only its own request.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/shader/glslang/Shader_CompilerProcess.h"

namespace {

std::string Serve(const std::string& request) {
  if (request == "crash") std::raise(SIGSEGV);
  if (request == "hang")
    for (;;) pause();
  return "answer to " + request;
}

std::string Echo(const std::string& request) { return request; }

}  // namespace

TEST(ShaderCompilerProcessTest, TheChildKeepsNoCopyOfTheGamesFiles) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string answer, failure;
  ASSERT_TRUE(ShaderProcess_Call(Echo, "started after the pipe", 60, answer, failure)) << failure;
  close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 60000), 1);  // the end of the pipe, not a wait for the child's copy
  char byte;
  EXPECT_EQ(read(fds[0], &byte, 1), 0);
  close(fds[0]);
}

TEST(ShaderCompilerProcessTest, CrashesAndHangsFailTheirRequestAndTheNextIsServed) {
  const struct {
    const char* request;
    bool ok;
    const char* said;
  } cases[] = {
      {"one", true, "answer to one"},
      {"two", true, "answer to two"},
      {"crash", false, "the shader compiler stopped on this program (signal 11)"},
      {"three", true, "answer to three"},
      {"hang", false, "the shader compiler took longer than 1 seconds on this program"},
  };
  for (const auto& c : cases) {
    // Only the hang is held to a short limit: the others must not depend on how fast a busy
    // machine starts the child.
    int limit = std::string(c.request) == "hang" ? 1 : 60;
    std::string answer, failure;
    EXPECT_EQ(ShaderProcess_Call(Serve, c.request, limit, answer, failure), c.ok) << c.request;
    if (c.said) {
      EXPECT_EQ(c.ok ? answer : failure, c.said);
    }
  }
  std::string answer, failure;
  ASSERT_TRUE(ShaderProcess_Call(Serve, std::string(200000, 'x'), 60, answer, failure));
  EXPECT_EQ(answer, "answer to " + std::string(200000, 'x'));
}
