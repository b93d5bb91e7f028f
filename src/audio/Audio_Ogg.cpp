/*
 * Plays Ogg Vorbis sounds by streaming them on worker threads, and decodes others whole into one
 * device buffer. A request is left as a command on the source's channel; the worker takes it on
 * its next pass, opens a decoder and keeps two buffers filled and queued until the data ends. It
 * then clears the channel's active flag, by which Update knows to release the voice. Commands and
 * messages cross threads under a per-thread mutex, while decoding runs outside it. COggAudio::Init
 * must precede the requests.
 */
#include "audio/Audio_Ogg.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

#include "audio/Audio_Main.h"
#include "audio/Audio_Sound.h"
#include "core/Console_Log.h"
#include "platform/audio/Audio_Device.h"

namespace {

constexpr size_t kMessageCapacity = 2047;
// A sound decoded whole at load may not exceed this (about 25 minutes of 44.1 kHz stereo).
constexpr int64_t kMaxDecodedBytes = int64_t{256} << 20;

// Follows fread: the result counts whole items, though the bytes of a last partial item are
// consumed too. With size 4, count 10 and 10 bytes left, it copies 10 bytes and returns 2.
size_t MemoryRead(void* destination, size_t size, size_t count, void* source) {
  auto* memory = static_cast<OggMemorySource*>(source);
  if (size == 0 || count == 0 || memory->position >= memory->length) return 0;
  size_t left = memory->length - memory->position;
  size_t wanted = count > std::numeric_limits<size_t>::max() / size ? std::numeric_limits<size_t>::max() : size * count;
  size_t bytes = wanted < left ? wanted : left;
  std::memcpy(destination, memory->data + memory->position, bytes);
  memory->position += bytes;
  return bytes / size;
}

int MemorySeek(void* source, int64_t offset, int whence) {
  auto* memory = static_cast<OggMemorySource*>(source);
  int64_t length = static_cast<int64_t>(memory->length);
  int64_t base = 0;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(memory->position); break;
    case SEEK_END: base = length; break;
    default: return -1;
  }
  // Positions before the start are refused; positions past the end stop at the end.
  if ((offset < 0 && offset < -base) || (offset > 0 && offset > length - base)) {
    // Passing the end still reports failure: at position 90 of 100, a SEEK_CUR of 20 moves to 100
    // and returns -1. A seek before the start leaves the position alone.
    if (offset > 0) memory->position = memory->length;
    return -1;
  }
  memory->position = static_cast<size_t>(base + offset);
  return 0;
}

int MemoryClose(void*) { return 0; }

long MemoryTell(void* source) { return static_cast<long>(static_cast<OggMemorySource*>(source)->position); }

void LogDeviceError(const char* label) {
  int error = AudioDevice::GetError();
  if (error != 0) g_pConsoleOutput->Log("OpenAL error: %d (%s)\n", error, label);
}

}  // namespace

const OggDecoder::Callbacks kOggMemoryCallbacks = {MemoryRead, MemorySeek, MemoryClose, MemoryTell};

// ---- the worker thread ----

namespace {

// Clears a channel's active flag, unless the main thread has meanwhile asked for something new.
void EndChannel(COggThread& thread, SOggChannel& channel) {
  // PlaySound posts its command and raises active under this same lock. Clearing active over a
  // command not yet taken would let Update release the voice of the new play.
  std::lock_guard<std::mutex> lock(thread.mutex);
  if (channel.command == 0) channel.active.store(0);
}

}  // namespace

