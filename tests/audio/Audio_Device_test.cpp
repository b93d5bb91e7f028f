// Sample files turned into device buffers: plain PCM goes over as it is, whatever the chunks
// around it; everything else is left to the loader.
#include <gtest/gtest.h>

#include "Audio_Fixture.h"
#include "platform/audio/Audio_Device.h"

namespace {

using audiotest::kRate;
using audiotest::PutU16;
using audiotest::PutU32;

// A WAV file with the given format fields, an optional chunk before the data, and `data` bytes
// of samples (not necessarily whole frames).
std::vector<uint8_t> Wav(uint16_t tag, uint16_t channels, uint16_t bits, uint32_t data, bool extraChunk) {
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  PutU32(out, 16);
  std::vector<uint8_t> format = audiotest::WavFormatFields(tag, channels, bits);
  out.insert(out.end(), format.begin(), format.end());
  if (extraChunk) {  // an odd size: the next chunk starts after a pad byte
    for (char c : std::string("LIST")) out.push_back(static_cast<uint8_t>(c));
    PutU32(out, 3);
    out.insert(out.end(), {'a', 'b', 'c', 0});
  }
  for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
  PutU32(out, data);
  for (uint32_t i = 0; i < data; ++i) out.push_back(static_cast<uint8_t>(i * 13));
  uint32_t riff = static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return out;
}

TEST(AudioDevice, PlainPcmBecomesABufferOfTheSameSamples) {
  if (!AudioDevice::OpenLoopback(44100)) GTEST_SKIP() << "no loopback mixer";
  struct Case {
    uint16_t channels, bits;
    uint32_t data;
    bool extraChunk;
  } cases[] = {{1, 16, 2000, false}, {2, 16, 4000, true}, {1, 8, 1001, true}, {2, 8, 600, false}};
  for (const Case& c : cases) {
    std::vector<uint8_t> file = Wav(1, c.channels, c.bits, c.data, c.extraChunk);
    uint32_t buffer = AudioDevice::CreateBufferFromFileImage(file.data(), file.size());
    ASSERT_NE(buffer, 0u) << c.channels << "x" << c.bits;
    AudioDevice::BufferInfo info;
    ASSERT_TRUE(AudioDevice::GetBufferInfo(buffer, info));
    EXPECT_EQ(info.frequency, 22050);
    EXPECT_EQ(info.channels, c.channels);
    EXPECT_EQ(info.bits, c.bits);
    EXPECT_EQ(static_cast<uint32_t>(info.size), c.data) << c.channels << "x" << c.bits;
    EXPECT_EQ(AudioDevice::GetError(), 0);
    AudioDevice::DeleteBuffers(1, &buffer);
  }
  // A file that is no plain PCM WAV goes to the loader, which refuses this one.
  std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd', '!'};
  EXPECT_EQ(AudioDevice::CreateBufferFromFileImage(text.data(), text.size()), 0u);
  EXPECT_NE(AudioDevice::GetLoaderError(), 0);
  AudioDevice::Close();
}

int g_released = 0;
void CountRelease(const void*, size_t, void*) { ++g_released; }

// A lasting file image reaches the device when first used: it then plays the same samples as a
// buffer made at once (each on a fresh mixer), answers about its format, may be deleted unused,
// and is let go of once the device holds its samples.
TEST(AudioDevice, LastingPcmPlaysAsABufferMadeAtOnce) {
  g_released = 0;
  std::vector<uint8_t> file = Wav(1, 1, 16, 4000, true);
  std::vector<int16_t> played[2];
  for (int lasting = 0; lasting < 2; ++lasting) {
    if (!AudioDevice::OpenLoopback(22050)) GTEST_SKIP() << "no loopback mixer";
    uint32_t unused = AudioDevice::CreateBufferFromLastingFileImage(file.data(), file.size(), CountRelease);
    uint32_t asked = AudioDevice::CreateBufferFromLastingFileImage(file.data(), file.size(), CountRelease);
    ASSERT_TRUE(unused != 0 && asked != 0);
    AudioDevice::DeleteBuffers(1, &unused);
    AudioDevice::BufferInfo info;
    ASSERT_TRUE(AudioDevice::GetBufferInfo(asked, info));
    EXPECT_EQ(info.frequency, 22050);
    EXPECT_EQ(info.size, 4000);
    uint32_t buffer = lasting ? AudioDevice::CreateBufferFromLastingFileImage(file.data(), file.size(), CountRelease)
                              : AudioDevice::CreateBufferFromFileImage(file.data(), file.size());
    ASSERT_NE(buffer, 0u);
    uint32_t source = 0;
    ASSERT_TRUE(AudioDevice::GenSources(1, &source));
    AudioDevice::SetBuffer(source, buffer);
    AudioDevice::Play(source);
    played[lasting].resize(2 * 1000);
    AudioDevice::Render(played[lasting].data(), 1000);
    EXPECT_EQ(AudioDevice::GetError(), 0);
    AudioDevice::Close();
  }
  EXPECT_EQ(played[0], played[1]);
  EXPECT_NE(played[1], std::vector<int16_t>(played[1].size(), 0));
  EXPECT_EQ(g_released, 3);  // the asked-about image twice and the played one; never the unused
}

TEST(AudioDevice, LongPcmGoesOverInOrderedStepsThatArriveWhole) {
  if (!AudioDevice::OpenLoopback(kRate)) GTEST_SKIP() << "no loopback mixer";
  // About 2.4 MB of a steady stereo tone: three steps, the last a short one.
  const int frames = 600000;
  std::vector<uint8_t> file = audiotest::MakeWav(2, kRate, frames, 441.0, 8000.0);
  struct Step {
    const uint8_t* bytes;
    size_t length;
  };
  std::vector<Step> steps;
  uint32_t buffer = AudioDevice::CreateBufferFromFileImage(
      file.data(), file.size(),
      [](const void* bytes, size_t length, void* user) {
        static_cast<std::vector<Step>*>(user)->push_back({static_cast<const uint8_t*>(bytes), length});
      },
      &steps);
  ASSERT_NE(buffer, 0u);
  EXPECT_EQ(AudioDevice::GetError(), 0);
  // The steps cover the samples (after the 44-byte header) once, in order.
  ASSERT_EQ(steps.size(), 3u);
  const uint8_t* next = file.data() + 44;
  for (const Step& step : steps) {
    EXPECT_EQ(step.bytes, next);
    next += step.length;
  }
  EXPECT_EQ(next, file.data() + file.size());
  AudioDevice::BufferInfo info;
  ASSERT_TRUE(AudioDevice::GetBufferInfo(buffer, info));
  EXPECT_EQ(info.size, frames * 4);
  // Every step holds the tone: a step left unfilled would mix as silence.
  uint32_t source = 0;
  ASSERT_TRUE(AudioDevice::GenSources(1, &source));
  AudioDevice::SetBuffer(source, buffer);
  AudioDevice::Play(source);
  const int part = frames / 6;
  for (int i = 0; i < 6; ++i) EXPECT_GT(audiotest::Rms(audiotest::Render(part)), 2000.0) << "part " << i;
  AudioDevice::DeleteSources(1, &source);
  AudioDevice::DeleteBuffers(1, &buffer);
  AudioDevice::Close();
}

TEST(AudioDevice, EightBitPcmInStepsMixesLikeTheWholeFile) {
  // 1.2 MB of 8-bit mono at the mixer's own rate: two steps, and no resampling.
  std::vector<uint8_t> file = Wav(1, 1, 8, 1200000, false);
  for (int i = 0; i < 4; ++i) {
    file[24 + i] = static_cast<uint8_t>(kRate >> (8 * i));
    file[28 + i] = static_cast<uint8_t>(kRate >> (8 * i));
  }
  // The same file sent over in steps and whole, each on a fresh mixer so that both mix alike.
  AudioDevice::CopiedBytes count = [](const void*, size_t, void* user) { ++*static_cast<size_t*>(user); };
  std::vector<std::vector<int16_t>> mixed;
  for (bool inSteps : {true, false}) {
    if (!AudioDevice::OpenLoopback(kRate)) GTEST_SKIP() << "no loopback mixer";
    size_t steps = 0;
    uint32_t buffer = AudioDevice::CreateBufferFromFileImage(file.data(), file.size(), inSteps ? count : nullptr, &steps);
    ASSERT_NE(buffer, 0u);
    EXPECT_EQ(steps, inSteps ? 2u : 0u);
    AudioDevice::BufferInfo info;
    ASSERT_TRUE(AudioDevice::GetBufferInfo(buffer, info));
    EXPECT_EQ(info.bits, 8);
    EXPECT_EQ(info.size, 1200000);
    uint32_t source = 0;
    ASSERT_TRUE(AudioDevice::GenSources(1, &source));
    AudioDevice::SetBuffer(source, buffer);
    AudioDevice::Play(source);
    mixed.push_back(audiotest::Render(1200000));
    AudioDevice::DeleteSources(1, &source);
    AudioDevice::DeleteBuffers(1, &buffer);
    AudioDevice::Close();
  }
  EXPECT_TRUE(mixed[0] == mixed[1]);
  EXPECT_GT(audiotest::Rms(mixed[0]), 1000.0);
}

TEST(AudioDevice, SamplesAreWrittenStraightIntoTheDevicesStorage) {
  if (!AudioDevice::OpenLoopback(kRate)) GTEST_SKIP() << "no loopback mixer";
  // A fill that writes `frames` mono frames of a square wave, whatever room it is given.
  struct Fill {
    size_t frames;
    size_t room = 0;
  };
  auto square = [](uint8_t* to, size_t room, void* user) {
    auto* fill = static_cast<Fill*>(user);
    fill->room = room;
    size_t bytes = fill->frames * 2 < room ? fill->frames * 2 : room;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
      int16_t sample = (i / 100) % 2 ? 6000 : -6000;
      std::memcpy(to + i, &sample, 2);
    }
    return bytes;
  };
  struct Case {
    size_t frames, asked;
  } cases[] = {{22050, 22050 * 2}, {1000, 22050 * 2}};  // filled whole; short of what was asked
  for (const Case& c : cases) {
    uint32_t buffer = 0;
    ASSERT_TRUE(AudioDevice::GenBuffers(1, &buffer));
    Fill fill{c.frames};
    if (!AudioDevice::FillBuffer16(buffer, 1, c.asked, kRate, square, &fill)) GTEST_SKIP() << "no buffer storage";
    EXPECT_EQ(fill.room, c.asked);
    AudioDevice::BufferInfo info;
    ASSERT_TRUE(AudioDevice::GetBufferInfo(buffer, info));
    EXPECT_EQ(static_cast<size_t>(info.size), c.frames * 2) << c.frames;
    EXPECT_EQ(info.frequency, kRate);
    uint32_t source = 0;
    ASSERT_TRUE(AudioDevice::GenSources(1, &source));
    AudioDevice::SetBuffer(source, buffer);
    AudioDevice::Play(source);
    EXPECT_GT(audiotest::Rms(audiotest::Render(static_cast<int>(c.frames))), 2000.0) << c.frames;
    AudioDevice::DeleteSources(1, &source);
    AudioDevice::DeleteBuffers(1, &buffer);
  }
  AudioDevice::Close();
}

}  // namespace

