// Saved games: the file layout, a save and load of a running room, queued loads and refused files.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>

#include "Function_Game_Fixture.h"
#include "library/Buffer_Interface.h"
#include "library/Buffer_Table.h"
#include "library/LoadSave_Paths.h"
#include "core/variables/Variable_Access.h"
#include "core/variables/Variable_List.h"
#include "core/variables/Variable_Names.h"
#include "input/Virtual_Buttons.h"
#include "platform/files/Platform_Files.h"
#include "support/Capture_Console.h"
#include "support/Nested_Arrays.h"
#include "support/Write_Failures.h"
#include "world/gamedata/Game_Header.h"
#include "world/run/Run_Hooks.h"

namespace {

using namespace game_fixture;

class GameSaveTest : public GameBuiltinTest {
 protected:
  void SetUp() override {
    GameBuiltinTest::SetUp();
    RunHooks hooks = Run_Hooks();
    hooks.applyPendingGameLoad = [] { GameSave_ApplyPending(); };
    Run_SetHooks(hooks);
    root = PlatformFiles::MakeUniqueDirectory(PlatformFiles::TempRoot(), "game_save_test_");
    ASSERT_FALSE(root.empty());
    LoadSave_SetGameDirectory(root.c_str());
    LoadSave_SetSaveDirectory(root.c_str());
    g_GameHeader.gameId = 0x01020304;
  }
  void TearDown() override {
    GameSave_SetRoomSlots(GameSaveRoomSlots{});
    if (!root.empty()) PlatformFiles::DeleteTree(root);
    GameBuiltinTest::TearDown();
  }

