/*
 * Builds small game files with a header of a chosen version and checks what the loader makes of
 * them. One full set of values is written for each version, so a field that the version lacks must
 * come back as its default. Runner_ReadHeaderChunks is tested for the plain fields, and
 * LoadGameData for the room order and id counters, which it hands on through hooks. The last tests
 * damage single words of a finished file, or change one flag, to check failures and the debug
 * mode.
 */
#include "Game_Load_Fixture.h"

namespace {

// Every field is set whatever the version; what ends up in the file depends on the version alone.
gamedata::Header FullHeader(uint8_t version) {
  gamedata::Header header;
  header.version = version;
  header.gameName = "Beams";
  header.displayName = "Shown";
  header.configName = "Default";
  header.windowWidth = 800;
  header.windowHeight = 600;
  header.infoFlags = kInfoSteam | kInfoResizable;
  header.gameId = -42;
  header.guid[0] = 11;
  header.guid[3] = 44;
  // The low word is 0x80000000 and the high word is 1. Sign extension fills the upper half of the
  // low word with ones, so the high word changes nothing and the reader gives 0xFFFFFFFF80000000.
  header.value64 = 0x180000000;
  header.featureMask = 0x3;
  header.steamAppId = 480;
  header.instanceIdCounter = 100123;
  header.tileIdCounter = 10000456;
  return header;
}

std::vector<uint8_t> HeaderFile(const gamedata::Header& header) {
  gamedata::Writer writer;
  writer.SetHeader(header);
  return writer.Build();
}

TEST_F(GameLoadTest, FirstPassReadsTheFieldsOfTheHeadersVersion) {
  struct Case {
    uint8_t version;
    uint32_t width;
    const char* displayName;
    int64_t value64;
    uint64_t featureMask;
    uint32_t steamAppId;
  };
  // The 64-bit value joins a sign-extended low word with the high word, as the data defines it.
  const int64_t joined = static_cast<int64_t>(0xFFFFFFFF80000000ull);
  // The rows show where fields come in: window size and flags by version 8, the display name by
  // 10, the 64-bit value with 11, the feature mask with 12 and the Steam id with 13. An absent
  // mask reads as all bits set, not as 0.
  const Case cases[] = {
      {7, 0, "", 0, ~0ull, 0},          {8, 800, "", 0, ~0ull, 0},         {10, 800, "Shown", 0, ~0ull, 0},
      {11, 800, "Shown", joined, ~0ull, 0}, {12, 800, "Shown", joined, 0x3, 0}, {13, 800, "Shown", joined, 0x3, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.version));
    // Without the reset a value read for one version could pass for the default of the next.
    GameData_Reset();
    UseBlock(HeaderFile(FullHeader(c.version)));
    ASSERT_TRUE(Runner_ReadHeaderChunks()) << GameData_LastError();
    EXPECT_EQ(g_GameHeader.version, c.version);
    EXPECT_EQ(g_GameHeader.gameName, "Beams");
    EXPECT_EQ(g_GameHeader.configName, "Default");
    EXPECT_EQ(g_GameHeader.gameId, -42);
    EXPECT_EQ(g_GameHeader.windowWidth, c.width);
    EXPECT_EQ(g_GameHeader.infoFlags, c.width ? (kInfoSteam | kInfoResizable) : 0u);
    EXPECT_EQ(g_GameHeader.displayName, c.displayName);
    EXPECT_EQ(g_GameHeader.value64, c.value64);
    EXPECT_EQ(g_GameHeader.featureMask, c.featureMask);
    EXPECT_EQ(g_GameHeader.steamAppId, c.steamAppId);
    EXPECT_EQ(g_GameHeader.useSteam, c.version >= 8);
    // The data version is the same for each header version.
    EXPECT_EQ(g_DataVersion, 800);
  }
}

// The hooks below capture nothing, so they report through these globals, which are cleared before
// each load.
std::vector<uint32_t> g_roomCalls;
std::vector<int32_t> g_roomOrder;

TEST_F(GameLoadTest, SecondPassFindsTheRoomOrderWhereTheVersionPutsIt) {
  HeaderRoomHooks hooks;
  // Both counters go to one list, so the comparison also fixes their order: instances first, then
  // tiles.
  hooks.setNextInstanceId = [](uint32_t v) { g_roomCalls.push_back(v); };
  hooks.setNextTileId = [](uint32_t v) { g_roomCalls.push_back(v); };
  hooks.setOrder = [](const std::vector<int32_t>& rooms) { g_roomOrder = rooms; };
  Header_SetRoomHooks(hooks);
  for (uint8_t version : {7, 8, 9, 10, 11, 12, 13, 14}) {
    SCOPED_TRACE(static_cast<int>(version));
    GameData_Reset();
    g_roomCalls.clear();
    g_roomOrder.clear();
    gamedata::Header header = FullHeader(version);
    header.roomOrder = {3, 1, 4};
    UseBlock(HeaderFile(header));
    ASSERT_TRUE(LoadGameData()) << GameData_LastError();
    EXPECT_EQ(g_roomOrder, (std::vector<int32_t>{3, 1, 4}));
    EXPECT_EQ(g_roomCalls, (std::vector<uint32_t>{100123, 10000456}));
    EXPECT_EQ(g_GameHeader.guid[0], 11u);
  }
  // The default hooks are put back so that later loads in this process do not write to the lists
  // above.
  Header_SetRoomHooks(HeaderRoomHooks{});
}

TEST_F(GameLoadTest, RoomOrderPastTheChunkFailsTheLoad) {
  gamedata::Header header = FullHeader(13);
  header.roomOrder = {0};
  std::vector<uint8_t> bytes = HeaderFile(header);
  // The header's data starts at byte 16 and the count is 31 words further on, at byte 140, which
  // holds for version 13. A count of 1000 with a single room stored runs past the end of the
  // chunk.
  SetWord(bytes, 16 + 31 * 4, 1000);  // the count word of the room order
  UseBlock(bytes);
  EXPECT_FALSE(LoadGameData());
}

TEST_F(GameLoadTest, DebugModeFollowsTheDebugFlagByte) {
  // Only the lowest bit matters, and it works the other way round: 0 and 2 turn debug mode on, 1
  // and 3 turn it off.
  for (auto [flag, mode] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{2, 1}, std::pair{3, 0}}) {
    gamedata::Header header = FullHeader(13);
    header.debugFlag = static_cast<uint8_t>(flag);
    GameData_Reset();
    UseBlock(HeaderFile(header));
    ASSERT_TRUE(Runner_ReadHeaderChunks());
    EXPECT_EQ(Header_DebugMode(), mode) << flag;
  }
}

TEST_F(GameLoadTest, HeaderTooShortForItsVersionFails) {
  std::vector<uint8_t> bytes = HeaderFile(FullHeader(7));
  // The version is the second byte of the first word, hence the shift by 8. The data stays as
  // short as version 7 writes it, so the fields of version 13 do not fit.
  SetWord(bytes, 16, 13u << 8 | 1);  // claims version 13 over a version 7 payload
  UseBlock(bytes);
  EXPECT_FALSE(Runner_ReadHeaderChunks());
  EXPECT_NE(GameData_LastError().find("too short"), std::string::npos);
}

}  // namespace
