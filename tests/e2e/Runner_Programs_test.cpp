// Programs the game starts: what they inherit from the runner once the game has used networking
// and holds files open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/E2E_Game.h"
#include "e2e/E2E_Run.h"

namespace {

using namespace std::chrono_literals;

class RunnerPrograms : public E2EFolderTest {
 protected:
  std::string Read(const std::string& path) const {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// The started script writes its ignored and blocked signals, what a broken pipe does to a
// writer, the descriptors it was given (as listed by ls, which adds its own listing of
// /proc/self/fd), and the flags of each descriptor the runner holds meanwhile.
TEST_F(RunnerPrograms, AStartedProgramInheritsNoIgnoredSignalsMaskOrDescriptors) {
  const std::string script = m_folder + "/report.sh";
  std::ofstream(script) << "#!/bin/sh\n"
                           "grep -E '^Sig(Ign|Blk)' /proc/self/status > signals.txt\n"
                           "yes 2> pipe.txt | head -n 1 > /dev/null\n"
                           "ls -l /proc/self/fd > fds.txt\n"
                           "for f in /proc/$PPID/fdinfo/*; do\n"
                           "  echo \"${f##*/} $(sed -n 's/^flags:[[:space:]]*//p' $f)\"\n"
                           "done > runner-fds.txt\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  gamedata::Writer writer = E2E_OneRoomGame(
      {{gamedata::kEventCreate, 0, -1,
        "udp = network_create_socket(1);"
        "text = file_text_open_write(\"held.txt\"); file_text_write_string(text, \"x\");"
        "bin = file_bin_open(\"held.bin\", 1);"
        "show_debug_message(\"started \" + string(execute_program(\"report.sh\", \"\", 1)));"
        "game_end();"}});
  std::string game = WriteGame(writer);
  RunnerProcess runner(m_folder, {"-game", game});
  RunResult result = runner.Wait(120s);
  ASSERT_NE(result.output.find("started 0"), std::string::npos) << result.output;

  // Every signal of the program is at its default, the C library's own two (32 and 33) too.
  std::istringstream signals(Read(m_folder + "/signals.txt"));
  std::string blockedName, blocked, ignoredName, ignored;
  signals >> blockedName >> blocked >> ignoredName >> ignored;
  ASSERT_EQ(blockedName + ignoredName, "SigBlk:SigIgn:") << signals.str();
  EXPECT_EQ(std::stoull(blocked, nullptr, 16), 0u);
  EXPECT_EQ(std::stoull(ignored, nullptr, 16), 0u) << ignored;
  EXPECT_EQ(Read(m_folder + "/pipe.txt"), "");
  std::istringstream fds(Read(m_folder + "/fds.txt"));
  int listed = 0;
  for (std::string line; std::getline(fds, line);) {
    size_t arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    ++listed;
    std::string number = line.substr(line.rfind(' ', arrow - 1) + 1, arrow - line.rfind(' ', arrow - 1) - 1);
    std::string target = line.substr(arrow + 4);
    if (number == "0" || number == "1" || number == "2") continue;
    EXPECT_EQ(target.rfind("/proc/", 0), 0u) << "descriptor " << number << " -> " << target;
  }
  EXPECT_GE(listed, 3) << Read(m_folder + "/fds.txt");

  // Whatever else the runner starts, or a library starts for it, gets none of its files.
  std::istringstream held(Read(m_folder + "/runner-fds.txt"));
  int heldCount = 0;
  for (std::string number, flags; held >> number >> flags; ++heldCount) {
    if (number == "0" || number == "1" || number == "2") continue;
    EXPECT_NE(std::stoul(flags, nullptr, 8) & O_CLOEXEC, 0u) << "descriptor " << number << " flags " << flags;
  }
  EXPECT_GE(heldCount, 7) << held.str();  // the standard three, the socket, the two files, more
}

}  // namespace