// Runs before the worker exists, so it fills in the channels without the lock. Channel i serves
// source index + i * stride, the stride being the thread count: thread 2 of 3 gets sources 2, 5
// and 8.
bool COggThread::Init(int32_t index, int32_t stride, int32_t channelCount, int32_t sourceCount, StreamDevice& device) {
  threadIndex = index;
  m_device = &device;
  m_messages.clear();
  m_stopRequested = false;
  started = false;
  // Built at full size and not grown afterwards: SOggChannel holds an atomic and cannot be moved,
  // and GetChannel hands out pointers to the elements.
  channels = std::vector<SOggChannel>(static_cast<size_t>(channelCount));
  m_decode.assign(kOggFillBytes, 0);
  m_commands.assign(static_cast<size_t>(channelCount), 0);
  for (int32_t i = 0; i < channelCount; ++i) {
    SOggChannel& channel = channels[static_cast<size_t>(i)];
    channel.sourceIndex = index + i * stride;
    // The channel total is rounded up to the thread count: the last channels may have no source.
    channel.usable = channel.sourceIndex < sourceCount;
    if (!channel.usable) continue;
    channel.source = Audio_SourceHandle(channel.sourceIndex);
    LogDeviceError("SOggChannel before alGenBuffers");
    channel.buffersMade = AudioDevice::GenBuffers(2, channel.buffers);
    LogDeviceError("SOggChannel alGenBuffers");
  }
  try {
    m_thread = std::thread(&COggThread::Loop, this);
  } catch (const std::system_error& error) {
    g_pConsoleOutput->Log("Error %d creating ogg thread\n", error.code().value());
    FreeChannels();
    return false;
  }
  started = true;
  return true;
}

// The worker must have ended or never started, because Loop uses these vectors without the lock.
// Its closing pass has by then unqueued the buffers, as OpenAL requires before deletion.
void COggThread::FreeChannels() {
  for (SOggChannel& channel : channels) {
    if (channel.buffersMade) AudioDevice::DeleteBuffers(2, channel.buffers);
    channel.buffersMade = false;
  }
  channels.clear();
  m_decode.clear();
  m_commands.clear();
}

void COggThread::Stop() {
  if (!started) return;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Set under the mutex that Loop's wait uses, so the wake-up cannot slip between its check and
    // its sleep. The join must come before FreeChannels.
    m_stopRequested = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
  FreeChannels();
  started = false;
}

// Takes the lock itself, so the caller must not hold it. Text beyond the capacity is dropped: with
// 2000 characters collected, 47 more fit.
void COggThread::AddMessage(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(mutex);
  size_t room = kMessageCapacity - std::min(kMessageCapacity, m_messages.size());
  m_messages.append(text, std::min(room, std::strlen(text)));
}

void COggThread::PrintMessages() {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(mutex);
    text.swap(m_messages);
  }
  if (!text.empty()) g_pConsoleOutput->Log("(%d): %s", threadIndex, text.c_str());
}

// Each pass takes the commands, handles the channels, then sleeps out the rest of about 16 ms. A
// new command does not wake it, so a play or stop can wait for the next pass.
void COggThread::Loop() {
  using Clock = std::chrono::steady_clock;
  for (;;) {
    Clock::time_point start = Clock::now();
    bool stop;
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = m_stopRequested;
      // Taking a command leaves 0 behind, which is how EndChannel tells a later request from this
      // one. The work below uses the copies, so decoding does not block the main thread.
      for (size_t i = 0; i < channels.size(); ++i) {
        m_commands[i] = channels[i].command;
        if (channels[i].command != 0) channels[i].sound = channels[i].pendingSound;
        channels[i].command = 0;
      }
    }
    if (stop) break;
    for (size_t i = 0; i < channels.size(); ++i) {
      SOggChannel& channel = channels[i];
      uint8_t command = m_commands[i];
      if (!channel.usable || (command == 0 && channel.state == 0)) continue;
      // On a lost device every source stops as soon as it is played: nothing is decoded for it.
      // Asked for each channel, so that a loss during a pass stops the rest of it too.
      const bool lost = !m_device->IsConnected();
      // A new play on a busy channel stops the old stream without ending the channel: active must
      // stay 1 for the new sound.
      if (((command & kOggPlay) || command == kOggStop || lost) && channel.state != 0) StopChannel(channel);
      // The stream is silent only now: until here its source still plays, so the voice may not
      // be released (and its source reused) before.
      if (command == kOggStop || lost) EndChannel(*this, channel);
      if ((command & kOggPlay) && !lost) StartChannel(channel, (command & kOggLoop) != 0);
      if (channel.state != 0) ServiceChannel(channel, channel.state == 2);
    }
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    long long sleepMs = 16 - static_cast<long long>(elapsed / 1000);
    // A stop request ends the wait, so that shutting down never sleeps out the period.
    if (sleepMs > 0) {
      std::unique_lock<std::mutex> lock(mutex);
      m_wake.wait_for(lock, std::chrono::milliseconds(sleepMs), [this] { return m_stopRequested; });
    }
  }
  // Streams are stopped here, on the worker, so that the decoders are closed and the buffers off
  // their sources before Stop frees the channels.
  for (SOggChannel& channel : channels) {
    if (channel.state != 0) StopChannel(channel);
    channel.active.store(0);
  }
}

