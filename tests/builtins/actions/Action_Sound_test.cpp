// The sound actions on the loopback audio device: with the audio system on they play, test and
// stop the game's sounds; with it off they go through the legacy sounds and report missing ones.
#include <string>

#include "Action_Family.h"
#include "audio/Audio_Fixture.h"
#include "core/code/Error_Report.h"
#include "support/Builtin_Call.h"

namespace {

using testsupport::CallReal;

class ActionSoundTest : public audiotest::AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    ActionFamilyIds();
    Code_Error_ResetState();
  }
  void TearDown() override {
    Code_Error_ResetState();
    AudioTest::TearDown();
  }
  static bool Reported(const std::string& message) {
    const char* text = Code_Error_LastShown();
    const bool found = text && std::string(text).find(message) != std::string::npos;
    Code_Error_ResetState();
    return found;
  }
};

TEST_F(ActionSoundTest, AudioSystemPlaysTestsAndStopsTheSound) {
  ASSERT_TRUE(LoadAndStart(FourWavSounds()));
  EXPECT_EQ(CallReal("action_if_sound", {2}), 0);
  CallReal("action_sound", {2, 0.5});  // looping
  EXPECT_EQ(CallReal("action_if_sound", {2}), 1);
  EXPECT_EQ(CallReal("action_if_sound", {1}), 0);
  EXPECT_GT(audiotest::Rms(audiotest::Render(2048)), 1000);
  // A looping sound outlives its half second.
  for (int i = 0; i < 40; ++i) audiotest::Render(1024);
  EXPECT_EQ(CallReal("action_if_sound", {2}), 1);
  CallReal("action_end_sound", {2});
  EXPECT_EQ(CallReal("action_if_sound", {2}), 0);
  audiotest::Render(4096);  // what was already mixed drains
  EXPECT_LT(audiotest::Rms(audiotest::Render(1024)), 1);

  // Unknown sounds do nothing and report nothing while the audio system is on.
  CallReal("action_sound", {9, 0});
  CallReal("action_end_sound", {9});
  EXPECT_EQ(CallReal("action_if_sound", {9}), 0);
  EXPECT_EQ(Code_Error_LastShown(), nullptr);
}

TEST_F(ActionSoundTest, LegacySoundsPlayAndMissingOnesAreReported) {
  std::vector<audiotest::SoundEntry> sounds = FourWavSounds();
  for (audiotest::SoundEntry& sound : sounds) sound.kind = 0;
  ASSERT_TRUE(LoadAndStart(sounds, false));
  CallReal("action_sound", {1, 0});
  EXPECT_EQ(Code_Error_LastShown(), nullptr);
  EXPECT_EQ(CallReal("action_if_sound", {1}), 1);
  CallReal("action_end_sound", {1});
  EXPECT_EQ(CallReal("action_if_sound", {1}), 0);

  CallReal("action_sound", {42, 0});
  EXPECT_TRUE(Reported("Trying to play non-existing sound."));
  CallReal("action_end_sound", {42});
  EXPECT_TRUE(Reported("Trying to stop non-existing sound."));
  EXPECT_EQ(CallReal("action_if_sound", {42}), 0);
  EXPECT_EQ(Code_Error_LastShown(), nullptr);
}

}  // namespace