// What one scenario of plays left behind: the mix, the states answered along the way, the
// buffer's format and any device error.
struct Heard {
  std::vector<int16_t> mix;
  std::vector<AudioDevice::SourceState> states;
  AudioDevice::BufferInfo info;
  std::vector<int> errors;
};

std::vector<size_t> g_stepLengths;
void NoteStep(const void*, size_t length, void*) { g_stepLengths.push_back(length); }

// Two sources share one long sample: one loops, is paused, resumed, re-pitched, restarted while
// playing and stopped; the other runs to its end and is played again from there.
Heard PlayAround(const std::vector<uint8_t>& file, bool lasting, int frames) {
  Heard heard;
  uint32_t buffer = lasting ? AudioDevice::CreateBufferFromLastingFileImage(file.data(), file.size(), NoteStep)
                            : AudioDevice::CreateBufferFromFileImage(file.data(), file.size());
  uint32_t sources[2] = {0, 0};
  if (buffer == 0 || !AudioDevice::GenSources(2, sources)) return heard;
  const uint32_t a = sources[0], b = sources[1];  // named, as lambdas cannot capture a structured binding on every compiler
  auto render = [&](int count) {
    size_t at = heard.mix.size();
    heard.mix.resize(at + 2 * static_cast<size_t>(count));
    AudioDevice::Render(heard.mix.data() + at, count);
  };
  auto note = [&] {
    heard.states.push_back(AudioDevice::GetState(a));
    heard.states.push_back(AudioDevice::GetState(b));
    heard.errors.push_back(AudioDevice::GetError());
  };
  note();
  AudioDevice::Stop(a);  // the order in which the sound systems start a voice
  AudioDevice::SetBuffer(a, buffer);
  AudioDevice::SetLooping(a, true);
  AudioDevice::Play(a);
  render(frames / 5);
  AudioDevice::SetBuffer(b, buffer);
  AudioDevice::Play(b);
  render(frames / 3);
  AudioDevice::Pause(a);
  note();
  render(frames / 10);
  AudioDevice::Play(a);  // resumes
  note();
  render(frames * 7 / 10);  // b runs out, a goes round
  note();
  AudioDevice::SetFloat(a, AudioDevice::SourceParam::Pitch, 1.5f);
  render(frames / 10);
  AudioDevice::Play(a);  // from the start again
  render(frames / 20);
  AudioDevice::Stop(a);
  note();
  AudioDevice::Play(b);
  render(frames / 20);
  note();
  AudioDevice::SetBuffer(b, buffer);  // refused while it plays
  note();
  AudioDevice::GetBufferInfo(buffer, heard.info);
  AudioDevice::Stop(b);
  AudioDevice::SetBuffer(a, 0);
  AudioDevice::SetBuffer(b, 0);
  note();
  AudioDevice::DeleteSources(2, sources);
  AudioDevice::DeleteBuffers(1, &buffer);
  note();
  return heard;
}