// Fills one buffer with up to 32768 bytes, about 186 ms of 44.1 kHz stereo, and returns the size;
// 0 means nothing to queue. A looping stream carries on across its end within the buffer: with
// 10000 bytes left, 22768 follow from the start.
int32_t COggThread::Fill(SOggChannel& channel, uint32_t buffer, bool loop) {
  int32_t filled = 0;
  bool sinceRewind = false;  // bytes came since the last rewind
  // Tells a first rewind from a fruitless one: a stream already at its end when the call starts
  // has given no bytes, yet must rewind once.
  bool rewound = false;
  while (filled < kOggFillBytes) {
    long result = OggDecoder::Read(channel.decoder, m_decode.data() + filled, kOggFillBytes - filled);
    if (result == OggDecoder::kHole) continue;  // a gap in the data: read on
    if (result < 0) {
      AddMessage("ov_read error: %ld\n", result);
      return 0;
    }
    if (result > 0) {
      filled += static_cast<int32_t>(result);
      sinceRewind = true;
      continue;
    }
    // End of the stream. A looping stream that gave nothing since its last rewind has no audio
    // at all and ends instead of rewinding forever.
    if (!loop || (rewound && !sinceRewind)) break;
    int seek = OggDecoder::RawSeek(channel.decoder, 0);
    if (seek != 0) {
      AddMessage("ov_raw_seek error %d\n", seek);
      break;
    }
    rewound = true;
    sinceRewind = false;
  }
  if (filled > 0) m_device->BufferData16(buffer, channel.channels, m_decode.data(), static_cast<size_t>(filled), channel.rate);
  return filled;
}

void COggThread::StartChannel(SOggChannel& channel, bool loop) {
  CAudioSound* sound = channel.sound;
  int error = 0;
  channel.decoder = nullptr;
  if (!sound) {
    EndChannel(*this, channel);
    return;
  }
  if (sound->streamedFromFile) {
    FILE* file = std::fopen(sound->filePath.c_str(), "rbe");
    if (!file) {
      AddMessage("Could not open Ogg file %s\n", sound->filePath.c_str());
    } else {
      channel.decoder = OggDecoder::OpenFile(file, &error);
      if (!channel.decoder) {
        std::fclose(file);
        AddMessage("ov_open error %d\n", error);
      }
    }
  } else {
    // The bytes are borrowed, not copied, so the sound's data must stay in place until the channel
    // stops.
    channel.memory = OggMemorySource{sound->data, static_cast<size_t>(sound->dataLength > 0 ? sound->dataLength : 0), 0};
    channel.decoder = OggDecoder::OpenCallbacks(&channel.memory, kOggMemoryCallbacks, &error);
    if (!channel.decoder) AddMessage("ov_open_callbacks error %d\n", error);
  }
  if (!channel.decoder) {
    EndChannel(*this, channel);
    return;
  }
  channel.channels = OggDecoder::Channels(channel.decoder);
  channel.rate = OggDecoder::Rate(channel.decoder);
  if (channel.channels < 1 || channel.channels > 2 || channel.rate <= 0) {
    AddMessage("Ogg stream with %d channels at %d Hz cannot be played\n", channel.channels, channel.rate);
    OggDecoder::Close(channel.decoder);
    channel.decoder = nullptr;
    EndChannel(*this, channel);
    return;
  }
  // Set before the first Fill, because StopChannel returns early in state 0 and would leave the
  // decoder open if no audio came.
  channel.state = loop ? 2 : 1;
  // OpenAL refuses to queue onto a source that holds a static buffer, and a looping source does
  // not report its queued buffers as processed. Both settings are therefore cleared, and Fill does
  // the looping.
  m_device->SetBuffer(channel.source, 0);
  if (int e = m_device->GetError()) AddMessage("AL Error %x detaching buffer", e);
  m_device->SetLooping(channel.source, false);
  if (int e = m_device->GetError()) AddMessage("AL Error %x set looping to false", e);
  if (Fill(channel, channel.buffers[0], loop) > 0) {
    // A one-shot sound of 40000 bytes gives 32768 and 7232 and queues both buffers; one of 20000
    // leaves the second Fill empty and queues one.
    int queued = Fill(channel, channel.buffers[1], loop) > 0 ? 2 : 1;
    m_device->QueueBuffers(channel.source, queued, channel.buffers);
    m_device->Play(channel.source);
  } else {
    StopChannel(channel);
    EndChannel(*this, channel);
  }
}

