// Device-independent bitmaps: TBitmap (interface IBitmap) and the loader that turns decoded
// pixels into TBitmap frames (BitmapLoader, interface IBitmapLoader).
//
// A TBitmap keeps one memory-manager block laid out like a BMP file without its "BM" signature:
// 12 bytes {file size, reserved, pixel offset}, the 40-byte info header, then the pixels. Every
// block here counts the pixel offset from the block's own start (52 for blocks built in memory);
// rows are top row first and not padded (pitch = the row's bytes).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Pixel formats (from a header's bit count: 1 -> 1, 4 -> 2, 8 -> 3, 15 -> 4, 16 -> 5, 24 -> 6,
// anything else -> 7).
constexpr int kBitmapFormat1Bit = 1;
constexpr int kBitmapFormat4Bit = 2;
constexpr int kBitmapFormat8Bit = 3;
constexpr int kBitmapFormat15Bit = 4;
constexpr int kBitmapFormat16Bit = 5;
constexpr int kBitmapFormat24Bit = 6;
constexpr int kBitmapFormat32Bit = 7;

// Offset of the pixels in blocks built in memory.
constexpr int kBitmapPixelOffset = 52;

int Bitmap_FormatFromBitCount(int bitCount);
// Row pitch in bytes of a format (divisions truncate); 0 for a negative width.
int Bitmap_PitchOf(int format, int width);

class IBitmap {
 public:
  virtual ~IBitmap() = default;
  virtual void SetWidth(int width) = 0;
  virtual int GetWidth() const = 0;
  virtual void SetHeight(int height) = 0;
  virtual int GetHeight() const = 0;
  virtual void SetPixelFormat(int format) = 0;
  virtual int GetPixelFormat() const = 0;
  // Makes the block on first use; gives the address of `row` and the pitch; returns the pixels.
  virtual uint8_t* Lock(int row, uint8_t** rowAddress, int* pitch) = 0;
  virtual void Unlock(uint8_t* pixels) = 0;
  virtual void Clear() = 0;
  virtual void* GetAuxiliary() const = 0;
  // Adopts a memory-manager block built in memory (32-bit pixels at its pixel offset).
  virtual void Attach(uint8_t* block, size_t size) = 0;
};

class TBitmap : public IBitmap {
 public:
  TBitmap() = default;
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  void SetWidth(int width) override;
  int GetWidth() const override { return m_width; }
  void SetHeight(int height) override;
  int GetHeight() const override { return m_height; }
  void SetPixelFormat(int format) override;
  int GetPixelFormat() const override { return m_format; }
  // Null when the block would exceed the image limits (the bitmap then stays without a block).
  uint8_t* Lock(int row, uint8_t** rowAddress, int* pitch) override;
  void Unlock(uint8_t*) override {}
  void Clear() override;
  void* GetAuxiliary() const override { return m_auxiliary; }
  void Attach(uint8_t* block, size_t size) override;

  // Becomes a copy of `other`: its size, format, pitch and a copy of its block.
  void Assign(const TBitmap& other);

  // Reads a BMP file from the stream's whole content (a byte stream with GetPosition, GetSize,
  // Seek (offset, whence) and Read (destination, length)). Nothing is read when the stream has no
  // bytes left; anything but a "BM" file leaves the bitmap empty.
  template <class Stream>
  bool LoadFromStream(Stream& stream);
  // Reads a whole BMP file held in memory (with its "BM" signature). Uncompressed 8-bit (palette,
  // turned into 32-bit), 24-bit and 32-bit files are read; rows come out top row first and
  // unpadded. Anything else leaves the bitmap empty and gives false.
  bool LoadFromBMP(const uint8_t* file, size_t size);

  uint8_t* GetBlock() const { return m_block; }
  size_t GetBlockSize() const { return m_blockSize; }
  // Address of row 0, or null without a block.
  uint8_t* GetPixels() const { return m_pixels; }
  int GetPitch() const { return m_pitch; }
  // Bytes from the pixel address to the end of the block (0 without a block).
  size_t GetPixelBytes() const;
  int GetChangeCount() const { return m_changes; }

 private:
  void FreeBlock();

  uint8_t* m_block = nullptr;
  void* m_auxiliary = nullptr;
  uint8_t* m_pixels = nullptr;
  size_t m_blockSize = 0;
  int m_format = kBitmapFormat32Bit;
  int m_width = 0;
  int m_height = 0;
  int m_pitch = 0;
  int m_reserved = -1;
  int m_changes = -1;
};

template <class Stream>
bool TBitmap::LoadFromStream(Stream& stream) {
  Clear();
  if (stream.GetPosition() == stream.GetSize()) return false;
  uint8_t signature[2] = {0, 0};
  if (stream.Read(signature, 2) != 2 || signature[0] != 'B' || signature[1] != 'M') return false;
  const int64_t size = static_cast<int64_t>(stream.GetSize());
  if (size <= 2) return false;
  std::vector<uint8_t> file(static_cast<size_t>(size));
  stream.Seek(0, 0);
  if (stream.Read(file.data(), static_cast<int>(size)) != size) return false;
  return LoadFromBMP(file.data(), file.size());
}

class IBitmapLoader {
 public:
  virtual ~IBitmapLoader() = default;
  virtual bool IsAnimated() const = 0;
  virtual int GetFrameCount() const = 0;
  // A new TBitmap (the caller deletes it), or null for a frame that does not exist.
  virtual TBitmap* GetFrame(int frame) const = 0;
};

class BitmapLoader : public IBitmapLoader {
 public:
  // Takes ownership of a memory-manager block (null for a loader without an image).
  BitmapLoader(uint8_t* block, size_t blockSize) : m_block(block), m_blockSize(blockSize) {}
  ~BitmapLoader() override;
  BitmapLoader(const BitmapLoader&) = delete;
  BitmapLoader& operator=(const BitmapLoader&) = delete;

  // Frames are cut out of the image as a strip by the callers.
  bool IsAnimated() const override { return false; }
  int GetFrameCount() const override { return m_frameCount; }
  TBitmap* GetFrame(int frame) const override;

 private:
  uint8_t* m_block;
  size_t m_blockSize;
  int m_frameCount = 1;
};

// A loader over one decoded image (32-bit pixels as the decoders give them, top row first). Null
// pixels, a size below 1 or one beyond the image limits give a loader whose frame 0 is null.
// The pixels are copied; the caller keeps its own. Delete the loader with delete.
IBitmapLoader* BitmapLoader_Create(const uint8_t* pixels, int width, int height);
