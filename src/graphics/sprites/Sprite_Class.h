// CSprite: an animated image resource of equally sized frames with an origin, a bounding box and
// optional per-pixel collision masks. Frames either lie on the game data's texture pages (the
// sprite keeps the file offsets of their page entries) or are bitmaps the sprite owns, each with
// its own texture and a local page entry that points at it.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/images/Bitmap_Working.h"
#include "graphics/device/Texture_Slots.h"

class ChunkBlock;
class TBitmap;
class IBitmapLoader;

struct SpriteRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Where an instance holds a sprite for a mask test: position in whole pixels, scale and angle in
// degrees.
struct SpritePlacement {
  int32_t x = 0, y = 0;
  float xscale = 1.0f, yscale = 1.0f, angle = 0.0f;
};

class CSprite {
 public:
  CSprite();
  virtual ~CSprite();
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  // A SPRT record at `record` in the block; false when it does not fit or makes no sense.
  bool LoadFromChunk(const ChunkBlock& block, uint32_t record);
  void Clear();
  void CopyFrom(const CSprite& other);

  // The frame's page entry (from the game data or the sprite's own); false without frames or
  // without an entry for it.
  bool GetFrameEntry(int frame, TexturePageEntry& out) const;
  // The file offset of the frame's game-data entry; 0 when it has none.
  uint32_t GetFrameEntryOffset(int frame) const;
  // The frame's own texture slot; -1 when it has none.
  int GetFrameTexture(int frame) const;
  // Where the frame's image lies: a frame on a page has its entry's target rectangle (right and
  // bottom one past its last column and row), an own frame its first and last columns and rows with
  // alpha above 0 (all 0 when it has none).
  SpriteRect GetFrameExtent(int frame) const;
  // A new copy of the frame bitmap (the caller deletes it); null for a frame out of range or a
  // sprite without frame bitmaps.
  TBitmap* GetFrameBitmap(int frame) const;
  void ComputeBBox();
  void SetBBoxMode(int mode);
  void SetBBoxRect(const SpriteRect& rect);
  void SetPrecise(bool flag);

  // Drawing; colours are engine colours, angles degrees.
  void DrawPlain(int frame, float x, float y);
  void DrawTransformed(int frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                       double alpha);
  void DrawPos(int frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
               uint32_t colour, double alpha);
  void DrawStretched(int frame, float x, float y, float width, float height, uint32_t colour, double alpha);
  void DrawPart(int frame, float left, float top, float width, float height, float x, float y, float xscale,
                float yscale, uint32_t colour, double alpha);
  void DrawGeneral(int frame, float left, float top, float width, float height, float x, float y, float xscale,
                   float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, double alpha);
  void DrawTiled(int frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left,
                 float top, float width, float height, uint32_t colour, double alpha);

  // Own textures and entries.
  void CreateTextures();
  void FreeTextures();
  void BuildLocalTPEs();
  bool ExtractFrameBitmaps();
  // A sprite drawn from the pages reads its frames back and from then on owns them (with their
  // textures, entries and precise masks); false when the read-back fails (nothing changes).
  bool TakeFramesFromPages();

