// Streaming of Ogg Vorbis sounds on worker threads, and whole decoding of sounds marked for
// decoding at load. Each thread serves every source whose index leaves its thread number when
// divided by the thread count; the main thread reaches a channel only through its command byte,
// pending sound and active flag, under that thread's lock.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/Audio_Stream_Device.h"
#include "platform/audio/Ogg_Decoder.h"

class CAudioSound;
struct CAudioVoice;

constexpr int32_t kOggFillBytes = 32768;

enum OggCommand : uint8_t { kOggPlay = 1, kOggLoop = 2, kOggPaused = 4, kOggStop = 8 };

// Ogg bytes held in memory, read through the decoder's callbacks.
struct OggMemorySource {
  const uint8_t* data = nullptr;
  size_t length = 0;
  size_t position = 0;
};
extern const OggDecoder::Callbacks kOggMemoryCallbacks;

struct SOggChannel {
  OggDecoder::Stream* decoder = nullptr;
  int channels = 0;
  int rate = 0;
  uint32_t buffers[2] = {0, 0};
  uint32_t source = 0;
  int32_t sourceIndex = 0;
  CAudioSound* sound = nullptr;
  OggMemorySource memory;  // the sound's bytes and read position, for memory streams
  bool usable = false;      // the channel has a source of the pool
  int state = 0;  // 0 idle, 1 playing once, 2 playing looped, 3 draining
  bool buffersMade = false;
  std::atomic<uint8_t> active{0};
  uint8_t command = 0;
  CAudioSound* pendingSound = nullptr;
};

class COggThread {
 public:
  COggThread() = default;
  ~COggThread() { Stop(); }
  COggThread(const COggThread&) = delete;
  COggThread& operator=(const COggThread&) = delete;

  // Creates the channels and starts the thread, which plays through `device`; false (nothing left
  // behind) when it cannot start.
  bool Init(int32_t threadIndex, int32_t stride, int32_t channelCount, int32_t sourceCount, StreamDevice& device);
  void Stop();
  // Appends a message for the main thread (at most 255 characters each, 2047 in all).
  void AddMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Prints and clears the collected messages (main thread).
  void PrintMessages();

  bool started = false;
  std::vector<SOggChannel> channels;
  int32_t threadIndex = 0;
  std::mutex mutex;

 private:
  void Loop();
  void StartChannel(SOggChannel& channel, bool loop);
  void ServiceChannel(SOggChannel& channel, bool loop);
  void StopChannel(SOggChannel& channel);
  int32_t Fill(SOggChannel& channel, uint32_t buffer, bool loop);
  void FreeChannels();

  std::string m_messages;
  StreamDevice* m_device = nullptr;
  bool m_stopRequested = false;
  std::vector<uint8_t> m_decode;
  std::vector<uint8_t> m_commands;
  std::thread m_thread;
  std::condition_variable m_wake;  // ends the loop's wait on a stop request
};

class COggAudio {
 public:
  void Init(int32_t threadCount, int32_t sourceCount, int32_t musicSourceIndex);
  bool PlaySound(int32_t source, CAudioSound* sound, bool loop);
  void StopSound(int32_t source);
  void PauseSound(int32_t source);
  void ResumeSound(int32_t source);
  void Update(std::vector<CAudioVoice*>& voices, CAudioVoice* musicVoice);
  void Quit();
  // The device the threads started from now on play through (null: the system's).
  void SetDevice(StreamDevice* device);
  // Streamed sounds have no known length.
  float GetStreamLength(const CAudioSound*) const { return 0.0f; }

  // The channel of a source, its thread started on first use; null when the source is outside the
  // pool or the thread cannot start.
  SOggChannel* GetChannel(int32_t source, COggThread** thread);

 private:
  std::vector<std::unique_ptr<COggThread>> m_threads;
  int32_t m_threadCount = 0;
  int32_t m_sourceCount = 0;
  int32_t m_channelTotal = 0;
  int32_t m_musicSourceIndex = -1;
  SOggChannel* m_musicChannel = nullptr;
  StreamDevice* m_device = nullptr;
};

COggAudio& Audio_OggStreamer();

// Decodes a sound's Ogg bytes whole into a new device buffer; 0 on failure (the reason is logged).
uint32_t DecompressOgg(CAudioSound& sound);
