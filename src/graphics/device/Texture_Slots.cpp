/*
 * Keeps a table of textures addressed by small integer slot numbers, along with rectangles
 * (entries) inside them, and draws both as textured quads. Creators obtain a device texture and
 * record it through FillSlot with its image size and the factors that turn pixels into texture
 * coordinates. Entries are read from the game data or stored one per slot, and name their slot
 * through texturePage. A draw looks up the slot, places four corners, sets coordinates and
 * colours, and passes them to EmitList6 or EmitFan4, which write into the vertex batch. Pages must
 * therefore be loaded before entries that point at them can draw; until then those draws return
 * false.
 */
#include "graphics/device/Texture_Slots.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/Memory_Manager.h"
#include "core/values/Number_Convert.h"
#include "graphics/device/Batch_Vertex.h"
#include "graphics/images/Bitmap_DIB.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/device/Graphics_Device.h"
#include "graphics/device/Matrix_Transform.h"
#include "graphics/device/Surface_Manager.h"
#include "graphics/images/Image_PNG.h"
#include "world/gamedata/Game_Load.h"

// While set, quads sent through EmitList6 with cornerIds carry their corner number in the colour.
// EmitFan4 ignores it.
bool g_TextureCornerIds = false;

namespace {
std::vector<TextureSlot> s_slots;

// The file offset is kept beside the entry so that TexturePage_IndexOfOffset can turn an offset
// found elsewhere in the data into an index.
struct StoredEntry {
  uint32_t fileOffset;
  TexturePageEntry entry;
};
std::vector<StoredEntry> s_entries;

// Entry references live far above any slot index: the game data's entries from one base, the
// entries that run-time images keep over a slot of their own from another, by that slot.
const int64_t kReferenceBase = 0x40000000;
// The two bases lie 0x20000000 apart, so the ranges stay separate as long as fewer game data
// entries than that are loaded.
const int64_t kLocalReferenceBase = 0x60000000;

// Texture_Free clears set, so a reference to a freed slot resolves to null, even after the slot is
// reused, until a new entry is stored for it.
struct LocalEntry {
  bool set = false;
  TexturePageEntry entry{};
};
std::vector<LocalEntry> s_localEntries;  // by slot

// File offsets need not be aligned, so the bytes are copied out rather than read through a cast
// pointer. The value is taken in the machine's own byte order.
int16_t ReadI16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

// Four of these make a quad, in the order top-left, top-right, bottom-right, bottom-left. SetUV,
// SetColours, MarkCorners and both emitters rely on that order.
struct Corner {
  float x, y, u, v;
  uint32_t colour;
};

// Corner numbers in the lowest red and blue bits: top-left 0,0; top-right 0,1; bottom-right 1,0;
// bottom-left 1,1 (red, blue).
void MarkCorners(Corner* c) {
  // Bit 16 is the lowest red bit and bit 0 the lowest blue one. Both are cleared before the mark
  // goes in, so white 0xFFFFFFFF becomes 0xFFFEFFFE at the top left and 0xFFFEFFFF at the top
  // right; no channel moves by more than one step.
  static const uint32_t kMarks[4] = {0x000000, 0x000001, 0x010000, 0x010001};
  for (int i = 0; i < 4; ++i) c[i].colour = (c[i].colour & ~0x010001u) | kMarks[i];
}

// Sends the quad as two separate triangles, which share the diagonal from top-left to
// bottom-right. The marks are written into the caller's corners, so c is changed when they are on.
// Returns false if the batch gives no room.
bool EmitList6(DeviceTexture* texture, Corner* c, bool cornerIds) {
  if (cornerIds && g_TextureCornerIds) MarkCorners(c);
  Vertex24* v = static_cast<Vertex24*>(Graphics_AllocVerts(GpuPrim::TriangleList, texture, 24, 6));
  if (!v) return false;
  static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
  for (int i = 0; i < 6; ++i) {
    const Corner& k = c[kOrder[i]];
    v[i] = Vertex24{k.x, k.y, g_GraphicsDepth, k.colour, k.u, k.v};
  }
  return true;
}

// Gives the same two triangles as EmitList6, fanned out from corner 0 with four vertices instead
// of six, and leaves the corner colours unmarked.
bool EmitFan4(DeviceTexture* texture, const Corner* c) {
  Vertex24* v = static_cast<Vertex24*>(Graphics_AllocVerts(GpuPrim::TriangleFan, texture, 24, 4));
  if (!v) return false;
  for (int i = 0; i < 4; ++i) v[i] = Vertex24{c[i].x, c[i].y, g_GraphicsDepth, c[i].colour, c[i].u, c[i].v};
  return true;
}

// Rotates a corner offset about the anchor.
void Place(Corner* c, float x, float y, float px, float py, float angle, bool rotate) {
  // Without rotation the offset is simply added, which spares the trigonometry and keeps whole
  // positions exact.
  if (!rotate) {
    c->x = x + px;
    c->y = y + py;
    return;
  }
  // The angle is in radians, and with y growing downwards a positive one turns anticlockwise: at a
  // quarter turn the offset (10, 0) lands at (x, y - 10), straight above the anchor.
  float cs = std::cos(angle), sn = std::sin(angle);
  c->x = x + px * cs + py * sn;
  c->y = y - px * sn + py * cs;
}

void SetUV(Corner* c, float left, float top, float right, float bottom) {
  c[0].u = left, c[0].v = top;
  c[1].u = right, c[1].v = top;
  c[2].u = right, c[2].v = bottom;
  c[3].u = left, c[3].v = bottom;
}

void SetColours(Corner* c, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) {
  c[0].colour = c1, c[1].colour = c2, c[2].colour = c3, c[3].colour = c4;
}

// The index is checked at 64 bits before it is narrowed, so an entry reference passed by mistake
// cannot wrap round to a valid slot. The pointer points into s_slots and goes stale when
// Texture_AllocSlot grows the table.
TextureSlot* UsedSlot(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(s_slots.size())) return nullptr;
  TextureSlot& slot = s_slots[static_cast<size_t>(index)];
  return slot.inUse ? &slot : nullptr;
}

