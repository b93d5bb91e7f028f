// Device buffers shared by the sounds that name one sound file: a game file that names one large
// entry many times holds its samples once.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

// One device buffer; deleted with its last holder.
class AudioSharedBuffer {
 public:
  explicit AudioSharedBuffer(uint32_t id) : m_id(id) {}
  ~AudioSharedBuffer();
  AudioSharedBuffer(const AudioSharedBuffer&) = delete;
  AudioSharedBuffer& operator=(const AudioSharedBuffer&) = delete;
  uint32_t Id() const { return m_id; }

 private:
  uint32_t m_id;
};

// What a buffer was made as from its file.
enum class AudioBufferForm { Sample, DecodedOgg };

// The buffers made so far, by the first byte of their file and their form; a buffer whose holders
// are all gone is made again when asked for.
class AudioBufferCache {
 public:
  // The buffer made of the file in that form, or the one `make` makes (a buffer id, 0 on failure).
  template <typename Make>
  std::shared_ptr<AudioSharedBuffer> GetOrMake(const void* file, AudioBufferForm form, Make make) {
    std::weak_ptr<AudioSharedBuffer>& kept = m_made[{file, form}];
    if (auto held = kept.lock()) return held;
    uint32_t id = make();
    if (id == 0) return nullptr;
    auto made = std::make_shared<AudioSharedBuffer>(id);
    kept = made;
    return made;
  }
  void Clear() { m_made.clear(); }

 private:
  std::map<std::pair<const void*, AudioBufferForm>, std::weak_ptr<AudioSharedBuffer>> m_made;
};
