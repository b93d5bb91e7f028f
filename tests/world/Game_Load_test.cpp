/*
 * Checks the two loader passes on game files built in memory, then the prepare sequence and the
 * choice of display mode. A test fills a gamedata::Writer, may damage the built bytes, and hands
 * them to LoadBoth, which swaps them in as the global block and runs the header pass before the
 * chunk pass. Fake readers, resets and a fake texture loader leave their traces in globals, and
 * the tests compare those with the console text, the last error and the words patched into the
 * block. Hooks that the fixture's TearDown does not clear are put back by the tests that set them.
 */
#include <filesystem>

#include "Game_Load_Fixture.h"
#include "core/vm/Code_Bytecode.h"
#include "core/code/Code_Compiled.h"
#include "core/Message_Box.h"
#include "world/gamedata/Game_Options.h"

namespace {

using gamedata::CodeBuilder;
using gamedata::Writer;

std::vector<std::string> g_calls;  // readers and resets in the order they ran
// -1 means that no page has been loaded since SetUp.
int32_t g_pageLength = -1;
std::string g_pageStart;

// Records the chunk id with the number of listed records, such as "SPRT:1". Returning true reports
// success to the loader.
bool RecordReader(ChunkBlock&, const ChunkPayload& chunk) {
  g_calls.push_back(std::string(chunk.span.id) + ":" + std::to_string(chunk.list.size()));
  return true;
}
// The two audio readers differ only in the word they record, which shows which of the pair the
// loader picked.
bool NewAudioReader(ChunkBlock&, const ChunkPayload& chunk) {
  g_calls.push_back(std::string("new ") + chunk.span.id);
  return true;
}
bool LegacyAudioReader(ChunkBlock&, const ChunkPayload& chunk) {
  g_calls.push_back(std::string("legacy ") + chunk.span.id);
  return true;
}
// Counts calls to the fake loader, not page records, so a shared texture shows as a lower count.
int g_pagesMade = 0;
// Copies four bytes from data, so a test image must be at least that long. The slot depends on the
// flags and on the call order: a second page with flags 1 gets 7 + 100 + 1000 = 1107.
int32_t FakeLoadPage(const uint8_t* data, uint32_t length, int flags) {
  g_pageLength = static_cast<int32_t>(length);
  g_pageStart.assign(reinterpret_cast<const char*>(data), 4);
  // flags bit 0 is 1 here, so the first slot is 107; each later page gets its own slot.
  return 7 + flags * 100 + 1000 * g_pagesMade++;
}

// A game with a record in every resource chunk, two code entries, a texture page and its entry.
Writer CompleteGame() {
  Writer writer;
  // Lays the chunks down before they are filled, so the file order does not follow the order of
  // the calls below: AUDO gets its record before TPAG but still comes last.
  writer.StandardChunks();
  gamedata::Header header;
  header.windowWidth = 800;
  header.windowHeight = 600;
  header.roomOrder = {2, 0, 1};
  writer.SetHeader(header);
  gamedata::Options options;
  options.words[2] = 1;  // new audio system
  options.constants = {{"VersionMajor", "3"}, {"speed", "4.5"}};
  writer.SetOptions(options);
  // One listed record in each of these, so a reader that records its list size gives 1.
  for (const char* id : {"EXTN", "SOND", "SPRT", "BGND", "PATH", "SCPT", "SHDR", "FONT", "TMLN", "OBJT", "ROOM",
                         "DAFL", "AUDO"})
    writer.Get(id).AddListed().Str(std::string("res_") + id).U32(1);
  writer.AddPageEntry(gamedata::PageEntry{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0});
  writer.AddTexturePage({'I', 'M', 'G', '0', 1, 2, 3});
  CodeBuilder first;
  // The two uses of "x" here and the one in the second entry are references to one variable, which
  // linking must follow across code entries. Four of the five instructions carry an operand.
  first.PushVar("x").PopVar("x").PushString("hello").Call("show_message", 1).Exit();
  writer.AddCode("obj_a_Create_0", first);
  CodeBuilder second;
  // The explicit kVarInstanceId gives this reference other top bits than the default does:
  // 0x40000000 against 0xA0000000 once linked.
  second.PushVar("y", 5, gamedata::kVarInstanceId).PushVar("x").Call("instance_create", 3).PushString("bye").Exit();
  writer.AddCode("obj_a_Step_0", second);
  return writer;
}

// The operand words of the instructions with a 4-byte operand in a loaded code entry, by opcode.
std::vector<std::pair<uint8_t, uint32_t>> Operands(const GameCodeEntry& entry) {
  std::vector<std::pair<uint8_t, uint32_t>> out;
  const ChunkBlock& block = GameData_Block();
  // Steps by whole instructions, 4 bytes plus the operand, so an operand is not mistaken for an
  // opcode.
  for (uint32_t at = 0; at < entry.length;) {
    uint32_t word = 0;
    block.ReadU32(entry.offset + at, word);
    uint8_t opcode = static_cast<uint8_t>(word >> 24);
    // Bit 0x40 of the opcode says that an operand follows, and bits 16 to 19 of the word give its
    // type, from which the size comes.
    int size = (opcode & 0x40) ? VM_OperandSize((word >> 16) & 0xF) : 0;
    if (size == 4) {
      uint32_t operand = 0;
      block.ReadU32(entry.offset + at + 4, operand);
      out.emplace_back(opcode, operand);
    }
    at += 4 + static_cast<uint32_t>(size);
  }
  return out;
}

class GameLoadFileTest : public GameLoadTest {
 protected:
  void SetUp() override {
    // The base SetUp clears the readers and replaces the hooks, so it has to run before the fakes
    // are registered.
    GameLoadTest::SetUp();
    g_calls.clear();
    g_pageLength = -1;
    g_pagesMade = 0;
    // DAFL is left out: it gets a record in CompleteGame but no reader, so it appears in the log
    // and not in g_calls.
    for (const char* id : {"EXTN", "SPRT", "BGND", "PATH", "SCPT", "SHDR", "FONT", "TMLN", "OBJT", "ROOM"})
      Chunk_SetReader(id, RecordReader);
    Chunk_SetAudioReaders("SOND", NewAudioReader, LegacyAudioReader);
    Chunk_SetAudioReaders("AUDO", NewAudioReader, LegacyAudioReader);
    Chunk_SetModuleReset(ModuleReset::Sprites, [] { g_calls.push_back("reset sprites"); });
    Chunk_SetModuleReset(ModuleReset::Sounds, [] { g_calls.push_back("reset sounds"); });
    // Changes one member of the hooks already set, which keeps the fixture's resolveVariable in
    // place.
    GameLoad_Hooks().loadTexturePage = FakeLoadPage;
  }
};

TEST_F(GameLoadFileTest, EveryChunkKindLoadsInFileOrder) {
  Writer writer = CompleteGame();
  std::vector<uint8_t> bytes = writer.Build();
  // LoadBoth takes its argument by value, so linking patches the loader's copy and bytes keeps the
  // offsets as written for the lookups below.
  ASSERT_TRUE(LoadBoth(bytes)) << GameData_LastError();

  // One log line per chunk, in file order, with its length.
  size_t at = 0;
  for (const char* id : {"GEN8", "OPTN", "EXTN", "SOND", "SPRT", "BGND", "PATH", "SCPT", "SHDR", "FONT", "TMLN",
                         "OBJT", "ROOM", "DAFL", "TPAG", "CODE", "VARI", "FUNC", "STRG", "TXTR", "AUDO"}) {
    std::string line = std::string("Process Chunk: ") + id + "   " + std::to_string(writer.Find(id)->Length()) + "\n";
    // Searching on from the previous match makes the order count: a line logged too early is not
    // found.
    at = console.text.find(line, at);
    ASSERT_NE(at, std::string::npos) << line;
  }
  // Both resets run before the first reader, and AUDO follows the same audio option as SOND.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"reset sounds", "reset sprites", "EXTN:1", "new SOND", "SPRT:1",
                                                "BGND:1", "PATH:1", "SCPT:1", "SHDR:1", "FONT:1", "TMLN:1", "OBJT:1",
                                                "ROOM:1", "new AUDO"}));
  EXPECT_EQ(g_DataVersion, 800);
  EXPECT_TRUE(GameData_HasCode());

  // Variables and functions are linked by id; the operand's top bits are kept.
  ASSERT_EQ(GameData_Code().size(), 2u);
  EXPECT_STREQ(GameData_Code()[1].name, "obj_a_Step_0");
  auto first = Operands(GameData_Code()[0]);
  auto second = Operands(GameData_Code()[1]);
  ASSERT_EQ(first.size(), 4u);
  ASSERT_EQ(second.size(), 4u);
  // The low bits hold the id from FakeResolveVariable, 100000 for "x"; the push and the pop link
  // to the same one.
  EXPECT_EQ(first[0].second, 0xA0000000u | 100000);
  EXPECT_EQ(first[1].second, 0xA0000000u | 100000);
  // A string operand is an index into the string table, not a file offset.
  EXPECT_STREQ(GameData_String(first[2].second), "hello");
  EXPECT_EQ(first[3].second, static_cast<uint32_t>(FunctionId("show_message")));
  EXPECT_EQ(second[0].second, 0x40000000u | 100001);
  EXPECT_EQ(second[1].second, 0xA0000000u | 100000);
  EXPECT_EQ(second[2].second, static_cast<uint32_t>(FunctionId("instance_create")));
  EXPECT_STREQ(GameData_String(second[3].second), "bye");

  // The page gets the bytes up to the end of the block, and its entry names the slot made for it.
  uint32_t image = Word(bytes, Word(bytes, writer.Find("TXTR")->FileOffset() + 4) + 4);
  EXPECT_EQ(g_pageStart, "IMG0");
  // The length is not that of the seven image bytes: a page record does not tell where its image
  // ends.
  EXPECT_EQ(g_pageLength, static_cast<int32_t>(bytes.size() - image));
  ASSERT_EQ(GameData_PageEntries().size(), 1u);
  int16_t page = 0;
  // The page number is the 16-bit value at byte 20 of the entry, after ten other 16-bit values.
  GameData_Block().ReadI16(GameData_PageEntries()[0] + 20, page);
  EXPECT_EQ(page, 107);

  // The prepare sequence ends with its two lines.
  ASSERT_TRUE(Runner_PrepareModules());
  const std::string tail = "Sound_Prepare() \nInitGraphics() \nFinished PrepareGame() \n";
  EXPECT_EQ(console.text.substr(console.text.size() - tail.size()), tail);
}