// A slot that can be drawn from: in use and holding pixels (a page that failed to decode shows
// nothing rather than an untextured quad).
TextureSlot* DrawableSlot(int64_t index) {
  TextureSlot* slot = UsedSlot(index);
  return slot && slot->texture && slot->texture->texture ? slot : nullptr;
}

// The entry's texturePage is checked here at each draw, because loading the entries does not check
// it.
TextureSlot* PageSlotOf(const TexturePageEntry* entry) { return entry ? DrawableSlot(entry->texturePage) : nullptr; }

// Turns the source rectangle into fractions of the page: on a page 256 wide, sourceX 64 with
// sourceWidth 32 gives 0.25 to 0.375. The page must not be null; callers get it from PageSlotOf
// first.
void EntryUV(const TexturePageEntry* e, const TextureSlot* page, float* l, float* t, float* r, float* b) {
  *l = e->sourceX * page->inverseWidth;
  *t = e->sourceY * page->inverseHeight;
  *r = (e->sourceX + e->sourceWidth) * page->inverseWidth;
  *b = (e->sourceY + e->sourceHeight) * page->inverseHeight;
}
}  // namespace

int Texture_SlotCount() { return static_cast<int>(s_slots.size()); }

// Takes the lowest free slot before growing the table, so freed numbers come back into use.
// Nothing here marks the slot as taken; FillSlot does, and should follow before another slot is
// asked for.
int Texture_AllocSlot() {
  for (size_t i = 0; i < s_slots.size(); ++i)
    if (!s_slots[i].inUse) {
      s_slots[i] = TextureSlot{};
      return static_cast<int>(i);
    }
  s_slots.push_back(TextureSlot{});
  return static_cast<int>(s_slots.size() - 1);
}

// Width and height are the image's own size and must fit in 16 bits; the allocated size is what
// the coordinates are measured against. An image 100 wide in a texture 128 wide gets the factor
// 1/128, so its right edge lies at 0.78125.
static int FillSlot(int index, DeviceTexture* texture, int width, int height, float allocatedWidth,
                    float allocatedHeight) {
  TextureSlot& slot = s_slots[static_cast<size_t>(index)];
  slot.texture = texture;
  slot.width = static_cast<int16_t>(width);
  slot.height = static_cast<int16_t>(height);
  // A size of zero, as a page that failed to decode may have, gives a factor of 0 instead of a
  // division by zero.
  slot.inverseWidth = allocatedWidth > 0.0f ? 1.0f / allocatedWidth : 0.0f;
  slot.inverseHeight = allocatedHeight > 0.0f ? 1.0f / allocatedHeight : 0.0f;
  slot.inUse = true;
  return index;
}

// Unless exact is set, the sides are rounded up, so 100 by 30 allocates 128 by 64 while the slot
// still reports 100 by 30. Returns -1 on failure.
int Texture_CreateBlank(int width, int height, bool exact) {
  int w = exact ? width : DeviceTexture_RoundSize(width);
  int h = exact ? height : DeviceTexture_RoundSize(height);
  DeviceTexture* texture = DeviceTexture_Create(w, h, 1, DeviceTextureFlags::RenderTarget, 6);
  if (!texture) return -1;
  // The slot is taken only once the texture exists, so a failed creation leaves the table as it
  // was.
  int index = Texture_AllocSlot();
  return FillSlot(index, texture, width, height, static_cast<float>(texture->Width()),
                  static_cast<float>(texture->Height()));
}

