// The window layer's own X connection through a server that goes away: its questions fail, the
// process is not ended by it; a fault or broken pipe once the server has gone ends the process as
// the lost server, any other goes on as before.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/window/x11/Window_X11Keyboard.h"
#include "platform/window/x11/Window_X11Pointer.h"
#include "platform/window/x11/Window_X11ServerLoss.h"
#include "support/Process_State.h"
#include "support/X_Server_Process.h"

namespace {

TEST(WindowX11ServerLost, QuestionsToAServerThatIsGoneFailWithoutEndingTheProcess) {
  testsupport::XvfbProcess xvfb;
  if (!xvfb.Running()) GTEST_SKIP() << "no Xvfb";
  const pid_t server = xvfb.Pid();
  // A fresh process: the connection is the process's, and this one's may be another server's.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("DISPLAY", xvfb.Name().c_str(), 1);
        int x = -1;
        int y = -1;
        const char* const name = "AC01";
        int32_t character = 0;
        if (!X11Pointer_Query(&x, &y) || !X11Keyboard_KeyCharacters(&name, 1, &character) || character != 'a')
          std::_Exit(2);
        kill(server, SIGKILL);
        while (testsupport::ProcessRunning(server)) usleep(10000);
        X11Keyboard_IsNumLockLocked();
        const bool pointer = X11Pointer_Query(&x, &y);
        const bool characters = X11Keyboard_KeyCharacters(&name, 1, &character);
        const int keypad = X11Keyboard_KeypadGivesDigit("KP1");
        std::fprintf(stderr, "pointer %d, characters %d, keypad %d\n", pointer, characters, keypad);
        std::exit(7);
      },
      testing::ExitedWithCode(7), "^pointer 0, characters 0, keypad -1\n$");
  GTEST_FLAG_SET(death_test_style, style);
}

// What a GL driver does when its reply never comes, and a write to a closed connection.
void Fault() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
}
void BreakPipe() {
  int fds[2];
  if (pipe(fds) != 0) std::_Exit(3);
  close(fds[0]);
  const char byte = 0;
  (void)!write(fds[1], &byte, 1);
}

// Xlib's words for a connection the server closed, as a death test's pattern for the whole error
// output.
const char* const kLost = "^X connection to :[0-9]+ broken \\(explicit kill or server shutdown\\)\\.\r\n$";

pid_t g_server = 0;  // the server of a death test's process

void EndServer() {
  kill(g_server, SIGKILL);
  while (testsupport::ProcessRunning(g_server)) usleep(10000);
}

// Holds the signal before the watch begins: it ends the server and then the process with 9.
void EndServerAndExit9(int, siginfo_t*, void*) {
  kill(g_server, SIGKILL);
  _exit(9);
}

// Each death test starts a server of its own, to which the process's own connection goes.
TEST(WindowX11ServerLost, AFaultOnceTheServerHasGoneEndsTheProcessAsALostServer) {
  if (!testsupport::XvfbProcess().Running()) GTEST_SKIP() << "no Xvfb";
  const struct {
    const char* what;
    void (*raise)();
    int signal;
    bool serverGone;
  } cases[] = {
      {"a fault, the server gone", Fault, SIGSEGV, true},
      {"a broken pipe, the server gone", BreakPipe, SIGPIPE, true},
      {"a fault, the server there", Fault, SIGSEGV, false},
      {"a broken pipe, the server there", BreakPipe, SIGPIPE, false},
  };
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          testsupport::XvfbProcess xvfb;
          g_server = xvfb.Pid();
          setenv("DISPLAY", xvfb.Name().c_str(), 1);
          struct sigaction before {};
          before.sa_sigaction = EndServerAndExit9;
          before.sa_flags = SA_SIGINFO;
          sigaction(c.signal, &before, nullptr);
          X11ServerLoss_Watch();
          if (c.serverGone) EndServer();
          c.raise();
          std::_Exit(4);
        },
        testing::ExitedWithCode(c.serverGone ? 1 : 9), c.serverGone ? kLost : "^$");
  }
  // A server gone before the watch begins ends the process at once.
  EXPECT_EXIT(
      {
        testsupport::XvfbProcess xvfb;
        g_server = xvfb.Pid();
        setenv("DISPLAY", xvfb.Name().c_str(), 1);
        EndServer();
        X11ServerLoss_Watch();
        std::_Exit(4);
      },
      testing::ExitedWithCode(1), kLost);
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
