// The compiler's child process: answers come back, and a child that crashes or never answers
// costs only its own request.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>

#include "platform/shader/glslang/Shader_CompilerProcess.h"

namespace {

std::string Serve(const std::string& request) {
  if (request == "crash") std::raise(SIGSEGV);
  if (request == "hang")
    for (;;) pause();
  return "answer to " + request;
}

}  // namespace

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
    std::string answer, failure;
    EXPECT_EQ(ShaderProcess_Call(Serve, c.request, 1, answer, failure), c.ok) << c.request;
    if (c.said) EXPECT_EQ(c.ok ? answer : failure, c.said);
  }
  std::string answer, failure;
  ASSERT_TRUE(ShaderProcess_Call(Serve, std::string(200000, 'x'), 1, answer, failure));
  EXPECT_EQ(answer, "answer to " + std::string(200000, 'x'));
}
