// The connection protocol's wire values: the 12-byte frame header, the handshake messages and
// the debugger's command header. Every word is little-endian and read or written byte by byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace NetWire {

inline uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline void WriteU32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

// Frame header: magic, header size, payload length.
constexpr uint32_t kFrameMagic = 0xDEADC0DEu;
constexpr uint32_t kFrameHeaderSize = 12;
// The largest payload a frame may carry; also keeps 12 + length inside 32 bits.
constexpr uint32_t kMaxFramePayload = 64u * 1024u * 1024u;

// Handshake: the server greets with 18 bytes (17 characters and a zero), the client says hello
// in 16 bytes (a debugger client in the first 12 of them), the server answers in 12. Every peer of
// the system uses these same values.
constexpr char kGreeting[18] = "Runner-Connect-01";
constexpr size_t kGreetingSize = 18;
constexpr uint32_t kHelloWord1 = 0x4F4C4548u;  // "HELO"
constexpr uint32_t kHelloWord2 = 0x00010000u;
constexpr size_t kHelloSize = 16;
constexpr size_t kHelloWordsSize = 12;  // the words a server checks; a game's hello adds a zero word
constexpr uint32_t kAnswerWord1 = 0x4E4B4341u;  // "ACKN"
constexpr uint32_t kAnswerWord2 = 0x00010000u;
constexpr size_t kAnswerSize = 12;

// Debugger commands: magic, header size 44, command number, argument word, ...
constexpr uint32_t kDebugMagic = 0xBE11C0DEu;
constexpr uint32_t kDebugCommandSize = 44;

// True when the block holds at least a whole 12-byte header starting with the frame magic.
inline bool IsFrameHeader(const uint8_t* data, size_t length) {
  return length >= kFrameHeaderSize && ReadU32(data) == kFrameMagic && ReadU32(data + 4) == kFrameHeaderSize;
}

inline bool IsDebugCommand(const uint8_t* data, size_t length) {
  return length >= 8 && ReadU32(data) == kDebugMagic && ReadU32(data + 4) == kDebugCommandSize;
}

inline void WriteFrameHeader(uint8_t* p, uint32_t payloadLength) {
  WriteU32(p, kFrameMagic);
  WriteU32(p + 4, kFrameHeaderSize);
  WriteU32(p + 8, payloadLength);
}

inline void WriteHello(uint8_t* p) {
  WriteU32(p, kHelloWord1);
  WriteU32(p + 4, kHelloWord2);
  WriteU32(p + 8, static_cast<uint32_t>(kHelloSize));
  WriteU32(p + 12, 0);
}

inline bool IsHello(const uint8_t* data, size_t length) {
  return length >= kHelloWordsSize && ReadU32(data) == kHelloWord1 && ReadU32(data + 4) == kHelloWord2 &&
         ReadU32(data + 8) == kHelloSize;
}

inline bool IsAnswer(const uint8_t* data, size_t length) {
  return length >= kAnswerSize && ReadU32(data) == kAnswerWord1 && ReadU32(data + 4) == kAnswerWord2 &&
         ReadU32(data + 8) == kAnswerSize;
}

inline bool IsGreeting(const uint8_t* data, size_t length) {
  return length == kGreetingSize && std::memcmp(data, kGreeting, kGreetingSize) == 0;
}

// True while the bytes so far could still be the start of a greeting.
inline bool MayBeGreeting(const uint8_t* data, size_t length) {
  return std::memcmp(data, kGreeting, length < kGreetingSize ? length : kGreetingSize) == 0;
}

}  // namespace NetWire