// A file that names one image from many page records gets one texture for all of them.
TEST_F(GameLoadFileTest, PageRecordsNamingOneImageShareItsTexture) {
  Writer writer;
  writer.StandardChunks();
  writer.SetHeader(gamedata::Header());
  gamedata::Chunk& pages = writer.Get("TXTR");
  // Add makes a record that the chunk's list does not name, so the image is not taken for a page
  // itself.
  gamedata::Record& shared = pages.Add();
  shared.Bytes({'I', 'M', 'G', 'S', 9, 9, 9, 9});
  // Pages 0 to 2 ask for the image with flag 1. Page 3 is the separate image and page 4 the shared
  // one with flag 0, which makes five pages from three textures.
  for (int i = 0; i < 3; ++i) pages.AddListed().U32(1).Ref(shared);
  writer.AddTexturePage({'I', 'M', 'G', '1'});
  pages.AddListed().U32(0).Ref(shared);  // the same image asked for with the other flag
  for (int16_t page = 0; page < 5; ++page)
    writer.AddPageEntry(gamedata::PageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, page});
  ASSERT_TRUE(LoadBoth(writer.Build())) << GameData_LastError();
  EXPECT_EQ(g_pagesMade, 3);
  std::vector<int16_t> slots;
  for (uint32_t entry : GameData_PageEntries()) {
    int16_t slot = 0;
    GameData_Block().ReadI16(entry + 20, slot);
    slots.push_back(slot);
  }
  // The shared image takes slot 107 on the first call, the separate one 1107 on the second. The
  // last page has flag 0, so its slot is 7 + 0 + 2000 = 2007.
  EXPECT_EQ(slots, (std::vector<int16_t>{107, 107, 107, 1107, 2007}));
}

