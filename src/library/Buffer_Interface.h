// Typed binary buffers: a block of bytes with one read/write position, an alignment that every
// typed read and write respects, and a kind that decides what happens at the end of the block.
// Game code reaches them through the buffer table; the engine uses them directly for the
// network wire format, saved games and the debugger's packets.
#pragma once
#include <cstdint>

#include "core/values/Value_Script.h"

// What happens at the end of the block. Any other kind number behaves as fixed.
enum BufferKind : int32_t {
  BUFFER_FIXED = 0,
  BUFFER_GROW = 1,
  BUFFER_WRAP = 2,
  BUFFER_FAST = 3,  // Buffer_Fast: bytes only, no alignment
};

// Item types of Write, Read, Peek, Poke and Fill (multi-byte items little-endian).
enum BufferType : int32_t {
  BUFFER_U8 = 1,
  BUFFER_S8 = 2,
  BUFFER_U16 = 3,
  BUFFER_S16 = 4,
  BUFFER_U32 = 5,
  BUFFER_S32 = 6,
  BUFFER_F16 = 7,  // not supported: Write fails, Read skips two bytes and fails
  BUFFER_F32 = 8,
  BUFFER_F64 = 9,
  BUFFER_BOOL = 10,
  BUFFER_STRING = 11,  // the text's bytes and a terminating zero byte
};

// Result codes of Write and Read.
constexpr int kBufferOk = 0;
constexpr int kBufferUnsupportedType = -1;
constexpr int kBufferNoRoom = -2;
constexpr double kBufferReadPastEnd = -3.0;  // the value (not the result) of a read past the end
constexpr int kBufferFastWrongType = -4;

constexpr int32_t kBufferMaxAlignment = 1024;

// Byte width of a type: 1, 1, 2, 2, 4, 4, 2, 4, 8, 1 for types 1 to 10; 0 for strings and
// unknown types.
int32_t Buffer_TypeSize(int32_t type);

class IBuffer {
 public:
  virtual ~IBuffer();

  // 0 written; kBufferUnsupportedType; kBufferNoRoom (kBufferFastWrongType from Buffer_Fast).
  // A string item takes value.text, every other type value.real.
  virtual int Write(int32_t type, const ScriptValue& value) = 0;
  // 0, also past the end where out is the real -3; kBufferUnsupportedType. Every operation
  // with an out value frees what it held first; a string read gives it new text.
  virtual int Read(int32_t type, ScriptValue& out) = 0;
  // Bases: 0 start, 1 relative, 2 end; any other base leaves the position. Returns it.
  virtual int32_t Seek(int32_t base, int32_t offset);
  // Absolute access that neither moves the position nor respects the alignment.
  virtual void Peek(int32_t offset, int32_t type, ScriptValue& out) = 0;
  virtual void Poke(int32_t offset, int32_t type, const ScriptValue& value) = 0;
  // Raw bytes to and from a file of the save area (Load also reads the game's folder).
  virtual bool Save(const char* fileName, int32_t offset, int32_t size);
  virtual bool Load(const char* fileName, int32_t sourceOffset, int32_t size, int32_t destOffset);
  // out becomes a string value (empty on an empty buffer or range).
  virtual void Base64Encode(ScriptValue& out, int32_t offset, int32_t size);
  // Places a zero-filled block of (text length x 3 / 4) + 4 bytes holding the decoded bytes, as
  // CopyFromMemory places bytes. False only for a null text (or a block past the size limit).
  virtual bool Base64Decode(const char* text, int32_t destOffset, int32_t size);
  // Lower-case hexadecimal digests of a byte range; out becomes a string value.
  virtual void MD5(ScriptValue& out, int32_t offset, int32_t size);
  virtual void SHA1(ScriptValue& out, int32_t offset, int32_t size);
  // Keeps the first min(old, new) bytes; the new part is zero. A negative size does nothing.
  virtual void Resize(int32_t newSize);
  // Copies bytes into dest (which may be this buffer); positions do not move.
  virtual void Copy(int32_t sourceOffset, int32_t size, IBuffer* dest, int32_t destOffset);
  // Repeats one encoded value over a range at aligned places, zeroing the gaps.
  virtual void Fill(int32_t offset, int32_t size, int32_t type, const ScriptValue& value,
                    int32_t stride, bool zeroPadding);

