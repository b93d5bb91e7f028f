/*
 * Holds a sprite's frames in one of two forms: offsets of page entries in the game data, or
 * bitmaps the sprite owns, with a texture and a local entry for each. Chunk records fill the first
 * form, while decoded images and bitmaps fill the second through the strip, multi-frame or
 * single-bitmap path. After such a load the textures are made first, then the local entries that
 * record their slots, then the bounding box and the precise masks. Adding a frame to a sprite on
 * pages first reads its frames back from the page textures and switches it to the second form.
 */
#include "graphics/sprites/Sprite_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "core/Memory_Manager.h"
#include "core/values/Number_Convert.h"
#include "graphics/images/Bitmap_DIB.h"
#include "graphics/images/Bitmap_Working.h"
#include "graphics/device/Graphics_ReadBack.h"
#include "graphics/images/Image_GIF.h"
#include "graphics/images/Image_JPEG.h"
#include "graphics/images/Image_Limits.h"
#include "graphics/images/Image_PNG.h"
#include "library/LoadSave_Files.h"
#include "world/gamedata/Chunk_Block.h"
#include "world/gamedata/Game_Load.h"

namespace {

// Eleven 16-bit fields of two bytes each.
constexpr uint32_t kPageEntryBytes = 22;

// A frame bitmap as the sprite keeps it: with keep alpha the image's own pixels, otherwise opaque
// colours with the background removed and the edges smoothed when asked.
std::unique_ptr<CBitmap32> MakeFrame(const TBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
  // Keeping alpha wins over the other two flags, which are then ignored.
  if (keepAlpha) return std::make_unique<CBitmap32>(bitmap, false, false, true);
  return std::make_unique<CBitmap32>(bitmap, removeBackground, smooth, false);
}

// A bitmap of the given size with every pixel 0 (transparent black).
std::unique_ptr<CBitmap32> BlankBitmap(int width, int height) {
  auto bitmap = std::make_unique<CBitmap32>(width, height, 0u);
  // Cleared by hand so that the alpha byte is 0 too, whatever the constructor makes of the colour.
  if (bitmap->GetPixels())
    std::memset(bitmap->GetPixels(), 0,
                static_cast<size_t>(bitmap->GetWidth()) * static_cast<size_t>(bitmap->GetHeight()) * 4);
  return bitmap;
}

// Copies the read-back pixels of an entry's source rectangle to its target offset in `into`.
void PlacePixels(CBitmap32& into, const uint8_t* pixels, int sourceWidth, int sourceHeight, int targetX,
                 int targetY) {
  uint32_t* out = into.GetPixels();
  if (!out) return;
  for (int y = 0; y < sourceHeight; ++y) {
    int ty = targetY + y;
    if (ty < 0 || ty >= into.GetHeight()) continue;
    for (int x = 0; x < sourceWidth; ++x) {
      int tx = targetX + x;
      // Without this test a pixel past the right edge would land at the start of the next row.
      if (tx < 0 || tx >= into.GetWidth()) continue;
      uint32_t pixel;
      // Copied bytewise because the buffer is only known to hold bytes and may not be aligned for
      // 32-bit reads.
      std::memcpy(&pixel, pixels + (static_cast<size_t>(y) * static_cast<size_t>(sourceWidth) + x) * 4, 4);
      out[static_cast<size_t>(ty) * static_cast<size_t>(into.GetWidth()) + tx] = pixel;
    }
  }
}

}  // namespace

// Offset 0 means no entry. The block is checked once for all 22 bytes, so the reads that follow
// stay inside it.
bool Sprite_ReadGameEntry(uint32_t offset, TexturePageEntry& out) {
  if (offset == 0) return false;
  const ChunkBlock& block = GameData_Block();
  if (!block.Contains(offset, kPageEntryBytes)) return false;
  // The entry is filled as an array from sourceX on, so TexturePageEntry must keep its eleven
  // int16_t fields adjacent and in file order. The last one, k = 10, is read from offset + 20.
  int16_t* fields = &out.sourceX;
  for (uint32_t k = 0; k < 11; ++k) block.ReadI16(offset + k * 2, fields[k]);
  return true;
}