// The slot takes the texture over: Texture_Free on this index frees it. Image size and allocated
// size are taken as equal, so the coordinates run up to 1.
int Texture_AddDeviceTexture(DeviceTexture* texture, int width, int height) {
  int index = Texture_AllocSlot();
  return FillSlot(index, texture, width, height, static_cast<float>(width), static_cast<float>(height));
}

int Texture_CreateFromImage(int width, int height, void* data, size_t length) {
  if (width < 1 || height < 1 || !data) return -1;
  DeviceTextureInfo info;
  // Length alone decides how the data is read: exactly four bytes a pixel means raw pixels, so 64
  // by 64 is raw at 16384 bytes, and any other length goes to the image decoder. The decoder may
  // convert the bytes in place, hence the writable pointer.
  if (length == static_cast<size_t>(width) * height * 4) {
    DeviceTexture* texture = DeviceTexture_CreateFromPixels(data, width, height, &info);
    if (!texture) return -1;
    return FillSlot(Texture_AllocSlot(), texture, width, height, static_cast<float>(info.width),
                    static_cast<float>(info.height));
  }
  DeviceTexture* texture = DeviceTexture_CreateFromImage(data, length, &info, 6);
  if (!texture) return -1;
  return FillSlot(Texture_AllocSlot(), texture, width, height, static_cast<float>(info.width),
                  static_cast<float>(info.height));
}

// Accepts only 32-bit bitmaps whose rows follow each other without padding, since the pixels are
// handed on as one block. A negative pitch, as in a bottom-up bitmap, is refused too.
int Texture_CreateFromBitmap(const TBitmap* bitmap) {
  if (!bitmap || !bitmap->GetPixels() || bitmap->GetPixelFormat() != kBitmapFormat32Bit) return -1;
  int width = bitmap->GetWidth(), height = bitmap->GetHeight();
  size_t bytes = static_cast<size_t>(width) * height * 4;
  // A negative side makes the byte count above meaningless, but the side checks reject it before
  // the count is used.
  if (width < 1 || height < 1 || bitmap->GetPitch() != width * 4 || bitmap->GetPixelBytes() < bytes) return -1;
  return Texture_CreateFromImage(width, height, bitmap->GetPixels(), bytes);
}

int Texture_CreateForFont(int width, int height, const uint8_t* alphas) {
  if (width < 1 || height < 1 || !alphas) return -1;
  size_t count = static_cast<size_t>(width) * height;
  uint32_t* pixels = static_cast<uint32_t*>(MEM_ALLOC(count * 4, false));
  // Each pixel is white with the glyph's coverage as its alpha, so 0x80 becomes 0x80FFFFFF and the
  // vertex colour can tint the text.
  for (size_t i = 0; i < count; ++i) pixels[i] = 0x00FFFFFFu | (static_cast<uint32_t>(alphas[i]) << 24);
  int index = Texture_CreateBlank(width, height, false);
  if (index >= 0 && !DeviceTexture_Upload(s_slots[static_cast<size_t>(index)].texture, 0, width, height, pixels)) {
    // Gives back both the slot and its texture, so a failed upload leaves nothing behind. The
    // pixel buffer is freed on either path.
    Texture_Free(index);
    index = -1;
  }
  MemoryManager::Free(pixels);
  return index;
}

// A page that fails to decode still takes a slot, with a null texture that DrawableSlot turns
// away. Later pages thus keep the numbers that entries refer to.
int Texture_LoadPage(void* data, size_t length, uint32_t) {
  DeviceTextureInfo info;
  DeviceTexture* texture = DeviceTexture_CreateFromImage(data, length, &info, 6);
  // The device holds the decoded page; a PNG file's pages of game data are read no more (a "RAW "
  // block is converted in place, and so kept).
  if (size_t png = Image_PNGLength(static_cast<const uint8_t*>(data), length))
    GameData_Block().ReleaseUnwritten(static_cast<const uint8_t*>(data), png);
  int index = Texture_AllocSlot();
  return FillSlot(index, texture, info.width, info.height, static_cast<float>(info.width),
                  static_cast<float>(info.height));
}

bool Texture_Exists(int64_t index) { return UsedSlot(index) != nullptr; }

DeviceTexture* Texture_GetDeviceTexture(int64_t index) {
  TextureSlot* slot = UsedSlot(index);
  return slot ? slot->texture : nullptr;
}

TextureSlot* Texture_GetSlot(int64_t index) { return UsedSlot(index); }

