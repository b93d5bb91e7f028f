/*
 * Holds the high-score table in memory, converts it to and from its file bytes, and draws it
 * through hooks. Score_Add inserts a score in descending order and marks the table changed;
 * Score_SaveOnExit writes the file only when that mark is set. Score_Load passes the file's bytes
 * to Score_ReadBytes, which replaces entries one by one and clears the mark. Callers count entries
 * from 1, while g_table and the last position count from 0.
 */
#include "shell/HighScore_Table.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Memory_Manager.h"
#include "core/values/Number_Convert.h"
#include "library/LoadSave_Files.h"

namespace {

constexpr const char* kFileName = "hiscore.dat";
constexpr uint32_t kMaxStoredName = 256;

// The name belongs to the entry and comes from the memory manager, so it must be freed there
// whenever it is replaced. Null means no name.
struct Entry {
  char* name = nullptr;
  int32_t score = 0;
};

Entry g_table[kHighScoreEntries];
// Raised by Score_Add, lowered by Score_ReadBytes and Score_SaveOnExit.
bool g_changed = false;
int32_t g_lastPosition = 0;
HighScoreDisplay g_display;
std::string g_emptyName = "<nobody>";
bool g_hasEmptyName = true;
HighScoreHooks g_hooks;

// Copies before freeing, so text may be the very name being replaced, as when a caller passes
// Score_GetName back to Score_Set.
void Replace(char** holder, const char* text) {
  char* copy = MemoryManager_StrDup(text);
  MemoryManager::Free(*holder);
  *holder = copy;
}

// Writes the lowest byte first whatever the machine's own order: 0x0102 becomes 02 01 00 00.
// GetU32 reads the same order.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool InTable(int index) { return index >= 1 && index <= kHighScoreEntries; }

// Bytes of the name the file keeps: a name longer than reading accepts would stop the reading
// there, so it is cut to the whole characters that fit.
uint32_t StoredNameLength(const char* name) {
  size_t length = std::strlen(name);
  if (length <= kMaxStoredName) return static_cast<uint32_t>(length);
  // Steps back while the first byte left out is a UTF-8 continuation byte. If a two-byte character
  // fills bytes 255 and 256, byte 256 is such a byte, and the cut moves to 255, dropping the
  // character whole.
  length = kMaxStoredName;
  while (length > 0 && (static_cast<uint8_t>(name[length]) & 0xC0) == 0x80) --length;
  return static_cast<uint32_t>(length);
}

}  // namespace

// Writes the entry in place without sorting, so the caller is responsible for the descending order
// Score_Add relies on. A null name is stored as an empty text.
void Score_Set(int index, const char* name, int32_t score) {
  if (!InTable(index)) return;
  Replace(&g_table[index - 1].name, name ? name : "");
  g_table[index - 1].score = score;
}

// The pointer leads into g_emptyName and holds only until Score_SetStrings changes it.
const char* Score_EmptyName() { return g_hasEmptyName ? g_emptyName.c_str() : nullptr; }

void Score_Clear() {
  for (int i = 1; i <= kHighScoreEntries; ++i) Score_Set(i, Score_EmptyName(), 0);
}

void Score_Reset() { Score_Clear(); }

// An equal score goes below those already there: adding 40 to 50, 40, 40, 30 puts it at index 3. A
// score that beats none of the entries leaves the table, the last position and the mark untouched.
void Score_Add(const char* name, int32_t score) {
  int p = 0;
  while (p < kHighScoreEntries && g_table[p].score >= score) ++p;
  if (p == kHighScoreEntries) return;
  MemoryManager::Free(g_table[kHighScoreEntries - 1].name);
  // Moves the name pointers along with the scores. Only the last name had to be freed; the pointer
  // left at p now also belongs to p + 1, so it is overwritten below, not freed.
  for (int i = kHighScoreEntries - 1; i > p; --i) g_table[i] = g_table[i - 1];
  g_table[p].name = MemoryManager_StrDup(name);
  g_table[p].score = score;
  g_lastPosition = p;
  g_changed = true;
}

int32_t Score_GetValue(int index) { return InTable(index) ? g_table[index - 1].score : 0; }
const char* Score_GetName(int index) { return InTable(index) ? g_table[index - 1].name : nullptr; }
int32_t Score_LastPosition() { return g_lastPosition; }
bool Score_Changed() { return g_changed; }