// Refills come before the state check, so a source that ran dry restarts with fresh data. Once a
// Fill gives nothing, state 3 lets the buffer still queued play out, and the channel ends when the
// source stops.
void COggThread::ServiceChannel(SOggChannel& channel, bool loop) {
  int processed = m_device->BuffersProcessed(channel.source);
  for (int i = 0; i < processed; ++i) {
    uint32_t buffer = 0;
    m_device->UnqueueBuffers(channel.source, 1, &buffer);
    if (channel.state == 3 || Fill(channel, buffer, loop) == 0) {
      channel.state = 3;
    } else {
      m_device->QueueBuffers(channel.source, 1, &buffer);
    }
  }
  if (m_device->GetState(channel.source) == AudioDevice::SourceState::Stopped) {
    // Stopped with more to play, it ran dry and restarts; unless the device was lost, which
    // stopped it for good.
    if (channel.state != 3 && m_device->IsConnected()) {
      m_device->Play(channel.source);
    } else {
      StopChannel(channel);
      EndChannel(*this, channel);
    }
  }
}

// Stopping marks the queued buffers as processed, so they can be unqueued and later refilled.
// Clearing active is left to the caller, since a replacing play must keep it set.
void COggThread::StopChannel(SOggChannel& channel) {
  if (channel.state == 0) return;
  m_device->Stop(channel.source);
  int queued = m_device->BuffersQueued(channel.source);
  for (int i = 0; i < queued && i < 2; ++i) {
    uint32_t buffer = 0;
    m_device->UnqueueBuffers(channel.source, 1, &buffer);
  }
  OggDecoder::Close(channel.decoder);
  channel.decoder = nullptr;
  channel.state = 0;
}

// ---- the streamer ----

void COggAudio::Init(int32_t threadCount, int32_t sourceCount, int32_t musicSourceIndex) {
  m_threadCount = threadCount > 0 ? threadCount : 1;
  m_sourceCount = sourceCount;
  // Rounded up so that each thread has equally many channels: 8 sources on 3 threads give 9, three
  // apiece, and the one for index 8 is unusable.
  m_channelTotal = (sourceCount + m_threadCount - 1) / m_threadCount * m_threadCount;
  m_musicSourceIndex = musicSourceIndex;
  m_musicChannel = nullptr;
  m_threads.clear();
  for (int32_t i = 0; i < m_threadCount; ++i) m_threads.push_back(std::make_unique<COggThread>());
}

// With 3 threads, source 7 belongs to thread 7 % 3 = 1, channel 7 / 3 = 2, matching the 1 + 2 * 3
// of COggThread::Init.
SOggChannel* COggAudio::GetChannel(int32_t source, COggThread** thread) {
  if (source < 0 || source >= m_sourceCount || m_threads.empty()) return nullptr;
  COggThread& owner = *m_threads[static_cast<size_t>(source % m_threadCount)];
  static StreamDevice systemDevice;
  if (!owner.started && !owner.Init(source % m_threadCount, m_threadCount, m_channelTotal / m_threadCount,
                                    m_sourceCount, m_device ? *m_device : systemDevice))
    return nullptr;
  SOggChannel* channel = &owner.channels[static_cast<size_t>(source / m_threadCount)];
  if (source == m_musicSourceIndex) m_musicChannel = channel;
  if (thread) *thread = &owner;
  return channel;
}