TEST_F(GameLoadFileTest, LegacySoundReadersWithoutTheNewAudioOption) {
  Writer writer = CompleteGame();
  // Replaces the options set by CompleteGame, so word 2 no longer asks for the new audio system.
  writer.SetOptions(gamedata::Options());
  ASSERT_TRUE(LoadBoth(writer.Build()));
  EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "legacy SOND"), g_calls.end());
  EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "legacy AUDO"), g_calls.end());
}

TEST_F(GameLoadFileTest, EmptyChunksAreLoggedAndSkipped) {
  Writer writer;
  writer.StandardChunks();
  writer.SetHeader(gamedata::Header());
  ASSERT_TRUE(LoadBoth(writer.Build()));
  EXPECT_NE(console.text.find("Process Chunk: DAFL   0\n"), std::string::npos);
  EXPECT_NE(console.text.find("Process Chunk: CODE   0\n"), std::string::npos);
  // The resets do not depend on chunk contents; with empty chunks they are all that runs.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"reset sounds", "reset sprites"}));
  EXPECT_FALSE(GameData_HasCode());
}

TEST_F(GameLoadFileTest, OldHeaderIdSetsDataVersion700) {
  Writer writer;
  writer.SetHeader(gamedata::Header());
  std::vector<uint8_t> bytes = writer.Build();
  // The FORM id and length take 8 bytes, so the id of the first chunk, GEN8, starts at byte 8.
  std::memcpy(bytes.data() + 8, "GEN7", 4);
  ASSERT_TRUE(LoadBoth(bytes));
  EXPECT_EQ(g_DataVersion, 700);
}