CSprite::CSprite() { Clear(); }

// Only the textures need a hand: a slot is a plain number, while the bitmaps, entries and masks
// free themselves.
CSprite::~CSprite() { FreeTextures(); }

// The % operator keeps the sign of the frame, so -1 % 4 is -1 and is moved up to 3. A count of 0
// gives 0, which is no valid position, so callers check for an empty list themselves.
int CSprite::WrapFrame(int frame, int count) {
  if (count <= 0) return 0;
  int r = frame % count;
  return r < 0 ? r + count : r;
}

// Back to a 1 by 1 sprite without frames. The name and index go too, and the name is not freed;
// loaders that refill a sprite in the table save both around this call.
void CSprite::Clear() {
  m_localEntries.clear();
  localEntries = false;
  m_pageOffsets.clear();
  FreeTextures();
  frameBitmaps.clear();
  masks.clear();
  masksPresent = false;
  width = height = 1;
  transparent = true;
  smooth = false;
  preload = true;
  precise = true;
  bboxMode = 0;
  bbox = SpriteRect{};
  xorigin = yorigin = 0;
  frameCount = 0;
  radius = 0;
  name = nullptr;
  index = 0;
}

// Reads a sprite record in file order. On false the sprite may be half filled and should not be
// used.
bool CSprite::LoadFromChunk(const ChunkBlock& block, uint32_t record) {
  Clear();
  ChunkCursor c(block, record);
  c.Skip(4);  // the name, kept by the table
  width = c.I32();
  height = c.I32();
  // The file order is left, right, bottom, top, which is not the order of SpriteRect, so these
  // reads must stay as they are.
  bbox.left = c.I32();
  bbox.right = c.I32();
  bbox.bottom = c.I32();
  bbox.top = c.I32();
  transparent = c.I32() != 0;
  smooth = c.I32() != 0;
  preload = c.I32() != 0;
  bboxMode = c.I32();
  precise = c.I32() != 0;
  xorigin = c.I32();
  yorigin = c.I32();
  int32_t frames = c.I32();
  // The frame count is held to the bytes left before anything is resized: with 40 bytes remaining,
  // at most 10 offsets of 4 bytes fit, and a damaged count cannot ask for a huge vector.
  if (!c.Ok() || width < 0 || height < 0 || frames < 0 || static_cast<uint32_t>(frames) > c.Remaining() / 4)
    return false;
  m_pageOffsets.resize(static_cast<size_t>(frames));
  for (uint32_t& offset : m_pageOffsets) {
    offset = c.U32();
    // An offset of 0 is allowed and stands for a frame without an entry; any other must have a
    // whole entry behind it.
    if (offset != 0 && !block.Contains(offset, kPageEntryBytes)) return false;
  }
  frameCount = frames;
  int32_t maskCount = c.I32();
  if (!c.Ok()) return false;
  if (maskCount > 0) {
    // Mask rows are padded to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes, so a height
    // of 4 takes 8. The 64-bit types keep the products from overflowing before they are compared.
    const uint64_t rowBytes = (static_cast<uint64_t>(width) + 7) / 8;
    const uint64_t maskBytes = rowBytes * static_cast<uint64_t>(height);
    // Empty masks take no room in the file, so their number is held to the frames they serve.
    bool fits = maskBytes == 0 ? maskCount <= std::max(frames, 1)
                               : maskBytes * static_cast<uint64_t>(maskCount) <= c.Remaining();
    // Unpacked, a mask takes eight times its packed size: the image limits hold it in.
    if (!fits || (maskBytes != 0 && !Image_SizeAllowed(width, height))) return false;
    masks.resize(static_cast<size_t>(maskCount));
    for (std::vector<uint8_t>& mask : masks) {
      mask.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
      // A sprite without pixels has empty masks; its other side may still be huge.
      if (maskBytes == 0) continue;
      const uint8_t* packed = block.Bytes(c.Position(), static_cast<uint32_t>(maskBytes));
      if (!packed) return false;
      for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = packed + static_cast<uint64_t>(y) * rowBytes;
        // The leftmost pixel is the highest bit of its byte. Column 10 is in byte 1, and shifting
        // right by 7 - 2 = 5 brings its bit down to 0 or 1.
        for (int32_t x = 0; x < width; ++x)
          mask[static_cast<size_t>(y) * static_cast<size_t>(width) + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
      }
      // The packed bytes were read from the block and not through the cursor, so the cursor has to
      // be moved past them.
      c.Skip(static_cast<uint32_t>(maskBytes));
    }
    masksPresent = true;
  }
  // The box came from the record, so only the radius has to be worked out.
  ComputeRadius();
  return c.Ok();
}

