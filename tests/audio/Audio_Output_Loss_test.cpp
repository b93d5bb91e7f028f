// What the sound systems do when their output device goes away under them (unplugged, the sound
// server gone): nothing is started again and again on it, and the loss is said once.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "audio/Audio_Fixture.h"
#include "audio/Audio_Ogg.h"
#include "audio/Sound_Hardware.h"

namespace audiotest {
namespace {

// Whether the calling thread has been told that the device is lost. A pass that began before the
// loss may still finish its work; what counts is what a thread does once it knows.
thread_local bool t_toldOfLoss = false;

// The system's device until it is lost: from then on it says it is disconnected, a source played
// on it stops at once and every buffer queued on a source counts as played, as the mixer has it
// for the sources of a lost device. It counts the plays and the buffer fills asked of it by a
// thread it has told of the loss.
class LosingDevice : public StreamDevice {
 public:
  bool IsConnected() override {
    if (!m_lost.load()) return true;
    t_toldOfLoss = true;
    return false;
  }
  void Play(uint32_t source) override {
    if (!m_lost.load()) {
      StreamDevice::Play(source);
      return;
    }
    if (t_toldOfLoss) ++playsWhileLost;
    AudioDevice::Stop(source);
  }
  int BuffersProcessed(uint32_t source) override {
    return m_lost.load() ? AudioDevice::BuffersQueued(source) : AudioDevice::BuffersProcessed(source);
  }
  void BufferData16(uint32_t buffer, int channels, const void* data, size_t bytes, int frequency) override {
    if (m_lost.load() && t_toldOfLoss) ++fillsWhileLost;
    StreamDevice::BufferData16(buffer, channels, data, bytes, frequency);
  }
  // Loses the device: the sources it was playing stop.
  void Lose(const std::vector<uint32_t>& sources) {
    m_lost.store(true);
    for (uint32_t source : sources) AudioDevice::Stop(source);
  }

  std::atomic<int> playsWhileLost{0};
  std::atomic<int> fillsWhileLost{0};

 private:
  std::atomic<bool> m_lost{false};
};

class StreamLossTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    Audio_OggStreamer().SetDevice(&device);
  }
  // The threads end with the audio system, before the device they play through goes.
  void TearDown() override {
    AudioTest::TearDown();
    Audio_OggStreamer().SetDevice(nullptr);
  }
  LosingDevice device;
};

SoundEntry StreamedOgg(const std::string& name) {
  SoundEntry entry;
  entry.name = name;
  entry.kind = 102;  // streamed from its bytes in memory
  entry.fileName = name + ".ogg";
  entry.extension = ".ogg";
  entry.file = ReadData("tone_stereo.ogg");
  return entry;
}

TEST_F(StreamLossTest, StreamsOnALostDeviceEndInsteadOfBeingRestarted) {
  constexpr int kSounds = 9;
  std::vector<SoundEntry> sounds;
  for (int i = 0; i < kSounds; ++i) sounds.push_back(StreamedOgg("stream" + std::to_string(i)));
  ASSERT_TRUE(LoadAndStart(sounds));
  // Looping voices on every thread, and the looping music.
  std::vector<int32_t> ids;
  std::vector<uint32_t> sources;
  for (int i = 0; i + 1 < kSounds; ++i) {
    ids.push_back(Audio_PlaySimpleSound(i, 1.0f, 1));
    sources.push_back(Audio_SourceHandle(Audio_FindVoice(ids.back())->sourceIndex));
  }
  Audio_PlayMusic(kSounds - 1, 1);
  sources.push_back(Audio_SourceHandle(Audio_MusicVoice()->sourceIndex));
  auto allPlaying = [&] {
    for (uint32_t source : sources)
      if (AudioDevice::GetState(source) != AudioDevice::SourceState::Playing) return false;
    return true;
  };
  ASSERT_TRUE(RunUntil(allPlaying));
  // A paused stream has nothing to restart, but would still be refilled.
  Audio_PauseSound(ids[0]);

  device.Lose(sources);
  auto noneLeft = [&] {
    for (int32_t id : ids)
      if (Audio_IsPlaying(id)) return false;
    return !Audio_IsMusicPlaying();
  };
  // A thread that restarts or refills its sources does so at every pass: the first time ends the wait.
  auto busy = [&] { return device.playsWhileLost.load() > 0 || device.fillsWhileLost.load() > 0; };
  EXPECT_TRUE(RunUntil([&] { return busy() || noneLeft(); }));
  EXPECT_EQ(device.playsWhileLost.load(), 0);
  EXPECT_EQ(device.fillsWhileLost.load(), 0);
  EXPECT_TRUE(noneLeft());

  // A play asked for on the lost device starts nothing and ends at once.
  int32_t again = Audio_PlaySimpleSound(0, 1.0f, 1);
  EXPECT_TRUE(RunUntil([&] { return busy() || !Audio_IsPlaying(again); }));
  EXPECT_EQ(device.playsWhileLost.load(), 0);
  EXPECT_EQ(device.fillsWhileLost.load(), 0);
}

// ---- a real output that goes away ----