// Returns the share of the texture's width that the image fills, not a pixel count: 100 pixels in
// a texture 128 wide give 0.78125. An unused index gives 1.
double Texture_GetWidth(int64_t index) {
  TextureSlot* slot = UsedSlot(index);
  return slot ? static_cast<double>(static_cast<float>(slot->width) * slot->inverseWidth) : 1.0;
}

double Texture_GetHeight(int64_t index) {
  TextureSlot* slot = UsedSlot(index);
  return slot ? static_cast<double>(static_cast<float>(slot->height) * slot->inverseHeight) : 1.0;
}

// The slot stays in the table, marked free, so the other indexes do not shift. An unused index is
// ignored, which makes a second call harmless.
void Texture_Free(int64_t index) {
  TextureSlot* slot = UsedSlot(index);
  if (!slot) return;
  DeviceTexture_Free(slot->texture);
  slot->texture = nullptr;
  slot->inUse = false;
  if (static_cast<size_t>(index) < s_localEntries.size()) s_localEntries[static_cast<size_t>(index)].set = false;
}

void Texture_Preload(int64_t index) {
  TextureSlot* slot = UsedSlot(index);
  if (slot && slot->texture && g_pGpuDevice) g_pGpuDevice->PreloadTexture(slot->texture->texture);
}

void Texture_SetPriority(int64_t, int) {}

void Texture_FlushAll() {
  Graphics_FlushBatch();
  Surface_FreeAll();
}

// Forgets the slots without freeing their device textures; Texture_FreeAll frees them first
// because the pointers are lost here. The game data entries in s_entries are kept.
void Texture_ResetTable() {
  s_slots.clear();
  s_localEntries.clear();
}

void Texture_FreeAll() {
  for (size_t i = 0; i < s_slots.size(); ++i) Texture_Free(static_cast<int64_t>(i));
  Texture_ResetTable();
}

void Texture_Shutdown() { Texture_FreeAll(); }

// The chunk holds a 32-bit count and then that many 32-bit offsets, measured from the start of the
// file, each leading to 22 bytes of entry. The old entries are dropped before any check, so a
// failed load leaves the list empty.
bool TexturePage_LoadEntries(const uint8_t* file, size_t fileSize, size_t chunkOffset, size_t chunkLength) {
  s_entries.clear();
  // The length is compared with what remains after the offset, because adding the two could wrap
  // round and pass.
  if (!file || chunkOffset > fileSize || chunkLength > fileSize - chunkOffset || chunkLength < 4) return false;
  const uint8_t* chunk = file + chunkOffset;
  uint32_t count = ReadU32(chunk);
  // Bounds the count by the offsets that fit: a chunk of 20 bytes can hold at most 4. This also
  // keeps a bad count from reserving a huge list.
  if (count > (chunkLength - 4) / 4) return false;
  s_entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = ReadU32(chunk + 4 + i * 4);
    if (offset > fileSize || fileSize - offset < 22) {
      s_entries.clear();
      return false;
    }
    const uint8_t* p = file + offset;
    TexturePageEntry e;
    // Fills the struct as a run of eleven 16-bit values, so its fields from sourceX on must stay
    // contiguous and in file order.
    int16_t* fields = &e.sourceX;
    for (int k = 0; k < 11; ++k) fields[k] = ReadI16(p + k * 2);
    s_entries.push_back(StoredEntry{offset, e});
  }
  return true;
}

int TexturePage_Count() { return static_cast<int>(s_entries.size()); }

// The pointer leads into the live list, so changes through it persist, and it goes stale at the
// next load or clear.
TexturePageEntry* TexturePage_Get(int index) {
  if (index < 0 || index >= static_cast<int>(s_entries.size())) return nullptr;
  return &s_entries[static_cast<size_t>(index)].entry;
}

int TexturePage_IndexOfOffset(uint32_t fileOffset) {
  for (size_t i = 0; i < s_entries.size(); ++i)
    if (s_entries[i].fileOffset == fileOffset) return static_cast<int>(i);
  return -1;
}

void TexturePage_Clear() { s_entries.clear(); }

// References are plain numbers, such as 0x40000005 for entry 5, and are looked up afresh on each
// use, so they can be stored where a pointer could not.
int64_t TexturePage_Reference(int index) {
  if (index < 0 || index >= static_cast<int>(s_entries.size())) return -1;
  return kReferenceBase + index;
}

// Stores a copy of the entry under its slot, which must be in use. Each slot holds one, so a
// second call for slot 3 replaces the first and returns the same 0x60000003.
int64_t TexturePage_LocalReference(const TexturePageEntry& entry) {
  if (!UsedSlot(entry.texturePage)) return -1;
  size_t slot = static_cast<size_t>(entry.texturePage);
  if (slot >= s_localEntries.size()) s_localEntries.resize(slot + 1);
  s_localEntries[slot] = LocalEntry{true, entry};
  return kLocalReferenceBase + entry.texturePage;
}

