/*
 * Keeps the game's fonts in one table of parallel font and name vectors whose index is the
 * caller's handle; a removed font leaves a null slot, so later indices do not shift.
 * Font_LoadChunk clears and refills the table from game data, after which the Add functions append
 * and the Replace functions swap the font behind an index. The code page turns 8-bit codes into
 * Unicode when Font_AddSprite pairs sprite frames with characters. The default font lives outside
 * the table and is rebuilt when the debug overlay makes a new font image.
 */
#include "graphics/text/Font_Main.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/compiler/Code_Constant.h"
#include "core/text/String_UTF8.h"
#include "graphics/debug/Debug_Overlay.h"
#include "graphics/text/Font_Class.h"
#include "graphics/sprites/Sprite_Class.h"
#include "graphics/sprites/Sprite_Main.h"
#include "graphics/device/Graphics_DeviceCache.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/debug/Timing_Sections.h"
#include "world/gamedata/Chunk_Readers.h"
#include "world/run/Run_Hooks.h"
#include "world/variables/Variable_BuiltIn.h"

namespace {

constexpr uint32_t kCodePageBytes = 512;
constexpr int kDefaultFirst = 32, kDefaultLast = 136;

// fonts and names must keep equal length, since one index reads both. codePage counts only while
// chunkCodePage is true.
struct FontTable {
  std::vector<std::unique_ptr<CFontQV>> fonts;
  std::vector<std::string> names;
  bool chunkCodePage = false;
  std::array<uint16_t, 256> codePage{};
};

FontTable& Table() {
  static FontTable table;
  return table;
}

struct DefaultFont {
  std::unique_ptr<CFontQV> font;
  // The overlay image the font's texture slot wraps; a new device makes a new image and slot.
  uint32_t generation = 0;
};

DefaultFont& Default() {
  static DefaultFont font;
  return font;
}

// Code page 1252 with its five unassigned values mapped to themselves.
uint16_t StandardCodePage(int code) {
  static const uint16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  // Codes outside 0x80 to 0x9F equal their Unicode value: 0x80 gives 0x20AC, while 0xE9 stays
  // 0xE9.
  return code >= 0x80 && code < 0xA0 ? kHigh[code - 0x80] : static_cast<uint16_t>(code);
}

// Adds at the end even when a removed font left an empty slot. With five slots the new font gets
// index 5 and the name __newfont5.
int32_t Append(std::unique_ptr<CFontQV> font) {
  FontTable& t = Table();
  int32_t index = static_cast<int32_t>(t.fonts.size());
  t.fonts.push_back(std::move(font));
  t.names.push_back("__newfont" + std::to_string(index));
  return index;
}

bool InRange(int32_t index) { return index >= 0 && static_cast<size_t>(index) < Table().fonts.size(); }

// The UTF-8 map of a sprite font whose frame i shows `codeOf(first + i)`. A code that UTF-8 cannot
// hold ends the map.
template <class CodeOf>
std::string SpriteMap(int32_t sprite, int first, CodeOf codeOf) {
  std::string map;
  CSprite* s = Sprite_Lookup(sprite);
  if (!s) return map;
  for (int i = 0; i < s->frameCount; ++i) {
    int64_t code = codeOf(static_cast<int64_t>(first) + i);
    // The map is passed on as a C string, so a code of 0 would cut it short. Codes up to 0xFFFF
    // need at most three UTF-8 bytes, which fit the four-byte buffer.
    if (code <= 0 || code > 0xFFFF) break;
    char bytes[4] = {};
    char* cursor = bytes;
    UTF8_EncodeChar(&cursor, static_cast<uint32_t>(code));
    map.append(bytes, static_cast<size_t>(cursor - bytes));
  }
  return map;
}

std::unique_ptr<CFontQV> SpriteFont(int32_t sprite, const char* map, bool proportional, int separation) {
  auto font = std::make_unique<CFontQV>();
  font->CreateFromSprite(sprite, map, proportional, separation);
  return font;
}

}  // namespace

uint32_t Font_CodePageLookup(int code) {
  if (code < 0 || code > 255) return static_cast<uint32_t>(code);
  const FontTable& t = Table();
  return t.chunkCodePage ? t.codePage[static_cast<size_t>(code)] : StandardCodePage(code);
}

bool Font_LoadChunk(ChunkBlock& block, const ChunkPayload& chunk) {
  Font_ResetTable();
  FontTable& t = Table();
  // Four bytes plus four for each list entry: three fonts give 16, so the code page is read when
  // the chunk is at least 528 bytes long.
  const uint32_t listEnd = 4 + 4 * static_cast<uint32_t>(chunk.list.size());
  // The code-page table is the chunk's last 512 bytes, when the chunk has room for it.
  if (chunk.span.length >= listEnd + kCodePageBytes) {
    uint32_t at = chunk.span.offset + chunk.span.length - kCodePageBytes;
    for (size_t i = 0; i < t.codePage.size(); ++i) block.ReadU16(at + static_cast<uint32_t>(i) * 2, t.codePage[i]);
    t.chunkCodePage = true;
  }
  t.fonts.resize(chunk.list.size());
  t.names.resize(chunk.list.size());
  for (size_t i = 0; i < chunk.list.size(); ++i) {
    uint32_t record = chunk.list[i];
    // A zero entry keeps its place as a null slot, so the fonts after it still match their indices
    // in the game data.
    if (record == 0) continue;
    auto font = std::make_unique<CFontQV>();
    uint32_t nameOffset = 0;
    // A failed read ends the load with the fonts before it in place and the remaining slots null.
    if (!block.ReadU32(record, nameOffset) || !font->LoadFromChunk(block, record)) return false;
    const char* name = block.StringAt(nameOffset);
    t.names[i] = name ? name : "";
    t.fonts[i] = std::move(font);
  }
  return true;
}

