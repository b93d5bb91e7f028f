// The game folder of a game the player chose at start, when no game file was named.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "library/LoadSave_Paths.h"
#include "platform/dialog/scripted/Dialog_Scripted.h"
#include "program/Program_Start.h"
#include "world/variables/Variable_BuiltIn.h"

namespace {

using ProgramFolders = E2EFolderTest;

// What a start-up on the chosen file gives: the game folder, working_directory and the read path
// of "etc/passwd", one a line. Run in a child process: the folders are computed once per process,
// and the other tests of this program start up in this one.
std::string FoldersAfterChoosing(const std::string& game) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    auto* dialogs = dynamic_cast<ScriptedDialogService*>(DialogService_Get());
    if (!dialogs) _exit(2);
    dialogs->QueueAnswer(true, game);
    g_GameDataPath.clear();
    std::vector<std::string> args = {"runner"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    bool started = false;
    if (!Main_Open(static_cast<int>(argv.size()), argv.data(), &started) || !started) _exit(3);
    std::string text = LoadSave_GetGameDirectory() + "\n" + Variable_WorkingDirectory() + "\n" +
                       LoadSave_ReadPath("etc/passwd") + "\n";
    Main_Close();
    _exit(write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 4);
  }
  close(fds[1]);
  if (child < 0) {
    close(fds[0]);
    return "no child";
  }
  std::string text;
  char buffer[4096];
  pollfd ready{fds[0], POLLIN, 0};
  // Only a hang reaches the bound.
  while (poll(&ready, 1, 120000) == 1) {
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  kill(child, SIGKILL);  // gone already unless it hangs
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += "child ended with status " + std::to_string(status);
  return text;
}

// The chosen file is the game data: its folder is the game folder, not the root of the file system.
TEST_F(ProgramFolders, AChosenGameFileGivesTheGameFolder) {
  gamedata::Writer writer = E2E_OneRoomGame({});
  std::string game = WriteGame(writer);
  EXPECT_EQ(FoldersAfterChoosing(game), m_folder + "/\n" + m_folder + "\n" + m_folder + "/etc/passwd\n");
}

}  // namespace