// The radius is the distance from the origin to the farthest corner, rounded up. A 32 by 32 sprite
// gives 23 with its origin at (16, 16), from 22.6, and 46 with its origin at (0, 0), from 45.3.
void CSprite::ComputeRadius() {
  const float corners[4][2] = {{0.0f, 0.0f},
                               {static_cast<float>(width), 0.0f},
                               {0.0f, static_cast<float>(height)},
                               {static_cast<float>(width), static_cast<float>(height)}};
  int32_t largest = 0;
  for (const auto& corner : corners) {
    float dx = corner[0] - static_cast<float>(xorigin), dy = corner[1] - static_cast<float>(yorigin);
    int32_t d = Convert::TruncToInt32(std::ceil(std::sqrt(dx * dx + dy * dy)));
    largest = std::max(largest, d);
  }
  radius = largest;
}

// The destination keeps its own name and index. `other` must be a different sprite, since this one
// is cleared before anything is read from it.
void CSprite::CopyFrom(const CSprite& other) {
  const char* keptName = name;
  int32_t keptIndex = index;
  Clear();
  name = keptName;
  index = keptIndex;
  width = other.width;
  height = other.height;
  bbox = other.bbox;
  transparent = other.transparent;
  smooth = other.smooth;
  preload = other.preload;
  bboxMode = other.bboxMode;
  precise = other.precise;
  xorigin = other.xorigin;
  yorigin = other.yorigin;
  frameCount = other.frameCount;
  radius = other.radius;
  m_pageOffsets = other.m_pageOffsets;
  // The bitmaps are copied in full, so later edits to one sprite do not show in the other. A
  // sprite on pages shares just the offsets.
  for (const auto& bitmap : other.frameBitmaps) frameBitmaps.push_back(std::make_unique<CBitmap32>(*bitmap));
  // Does nothing when page offsets were copied, as such a sprite draws from the pages.
  CreateTextures();
  if (!other.HasGameEntries()) BuildLocalTPEs();
  BuildPreciseMasks();
}

// Expects a frame number that is already in range. A negative one turns into a huge size_t and
// fails the size test.
bool CSprite::EntryOf(int frame, TexturePageEntry& out) const {
  size_t f = static_cast<size_t>(frame);
  if (HasGameEntries()) return f < m_pageOffsets.size() && Sprite_ReadGameEntry(m_pageOffsets[f], out);
  if (f >= m_localEntries.size()) return false;
  out = m_localEntries[f];
  return true;
}

bool CSprite::GetFrameEntry(int frame, TexturePageEntry& out) const {
  if (frameCount <= 0) return false;
  return EntryOf(WrapFrame(frame, frameCount), out);
}

// Returns 0 when there is no entry in the game data, which includes every sprite with frames of
// its own.
uint32_t CSprite::GetFrameEntryOffset(int frame) const {
  if (frameCount <= 0 || !HasGameEntries()) return 0;
  size_t f = static_cast<size_t>(WrapFrame(frame, frameCount));
  return f < m_pageOffsets.size() ? m_pageOffsets[f] : 0;
}