  // Loading images. `path` names a file in the save area or the game's folder.
  bool LoadFromFile(const char* path, int frames, bool precise, bool removeBackground, bool smooth, bool preload,
                    int xorigin, int yorigin, bool keepAlpha);
  bool LoadFromPngMemory(const uint8_t* bytes, size_t size, int frames, bool precise, bool removeBackground,
                         bool smooth, int xorigin, int yorigin, bool keepAlpha);
  bool LoadFromJpegMemory(const uint8_t* bytes, size_t size, int frames, bool precise, bool removeBackground,
                          bool smooth, int xorigin, int yorigin, bool keepAlpha);
  bool LoadFromGifMemory(const uint8_t* bytes, size_t size, int frames, bool precise, bool removeBackground,
                         bool smooth, int xorigin, int yorigin, bool keepAlpha);
  // Pixels as the decoders give them (0xAARRGGBB, top row first).
  bool LoadFromPixels(const uint8_t* pixels, int width, int height, int frames, bool precise, bool removeBackground,
                      bool smooth, int xorigin, int yorigin, bool keepAlpha);
  void LoadStrip(IBitmapLoader* loader, bool removeBackground, bool smooth, int frames, bool keepAlpha);
  void LoadFrames(IBitmapLoader* loader, bool removeBackground, bool smooth);
  void CreateFromBitmap(const TBitmap* bitmap, bool precise, bool removeBackground, bool smooth, bool preload,
                        int xorigin, int yorigin, bool keepAlpha);
  void AddFrameFromBitmap(const TBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
  void MergeFrames(const CSprite& other);
  void SetAlphaFromSprite(const CSprite& other);

  // Collision masks.
  void BuildPreciseMasks();
  void BuildCollisionMask(bool separate, int mode, const SpriteRect& rect, int kind, uint32_t tolerance);
  // Builds one frame's mask (width x height bytes) from its bitmap; `previous` bytes set stay set.
  static void BuildMaskFrame(const std::vector<uint8_t>* previous, std::vector<uint8_t>& mask,
                             const CBitmap32* bitmap, int width, int height, const SpriteRect& box, int kind,
                             uint32_t tolerance);
  void FreeMasks();
  bool MaskHitsPoint(int frame, const SpritePlacement& at, int32_t px, int32_t py) const;
  bool MaskHitsRectangle(int frame, const SpriteRect& box, const SpritePlacement& at, int32_t x1, int32_t y1,
                         int32_t x2, int32_t y2) const;
  bool MaskHitsEllipse(int frame, const SpriteRect& box, const SpritePlacement& at, int32_t x1, int32_t y1,
                       int32_t x2, int32_t y2) const;
  bool MaskHitsLine(int frame, const SpriteRect& box, const SpritePlacement& at, int32_t x1, int32_t y1, int32_t x2,
                    int32_t y2) const;
  bool MaskOverlapsSprite(int frame, const SpriteRect& box, const SpritePlacement& at, const CSprite& other,
                          int otherFrame, const SpriteRect& otherBox, const SpritePlacement& otherAt) const;

  // The frame number reduced into [0, count); 0 when count is not positive.
  static int WrapFrame(int frame, int count);
  bool HasGameEntries() const { return !m_pageOffsets.empty(); }
  bool HasOwnFrames() const { return !HasGameEntries(); }

  int32_t bboxMode = 0;
  SpriteRect bbox;
  int32_t frameCount = 0;
  int32_t width = 1, height = 1;
  int32_t xorigin = 0, yorigin = 0;
  int32_t radius = 0;
  bool precise = true;
  bool masksPresent = false;
  bool transparent = true, smooth = false, preload = true;
  bool localEntries = false;
  // One byte per pixel, width x height, 0 or 1.
  std::vector<std::vector<uint8_t>> masks;
  std::vector<std::unique_ptr<CBitmap32>> frameBitmaps;
  std::vector<int32_t> textures;
  const char* name = nullptr;  // held by the sprite table
  int32_t index = 0;

 private:
  void ComputeRadius();
  void DrawFailed() const;
  // The entry of an already reduced frame.
  bool EntryOf(int frame, TexturePageEntry& out) const;
  bool MaskPixel(int frame, int32_t lx, int32_t ly) const;
  bool LocalHit(int frame, const SpritePlacement& at, float px, float py) const;
  void RebuildOwnFrames();

  // File offsets of the game data's page entries, one per frame (0: none).
  std::vector<uint32_t> m_pageOffsets;
  std::vector<TexturePageEntry> m_localEntries;
};

// The view rectangle sprites are culled against (room coordinates); room drawing sets it for each
// view. Until it is set nothing is culled.
void Sprite_SetDrawArea(float left, float top, float right, float bottom);
void Sprite_ResetDrawArea();

// A page entry of the game data, read from the loaded block at its file offset (the loader has
// already put the page's texture slot into it); false when it is not there.
bool Sprite_ReadGameEntry(uint32_t offset, TexturePageEntry& out);
