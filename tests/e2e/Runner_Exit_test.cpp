// How the runner ends and what it leaves behind: its temporary folder on every way out, a file the
// game left open, a game that never returns to the main loop, and an X server that goes away.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"
#include "support/Scoped_Environment.h"
#include "support/Wait_Until.h"
#include "support/X_Server_Process.h"

// Last: Xlib's macros (None, Status, Bool) would clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

// The game says where its temporary folder is and that it loops, then loops in its own code,
// never back to the main loop.
const char* const kLoopForever = "show_debug_message(temp_directory); show_debug_message(\"looping\"); "
                                 "n = 0; while (true) { n += 1; }";

// Whether the signal waits to be taken by the process (not yet handled).
bool Pending(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0) continue;
    if ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) return true;
  }
  return false;
}

// Whether a top-level window of the dialog type is shown on the display. Windows that go away
// while they are looked at are skipped.
bool DialogShown(Display* display) {
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  const Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  bool found = false;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      Atom actual;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, children[i], type, 0, 8, False, XA_ATOM, &actual, &format, &items, &after,
                             &data) == Success && data) {
        for (unsigned long j = 0; j < items; ++j) found = found || reinterpret_cast<Atom*>(data)[j] == dialog;
        XFree(data);
      }
    }
  }
  if (children) XFree(children);
  XSync(display, False);
  XSetErrorHandler(previous);
  return found;
}

// The first child process the process's main thread has started, or 0.
pid_t FirstChild(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child = 0;
  return children >> child ? child : 0;
}