// Undoes both kinds of reference and returns null for numbers outside either range. A pointer to a
// local entry goes stale when a later TexturePage_LocalReference enlarges the list.
TexturePageEntry* TexturePage_FromReference(int64_t reference) {
  if (reference >= kLocalReferenceBase && reference < kLocalReferenceBase + static_cast<int64_t>(s_localEntries.size())) {
    LocalEntry& local = s_localEntries[static_cast<size_t>(reference - kLocalReferenceBase)];
    return local.set ? &local.entry : nullptr;
  }
  if (reference < kReferenceBase || reference >= kReferenceBase + static_cast<int64_t>(s_entries.size()))
    return nullptr;
  return &s_entries[static_cast<size_t>(reference - kReferenceBase)].entry;
}

// Writes left, top, right, bottom, measured against the device texture's real size rather than the
// slot's factors. On failure out is left untouched.
bool TexturePageEntry_GetUVs(const TexturePageEntry* e, float out[4]) {
  TextureSlot* page = e ? UsedSlot(e->texturePage) : nullptr;
  if (!page || !page->texture) return false;
  float w = static_cast<float>(page->texture->Width()), h = static_cast<float>(page->texture->Height());
  out[0] = e->sourceX / w;
  out[1] = e->sourceY / h;
  out[2] = (e->sourceX + e->targetWidth) / w;
  out[3] = (e->sourceY + e->targetHeight) / h;
  return true;
}

static uint32_t ColourAlpha(uint32_t colour, double alpha) { return Colour_ToARGBWithAlpha(colour, alpha); }

bool Texture_Draw(int index, float x, float y) {
  TextureSlot* slot = DrawableSlot(index);
  if (!slot) return false;
  float w = slot->width, h = slot->height;
  Corner c[4];
  for (int i = 0; i < 4; ++i) c[i].colour = Colour_ToARGB(0xFFFFFF, g_DrawState.alpha);
  c[0].x = x, c[0].y = y;
  c[1].x = x + w, c[1].y = y;
  c[2].x = x + w, c[2].y = y + h;
  c[3].x = x, c[3].y = y + h;
  SetUV(c, 0.0f, 0.0f, w * slot->inverseWidth, h * slot->inverseHeight);
  return EmitList6(slot->texture, c, true);
}

bool Texture_DrawExt(int index, float xorig, float yorig, float x, float y, float xscale, float yscale, float angle,
                     uint32_t colour, double alpha) {
  TextureSlot* slot = DrawableSlot(index);
  if (!slot) return false;
  // An empty slot is given a size of 8 by 8 with factors of 1/8, so the quad shows the whole
  // texture. The change is written to the slot and lasts beyond this draw.
  if (slot->width == 0 || slot->height == 0) {
    slot->width = slot->height = 8;
    slot->inverseWidth = slot->inverseHeight = 0.125f;
  }
  // The edges are offsets from the anchor, so that rotation turns about the origin: width 32 with
  // xorig 16 and xscale 2 runs from -32 to 32.
  float l = -xorig * xscale, t = -yorig * yscale;
  float r = slot->width * xscale + l, b = slot->height * yscale + t;
  bool rotate = std::fabs(angle) >= 0.001f;
  Corner c[4];
  Place(&c[0], x, y, l, t, angle, rotate);
  Place(&c[1], x, y, r, t, angle, rotate);
  Place(&c[2], x, y, r, b, angle, rotate);
  Place(&c[3], x, y, l, b, angle, rotate);
  SetUV(c, 0.0f, 0.0f, slot->width * slot->inverseWidth, slot->height * slot->inverseHeight);
  uint32_t argb = ColourAlpha(colour, alpha);
  SetColours(c, argb, argb, argb, argb);
  return EmitFan4(slot->texture, c);
}

// Draws a rectangle given in image pixels, with its own top-left corner at x, y, which is also the
// point it turns about. The rectangle is not clamped to the image.
bool Texture_DrawPart(int index, float left, float top, float w, float h, float x, float y, float xscale,
                      float yscale, float angle, uint32_t colour, double alpha) {
  TextureSlot* slot = DrawableSlot(index);
  if (!slot) return false;
  bool rotate = std::fabs(angle) >= 0.001f;
  float r = w * xscale, b = h * yscale;
  Corner c[4];
  Place(&c[0], x, y, 0.0f, 0.0f, angle, rotate);
  Place(&c[1], x, y, r, 0.0f, angle, rotate);
  Place(&c[2], x, y, r, b, angle, rotate);
  Place(&c[3], x, y, 0.0f, b, angle, rotate);
  SetUV(c, left * slot->inverseWidth, top * slot->inverseHeight, (left + w) * slot->inverseWidth,
        (top + h) * slot->inverseHeight);
  uint32_t argb = ColourAlpha(colour, alpha);
  SetColours(c, argb, argb, argb, argb);
  return EmitFan4(slot->texture, c);
}