// A long sample from a lasting image is played from the image a step at a time, yet sounds and
// answers exactly as the whole buffer does (each on a fresh mixer at the file's own rate).
TEST(AudioDevice, LongLastingPcmPlaysAsTheWholeBufferWithFewStepsHeld) {
  struct Case {
    uint16_t channels, bits;
  } cases[] = {{2, 16}, {2, 8}};
  for (const Case& c : cases) {
    uint32_t frameBytes = c.channels * c.bits / 8u;
    uint32_t data = static_cast<uint32_t>(AudioDevice::kLongSampleBytes / frameBytes + 1001) * frameBytes;
    std::vector<uint8_t> file = Wav(1, c.channels, c.bits, data, false);
    int frames = static_cast<int>(data / frameBytes);
    Heard heard[2];
    g_stepLengths.clear();
    for (int lasting = 0; lasting < 2; ++lasting) {
      if (!AudioDevice::OpenLoopback(22050)) GTEST_SKIP() << "no loopback mixer";
      heard[lasting] = PlayAround(file, lasting == 1, frames);
      AudioDevice::Close();
    }
    SCOPED_TRACE(testing::Message() << c.channels << "x" << c.bits);
    ASSERT_EQ(heard[1].mix.size(), heard[0].mix.size());
    EXPECT_TRUE(heard[1].mix == heard[0].mix);
    EXPECT_EQ(heard[1].states, heard[0].states);
    EXPECT_EQ(heard[1].errors, heard[0].errors);
    EXPECT_EQ(heard[1].info.size, heard[0].info.size);
    EXPECT_EQ(heard[1].info.bits, heard[0].info.bits);
    EXPECT_EQ(heard[1].info.channels, heard[0].info.channels);
    EXPECT_EQ(heard[1].info.frequency, heard[0].info.frequency);
    EXPECT_NE(heard[0].mix, std::vector<int16_t>(heard[0].mix.size(), 0));
    // The samples went over in short steps, enough of them to cover the whole sample more than once.
    size_t total = 0, longest = 0;
    for (size_t length : g_stepLengths) {
      total += length;
      longest = std::max(longest, length);
    }
    EXPECT_LE(longest, data / 4);
    EXPECT_GT(total, size_t{data});
  }
}