// Waits for `done`, with a bound only a hang reaches.
template <typename Done>
bool WaitFor(Done done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A real output device the test can take away: the mixer's file writer, writing into a pipe that
// a thread of the test reads until it is told to close it, when the mixer's next write fails and
// the mixer loses the device. The mixer chooses its output when it is first used in a process, so
// this runs in a process of its own (a death test in the style that starts the program afresh).
class CuttableOutput {
 public:
  CuttableOutput() {
    char folder[] = "/tmp/audio_loss_XXXXXX";
    if (!mkdtemp(folder)) std::_Exit(90);
    std::string pipe = std::string(folder) + "/output";
    std::string config = std::string(folder) + "/mixer.conf";
    m_folder = folder;
    if (mkfifo(pipe.c_str(), 0600) != 0) std::_Exit(91);
    std::ofstream(config) << "[wave]\nfile = " << pipe << "\n";
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_CONF", config.c_str(), 1);
    signal(SIGPIPE, SIG_IGN);  // the mixer's write into the closed pipe fails rather than ends us
    // Never joined: the process ends with _Exit.
    std::thread([this, pipe] {
      int fd = open(pipe.c_str(), O_RDONLY);
      char bytes[65536];
      while (!m_cut.load() && read(fd, bytes, sizeof bytes) > 0) {
      }
      close(fd);
    }).detach();
  }
  void Cut() { m_cut.store(true); }
  // Once the mixer has the pipe open, its path and the configuration are no longer needed.
  void RemoveFiles() { std::filesystem::remove_all(m_folder); }

 private:
  std::string m_folder;
  std::atomic<bool> m_cut{false};
};

TEST(AudioOutputLoss, TheSoundTickSaysOnceThatTheOutputWasLost) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CuttableOutput output;
        CaptureConsole console;
        g_pConsoleOutput = &console;
        SoundHardware hardware;
        hardware.Init();
        if (!AudioDevice::IsOpen()) std::_Exit(2);
        output.RemoveFiles();
        hardware.Tick();
        output.Cut();
        if (!WaitFor([] { return !AudioDevice::IsConnected(); })) std::_Exit(3);
        for (int i = 0; i < 3; ++i) hardware.Tick();
        size_t lines = 0;
        for (size_t at = console.text.find("Audio output lost"); at != std::string::npos;
             at = console.text.find("Audio output lost", at + 1))
          ++lines;
        std::fprintf(stderr, "lost lines %zu: %s", lines, console.text.c_str());
        std::_Exit(7);
      },
      testing::ExitedWithCode(7),
      "lost lines 1: Audio output lost: the device \"[^\"]+\" is gone; the game goes on without sound\n");
}

TEST(AudioOutputLoss, ALongSampleIsNotFedAgainOnceTheOutputIsLost) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CuttableOutput output;
        if (!AudioDevice::Open()) std::_Exit(2);
        output.RemoveFiles();
        // Long enough to be played from the image a step at a time.
        int frames = static_cast<int>(AudioDevice::kLongSampleBytes / 4) + kRate;
        std::vector<uint8_t> wav = MakeWav(2, kRate, frames, 440.0, 8000);
        static std::atomic<int> steps{0};
        uint32_t buffer = AudioDevice::CreateBufferFromLastingFileImage(
            wav.data(), wav.size(), [](const void*, size_t, void*) { ++steps; }, nullptr);
        uint32_t source = 0;
        uint32_t paused = 0;
        if (buffer == 0 || !AudioDevice::GenSources(1, &source) || !AudioDevice::GenSources(1, &paused))
          std::_Exit(4);
        for (uint32_t s : {source, paused}) {
          AudioDevice::SetBuffer(s, buffer);
          AudioDevice::SetLooping(s, true);
          AudioDevice::Play(s);
        }
        AudioDevice::Pause(paused);
        if (steps.load() == 0 || AudioDevice::GetState(source) != AudioDevice::SourceState::Playing ||
            AudioDevice::GetState(paused) != AudioDevice::SourceState::Paused)
          std::_Exit(5);

        output.Cut();
        if (!WaitFor([] { return !AudioDevice::IsConnected(); })) std::_Exit(3);
        // After any feeding already under way.
        AudioDevice::GetState(source);
        AudioDevice::GetState(paused);
        int before = steps.load();
        // Every query feeds the stream as the device's own feeder does.
        for (int i = 0; i < 20; ++i) {
          AudioDevice::GetState(source);
          AudioDevice::GetState(paused);
        }
        int afterLoss = steps.load() - before;
        AudioDevice::Play(source);
        for (int i = 0; i < 20; ++i) AudioDevice::GetState(source);
        int afterPlay = steps.load() - before - afterLoss;
        std::fprintf(stderr, "fed after the loss %d, after a play %d, state %d\n", afterLoss, afterPlay,
                     static_cast<int>(AudioDevice::GetState(source)));
        std::_Exit(7);
      },
      testing::ExitedWithCode(7), "fed after the loss 0, after a play 0, state 3\n");
}

}  // namespace
}  // namespace audiotest
