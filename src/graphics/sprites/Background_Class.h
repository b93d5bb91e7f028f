// CBackgroundImage: a single-image resource for room backgrounds, tiles and the background drawing
// built-ins. Its image lies on a texture page of the game data (the background keeps the file
// offset of its page entry) or is a bitmap it owns, with its own texture.
#pragma once
#include <cstdint>
#include <memory>

#include "graphics/images/Bitmap_Working.h"
#include "graphics/device/Texture_Slots.h"

class ChunkBlock;
class TBitmap;

class CBackgroundImage {
 public:
  CBackgroundImage() = default;
  ~CBackgroundImage();
  CBackgroundImage(const CBackgroundImage&) = delete;
  CBackgroundImage& operator=(const CBackgroundImage&) = delete;

  // A BGND record at `record`; false when it does not fit in the block.
  bool LoadFromChunk(const ChunkBlock& block, uint32_t record);

  int32_t GetWidth() const { return width; }
  int32_t GetHeight() const { return height; }
  bool GetTransparent() const { return transparent; }
  bool GetSmooth() const { return smooth; }
  bool GetPreload() const { return preload; }
  // The page entry when the image lies on a page; false otherwise (then GetTexture draws).
  bool GetDrawEntry(TexturePageEntry& out) const;
  uint32_t GetEntryOffset() const { return entryOffset; }
  int32_t GetTexture() const { return texture; }
  const CBitmap32* GetBitmap() const { return bitmap.get(); }

  void CreateTexture();
  void FreeTexture();
  void CopyFrom(const CBackgroundImage& other);
  bool ExtractBitmap();
  void CreateFromBitmap(const TBitmap* source, bool transparent, bool smooth, bool preload, bool keepAlpha);
  void CreateColour(int width, int height, uint32_t colour, bool preload);
  void CreateGradient(int width, int height, uint32_t colour1, uint32_t colour2, int kind, bool preload);
  void SetAlphaFromBackground(const CBackgroundImage& other);
  // `path` names a file in the save area or the game's folder; false only when it is not found.
  bool LoadFromFile(const char* path, bool removeBackground, bool smooth, bool preload, bool keepAlpha);
  bool LoadFromPngMemory(const uint8_t* bytes, size_t size, bool removeBackground, bool smooth, bool preload,
                         bool keepAlpha);
  bool LoadFromJpegMemory(const uint8_t* bytes, size_t size, bool removeBackground, bool smooth, bool preload,
                          bool keepAlpha);
  bool LoadFromGifMemory(const uint8_t* bytes, size_t size, bool removeBackground, bool smooth, bool preload,
                         bool keepAlpha);
  // Pixels as the decoders give them (0xAARRGGBB, top row first).
  bool LoadFromPixels(const uint8_t* pixels, int width, int height, bool removeBackground, bool smooth, bool preload,
                      bool keepAlpha);

  // Drawing; colours are engine colours, angles degrees. Nothing is culled or logged.
  void Draw(float x, float y);
  void DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, double alpha);
  void DrawStretched(float x, float y, float w, float h, uint32_t colour, double alpha);
  void DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                uint32_t colour, double alpha);
  void DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale, float angle,
                   uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, double alpha);
  void DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float left, float top,
                 float w, float h, uint32_t colour, double alpha);

  int32_t width = 0, height = 0;
  bool transparent = false, smooth = false, preload = false;
  int32_t texture = -1;
  std::unique_ptr<CBitmap32> bitmap;
  uint32_t entryOffset = 0;  // file offset of the game data's page entry; 0 for none

 private:
  void Release();
};