  static double CallText(BuiltinRoutine routine, const char* text) {
    ScriptValue arg = ScriptValue_String(text);
    ScriptValue result{};
    routine(result, nullptr, nullptr, 1, &arg);
    ScriptValue_Free(&arg);
    return result.real;
  }
  std::string ReadFile(const char* name) {
    std::ifstream in(root + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void WriteFile(const char* name, const std::string& bytes) {
    std::ofstream out(root + "/" + name, std::ios::binary);
    out << bytes;
  }

  // A room of two balls with variables and a wall, and some game state.
  void BuildWorld() {
    a = Make(kBall, 10, 20);
    b = Make(kChild, 30, 40);
    Make(kWall, 50, 60)->deactivated = 1;
    Run_ApplyPending();
    Instance_QueuePending(PendingList::Activation, Room_Current()->m_active.last);
    Room_Current()->ApplyActivation();
    Instance_ClearPending(PendingList::Activation);
    a->m_slots[0] = ScriptValue_Real(7);
    b->m_slots[1] = ScriptValue_String("hi");
    g_Run.score = 42;
    g_Run.livesCaption.clear();
    Room_Current()->m_width = 800;
  }
  std::string Snapshot() {
    std::string out = std::to_string(g_Run.score) + "|" + std::to_string(Room_Current()->m_width) + "|";
    for (InstanceList* list : {&Room_Current()->m_active, &Room_Current()->m_deactivated}) {
      for (CRunInstance* i = list->first; i; i = i->next) {
        out += std::to_string(i->id) + "@" + std::to_string(i->object_index) + ":" + std::to_string(i->x) + "," +
               std::to_string(i->y) + (i->deactivated ? "d" : "") + ";";
      }
      out += "/";
    }
    return out;
  }

  // Where the virtual buttons' block begins in a save of the world as it is.
  static size_t ButtonBlockOffset() {
    std::unique_ptr<IBuffer> firstBlocks(Buffer_New(64, BUFFER_GROW, 1));
    GameSave_WriteGlobals(firstBlocks.get());
    Variable_SaveGlobals(firstBlocks.get());
    GameSave_WriteRooms(firstBlocks.get());
    return static_cast<size_t>(firstBlocks->GetPosition());
  }

  std::string root;
  CRunInstance* a = nullptr;
  CRunInstance* b = nullptr;
};

TEST_F(GameSaveTest, FileStartsWithTheVersionAndTheGameId) {
  BuildWorld();
  EXPECT_EQ(CallText(F_GameSave, "slot.sav"), -1);
  std::string bytes = ReadFile("slot.sav");
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x53\x03\x00\x00\x04\x03\x02\x01", 8));
  // The null lives caption is the one-byte marker 4 and its terminator.
  EXPECT_NE(bytes.find(std::string("\x04\x00", 2)), std::string::npos);
  // A real argument does nothing.
  std::remove((root + "/slot.sav").c_str());
  EXPECT_EQ(Call(F_GameSave, nullptr, {3}), -1);
  EXPECT_EQ(ReadFile("slot.sav"), "");
}

TEST_F(GameSaveTest, ASaveThatCannotBeWrittenSaysWhyAndKeepsTheOldSave) {
  BuildWorld();
  EXPECT_EQ(CallText(F_GameSave, "slot.sav"), -1);
  const size_t size = ReadFile("slot.sav").size();
  ASSERT_GT(size, 256u);  // larger than the cap below, which the console line must fit under
  const std::filesystem::path slot = root + "/slot.sav";
  const auto readOnly = std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                        std::filesystem::perms::others_read;
  struct Case {
    const char* label;
    std::function<bool()> save;  // false when the setting could not be made
    const char* said;
    std::filesystem::perms kept;
  };
  const Case cases[] = {
      {"read-only file",
       [&] {
         std::filesystem::permissions(slot, readOnly);
         return CallText(F_GameSave, "slot.sav") == -1;
       },
       "_WriteFile: Permission denied\n", readOnly},
      {"full disk",
       [&] {
         testsupport::FileSizeCap cap(size / 2);
         return cap.active() && CallText(F_GameSave, "slot.sav") == -1;
       },
       "_WriteFile: File too large\n", std::filesystem::perms(0644)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile("slot.sav", "old");
    std::filesystem::permissions(slot, std::filesystem::perms(0644));
    testing::internal::CaptureStderr();
    bool made = c.save();
    std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(made);
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(ReadFile("slot.sav"), "old");
    EXPECT_EQ(std::filesystem::status(slot).permissions(), c.kept);
    std::filesystem::permissions(slot, std::filesystem::perms(0644));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"slot.sav"});
  }
}

// Where the old save can get no replacement beside it (no free inode, a save folder that takes no
// new names), the save is written over it, as it is written where there is room, and the console
// says so once. A new save that cannot be made says why on standard error.
TEST_F(GameSaveTest, ASaveThatCanGetNoReplacementIsWrittenOverTheOldOne) {
  BuildWorld();
  EXPECT_EQ(CallText(F_GameSave, "slot.sav"), -1);
  const std::string saved = ReadFile("slot.sav");
  const std::string old(saved.size() * 2, 'o');
  for (const testsupport::NoNewFiles& c : testsupport::kNoNewFiles) {
    SCOPED_TRACE(c.label);
    int status = testsupport::RunOnSmallFileSystem(root, 1024 * 1024, [&] {
      WriteFile("slot.sav", old);
      c.Make(root);
      testsupport::ObeyPermissions obey;
      CapturedOutput console;
      testing::internal::CaptureStderr();
      CallText(F_GameSave, "slot.sav");
      CallText(F_GameSave, "fresh.sav");
      std::string said = testing::internal::GetCapturedStderr();
      const std::string line = "File " + root + "/slot.sav is written in place: no replacement can be made (" +
                               c.reason + ")\n";
      bool held = obey.active() && ReadFile("slot.sav") == saved && console.text == line &&
                  said == std::string("_WriteFile: ") + c.reason + "\n" &&
                  !std::filesystem::exists(root + "/fresh.sav");
      if (!held)
        std::fprintf(stderr, "save of %zu bytes (%zu expected)\nconsole:\n%s\nstandard error:\n%s\n",
                     ReadFile("slot.sav").size(), saved.size(), console.text.c_str(), said.c_str());
      std::filesystem::permissions(root, std::filesystem::perms::owner_all);
      return held ? 0 : 1;
    }, c.inodes);
    if (status == testsupport::kNoSmallFileSystem) GTEST_SKIP() << "no private tmpfs can be mounted here";
    EXPECT_EQ(status, 0);
  }
}

// Arrays nested as deep as games nest them come back from a save; a value nested deeper than
// the load follows is refused by the save, which says so and leaves the old save as it was.
TEST_F(GameSaveTest, NestedArraysComeBackFromASave) {
  BuildWorld();
  const int32_t aId = a->id;
  CapturedOutput console;
  for (int levels : testsupport::kNestingDepths) {
    SCOPED_TRACE(levels);
    const bool written = levels <= kMaxStoredArrayNesting;
    WriteFile("slot.sav", "old");
    CRunInstance* holder = g_InstanceHash.Find(aId);
    ASSERT_NE(holder, nullptr);
    ScriptValue_Free(&holder->m_slots[0]);
    holder->m_slots[0] = testsupport::NestedArray(levels);
    console.text.clear();
    CallText(F_GameSave, "slot.sav");
    ScriptValue_Free(&holder->m_slots[0]);
    holder->m_slots[0] = ScriptValue_Real(5);
    if (!written) {
      EXPECT_TRUE(ReadFile("slot.sav") == "old") << ReadFile("slot.sav").size() << " bytes";
      EXPECT_EQ(console.text, "A value whose arrays nest more than " + std::to_string(kMaxStoredArrayNesting) +
                                  " levels deep cannot be saved\n");
      continue;
    }
    CallText(F_GameLoad, "slot.sav");
    Run_Step();
    CRunInstance* loaded = g_InstanceHash.Find(aId);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(testsupport::ArrayNesting(loaded->m_slots[0]), levels);
    EXPECT_EQ(console.text, "");
  }
}

TEST_F(GameSaveTest, LoadIsAppliedAtTheNextStepAndRestoresTheRoom) {
  BuildWorld();
  std::string saved = Snapshot();
  CallText(F_GameSave, "slot.sav");
  int32_t aId = a->id;
  a->SetPosition(300, 300);
  Run_InstanceDestroy(b);
  Room_Current()->RemoveMarked();
  Make(kGhost, 1, 1);
  g_Run.score = 1;
  g_Run.livesCaption = "Lives: ";
  std::string changed = Snapshot();

  Log().clear();
  CallText(F_GameLoad, "slot.sav");
  EXPECT_EQ(Snapshot(), changed);  // the rest of this step sees the old world
  Run_Step();
  EXPECT_EQ(Snapshot(), saved);
  EXPECT_TRUE(g_Run.livesCaption.empty());
  CRunInstance* loaded = g_InstanceHash.Find(aId);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->m_slots[0].real, 7);
  // No create or room events on load; the restored world runs on in the same step.
  EXPECT_EQ(Log(), (std::vector<std::string>{"ball_step:1", "child_step:2", "ball_step:2"}));
}

// A save in the stage that deactivates one instance and activates another holds both in the
// lists they are leaving; the load settles them as the end of that stage does.
TEST_F(GameSaveTest, ASaveInTheStageOfAnActivationChangeLoadsIntoTheSettledLists) {
  BuildWorld();  // the wall is deactivated
  Call(F_InstanceDeactivateObject, nullptr, {kChild});
  Call(F_InstanceActivateObject, nullptr, {kWall});
  CallText(F_GameSave, "slot.sav");
  Run_ApplyPending();
  std::string settled = Snapshot();
  CallText(F_GameLoad, "slot.sav");
  ASSERT_TRUE(GameSave_ApplyPending());
  EXPECT_EQ(Snapshot(), settled);
  EXPECT_EQ(Object_Get(kChild)->m_instances.Count(), 0);
  EXPECT_EQ(Object_Get(kWall)->m_instances.Count(), 1);

  // Activated again, the child is back in its object's list and gets its events.
  Call(F_InstanceActivateObject, nullptr, {kChild});
  Run_ApplyPending();
  EXPECT_EQ(Object_Get(kChild)->m_instances.Count(), 1);
  Log().clear();
  Run_Step();
  EXPECT_NE(std::find(Log().begin(), Log().end(), "child_step:2"), Log().end());
}

TEST_F(GameSaveTest, ForeignOrDamagedFilesLeaveTheWorldAlone) {
  BuildWorld();
  CallText(F_GameSave, "slot.sav");
  std::string bytes = ReadFile("slot.sav");
  size_t buttonsAt = ButtonBlockOffset();
  g_Run.score = 5;
  Make(kGhost, 1, 1);
  std::string before = Snapshot();
  std::string older = bytes;
  older[0] = '\x52';  // 850
  WriteFile("old.sav", older);
  WriteFile("cut.sav", bytes.substr(0, buttonsAt - 40));  // the rooms are cut short
  for (const char* name : {"old.sav", "cut.sav"}) {
    CallText(F_GameLoad, name);
    Run_Step();
    EXPECT_EQ(Snapshot(), before) << name;
  }
  CallText(F_GameLoad, "missing.sav");
  EXPECT_FALSE(GameSave_ApplyPending());
}

// The room change a save was made with is carried out after the load only when this game can make
// it; a save asking for a room the game does not have, or for no change it knows, is refused.
TEST_F(GameSaveTest, ASavedRoomChangeThisGameCannotMakeRefusesTheSave) {
  BuildWorld();
  CallText(F_GameSave, "slot.sav");
  std::string bytes = ReadFile("slot.sav");
  g_Run.score = 5;
  std::string before = Snapshot();
  const struct {
    int32_t code;
    bool applied;
  } cases[] = {{1, true}, {kRoomChangeEndGame, true}, {2, false}, {5000, false}, {-5, false}, {-300, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    std::string changed = bytes;
    for (int k = 0; k < 4; ++k) changed[12 + k] = static_cast<char>(static_cast<uint32_t>(c.code) >> (8 * k));
    WriteFile("change.sav", changed);
    CallText(F_GameLoad, "change.sav");
    EXPECT_EQ(GameSave_ApplyPending(), c.applied);
    EXPECT_EQ(g_Run.roomChangeCode, c.applied ? c.code : kRoomChangeNone);
    EXPECT_EQ(g_Run.score, c.applied ? 42 : 5);
    if (!c.applied) {
      EXPECT_NE(console.text.find("WARNING: game_load cannot make the room change " + std::to_string(c.code) +
                                  " of this save\n"),
                std::string::npos);
      Log().clear();
      Run_Step();  // the game goes on
      EXPECT_EQ(Log(), (std::vector<std::string>{"ball_step:1", "child_step:2", "ball_step:2"}));
    }
    g_Run.roomChangeCode = kRoomChangeNone;
    g_Run.score = 5;
  }
}

// A virtual-button block of another version, or one cut short, stops the load there: the game
// globals, the global variables and the rooms read before it stay loaded, and the buttons stay
// as they were.
TEST_F(GameSaveTest, AButtonBlockThatCannotBeReadKeepsTheBlocksBeforeIt) {
  IO_InitVirtualButtons();
  BuildWorld();
  int32_t global = Code_Variable_AddName("saved_global");
  Variable_GlobalList()->FindOrAdd(global)->value = ScriptValue_Real(77);
  CallText(F_GameSave, "slot.sav");
  std::string bytes = ReadFile("slot.sav");
  size_t buttonsAt = ButtonBlockOffset();
  std::string saved = Snapshot();
  std::string otherVersion = bytes;
  otherVersion[buttonsAt] = '\x52';  // 850
  WriteFile("version.sav", otherVersion);
  WriteFile("cut.sav", bytes.substr(0, buttonsAt + 12));
  for (const char* name : {"version.sav", "cut.sav"}) {
    SCOPED_TRACE(name);
    g_Run.score = 5;
    Variable_GlobalList()->FindOrAdd(global)->value = ScriptValue_Real(0);
    a->SetPosition(300, 300);
    IO_VirtualButtons()[3].key = 65;
    CallText(F_GameLoad, name);
    EXPECT_FALSE(GameSave_ApplyPending());
    EXPECT_EQ(g_Run.score, 42);
    EXPECT_EQ(Variable_GlobalList()->FindOrAdd(global)->value.real, 77);
    EXPECT_EQ(Snapshot(), saved);
    EXPECT_EQ(IO_VirtualButtons()[3].key, 65);
    a = Room_Current()->m_active.first;
  }
  IO_InitVirtualButtons();
}

// An instance destroyed in the step of a save is saved marked for deletion. Loaded back, it takes
// no part in that step and is removed once at its end, whatever non-zero word marks it.
TEST_F(GameSaveTest, AnInstanceMarkedForDeletionInASaveIsRemovedOnceAfterTheLoad) {
  BuildWorld();
  int32_t childId = b->id;
  Run_InstanceDestroy(b);
  std::unique_ptr<IBuffer> piece(Buffer_New(64, BUFFER_GROW, 1));
  b->Serialise(piece.get());
  CallText(F_GameSave, "slot.sav");
  std::string bytes = ReadFile("slot.sav");
  size_t at = bytes.find(std::string(reinterpret_cast<const char*>(piece->GetData()), piece->GetPosition()));
  ASSERT_NE(at, std::string::npos);
  // The mark follows the 46 words from the id to the last alarm.
  const size_t markAt = at + 46 * 4;
  ASSERT_EQ(bytes.substr(markAt, 4), std::string("\x01\x00\x00\x00", 4));
  for (uint32_t mark : {1u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
    SCOPED_TRACE(mark);
    std::string marked = bytes;
    for (int k = 0; k < 4; ++k) marked[markAt + k] = static_cast<char>(mark >> (8 * k));
    WriteFile("marked.sav", marked);
    CallText(F_GameLoad, "marked.sav");
    Log().clear();
    Run_Step();
    EXPECT_EQ(Log(), std::vector<std::string>{"ball_step:1"});
    EXPECT_EQ(g_InstanceHash.Find(childId), nullptr);
    EXPECT_EQ(Object_Get(kChild)->m_instances.Count(), 0);
    EXPECT_EQ(Object_Get(kBall)->m_familyInstances.Count(), 1);
    EXPECT_EQ(g_InstanceHash.Count(), Room_Current()->m_active.count + Room_Current()->m_deactivated.count);
  }
}

TEST_F(GameSaveTest, FreeVirtualButtonRecordsAreSavedWithTheirOwnIndex) {
  IO_InitVirtualButtons();
  BuildWorld();
  CallText(F_GameSave, "slot.sav");
  std::string bytes = ReadFile("slot.sav");
  // The last block: s32 851, s32 128, then per record s16 flags, s16 id and ten s32 fields.
  constexpr size_t kRecord = 44, kBlock = 8 + 128 * kRecord;
  ASSERT_GE(bytes.size(), kBlock);
  std::string block = bytes.substr(bytes.size() - kBlock);
  EXPECT_EQ(block.substr(0, 8), std::string("\x53\x03\x00\x00\x80\x00\x00\x00", 8));
  for (size_t i = 0; i < 128; ++i) {
    std::string expected(kRecord, '\0');
    expected[2] = static_cast<char>(i);
    EXPECT_EQ(block.substr(8 + i * kRecord, kRecord), expected) << "record " << i;
  }
}

TEST_F(GameSaveTest, QueueRulesAndBufferLoads) {
  BuildWorld();
  CallText(F_GameSave, "slot.sav");
  CallText(F_GameLoad, "slot.sav");
  CallText(F_GameLoad, "slot.sav");
  EXPECT_NE(console.text.find("WARNING: Load game being ignored due to load game already queued\n"),
            std::string::npos);
  GameSave_ClearQueue();

  int32_t index = Buffer_Create(64, BUFFER_GROW, 1);
  EXPECT_EQ(Call(F_GameSaveBuffer, nullptr, {static_cast<double>(index)}), -1);
  IBuffer* buffer = Buffer_Get(index);
  EXPECT_GT(buffer->GetPosition(), 8);
  g_Run.score = 9;
  buffer->Seek(0, 0);
  Call(F_GameLoadBuffer, nullptr, {static_cast<double>(index)});
  EXPECT_TRUE(GameSave_ApplyPending());
  EXPECT_EQ(g_Run.score, 42);
  EXPECT_NE(Buffer_Get(index), nullptr);  // the game's buffer stays the game's
  Buffer_Delete(index);
  Call(F_GameLoadBuffer, nullptr, {static_cast<double>(index)});
  EXPECT_NE(console.text.find("WARNING: No buffer available for " + std::to_string(index) + "\n"), std::string::npos);
}

std::vector<CRunRoom*> g_fakeSlots;

// Slots that stand in for the run loop's running rooms.
GameSaveRoomSlots FakeSlots() {
  GameSaveRoomSlots slots;
  slots.count = [] { return static_cast<int32_t>(g_fakeSlots.size()); };
  slots.get = [](int32_t i) {
    return i >= 0 && i < static_cast<int32_t>(g_fakeSlots.size()) ? g_fakeSlots[static_cast<size_t>(i)] : nullptr;
  };
  slots.set = [](int32_t i, CRunRoom* room) {
    if (i >= static_cast<int32_t>(g_fakeSlots.size())) g_fakeSlots.resize(static_cast<size_t>(i) + 1);
    g_fakeSlots[static_cast<size_t>(i)] = room;
  };
  return slots;
}

TEST_F(GameSaveTest, PersistentRoomsAndRoomSwitchesUseTheRunLoopSlots) {
  BuildWorld();
  // Room 1 was visited and kept: its instance is out of the id table and the object lists.
  auto* kept = new CRunRoom();
  kept->CloneFrom(Room_Get(1), false);
  CRunInstance* inside = kept->AddInstance(5, 5, kBall);
  int32_t insideId = inside->id;
  g_InstanceHash.RemoveValue(insideId, inside);
  inside->object->RemoveInstance(inside);
  g_fakeSlots = {Room_Current(), kept};
  GameSave_SetRoomSlots(FakeSlots());

  int32_t index = Buffer_Create(64, BUFFER_GROW, 1);
  GameSave_SaveBuffer(index);
  inside->SetPosition(77, 77);
  int32_t aId = a->id;

  // Loaded while in room 1: back to room 0, and room 1 as it was saved, set aside again.
  CRunRoom* roomZero = Room_Current();
  Run_SetCurrentRoom(kept);
  g_Run.currentRoomIndex = 1;
  Buffer_Get(index)->Seek(0, 0);
  GameSave_QueueLoad(index);
  ASSERT_TRUE(GameSave_ApplyPending());
  EXPECT_EQ(Room_Current(), roomZero);
  EXPECT_EQ(g_Run.currentRoomIndex, 0);
  ASSERT_NE(g_fakeSlots[1], nullptr);
  CRunInstance* restored = g_fakeSlots[1]->m_active.first;
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->id, insideId);
  EXPECT_EQ(restored->x, 5);
  EXPECT_EQ(g_InstanceHash.Find(insideId), nullptr);
  EXPECT_FALSE(Object_Get(kBall)->m_familyInstances.Contains(restored));
  EXPECT_NE(g_InstanceHash.Find(aId), nullptr);

  GameSave_SetRoomSlots(GameSaveRoomSlots{});
  delete g_fakeSlots[1];
  g_fakeSlots.clear();
  Buffer_Delete(index);
}

// Leaving a kept room leaves its deactivated instances known by their ids. A load keeps them so:
// activated on a later visit, such an instance answers to its id again.
TEST_F(GameSaveTest, ADeactivatedInstanceOfAKeptRoomAnswersToItsIdAfterALoad) {
  Run_InstallRoomSlots();
  Room_Get(1)->m_persistent = 1;
  Run_LeaveRoom(false);
  Run_EnterRoom(1, false);
  int32_t keptId = Make(kBall, 5, 5)->id;
  Call(F_InstanceDeactivateObject, nullptr, {kBall});
  Run_ApplyPending();
  Run_LeaveRoom(false);
  Run_EnterRoom(0, false);
  CallText(F_GameSave, "slot.sav");
  CallText(F_GameLoad, "slot.sav");
  ASSERT_TRUE(GameSave_ApplyPending());
  Run_LeaveRoom(false);
  Run_EnterRoom(1, false);
  Call(F_InstanceActivateObject, nullptr, {kBall});
  Run_ApplyPending();
  ASSERT_NE(Room_Current()->m_active.first, nullptr);
  EXPECT_EQ(g_InstanceHash.Find(keptId), Room_Current()->m_active.first);
}

TEST_F(GameSaveTest, WithoutTheRunLoopSlotsOnlyTheCurrentRoomCanBeLoaded) {
  BuildWorld();
  int32_t index = Buffer_Create(64, BUFFER_GROW, 1);
  GameSave_SaveBuffer(index);
  g_Run.currentRoomIndex = 1;  // pretend the game moved on to room 1
  Buffer_Get(index)->Seek(0, 0);
  GameSave_QueueLoad(index);
  EXPECT_FALSE(GameSave_ApplyPending());
  EXPECT_EQ(g_Run.currentRoomIndex, 1);
  g_Run.currentRoomIndex = 0;
  Buffer_Delete(index);
}

}  // namespace
