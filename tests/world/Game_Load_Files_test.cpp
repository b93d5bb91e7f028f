/*
 * Runs the loader against real files in a temporary folder: a game file with its options.ini and
 * .nbdebug file beside it. The tests build bytes with gamedata::Writer, write them out, name the
 * game with GameData_SetPath and call RunnerLoadGame; Runner_ReadHeaderChunks and LoadGameData
 * then work on the block it left. That block and the paths are global, so the fixture resets them
 * around its tests. The last test needs no files and drives ChunkBlock and ChunkCursor over eleven
 * bytes in memory.
 */
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Game_Load_Fixture.h"
#include "core/vm/Code_Bytecode.h"
#include "core/code/Code_Object.h"
#include "world/gamedata/Game_Options.h"

namespace {

namespace fs = std::filesystem;

class GameLoadFilesTest : public GameLoadTest {
 protected:
  void SetUp() override {
    GameLoadTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "gamedata_XXXXXX").string();
    // mkdtemp replaces the X's inside the string's own buffer, so pattern holds the real folder
    // name only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    folder = root / "build.v2";  // a "." in a folder name
    fs::create_directories(folder);
  }
  // The folder goes while the game file may still be mapped; on POSIX an unlinked file stays
  // readable through its mapping until it is unmapped.
  void TearDown() override {
    fs::remove_all(root);
    GameLoadTest::TearDown();
  }

  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the loader opens it. An empty vector still creates the file.
  static void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  static void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

  static std::vector<uint8_t> Game() {
    gamedata::Writer writer;
    writer.SetHeader(gamedata::Header());
    return writer.Build();
  }

  // A debug file for one code entry: two debug entries and its source text.
  static std::vector<uint8_t> DebugFile(const std::string& source) {
    gamedata::Writer writer;
    // A count of 2, then two 8-byte entries: (0, 0) and (8, 5).
    writer.Get("DBGI").AddListed().U32(2).I32(0).I32(0).I32(8).I32(5);
    writer.Get("SCPT").AddListed().Str(source);
    return writer.Build();
  }

  fs::path root;
  fs::path folder;
};

TEST_F(GameLoadFilesTest, ReadsTheGameTheOptionsFileAndTheDebugFileBesideIt) {
  fs::path game = folder / "game.win";
  Write(game, Game());
  WriteText(folder / "options.ini", "[DEFAULT]\r\nTrace=1\r\n");
  Write(folder / "game.nbdebug", DebugFile("x = 1;\ny = 2;"));
  GameData_SetPath(game.string());
  ASSERT_TRUE(RunnerLoadGame());
  ASSERT_TRUE(Runner_ReadHeaderChunks());

  const std::string ini = (folder / "options.ini").string();
  for (std::string line : {"RunnerLoadGame: " + game.string() + "\n", "Checking if INIFile " + ini + " Exists\n",
                           "Reading File " + game.string() + "\n", "Loaded File " + game.string() + "\n",
                           std::string("IFF wad found\n")})
    EXPECT_NE(console.text.find(line), std::string::npos) << line;
  EXPECT_EQ(GameData_Folder(), folder.string() + "/");
  EXPECT_EQ(g_OptionsIni.trace, 1);
  ASSERT_NE(GameData_OptionsFile(), nullptr);

  CodeDebugInfo info{};
  ASSERT_TRUE(GameData_DebugInfo(0, info));
  EXPECT_EQ(info.count, 2u);
  EXPECT_STREQ(info.source, "x = 1;\ny = 2;");
  int32_t textPosition = 0;
  // Entry 1 starts 8 bytes in and its second word 4 bytes later, hence 12; DebugFile put 5 there.
  info.block->ReadI32(info.entries + 12, textPosition);
  EXPECT_EQ(textPosition, 5);
}

TEST_F(GameLoadFilesTest, CodeEntriesReachCodeObjectsWithTheirStringsAndDebugInformation) {
  fs::path game = folder / "game.win";
  gamedata::Writer writer;
  writer.SetHeader(gamedata::Header());
  gamedata::CodeBuilder code;
  code.PushString("hello").Exit();
  writer.AddCode("obj_Create_0", code);
  Write(game, writer.Build());
  Write(folder / "game.nbdebug", DebugFile("show('hello')"));
  GameData_SetPath(game.string());
  ASSERT_TRUE(RunnerLoadGame() && Runner_ReadHeaderChunks() && LoadGameData()) << GameData_LastError();

  const char* name = nullptr;
  const char* text = nullptr;
  VMBuffer* bytecode = nullptr;
  VMBuffer* debug = nullptr;
  ASSERT_EQ(Code_EngineHooks().codeEntry, &GameData_CodeEntry);
  ASSERT_TRUE(GameData_CodeEntry(0, &name, &bytecode, &debug, &text));
  EXPECT_STREQ(name, "obj_Create_0");
  EXPECT_STREQ(text, "show('hello')");
  ASSERT_NE(bytecode, nullptr);
  ASSERT_NE(debug, nullptr);
  // PushString takes 4 bytes plus a 4-byte operand and Exit takes 4, so 12 in all; the string
  // operand is the word at byte 4.
  EXPECT_EQ(bytecode->m_size, 12);
  EXPECT_STREQ(bytecode->StringAt(static_cast<int32_t>(bytecode->WordAt(4))), "hello");
  // Two entries of 8 bytes; the count in front of them is not part of the buffer.
  EXPECT_EQ(debug->m_size, 16);
  // The buffers handed out belong to the caller.
  delete bytecode;
  delete debug;
  EXPECT_FALSE(GameData_CodeEntry(1, &name, &bytecode, &debug, &text));
}

