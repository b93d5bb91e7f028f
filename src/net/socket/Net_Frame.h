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
