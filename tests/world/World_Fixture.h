// Shared set-up for the world tests: a game written with the chunk-file writer and loaded through
// the real loader, fake sprites for bounding boxes, and a clean world around each test.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Game_Load_Fixture.h"
#include "core/code/Code_Object.h"
#include "core/code/Error_Report.h"
#include "core/Memory_Manager.h"
#include "gamedata/Writer_World.h"
#include "world/instances/Instance_Class.h"
#include "world/instances/Instance_Hash.h"
#include "world/instances/Instance_Hooks.h"
#include "world/objects/Object_Class.h"
#include "world/objects/Object_Lists.h"
#include "world/objects/Object_Main.h"
#include "world/motion/Path_Class.h"
#include "world/motion/Path_Main.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/timelines/Timeline_Class.h"
#include "world/timelines/Timeline_Main.h"
#include "world/run/World_Directory.h"

// Sprites the tests define by index.
inline std::map<int32_t, SpriteMaskInfo>& FakeSprites() {
  static std::map<int32_t, SpriteMaskInfo> sprites;
  return sprites;
}

inline bool FakeSpriteLookup(int32_t sprite, SpriteMaskInfo* out) {
  auto found = FakeSprites().find(sprite);
  if (found == FakeSprites().end()) return false;
  *out = found->second;
  return true;
}

// A compiler that refuses any text containing "bad" and accepts the rest.
inline CodeTreeNode* RefusingParse(CCode* code, bool) {
  if (std::strstr(code->GetText(), "bad")) {
    Code_Error_Compile(code, 0, "unexpected bad");
    return nullptr;
  }
  // The code object owns its tree and frees it through the memory manager.
  auto* node = static_cast<CodeTreeNode*>(MEM_ALLOC(sizeof(CodeTreeNode), true));
  node->kind = -1;
  return node;
}

class WorldTest : public GameLoadTest {
 protected:
  void SetUp() override {
    GameLoadTest::SetUp();
    World_Init();
    FakeSprites().clear();
    InstanceSpriteHooks hooks;
    hooks.lookup = FakeSpriteLookup;
    Instance_SetSpriteHooks(hooks);
  }
  void TearDown() override {
    Run_SetCurrentRoom(nullptr);
    Room_FreeAll();
    Instance_HashDeleteAll(HashFreeMode::DropNode);
    for (PendingList list : {PendingList::ObjectChange, PendingList::DepthChange, PendingList::Activation})
      Instance_ClearPending(list);
    Object_FreeEventLists();
    Object_FreeAll();
    Path_FreeAll();
    TimeLine_Reset();
    Instance_SetSpriteHooks(InstanceSpriteHooks{});
    Variable_SetInstanceDirectory(nullptr);
    GameLoadTest::TearDown();
  }

  // A writer with every standard chunk and a header of the given version.
  static gamedata::Writer NewGame(int headerVersion = 13, std::vector<int32_t> roomOrder = {}) {
    gamedata::Writer writer;
    writer.StandardChunks();
    gamedata::Header header;
    header.version = static_cast<uint8_t>(headerVersion);
    header.roomOrder = std::move(roomOrder);
    writer.SetHeader(header);
    return writer;
  }

  // Loads the written game; fails the test when loading fails.
  static void Load(gamedata::Writer& writer) { ASSERT_TRUE(LoadBoth(writer.Build())) << GameData_LastError(); }

  // A sprite whose box is (left, top)-(right, bottom) with its origin at (0, 0).
  static void DefineSprite(int32_t index, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           int32_t xorigin = 0, int32_t yorigin = 0) {
    SpriteMaskInfo info;
    info.frames = 1;
    info.left = left;
    info.top = top;
    info.right = right;
    info.bottom = bottom;
    info.xorigin = xorigin;
    info.yorigin = yorigin;
    FakeSprites()[index] = info;
  }
};