// True means the request was accepted, not that it will sound: the worker opens the stream later
// and shows a failure by clearing active. A command not yet taken is replaced.
bool COggAudio::PlaySound(int32_t source, CAudioSound* sound, bool loop) {
  if (!sound) return false;
  if (sound->streamedFromFile && sound->filePath.empty()) {
    g_pConsoleOutput->Log("COggAudio::PlaySound- could not find audio file for sound %s\n", sound->fileName.c_str());
    return false;
  }
  COggThread* thread = nullptr;
  SOggChannel* channel = GetChannel(source, &thread);
  if (!channel) return false;
  std::lock_guard<std::mutex> lock(thread->mutex);
  channel->command = loop ? (kOggPlay | kOggLoop) : kOggPlay;
  channel->pendingSound = sound;
  // Raised here rather than by the worker, or an Update before the next pass would see 0 and
  // release the voice.
  channel->active.store(1);
  return true;
}

void COggAudio::StopSound(int32_t source) {
  COggThread* thread = nullptr;
  SOggChannel* channel = GetChannel(source, &thread);
  if (!channel) return;
  std::lock_guard<std::mutex> lock(thread->mutex);
  // Overwrites the whole byte, which cancels a play not yet taken and keeps Loop's exact
  // comparison with kOggStop valid.
  channel->command = kOggStop;
}

void COggAudio::PauseSound(int32_t source) {
  COggThread* thread = nullptr;
  SOggChannel* channel = GetChannel(source, &thread);
  if (!channel) return;
  AudioDevice::SourceState state = AudioDevice::GetState(channel->source);
  if (state == AudioDevice::SourceState::Playing) {
    AudioDevice::Pause(channel->source);
  } else if (state != AudioDevice::SourceState::Paused) {
    std::lock_guard<std::mutex> lock(thread->mutex);
    if (channel->command & kOggPlay) channel->command |= kOggPaused;
  }
}

void COggAudio::ResumeSound(int32_t source) {
  COggThread* thread = nullptr;
  SOggChannel* channel = GetChannel(source, &thread);
  if (!channel) return;
  AudioDevice::SourceState state = AudioDevice::GetState(channel->source);
  if (state == AudioDevice::SourceState::Paused) {
    AudioDevice::Play(channel->source);
  } else if (state != AudioDevice::SourceState::Playing) {
    std::lock_guard<std::mutex> lock(thread->mutex);
    if (channel->command & kOggPlay) channel->command &= static_cast<uint8_t>(~kOggPaused);
  }
}

void COggAudio::Update(std::vector<CAudioVoice*>& voices, CAudioVoice* musicVoice) {
  for (auto& thread : m_threads) {
    if (!thread->started) continue;
    thread->PrintMessages();
    for (SOggChannel& channel : thread->channels) {
      // Source indices rise within a thread, so after the first one out of range the rest are too.
      if (!channel.usable || channel.sourceIndex >= static_cast<int32_t>(voices.size())) break;
      CAudioVoice* voice = voices[static_cast<size_t>(channel.sourceIndex)];
      if (voice && voice->active && voice->streamed && channel.active.load() == 0) Audio_ReleaseVoice(voice);
    }
  }
  if (musicVoice && musicVoice->active && musicVoice->streamed && m_musicChannel &&
      m_musicChannel->active.load() == 0)
    Audio_ReleaseVoice(musicVoice);
}

void COggAudio::SetDevice(StreamDevice* device) { m_device = device; }

void COggAudio::Quit() {
  // Stopping a thread still uses its sources and deletes its buffers, so the device must be up.
  // Later requests fail until Init, as GetChannel finds no threads.
  for (auto& thread : m_threads) thread->Stop();
  m_threads.clear();
  m_musicChannel = nullptr;
}

COggAudio& Audio_OggStreamer() {
  static COggAudio streamer;
  return streamer;
}

// ---- whole decoding ----

