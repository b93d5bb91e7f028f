/*
 * Builds the header and options records from the values kept by SetHeader and SetOptions, both as
 * rows of 32-bit words. The header is first assembled as numbered words, because its fields depend
 * on the version and the room order may land on words already set; only the finished row becomes a
 * record. The options are appended directly, though their length also depends on the header's
 * version.
 */
#include "gamedata/Writer_File.h"

namespace gamedata {

namespace {

// Where the room order's count word lies for each header version.
uint32_t RoomOrderWord(uint8_t version) {
  if (version < 8) return 9;
  switch (version) {
    // The count follows the last fixed field: version 13 ends with word 30, so its count goes to
    // 31.
    case 10: return 26;
    case 11: return 28;
    case 12: return 30;
    case 13: return 31;
    default: return 25;
  }
}

struct Word {
  uint32_t value = 0;
  std::string text;
  bool isText = false;
};

// An empty text becomes the number 0, not a string reference.
Word Text(const std::string& text) { return Word{0, text, !text.empty()}; }
Word Number(uint32_t value) { return Word{value, std::string(), false}; }

// Grows the row as needed; words that are skipped stay zero, as words 18 to 23 do from version 8
// on.
void Put(std::vector<Word>& words, uint32_t at, Word word) {
  if (words.size() <= at) words.resize(at + 1);
  words[at] = std::move(word);
}

}  // namespace

Options::Options() : words{} {
  // The values a game gets when nothing is set.
  const std::pair<int, uint32_t> defaults[] = {{4, 1},  {5, 100}, {8, 0xFFFFFF}, {15, 1}, {16, 1}, {17, 1},
                                               {18, 1}, {19, 1},  {20, 1},       {23, 1}, {28, 1}, {29, 1}};
  for (const auto& [word, value] : defaults) words[word] = value;
}

void Writer::GenerateHeader(const Header& h) {
  std::vector<Word> words(15);
  // The flag is the low byte and the version the next one: flag 1 and version 13 give 0x0D01.
  Put(words, 0, Number(h.debugFlag | static_cast<uint32_t>(h.version) << 8));
  Put(words, 1, Text(h.fileName));
  Put(words, 2, Text(h.configName));
  Put(words, 3, Number(h.instanceIdCounter));
  Put(words, 4, Number(h.tileIdCounter));
  Put(words, 5, Number(static_cast<uint32_t>(h.gameId)));
  for (uint32_t i = 0; i < 4; ++i) Put(words, 6 + i, Number(h.guid[i]));
  Put(words, 10, Text(h.gameName));
  if (h.version >= 8) {
    Put(words, 15, Number(h.windowWidth));
    Put(words, 16, Number(h.windowHeight));
    Put(words, 17, Number(h.infoFlags));
    Put(words, 24, Number(0));
  }
  if (h.version >= 10) Put(words, 25, Text(h.displayName));
  if (h.version >= 11) {
    // 64-bit values go out low word first.
    Put(words, 26, Number(static_cast<uint32_t>(h.value64)));
    Put(words, 27, Number(static_cast<uint32_t>(static_cast<uint64_t>(h.value64) >> 32)));
  }
  if (h.version >= 12) {
    Put(words, 28, Number(static_cast<uint32_t>(h.featureMask)));
    Put(words, 29, Number(static_cast<uint32_t>(h.featureMask >> 32)));
  }
  if (h.version >= 13) Put(words, 30, Number(h.steamAppId));
  // Before version 8 the room order starts at word 9, over the fields that follow it.
  uint32_t order = RoomOrderWord(h.version);
  Put(words, order, Number(static_cast<uint32_t>(h.roomOrder.size())));
  for (size_t i = 0; i < h.roomOrder.size(); ++i)
    Put(words, order + 1 + static_cast<uint32_t>(i), Number(static_cast<uint32_t>(h.roomOrder[i])));

  Chunk* existing = Find("GEN8");
  Chunk& chunk = existing ? *existing : Get("GEN8");
  chunk.Clear();
  Record& record = chunk.Add();
  for (const Word& word : words) {
    if (word.isText) record.Str(word.text);
    else record.U32(word.value);
  }
}

void Writer::GenerateOptions(const Options& o) {
  Chunk& chunk = Get("OPTN");
  chunk.Clear();
  Record& record = chunk.Add();
  uint8_t version = m_header ? m_header->version : 13;
  for (int i = 0; i < 34; ++i) {
    if (i == 26 && !o.text.empty()) record.Str(o.text);
    else record.U32(o.words[i]);
  }
  // Without a header the version counts as 13, so word 34 is written. One constant then makes 38
  // words: 35 options, the count and two string offsets.
  if (version >= 5) record.U32(o.words[34]);
  record.U32(static_cast<uint32_t>(o.constants.size()));
  for (const auto& [name, value] : o.constants) record.Str(name).Str(value);
}

}  // namespace gamedata
