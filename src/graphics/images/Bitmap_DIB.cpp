/*
 * Keeps an image and its header in one memory-manager block and converts BMP files or decoded
 * pixels into that form. A bitmap gets its block in one of four ways: Lock makes an empty one from
 * the current size and format, Attach adopts a finished one, Assign copies another bitmap's, and
 * LoadFromBMP builds one from file bytes. BitmapLoader_Create packs decoded pixels into a block
 * with a complete header, and GetFrame passes a copy of it through Attach. The size setters never
 * touch an existing block, so size fields and block can disagree until the block is replaced.
 */
#include "graphics/images/Bitmap_DIB.h"

#include <cstring>

#include "core/Memory_Manager.h"
#include "graphics/images/Image_Limits.h"

namespace {

// Offsets inside a block (a BMP file without its 2-byte signature).
constexpr size_t kFileSizeAt = 0;
constexpr size_t kPixelOffsetAt = 8;
constexpr size_t kInfoSizeAt = 12;
constexpr size_t kWidthAt = 16;
constexpr size_t kHeightAt = 20;
constexpr size_t kPlanesAt = 24;
constexpr size_t kBitCountAt = 26;
constexpr size_t kCompressionAt = 28;
constexpr uint32_t kInfoHeaderSize = 40;

// In a BMP file the block's fields sit 2 bytes later, after the "BM" signature.
constexpr size_t kSignatureBytes = 2;
constexpr size_t kFileHeaderBytes = kSignatureBytes + 12;
// Colours-used field of the info header, at file byte 14 + 32 = 46.
constexpr size_t kFileClrUsedAt = kFileHeaderBytes + 32;
constexpr int kBmpUncompressed = 0;

// Built byte by byte because the fields are little-endian and, in a file, not 4-byte aligned: the
// pixel offset sits at byte 10. Each byte is widened to unsigned first, so the shift by 24 cannot
// run into a sign bit.
uint32_t ReadU32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}
int32_t ReadI32(const uint8_t* at) { return static_cast<int32_t>(ReadU32(at)); }
uint16_t ReadU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

void WriteU32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}
void WriteU16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// A zero-filled block with the in-memory header of an uncompressed image.
uint8_t* NewBlock(int width, int height, int bitCount, size_t pixelBytes, size_t* blockSize) {
  *blockSize = kBitmapPixelOffset + pixelBytes;
  auto* block = static_cast<uint8_t*>(MEM_ALLOC(*blockSize, true));
  // The size field counts the absent signature too: a 2 x 3 image at 32 bits has 24 pixel bytes, a
  // block of 76 and a stored size of 78.
  WriteU32(block + kFileSizeAt, static_cast<uint32_t>(*blockSize + kSignatureBytes));
  WriteU32(block + kPixelOffsetAt, kBitmapPixelOffset);
  WriteU32(block + kInfoSizeAt, kInfoHeaderSize);
  WriteU32(block + kWidthAt, static_cast<uint32_t>(width));
  WriteU32(block + kHeightAt, static_cast<uint32_t>(height));
  WriteU16(block + kPlanesAt, 1);
  WriteU16(block + kBitCountAt, static_cast<uint16_t>(bitCount));
  WriteU32(block + kCompressionAt, kBmpUncompressed);
  return block;
}

}  // namespace

int Bitmap_FormatFromBitCount(int bitCount) {
  switch (bitCount) {
    case 1: return kBitmapFormat1Bit;
    case 4: return kBitmapFormat4Bit;
    case 8: return kBitmapFormat8Bit;
    case 15: return kBitmapFormat15Bit;
    case 16: return kBitmapFormat16Bit;
    case 24: return kBitmapFormat24Bit;
    default: return kBitmapFormat32Bit;
  }
}