// A device let go in the background is gone for the caller at once, and whatever opens next
// waits for it rather than meeting it half closed.
TEST(AudioDevice, DeviceClosedInTheBackgroundIsGoneAtOnce) {
  if (!AudioDevice::OpenLoopback(44100)) GTEST_SKIP() << "no loopback mixer";
  uint32_t source = 0;
  ASSERT_TRUE(AudioDevice::GenSources(1, &source));
  AudioDevice::CloseInBackground();
  EXPECT_FALSE(AudioDevice::IsOpen());
  EXPECT_FALSE(AudioDevice::HasCurrentContext());
  EXPECT_EQ(AudioDevice::GetError(), 0);
  AudioDevice::Play(source);  // calls on the closed device do nothing
  EXPECT_EQ(AudioDevice::GetState(source), AudioDevice::SourceState::Unknown);

  ASSERT_TRUE(AudioDevice::OpenLoopback(22050));
  int16_t out[64] = {1};
  EXPECT_TRUE(AudioDevice::Render(out, 32));
  AudioDevice::CloseInBackground();
  AudioDevice::CloseInBackground();  // nothing left to close
  AudioDevice::WaitUntilClosed();
  AudioDevice::WaitUntilClosed();
  EXPECT_FALSE(AudioDevice::IsOpen());
}
