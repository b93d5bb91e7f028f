/*
 * Builds the glyph table of a font from one of four sources: a game-data record, the built-in cell
 * table, a rasterised system font or the frames of a sprite. Each builder starts with Clear and
 * must leave m_glyphs in ascending code order, because FindGlyph is a binary search and the width
 * functions rest on it. What the glyph fields mean depends on the source: in a sprite font the
 * width is a frame number. GetDrawSource tells the drawing code whether to cut from a texture page
 * or to use the font's own texture.
 */
#include "graphics/text/Font_Class.h"

#include <algorithm>
#include <optional>

#include "core/text/String_UTF8.h"
#include "graphics/text/Image_Font.h"
#include "graphics/sprites/Sprite_Class.h"
#include "graphics/sprites/Sprite_Main.h"
#include "world/gamedata/Chunk_Block.h"
#include "world/gamedata/Game_Load.h"

namespace {

constexpr uint32_t kGlyphBytes = 16;
// Eleven 16-bit fields, 11 * 2 = 22 bytes.
constexpr uint32_t kPageEntryBytes = 22;
// A sprite font keeps the frame number in the glyph's 16-bit width.
constexpr size_t kMaxSpriteCharacters = 0x7FFF;

bool ReadPageEntry(const ChunkBlock& block, uint32_t offset, TexturePageEntry& out) {
  if (offset == 0 || !block.Contains(offset, kPageEntryBytes)) return false;
  // Fills the entry as a run of eleven 16-bit values, so TexturePageEntry must keep them adjacent,
  // in file order, beginning with sourceX.
  int16_t* fields = &out.sourceX;
  for (uint32_t k = 0; k < 11; ++k) block.ReadI16(offset + k * 2, fields[k]);
  return true;
}

// The stable sort keeps glyphs that share a code in the order in which they were added.
void SortGlyphs(std::vector<FontGlyph>& glyphs) {
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [](const FontGlyph& a, const FontGlyph& b) { return a.code < b.code; });
}

}  // namespace

// Clear calls FreeTexture, which reads m_texture; the member's initial value of -1 is already set
// by then, so nothing is freed.
CFontQV::CFontQV() { Clear(); }

CFontQV::~CFontQV() { FreeTexture(); }

void CFontQV::Clear() {
  m_faceName.clear();
  m_size = 12;
  m_bold = m_italic = 0;
  m_charset = 0;
  m_antialias = 3;
  m_first = 32;
  m_last = 128;
  m_sprite = -1;
  FreeTexture();
  m_coverage.clear();
  m_coverageWidth = m_coverageHeight = 0;
  m_glyphs.clear();
  m_entryOffset = 0;
  m_hasOwnEntry = false;
  m_xscale = m_yscale = 1.0f;
  m_maxHeight = 0;
}

bool CFontQV::LoadFromChunk(const ChunkBlock& block, uint32_t record) {
  Clear();
  ChunkCursor cursor(block, record);
  cursor.Offset();  // the resource name; the table keeps it
  const char* face = cursor.String();
  m_size = cursor.I32();
  m_bold = cursor.I32() != 0;
  m_italic = cursor.I32() != 0;
  // One word holds three values: 0x03010020 gives first character 0x20 = 32, charset 1 and
  // antialias 3 - 1 = 2. A zero byte for charset or antialias keeps the default set by Clear.
  uint32_t packed = cursor.U32();
  m_first = static_cast<int32_t>(packed & 0xFFFF);
  if (packed >> 16 & 0xFF) m_charset = packed >> 16 & 0xFF;
  if (packed >> 24) m_antialias = (packed >> 24) - 1;
  m_last = cursor.I32();
  m_entryOffset = cursor.Offset();
  m_xscale = cursor.F32();
  m_yscale = cursor.F32();
  std::vector<uint32_t> glyphs = cursor.OffsetList();
  if (!cursor.Ok()) return false;
  TexturePageEntry entry{};
  if (ReadPageEntry(block, m_entryOffset, entry)) {
    // Only the size is taken from the entry. m_coverage stays empty, so CreateTexture does nothing
    // for such a font.
    m_coverageWidth = entry.sourceWidth;
    m_coverageHeight = entry.sourceHeight;
  } else {
    // Zero marks an entry that does not fit in the block, and GetDrawSource then reports no page
    // source.
    m_entryOffset = 0;
  }
  m_glyphs.reserve(glyphs.size());
  for (uint32_t at : glyphs) {
    if (at == 0) continue;
    ChunkCursor g(block, at);
    FontGlyph glyph;
    glyph.code = g.U16();
    glyph.x = g.I16();
    glyph.y = g.I16();
    glyph.width = g.I16();
    glyph.height = g.I16();
    glyph.shift = g.I16();
    glyph.offset = g.I16();
    // Seven 16-bit fields were read, 14 bytes; this steps over the last 2 of the record before Ok
    // is asked.
    g.Skip(kGlyphBytes - 14);
    if (!g.Ok()) return false;
    m_glyphs.push_back(glyph);
    m_maxHeight = std::max<int32_t>(m_maxHeight, glyph.height);
  }
  // Lookup is a binary search; data written out of order still finds its glyphs.
  SortGlyphs(m_glyphs);
  if (face) m_faceName = face;
  return true;
}