int Bitmap_PitchOf(int format, int width) {
  if (width < 0) return 0;
  switch (format) {
    case kBitmapFormat1Bit: return width / 8;
    case kBitmapFormat4Bit: return width / 2;
    case kBitmapFormat8Bit: return width;
    case kBitmapFormat15Bit:
    case kBitmapFormat16Bit: return 2 * width;
    case kBitmapFormat24Bit: return 3 * width;
    default: return 4 * width;
  }
}

TBitmap::~TBitmap() { MemoryManager::Free(m_block); }

// Resets pointers and size together, since GetPixelBytes and Lock take a non-null m_block to mean
// that the other two are valid. Width, height, format and pitch stay.
void TBitmap::FreeBlock() {
  MemoryManager::Free(m_block);
  m_block = nullptr;
  m_pixels = nullptr;
  m_blockSize = 0;
}

// Only the pitch follows the new width; a block that already exists keeps its old size. Code that
// walks the rows must therefore compare pitch times height with GetPixelBytes first.
void TBitmap::SetWidth(int width) {
  m_width = width;
  m_pitch = Bitmap_PitchOf(m_format, m_width);
  ++m_changes;
}

void TBitmap::SetHeight(int height) {
  m_height = height;
  m_pitch = Bitmap_PitchOf(m_format, m_width);
  ++m_changes;
}

void TBitmap::SetPixelFormat(int format) {
  m_format = format;
  m_pitch = Bitmap_PitchOf(m_format, m_width);
  ++m_changes;
}

// The block is sized from the format, width and height of the moment, so set those before the
// first call. A zero width or height is accepted and gives a block with a header and no pixels.
uint8_t* TBitmap::Lock(int row, uint8_t** rowAddress, int* pitch) {
  if (!m_block) {
    if (m_width < 0 || m_height < 0) return nullptr;
    if (m_width > 0 && m_height > 0 && !Image_SizeAllowed(m_width, m_height)) return nullptr;
    m_blockSize = kBitmapPixelOffset + static_cast<size_t>(m_pitch) * static_cast<size_t>(m_height);
    m_block = static_cast<uint8_t*>(MEM_ALLOC(m_blockSize, true));
    // Only the pixel offset is written; the header's width, height and bit count stay zero, and
    // the members alone describe the image.
    WriteU32(m_block + kPixelOffsetAt, kBitmapPixelOffset);
    m_pixels = m_block + kBitmapPixelOffset;
    ++m_changes;
  }
  // Only rows that lie inside the block get an address.
  const size_t rowStart = static_cast<size_t>(row) * static_cast<size_t>(m_pitch);
  // The whole row must fit, not just its start. With a pitch of 40 and 160 pixel bytes, row 3 ends
  // at 160 and gets an address, while row 4 gets null. The return value is the pixel start in both
  // cases.
  const bool inside = row >= 0 && rowStart + static_cast<size_t>(m_pitch) <= GetPixelBytes();
  if (rowAddress) *rowAddress = inside ? m_pixels + rowStart : nullptr;
  if (pitch) *pitch = m_pitch;
  return m_pixels;
}

// Keeps the size and format, so the next Lock makes a fresh zeroed block of the same shape.
void TBitmap::Clear() {
  FreeBlock();
  ++m_changes;
}

// Measured from m_pixels rather than from a fixed 52, because Attach accepts blocks whose pixels
// start further in.
size_t TBitmap::GetPixelBytes() const {
  if (!m_block) return 0;
  return m_blockSize - static_cast<size_t>(m_pixels - m_block);
}