namespace {

// Decodes up to `room` bytes of the stream into `to`; the number of bytes decoded.
int64_t DecodeInto(OggDecoder::Stream* stream, uint8_t* to, int64_t room) {
  int64_t done = 0;
  while (done < room) {
    int64_t want = room - done;
    long result = OggDecoder::Read(stream, to + done, static_cast<int>(want < kOggFillBytes ? want : kOggFillBytes));
    if (result == OggDecoder::kHole) continue;
    if (result < 0) g_pConsoleOutput->Log("ov_read error: %ld\n", result);
    if (result < 1) break;
    done += result;
  }
  return done;
}

// The stream decoded straight into the device's storage, and how much it gave (-1 before then).
struct DeviceFill {
  OggDecoder::Stream* stream;
  int64_t done;
};

// Records the count, so DecompressOgg can tell a callback that ran (0 or more) from one never
// called (-1).
size_t DecodeIntoDevice(uint8_t* to, size_t room, void* user) {
  auto* fill = static_cast<DeviceFill*>(user);
  fill->done = DecodeInto(fill->stream, to, static_cast<int64_t>(room));
  return static_cast<size_t>(fill->done);
}

}  // namespace

uint32_t DecompressOgg(CAudioSound& sound) {
  if (!sound.data || sound.dataLength <= 0) return 0;
  g_pConsoleOutput->Log("Decoding ogg %s ...\n", sound.fileName.c_str());
  OggMemorySource memory{sound.data, static_cast<size_t>(sound.dataLength), 0};
  int error = 0;
  OggDecoder::Stream* stream = OggDecoder::OpenCallbacks(&memory, kOggMemoryCallbacks, &error);
  if (!stream) {
    g_pConsoleOutput->Log("Error %d opening ogg stream for %s\n", error, sound.fileName.c_str());
    return 0;
  }
  int channels = OggDecoder::Channels(stream);
  int rate = OggDecoder::Rate(stream);
  if (channels < 1 || channels > 2 || rate <= 0) {
    g_pConsoleOutput->Log("Ogg stream with %d channels at %d Hz cannot be played: %s\n", channels, rate,
                          sound.fileName.c_str());
    OggDecoder::Close(stream);
    return 0;
  }
  int64_t frameBytes = channels == 1 ? 2 : 4;
  int64_t frames = OggDecoder::PcmTotal(stream);
  if (frames == 0) {
    g_pConsoleOutput->Log("Ogg stream for %s holds no samples\n", sound.fileName.c_str());
    OggDecoder::Close(stream);
    return 0;
  }
  // Dividing the limit avoids overflow on a huge frame count. In stereo at most 67108864 frames
  // pass; a longer stream or a negative total gives -1, which skips the device path and ends in
  // the allocation message below.
  int64_t expected = frames > 0 && frames <= kMaxDecodedBytes / frameBytes ? frames * frameBytes : -1;
  uint32_t buffer = 0;
  int64_t done = -1;
  // Decoded straight into the device's storage where it lends it, else through a block of ours.
  if (expected > 0 && AudioDevice::GenBuffers(1, &buffer)) {
    // Once the stream has been read into the device it is not read again, whatever the result.
    DeviceFill fill{stream, -1};
    AudioDevice::FillBuffer16(buffer, channels, static_cast<size_t>(expected), rate, DecodeIntoDevice, &fill);
    done = fill.done;
  }
  // Still -1 means that nothing has been read from the stream, so it can be decoded from its start
  // into a temporary block.
  if (done < 0) {
    uint8_t* bytes = expected > 0 ? new (std::nothrow) uint8_t[static_cast<size_t>(expected)] : nullptr;
    if (!bytes) {
      g_pConsoleOutput->Log("ERROR: failed to allocate buffer of %lld bytes for sound %s\n",
                            static_cast<long long>(expected), sound.fileName.c_str());
      if (buffer != 0) AudioDevice::DeleteBuffers(1, &buffer);
      OggDecoder::Close(stream);
      return 0;
    }
    done = DecodeInto(stream, bytes, expected);
    if (buffer != 0) AudioDevice::BufferData16(buffer, channels, bytes, static_cast<size_t>(done), rate);
    delete[] bytes;
  }
  if (done != expected)
    g_pConsoleOutput->Log("Ogg unexpected decompressed size: %lld (expected: %lld)\n", static_cast<long long>(done),
                          static_cast<long long>(expected));
  if (buffer != 0) Audio_CheckError("DecompressOgg: alBufferData");
  OggDecoder::Close(stream);
  return buffer;
}
