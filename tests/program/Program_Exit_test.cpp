// However the process ends, the display's mode from before the game changed it comes back and
// the run's temporary folder goes, and a process ended by a signal still ends by that signal.
// Each way out is taken in a child process.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Memory_Manager.h"
#include "library/File_System.h"
#include "platform/display/Display_Settings.h"
#include "platform/display/fake/Display_FakeSettings.h"
#include "platform/system/System_Exit.h"
#include "program/Program_Main.h"

namespace {

using Mode = DisplaySettings::Mode;

// A display at 1920x1080 that also offers 800x600 and says on stderr each mode set.
class ReportingDisplay final : public DisplaySettings::Backend {
 public:
  ReportingDisplay() {
    m_fake.modes = {{1920, 1080, 32, 60}, {800, 600, 32, 60}};
    m_fake.current = m_fake.modes[0];
  }
  bool CurrentMode(Mode* mode) override { return m_fake.CurrentMode(mode); }
  bool CurrentArea(DisplaySettings::Area* area) override { return m_fake.CurrentArea(area); }
  std::vector<Mode> Modes() override { return m_fake.Modes(); }
  bool SetMode(const Mode& mode) override {
    std::fprintf(stderr, "set %dx%d\n", mode.width, mode.height);
    return m_fake.SetMode(mode);
  }
  std::unique_ptr<State> Save() override { return m_fake.Save(); }
  bool PutBack(const State& state) override {
    const bool done = m_fake.PutBack(state);
    std::fprintf(stderr, "set %dx%d\n", m_fake.current.width, m_fake.current.height);
    return done;
  }

 private:
  FakeDisplaySettings m_fake;
};

// In the child: the cleanup installed as the program installs it, the temporary folder made in
// $TMPDIR, the display switched to 800x600, and then the way out.
void EndAfterTheModeChanged(void (*end)()) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  DisplaySettings::Install(new ReportingDisplay);  // never freed: the way out uses it
  Main_InstallExitCleanup();
  File_InitTempFolder();
  if (char* folder = File_GetTempFolder()) std::fprintf(stderr, "made %s\n", folder);
  DisplaySettings::Change(800, 600, 0, 0);
  end();
  std::fprintf(stderr, "still running\n");
  std::_Exit(3);
}

bool NoticeReadable() {
  pollfd notice{PlatformSystem::TerminationNotice(), POLLIN, 0};
  return notice.fd >= 0 && poll(&notice, 1, 0) == 1;
}

// The first request to terminate only asks the program to stop, and wakes the waits that watch
// for it; the one after it ends the process.
template <int kFirst, int kSecond>
void RequestTwice() {
  if (NoticeReadable()) std::_Exit(5);
  raise(kFirst);
  if (!PlatformSystem::TerminationRequested() || !NoticeReadable()) std::_Exit(4);
  raise(kSecond);
}

class ProgramExit : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/program_exitXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    if (const char* old = std::getenv("TMPDIR")) m_oldTemp = old;
    setenv("TMPDIR", m_folder.c_str(), 1);
  }
  void TearDown() override {
    if (m_oldTemp.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", m_oldTemp.c_str(), 1);
    std::filesystem::remove_all(m_folder);
  }
  bool FolderEmpty() const { return std::filesystem::is_empty(m_folder); }

  std::string m_folder, m_oldTemp;
};

TEST_F(ProgramExit, EveryWayOutPutsTheModeBackAndRemovesTheTemporaryFolder) {
  struct WayOut {
    const char* name;
    void (*end)();
    int exitCode;  // when it ends by exit()
    int signal;    // when it ends by a signal
  };
  const WayOut ways[] = {
      {"exit after a fatal error", [] { std::exit(-1); }, 255, 0},
      {"out of memory", [] { MemoryManager::OutOfMemory(); }, 255, 0},
      {"SIGHUP", [] { raise(SIGHUP); }, 0, SIGHUP},
      {"SIGQUIT", [] { raise(SIGQUIT); }, 0, SIGQUIT},
      {"abort", [] { std::abort(); }, 0, SIGABRT},
      {"SIGTERM twice", RequestTwice<SIGTERM, SIGTERM>, 0, SIGTERM},
      {"SIGINT, then SIGTERM", RequestTwice<SIGINT, SIGTERM>, 0, SIGTERM},
      {"SIGTERM, then SIGINT", RequestTwice<SIGTERM, SIGINT>, 0, SIGINT},
#if !defined(__SANITIZE_ADDRESS__)  // the address sanitizer keeps SIGSEGV for its own report
      {"a write through a null pointer",
       [] {
         volatile int* nowhere = nullptr;
         *nowhere = 1;
       },
       0, SIGSEGV},
#endif
  };
  for (const WayOut& way : ways) {
    SCOPED_TRACE(way.name);
    const char* report = "made [^\n]*/qv_ttt_[^\n]*\nset 800x600\n.*set 1920x1080\n$";
    if (way.signal) {
      EXPECT_EXIT(EndAfterTheModeChanged(way.end), testing::KilledBySignal(way.signal), report);
    } else {
      EXPECT_EXIT(EndAfterTheModeChanged(way.end), testing::ExitedWithCode(way.exitCode), report);
    }
    EXPECT_TRUE(FolderEmpty());
  }
}

TEST_F(ProgramExit, ASignalIgnoredFromTheStartStaysIgnored) {
  // A game started with nohup goes on when its terminal closes, and cleans up when it ends.
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);
        EndAfterTheModeChanged([] {
          raise(SIGHUP);
          std::exit(7);
        });
      },
      testing::ExitedWithCode(7), "set 800x600\nset 1920x1080\n$");
  EXPECT_TRUE(FolderEmpty());
}

}  // namespace
