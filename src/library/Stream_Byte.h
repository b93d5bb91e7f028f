// A growable block of bytes with one read/write position: scratch serialisation memory for the
// data structures' text forms and whole-file readers.
#pragma once
#include <cstdint>

class CByteStream {
 public:
  explicit CByteStream(int64_t capacity = 0);
  ~CByteStream();
  CByteStream(const CByteStream&) = delete;
  CByteStream& operator=(const CByteStream&) = delete;

  void SetPosition(int64_t position) { m_position = position; }
  int64_t GetPosition() const { return m_position; }
  int64_t GetSize() const { return m_capacity; }
  uint8_t* GetData() const { return m_data; }
  int64_t BytesLeft() const;  // 0 when the position is outside the data

  int64_t Seek(int64_t offset, int whence);
  int32_t Write(const void* bytes, int32_t length);
  void WriteInt(int32_t value);
  void WriteDouble(double value);
  void WriteString(const char* text);
  int32_t Read(void* destination, int32_t length);
  int32_t ReadBlock(void* destination, int32_t length) { return Read(destination, length); }
  // 0 when the value does not lie whole inside the data (the position then moves to the end).
  int32_t ReadInt();
  double ReadDouble();
  char* ReadString();  // memory-manager text or null

  // Bytes 0 to position-1 as upper-case hex; *out is null when the position is 0 or less.
  int64_t ToHex(char** out) const;
  void FromHex(const char* text);
  int64_t CopyFrom(CByteStream* source, int64_t size, bool attach);
  // The whole file (save area first, then the game's folder) after its first `skip` bytes;
  // false when neither has it or skip is negative or past its end. The position stays.
  bool LoadFile(const char* name, int64_t skip);
  void Free();
  static void Delete(CByteStream* stream);

  // Replaces bytes start..start+count-1 (count <= 0: to the end) by their table entries.
  void Unscramble(uint32_t seed, int64_t start = 0, int64_t count = 0);
  // table[scrambled byte] = original byte; the scrambler uses the inverse permutation.
  static void BuildUnscrambleTable(uint32_t seed, uint8_t table[256]);

 private:
  bool MakeRoom(int64_t length);

  bool m_external = false;
  int64_t m_capacity = 0;
  int64_t m_position = 0;
  uint8_t* m_data = nullptr;
};
