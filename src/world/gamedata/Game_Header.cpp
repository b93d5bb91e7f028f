/*
 * The header chunk is read twice into the one global record. The first pass takes the names,
 * flags, window size and feature words. The second takes the version again, then the ids, counters
 * and room order, and passes the last three to the room hooks. Both go through a word reader that
 * remembers a failed read, so they test for failure once, at the end.
 */
#include "world/gamedata/Game_Header.h"

#include "core/Console_Log.h"

GameHeader g_GameHeader;
int32_t g_DataVersion = 0;

namespace {

HeaderRoomHooks g_roomHooks;

constexpr uint32_t kWordWindowWidth = 15;
constexpr uint32_t kWordDisplayName = 25;
constexpr uint32_t kWordValue64 = 26;
constexpr uint32_t kWordFeatureMask = 28;
constexpr uint32_t kWordSteamAppId = 30;

// Where the room order's count word lies for each header version.
uint32_t RoomOrderWord(uint8_t version) {
  // Each version's extra fields push the room order back. Version 11 ends its 64-bit value in word
  // 27, so the count is word 28; version 12 adds two mask words, giving 30; version 13 adds the
  // Steam id, giving 31.
  if (version < 8) return 9;
  switch (version) {
    case 10: return 26;
    case 11: return 28;
    case 12: return 30;
    case 13: return 31;
    default: return 25;
  }
}

int64_t Combine64(uint32_t low, uint32_t high) {
  return static_cast<int64_t>(static_cast<int32_t>(low)) | static_cast<int64_t>(static_cast<uint64_t>(high) << 32);
}

// Reads the words of the header chunk with the bounds of the chunk itself.
class HeaderWords {
 public:
  HeaderWords(const ChunkBlock& block, const ChunkSpan& chunk) : m_block(block), m_chunk(chunk) {}
  // A failed read returns 0 and clears m_ok for good, so callers can chain reads. A payload of 40
  // bytes has words 0 to 9.
  uint32_t Word(uint32_t index) {
    uint32_t value = 0;
    if (index >= m_chunk.length / 4 || !m_block.ReadU32(m_chunk.offset + index * 4, value)) m_ok = false;
    return value;
  }
  std::string Text(uint32_t index) {
    // The word is an offset into the whole block, not into the chunk; 0 means no string and is not
    // an error.
    uint32_t offset = Word(index);
    if (offset == 0) return std::string();
    const char* text = m_block.StringAt(offset);
    if (!text) {
      m_ok = false;
      return std::string();
    }
    return text;
  }
  std::vector<int32_t> RoomOrder(uint32_t index) {
    std::vector<int32_t> rooms;
    uint32_t count = Word(index);
    // Testing m_ok first proves that index is inside the chunk, so the subtraction cannot wrap.
    // With 28 words and index 25, a count above 2 is refused before anything is reserved.
    if (!m_ok || count > m_chunk.length / 4 - index - 1) {
      m_ok = false;
      return rooms;
    }
    rooms.reserve(count);
    for (uint32_t i = 0; i < count; ++i) rooms.push_back(static_cast<int32_t>(Word(index + 1 + i)));
    return rooms;
  }
  bool Ok() const { return m_ok; }

 private:
  const ChunkBlock& m_block;
  const ChunkSpan& m_chunk;
  bool m_ok = true;
};

}  // namespace

void Header_SetRoomHooks(const HeaderRoomHooks& hooks) { g_roomHooks = hooks; }
const HeaderRoomHooks& Header_RoomHooks() { return g_roomHooks; }

bool Header_ReadFirstPass(const ChunkBlock& block, const ChunkSpan& chunk, std::string& error) {
  HeaderWords words(block, chunk);
  GameHeader& header = g_GameHeader;
  header.present = true;
  header.payloadOffset = chunk.offset;
  uint32_t word0 = words.Word(0);
  // For a first word of 0x0D01 the flag is 1 and the version 13.
  header.debugFlag = static_cast<uint8_t>(word0 & 0xFF);
  header.version = static_cast<uint8_t>((word0 >> 8) & 0xFF);
  header.fileName = words.Text(1);
  header.configName = words.Text(2);
  header.gameName = words.Text(10);
  header.gameId = static_cast<int32_t>(words.Word(5));
  if (header.version >= 10) header.displayName = words.Text(kWordDisplayName);
  if (header.version >= 11) header.value64 = Combine64(words.Word(kWordValue64), words.Word(kWordValue64 + 1));
  // Before version 12 there is no mask, so all bits are set and a test for any feature passes.
  header.featureMask = header.version >= 12
                           ? static_cast<uint64_t>(Combine64(words.Word(kWordFeatureMask), words.Word(kWordFeatureMask + 1)))
                           : ~0ull;
  if (header.version >= 13) header.steamAppId = words.Word(kWordSteamAppId);
  if (header.version >= 8) {
    header.windowWidth = words.Word(kWordWindowWidth);
    header.windowHeight = words.Word(kWordWindowWidth + 1);
    header.infoFlags = words.Word(kWordWindowWidth + 2);
  }
  // The Steam flag is taken from the info-flags word whatever the version, when the chunk has it.
  if (chunk.length / 4 > kWordWindowWidth + 2) {
    // This read bypasses the word reader: the length was tested above, and a short chunk of an old
    // version must not count as an error.
    uint32_t flags = 0;
    block.ReadU32(chunk.offset + (kWordWindowWidth + 2) * 4, flags);
    header.useSteam = (flags & kInfoSteam) != 0;
  }
  if (!words.Ok()) {
    error = "The header chunk is too short for its version or names a string outside the file";
    return false;
  }
  return true;
}

bool Runner_ReadGEN8(ChunkBlock& block, const ChunkPayload& chunk) {
  HeaderWords words(block, chunk.span);
  GameHeader& header = g_GameHeader;
  header.payloadOffset = chunk.span.offset;
  header.version = static_cast<uint8_t>((words.Word(0) >> 8) & 0xFF);
  header.gameId = static_cast<int32_t>(words.Word(5));
  for (uint32_t i = 0; i < 4; ++i) header.guid[i] = words.Word(6 + i);
  header.instanceIdCounter = words.Word(3);
  header.tileIdCounter = words.Word(4);
  if (header.version >= 8) {
    header.windowWidth = words.Word(kWordWindowWidth);
    header.windowHeight = words.Word(kWordWindowWidth + 1);
    header.infoFlags = words.Word(kWordWindowWidth + 2);
  }
  header.roomOrder = words.RoomOrder(RoomOrderWord(header.version));
  if (!words.Ok()) {
    g_pConsoleOutput->Log("The header chunk is too short for its version\n");
    return false;
  }
  // The hooks run after the check, so the room module gets no values from a chunk that failed it.
  if (g_roomHooks.setNextInstanceId) g_roomHooks.setNextInstanceId(header.instanceIdCounter);
  if (g_roomHooks.setNextTileId) g_roomHooks.setNextTileId(header.tileIdCounter);
  if (g_roomHooks.setOrder) g_roomHooks.setOrder(header.roomOrder);
  return true;
}

int Header_DebugMode() {
  if (g_GameHeader.debugFlag == 0) return 1;
  return 1 - (g_GameHeader.debugFlag & 1);
}

// The room hooks stay registered; the header and the data version alone go back to their defaults.
void Header_Reset() {
  g_GameHeader = GameHeader{};
  g_DataVersion = 0;
}
