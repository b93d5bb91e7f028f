/*
 * Turns the chunks, code entries and strings collected by a Writer into one finished file image.
 * Build first generates what depends on the callers' data, with the strings last because the steps
 * before them still add texts. Layout then gives every record its offset; from there on record
 * sizes must not change, and the remaining steps only overwrite placeholder words in place. Chunks
 * and records are held by pointer throughout, which works because both live in deques that grow at
 * the end.
 */
#include "gamedata/Writer_File.h"

#include "gamedata/Writer_Resources.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <unordered_set>

namespace gamedata {

namespace {

constexpr const char* kStandardOrder[] = {"GEN8", "OPTN", "EXTN", "SOND", "SPRT", "BGND", "PATH",
                                          "SCPT", "SHDR", "FONT", "TMLN", "OBJT", "ROOM", "DAFL",
                                          "TPAG", "CODE", "VARI", "FUNC", "STRG", "TXTR", "AUDO"};

uint32_t Align4(uint32_t value) { return (value + 3u) & ~3u; }

void Put32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

uint32_t Get32(const std::vector<uint8_t>& bytes, uint32_t at) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

}  // namespace

// The id must be four bytes long because Build copies exactly four into the chunk's header.
Chunk& Writer::Get(std::string_view id) {
  if (Chunk* chunk = Find(id)) return *chunk;
  if (id.size() != 4) throw std::invalid_argument("a chunk id has four letters");
  return m_chunks.emplace_back(std::string(id));
}

Chunk* Writer::Find(std::string_view id) {
  for (Chunk& chunk : m_chunks) {
    if (chunk.Id() == id) return &chunk;
  }
  return nullptr;
}

// A chunk keeps the position of its first Get, so this order holds only if it is set up before
// other calls create chunks; existing ones are neither moved nor emptied.
void Writer::StandardChunks() {
  for (const char* id : kStandardOrder) Get(id);
}

// An index is the text's position in m_strings. GenerateStrings writes the texts in that same
// order, so an index given out early stays right.
uint32_t Writer::StringIndex(std::string_view text) {
  auto found = m_stringIndex.find(text);
  if (found != m_stringIndex.end()) return found->second;
  uint32_t index = static_cast<uint32_t>(m_strings.size());
  m_strings.emplace_back(text);
  m_stringIndex.emplace(std::string(text), index);
  return index;
}

int32_t Writer::AddCode(std::string_view name, const CodeBuilder& code) {
  m_code.push_back(CodeEntry{std::string(name), code, nullptr});
  // GenerateCode lists the entries in this order, so the position here is also the position in
  // CODE's offset list.
  return static_cast<int32_t>(m_code.size() - 1);
}

int32_t Writer::AddTexturePage(const std::vector<uint8_t>& image, uint32_t flags) {
  Chunk& chunk = Get("TXTR");
  Record& page = chunk.AddListed();
  // The image stays unlisted, so the list, and with it the returned index, counts pages only.
  Record& data = chunk.Add();
  data.Bytes(image);
  page.U32(flags).Ref(data);
  return static_cast<int32_t>(chunk.ListCount() - 1);
}

Record& Writer::AddPageEntry(const PageEntry& e) {
  Record& record = Get("TPAG").AddListed();
  for (int16_t field : {e.sourceX, e.sourceY, e.sourceWidth, e.sourceHeight, e.targetX, e.targetY, e.targetWidth,
                        e.targetHeight, e.boundingWidth, e.boundingHeight, e.page})
    record.I16(field);
  return record;
}

void Writer::FinishFonts() {
  // The code-page table is always the font chunk's last 512 bytes.
  Chunk* fonts = Find("FONT");
  if (!fonts || !fonts->HasList()) return;
  // Added unlisted, so the table does not count as a font. Its 512 bytes are a multiple of four,
  // so no padding follows it.
  Record& table = fonts->Add();
  for (uint16_t code : CodePageTable()) table.U16(code);
}

void Writer::GenerateCode() {
  if (m_code.empty()) return;
  Chunk& chunk = Get("CODE");
  chunk.Clear();
  chunk.MakeList();
  for (CodeEntry& entry : m_code) {
    std::vector<uint8_t> bytes = entry.code.Bytes();
    // A string operand takes the text's table index, not a file offset, so it can be filled in
    // before Layout.
    for (const CodeBuilder::StringRef& ref : entry.code.Strings()) Put32(bytes, ref.at, StringIndex(ref.text));
    Record& record = chunk.AddListed();
    record.Str(entry.name).U32(static_cast<uint32_t>(bytes.size())).Bytes(bytes);
    entry.record = &record;
  }
}

void Writer::GenerateLinks() {
  bool anyRefs = false;
  for (const CodeEntry& entry : m_code) anyRefs = anyRefs || !entry.code.Names().empty();
  // Without a name reference, VARI and FUNC stay as the caller filled them; with one of either
  // kind, both are rebuilt, one of them perhaps empty.
  if (!anyRefs) return;
  for (bool functions : {false, true}) {
    // Names in order of first use; each with its references in file order.
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::pair<const Record*, uint32_t>>> refs;
    for (const CodeEntry& entry : m_code) {
      for (const CodeBuilder::NameRef& ref : entry.code.Names()) {
        if (ref.function != functions) continue;
        auto& list = refs[ref.name];
        if (list.empty()) order.push_back(ref.name);
        // The instructions start 8 bytes into the code record, after the name offset and the
        // length word.
        list.emplace_back(entry.record, 8 + ref.at);
      }
    }
    Chunk& chunk = Get(functions ? "FUNC" : "VARI");
    chunk.Clear();
    for (const std::string& name : order) {
      const auto& list = refs[name];
      // The third word is the offset of the first reference, where the chain written by
      // PatchChains begins.
      chunk.Add().Str(name).U32(static_cast<uint32_t>(list.size())).Ref(*list.front().first, list.front().second);
    }
  }
}

void Writer::GenerateStrings() {
  Chunk* strings = Find("STRG");
  for (Chunk& chunk : m_chunks) {
    if (&chunk == strings) continue;
    for (Record& record : chunk.m_records) {
      for (const Record::Fixup& fixup : record.m_fixups) {
        // ResolveFixups looks these texts up without a check, so every string fixup has to be
        // indexed here.
        if (!fixup.target) StringIndex(fixup.text);
      }
    }
  }
  if (m_strings.empty() && !strings) return;
  Chunk& chunk = Get("STRG");
  chunk.Clear();
  chunk.MakeList();
  m_stringRecords.clear();
  for (const std::string& text : m_strings) {
    Record& record = chunk.AddListed();
    // The length leaves out the closing zero byte: "game" gives the word 4, four characters and a
    // zero, 9 bytes in all.
    record.U32(static_cast<uint32_t>(text.size())).Bytes(text.data(), text.size()).U8(0);
    m_stringRecords.push_back(&record);
  }
}

void Writer::Layout() {
  // "FORM" and the size word take 8 bytes and each chunk has 8 header bytes of its own, so the
  // first payload lies at 16. If it has two list entries, the list takes 12 bytes and the first
  // record starts at 28.
  uint32_t at = 8;
  for (Chunk& chunk : m_chunks) {
    at += 8;
    chunk.m_fileOffset = at;
    if (chunk.m_hasList) at += 4 + 4 * static_cast<uint32_t>(chunk.m_list.size());
    for (Record& record : chunk.m_records) {
      at = Align4(at);
      record.m_fileOffset = at;
      at += record.Size();
    }
    // Chunks end on a word boundary, so every chunk and list stays aligned.
    at = Align4(at);
    chunk.m_length = at - chunk.m_fileOffset;
  }
  m_fileSize = at;
}

void Writer::ResolveFixups() {
  std::unordered_set<const Record*> placed;
  for (Chunk& chunk : m_chunks) {
    for (Record& record : chunk.m_records) placed.insert(&record);
  }
  for (Chunk& chunk : m_chunks) {
    for (Record& record : chunk.m_records) {
      for (const Record::Fixup& fixup : record.m_fixups) {
        uint32_t value;
        if (fixup.target) {
          // Checked by address before the target's offset is read, so a record owned by another
          // writer throws instead of giving an offset into a different file.
          if (!placed.count(fixup.target)) throw std::logic_error("a reference to a record that is in no chunk");
          value = fixup.target->m_fileOffset + fixup.delta;
        } else {
          // The extra 4 skips the length word, so the offset points at the first character.
          value = m_stringRecords[m_stringIndex.find(fixup.text)->second]->m_fileOffset + 4;
        }
        Put32(record.m_bytes, fixup.at, value);
      }
    }
  }
}

void Writer::PatchChains() {
  // Each reference's operand holds the distance to the next reference of the same name.
  for (bool functions : {false, true}) {
    std::map<std::string, std::vector<std::pair<Record*, uint32_t>>> refs;
    for (CodeEntry& entry : m_code) {
      for (const CodeBuilder::NameRef& ref : entry.code.Names()) {
        if (ref.function == functions) refs[ref.name].emplace_back(entry.record, 8 + ref.at);
      }
    }
    for (auto& [name, list] : refs) {
      for (size_t i = 0; i < list.size(); ++i) {
        Record& record = *list[i].first;
        uint32_t here = record.m_fileOffset + list[i].second;
        // The last reference is its own successor, which gives distance 0. With references at 100
        // and 140, the first operand gets 40 and the second 0.
        uint32_t next = i + 1 < list.size() ? list[i + 1].first->m_fileOffset + list[i + 1].second : here;
        uint32_t distance = next - here;
        uint32_t operandAt = list[i].second + 4;
        uint32_t operand = Get32(record.m_bytes, operandAt);
        // A variable operand keeps its top three bits and takes the distance in the lower 29; a
        // function operand is replaced whole.
        Put32(record.m_bytes, operandAt,
              functions ? distance : (operand & 0xE0000000u) | (distance & 0x1FFFFFFFu));
      }
    }
  }
}

std::vector<uint8_t> Writer::Build() {
  // Generating twice would add the generated records again: later calls give the same bytes.
  if (m_built) return m_file;
  m_built = true;
  if (m_header) GenerateHeader(*m_header);
  if (m_options) GenerateOptions(*m_options);
  FinishFonts();
  GenerateCode();
  GenerateLinks();
  GenerateStrings();
  Layout();
  ResolveFixups();
  PatchChains();

  std::vector<uint8_t>& file = m_file;
  file.assign(m_fileSize, 0);
  std::memcpy(file.data(), "FORM", 4);
  Put32(file, 4, m_fileSize - 8);
  for (const Chunk& chunk : m_chunks) {
    std::memcpy(file.data() + chunk.m_fileOffset - 8, chunk.Id().data(), 4);
    Put32(file, chunk.m_fileOffset - 4, chunk.m_length);
    if (chunk.m_hasList) {
      Put32(file, chunk.m_fileOffset, static_cast<uint32_t>(chunk.m_list.size()));
      for (size_t i = 0; i < chunk.m_list.size(); ++i) {
        const Record* item = chunk.m_list[i];
        Put32(file, chunk.m_fileOffset + 4 + 4 * static_cast<uint32_t>(i), item ? item->m_fileOffset : 0);
      }
    }
    for (const Record& record : chunk.m_records) {
      // An empty record may have a null data pointer, which memcpy must not be given.
      if (record.Size()) std::memcpy(file.data() + record.m_fileOffset, record.m_bytes.data(), record.Size());
    }
  }
  return file;
}

bool Writer::WriteFile(const std::string& path, std::string* error) {
  // Opening the file truncates it, so building first leaves an existing file untouched when the
  // build throws.
  std::vector<uint8_t> bytes = Build();
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace gamedata
