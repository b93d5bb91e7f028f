/*
 * Exercises the file helpers on real files: splitting paths and argument strings, making and
 * deleting folders, the temporary folder and running programs. The tests that touch the disk work
 * in the fixture's throwaway folders, with the game folder as current directory. The temporary
 * folder and the wait pump are state kept between calls, so the tests that set them also clear
 * them with File_Quit or a null pump.
 */
#include "library/File_System.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "File_Test_Fixture.h"
#include "core/Memory_Manager.h"
#include "support/Wait_Until.h"

namespace fs = std::filesystem;

namespace {

// Takes over a text the library allocated: copies it and frees it through the same memory manager.
// A null shows as "<null>", so it cannot pass for an empty string.
std::string Take(char* text) {
  std::string s = text ? text : "<null>";
  MemoryManager::Free(text);
  return s;
}

TEST(FileNameParts, Table) {
  // The name starts after the last backslash, or after the last slash where there is no backslash.
  // The extension runs from the last dot of the name, so .tar.gz gives .gz and the dot in
  // dots.in/name counts for nothing.
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
    const char* drive;
    const char* extension;
  } cases[] = {
      {"C:\\games\\save/slot.dat", "C:\\games", "save/slot.dat", "C:", ".dat"},  // a backslash wins
      {"dir/sub/file.tar.gz", "dir/sub", "file.tar.gz", "", ".gz"},
      {"bare", "", "bare", "", ""},
      {"/rooted", "", "rooted", "", ""},
      {"dots.in/name", "dots.in", "name", "", ""},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Take(File_GetDirectory(c.path)), c.directory) << c.path;
    EXPECT_EQ(Take(File_GetName(c.path)), c.name) << c.path;
    EXPECT_EQ(Take(File_GetDrive(c.path)), c.drive) << c.path;
    EXPECT_EQ(Take(File_GetExtension(c.path)), c.extension) << c.path;
  }
}

TEST(FileArguments, SplitRule) {
  using V = std::vector<std::string>;
  EXPECT_EQ(File_SplitArguments("a  b\tc"), (V{"a", "b", "c"}));
  // Quotes group without ending an argument: x"y z" stays one, xy z.
  EXPECT_EQ(File_SplitArguments("\"two words\" x\"y z\""), (V{"two words", "xy z"}));
  // A backslash escapes only a quote; elsewhere it is kept, so Windows paths survive.
  EXPECT_EQ(File_SplitArguments("say \\\"hi\\\" C:\\dir\\"), (V{"say", "\"hi\"", "C:\\dir\\"}));
  // An empty pair of quotes still makes an argument, and shell characters are plain text.
  EXPECT_EQ(File_SplitArguments("\"\" ;rm -rf $HOME"), (V{"", ";rm", "-rf", "$HOME"}));
  EXPECT_EQ(File_SplitArguments(nullptr), V{});
}

using FileServices = FileAreas;

TEST_F(FileServices, DirectoryCreateMakesParentsAndAcceptsATrailingSeparator) {
  std::string path = save + "/a/b/c/";
  EXPECT_TRUE(Directory_Create(path.c_str()));
  EXPECT_TRUE(Directory_Exists((save + "/a/b/c").c_str()));
  EXPECT_TRUE(Directory_Create((save + "/a").c_str()));  // already there
  EXPECT_FALSE(Directory_Create("nofolderpart"));
  EXPECT_FALSE(Directory_Create(""));
  Write(save + "/file", "x");
  // A plain file stands where a parent folder would have to be.
  EXPECT_FALSE(Directory_Create((save + "/file/sub").c_str()));
  EXPECT_TRUE(File_Exists((save + "/file").c_str()));
  EXPECT_FALSE(File_Exists((save + "/a").c_str()));
  File_CreateParentFolders((save + "/p/q/r.txt").c_str());
  EXPECT_TRUE(Directory_Exists((save + "/p/q").c_str()));
  EXPECT_FALSE(fs::exists(save + "/p/q/r.txt"));
}