TEST_F(GameLoadFileTest, PageEntryNamingAMissingPageKeepsItsNumber) {
  Writer writer;
  writer.SetHeader(gamedata::Header());
  // Names page 5 while the file has one page. The load still succeeds, and the entry keeps 5
  // instead of receiving a slot.
  writer.AddPageEntry(gamedata::PageEntry{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 5});
  writer.AddTexturePage({'I', 'M', 'G', '0'});
  ASSERT_TRUE(LoadBoth(writer.Build()));
  EXPECT_NE(console.text.find("what!!!!\n"), std::string::npos);
  int16_t page = 0;
  GameData_Block().ReadI16(GameData_PageEntries()[0] + 20, page);
  EXPECT_EQ(page, 5);
}

TEST_F(GameLoadFileTest, UnknownChunkIsLoggedTheWalkGoesOnAndTheLoadFails) {
  Writer writer;
  writer.SetHeader(gamedata::Header());
  // Placed before SPRT, so that the SPRT reader running shows the walk went past the unknown
  // chunk.
  writer.Get("ZZZZ").Add().U32(1);
  writer.Get("SPRT").AddListed().U32(0);
  std::vector<uint8_t> bytes = writer.Build();
  UseBlock(bytes);
  ASSERT_TRUE(Runner_ReadHeaderChunks());
  EXPECT_FALSE(LoadGameData());
  // A chunk's id and length stand in the 8 bytes before its payload. The log prints the id a
  // second time as a signed number, hence the cast.
  uint32_t idWord = Word(bytes, writer.Find("ZZZZ")->FileOffset() - 8);
  EXPECT_NE(console.text.find("unknown Chunk ZZZZ:" + std::to_string(static_cast<int32_t>(idWord)) + "\n"),
            std::string::npos);
  EXPECT_EQ(g_calls.back(), "SPRT:1");
}

TEST_F(GameLoadFileTest, UnknownNamesFailTheLoadWithTheirMessage) {
  struct Case {
    const char* variable;
    const char* function;
    const char* message;
  };
  // A long name reaches the message whole.
  const std::string longName(1500, 'v');
  const std::string longMessage = "Error on load\nUnable to find variable " + longName + "\n";
  // One name is unknown in each case and the other is known, so the message can come from just one
  // of the two lookups.
  for (const Case& c : {Case{longName.c_str(), "show_message", longMessage.c_str()},
                        Case{"x", "no_such_function", "Error on load\nUnable to find function no_such_function\n"}}) {
    // Clears the error and block of the previous case; the fixture does so only around the whole
    // test.
    GameData_Reset();
    Writer writer;
    writer.SetHeader(gamedata::Header());
    CodeBuilder code;
    code.PushVar(c.variable).Call(c.function, 0).Exit();
    writer.AddCode("entry", code);
    EXPECT_FALSE(LoadBoth(writer.Build()));
    EXPECT_EQ(GameData_LastError(), c.message);
  }
}