// cells[0] belongs to `first`, so the table needs last - first + 1 cells. Codes are added in
// ascending order and need no sorting.
void CFontQV::CreateBuiltin(const BuiltinGlyphCell* cells, int first, int last, int textureSlot) {
  Clear();
  m_faceName = "debug";
  m_size = 10;
  m_first = first;
  m_last = last;
  for (int code = first; code <= last; ++code) {
    const BuiltinGlyphCell& cell = cells[code - first];
    FontGlyph glyph;
    glyph.code = static_cast<uint16_t>(code);
    glyph.x = cell.x;
    glyph.y = cell.y;
    glyph.width = cell.width;
    glyph.height = cell.height;
    glyph.shift = cell.width;
    glyph.offset = 0;
    m_glyphs.push_back(glyph);
    m_maxHeight = std::max<int32_t>(m_maxHeight, cell.height);
  }
  m_ownEntry = TexturePageEntry{0, 0, 256, 128, 0, 0, 256, 128, 256, 128, static_cast<int16_t>(textureSlot)};
  m_hasOwnEntry = true;
  m_coverageWidth = 256;
  m_coverageHeight = 128;
}

void CFontQV::CreateSystem(const char* faceName, int size, bool bold, bool italic, int first, int last) {
  Clear();
  if (faceName) m_faceName = faceName;
  m_size = size;
  m_bold = bold;
  m_italic = italic;
  // The range is clamped to 0..255 and stored before rasterising, because the rasteriser receives
  // nothing but the font itself.
  m_first = std::max(first, 0);
  m_last = std::min(last, 255);
  Font_RasteriseSystemFont(this);
  // Sorting has to follow the rasteriser, which adds the glyphs, and CreateTexture needs the
  // coverage image it filled.
  SortGlyphs(m_glyphs);
  CreateTexture();
}

