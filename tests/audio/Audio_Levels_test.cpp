// Gains and pitches that are not numbers, or out of any sensible range, from game data and game
// code: the sound plays on and OpenAL never refuses a value.
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "audio/Audio_Emitter.h"
#include "audio/Audio_Fixture.h"
#include "audio/Function_Sound.h"
#include "audio/Sound_Hardware.h"
#include "support/Builtin_Call.h"

namespace audiotest {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

class LevelsTest : public AudioTest {
 protected:
  // Ticks and mixes a few frames; the loudness of the last one.
  double TickAndRender(int frames = 5) {
    double rms = 0;
    for (int i = 0; i < frames; ++i) {
      Sound_Tick();
      rms = Rms(Render(1024));
    }
    return rms;
  }
  size_t Count(const std::string& text) const {
    size_t count = 0;
    std::string all = console.text + errors.text;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
    return count;
  }
  void Restart() {
    TearDown();
    SetUp();
    console.text.clear();
    errors.text.clear();
  }
  // Refused values show up as OpenAL's invalid-value code in either sound system's error line.
  size_t Refusals() const { return Count("40963"); }
};

TEST_F(LevelsTest, ANaNVolumeInTheGameDataIsReportedOnceAndTheSoundPlaysAtFullVolume) {
  testsupport::EnsureFamily("sound_play", Function_Sound_Init);
  for (bool newAudio : {true, false}) {
    std::vector<SoundEntry> sounds = FourWavSounds();
    if (!newAudio) sounds[0].kind = 0;  // a plain sample of the legacy system
    sounds[0].volume = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(LoadAndStart(sounds, newAudio));
    if (newAudio)
      Audio_PlaySimpleSound(0, 1.0f, 1);
    else
      testsupport::CallBuiltin("sound_loop", {0});
    EXPECT_GT(TickAndRender(), 1000.0) << newAudio;
    EXPECT_EQ(Refusals(), 0u) << console.text << errors.text;
    EXPECT_EQ(Count("volume that is not a number"), 1u) << console.text;
    Restart();
  }
}

TEST_F(LevelsTest, LevelsFromGameCodeNeverReachOpenALOutOfRange) {
  struct Case {
    const char* name;
    std::function<void(int32_t voice, int32_t emitter)> set;
    std::optional<bool> audible;  // none: a pitch of 0 holds the sound where it is
  };
  const Case cases[] = {
      {"voice gain NaN", [](int32_t v, int32_t) { Audio_SetGain(v, kNaN, 0); }, true},
      {"sound gain NaN", [](int32_t, int32_t) { Audio_SetGain(0, kNaN, 0); }, true},
      {"voice gain NaN faded", [](int32_t v, int32_t) { Audio_SetGain(v, kNaN, 100); }, true},
      {"voice gain infinite", [](int32_t v, int32_t) { Audio_SetGain(v, kInfinity, 0); }, true},
      {"voice gain below 0", [](int32_t v, int32_t) { Audio_SetGain(v, -2, 0); }, false},
      {"music gain NaN", [](int32_t, int32_t) { Audio_SetMusicGain(kNaN, 0); }, true},
      {"voice pitch NaN", [](int32_t v, int32_t) { Audio_SetPitch(v, kNaN); }, true},
      {"voice pitch infinite", [](int32_t v, int32_t) { Audio_SetPitch(v, kInfinity); }, true},
      {"voice pitch below 0", [](int32_t v, int32_t) { Audio_SetPitch(v, -1); }, std::nullopt},
      {"sound pitch NaN", [](int32_t, int32_t) { Audio_SetPitch(0, kNaN); }, true},
      {"master gain NaN", [](int32_t, int32_t) { Audio_SetMasterGain(kNaN); }, true},
      {"emitter gain infinite", [](int32_t, int32_t e) { Audio_SetEmitterGain(e, kInfinity); }, true},
      {"emitter pitch infinite", [](int32_t, int32_t e) { Audio_SetEmitterPitch(e, kInfinity); }, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(LoadAndStart(FourWavSounds()));
    int32_t emitter = Audio_CreateEmitter();
    // One voice, on an emitter, so that every level it is mixed with is set from a case.
    int32_t voice = Audio_PlaySound(emitter, 0, 1, 1.0f);
    c.set(voice, emitter);
    double rms = TickAndRender();
    if (c.audible) {
      EXPECT_EQ(rms > 1000.0, *c.audible) << c.name << " " << rms;
    }
    EXPECT_EQ(Refusals(), 0u) << c.name << "\n" << console.text << errors.text;
    Restart();
  }
}

TEST_F(LevelsTest, LegacyVolumesFromGameCodeNeverReachOpenALOutOfRange) {
  testsupport::EnsureFamily("sound_play", Function_Sound_Init);
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"sound_volume NaN", [] { testsupport::CallBuiltin("sound_volume", {0, kNaN}); }},
      {"sound_fade NaN", [] { testsupport::CallBuiltin("sound_fade", {0, kNaN, 100}); }},
      {"sound_global_volume NaN", [] { testsupport::CallBuiltin("sound_global_volume", {kNaN}); }},
      {"sound_global_volume infinite", [] { testsupport::CallBuiltin("sound_global_volume", {kInfinity}); }},
  };
  for (const auto& [name, set] : cases) {
    std::vector<SoundEntry> sounds = FourWavSounds();
    sounds[0].kind = 0;
    ASSERT_TRUE(LoadAndStart(sounds, false));
    testsupport::CallBuiltin("sound_loop", {0});
    set();
    EXPECT_GT(TickAndRender(), 1000.0) << name;
    EXPECT_EQ(Refusals(), 0u) << name << "\n" << console.text << errors.text;
    Restart();
  }
}

}  // namespace
}  // namespace audiotest