// Damaged files: each fails with a message, never a crash.
TEST_F(GameLoadFileTest, DamagedFilesFailWithAMessage) {
  // apply runs after Build, when the writer can give file offsets. It is a plain function pointer,
  // so the lambdas capture nothing and get what they need as arguments.
  struct Damage {
    const char* name;
    void (*apply)(Writer& writer, std::vector<uint8_t>& bytes);
    const char* message;
  };
  const Damage cases[] = {
      {"FORM length too big", [](Writer&, std::vector<uint8_t>& b) { SetWord(b, 4, Word(b, 4) + 4); },
       "does not match its FORM length"},
      {"file cut inside a chunk",
       [](Writer&, std::vector<uint8_t>& b) {
         b.resize(b.size() - 6);
         // The FORM length is made to fit again; otherwise that check would fail first and the cut
         // chunk would not be reached.
         SetWord(b, 4, static_cast<uint32_t>(b.size() - 8));
       },
       "the file ends after"},
      {"file cut inside a chunk header",
       [](Writer&, std::vector<uint8_t>& b) {
         // Four zero bytes are half of an 8-byte chunk header.
         b.resize(b.size() + 4);
         SetWord(b, 4, static_cast<uint32_t>(b.size() - 8));
       },
       "Truncated chunk header"},
      {"resource list entry past the end",
       [](Writer& w, std::vector<uint8_t>& b) { SetWord(b, w.Find("SPRT")->FileOffset() + 4, 0x7FFFFFF0); },
       "does not fit in the file"},
      {"resource list count past the end",
       [](Writer& w, std::vector<uint8_t>& b) { SetWord(b, w.Find("SPRT")->FileOffset(), 0x40000000); },
       "does not fit in the file"},
      {"string table entry past the end",
       [](Writer& w, std::vector<uint8_t>& b) { SetWord(b, w.Find("STRG")->FileOffset() + 4, 0xFFFFFFF0); },
       "does not fit in the file"},
      {"header string past the end",
       [](Writer& w, std::vector<uint8_t>& b) { SetWord(b, w.Find("GEN8")->FileOffset() + 4, 0xFFFFFF00); },
       "names a string outside the file"},
      {"code length past the end",
       [](Writer& w, std::vector<uint8_t>& b) {
         // The list's first offset, at +4, leads to the code record, whose length is its second
         // word.
         SetWord(b, Word(b, w.Find("CODE")->FileOffset() + 4) + 4, 0x10000000);
       },
       "lies outside the file"},
      {"variable chain looping",
       [](Writer& w, std::vector<uint8_t>& b) {
         // "x" has two references; the first points back at itself.
         uint32_t record = Word(b, w.Find("CODE")->FileOffset() + 4);
         // The code starts 8 bytes into the record, and the operand of its first instruction 4
         // bytes later. Apart from the top bits that operand is the distance to the next
         // reference, so 0 leads back to the same one.
         SetWord(b, record + 8 + 4, 0xA0000000u);
       },
       "run in a loop"},
      {"variable chain leaving the code",
       [](Writer& w, std::vector<uint8_t>& b) { SetWord(b, w.Find("VARI")->FileOffset() + 8, 12); },
       "leave the code"},
      {"variable chain landing between instructions",
       [](Writer& w, std::vector<uint8_t>& b) {
         // The word at +8 is where the first reference lies. Moving it by 4 lands on the operand
         // of that instruction, still inside the code but not at an instruction's start.
         SetWord(b, w.Find("VARI")->FileOffset() + 8, Word(b, w.Find("VARI")->FileOffset() + 8) + 4);
       },
       "leave the code"},
      {"function chain leaving the code",
       [](Writer& w, std::vector<uint8_t>& b) { SetWord(b, w.Find("FUNC")->FileOffset() + 8, 4); },
       "leave the code"},
      {"string operand past the table",
       [](Writer& w, std::vector<uint8_t>& b) {
         uint32_t record = Word(b, w.Find("CODE")->FileOffset() + 4);
         // Past the 8-byte head of the record come the push and pop of "x", 8 bytes each, so the
         // string push is at 16 and its operand at 20.
         SetWord(b, record + 8 + 16 + 4, 999);
       },
       "past the string table"},
      {"texture page data past the end",
       [](Writer& w, std::vector<uint8_t>& b) {
         uint32_t page = Word(b, w.Find("TXTR")->FileOffset() + 4);
         // An offset equal to the file size is the first one outside it.
         SetWord(b, page + 4, static_cast<uint32_t>(b.size()));
       },
       "texture page record lies outside the file"},
      {"page entry at the end",
       [](Writer& w, std::vector<uint8_t>& b) {
         // An entry reaches at least to byte 22, as its page number is at byte 20, and only 10
         // bytes remain here.
         SetWord(b, w.Find("TPAG")->FileOffset() + 4, static_cast<uint32_t>(b.size() - 10));
       },
       "texture page entry lies outside the file"},
      {"options constants past the chunk",
       [](Writer& w, std::vector<uint8_t>& b) { SetWord(b, w.Find("OPTN")->FileOffset() + 35 * 4, 1000); },
       "The records of chunk OPTN are damaged"},
  };
  // A new file is built for each case, so one damage does not carry over into the next. LoadBoth
  // stops at the first pass that fails, and the message is looked for as a part of the last error.
  for (const Damage& damage : cases) {
    SCOPED_TRACE(damage.name);
    GameData_Reset();
    console.text.clear();
    Writer writer = CompleteGame();
    writer.Get("FUNC");
    std::vector<uint8_t> bytes = writer.Build();
    damage.apply(writer, bytes);
    EXPECT_FALSE(LoadBoth(bytes));
    EXPECT_NE(GameData_LastError().find(damage.message), std::string::npos) << GameData_LastError();
  }
}

