/*
 * Exercises reading and writing whole files and the in-memory file handle, with separate folders
 * for the game, the save area and a place outside both. Files are planted straight on disk with
 * different contents, so each expectation can tell which folder answered. Blocks from the read
 * functions belong to the caller and go back through MemoryManager::Free, while handles from the
 * open calls end with LoadSave_FClose.
 */
#include "library/LoadSave_Files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "File_Test_Fixture.h"
#include "core/Memory_Manager.h"

namespace fs = std::filesystem;

namespace {

using WholeFiles = FileAreas;

// Copies the block before freeing it, so the caller must not touch the pointer afterwards. A
// failed read shows as "<null>" instead of crashing the comparison.
std::string Take(uint8_t* block, int32_t size) {
  std::string s = block ? std::string(reinterpret_cast<char*>(block), static_cast<size_t>(size)) : "<null>";
  MemoryManager::Free(block);
  return s;
}

TEST_F(WholeFiles, TheSaveAreaShadowsTheGameFolderExceptForFOpen) {
  Write(game + "/both.txt", "bundle");
  Write(save + "/both.txt", "saved");
  int32_t size = 0;
  uint8_t* either = LoadSave_ReadFromEither("both.txt", &size);
  EXPECT_EQ(Take(either, size), "saved");
  uint8_t* bundle = LoadSave_ReadFromBundle("both.txt", &size);
  EXPECT_EQ(Take(bundle, size), "bundle");
  LoadSaveFile* f = LoadSave_FOpen("both.txt", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f->data), static_cast<size_t>(f->size)), "bundle");
  LoadSave_FClose(f);
}

TEST_F(WholeFiles, EmptyMissingAndFolderNames) {
  Write(game + "/empty", "");
  // Starts at 7 so that the 0 expected below must have been stored by the read.
  int32_t size = 7;
  uint8_t* block = LoadSave_ReadFromBundle("empty", &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 0);
  // An empty file still gives a one-byte block holding a zero, which keeps it apart from the null
  // of a missing file.
  EXPECT_EQ(MemoryManager::GetSize(block), 1u);
  EXPECT_EQ(block[0], 0);
  MemoryManager::Free(block);
  EXPECT_EQ(LoadSave_SizeInBundle("empty"), 0);
  EXPECT_EQ(LoadSave_SizeInBundle("missing"), -1);
  EXPECT_EQ(LoadSave_ReadFromBundle("missing", &size), nullptr);
  fs::create_directory(game + "/folder");
  EXPECT_FALSE(LoadSave_ExistsInBundle("folder"));
  EXPECT_EQ(LoadSave_SizeInBundle("folder"), -1);
}

TEST_F(WholeFiles, WriteFileCreatesFoldersAndNeverLeavesAHalfFile) {
  ASSERT_TRUE(LoadSave_WriteFile("deep/er/name.bin", "abc", 3));
  EXPECT_EQ(Read(save + "/deep/er/name.bin"), "abc");
  EXPECT_TRUE(LoadSave_ExistsInSaveArea("deep/er/name.bin"));
  EXPECT_FALSE(LoadSave_WriteFile("../outside/x", "abc", 3));
  EXPECT_EQ(Read(outside + "/x"), "<missing>");

  // A write that cannot finish reports failure and keeps the old file.
  fs::create_directory(save + "/locked");
  Write(save + "/locked/keep.txt", "old");
  // Without write permission on the folder no entry can be added or renamed in it, although
  // keep.txt itself stays writable.
  fs::permissions(save + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
  if (!LoadSave_WriteFile("locked/keep.txt", "new", 3)) {
    EXPECT_EQ(Read(save + "/locked/keep.txt"), "old");
  }  // else running with privileges that ignore permissions
  fs::permissions(save + "/locked", fs::perms::owner_all);
  for (const auto& entry : fs::directory_iterator(save + "/locked"))
    EXPECT_EQ(entry.path().filename(), "keep.txt");  // no temporary file left behind
}

TEST_F(WholeFiles, WriteFileAtAnExactPath) {
  std::string path = outside + "/exact.sav";
  ASSERT_TRUE(_WriteFile(path.c_str(), "xyz", 3));
  EXPECT_EQ(Read(path), "xyz");
  // Unlike LoadSave_WriteFile, which made deep/er above, this call does not create missing
  // folders.
  EXPECT_FALSE(_WriteFile((outside + "/no/such/folder/f").c_str(), "x", 1));
}

TEST_F(WholeFiles, InMemoryFileOperations) {
  Write(game + "/bom.txt", "\xEF\xBB\xBF");
  LoadSaveFile* f = LoadSave_FOpen("bom.txt", "rt");
  ASSERT_NE(f, nullptr);
  // Text mode starts past the three-byte UTF-8 mark, which is the whole file here, so the handle
  // is at its end at once. Binary mode below starts at 0.
  EXPECT_EQ(LoadSave_FTell(f), 3);
  EXPECT_TRUE(LoadSave_FEof(f));
  LoadSave_FClose(f);
  f = LoadSave_FOpen("bom.txt", "rb");
  EXPECT_EQ(LoadSave_FTell(f), 0);
  LoadSave_FClose(f);

  Write(game + "/ten.bin", "0123456789");
  f = LoadSave_FOpen("ten.bin", "rb");
  // Whence 2 counts from the end: 10 - 2 = 8.
  EXPECT_EQ(LoadSave_FSeek(f, 2, 2), 0);
  EXPECT_EQ(LoadSave_FTell(f), 8);
  char out[8] = {};
  // 4 * 2 = 8 bytes are asked for at position 8 of 10, so two come; the standard fread would count
  // whole items and give 0.
  EXPECT_EQ(LoadSave_FRead(out, 4, 2, f), 2);  // bytes, cut at the end
  EXPECT_STREQ(out, "89");
  EXPECT_EQ(LoadSave_FGetC(f), -1);
  // Outside the data nothing is read, whatever the position.
  LoadSave_FSeek(f, -5, 0);
  // The seek keeps a negative position instead of clamping it, so the readers have to check the
  // lower bound too.
  EXPECT_EQ(LoadSave_FTell(f), -5);
  EXPECT_EQ(LoadSave_FGetC(f), -1);
  EXPECT_EQ(LoadSave_FRead(out, 1, 4, f), 0);
  EXPECT_FALSE(LoadSave_FEoln(f));
  LoadSave_FClose(f);
}

// Only a number at the first non-blank character counts: "word 1" gives 0 and stays at position 0,
// while blanks alone are consumed.
TEST_F(WholeFiles, ReadRealStopsAtTheDataEnd) {
  struct Case {
    const char* text;
    double value;
    int taken;
    // Skipped blanks plus the number: in the first case 5 + 4 = 9.
    int positionAfter;
  } cases[] = {
      {"  \r\n 12.5 word", 12.5, 4, 9},
      {"-3e2", -300, 4, 4},  // the number runs to the very end of the data
      {"word 1", 0, 0, 0},
      {"   ", 0, 0, 3},
  };
  for (const Case& c : cases) {
    LoadSaveFile* f = LoadSave_FOpenMemory(c.text, static_cast<int32_t>(std::strlen(c.text)));
    double value = -1;
    EXPECT_EQ(LoadSave_FReadReal(f, &value), c.taken) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(LoadSave_FTell(f), c.positionAfter) << c.text;
    LoadSave_FClose(f);
  }
}

}  // namespace