TEST_F(GameLoadFilesTest, DebugFileReplacesOnlyTheFileNamesExtension) {
  fs::path game = folder / "game";  // no extension: no debug file
  Write(game, Game());
  // Cutting at the last "." of the whole path would turn build.v2/game into build.nbdebug, so a
  // file waits there to be found by mistake.
  Write(root / "build.nbdebug", DebugFile("trap"));
  GameData_SetPath(game.string());
  ASSERT_TRUE(RunnerLoadGame());
  CodeDebugInfo info{};
  EXPECT_FALSE(GameData_DebugInfo(0, info));
  EXPECT_NE(console.text.find("!!!!No INI File"), std::string::npos);
}

TEST_F(GameLoadFilesTest, TheGameFileIsMappedAndPatchesStayInThisProcess) {
  fs::path game = folder / "game.win";
  std::vector<uint8_t> bytes = Game();
  // 31 is odd, so the pattern runs through all 256 byte values before repeating, and a page that
  // came back zeroed would show.
  for (int i = 0; i < 4 * 4096; ++i) bytes.push_back(static_cast<uint8_t>(i * 31 + 7));  // pages to give back
  Write(game, bytes);
  GameData_SetPath(game.string());
  ASSERT_TRUE(RunnerLoadGame());
  ChunkBlock& block = GameData_Block();
  EXPECT_TRUE(block.Mapped());
  ASSERT_EQ(block.Size(), bytes.size());
  // With 4096-byte pages this lies in the second one (4096 to 8191), leaving unwritten pages on
  // both sides of the patched one.
  const uint32_t patchAt = 6000;
  ASSERT_TRUE(block.WriteU32(patchAt, 0xA5A5A5A5u));
  // Released bytes read the same again, and a patch inside the range is kept.
  block.ReleaseUnwritten(0, block.Size());
  uint32_t patched = 0;
  block.ReadU32(patchAt, patched);
  EXPECT_EQ(patched, 0xA5A5A5A5u);
  EXPECT_EQ(std::memcmp(block.Bytes(0, patchAt), bytes.data(), patchAt), 0);
  EXPECT_EQ(std::memcmp(block.Bytes(patchAt + 4, block.Size() - patchAt - 4), bytes.data() + patchAt + 4,
                        bytes.size() - patchAt - 4),
            0);
  // The patch never reaches the file.
  std::ifstream in(game, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<uint8_t> onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(onDisk, bytes);
}

// Loading and reading are separate verdicts: a file of no bytes loads, and the header pass is what
// turns it down.
TEST_F(GameLoadFilesTest, AnEmptyGameFileLoadsAsAnEmptyBlock) {
  fs::path game = folder / "empty.win";
  Write(game, {});
  GameData_SetPath(game.string());
  EXPECT_TRUE(RunnerLoadGame());
  EXPECT_TRUE(GameData_Block().Empty());
  EXPECT_FALSE(Runner_ReadHeaderChunks());
}

TEST_F(GameLoadFilesTest, MissingOrPathlessGameData) {
  GameData_SetPath((folder / "absent.win").string());
  EXPECT_FALSE(RunnerLoadGame());
  EXPECT_NE(console.text.find("FAILED to load File"), std::string::npos);
  EXPECT_FALSE(Runner_ReadHeaderChunks());

  // Without a separator no options file is looked for.
  GameData_Reset();
  // The first half logged its own options file check, which would spoil the search for "INI"
  // below.
  console.text.clear();
  GameData_SetPath("no_such_game.win");
  EXPECT_FALSE(RunnerLoadGame());
  EXPECT_EQ(console.text.find("INI"), std::string::npos);
}

TEST(ChunkCursorTest, FailureIsStickyAndReadsGiveZero) {
  std::vector<uint8_t> bytes = {'F', 'O', 'R', 'M', 1, 0, 0, 0, 'a', 'b', 'c'};  // "abc" has no terminator
  ChunkBlock block(bytes);
  EXPECT_EQ(block.StringAt(8), nullptr);
  // A zero byte does follow at position 5, so the null comes from offset 0 itself counting as no
  // string.
  EXPECT_EQ(block.StringAt(0), nullptr);
  ChunkCursor cursor(block, 4, 8);
  EXPECT_EQ(cursor.U32(), 1u);
  // The cursor's range ends at 8, so 'a' is out of reach although the block holds it.
  EXPECT_EQ(cursor.U8(), 0u);
  EXPECT_FALSE(cursor.Ok());
  ChunkCursor strings(block, 0);
  EXPECT_EQ(strings.String(), nullptr);  // "FORM" read as an offset lies past the end
  EXPECT_FALSE(strings.Ok());
  // Bytes 4 to 7 hold 1, yet the earlier failure makes this read give 0.
  EXPECT_EQ(strings.U32(), 0u);
  std::vector<uint32_t> list;
  EXPECT_FALSE(block.ReadOffsetList(4, block.Size(), list));  // count 1, but no room for its offset
}

}  // namespace
