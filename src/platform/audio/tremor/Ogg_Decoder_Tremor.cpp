// The Ogg Vorbis decoder over Tremor (the fixed-point decoder) and libogg.
#include <tremor/ivorbisfile.h>

#include <new>

#include "platform/audio/Ogg_Decoder.h"

namespace OggDecoder {

// Stream has to outlive every decoder call, because libvorbisfile state lives inside it by value.
struct Stream {
  OggVorbis_File file;
};

// On success the decoder takes over the FILE and Close later closes it; on failure the caller
// still owns it. The error is written only on failure.
Stream* OpenFile(FILE* file, int* error) {
  Stream* stream = new (std::nothrow) Stream();
  if (!stream) {
    if (error) *error = OV_EFAULT;
    return nullptr;
  }
  int result = ov_open(file, &stream->file, nullptr, 0);
  if (result < 0) {
    if (error) *error = result;
    // A plain delete is enough, since a failed ov_open leaves no decoder state to clear.
    delete stream;
    return nullptr;
  }
  return stream;
}

Stream* OpenCallbacks(void* source, const Callbacks& callbacks, int* error) {
  Stream* stream = new (std::nothrow) Stream();
  if (!stream) {
    if (error) *error = OV_EFAULT;
    return nullptr;
  }
  ov_callbacks tremor;
  tremor.read_func = callbacks.read;
  tremor.seek_func = callbacks.seek;
  tremor.close_func = callbacks.close;
  tremor.tell_func = callbacks.tell;
  int result = ov_open_callbacks(source, &stream->file, nullptr, 0, tremor);
  if (result < 0) {
    if (error) *error = result;
    delete stream;
    return nullptr;
  }
  return stream;
}

int Channels(const Stream* stream) {
  // ov_info takes a non-const pointer; -1 asks for the logical stream now being decoded.
  vorbis_info* info = ov_info(const_cast<OggVorbis_File*>(&stream->file), -1);
  return info ? info->channels : 0;
}

int Rate(const Stream* stream) {
  vorbis_info* info = ov_info(const_cast<OggVorbis_File*>(&stream->file), -1);
  return info ? static_cast<int>(info->rate) : 0;
}

// One call may deliver fewer bytes than asked; 0 marks the end and a negative value an error or a
// gap.
long Read(Stream* stream, void* buffer, int length) {
  int section = 0;
  return ov_read(&stream->file, static_cast<char*>(buffer), length, &section);
}

// The position counts bytes of the compressed file, not samples.
int RawSeek(Stream* stream, int64_t position) { return ov_raw_seek(&stream->file, position); }

int64_t PcmTotal(Stream* stream) { return ov_pcm_total(&stream->file, -1); }

void Close(Stream* stream) {
  if (!stream) return;
  // This must precede the delete: it closes the source and frees buffers reached through the file
  // member.
  ov_clear(&stream->file);
  delete stream;
}

}  // namespace OggDecoder