std::vector<uint8_t> Score_WriteBytes() {
  // The last four bytes are room for the total size, known only after the entries are written. A
  // table without names takes 8 + 10 * 8 = 88 bytes.
  std::vector<uint8_t> out = {'H', 'I', 'S', 'C', 0, 0, 0, 0};
  for (const Entry& e : g_table) {
    uint32_t length = e.name ? StoredNameLength(e.name) : 0;
    PutU32(out, length);
    if (length) out.insert(out.end(), e.name, e.name + length);
    PutU32(out, static_cast<uint32_t>(e.score));
  }
  uint32_t total = static_cast<uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(total >> (8 * i));
  return out;
}

// Bad or short data ends the reading without an error. Entries already read stay replaced, and the
// rest keep their former contents.
void Score_ReadBytes(const uint8_t* data, int32_t size) {
  g_changed = false;
  if (!data || size < 8 || std::memcmp(data, "HISC", 4) != 0) return;
  // The stored size may be smaller than the data, but a larger one means the file was cut short,
  // and no entry is touched.
  if (static_cast<uint32_t>(size) < GetU32(data + 4)) return;
  size_t at = 8;
  size_t end = static_cast<size_t>(size);
  for (Entry& e : g_table) {
    if (end - at < 4) return;
    uint32_t length = GetU32(data + at);
    if (length > kMaxStoredName) return;
    // Checks the name and the score together before anything is allocated, so an entry is never
    // half replaced. The limit of 256 above keeps this sum from overflowing.
    if (end - at - 4 < length + 4u) return;
    at += 4;
    char* name = nullptr;
    if (length > 0) {
      // The copy fills only length bytes, so the terminator must come from the allocation's extra
      // byte. A length of 0 leaves the name null, so an empty name comes back as null after a
      // reload.
      name = static_cast<char*>(MEM_ALLOC(length + 1, true));
      std::memcpy(name, data + at, length);
    }
    at += length;
    MemoryManager::Free(e.name);
    e.name = name;
    e.score = static_cast<int32_t>(GetU32(data + at));
    at += 4;
  }
}

void Score_Load() {
  int32_t size = 0;
  uint8_t* data = LoadSave_ReadFromSaveArea(kFileName, &size);
  // A file that could not be read arrives as null with size 0, and the table stays as it was.
  Score_ReadBytes(data, data ? size : 0);
  MemoryManager::Free(data);
}

void Score_SaveOnExit() {
  if (!g_changed) return;
  std::vector<uint8_t> bytes = Score_WriteBytes();
  LoadSave_WriteFile(kFileName, bytes.data(), static_cast<int32_t>(bytes.size()));
  g_changed = false;
}

HighScoreDisplay& Score_Display() { return g_display; }

void Score_SetStrings(const char* caption, const char* emptyName, const char* closeHint) {
  g_display.hasCaption = caption != nullptr;
  g_display.caption = caption ? caption : "";
  g_hasEmptyName = emptyName != nullptr;
  g_emptyName = emptyName ? emptyName : "";
  g_display.hasCloseHint = closeHint != nullptr;
  g_display.closeHint = closeHint ? closeHint : "";
}

void Score_SetHooks(const HighScoreHooks& hooks) { g_hooks = hooks; }
const HighScoreHooks& Score_Hooks() { return g_hooks; }

void Score_Draw(double x1, double y1, double x2, double y2) {
  if (!g_hooks.drawText) return;
  int32_t x = Convert::RoundToInt32(x1);
  int32_t y = Convert::RoundToInt32(y1);
  int32_t width = Convert::RoundToInt32(x2 - x1);
  // The row height is rounded once and then added up: a height of 204 gives rows 20 apart, the
  // last starting 180 below the first.
  int32_t line = Convert::RoundToInt32((y2 - y1) / 10.0);
  for (const Entry& e : g_table) {
    g_hooks.drawText(static_cast<float>(x), static_cast<float>(y), e.name ? e.name : "");
    char score[16];
    std::snprintf(score, sizeof score, "%d", e.score);
    float scoreWidth = g_hooks.textWidth ? g_hooks.textWidth(score) : 0.0f;
    // Right-aligns the score at the right edge by subtracting its width. Without a textWidth hook
    // the width is 0, and the text starts at that edge.
    g_hooks.drawText(static_cast<float>(x + width) - scoreWidth, static_cast<float>(y), score);
    y += line;
  }
}
