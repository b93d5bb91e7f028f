// An Ogg Vorbis decoder giving 16-bit little-endian PCM, over a file or over the caller's own read
// callbacks (for sounds held in memory).
#pragma once
#include <cstdint>
#include <cstdio>

namespace OggDecoder {

// The caller's byte source: the same contract as stdio (read returns the elements read, seek
// returns 0 or -1 with SEEK_SET/SEEK_CUR/SEEK_END, tell returns the position).
struct Callbacks {
  size_t (*read)(void* destination, size_t size, size_t count, void* source);
  int (*seek)(void* source, int64_t offset, int whence);
  int (*close)(void* source);
  long (*tell)(void* source);
};

// Result codes of the decoder.
constexpr int kHole = -3;  // a gap in the data: the read goes on after it

struct Stream;

// Opens a decoder over an open file, which the stream then owns (closed by Close). Null with
// *error set on failure; the file is then still the caller's.
Stream* OpenFile(FILE* file, int* error);
Stream* OpenCallbacks(void* source, const Callbacks& callbacks, int* error);
int Channels(const Stream* stream);
int Rate(const Stream* stream);
// Bytes of PCM read (> 0), 0 at the end of the stream, or a negative decoder error.
long Read(Stream* stream, void* buffer, int length);
// Rewinds to a raw byte position; 0 or a negative decoder error.
int RawSeek(Stream* stream, int64_t position);
// The stream's length in sample frames, negative when unknown.
int64_t PcmTotal(Stream* stream);
void Close(Stream* stream);

}  // namespace OggDecoder
