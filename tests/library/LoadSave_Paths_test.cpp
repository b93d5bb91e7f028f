/*
 * Checks how a name given by the game becomes a path: reads land in the game folder, writes in the
 * save area, and a refused name gives the empty text. Folders, files and links are planted on disk
 * because the outcome depends on what exists there. Paths outside the two areas open up only after
 * an explicit allow call. The last tests check where the save area itself lies, taken from the XDG
 * variables or else the user's home.
 */
#include "library/LoadSave_Paths.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "File_Test_Fixture.h"

namespace fs = std::filesystem;

namespace {

using SandboxPaths = FileAreas;

TEST_F(SandboxPaths, PlainNamesReadFromTheGameFolderAndWriteIntoTheSaveArea) {
  EXPECT_EQ(LoadSave_ReadPath("x.txt"), game + "/x.txt");
  EXPECT_EQ(LoadSave_WritePath("x.txt"), save + "/x.txt");
  EXPECT_EQ(LoadSave_ReadPath("sub\\deeper\\y.dat"), game + "/sub/deeper/y.dat");
  EXPECT_EQ(LoadSave_WritePath("./sub//y.dat"), save + "/sub/y.dat");
  EXPECT_EQ(LoadSave_ReadPath(nullptr), "");
  EXPECT_EQ(LoadSave_ReadPath((game + "/x.txt").c_str()), game + "/x.txt");
  // A save-area path is reachable for writing only; reading it goes through the save-area reader.
  EXPECT_EQ(LoadSave_ReadPath((save + "/x.txt").c_str()), "");
}

// An already mapped path can go through again without the area's folder being put in front twice.
TEST_F(SandboxPaths, MappingGivesItsOwnOutputBack) {
  for (const char* name : {"a.txt", "sub/b.txt", "..\\save\\c.txt", "x/../y.txt"}) {
    std::string once = LoadSave_WritePath(name);
    ASSERT_FALSE(once.empty()) << name;
    EXPECT_EQ(LoadSave_WritePath(once.c_str()), once) << name;
    std::string read = LoadSave_ReadPath(name);
    // A name the save side accepts may be refused for reading: "..\\save\\c.txt" leads from the
    // game folder into the save area.
    if (!read.empty()) {
      EXPECT_EQ(LoadSave_ReadPath(read.c_str()), read) << name;
    }
  }
}

TEST_F(SandboxPaths, HostileNamesNeverLeaveTheTwoAreas) {
  fs::create_directory(root + "/game2");
  fs::create_directory(root + "/save2");
  // Links inside an area that lead out of it: looking at the text of the name alone would let them
  // through.
  fs::create_directory_symlink(outside, game + "/link_out");
  fs::create_directory_symlink(outside, save + "/link_out");
  Write(outside + "/secret", "s");
  for (const std::string& area : {game, save}) {
    // The target does not exist, so there is nothing to resolve to, yet opening the link for
    // writing would create the file outside.
    fs::create_symlink(outside + "/new_file", area + "/dangling");
    fs::create_symlink(outside + "/secret", area + "/secret_link");
  }

  const std::string hostile[] = {
      "../outside/secret",
      "..\\outside\\secret",
      "../../../../../../../../etc/passwd",
      "sub/../../outside/secret",
      outside + "/secret",
      "/etc/passwd",
      root + "/game2/x",  // a sibling whose name begins with the game folder's
      root + "/save2/x",  // and one beside the save area
      "link_out/secret",
      "link_out/new_file",
      "secret_link",
      "dangling",
      root,
      "/proc/self/environ",
      "../../../../../../../../proc/self/mem",
  };
  for (const std::string& name : hostile) {
    EXPECT_EQ(LoadSave_ReadPath(name.c_str()), "") << name;
    EXPECT_EQ(LoadSave_WritePath(name.c_str()), "") << name;
  }
}

TEST_F(SandboxPaths, ChosenFilesAreReachableOnlyByTheirExactPath) {
  // The file is never created, so being allowed does not depend on its existence. Reading and
  // writing are allowed separately.
  std::string picked = outside + "/picked.txt";
  LoadSave_AllowRead(picked.c_str());
  EXPECT_EQ(LoadSave_ReadPath(picked.c_str()), picked);
  EXPECT_EQ(LoadSave_WritePath(picked.c_str()), "");  // chosen for opening, not for saving
  EXPECT_EQ(LoadSave_ReadPath((outside + "/Picked.txt").c_str()), "");
  EXPECT_EQ(LoadSave_ReadPath((outside + "/picked.txt2").c_str()), "");
  LoadSave_AllowWrite(picked.c_str());
  EXPECT_EQ(LoadSave_WritePath(picked.c_str()), picked);
}

TEST_F(SandboxPaths, ReadsFallBackToAMatchIgnoringCaseWritesDoNot) {
  fs::create_directory(game + "/Data");
  Write(game + "/Data/Level.TXT", "1");
  EXPECT_EQ(LoadSave_ReadPath("data/level.txt"), game + "/Data/Level.TXT");
  EXPECT_EQ(LoadSave_WritePath("data/level.txt"), save + "/data/level.txt");
}

TEST_F(SandboxPaths, APathThatDoesNotFitTheBufferGivesTheEmptyText) {
  // Holds text beforehand, so the empty result shows that the buffer was cleared. The name alone
  // has 27 characters, too many for 16 bytes.
  char out[16] = "unchanged";
  LoadSave_ReadPath(out, sizeof out, "a_rather_long_file_name.txt");
  EXPECT_STREQ(out, "");
  char wide[1024];
  LoadSave_WritePath(wide, sizeof wide, "a.txt");
  EXPECT_EQ(std::string(wide), save + "/a.txt");
}

TEST_F(SandboxPaths, NamesFollowTheCurrentDirectory) {
  fs::create_directory(game + "/sub");
  ASSERT_TRUE(PlatformFiles::ChangeDirectory(game + "/sub"));
  EXPECT_EQ(LoadSave_ReadPath("x"), game + "/x");  // the current directory stands for the game folder
  // From game/sub this steps up to game/x; taken from the game folder, the same name would lie
  // outside.
  EXPECT_EQ(LoadSave_ReadPath("../x"), game + "/x");  // still inside through the working folder
}

TEST(SaveDirectory, NamedAfterTheGameInTheUsersDataFolder) {
  // Copied into strings first, because setenv may invalidate the pointer getenv gave. Empty text
  // stands for an unset variable, which is unset again at the end.
  std::string oldData = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
  std::string oldConfig = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
  setenv("XDG_DATA_HOME", "/data", 1);
  setenv("XDG_CONFIG_HOME", "/config", 1);
  EXPECT_EQ(LoadSave_SaveDirectoryFor("Game", false), "/data/Game");
  EXPECT_EQ(LoadSave_SaveDirectoryFor("Game", true), "/config/Game");
  // Separators become underscores, so the name stays a single folder. A name of just ".." has none
  // to replace and would still climb, so it becomes "_".
  EXPECT_EQ(LoadSave_SaveDirectoryFor("../up\\x", false), "/data/.._up_x");
  EXPECT_EQ(LoadSave_SaveDirectoryFor("..", false), "/data/_");
  oldData.empty() ? unsetenv("XDG_DATA_HOME") : setenv("XDG_DATA_HOME", oldData.c_str(), 1);
  oldConfig.empty() ? unsetenv("XDG_CONFIG_HOME") : setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
}

// Without HOME (services, some launchers) the save area is still in the user's home, as the
// password database records it; set XDG folders still win. Run in a child process so that the
// test's own environment stays as it is.
TEST(SaveDirectory, WithoutHomeTheUsersHomeComesFromThePasswordDatabase) {
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  std::string home = user->pw_dir;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child sends its results through a pipe, because an expectation failing in it would not
  // reach the parent's test result.
  if (child == 0) {
    close(fds[0]);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    std::string text;
    // A missing HOME and an empty one must both fall back, so each round adds the same pair of
    // lines, data folder then config folder.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
      value ? setenv("HOME", value, 1) : unsetenv("HOME");
      text += LoadSave_SaveDirectoryFor("Game", false) + "\n" + LoadSave_SaveDirectoryFor("Game", true) + "\n";
    }
    unsetenv("HOME");
    setenv("XDG_DATA_HOME", "/data", 1);
    text += LoadSave_SaveDirectoryFor("Game", false) + "\n";
    ssize_t written = write(fds[1], text.data(), text.size());
    // _exit skips the exit handlers and stdio buffers the child inherited from the test program.
    _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  // While the parent holds its own write end open, the read below would never see the end of the
  // data.
  close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string data = home + "/.local/share/Game\n", config = home + "/.config/Game\n";
  EXPECT_EQ(text, data + config + data + config + "/data/Game\n");
}

}  // namespace