// SetUp has just reset the loader and no block is put in, so both passes have to notice that by
// themselves.
TEST_F(GameLoadTest, NoBlockFailsBothPasses) {
  EXPECT_FALSE(Runner_ReadHeaderChunks());
  EXPECT_FALSE(LoadGameData());
  EXPECT_EQ(GameData_LastError(), "There is no game data to load");
}

int g_prepareCalls = 0;
// Global because the message handler is a lambda without captures.
std::string g_shownMessage;

TEST_F(GameLoadTest, FailingPrepareStepShowsItsMessageAndStops) {
  g_prepareCalls = 0;
  MessageBox_SetHandler([](const char* text, const char*) { g_shownMessage = text; });
  // The comma expression counts the call and then gives the step's verdict.
  Game_SetPrepareStep(PrepareStep::Scripts, [] { return ++g_prepareCalls, true; });
  Game_SetPrepareStep(PrepareStep::Objects, [] { return ++g_prepareCalls, false; });
  Game_SetPrepareStep(PrepareStep::Rooms, [] { return ++g_prepareCalls, true; });
  EXPECT_FALSE(Runner_PrepareModules());
  // Scripts succeeds and Objects fails, which makes two calls; Rooms would have made it three.
  EXPECT_EQ(g_prepareCalls, 2);
  EXPECT_EQ(g_shownMessage, "Failed to compile the actions in the objects.");
  EXPECT_EQ(console.text.find("Room_Prepare"), std::string::npos);
  EXPECT_EQ(console.text.find("Finished PrepareGame"), std::string::npos);
  // The steps and the message handler are unplugged here, as TearDown names neither of them.
  for (auto step : {PrepareStep::Scripts, PrepareStep::Objects, PrepareStep::Rooms}) Game_SetPrepareStep(step, nullptr);
  MessageBox_SetHandler(nullptr);
}

}  // namespace

