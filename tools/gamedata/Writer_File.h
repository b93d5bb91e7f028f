// The chunk-file writer: collects chunks, code entries and strings in memory, lays the file out,
// fills in every offset and writes it.
//
//   gamedata::Writer writer;
//   writer.StandardChunks();
//   writer.SetHeader(header);
//   gamedata::CodeBuilder code;
//   code.PushImmediate(3).PopVar("score").Exit();
//   writer.AddCode("obj_player_Create_0", code);
//   std::vector<uint8_t> bytes = writer.Build();
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gamedata/Writer_Code.h"
#include "gamedata/Writer_Record.h"

namespace gamedata {

// The header chunk. Fields past word 14 are written as the version has them.
struct Header {
  uint8_t debugFlag = 1;  // 0: a debug build
  uint8_t version = 13;
  std::string fileName = "game";
  std::string configName = "Default";
  uint32_t instanceIdCounter = 100000;
  uint32_t tileIdCounter = 10000000;
  int32_t gameId = 0;
  uint32_t guid[4] = {0, 0, 0, 0};
  std::string gameName = "game";
  uint32_t windowWidth = 640;
  uint32_t windowHeight = 480;
  uint32_t infoFlags = 0;
  std::string displayName = "game";  // version 10 and later
  int64_t value64 = 0;               // version 11 and later
  uint64_t featureMask = ~0ull;      // version 12 and later
  uint32_t steamAppId = 0;           // version 13 and later
  std::vector<int32_t> roomOrder;
};

// The options chunk: words 0-34 (word 34 only for header version 5 and later), then the constants.
struct Options {
  Options();
  uint32_t words[35];
  std::string text;  // word 26, a string; empty writes 0
  std::vector<std::pair<std::string, std::string>> constants;
};

// A texture page entry: where an image lies on a texture page.
struct PageEntry {
  int16_t sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
  int16_t targetX = 0, targetY = 0, targetWidth = 0, targetHeight = 0;
  int16_t boundingWidth = 0, boundingHeight = 0;
  int16_t page = 0;
};

class Writer {
 public:
  // The chunk with this id, added at the end of the file when new.
  Chunk& Get(std::string_view id);
  Chunk* Find(std::string_view id);
  // Adds the chunks of a complete game in the order the loader needs (OPTN before SOND and AUDO,
  // SCPT and EXTN before FUNC, TPAG before TXTR), all empty.
  void StandardChunks();

  // The header and options chunks are written when the file is built (the options' layout
  // depends on the header's version).
  void SetHeader(const Header& header) { m_header = header; }
  void SetOptions(const Options& options) { m_options = options; }
  // The version records are laid out for: the header's, or 13 before a header is set.
  uint8_t HeaderVersion() const { return m_header ? m_header->version : 13; }
  // A code entry; returns its code index.
  int32_t AddCode(std::string_view name, const CodeBuilder& code);
  // A texture page holding an image file; returns its page index.
  int32_t AddTexturePage(const std::vector<uint8_t>& image, uint32_t flags = 1);
  // A texture page entry; the record can be referenced from sprites, backgrounds and fonts.
  Record& AddPageEntry(const PageEntry& entry);
  // The index of a text in the string table (the text is added when new).
  uint32_t StringIndex(std::string_view text);

  // Lays the file out and returns its bytes. Afterwards every record and chunk knows its file
  // offset; later calls return the same bytes (changes made after the first call are not seen).
  std::vector<uint8_t> Build();
  bool WriteFile(const std::string& path, std::string* error = nullptr);

 private:
  struct CodeEntry {
    std::string name;
    CodeBuilder code;
    Record* record = nullptr;  // the code record: name, length, instructions
  };
  void GenerateHeader(const Header& header);
  void GenerateOptions(const Options& options);
  void GenerateCode();
  void FinishFonts();
  void GenerateLinks();
  void GenerateStrings();
  void Layout();
  void ResolveFixups();
  void PatchChains();

  std::deque<Chunk> m_chunks;
  std::map<std::string, uint32_t, std::less<>> m_stringIndex;
  std::vector<std::string> m_strings;
  std::vector<Record*> m_stringRecords;
  std::vector<CodeEntry> m_code;
  std::optional<Header> m_header;
  std::optional<Options> m_options;
  uint32_t m_fileSize = 0;
  bool m_built = false;
  std::vector<uint8_t> m_file;
};

}  // namespace gamedata