  // A null text is stored as the one-byte string 0x04 so that it reads back as null,
  // distinct from the empty text.
  void WriteString(const char* text);
  // A new memory-manager text (the caller frees it), or null for the null marker or at the end.
  char* ReadString();
  // A new memory-manager block with a copy of [offset, offset + count): offset clamped into
  // the buffer, count < 0 meaning to the end, count cut at the end. False when there are no bytes.
  bool ExtractBytes(uint8_t** outData, int32_t* outLength, int32_t offset, int32_t count);
  // Buffer_CopyInto from outside memory, growing a grow or empty buffer to fit.
  bool CopyFromMemory(const uint8_t* data, int32_t length, int32_t sourceOffset, int32_t count,
                      int32_t destOffset);

  uint8_t* GetData() const { return m_pData; }
  int32_t GetSize() const { return m_Size; }
  int32_t GetPosition() const { return m_Position; }
  int32_t GetAlignment() const { return m_Alignment; }
  int32_t GetKind() const { return m_Kind; }
  int32_t GetWrapOffset() const { return m_WrapOffset; }
  bool OwnsMemory() const { return m_OwnsMemory; }
  bool IsWrap() const { return m_Kind == BUFFER_WRAP; }
  bool IsGrow() const { return m_Kind == BUFFER_GROW; }

 protected:
  // Owning: a zero-filled block of size + alignment bytes, data at its first aligned address.
  IBuffer(int32_t size, int32_t kind, int32_t alignment);
  // Over given memory: data is the given address; the memory (a memory-manager block when
  // owned) is released only when owned.
  IBuffer(uint8_t* data, int32_t size, int32_t kind, int32_t alignment, bool owns);
  // Empty: no block, size 0, kind grow, alignment 1.
  IBuffer();
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;

  // Moves the position to the next aligned place, counted from the first byte of the stream.
  void AlignPosition();
  // Wrap buffers: brings the position back inside, counting the completed wraps.
  void WrapPosition();
  // Resizes a grow buffer by doubling until it holds `needed` bytes. False when that cannot fit.
  bool GrowToHold(int64_t needed);

  uint8_t* m_pRawBlock = nullptr;
  int32_t m_BlockSize = 0;
  uint8_t* m_pData = nullptr;
  int32_t m_Size = 0;
  int32_t m_Alignment = 1;
  int32_t m_Kind = BUFFER_GROW;
  int32_t m_Position = 0;
  int32_t m_WrapOffset = 0;  // wrap buffers: completed wraps × size, modulo the alignment
  ScriptValue m_Scratch{};   // carrier of WriteString and ReadString
  bool m_OwnsMemory = true;
};

// kind fixed, grow and wrap, every data type.
class Buffer_Standard : public IBuffer {
 public:
  Buffer_Standard(int32_t size, int32_t kind, int32_t alignment) : IBuffer(size, kind, alignment) {}
  Buffer_Standard(uint8_t* data, int32_t size, int32_t kind, int32_t alignment, bool owns)
      : IBuffer(data, size, kind, alignment, owns) {}
  Buffer_Standard() = default;

  int Write(int32_t type, const ScriptValue& value) override;
  int Read(int32_t type, ScriptValue& out) override;
  void Peek(int32_t offset, int32_t type, ScriptValue& out) override;
  void Poke(int32_t offset, int32_t type, const ScriptValue& value) override;
};

// Kind fast: type 1 only, no alignment, no growth, no wrapping.
class Buffer_Fast : public IBuffer {
 public:
  Buffer_Fast(int32_t size, int32_t kind, int32_t alignment) : IBuffer(size, kind, alignment) {}

  int Write(int32_t type, const ScriptValue& value) override;
  int Read(int32_t type, ScriptValue& out) override;
  void Peek(int32_t offset, int32_t type, ScriptValue& out) override;
  void Poke(int32_t offset, int32_t type, const ScriptValue& value) override;
};

// A new owning buffer: kind 3 makes a Buffer_Fast, any other kind a Buffer_Standard.
// Sizes below 0 count as 0. Destroy it with delete.
IBuffer* Buffer_New(int32_t size, int32_t kind, int32_t alignment);

// The core of Copy, Load and Base64Decode: copies count bytes (count < 0: all of the source)
// from source[sourceOffset] into dest at destOffset. grow resizes dest to fit; a wrapping side
// continues at its start. False when dest or the source bytes are missing or empty.
bool Buffer_CopyInto(IBuffer* dest, const uint8_t* source, int32_t sourceLength,
                     int32_t sourceOffset, int32_t count, int32_t destOffset, bool grow,
                     bool destWraps, bool sourceWraps);