namespace {

TEST_F(GameLoadTest, EmbeddedGameDataIsCopiedBeforeLinking) {
  gamedata::Writer writer;
  writer.SetHeader(gamedata::Header());
  CodeBuilder code;
  code.PushVar("x").Exit();
  writer.AddCode("entry", code);
  const std::vector<uint8_t> embedded = writer.Build();
  const std::vector<uint8_t> original = embedded;
  // Holds a pointer into embedded, which therefore has to outlive the installation.
  CompiledGameInfo info{0, 0, static_cast<uint32_t>(embedded.size()), embedded.data()};
  Code_Compiled_Install(&info, nullptr);
  // No game path is set. The folder of the program path, /nowhere/, is where the options file is
  // looked for.
  GameData_SetProgramPath("/nowhere/game");
  bool loaded = RunnerLoadGame() && Runner_ReadHeaderChunks() && LoadGameData();
  // Uninstalled before the assertion, which leaves the test on failure and would keep a pointer to
  // a dead local installed.
  Code_Compiled_Install(nullptr, nullptr);
  ASSERT_TRUE(loaded) << GameData_LastError();
  EXPECT_EQ(embedded, original);  // the linked copy is the loader's own
  uint32_t linked = 0;
  // The first instruction is the push of "x", so its operand is 4 bytes into the code.
  GameData_Block().ReadU32(GameData_Code()[0].offset + 4, linked);
  EXPECT_EQ(linked, 0xA0000000u | 100000);
  EXPECT_TRUE(GameData_HasCode());
  EXPECT_NE(console.text.find("Checking if INIFile /nowhere/options.ini Exists\n"), std::string::npos);
}

TEST_F(GameLoadTest, CompiledReferenceTablesAreFilledAfterTheChunks) {
  // FakeResolveVariable does not know this name and would give -1, so an id of 100000 or more has
  // to come from another source.
  VariableRef score{"gamedata_test_score", -1};
  BuiltinFunctionRef show{"show_message", -1};
  BuiltinFunctionRef missing{"gamedata_no_such_function", 0};
  // The tables carry no count; a null pointer ends them.
  VariableRef* variables[] = {&score, nullptr};
  BuiltinFunctionRef* functions[] = {&show, nullptr};
  gamedata::Writer writer;
  writer.SetHeader(gamedata::Header());
  GameData_SetCompiledReferences(variables, functions);
  EXPECT_TRUE(LoadBoth(writer.Build()));
  EXPECT_GE(score.id, 100000);
  EXPECT_EQ(show.index, FunctionId("show_message"));

  BuiltinFunctionRef* unknown[] = {&missing, nullptr};
  GameData_SetCompiledReferences(variables, unknown);
  // Runs the chunk pass again on the block already loaded, this time with a function table that
  // cannot be resolved.
  EXPECT_FALSE(LoadGameData());
  EXPECT_EQ(GameData_LastError(), "Error on load\nUnable to find function gamedata_no_such_function\n");
  // The tables are locals of this test, so the loader must let go of them before they end.
  GameData_SetCompiledReferences(nullptr, nullptr);
}

}  // namespace

namespace {

// These three are global because the display hooks are lambdas without captures: one records the
// mode changes, two supply the answers.
std::vector<std::string> g_display;
bool g_answerYes = false;
int g_currentDepth = 32;

TEST_F(GameLoadTest, InitDisplayChoosesTheModeFromTheOptions) {
  DisplayHooks hooks;
  hooks.colourDepth = [] { return g_currentDepth; };
  // Writes a request as width x height @ frequency / depth; -1 stands for a value that the options
  // leave open.
  hooks.changeMode = [](int w, int h, int f, int d) {
    g_display.push_back(std::to_string(w) + "x" + std::to_string(h) + "@" + std::to_string(f) + "/" +
                        std::to_string(d));
  };
  hooks.askYesNo = [](const char*) { return g_answerYes; };
  hooks.initDevice = [](uint32_t, uint32_t, uint32_t) { return true; };
  GameLoad_SetDisplayHooks(hooks);
  struct Case {
    bool setMode;
    int depthChoice, resolutionChoice, frequencyChoice, currentDepth;
    bool yes;
    bool result;
    std::vector<std::string> calls;
  };
  // With setDisplayMode on, the choices become a mode: 2, 4, 3 give 32 bits, 1024x768 and 85,
  // while depth choice 0 and frequency choice 9 give -1. With it off, a 32-bit screen is left
  // alone, but at 24 bits the user is asked: yes changes just the depth to 16, no makes the call
  // return false.
  const Case cases[] = {
      {false, 0, 0, 0, 32, false, true, {}},
      {true, 2, 4, 3, 32, false, true, {"1024x768@85/32"}},
      {true, 0, 1, 9, 16, false, true, {"320x240@-1/-1"}},
      {false, 0, 0, 0, 24, true, true, {"-1x-1@-1/16"}},
      {false, 0, 0, 0, 24, false, false, {}},
  };
  for (const Case& c : cases) {
    // Puts the options back to their defaults, so a case depends on nothing but the fields set
    // below.
    Option_Reset();
    g_GameOptions.setDisplayMode = c.setMode;
    g_GameOptions.colourDepthChoice = c.depthChoice;
    g_GameOptions.resolutionChoice = c.resolutionChoice;
    g_GameOptions.frequencyChoice = c.frequencyChoice;
    g_currentDepth = c.currentDepth;
    g_answerYes = c.yes;
    g_display.clear();
    EXPECT_EQ(Runner_InitDisplay(), c.result);
    EXPECT_EQ(g_display, c.calls);
  }
  EXPECT_NE(console.text.find("GR_D3D_Init()\nBackground_InitTextures()\nSprite_InitTextures()\nFont_InitTextures()\n"),
            std::string::npos);
  GameLoad_SetDisplayHooks(DisplayHooks{});
}

}  // namespace