TEST_F(FileServices, DeleteTreeRemovesReadOnlyContentAndNeverFollowsLinks) {
  std::string tree = save + "/tree";
  fs::create_directories(tree + "/ro_dir");
  Write(tree + "/ro_dir/file", "x");
  fs::permissions(tree + "/ro_dir/file", fs::perms::owner_read);
  // Without write permission on the folder its entries cannot be removed by an ordinary user, so
  // the deletion has to restore it first. The file must be written before this line for the same
  // reason.
  fs::permissions(tree + "/ro_dir", fs::perms::owner_read | fs::perms::owner_exec);
  Write(outside + "/precious", "keep");
  fs::create_directory_symlink(outside, tree + "/link_to_outside");
  EXPECT_TRUE(File_DeleteTree(tree.c_str()));
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_EQ(Read(outside + "/precious"), "keep");
  EXPECT_FALSE(File_DeleteTree((save + "/missing").c_str()));
  fs::create_directory_symlink(outside, save + "/top_link");
  // A link given as the tree itself is refused, whereas a link inside a tree is removed without
  // touching its target.
  EXPECT_FALSE(File_DeleteTree((save + "/top_link").c_str()));
  EXPECT_TRUE(fs::exists(outside + "/precious"));
}

TEST_F(FileServices, TemporaryFolderIsMadeUniqueAndDeletedOnlyWhenMade) {
  ASSERT_TRUE(File_CreateTempFolder(root.c_str()));
  std::string first = Take(File_GetTempFolder());
  EXPECT_EQ(fs::path(first).filename().string().rfind("qv_ttt_", 0), 0u);
  EXPECT_TRUE(Directory_Exists(first.c_str()));
  Write(first + "/inside", "x");
  // A second call makes a new folder and forgets the first, which then stays until the fixture
  // deletes root.
  ASSERT_TRUE(File_CreateTempFolder(root.c_str()));
  std::string second = Take(File_GetTempFolder());
  EXPECT_NE(first, second);
  File_Quit();
  EXPECT_FALSE(fs::exists(second));
  EXPECT_TRUE(fs::exists(first + "/inside"));  // not this run's folder any more: left alone
  EXPECT_EQ(File_GetTempFolder(), nullptr);

  EXPECT_FALSE(File_CreateTempFolder((root + "/no/such/root").c_str()));
  EXPECT_EQ(File_GetTempFolder(), nullptr);
  File_Quit();  // nothing made, nothing deleted
}

TEST_F(FileServices, RunProgramPassesAnArgumentVectorWithoutAShell) {
  Write(game + "/src file", "payload");
  // Run through a shell, the semicolon would end the cp command and touch would create pwned; here
  // it is part of the copy's name.
  ASSERT_TRUE(File_RunProgram("cp", "\"src file\" \"copy;touch pwned\"", game.c_str(), true));
  EXPECT_EQ(Read(game + "/copy;touch pwned"), "payload");
  EXPECT_FALSE(fs::exists(game + "/pwned"));
  EXPECT_FALSE(File_RunProgram("no-such-program-anywhere", "", game.c_str(), true));
  EXPECT_FALSE(File_RunProgram(nullptr, "", game.c_str(), false));
}

TEST_F(FileServices, RunProgramWithoutWaitReturnsAtOnce) {
  int pumped = 0;
  // The pump is a lambda without captures, so it reaches the local count through this static
  // pointer.
  static int* counter = nullptr;
  counter = &pumped;
  File_SetWaitPump([] { return ++*counter > 0; });
  ASSERT_TRUE(File_RunProgram("sleep", "0.3", game.c_str(), false));
  EXPECT_EQ(pumped, 0);
  ASSERT_TRUE(File_RunProgram("sleep", "0.2", game.c_str(), true));
  EXPECT_GT(pumped, 0);  // the pump ran while it waited
  // The pump writes to a local of this test, so it must not stay set after the test ends.
  File_SetWaitPump(nullptr);
}

// A pump that answers false (the game is asked to stop) ends the wait; the program goes on.
TEST_F(FileServices, APumpThatAnswersFalseEndsTheWaitForAProgram) {
  File_SetWaitPump([] { return false; });
  // exec replaces the shell but keeps its process id, so the number written to the file is that of
  // the sleep.
  ASSERT_TRUE(File_RunProgram("sh", "-c \"echo $$ > pid.txt; exec sleep 600\"", game.c_str(), true));
  File_SetWaitPump(nullptr);
  // The wait may end before the shell has written anything; the newline shows that the number is
  // complete.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Read(game + "/pid.txt").find('\n') != std::string::npos; },
                                     std::chrono::milliseconds(10)));
  const pid_t program = std::stoi(Read(game + "/pid.txt"));
  // Signal 0 sends nothing and only tests whether the process exists.
  EXPECT_EQ(kill(program, 0), 0) << "the program was ended";
  kill(program, SIGKILL);
}

}  // namespace