// Runs with $TMPDIR in the test's folder, where the runner makes its temporary folder, and
// without core files.
class RunnerExit : public E2EFolderTest {
 protected:
  void SetUp() override {
    E2EFolderTest::SetUp();
    m_temp = m_folder + "/tmp";
    ASSERT_TRUE(std::filesystem::create_directory(m_temp));
    if (const char* old = std::getenv("TMPDIR")) m_oldTemp = old;
    setenv("TMPDIR", m_temp.c_str(), 1);
    getrlimit(RLIMIT_CORE, &m_oldCore);
    const rlimit noCore{0, m_oldCore.rlim_max};
    setrlimit(RLIMIT_CORE, &noCore);
  }
  void TearDown() override {
    setrlimit(RLIMIT_CORE, &m_oldCore);
    if (m_oldTemp.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", m_oldTemp.c_str(), 1);
    E2EFolderTest::TearDown();
  }

  std::string TemporaryFolderLine() const { return m_temp + "/qv_ttt_"; }
  bool TemporaryFoldersLeft() const { return !std::filesystem::is_empty(m_temp); }
  void ExpectEndsOnceWithTheServer(testsupport::XvfbProcess& xvfb, RunnerProcess& runner,
                                   bool beforeTheWindowMayBe = false);

  std::string m_temp, m_oldTemp;
  rlimit m_oldCore{};
};

TEST_F(RunnerExit, EveryWayOutRemovesTheTemporaryFolder) {
  struct WayOut {
    const char* name;
    const char* create;
    int signal;    // sent once the game loops; 0: the game ends by itself
    int exitCode;  // when it ends by exit()
  };
  const WayOut ways[] = {
      {"game_end", "show_debug_message(temp_directory); game_end();", 0, 0},
      {"run-time error", "show_debug_message(temp_directory); t = \"text\"; t = t - 4;", 0, 255},
      {"SIGHUP", kLoopForever, SIGHUP, 0},
      {"SIGQUIT", kLoopForever, SIGQUIT, 0},
      {"SIGABRT", kLoopForever, SIGABRT, 0},
#if !defined(__SANITIZE_ADDRESS__)  // the address sanitizer keeps SIGSEGV for its own report
      {"SIGSEGV", kLoopForever, SIGSEGV, 0},
#endif
  };
  for (const WayOut& way : ways) {
    SCOPED_TRACE(way.name);
    gamedata::Writer writer = E2E_OneRoomGame({{gamedata::kEventCreate, 0, -1, way.create}});
    std::string game = WriteGame(writer);
    RunnerProcess runner(m_folder, {"-noerrors", "-game", game});
    if (way.signal) {
      ASSERT_TRUE(runner.WaitForOutput("looping", 60s)) << runner.Output();
      runner.Signal(way.signal);
    }
    RunResult result = runner.Wait(60s);
    EXPECT_NE(result.output.find(TemporaryFolderLine()), std::string::npos) << result.output;
    if (way.signal) {
      EXPECT_EQ(result.signal, way.signal) << result.output;
    } else {
      EXPECT_EQ(result.exitCode, way.exitCode) << result.output;
    }
    EXPECT_FALSE(TemporaryFoldersLeft());
  }
}

TEST_F(RunnerExit, ASecondTerminationRequestEndsAGameThatNeverStops) {
  gamedata::Writer writer = E2E_OneRoomGame({{gamedata::kEventCreate, 0, -1, kLoopForever}});
  std::string game = WriteGame(writer);
  RunnerProcess runner(m_folder, {"-game", game});
  ASSERT_TRUE(runner.WaitForOutput("looping", 60s)) << runner.Output();
  runner.Terminate();
  // Two requests pending at once would count as one.
  for (auto end = std::chrono::steady_clock::now() + 60s; Pending(runner.Pid(), SIGTERM);) {
    ASSERT_LT(std::chrono::steady_clock::now(), end);
    poll(nullptr, 0, 10);
  }
  runner.Terminate();
  RunResult result = runner.Wait(60s);
  EXPECT_EQ(result.signal, SIGTERM) << result.output;
  EXPECT_NE(result.output.find(TemporaryFolderLine()), std::string::npos) << result.output;
  EXPECT_FALSE(TemporaryFoldersLeft());
}

// One request to stop while the game waits for the player or for a program: the wait ends (a
// dialog closes as a player leaving it would, the error dialog as Abort), the same wait after it
// ends at once (a dialog is not shown), and the game ends as the window's close ends it: its file
// closed with what was written, its temporary folder removed.
TEST_F(RunnerExit, OneStopRequestEndsTheGameWhileItWaits) {
  testsupport::XvfbProcess xvfb;
  if (!xvfb.Running()) GTEST_SKIP() << "no Xvfb";
  Display* display = XOpenDisplay(xvfb.Name().c_str());
  ASSERT_NE(display, nullptr);
  enum class On { Dialog, Program, Player };  // what the wait is seen on before the request
  struct Wait {
    const char* name;
    const char* code;
    On on;
    int exitCode;
  } waits[] = {
      {"show_message", "show_message(\"waiting\");", On::Dialog, 0},
      {"show_question", "show_question(\"waiting?\");", On::Dialog, 0},
      {"get_string", "get_string(\"waiting?\", \"\");", On::Dialog, 0},
#if !defined(__SANITIZE_ADDRESS__)
      // The leak checker counts GLib's first table of interned names, which it replaces and keeps
      // once a file chooser has interned more than it holds.
      {"get_open_filename", "get_open_filename(\"text|*.txt\", \"\");", On::Dialog, 0},
#endif
      {"the fatal error's dialog", "t = \"text\"; t = t - 4;", On::Dialog, 255},
      {"execute_program", "execute_program(\"sleep\", \"600\", true);", On::Program, 0},
      {"keyboard_wait", "keyboard_wait();", On::Player, 0},
  };
  for (const Wait& wait : waits) {
    SCOPED_TRACE(wait.name);
    std::filesystem::remove_all(m_saveArea);
    const std::string create =
        std::string("f = file_text_open_write(\"open.txt\"); file_text_write_string(f, \"kept\"); "
                    "show_debug_message(temp_directory); show_debug_message(\"waiting\"); ") +
        wait.code + (wait.on == On::Program ? "" : wait.code) + " show_debug_message(\"went on\");";
    gamedata::Writer writer = E2E_OneRoomGame({{gamedata::kEventCreate, 0, -1, create}});
    std::string game = WriteGame(writer);
    std::optional<RunnerProcess> runner;
    {
      testsupport::ScopedEnvironment x11(
          {{"DISPLAY", xvfb.Name().c_str()}, {"SDL_VIDEODRIVER", "x11"}, {"NO_AT_BRIDGE", "1"}});
      runner.emplace(m_folder, std::vector<std::string>{"-game", game});
    }
    ASSERT_TRUE(runner->WaitForOutput("waiting", 60s)) << runner->Output();
    pid_t program = 0;
    if (wait.on == On::Dialog) {
      EXPECT_TRUE(testsupport::WaitUntil([&] { return DialogShown(display); }, 20ms)) << runner->Output();
    } else if (wait.on == On::Program) {
      EXPECT_TRUE(testsupport::WaitUntil([&] { return (program = FirstChild(runner->Pid())) > 0; }, 20ms));
    }
    runner->Terminate();
    RunResult result = runner->Wait(60s);
    if (program > 0) kill(program, SIGKILL);
    EXPECT_FALSE(result.signalled) << result.output;
    EXPECT_EQ(result.exitCode, wait.exitCode) << result.output;
    if (wait.exitCode == 0) {
      EXPECT_NE(result.output.find("went on"), std::string::npos) << result.output;
    }
    EXPECT_NE(result.output.find(TemporaryFolderLine()), std::string::npos) << result.output;
    EXPECT_FALSE(TemporaryFoldersLeft());
    std::ifstream in(m_saveArea + "/open.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "kept");
    EXPECT_FALSE(DialogShown(display));
  }
  XCloseDisplay(display);
}

TEST_F(RunnerExit, AFileLeftOpenKeepsWhatWasWrittenAndIsFreed) {
  // Under the leak checker an open file's stream would be reported before it was flushed.
  gamedata::Writer writer = E2E_OneRoomGame(
      {{gamedata::kEventCreate, 0, -1,
        "f = file_text_open_write(\"open.txt\"); file_text_write_string(f, \"kept\"); file_text_writeln(f); "
        "game_end();"}});
  std::string game = WriteGame(writer);
  RunnerProcess runner(m_folder, {"-game", game});
  RunResult result = runner.Wait(60s);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("LeakSanitizer"), std::string::npos) << result.output;
  std::ifstream in(m_saveArea + "/open.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "kept\r\n");
}

// A signal that ends the game while it writes a file: the old file stays as it was and nothing
// half-written is left beside it in the save area.
TEST_F(RunnerExit, ASignalThatEndsTheGameLeavesTheOldFileAndNoHalfWrittenOne) {
  for (int signal : {SIGHUP, SIGUSR1}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove_all(m_saveArea);
    std::filesystem::create_directories(m_saveArea);
    std::ofstream(m_saveArea + "/open.txt") << "old";
    gamedata::Writer writer = E2E_OneRoomGame(
        {{gamedata::kEventCreate, 0, -1,
          "f = file_text_open_write(\"open.txt\"); file_text_write_string(f, \"new\"); "
          "b = file_bin_open(\"open.bin\", 1); file_bin_write_byte(b, 65); " +
              std::string(kLoopForever)}});
    std::string game = WriteGame(writer);
    RunnerProcess runner(m_folder, {"-game", game});
    ASSERT_TRUE(runner.WaitForOutput("looping", 60s)) << runner.Output();
    runner.Signal(signal);
    RunResult result = runner.Wait(60s);
    EXPECT_EQ(result.signal, signal) << result.output;
    std::ifstream in(m_saveArea + "/open.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "old");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_saveArea))
      if (entry.path().filename().string().rfind("open.", 0) == 0) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"open.txt"});
  }
}

// The step event that says the game runs: in its third step, once frames have been drawn and shown.
const gamedata::EventRecord kSaysRunning = {gamedata::kEventStep, 0, -1,
                                            "n += 1; if (n == 3) show_debug_message(\"running\");"};

// How often the output holds the message with which Xlib ends the program when the window's
// connection breaks (in one of its two wordings).
size_t LostServerMessages(const std::string& output, const std::string& display) {
  const std::string wordings[] = {"X connection to " + display + " broken", "on X server \"" + display + "\""};
  size_t count = 0;
  for (const std::string& said : wordings)
    for (size_t at = output.find(said); at != std::string::npos; at = output.find(said, at + 1)) ++count;
  return count;
}

// Ends the server under the runner, which must end once for it, never by a signal: with Xlib's
// message and exit code 1 (or, where the server may have gone before the runner reached it, saying
// that the window could not be opened), its temporary folder removed.
void RunnerExit::ExpectEndsOnceWithTheServer(testsupport::XvfbProcess& xvfb, RunnerProcess& runner,
                                             bool beforeTheWindowMayBe) {
  xvfb.Stop();
  RunResult result = runner.Wait(60s);
  EXPECT_FALSE(result.signalled) << "signal " << result.signal << "\n" << result.output;
  EXPECT_EQ(result.exitCode, 1) << result.output;
  const size_t messages = LostServerMessages(result.output, xvfb.Name());
  if (beforeTheWindowMayBe && messages == 0)
    EXPECT_NE(result.output.find("The game's window could not be opened"), std::string::npos) << result.output;
  else
    EXPECT_EQ(messages, 1u) << result.output;
  EXPECT_FALSE(TemporaryFoldersLeft());
}

// Starts the runner on the server's display through the X video driver.
void StartOn(const testsupport::XvfbProcess& xvfb, std::optional<RunnerProcess>& runner, const std::string& folder,
             const std::string& game) {
  testsupport::ScopedEnvironment x11({{"DISPLAY", xvfb.Name().c_str()}, {"SDL_VIDEODRIVER", "x11"}});
  runner.emplace(folder, std::vector<std::string>{"-game", game});
}

TEST_F(RunnerExit, AnXServerThatGoesAwayEndsTheRunnerOnce) {
  testsupport::XvfbProcess xvfb;
  if (!xvfb.Running()) GTEST_SKIP() << "no Xvfb";
  // The game sets the display's mode (to the one it has: the server offers no other), so that the
  // way out puts it back through a connection whose server is gone.
  gamedata::Writer writer = E2E_OneRoomGame(
      {{gamedata::kEventCreate, 0, -1,
        "n = 0; show_debug_message(\"set \" + string(display_set_size(display_get_width(), display_get_height())));"},
       kSaysRunning});
  std::string game = WriteGame(writer);
  std::optional<RunnerProcess> runner;
  StartOn(xvfb, runner, m_folder, game);
  ASSERT_TRUE(runner->WaitForOutput("running", 60s)) << runner->Output();
  EXPECT_NE(runner->Output().find("set 1"), std::string::npos) << runner->Output();
  // Xlib ends the program when the window's connection breaks, and says so: once, as the mode's
  // own connection, broken too, does not end it again from inside that exit.
  ExpectEndsOnceWithTheServer(xvfb, *runner);
}

// A dialog's toolkit, which has its own connection to the server, does not change that.
TEST_F(RunnerExit, AnXServerThatGoesAwayWhileADialogWaitsEndsTheRunnerOnce) {
  testsupport::XvfbProcess xvfb;
  if (!xvfb.Running()) GTEST_SKIP() << "no Xvfb";
  Display* display = XOpenDisplay(xvfb.Name().c_str());
  ASSERT_NE(display, nullptr);
  gamedata::Writer writer = E2E_OneRoomGame(
      {{gamedata::kEventCreate, 0, -1, "show_debug_message(\"waiting\"); show_message(\"waiting\");"}});
  std::string game = WriteGame(writer);
  std::optional<RunnerProcess> runner;
  {
    testsupport::ScopedEnvironment noAccessibility({{"NO_AT_BRIDGE", "1"}});
    StartOn(xvfb, runner, m_folder, game);
  }
  ASSERT_TRUE(runner->WaitForOutput("waiting", 60s)) << runner->Output();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return DialogShown(display); }, 20ms)) << runner->Output();
  XCloseDisplay(display);
  ExpectEndsOnceWithTheServer(xvfb, *runner);
}