// Owns the block from the call on, even when it is refused: a bad block is freed here, so the
// caller must not free or reuse it. The current block goes first, so never pass a bitmap its own
// block. After a refusal the bitmap has no block but keeps its former size fields.
void TBitmap::Attach(uint8_t* block, size_t size) {
  FreeBlock();
  ++m_changes;
  if (!block) return;
  // The fixed header fields are read below, so the block must hold at least all 52 header bytes.
  if (size < static_cast<size_t>(kBitmapPixelOffset)) {
    MemoryManager::Free(block);
    return;
  }
  const uint32_t offset = ReadU32(block + kPixelOffsetAt);
  const int32_t width = ReadI32(block + kWidthAt);
  const int32_t height = ReadI32(block + kHeightAt);
  const bool sized = width >= 0 && height >= 0 &&
                     (width == 0 || height == 0 || Image_SizeAllowed(width, height));
  // The header must describe pixels that lie inside the block.
  if (!sized || offset < static_cast<uint32_t>(kBitmapPixelOffset) || offset > size ||
      size_t{4} * static_cast<size_t>(width) * static_cast<size_t>(height) > size - offset) {
    MemoryManager::Free(block);
    return;
  }
  m_block = block;
  m_blockSize = size;
  m_pixels = block + offset;
  m_width = width;
  m_height = height;
  m_format = kBitmapFormat32Bit;
  m_pitch = 4 * width;
}

void TBitmap::Assign(const TBitmap& other) {
  if (&other == this) return;
  FreeBlock();
  ++m_changes;
  m_width = other.m_width;
  m_height = other.m_height;
  m_format = other.m_format;
  m_pitch = other.m_pitch;
  if (!other.m_block) return;
  m_block = static_cast<uint8_t*>(MEM_ALLOC(other.m_blockSize, false));
  std::memcpy(m_block, other.m_block, other.m_blockSize);
  m_blockSize = other.m_blockSize;
  // The pixel pointer is carried over as a distance from the block start, since the copy lies at
  // another address.
  m_pixels = m_block + (other.m_pixels - other.m_block);
}