// With map "AB", a sprite 8 wide, separation 1 and no proportional spacing, A and B become frames
// 0 and 1 with shift 1 + 8 - 0 = 9, and an added space also gets 9. An unknown sprite leaves the
// font cleared.
void CFontQV::CreateFromSprite(int sprite, const char* map, bool proportional, int separation) {
  Clear();
  CSprite* s = Sprite_Lookup(sprite);
  if (!s) return;
  m_sprite = sprite;
  size_t frames = static_cast<size_t>(std::max(s->frameCount, 0));
  std::vector<uint32_t> codes;
  // Decoding moves the cursor on by one character at a time and stops at the end of the map or
  // when the frames run out.
  const char* cursor = map ? map : "";
  while (*cursor && codes.size() < std::min(frames, kMaxSpriteCharacters)) codes.push_back(UTF8_DecodeChar(&cursor));
  bool addSpace = std::find(codes.begin(), codes.end(), 32u) == codes.end();
  // The character limit of 0x7FFF leaves index 32767 for this extra entry, the largest that the
  // 16-bit width can hold.
  if (addSpace) codes.push_back(32);
  std::optional<int16_t> widest;  // of the characters other than an added space; negative too
  for (size_t i = 0; i < codes.size(); ++i) {
    int left = 0, right = s->width;
    // The frame test keeps the added space from asking for a frame past the end when the map uses
    // them all. For a frame whose extent runs from 2 to 6, separation 1 gives shift 5 and offset
    // -2.
    if (proportional && i < frames) {
      SpriteRect extent = s->GetFrameExtent(static_cast<int>(i));
      left = extent.left;
      right = extent.right;
    }
    FontGlyph glyph;
    glyph.code = static_cast<uint16_t>(codes[i]);
    glyph.width = static_cast<int16_t>(i);
    glyph.height = static_cast<int16_t>(s->height);
    glyph.shift = static_cast<int16_t>(separation + right - left);
    glyph.offset = static_cast<int16_t>(-left);
    if (!(addSpace && i + 1 == codes.size())) widest = std::max(widest.value_or(glyph.shift), glyph.shift);
    m_glyphs.push_back(glyph);
  }
  // The added space is as wide as the widest mapped character, or 0 when the map was empty.
  if (addSpace) m_glyphs.back().shift = widest.value_or(0);
  SortGlyphs(m_glyphs);
  m_first = m_glyphs.front().code;
  m_last = m_first + static_cast<int32_t>(m_glyphs.size());
  m_maxHeight = s->height;
}

void CFontQV::CreateTexture() {
  // Does nothing for sprite fonts, for fonts without a coverage image, or when a texture already
  // exists, so repeated calls do not create a second one.
  if (m_faceName.empty() || m_sprite >= 0 || m_coverage.empty() || m_texture >= 0) return;
  if (m_coverageWidth <= 0 || m_coverageHeight <= 0 ||
      m_coverage.size() < static_cast<size_t>(m_coverageWidth) * static_cast<size_t>(m_coverageHeight))
    return;
  m_texture = Texture_CreateForFont(m_coverageWidth, m_coverageHeight, m_coverage.data());
}

void CFontQV::FreeTexture() {
  if (m_texture >= 0) Texture_Free(m_texture);
  // Resetting the handle makes a second call harmless and lets CreateTexture build a new texture.
  m_texture = -1;
}

// Among codes 65, 66, 67 and 68, a search for 67 looks at index 1, moves low to 2 and finds it
// there. An empty table gives high = -1 and returns null at once.
const FontGlyph* CFontQV::FindGlyph(uint32_t code) const {
  int low = 0, high = static_cast<int>(m_glyphs.size()) - 1;
  while (low <= high) {
    int mid = low + (high - low) / 2;
    const FontGlyph& glyph = m_glyphs[static_cast<size_t>(mid)];
    if (glyph.code == code) return &glyph;
    if (code < glyph.code) high = mid - 1;
    else low = mid + 1;
  }
  return nullptr;
}

int CFontQV::GlyphAdvance(uint32_t code) const {
  if (m_glyphs.empty()) return 0;
  const FontGlyph* glyph = FindGlyph(code);
  // A character without a glyph counts as wide as the glyph with the lowest code.
  return glyph ? glyph->shift : m_glyphs.front().shift;
}

// Sums unscaled advances, one per 16-bit unit; callers apply any scale. A null line has width 0.
int CFontQV::TextWidth(const char16_t* line) const {
  int width = 0;
  for (const char16_t* c = line; c && *c; ++c) width += GlyphAdvance(*c);
  return width;
}

bool CFontQV::GetDrawSource(TexturePageEntry& entry) const {
  if (m_hasOwnEntry) {
    entry = m_ownEntry;
    return true;
  }
  // The entry is read from the game-data block on each call, since the font keeps only its offset;
  // that block must still be the one the font was loaded from.
  return m_entryOffset != 0 && ReadPageEntry(GameData_Block(), m_entryOffset, entry);
}
