// The game's header chunk (GEN8, or the older GEN7 and GENL): identity, window size, flags and the
// room order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "world/gamedata/Chunk_Readers.h"

// Info flags of the header.
enum : uint32_t {
  kInfoFullScreen = 0x0001,
  kInfoWaitVSync = 0x0002,
  kInfoSoftwareVertices = 0x0004,
  kInfoInterpolate = 0x0008,
  kInfoKeepAspect = 0x0010,
  kInfoArrowCursor = 0x0020,
  kInfoResizable = 0x0040,
  kInfoSteam = 0x1000,
  kInfoRoamingSave = 0x2000,
};

// Gamepad support in the feature mask.
constexpr uint64_t kFeatureGamepads = 0x4;

struct GameHeader {
  bool present = false;
  uint32_t payloadOffset = 0;
  uint8_t debugFlag = 0;  // 0: built for debugging
  uint8_t version = 0;
  std::string fileName;
  std::string configName;
  std::string gameName;     // names the save folder
  std::string displayName;  // the window caption (version 10 and later)
  int32_t gameId = 0;
  uint32_t guid[4] = {0, 0, 0, 0};
  uint32_t instanceIdCounter = 0;
  uint32_t tileIdCounter = 0;
  uint32_t windowWidth = 0;   // version 8 and later
  uint32_t windowHeight = 0;  // version 8 and later
  uint32_t infoFlags = 0;     // version 8 and later
  int64_t value64 = 0;        // version 11 and later; kept only
  uint64_t featureMask = ~0ull;
  uint32_t steamAppId = 0;    // version 13 and later
  bool useSteam = false;      // info flag 0x1000
  std::vector<int32_t> roomOrder;
};

extern GameHeader g_GameHeader;

// 800 after the header pass; 700 when the second pass meets "GEN7" or "GENL". The resource
// built-ins consult it.
extern int32_t g_DataVersion;

// The room module takes the counters and the room order from the header's second read.
struct HeaderRoomHooks {
  void (*setNextInstanceId)(uint32_t value) = nullptr;
  void (*setNextTileId)(uint32_t value) = nullptr;
  void (*setOrder)(const std::vector<int32_t>& rooms) = nullptr;
};
void Header_SetRoomHooks(const HeaderRoomHooks& hooks);
const HeaderRoomHooks& Header_RoomHooks();

// The first pass's read of the header chunk. False with a message when a field the header's
// version needs lies outside the chunk.
bool Header_ReadFirstPass(const ChunkBlock& block, const ChunkSpan& chunk, std::string& error);
// The second pass's reader (also passes the counters and the room order to the room module).
bool Runner_ReadGEN8(ChunkBlock& block, const ChunkPayload& chunk);

// What the built-in variable debug_mode reads: 1 for a debug build (flag 0), else 1 minus bit 0.
int Header_DebugMode();

void Header_Reset();