// Sprites on pages have no slots of their own, so they give -1, as does a frame whose texture
// could not be made.
int CSprite::GetFrameTexture(int frame) const {
  if (frameCount <= 0) return -1;
  size_t f = static_cast<size_t>(WrapFrame(frame, frameCount));
  return f < textures.size() ? textures[f] : -1;
}

// For a sprite on pages the extent comes from the entry alone, without reading pixels: targetX 3
// with targetWidth 10 gives 3 to 13. A frame that cannot be found gives the default rectangle.
SpriteRect CSprite::GetFrameExtent(int frame) const {
  SpriteRect out;
  if (frameCount <= 0) return out;
  int f = WrapFrame(frame, frameCount);
  if (HasGameEntries()) {
    TexturePageEntry entry;
    if (EntryOf(f, entry))
      out = {entry.targetX, entry.targetY, entry.targetX + entry.targetWidth, entry.targetY + entry.targetHeight};
    return out;
  }
  // Own frames: the local entries span the whole bitmap, so the pixels tell where the image is: the
  // leftmost and rightmost columns with alpha above 0, as the bounding box takes them.
  const CBitmap32* bitmap = static_cast<size_t>(f) < frameBitmaps.size() ? frameBitmaps[static_cast<size_t>(f)].get()
                                                                         : nullptr;
  if (!bitmap || !bitmap->GetPixels()) return out;
  Bitmap32Rect* rect = bitmap->GetOpaqueBounds();
  // A bitmap without opaque pixels gives inverted bounds (width - 1, height - 1, 0, 0), which would
  // move the pen back over the character before: it has no extent.
  if (rect->left <= rect->right && rect->top <= rect->bottom) out = {rect->left, rect->top, rect->right, rect->bottom};
  // The bounds are allocated for the caller, so each use has to free them.
  MemoryManager::Free(rect);
  return out;
}

// The frame number is not wrapped here: one outside the bitmaps gives null, and so does a sprite
// that has no bitmaps.
TBitmap* CSprite::GetFrameBitmap(int frame) const {
  if (frame < 0 || static_cast<size_t>(frame) >= frameBitmaps.size()) return nullptr;
  return frameBitmaps[static_cast<size_t>(frame)]->CreateTBitmap();
}

// Mode 2 keeps the box it has, mode 1 and opaque sprites take the whole image, and mode 0 joins
// the opaque bounds of the frames. The radius comes first because it must be brought up to date in
// each mode.
void CSprite::ComputeBBox() {
  ComputeRadius();
  if (bboxMode == 2) return;
  if (bboxMode == 1 || !transparent) {
    bbox = {0, 0, width - 1, height - 1};
    return;
  }
  if (frameCount <= 0) {
    bbox = SpriteRect{};
    return;
  }
  // Starts inverted so that the first real bounds replace it. For a width of 16 it starts at left
  // 15, right 0; frames opaque in columns 4 to 9 and 2 to 7 then give 2 to 9. A fully clear frame
  // changes nothing, as its bounds are inverted in the same way.
  bbox = {width - 1, height - 1, 0, 0};
  for (const auto& bitmap : frameBitmaps) {
    Bitmap32Rect* rect = bitmap->GetOpaqueBounds();
    bbox.left = std::min(bbox.left, rect->left);
    bbox.top = std::min(bbox.top, rect->top);
    bbox.right = std::max(bbox.right, rect->right);
    bbox.bottom = std::max(bbox.bottom, rect->bottom);
    MemoryManager::Free(rect);
  }
}

// Going to mode 2 keeps the present box as the starting one, until SetBBoxRect changes it.
void CSprite::SetBBoxMode(int mode) {
  if (mode < 0 || mode > 2 || mode == bboxMode) return;
  bboxMode = mode;
  ComputeBBox();
}

