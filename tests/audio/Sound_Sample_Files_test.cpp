// Sample files through the real loader: what it reads plays, what it refuses is logged with its
// own code and text, and a file whose sizes would lead it past the end of the bytes never reaches
// it. Each image lies just before an unreadable page, so that a read past its end ends the test.
#include <sys/mman.h>
#include <unistd.h>

#include "Audio_Fixture.h"
#include "audio/Sound_Hardware.h"

namespace audiotest {
namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

void PutU32Be(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A WAV file with its chunks given one by one after the RIFF header; `pad` adds the byte after an
// odd chunk.
std::vector<uint8_t> Riff(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks, bool pad = true) {
  std::vector<uint8_t> body = Bytes("WAVE");
  for (const auto& [id, data] : chunks) {
    body.insert(body.end(), id.begin(), id.end());
    PutU32(body, static_cast<uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    if (pad && (data.size() & 1)) body.push_back(0);
  }
  std::vector<uint8_t> out = Bytes("RIFF");
  PutU32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A Sun AU header (data offset, data length, encoding, rate, channels) and the bytes after it.
std::vector<uint8_t> Au(uint32_t offset, uint32_t length, uint32_t encoding, size_t bytes) {
  std::vector<uint8_t> out = Bytes(".snd");
  for (uint32_t word : {offset, length, encoding, 8000u, 1u}) PutU32Be(out, word);
  for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(i * 37));
  return out;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// A copy of the bytes ending where an unreadable page begins.
class GuardedImage {
 public:
  explicit GuardedImage(const std::vector<uint8_t>& bytes) {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t pages = (bytes.size() + page - 1) / page + 1;
    m_size = pages * page;
    void* map = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
      ADD_FAILURE() << "no mapping";
      return;
    }
    m_map = static_cast<uint8_t*>(map);
    mprotect(m_map + (pages - 1) * page, page, PROT_NONE);
    m_image = m_map + (pages - 1) * page - bytes.size();
    if (!bytes.empty()) std::memcpy(m_image, bytes.data(), bytes.size());
  }
  ~GuardedImage() {
    if (m_map) munmap(m_map, m_size);
  }
  GuardedImage(const GuardedImage&) = delete;
  GuardedImage& operator=(const GuardedImage&) = delete;
  const uint8_t* data() const { return m_image; }

 private:
  uint8_t* m_map = nullptr;
  uint8_t* m_image = nullptr;
  size_t m_size = 0;
};

const char* const kUnsupportedType = "ALUT error on load 0000020f(527) : Unsupported file type\n";
const char* const kUnsupportedSubtype = "ALUT error on load 00000210(528) : Unsupported mode within an otherwise usable file type\n";
const char* const kTruncated = "ALUT error on load 00000211(529) : The sound data was corrupt or truncated\n";

TEST_F(AudioTest, TheLoaderGetsEveryFileItReadsWithinItsBytes) {
  SoundHardware hardware;
  hardware.Init();
  const std::vector<uint8_t> samples(64, 0x10);
  const std::vector<uint8_t> wav = MakeWav(1, 22050, 100, 440, 1000);
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    const char* logged;  // null: it loads
  } cases[] = {
      {"16-bit PCM WAV", wav, nullptr},
      {"mu-law WAV", Riff({{"fmt ", WavFormatFields(7, 1, 8)}, {"data", samples}}), nullptr},
      {"AU, 16-bit PCM", Au(24, 64, 3, 64), nullptr},
      {"AU, A-law, its length unknown", Au(24, 0xFFFFFFFFu, 27, 64), nullptr},
      {"AU with data after a longer header", Au(40, 32, 2, 64), nullptr},
      // Refused by the loader itself.
      {"bytes that are not a sound", Bytes("not a sound at all"), kUnsupportedType},
      {"a WAV of 24-bit samples", Riff({{"fmt ", WavFormatFields(1, 1, 24)}, {"data", samples}}), kUnsupportedSubtype},
      {"a compressed WAV", Riff({{"fmt ", WavFormatFields(2, 1, 4)}, {"data", samples}}), kUnsupportedSubtype},
      {"an AU of an unknown encoding", Au(24, 64, 23, 64), kUnsupportedSubtype},
      {"an AU whose data offset lies in its header", Au(20, 64, 3, 64), kTruncated},
      // Kept from the loader: it would read past the end.
      {"no bytes", {}, kTruncated},
      {"a RIFF header cut short", Cut(wav, 10), kTruncated},
      {"a WAV cut inside its format chunk", Cut(wav, 30), kTruncated},
      {"a WAV whose data chunk states more than it holds", Cut(wav, wav.size() - 1), kTruncated},
      {"a WAV that ends without a data chunk", Riff({{"fmt ", WavFormatFields(1, 1, 16)}, {"LIST", {1, 2, 3}}}, false),
       kTruncated},
      {"an AU cut inside its header", Cut(Au(24, 64, 3, 64), 20), kTruncated},
      {"an AU whose data length states more than it holds", Au(24, 65, 3, 64), kTruncated},
      {"an AU whose data offset lies past the end", Au(100, 8, 3, 64), kTruncated},
      // Kept from the loader too: the length it would work out is below zero, and it would ask for
      // all the memory there is.
      {"an AU of unknown length whose data offset leaves nothing", Au(80, 0xFFFFFFFFu, 3, 64), kTruncated},
  };
  for (const auto& c : cases) {
    console.text.clear();
    GuardedImage image(c.file);
    SoundHardwareSample* sample = hardware.Load(image.data(), c.file.size());
    EXPECT_EQ(sample != nullptr, c.logged == nullptr) << c.what << ": " << console.text;
    if (c.logged) {
      EXPECT_EQ(console.text, c.logged) << c.what;
    }
    hardware.Free(sample);
  }
}

// Both sound systems: the files the loader reads get buffers, the others are logged and skipped,
// and the game runs on.
TEST_F(AudioTest, SoundsInTheGameDataLoadWhateverTheLoaderReads) {
  const std::vector<uint8_t> files[] = {MakeWav(1, 22050, 1000, 440, 8000), MakeAu(22050, 1000, 440, 8000),
                                        {'R', 'I', 'F', 'F', 0, 0, 0, 0}, Bytes("not a sound at all")};
  for (bool newAudio : {true, false}) {
    std::vector<SoundEntry> sounds;
    for (const std::vector<uint8_t>& file : files) {
      SoundEntry entry;
      entry.name = "sound" + std::to_string(sounds.size());
      entry.kind = newAudio ? 101 : 0;
      entry.fileName = entry.name + ".wav";
      entry.file = file;
      sounds.push_back(entry);
    }
    console.text.clear();
    ASSERT_TRUE(LoadAndStart(sounds, newAudio)) << newAudio;
    EXPECT_NE(console.text.find(kTruncated), std::string::npos) << newAudio << ": " << console.text;
    EXPECT_NE(console.text.find(kUnsupportedType), std::string::npos) << newAudio << ": " << console.text;
    for (size_t i = 0; i < 4; ++i) {
      bool loaded = newAudio ? Audio_GetSound(static_cast<int32_t>(i))->buffer != 0
                             : Sound_Slots()[static_cast<size_t>(Sound_Get(static_cast<int32_t>(i))->slot)].sample != nullptr;
      EXPECT_EQ(loaded, i < 2) << newAudio << " sound " << i;
    }
    Sound_QuitHardware();
    Sound_Free();
    Audio_FreeSounds();
    ASSERT_TRUE(AudioDevice::OpenLoopback(kRate));
  }
}

}  // namespace
}  // namespace audiotest