// Checks the header fields against the file size before allocating, so the early returns have
// nothing to free. Clear has run by then, so a failed load also drops the former image.
bool TBitmap::LoadFromBMP(const uint8_t* file, size_t size) {
  Clear();
  if (!file || size < kFileHeaderBytes + kInfoHeaderSize) return false;
  if (file[0] != 'B' || file[1] != 'M') return false;
  const uint32_t pixelOffset = ReadU32(file + kSignatureBytes + kPixelOffsetAt);
  const uint32_t infoSize = ReadU32(file + kFileHeaderBytes);
  const int32_t width = ReadI32(file + kSignatureBytes + kWidthAt);
  const int32_t rawHeight = ReadI32(file + kSignatureBytes + kHeightAt);
  const int bitCount = ReadU16(file + kSignatureBytes + kBitCountAt);
  const uint32_t compression = ReadU32(file + kSignatureBytes + kCompressionAt);
  // Also guarantees that the palette start, 14 + infoSize, is not past the file end, which the
  // palette subtraction further down relies on.
  if (infoSize < kInfoHeaderSize || infoSize > size - kFileHeaderBytes) return false;
  if (compression != kBmpUncompressed || (bitCount != 8 && bitCount != 24 && bitCount != 32))
    return false;
  // This height has no positive counterpart in 32 bits, so negating it would overflow.
  if (rawHeight == INT32_MIN) return false;
  // A positive height means that the file stores the bottom row first, a negative one the top row
  // first.
  const bool bottomUp = rawHeight > 0;
  const int32_t height = bottomUp ? rawHeight : -rawHeight;
  if (!Image_SizeAllowed(width, height)) return false;

  // File rows are padded to 4 bytes; ours are not.
  const size_t fileRowBytes = (static_cast<size_t>(width) * bitCount + 7) / 8;
  // A 24-bit row of 3 pixels has 9 bytes and takes 12 in the file.
  const size_t fileStride = (fileRowBytes + 3) / 4 * 4;
  // The last row may lack its padding: two such rows need 12 + 9 = 21 bytes, not 24. The offset is
  // compared first so that the subtraction cannot wrap.
  if (pixelOffset > size ||
      fileStride * static_cast<size_t>(height - 1) + fileRowBytes > size - pixelOffset)
    return false;

  // 8-bit images become 32-bit ones. For the other two depths the pitch equals the file row
  // without padding, which lets the loop copy whole rows.
  const int format = bitCount == 24 ? kBitmapFormat24Bit : kBitmapFormat32Bit;
  const int pitch = Bitmap_PitchOf(format, width);
  size_t blockSize = 0;
  uint8_t* block = NewBlock(width, height, format == kBitmapFormat24Bit ? 24 : 32,
                            static_cast<size_t>(pitch) * static_cast<size_t>(height), &blockSize);
  uint8_t* pixels = block + kBitmapPixelOffset;

  // An 8-bit file's palette (blue, green, red, reserved) follows its info header.
  const size_t paletteStart = kFileHeaderBytes + infoSize;
  size_t paletteCount = 0;
  if (bitCount == 8) {
    const uint32_t used = ReadU32(file + kFileClrUsedAt);
    // Zero stands for the full 256 entries, and larger counts are cut to what an 8-bit index can
    // reach.
    paletteCount = used == 0 || used > 256 ? 256 : used;
    // The palette ends where the pixels begin, or at the file end if the pixels come before it.
    // With a 40-byte info header and pixels at 118, (118 - 54) / 4 = 16 entries fit, whatever
    // count the header gives.
    const size_t paletteEnd = pixelOffset >= paletteStart ? pixelOffset : size;
    const size_t fits = (paletteEnd - paletteStart) / 4;
    if (paletteCount > fits) paletteCount = fits;
  }
  for (int32_t y = 0; y < height; ++y) {
    // With 3 rows stored bottom up, output row 0 comes from file row 2.
    const int32_t fileRow = bottomUp ? height - 1 - y : y;
    const uint8_t* in = file + pixelOffset + fileStride * static_cast<size_t>(fileRow);
    uint8_t* out = pixels + static_cast<size_t>(pitch) * static_cast<size_t>(y);
    if (bitCount != 8) {
      std::memcpy(out, in, static_cast<size_t>(pitch));
      continue;
    }
    for (int32_t x = 0; x < width; ++x) {
      const size_t index = in[x];
      uint32_t pixel = 0xFF000000u;  // entries the palette lacks read as opaque black
      if (index < paletteCount) {
        const uint8_t* entry = file + paletteStart + index * 4;
        pixel |= uint32_t{entry[2]} << 16 | uint32_t{entry[1]} << 8 | entry[0];
      }
      WriteU32(out + static_cast<size_t>(x) * 4, pixel);
    }
  }
  m_block = block;
  m_blockSize = blockSize;
  m_pixels = pixels;
  m_width = width;
  m_height = height;
  m_format = format;
  m_pitch = pitch;
  ++m_changes;
  return true;
}

BitmapLoader::~BitmapLoader() { MemoryManager::Free(m_block); }

// Each call hands out an independent bitmap: Attach takes over the copy, so the loader and its
// frames can be deleted in either order.
TBitmap* BitmapLoader::GetFrame(int frame) const {
  if (frame < 0 || frame >= m_frameCount || !m_block) return nullptr;
  auto* copy = static_cast<uint8_t*>(MEM_ALLOC(m_blockSize, false));
  std::memcpy(copy, m_block, m_blockSize);
  auto* bitmap = new TBitmap();
  bitmap->Attach(copy, m_blockSize);
  return bitmap;
}

// The result is never null, so callers detect a refused image by asking for frame 0.
IBitmapLoader* BitmapLoader_Create(const uint8_t* pixels, int width, int height) {
  if (!pixels || !Image_SizeAllowed(width, height)) return new BitmapLoader(nullptr, 0);
  const size_t pixelBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  size_t blockSize = 0;
  uint8_t* block = NewBlock(width, height, 32, pixelBytes, &blockSize);
  std::memcpy(block + kBitmapPixelOffset, pixels, pixelBytes);
  return new BitmapLoader(block, blockSize);
}
