// The device as the streaming threads use it while they play: the system's audio device, unless a
// test has put a stand-in in its place to watch what the threads ask of it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/audio/Audio_Device.h"

class StreamDevice {
 public:
  virtual ~StreamDevice() = default;

  virtual bool IsConnected() { return AudioDevice::IsConnected(); }
  virtual int GetError() { return AudioDevice::GetError(); }
  virtual void Play(uint32_t source) { AudioDevice::Play(source); }
  virtual void Stop(uint32_t source) { AudioDevice::Stop(source); }
  virtual AudioDevice::SourceState GetState(uint32_t source) { return AudioDevice::GetState(source); }
  virtual void SetBuffer(uint32_t source, uint32_t buffer) { AudioDevice::SetBuffer(source, buffer); }
  virtual void SetLooping(uint32_t source, bool loop) { AudioDevice::SetLooping(source, loop); }
  virtual void QueueBuffers(uint32_t source, int count, const uint32_t* buffers) {
    AudioDevice::QueueBuffers(source, count, buffers);
  }
  virtual void UnqueueBuffers(uint32_t source, int count, uint32_t* buffers) {
    AudioDevice::UnqueueBuffers(source, count, buffers);
  }
  virtual int BuffersProcessed(uint32_t source) { return AudioDevice::BuffersProcessed(source); }
  virtual int BuffersQueued(uint32_t source) { return AudioDevice::BuffersQueued(source); }
  virtual void BufferData16(uint32_t buffer, int channels, const void* data, size_t bytes, int frequency) {
    AudioDevice::BufferData16(buffer, channels, data, bytes, frequency);
  }
};