bool Texture_DrawGeneral(int index, float left, float top, float w, float h, float x, float y, float xscale,
                         float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, double alpha) {
  TextureSlot* slot = DrawableSlot(index);
  if (!slot) return false;
  bool rotate = std::fabs(angle) >= 0.01f;
  float r = w * xscale, b = h * yscale;
  Corner c[4];
  // A rotated quad begins half a unit left of and above the anchor while its far edges stay put,
  // so a width of 32 spans -0.5 to 32. An unrotated one begins on the anchor.
  if (rotate) {
    Place(&c[0], x, y, -0.5f, -0.5f, angle, true);
    Place(&c[1], x, y, r, -0.5f, angle, true);
    Place(&c[2], x, y, r, b, angle, true);
    Place(&c[3], x, y, -0.5f, b, angle, true);
  } else {
    Place(&c[0], x, y, 0.0f, 0.0f, angle, false);
    Place(&c[1], x, y, r, 0.0f, angle, false);
    Place(&c[2], x, y, r, b, angle, false);
    Place(&c[3], x, y, 0.0f, b, angle, false);
  }
  SetUV(c, left * slot->inverseWidth, top * slot->inverseHeight, (left + w) * slot->inverseWidth,
        (top + h) * slot->inverseHeight);
  SetColours(c, ColourAlpha(c1, alpha), ColourAlpha(c2, alpha), ColourAlpha(c3, alpha), ColourAlpha(c4, alpha));
  return EmitFan4(slot->texture, c);
}

// The first tile position at or before the region's start, from an anchor and a step.
static float FirstTile(float anchor, float step, float regionStart) {
  // For anchor 70, step 32 and region start 100, the remainder 6 drops to -26 and then climbs by
  // steps to 70, whose tile covers 70 to 102. The step must be positive, which both callers check.
  float c = std::fmod(anchor, step);
  if (c > 0.0f) c -= step;
  while (c + step < regionStart) c += step;
  return c;
}

bool Texture_DrawTiled(int index, float xorig, float yorig, float x, float y, float xscale, float yscale, bool htiled,
                       bool vtiled, float left, float top, float w, float h, uint32_t colour, double alpha) {
  TextureSlot* slot = DrawableSlot(index);
  if (!slot) return false;
  // Tiles advance by whole pixels, though each quad keeps its exact size: 33 pixels at scale 0.5
  // step by 16 and are 16.5 wide. A step of zero would never end the loops, so it is refused, as
  // are negative scales.
  int stepX = Convert::TruncToInt32(slot->width * xscale), stepY = Convert::TruncToInt32(slot->height * yscale);
  if (stepX <= 0 || stepY <= 0) return false;
  float offL = -xscale * xorig, offR = slot->width * xscale + offL;
  float offT = -yscale * yorig, offB = slot->height * yscale + offT;
  uint32_t argb = ColourAlpha(colour, alpha);
  float rx = static_cast<float>(Convert::RoundToInt32(x)), ry = static_cast<float>(Convert::RoundToInt32(y));
  float column = htiled ? FirstTile(rx, static_cast<float>(stepX), left) : rx;
  // Tiles are drawn whole, so those at the border may reach outside the region. An axis that is
  // not tiled runs once and breaks out below, and draws nothing if it starts past the region's far
  // edge.
  for (; column < left + w; column += static_cast<float>(stepX)) {
    float row = vtiled ? FirstTile(ry, static_cast<float>(stepY), top) : ry;
    for (; row < top + h; row += static_cast<float>(stepY)) {
      Corner c[4];
      c[0].x = column + offL, c[0].y = row + offT;
      c[1].x = column + offR, c[1].y = row + offT;
      c[2].x = column + offR, c[2].y = row + offB;
      c[3].x = column + offL, c[3].y = row + offB;
      SetUV(c, 0.0f, 0.0f, slot->width * slot->inverseWidth, slot->height * slot->inverseHeight);
      SetColours(c, argb, argb, argb, argb);
      EmitFan4(slot->texture, c);
      if (!vtiled) break;
    }
    if (!htiled) break;
  }
  return true;
}