// Ignored outside mode 2, so the mode has to be set first.
void CSprite::SetBBoxRect(const SpriteRect& rect) {
  if (bboxMode == 2) bbox = rect;
}

void CSprite::SetPrecise(bool flag) {
  if (flag == precise) return;
  precise = flag;
  // Handles both directions: the old masks are freed first, and none are built when the flag is
  // off.
  BuildPreciseMasks();
}

void CSprite::FreeTextures() {
  for (int32_t slot : textures)
    if (slot >= 0) Texture_Free(slot);
  textures.clear();
}

// Each bitmap adds a slot, -1 when no texture could be made, so that slot and frame numbers agree.
// The old slots are freed, so local entries made earlier name dead slots until BuildLocalTPEs runs
// again.
void CSprite::CreateTextures() {
  FreeTextures();
  if (HasGameEntries()) return;
  for (const auto& bitmap : frameBitmaps) {
    int slot = -1;
    if (bitmap->IsValid() && bitmap->GetPixels()) {
      size_t bytes = static_cast<size_t>(bitmap->GetWidth()) * static_cast<size_t>(bitmap->GetHeight()) * 4;
      slot = Texture_CreateFromImage(bitmap->GetWidth(), bitmap->GetHeight(), bitmap->GetPixels(), bytes);
      if (slot >= 0 && preload) Texture_Preload(slot);
    }
    textures.push_back(slot);
  }
}

// Must run after CreateTextures, because each entry records its frame's texture slot.
void CSprite::BuildLocalTPEs() {
  if (HasGameEntries()) return;
  m_localEntries.clear();
  for (size_t i = 0; i < frameBitmaps.size(); ++i) {
    int16_t w = static_cast<int16_t>(frameBitmaps[i]->GetWidth());
    int16_t h = static_cast<int16_t>(frameBitmaps[i]->GetHeight());
    int32_t slot = i < textures.size() ? textures[i] : -1;
    // Source, target and bounding sizes all cover the whole bitmap: a 32 by 20 frame gives 0, 0,
    // 32, 20, 0, 0, 32, 20, 32, 20 and then the slot.
    m_localEntries.push_back(TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(slot)});
  }
  localEntries = true;
}

// Works on a separate list and swaps it in at the end, so when one frame fails the sprite keeps
// what it had.
bool CSprite::ExtractFrameBitmaps() {
  std::vector<std::unique_ptr<CBitmap32>> extracted;
  for (int f = 0; f < frameCount; ++f) {
    TexturePageEntry entry;
    if (!EntryOf(f, entry)) return false;
    DeviceTexture* page = Texture_GetDeviceTexture(entry.texturePage);
    if (!page || entry.sourceWidth <= 0 || entry.sourceHeight <= 0) return false;
    uint8_t* pixels = Graphics_ReadTextureRect(page, entry.sourceX, entry.sourceY, entry.sourceWidth,
                                               entry.sourceHeight);
    if (!pixels) return false;
    // The blank has the full frame size, and the stored part goes to its place in it. A 20 by 30
    // source with target (5, 8) in a 64 by 64 frame fills columns 5 to 24 and rows 8 to 37; the
    // rest stays clear.
    auto bitmap = BlankBitmap(std::max<int>(entry.boundingWidth, 1), std::max<int>(entry.boundingHeight, 1));
    PlacePixels(*bitmap, pixels, entry.sourceWidth, entry.sourceHeight, entry.targetX, entry.targetY);
    MemoryManager::Free(pixels);
    extracted.push_back(std::move(bitmap));
  }
  frameBitmaps = std::move(extracted);
  return true;
}

bool CSprite::TakeFramesFromPages() {
  if (!HasGameEntries()) return true;
  if (!ExtractFrameBitmaps()) return false;
  // The offsets are dropped only after the extraction, which reads the entries through them, and
  // before CreateTextures, which does nothing while the sprite has game entries.
  m_pageOffsets.clear();
  CreateTextures();
  BuildLocalTPEs();
  BuildPreciseMasks();
  return true;
}