// The server goes away at any moment of start-up, the making of the window and of its GL context
// among them: the runner ends as it does later, once, with Xlib's message and exit code 1, never
// by a fault, and removes its temporary folder. A whole start-up is timed first, to the game's
// saying that it runs, and the server is then ended at moments spread evenly over that time;
// one that comes before the runner has reached the server leaves a window that cannot be opened.
TEST_F(RunnerExit, AnXServerThatGoesAwayDuringStartUpEndsTheRunnerOnce) {
  gamedata::Writer writer = E2E_OneRoomGame({{gamedata::kEventCreate, 0, -1, "n = 0;"}, kSaysRunning});
  std::string game = WriteGame(writer);
  // Starts the runner, ends the server once `wait` returns, and checks how the runner ended.
  auto endServer = [&](const std::string& moment, const std::function<void(RunnerProcess&)>& wait) {
    SCOPED_TRACE(moment);
    testsupport::XvfbProcess xvfb;
    ASSERT_TRUE(xvfb.Running());
    std::optional<RunnerProcess> runner;
    StartOn(xvfb, runner, m_folder, game);
    wait(*runner);
    ExpectEndsOnceWithTheServer(xvfb, *runner, true);
  };
  if (!testsupport::XvfbProcess().Running()) GTEST_SKIP() << "no Xvfb";
  std::chrono::steady_clock::duration startUp{};
  endServer("once the game runs", [&](RunnerProcess& runner) {
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(runner.WaitForOutput("running", 60s)) << runner.Output();
    startUp = std::chrono::steady_clock::now() - start;
  });
  constexpr int kMoments = 12;
  for (int i = 0; i < kMoments && startUp.count() > 0; ++i) {
    const auto delay = startUp * i / kMoments;
    endServer(std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()) + " ms in",
              [&](RunnerProcess&) { std::this_thread::sleep_for(delay); });
  }
}

}  // namespace
