// The resource family's sound block with the audio system on: the legacy list is left alone and
// the existence test answers for the audio system's sounds.
#include <filesystem>
#include <fstream>

#include "audio/Audio_Fixture.h"
#include "core/code/Error_Report.h"
#include "library/LoadSave_Paths.h"
#include "builtins/resources/Function_Resource.h"
#include "support/Builtin_Call.h"

namespace audiotest {
namespace {

// Runs the sound built-ins against a started audio system with a real WAV file at hand. SetUp
// writes blip.wav into a folder named after the process id, so parallel runs do not share it, and
// makes that folder the game directory. TearDown ends the audio fixture first, then resets the
// directory and removes the folder.
class ResourceSoundTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    testsupport::EnsureFamily("sound_exists", Function_Resource_Init);
    Code_Error_ResetState();
    folder = std::filesystem::temp_directory_path() / ("resource_sound_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> wav = MakeWav(1, 22050, 2205, 440, 12000);
    std::ofstream(folder / "blip.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    LoadSave_SetGameDirectory(folder.string().c_str());
  }
  void TearDown() override {
    AudioTest::TearDown();
    LoadSave_SetGameDirectory("");
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
};

TEST_F(ResourceSoundTest, WithTheAudioSystemOnTheLegacyListIsLeftAlone) {
  ASSERT_TRUE(LoadAndStart(FourWavSounds(), true));
  ASSERT_TRUE(Audio_IsOn());
  const int32_t count = Sound_Count();
  // The file was written by SetUp, so the 0 does not stand for a missing file; the unchanged count
  // shows that nothing was appended.
  EXPECT_EQ(testsupport::CallBuiltin("sound_add", {"blip.wav", 0, 1}).real(), 0);
  EXPECT_EQ(Sound_Count(), count);
  for (int32_t index : {0, 3}) EXPECT_EQ(testsupport::CallReal("sound_exists", {double(index)}), 1) << index;
  // Four sounds were loaded, so 0 to 3 exist and 4 is the first index past them.
  EXPECT_EQ(testsupport::CallReal("sound_exists", {4}), 0);
  EXPECT_EQ(testsupport::CallBuiltin("sound_replace", {9, "blip.wav", 0, 0}).real(), 0);
  testsupport::CallReal("sound_delete", {9});
  EXPECT_EQ(Code_Error_LastShown(), nullptr);  // nothing is checked, nothing reported
  // Even for an existing sound the call answers 0 and removes nothing.
  EXPECT_EQ(testsupport::CallReal("sound_delete", {0}), 0);
  EXPECT_EQ(testsupport::CallReal("sound_exists", {0}), 1);
}

}  // namespace
}  // namespace audiotest