// Own frames after the frame bitmaps changed: textures, entries, box and masks made anew.
void CSprite::RebuildOwnFrames() {
  m_localEntries.clear();
  // Set before ComputeBBox, which gives an empty box when the count is 0.
  frameCount = static_cast<int32_t>(frameBitmaps.size());
  CreateTextures();
  BuildLocalTPEs();
  ComputeBBox();
  BuildPreciseMasks();
}

// True means that the file was read, even if its bytes did not decode; in that case the sprite is
// left without frames.
bool CSprite::LoadFromFile(const char* path, int frames, bool precise_, bool removeBackground, bool smooth_, bool,
                           int xorigin_, int yorigin_, bool keepAlpha) {
  int32_t size = 0;
  uint8_t* bytes = path ? LoadSave_ReadFromEither(path, &size) : nullptr;
  if (!bytes) return false;
  LoadFromPngMemory(bytes, static_cast<size_t>(size), frames, precise_, removeBackground, smooth_, xorigin_, yorigin_,
                    keepAlpha);
  MemoryManager::Free(bytes);
  return true;
}

bool CSprite::LoadFromPngMemory(const uint8_t* bytes, size_t size, int frames, bool precise_, bool removeBackground,
                                bool smooth_, int xorigin_, int yorigin_, bool keepAlpha) {
  int w = -1, h = -1;
  uint8_t* decoded = bytes ? Image_DecodePNG(bytes, size, &w, &h, false) : nullptr;
  // The pixels are copied out before Image_ReleasePNG, so nothing used afterwards points into the
  // decoder's memory.
  std::vector<uint8_t> pixels;
  if (decoded && w > 0 && h > 0)
    pixels.assign(decoded, decoded + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  Image_ReleasePNG();
  // An image that does not decode still goes through the strip loader, which leaves the sprite
  // without frames.
  LoadFromPixels(pixels.empty() ? nullptr : pixels.data(), w, h, frames, precise_, removeBackground, smooth_,
                 xorigin_, yorigin_, keepAlpha);
  return !pixels.empty();
}

// A failed decode returns before the sprite is touched, so it keeps its old frames, unlike the PNG
// path. The GIF loader does the same.
bool CSprite::LoadFromJpegMemory(const uint8_t* bytes, size_t size, int frames, bool precise_, bool removeBackground,
                                 bool smooth_, int xorigin_, int yorigin_, bool keepAlpha) {
  int w = 0, h = 0;
  uint8_t* pixels = bytes ? Image_DecodeJPEG(bytes, size, &w, &h) : nullptr;
  if (!pixels) return false;
  LoadFromPixels(pixels, w, h, frames, precise_, removeBackground, smooth_, xorigin_, yorigin_, keepAlpha);
  MemoryManager::Free(pixels);
  return true;
}

bool CSprite::LoadFromGifMemory(const uint8_t* bytes, size_t size, int frames, bool precise_, bool removeBackground,
                                bool smooth_, int xorigin_, int yorigin_, bool keepAlpha) {
  int w = 0, h = 0;
  uint8_t* pixels = bytes ? Image_DecodeGIF(bytes, size, &w, &h) : nullptr;
  if (!pixels) return false;
  LoadFromPixels(pixels, w, h, frames, precise_, removeBackground, smooth_, xorigin_, yorigin_, keepAlpha);
  MemoryManager::Free(pixels);
  return true;
}

// Builds the sprite from decoded pixels and returns true even when no frame came out. An image
// with several frames of its own ignores both `frames` and `keepAlpha`.
bool CSprite::LoadFromPixels(const uint8_t* pixels, int w, int h, int frames, bool precise_, bool removeBackground,
                             bool smooth_, int xorigin_, int yorigin_, bool keepAlpha) {
  std::unique_ptr<IBitmapLoader> loader(BitmapLoader_Create(pixels, w, h));
  if (loader->IsAnimated() && loader->GetFrameCount() > 1) LoadFrames(loader.get(), removeBackground, smooth_);
  else LoadStrip(loader.get(), removeBackground, smooth_, frames, keepAlpha);
  xorigin = xorigin_;
  yorigin = yorigin_;
  // These settings follow the loaders, which reset them through Clear, and precede the steps that
  // read them: preload in CreateTextures, bboxMode in ComputeBBox, precise in BuildPreciseMasks.
  bboxMode = 0;
  preload = true;
  precise = precise_;
  CreateTextures();
  BuildLocalTPEs();
  ComputeBBox();
  BuildPreciseMasks();
  return true;
}

// Cuts one image into equal frames side by side. When the image is unusable the sprite stays as
// Clear left it, 1 by 1 with no frames.
void CSprite::LoadStrip(IBitmapLoader* loader, bool removeBackground, bool smooth_, int frames, bool keepAlpha) {
  g_pConsoleOutput->Log("calling pLoader->Create\n");
  g_pConsoleOutput->Log("calling Clear()\n");
  const char* keptName = name;
  int32_t keptIndex = index;
  Clear();
  name = keptName;
  index = keptIndex;
  g_pConsoleOutput->Log("About to get widths and heights\n");
  std::unique_ptr<TBitmap> image(loader ? loader->GetFrame(0) : nullptr);
  if (!image || image->GetWidth() < 1 || image->GetHeight() < 1) {
    g_pConsoleOutput->Log("CSprite::LoadStrip :: Unable to load sprite data\n");
    return;
  }
  int w = image->GetWidth(), h = image->GetHeight();
  g_pConsoleOutput->Log("TBitmap has w=%d, h=%d\n", w, h);
  std::unique_ptr<CBitmap32> strip = MakeFrame(image.get(), removeBackground, smooth_, keepAlpha);
  if (!strip->IsValid()) {
    g_pConsoleOutput->Log("CSprite::LoadStrip :: Unable to load sprite data\n");
    return;
  }
  // Every frame is at least one pixel wide.
  int count = std::min(std::max(frames, 1), w);
  // The division drops any remainder: 100 pixels in 3 frames gives 33 each, and the last column is
  // not used. An image 2 pixels wide asked for 5 frames gives 2 frames of 1 pixel.
  int frameWidth = w / count;
  for (int i = 0; i < count; ++i)
    frameBitmaps.push_back(std::make_unique<CBitmap32>(*strip, i * frameWidth, 0, frameWidth, h));
  width = frameWidth;
  height = h;
  frameCount = count;
  smooth = smooth_;
}

void CSprite::LoadFrames(IBitmapLoader* loader, bool removeBackground, bool smooth_) {
  const char* keptName = name;
  int32_t keptIndex = index;
  Clear();
  name = keptName;
  index = keptIndex;
  for (int i = 0; loader && i < loader->GetFrameCount(); ++i) {
    std::unique_ptr<TBitmap> image(loader->GetFrame(i));
    if (!image) continue;
    auto frame = MakeFrame(image.get(), removeBackground, smooth_, false);
    // The first usable frame sets the sprite's size, and later ones are resized to it, since the
    // masks and the box assume one size for all frames.
    if (frameBitmaps.empty()) {
      width = frame->GetWidth();
      height = frame->GetHeight();
    } else {
      frame->Resize(width, height);
    }
    frameBitmaps.push_back(std::move(frame));
  }
  // Counted from the list and not from the loader, because frames that came back null were
  // skipped.
  frameCount = static_cast<int32_t>(frameBitmaps.size());
  smooth = smooth_;
}

// Makes a sprite of one frame. Without a usable bitmap it ends up with no frames but still takes
// the settings passed in.
void CSprite::CreateFromBitmap(const TBitmap* bitmap, bool precise_, bool removeBackground, bool smooth_,
                               bool preload_, int xorigin_, int yorigin_, bool keepAlpha) {
  const char* keptName = name;
  int32_t keptIndex = index;
  Clear();
  name = keptName;
  index = keptIndex;
  if (bitmap && bitmap->GetWidth() > 0 && bitmap->GetHeight() > 0) {
    width = bitmap->GetWidth();
    height = bitmap->GetHeight();
    frameBitmaps.push_back(MakeFrame(bitmap, removeBackground, smooth_, keepAlpha));
    frameCount = 1;
  }
  // With no background removed the sprite counts as opaque, so ComputeBBox takes the whole image
  // and BuildPreciseMasks makes no masks.
  transparent = removeBackground;
  smooth = smooth_;
  preload = preload_;
  precise = precise_;
  xorigin = xorigin_;
  yorigin = yorigin_;
  bboxMode = 0;
  g_pConsoleOutput->Log("Init Texture\n");
  CreateTextures();
  g_pConsoleOutput->Log("Init local TPE\n");
  BuildLocalTPEs();
  g_pConsoleOutput->Log("Compute Bounding Box\n");
  ComputeBBox();
  g_pConsoleOutput->Log("Create Mask\n");
  BuildPreciseMasks();
}

void CSprite::AddFrameFromBitmap(const TBitmap* bitmap, bool removeBackground, bool smooth_, bool keepAlpha) {
  if (!bitmap) return;
  // A sprite drawn from the game data first takes its frames from the pages.
  if (!TakeFramesFromPages()) return;
  // A sprite without frames takes its size from the new bitmap; otherwise the new frame is resized
  // to fit the sprite.
  if (frameBitmaps.empty()) {
    width = bitmap->GetWidth();
    height = bitmap->GetHeight();
  }
  auto frame = MakeFrame(bitmap, removeBackground, smooth_, keepAlpha);
  frame->Resize(width, height);
  frameBitmaps.push_back(std::move(frame));
  RebuildOwnFrames();
}

void CSprite::MergeFrames(const CSprite& other) {
  if (frameCount <= 0) {
    width = other.width;
    height = other.height;
  }
  // Sprites on pages normally hold no bitmaps and are refused here; their frames are not read back
  // as they are when a frame is added.
  if (frameBitmaps.empty()) {
    Code_Error_Report("sprite_merge() requires the destination sprite to have been duplicated", false);
    return;
  }
  if (other.frameBitmaps.empty()) {
    Code_Error_Report("sprite_merge() requires the source sprite to have been duplicated", false);
    return;
  }
  // Copied first: a sprite may be merged with itself.
  std::vector<std::unique_ptr<CBitmap32>> copies;
  for (const auto& bitmap : other.frameBitmaps) {
    copies.push_back(std::make_unique<CBitmap32>(*bitmap));
    copies.back()->Resize(width, height);
  }
  // The copies go after the sprite's own frames: 4 frames merged with 3 make 7, and numbers 4 to 6
  // come from the other sprite.
  for (auto& copy : copies) frameBitmaps.push_back(std::move(copy));
  RebuildOwnFrames();
}

// The other sprite's frames are reused in turn when it has fewer: 5 frames against 2 take alpha
// from 0, 1, 0, 1, 0.
void CSprite::SetAlphaFromSprite(const CSprite& other) {
  if (frameBitmaps.empty() || other.frameBitmaps.empty() || HasGameEntries() || other.HasGameEntries()) return;
  for (size_t i = 0; i < frameBitmaps.size(); ++i)
    frameBitmaps[i]->SetAlphaFrom(other.frameBitmaps[i % other.frameBitmaps.size()].get());
  // The textures still hold the old alpha, so they are made again, and the entries after them to
  // pick up the new slots.
  CreateTextures();
  BuildLocalTPEs();
}