bool TexturePageEntry_Draw(TexturePageEntry* e, float x, float y) {
  TextureSlot* page = PageSlotOf(e);
  if (!page) return false;
  Corner c[4];
  // The target offset puts back the margin trimmed from the image, so x, y is the corner of the
  // untrimmed picture.
  float x0 = x + e->targetX, y0 = y + e->targetY;
  c[0].x = x0, c[0].y = y0;
  c[1].x = x0 + e->targetWidth, c[1].y = y0;
  c[2].x = x0 + e->targetWidth, c[2].y = y0 + e->targetHeight;
  c[3].x = x0, c[3].y = y0 + e->targetHeight;
  float l, t, r, b;
  EntryUV(e, page, &l, &t, &r, &b);
  SetUV(c, l, t, r, b);
  uint32_t argb = Colour_ToARGB(0xFFFFFF, g_DrawState.alpha);
  SetColours(c, argb, argb, argb, argb);
  return EmitList6(page->texture, c, true);
}

bool TexturePageEntry_DrawExt(TexturePageEntry* e, float xorig, float yorig, float x, float y, float xscale,
                              float yscale, float angle, uint32_t colour, double alpha) {
  TextureSlot* page = PageSlotOf(e);
  if (!page) return false;
  // A zero size is raised to 1 in the entry itself, so later users of it see the 1 as well.
  if (e->targetWidth == 0) e->targetWidth = 1;
  if (e->targetHeight == 0) e->targetHeight = 1;
  // The origin is measured on the untrimmed image: xorig 16, targetX 4 and xscale 2 put the left
  // edge at -24, and a targetWidth of 10 puts the right one at -4.
  float l = -(xorig - e->targetX) * xscale, t = -(yorig - e->targetY) * yscale;
  float r = xscale * e->targetWidth + l, b = yscale * e->targetHeight + t;
  bool rotate = std::fabs(angle) >= 0.001f;
  Corner c[4];
  Place(&c[0], x, y, l, t, angle, rotate);
  Place(&c[1], x, y, r, t, angle, rotate);
  Place(&c[2], x, y, r, b, angle, rotate);
  Place(&c[3], x, y, l, b, angle, rotate);
  float ul, vt, ur, vb;
  EntryUV(e, page, &ul, &vt, &ur, &vb);
  SetUV(c, ul, vt, ur, vb);
  uint32_t argb = ColourAlpha(colour, alpha);
  SetColours(c, argb, argb, argb, argb);
  return EmitList6(page->texture, c, true);
}

// Left and top count from the untrimmed image's corner, so the part is first cut down to the
// pixels that are stored. Colours come ready converted, in corner order. The general flag selects
// a coarser rotation threshold and unscaled source steps.
static bool EntryPart(TexturePageEntry* e, float left, float top, float w, float h, float x, float y, float xscale,
                      float yscale, float angle, const uint32_t* colours, bool general) {
  TextureSlot* page = PageSlotOf(e);
  if (!page) return false;
  // Besides giving the quad some size, this keeps the divisions by the target size below from
  // dividing by zero.
  if (e->targetWidth == 0) e->targetWidth = 1;
  if (e->targetHeight == 0) e->targetHeight = 1;
  float cs = std::cos(angle), sn = std::sin(angle);
  float startX, startY;
  // A part that begins in the trimmed margin loses that strip and moves over by it: targetX 4,
  // left 0 and w 16 leave 12 pixels, drawn 8 further right at scale 2 without rotation.
  if (e->targetX > left) {
    float d = e->targetX - left;
    w -= d;
    startX = 0.0f;
    x += static_cast<float>(Convert::TruncToInt32(d * cs * xscale));
    y -= static_cast<float>(Convert::TruncToInt32(d * sn * yscale));
  } else {
    startX = left - e->targetX;
  }
  if (e->targetY > top) {
    float d = e->targetY - top;
    h -= d;
    startY = 0.0f;
    x += static_cast<float>(Convert::TruncToInt32(d * sn * xscale));
    y += static_cast<float>(Convert::TruncToInt32(d * cs * yscale));
  } else {
    startY = top - e->targetY;
  }
  if (w > e->targetWidth) w = e->targetWidth;
  if (h > e->targetHeight) h = e->targetHeight;
  bool rotate = std::fabs(angle) >= (general ? 0.01f : 0.001f);
  float r = w * xscale, b = h * yscale;
  Corner c[4];
  Place(&c[0], x, y, 0.0f, 0.0f, angle, rotate);
  Place(&c[1], x, y, r, 0.0f, angle, rotate);
  Place(&c[2], x, y, r, b, angle, rotate);
  Place(&c[3], x, y, 0.0f, b, angle, rotate);
  // Converts target pixels to stored pixels where the page holds the image at another size: a
  // source of 32 for a target of 64 gives 0.5, so a start of 10 reads from 5. The general form
  // counts them one to one.
  float fx = general ? 1.0f : static_cast<float>(e->sourceWidth) / e->targetWidth;
  float fy = general ? 1.0f : static_cast<float>(e->sourceHeight) / e->targetHeight;
  float sx = e->sourceX + startX * fx, sy = e->sourceY + startY * fy;
  SetUV(c, sx * page->inverseWidth, sy * page->inverseHeight, (sx + w * fx) * page->inverseWidth,
        (sy + h * fy) * page->inverseHeight);
  SetColours(c, colours[0], colours[1], colours[2], colours[3]);
  return EmitList6(page->texture, c, true);
}

