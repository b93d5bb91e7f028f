/*
 * Checks emitters, the listener and the gains between a voice and the final mix. A test loads a
 * small game through the fixture, drives the audio calls, then reads emitter or voice fields, the
 * captured console or the loudness of rendered samples. Render moves the device on and Sound_Tick
 * runs the audio frame, so the order of the two matters wherever a voice ends or an emitter's gain
 * changes. Loudness is judged as a ratio of two readings from one test, which keeps the tone's own
 * level out of the result.
 */
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Fixture.h"

namespace audiotest {
namespace {

using EmitterTest = AudioTest;

TEST_F(EmitterTest, NumbersStartAtZeroGrowByEightAndAreReused) {
  ASSERT_TRUE(LoadAndStart(FourWavSounds()));
  EXPECT_EQ(Audio_CreateEmitter(), 0);
  // The length counts slots, not live emitters: one creation already gives 8, and the ninth gives
  // 16.
  EXPECT_EQ(Audio_EmitterListLength(), 8);
  for (int32_t i = 1; i < 8; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
  EXPECT_EQ(Audio_EmitterListLength(), 8);
  EXPECT_EQ(Audio_CreateEmitter(), 8);
  EXPECT_EQ(Audio_EmitterListLength(), 16);

  Audio_SetEmitterPosition(0, 10, 20, 30);
  Audio_FreeEmitter(0);
  EXPECT_FALSE(Audio_EmitterExists(0));
  // The freed slot 0 is handed out before the unused slots 9 to 15.
  EXPECT_EQ(Audio_CreateEmitter(), 0);
  EXPECT_FLOAT_EQ(Audio_GetEmitter(0)->position[1], 20.0f);  // a reused emitter keeps its place
  // 16 is the first number past the list.
  for (int32_t bad : {-1, 16, 1000}) EXPECT_FALSE(Audio_EmitterExists(bad));
}

TEST_F(EmitterTest, NegativeGainAndPitchChangeNothing) {
  ASSERT_TRUE(LoadAndStart(FourWavSounds()));
  int32_t e = Audio_CreateEmitter();
  Audio_SetEmitterGain(e, 0.5f);
  Audio_SetEmitterPitch(e, 2.0f);
  Audio_SetEmitterGain(e, -1.0f);
  Audio_SetEmitterPitch(e, -1.0f);
  EXPECT_FLOAT_EQ(Audio_GetEmitter(e)->gain, 0.5f);
  EXPECT_FLOAT_EQ(Audio_GetEmitter(e)->pitch, 2.0f);
  Audio_SetEmitterGain(99, 0.1f);  // unknown numbers are ignored
}

TEST_F(EmitterTest, PlayOnEmitterFailures) {
  ASSERT_TRUE(LoadAndStart(FourWavSounds()));
  int32_t e = Audio_CreateEmitter();
  // Emitter 42 is outside the list of 8, while the freed one below still has a slot; both give -1.
  EXPECT_EQ(Audio_PlaySound(42, 0, 0, 1.0f), -1);
  Audio_FreeEmitter(e);
  EXPECT_EQ(Audio_PlaySound(e, 0, 0, 1.0f), -1);
  EXPECT_NE(console.text.find("Audio_PlaySound Attempting to play sound on inactive emitter 0\n"), std::string::npos);
  e = Audio_CreateEmitter();
  // With a live emitter but no sound 77 the result is 0, not -1.
  EXPECT_EQ(Audio_PlaySound(e, 77, 0, 1.0f), 0);
}

TEST_F(EmitterTest, EndedVoicesLeaveTheListAndPausedOnesStay) {
  std::vector<SoundEntry> sounds = FourWavSounds();
  sounds[0].file = MakeWav(1, 22050, 200, 440, 12000);  // about 9 ms
  ASSERT_TRUE(LoadAndStart(sounds));
  int32_t e = Audio_CreateEmitter();
  int32_t shortId = Audio_PlaySound(e, 0, 0, 1.0f);
  int32_t loopId = Audio_PlaySound(e, 1, 1, 1.0f);
  // The pointers are taken while both voices live, so their fields can still be read after the
  // end.
  CAudioVoice* shortVoice = Audio_FindVoice(shortId);
  CAudioVoice* loopVoice = Audio_FindVoice(loopId);
  ASSERT_NE(shortVoice, nullptr);
  ASSERT_NE(loopVoice, nullptr);
  EXPECT_EQ(shortVoice->emitter, Audio_GetEmitter(e));

  // Paused before rendering, so the tick meets one source that has ended and one that is merely
  // not running.
  Audio_PauseSound(loopId);
  Render(4096);  // the short sound ends
  Sound_Tick();
  EXPECT_EQ(shortVoice->emitter, nullptr);
  EXPECT_FALSE(shortVoice->active);
  EXPECT_EQ(loopVoice->emitter, Audio_GetEmitter(e));  // paused is alive
  Audio_ResumeSound(loopId);
  EXPECT_TRUE(Audio_IsPlaying(loopId));

  Audio_FreeEmitter(e);
  EXPECT_FALSE(Audio_IsPlaying(loopId));
  EXPECT_EQ(loopVoice->emitter, nullptr);
}

TEST_F(EmitterTest, EmitterGainMultipliesTheVoiceAtTheNextFrame) {
  ASSERT_TRUE(LoadAndStart(FourWavSounds()));
  int32_t e = Audio_CreateEmitter();
  Audio_SetFalloffModel(0);
  Audio_PlaySound(e, 0, 1, 1.0f);
  // These frames are thrown away to keep the sound's start out of the reading.
  Render(2048);
  double full = Rms(Render(4096));
  Audio_SetEmitterGain(e, 0.5f);
  Sound_Tick();
  Render(2048);
  EXPECT_NEAR(Rms(Render(4096)) / full, 0.5, 0.02);
}

// The gain each distance model gives a source 1500 units ahead, with reference 100, maximum 1000
// and roll-off 0.25, measured against the model without attenuation.
TEST_F(EmitterTest, DistanceModelsGiveTheirGains) {
  ASSERT_TRUE(LoadAndStart(FourWavSounds()));
  // The distance lies beyond the maximum, so models that stop at 1000 differ from those that do
  // not: model 1 gives 100/450 = 0.222 and model 2 100/325 = 0.308, 3 gives 0.611 and 4 0.75, 5
  // gives 0.508 and 6 0.562.
  const double d = 1500, ref = 100, max = 1000, roll = 0.25;
  struct Case {
    int32_t model;
    double gain;
  };
  const Case cases[] = {
      {0, 1.0},
      {1, ref / (ref + roll * (d - ref))},
      {2, ref / (ref + roll * (max - ref))},
      {3, 1.0 - roll * (d - ref) / (max - ref)},
      {4, 1.0 - roll * (max - ref) / (max - ref)},
      {5, std::pow(d / ref, -roll)},
      {6, std::pow(max / ref, -roll)},
  };
  auto measure = [&](int32_t model) {
    Audio_SetFalloffModel(model);
    int32_t id = Audio_PlaySoundAt(0, 0, 0, static_cast<float>(d), static_cast<float>(ref), static_cast<float>(max),
                                   static_cast<float>(roll), 1, 1.0f);
    Render(2048);
    double rms = Rms(Render(8192));
    // Without the stop, this looping sound would add to the next model's reading.
    Audio_StopSound(id);
    return rms;
  };
  double reference = measure(0);
  ASSERT_GT(reference, 1000.0);
  for (const Case& c : cases) EXPECT_NEAR(measure(c.model) / reference, c.gain, 0.01) << "model " << c.model;

  Audio_SetFalloffModel(7);
  EXPECT_NE(console.text.find("Attempting to set audio falloff to unknown model\n"), std::string::npos);
}

TEST_F(EmitterTest, ListenerSettersStoreAndMasterGainScalesTheMix) {
  ASSERT_TRUE(LoadAndStart(FourWavSounds()));
  Audio_SetListenerPosition(1, 2, 3);
  Audio_SetListenerVelocity(4, 5, 6);
  Audio_SetListenerOrientation(0, 0, -1, 0, 1, 0);
  CAudioListener* listener = Audio_Listener();
  ASSERT_NE(listener, nullptr);
  EXPECT_FLOAT_EQ(listener->position[2], 3.0f);
  EXPECT_FLOAT_EQ(listener->velocity[0], 4.0f);
  EXPECT_FLOAT_EQ(listener->orientation[2], -1.0f);
  Audio_SetListenerPosition(0, 0, 0);

  Audio_PlaySimpleSound(0, 1.0f, 1);
  Sound_Tick();
  Render(2048);
  double full = Rms(Render(4096));
  // No Sound_Tick follows, so the master gain has to reach the mix without one.
  Audio_SetMasterGain(0.25f);
  Render(2048);
  EXPECT_NEAR(Rms(Render(4096)) / full, 0.25, 0.02);
  Audio_SetMasterGain(-3.0f);  // sent as 0
  Render(2048);
  EXPECT_LT(Rms(Render(4096)), full * 0.01);
}

}  // namespace
}  // namespace audiotest
