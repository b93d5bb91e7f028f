// Splitting received bytes into messages: a block that begins with a whole frame header is a
// frame; anything else is one raw message of all the bytes. Every length from the wire is
// checked against the bytes that arrived: a payload that runs past them is handed on as far as
// it arrived and takes the rest of the block (nothing is joined with later reads).
#pragma once
#include <cstddef>
#include <cstdint>

#include "net/socket/Net_Wire.h"

struct NetMessage {
  const uint8_t* payload;
  size_t size;
  size_t step;  // bytes of the block this message takes
};

inline NetMessage NetFrame_Next(const uint8_t* data, size_t length) {
  if (!NetWire::IsFrameHeader(data, length)) return NetMessage{data, length, length};
  size_t arrived = length - NetWire::kFrameHeaderSize;
  uint64_t declared = NetWire::ReadU32(data + 8);
  if (declared >= arrived) return NetMessage{data + NetWire::kFrameHeaderSize, arrived, length};
  size_t size = static_cast<size_t>(declared);
  return NetMessage{data + NetWire::kFrameHeaderSize, size, NetWire::kFrameHeaderSize + size};
}

// True while the bytes could still become a whole frame header.
inline bool NetFrame_MayBeHeader(const uint8_t* data, size_t length) {
  uint8_t header[NetWire::kFrameHeaderSize];
  NetWire::WriteFrameHeader(header, 0);
  size_t compared = length < 8 ? length : 8;
  for (size_t i = 0; i < compared; ++i)
    if (data[i] != header[i]) return false;
  return true;
}

// The length of the leading bytes that hold whole messages; what follows is the start of a frame
// that has not fully arrived and would fit a buffer of `room` bytes (a header cut short, or a
// payload that runs past the bytes). Every byte counts as whole when no such frame ends them.
inline size_t NetFrame_WholeLength(const uint8_t* data, size_t length, size_t room) {
  size_t at = 0;
  while (at < length) {
    const uint8_t* p = data + at;
    size_t left = length - at;
    if (left < NetWire::kFrameHeaderSize) return NetFrame_MayBeHeader(p, left) ? at : length;
    if (!NetWire::IsFrameHeader(p, left)) return length;  // raw bytes take the rest
    uint64_t size = NetWire::kFrameHeaderSize + static_cast<uint64_t>(NetWire::ReadU32(p + 8));
    if (size > left) return size <= room ? at : length;
    at += static_cast<size_t>(size);
  }
  return length;
}