bool TexturePageEntry_DrawPart(TexturePageEntry* e, float left, float top, float w, float h, float x, float y,
                               float xscale, float yscale, float angle, uint32_t colour, double alpha) {
  uint32_t argb = ColourAlpha(colour, alpha);
  uint32_t colours[4] = {argb, argb, argb, argb};
  return EntryPart(e, left, top, w, h, x, y, xscale, yscale, angle, colours, false);
}

bool TexturePageEntry_DrawGeneral(TexturePageEntry* e, float left, float top, float w, float h, float x, float y,
                                  float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                  uint32_t c4, double alpha) {
  uint32_t colours[4] = {ColourAlpha(c1, alpha), ColourAlpha(c2, alpha), ColourAlpha(c3, alpha),
                         ColourAlpha(c4, alpha)};
  return EntryPart(e, left, top, w, h, x, y, xscale, yscale, angle, colours, true);
}

// The four points take the entry's corners in the order top-left, top-right, bottom-right,
// bottom-left. The quad is split between the first and third, so in shapes other than
// parallelograms the image bends along that line.
bool TexturePageEntry_DrawPos(TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3,
                              float x4, float y4, uint32_t colour, double alpha) {
  TextureSlot* page = PageSlotOf(e);
  if (!page) return false;
  Corner c[4];
  c[0].x = x1, c[0].y = y1;
  c[1].x = x2, c[1].y = y2;
  c[2].x = x3, c[2].y = y3;
  c[3].x = x4, c[3].y = y4;
  float l, t, r, b;
  EntryUV(e, page, &l, &t, &r, &b);
  SetUV(c, l, t, r, b);
  uint32_t argb = ColourAlpha(colour, alpha);
  SetColours(c, argb, argb, argb, argb);
  return EmitList6(page->texture, c, true);
}

bool TexturePageEntry_DrawTiled(TexturePageEntry* e, float xorig, float yorig, float x, float y, float xscale,
                                float yscale, bool htiled, bool vtiled, float left, float top, float w, float h,
                                uint32_t colour, double alpha) {
  TextureSlot* page = PageSlotOf(e);
  if (!page) return false;
  // The step comes from the bounding size, not the trimmed target size, so the empty margins stay
  // as gaps between the tiles.
  int stepX = Convert::TruncToInt32(e->boundingWidth * xscale);
  int stepY = Convert::TruncToInt32(e->boundingHeight * yscale);
  if (stepX <= 0 || stepY <= 0) return false;
  float fx = static_cast<float>(stepX), fy = static_cast<float>(stepY);
  // Offset and position are cut to whole pixels separately before they are added: with xorig 0,
  // targetX 3, xscale 1.5 and x 10.7, that is 4 + 10 = 14.
  float x0 = static_cast<float>(Convert::TruncToInt32(-(xorig - e->targetX) * xscale) + Convert::TruncToInt32(x));
  float y0 = static_cast<float>(Convert::TruncToInt32(-(yorig - e->targetY) * yscale) + Convert::TruncToInt32(y));
  float column = x0;
  if (htiled) {
    column = FirstTile(x0, fx, left);
    while (column >= left + w) column -= fx;
    column -= e->boundingWidth;
  }
  float rowStart = y0;
  if (vtiled) {
    rowStart = FirstTile(y0, fy, top);
    while (rowStart >= top + fy) rowStart -= fy;
    rowStart -= fy;
  }
  float l, t, r, b;
  // Tiles differ only in position, so the coordinates and colour are worked out once, ahead of the
  // loops.
  EntryUV(e, page, &l, &t, &r, &b);
  uint32_t argb = ColourAlpha(colour, alpha);
  for (; column < left + w; column += fx) {
    for (float row = rowStart; row < top + h; row += fy) {
      Corner c[4];
      c[0].x = column, c[0].y = row;
      c[1].x = column + e->targetWidth * xscale, c[1].y = row;
      c[2].x = column + e->targetWidth * xscale, c[2].y = row + e->targetHeight * yscale;
      c[3].x = column, c[3].y = row + e->targetHeight * yscale;
      SetUV(c, l, t, r, b);
      SetColours(c, argb, argb, argb, argb);
      EmitList6(page->texture, c, true);
      if (!vtiled) break;
    }
    if (!htiled) break;
  }
  // True means the entry could be drawn from, even if no tile fell inside the region or the batch
  // refused one.
  return true;
}
