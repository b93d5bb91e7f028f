/*
 * Saves the game-side input to a file as one fixed-size record per step, and reads such records
 * back to drive a later run. IO_RecordFrame encodes IO_GameState into a local buffer and writes
 * it; IO_PlaybackFrame reads one record and decodes it over the same state. Both do nothing unless
 * IO_OpenRecordFile has opened a file in the matching mode. The records carry no header or
 * version, so encoder and decoder must visit the same fields in the same order and widths.
 */
#include "input/IO_Record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Console_Log.h"
#include "input/IO_Input.h"

namespace {

FILE* g_file = nullptr;
std::string g_fileName;
bool g_recording = false;
bool g_playingBack = false;
bool g_writeFailed = false;  // said once: the recording ends at the first record lost

// Writes at a moving pointer with no bounds check, so the caller must supply room for
// kInputRecordSize bytes. Shifting the bytes out one by one keeps the file little-endian on any
// host.
class Writer {
 public:
  explicit Writer(uint8_t* out) : m_out(out) {}
  void U16(uint16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Bytes(b, 2);
  }
  void I32(int32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(static_cast<uint32_t>(v) >> 24)};
    Bytes(b, 4);
  }
  void Bytes(const void* p, size_t n) {
    std::memcpy(m_out, p, n);
    m_out += n;
  }

 private:
  uint8_t* m_out;
};

class Reader {
 public:
  explicit Reader(const uint8_t* in) : m_in(in) {}
  uint16_t U16() {
    auto v = static_cast<uint16_t>(m_in[0] | (m_in[1] << 8));
    Skip(2);
    return v;
  }
  int32_t I32() {
    // The top byte is widened to unsigned first, since shifting 0x80 or more by 24 does not fit a
    // signed int. FF FF FF FF reads back as -1.
    uint32_t v = m_in[0] | (m_in[1] << 8) | (m_in[2] << 16) | (static_cast<uint32_t>(m_in[3]) << 24);
    Skip(4);
    return static_cast<int32_t>(v);
  }
  void Bytes(void* p, size_t n) {
    std::memcpy(p, m_in, n);
    Skip(n);
  }

 private:
  void Skip(size_t n) { m_in += n; }
  const uint8_t* m_in;
};

}  // namespace

// The sizes add up to 2052 bytes of characters, 8 for the two keys, 768 for the key arrays, 95 for
// the five mouse devices and 16 for the positions: 2939. A change here needs the same change in
// IO_DecodeFrame and kInputRecordSize.
void IO_EncodeFrame(uint8_t* record) {
  GameInputState& s = IO_GameState();
  Writer w(record);
  w.U16(s.lastChar);
  for (char16_t unit : s.typedText) w.U16(static_cast<uint16_t>(unit));
  w.I32(s.lastKey);
  w.I32(s.currentKey);
  w.Bytes(s.held, kKeyCount);
  w.Bytes(s.released, kKeyCount);
  w.Bytes(s.pressed, kKeyCount);
  // Mouse data is grouped by field across the devices, not device by device, and a device's own x
  // and y are not recorded.
  for (MouseDeviceState& m : s.mouse) w.I32(m.lastButton);
  for (MouseDeviceState& m : s.mouse) w.I32(m.currentButton);
  for (MouseDeviceState& m : s.mouse) w.Bytes(m.held, kMouseButtons);
  for (MouseDeviceState& m : s.mouse) w.Bytes(m.released, kMouseButtons);
  for (MouseDeviceState& m : s.mouse) w.Bytes(m.pressed, kMouseButtons);
  for (MouseDeviceState& m : s.mouse) w.Bytes(&m.wheelUp, 1);
  for (MouseDeviceState& m : s.mouse) w.Bytes(&m.wheelDown, 1);
  w.I32(s.cursorScreenX);
  w.I32(s.cursorScreenY);
  w.I32(s.windowMouseX);
  w.I32(s.windowMouseY);
}

void IO_DecodeFrame(const uint8_t* record) {
  GameInputState& s = IO_GameState();
  Reader r(record);
  s.lastChar = r.U16();
  for (char16_t& unit : s.typedText) unit = static_cast<char16_t>(r.U16());
  s.typedText[kTypedTextCapacity - 1] = 0;  // the text stays terminated whatever the file holds
  s.lastKey = r.I32();
  s.currentKey = r.I32();
  r.Bytes(s.held, kKeyCount);
  r.Bytes(s.released, kKeyCount);
  r.Bytes(s.pressed, kKeyCount);
  for (MouseDeviceState& m : s.mouse) m.lastButton = r.I32();
  for (MouseDeviceState& m : s.mouse) m.currentButton = r.I32();
  for (MouseDeviceState& m : s.mouse) r.Bytes(m.held, kMouseButtons);
  for (MouseDeviceState& m : s.mouse) r.Bytes(m.released, kMouseButtons);
  for (MouseDeviceState& m : s.mouse) r.Bytes(m.pressed, kMouseButtons);
  for (MouseDeviceState& m : s.mouse) r.Bytes(&m.wheelUp, 1);
  for (MouseDeviceState& m : s.mouse) r.Bytes(&m.wheelDown, 1);
  s.cursorScreenX = r.I32();
  s.cursorScreenY = r.I32();
  s.windowMouseX = r.I32();
  s.windowMouseY = r.I32();
}

void IO_OpenRecordFile(bool record, bool playback, const std::string& fileName) {
  IO_CloseRecordFile();
  g_playingBack = playback;
  // The mode flags follow the request, not the outcome: they stay set after an empty name or a
  // failed open, and the null g_file then keeps the frame calls idle.
  g_recording = record && !playback;
  if ((!g_recording && !g_playingBack) || fileName.empty()) return;
  g_file = std::fopen(fileName.c_str(), g_playingBack ? "rbe" : "w+be");
  g_fileName = fileName;
  g_writeFailed = false;
  // Without buffering, each record reaches the system as it is written, so a crash does not take
  // earlier steps with it.
  if (g_file) std::setvbuf(g_file, nullptr, _IONBF, 0);
  else if (g_recording) g_pConsoleOutput->Log("Cannot record to %s: %s\n", fileName.c_str(), std::strerror(errno));
}

void IO_CloseRecordFile() {
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
  g_recording = g_playingBack = false;
}

bool IO_IsRecording() { return g_recording; }
bool IO_IsPlayingBack() { return g_playingBack; }

void IO_RecordFrame() {
  if (!g_file || !g_recording) return;
  uint8_t record[kInputRecordSize];
  IO_EncodeFrame(record);
  // The write comes first in the condition, so it is attempted on every call; the flag gates only
  // the message.
  if ((std::fwrite(record, 1, sizeof record, g_file) != sizeof record || std::fflush(g_file) != 0) && !g_writeFailed) {
    g_writeFailed = true;
    g_pConsoleOutput->Log("Error writing the recording %s: %s\n", g_fileName.c_str(), std::strerror(errno));
  }
}

// Once the records run out, the game state is left as it was and IO_IsPlayingBack still returns
// true.
void IO_PlaybackFrame() {
  if (!g_file || !g_playingBack) return;
  uint8_t record[kInputRecordSize];
  // A short last record is treated as the end of the file rather than applied in part.
  if (std::fread(record, 1, sizeof record, g_file) != sizeof record) return;
  IO_DecodeFrame(record);
}