void Font_ResetTable() {
  FontTable& t = Table();
  t.fonts.clear();
  t.names.clear();
  t.chunkCodePage = false;
}

void Font_InitTextures() {
  for (auto& font : Table().fonts)
    if (font) font->CreateTexture();
}

bool Font_IndexValid(int32_t index) { return InRange(index) && Table().fonts[static_cast<size_t>(index)]; }

// The table keeps ownership: the pointer dies when the slot is replaced or removed or the table is
// reset.
CFontQV* Font_Lookup(int32_t index) {
  return InRange(index) ? Table().fonts[static_cast<size_t>(index)].get() : nullptr;
}

int32_t Font_Count() { return static_cast<int32_t>(Table().fonts.size()); }

const char* Font_GetName(int32_t index) {
  if (!Font_IndexValid(index)) return "<undefined>";
  return Table().names[static_cast<size_t>(index)].c_str();
}

// Empty slots are skipped, and of two fonts with the same name the lower index wins.
int32_t Font_FindByName(const char* name) {
  if (!name) return -1;
  const FontTable& t = Table();
  for (size_t i = 0; i < t.fonts.size(); ++i)
    if (t.fonts[i] && t.names[i] == name) return static_cast<int32_t>(i);
  return -1;
}

int32_t Font_Add(const char* faceName, int size, bool bold, bool italic, int first, int last) {
  auto font = std::make_unique<CFontQV>();
  font->CreateSystem(faceName, size, bold, italic, first, last);
  return Append(std::move(font));
}

int32_t Font_AddSprite(int32_t sprite, int first, bool proportional, int separation) {
  // Codes past the 256-entry table have no mapping and stand for themselves.
  std::string map = SpriteMap(sprite, first, [](int64_t code) {
    return code >= 0 && code <= 255 ? static_cast<int64_t>(Font_CodePageLookup(static_cast<int>(code))) : code;
  });
  return Append(SpriteFont(sprite, map.c_str(), proportional, separation));
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int separation) {
  return Append(SpriteFont(sprite, map, proportional, separation));
}

// The slot keeps its name and may be an empty one, since the test is for range and not for a font.
bool Font_Replace(int32_t index, const char* faceName, int size, bool bold, bool italic, int first, int last) {
  if (!InRange(index)) return false;
  auto font = std::make_unique<CFontQV>();
  font->CreateSystem(faceName, size, bold, italic, first, last);
  Table().fonts[static_cast<size_t>(index)] = std::move(font);
  return true;
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int first, bool proportional, int separation) {
  if (!InRange(index)) return false;
  // Frame i stands for the code first + i as it is, with no code-page lookup.
  std::string map = SpriteMap(sprite, first, [](int64_t code) { return code; });
  Table().fonts[static_cast<size_t>(index)] = SpriteFont(sprite, map.c_str(), proportional, separation);
  return true;
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional, int separation) {
  if (!InRange(index)) return false;
  Table().fonts[static_cast<size_t>(index)] = SpriteFont(sprite, map, proportional, separation);
  return true;
}

bool Font_Remove(int32_t index) {
  if (!Font_IndexValid(index)) return false;
  // The slot itself stays so that other indices hold; Font_IndexValid is false for it until a
  // Replace call fills it again.
  Table().fonts[static_cast<size_t>(index)].reset();
  Table().names[static_cast<size_t>(index)].clear();
  return true;
}

void Font_FreeTextures() {
  for (auto& font : Table().fonts)
    if (font) font->FreeTexture();
}

void Font_FreeAll() {
  // Textures go first, because after the reset the table no longer reaches the fonts.
  Font_FreeTextures();
  Font_ResetTable();
}

void Font_CreateDefault() {
  DefaultFont& d = Default();
  uint32_t generation = DebugOverlay_FontGeneration();
  // Font_Default calls this on each use, so an unchanged overlay generation must return early.
  if (d.font && d.generation == generation) return;
  int slot = -1;
  if (DeviceTexture* image = DebugOverlay_FontTexture()) slot = Texture_AddDeviceTexture(image, 256, 128);
  // An existing font is rebuilt in place, so pointers already handed out stay valid when the
  // device changes.
  if (!d.font) d.font = std::make_unique<CFontQV>();
  d.font->CreateBuiltin(DebugFont_Glyphs(), kDefaultFirst, kDefaultLast, slot);
  d.generation = generation;
}

CFontQV* Font_Default() {
  Font_CreateDefault();
  return Default().font.get();
}

void Font_FreeDefault() {
  // The texture slot wraps the overlay's image, which the overlay keeps.
  Default().font.reset();
}

void Font_InstallModule() {
  Chunk_SetReader("FONT", Font_LoadChunk);
  Chunk_SetModuleReset(ModuleReset::Fonts, Font_ResetTable);
  Code_Constant_SetResourceFinder(ConstantResource::Font, Font_FindByName);
  Graphics_SetOverlayFontMaker(DebugOverlay_Init);
  Display_SetScreenOverlayHooks(Graphics_BeginScreenOverlay, Graphics_EndScreenOverlay);
  Display_SetOverlayEndFrameHook(DebugOverlay_EndFrame);
  // The current hooks are copied, changed and set back, so the fields not touched here keep their
  // values; the same is done for the variables below.
  RunHooks run = Run_Hooks();
  run.timingBegin = Timing_BeginSection;
  run.timingEnd = Timing_EndSection;
  Run_SetHooks(run);
  BuiltinVariableHooks variables = Variable_BuiltInHooks();
  variables.frameRate = [] { return g_FrameRate.last; };
  Variable_SetBuiltInHooks(variables);
}
