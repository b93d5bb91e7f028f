#include <unistd.h>

#include "audio/Audio_Fixture.h"
#include "audio/Function_Sound.h"
#include "core/Memory_Manager.h"
#include "audio/Sound_Hardware.h"
#include "audio/Sound_MCI.h"
#include "library/LoadSave_Paths.h"
#include "platform/media/Media_Player.h"
#include "support/Builtin_Call.h"

namespace audiotest {
namespace {

std::string Status(const std::string& command) {
  std::string answer;
  Media::SendCommand(command, answer);
  return answer;
}

// Legacy games: the option chunk leaves the audio system off. Files added at run time and MP3
// music come from a game folder of the test's own.
class LegacyTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    folder = std::filesystem::temp_directory_path() / ("legacy_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(DataPath("tone.mp3"), folder / "tone.mp3",
                               std::filesystem::copy_options::overwrite_existing);
    std::vector<uint8_t> wav = MakeWav(1, 22050, 11025, 440, 12000);
    std::ofstream(folder / "blip.wav", std::ios::binary).write(reinterpret_cast<const char*>(wav.data()),
                                                                static_cast<std::streamsize>(wav.size()));
    LoadSave_SetGameDirectory(folder.string().c_str());
    LoadSave_SetSaveDirectory((folder / "save").string().c_str());
  }
  void TearDown() override {
    AudioTest::TearDown();
    LoadSave_SetGameDirectory("");
    LoadSave_SetSaveDirectory("");
    std::filesystem::remove_all(folder);
  }

  static std::vector<SoundEntry> Sounds() {
    std::vector<SoundEntry> sounds = FourWavSounds();
    for (SoundEntry& entry : sounds) entry.kind = 0;
    sounds[1].kind = 1;  // music kind with a WAV file: a slot without sample
    SoundEntry mp3;
    mp3.name = "music";
    mp3.kind = 1;
    mp3.fileName = "tone.mp3";
    mp3.extension = ".mp3";
    sounds.push_back(mp3);  // index 4
    SoundEntry midi = mp3;
    midi.name = "midi";
    midi.fileName = "tone.mid";
    midi.extension = ".mid";
    sounds.push_back(midi);  // index 5
    SoundEntry longMidi = midi;
    longMidi.fileName = "tone.midi";
    sounds.push_back(longMidi);  // index 6
    return sounds;
  }

  SoundHardwareSample* SampleOf(int32_t index) {
    int32_t slot = Sound_Get(index)->GetSoundId();
    return slot < 0 ? nullptr : Sound_Slots()[static_cast<size_t>(slot)].sample;
  }

  std::filesystem::path folder;
};

TEST_F(LegacyTest, ReadersKeepNamesAndPreloadSlots) {
  ASSERT_TRUE(LoadAndStart(Sounds(), false));
  EXPECT_FALSE(Audio_IsOn());
  EXPECT_NE(console.text.find("Sound_Init()\n"), std::string::npos);
  EXPECT_NE(console.text.find("Wave_Init()\n"), std::string::npos);
  EXPECT_EQ(Sound_Find("sound2"), 2);
  EXPECT_EQ(Sound_Find("Sound2"), -1);
  EXPECT_EQ(Sound_Find("sound"), -1);
  char* name = Sound_GetName(3);
  EXPECT_STREQ(name, "sound3");
  MemoryManager::Free(name);
  name = Sound_GetName(40);
  EXPECT_STREQ(name, "<undefined>");
  MemoryManager::Free(name);
  EXPECT_GE(Sound_Get(0)->slot, 0);  // preloaded
  EXPECT_NE(SampleOf(0), nullptr);
  EXPECT_EQ(SampleOf(1), nullptr);  // kind 1 takes no sample from the game data
}

TEST_F(LegacyTest, FourSourcesTakeTurns) {
  ASSERT_TRUE(LoadAndStart(Sounds(), false));
  SoundHardwareSample* sample = SampleOf(0);
  ASSERT_NE(sample, nullptr);
  for (int play = 0; play < 5; ++play) Sound_Play(*Sound_Get(0), Sound_Get(0)->slot, false);
  EXPECT_EQ(sample->nextSource, 1);  // the fifth play restarted the first source
  for (uint32_t source : sample->sources)
    EXPECT_EQ(AudioDevice::GetState(source), AudioDevice::SourceState::Playing);
  EXPECT_TRUE(Sound_IsPlaying(*Sound_Get(0), Sound_Get(0)->slot));
  EXPECT_GT(Rms(Render(2048)), 1000.0);
  Sound_Stop(*Sound_Get(0), Sound_Get(0)->slot);
  EXPECT_FALSE(Sound_IsPlaying(*Sound_Get(0), Sound_Get(0)->slot));
}

// Two sounds naming one AUDO entry: one device buffer, each with its own sources and volume.
TEST_F(LegacyTest, SoundsNamingOneEntryShareOneBuffer) {
  std::vector<SoundEntry> sounds = Sounds();
  SoundEntry again = sounds[0];
  again.name = "again";
  again.file.clear();
  again.sameFileAs = 0;
  sounds.push_back(again);  // index 7
  ASSERT_TRUE(LoadAndStart(sounds, false));
  SoundHardwareSample* first = SampleOf(0);
  SoundHardwareSample* second = SampleOf(7);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_NE(first->buffer, 0u);
  EXPECT_EQ(first->buffer, second->buffer);
  EXPECT_NE(first->sources[0], second->sources[0]);
  EXPECT_NE(SampleOf(2)->buffer, first->buffer);  // another entry, another buffer
  Sound_Play(*Sound_Get(7), Sound_Get(7)->slot, false);
  EXPECT_GT(Rms(Render(2048)), 1000.0);
}

TEST_F(LegacyTest, VolumeFadesApplyAtTheNextFrame) {
  ASSERT_TRUE(LoadAndStart(Sounds(), false));
  SoundHardwareSample* sample = SampleOf(0);
  Sound_SetVolume(Sound_Get(0)->slot, 0.5, 1);
  EXPECT_FLOAT_EQ(sample->volume, 1.0f);
  Sound_Tick();
  EXPECT_FLOAT_EQ(sample->volume, 0.5f);
  Sound_SetVolume(Sound_Get(0)->slot, 3.0, 0);  // clamped to 1 by the fade
  Sound_Tick();
  EXPECT_FLOAT_EQ(sample->volume, 1.0f);
}

TEST_F(LegacyTest, AddedFilesLoadThroughTheSandbox) {
  ASSERT_TRUE(LoadAndStart(Sounds(), false));
  int32_t added = Sound_Add("blip.wav", 1, true);
  ASSERT_GE(added, 0);
  EXPECT_NE(SampleOf(added), nullptr);  // from a file every kind gets its sample
  EXPECT_EQ(Sound_Get(added)->extension, ".wav");
  EXPECT_EQ(Sound_Add("../blip.wav", 0, true), -1);
  EXPECT_EQ(Sound_Add("nothing.wav", 0, true), -1);
  int32_t count = Sound_Count();
  EXPECT_FALSE(Sound_Exists(count - 1));  // the failed add leaves an empty index
  EXPECT_TRUE(Sound_Replace(0, "blip.wav", 0, false));
  EXPECT_EQ(Sound_Get(0)->slot, -1);
  EXPECT_TRUE(Sound_Delete(0));
  EXPECT_FALSE(Sound_Delete(0));
}

// An empty file is added like any other and refused by the loader with its line, as the same
// empty entry in the game data is; replacing a sound with it says so too.
TEST_F(LegacyTest, AnEmptyAddedFileIsRefusedWithTheLoadersLine) {
  const std::string truncated = "ALUT error on load 00000211(529) : The sound data was corrupt or truncated\n";
  std::ofstream(folder / "empty.wav", std::ios::binary).close();
  ASSERT_TRUE(LoadAndStart(Sounds(), false));
  console.text.clear();
  int32_t added = Sound_Add("empty.wav", 0, true);
  ASSERT_GE(added, 0);
  EXPECT_EQ(console.text, truncated);
  EXPECT_EQ(SampleOf(added), nullptr);
  console.text.clear();
  EXPECT_TRUE(Sound_Replace(0, "empty.wav", 1, true));
  EXPECT_EQ(console.text, truncated);
  EXPECT_EQ(SampleOf(0), nullptr);
}

// Whatever the sample loader reads plays, not only RIFF WAVE files.
TEST_F(LegacyTest, AddedSunAuFilesPlay) {
  testsupport::EnsureFamily("sound_play", Function_Sound_Init);
  std::vector<uint8_t> au = MakeAu(22050, 11025, 440, 12000);
  std::ofstream(folder / "t.au", std::ios::binary).write(reinterpret_cast<const char*>(au.data()),
                                                         static_cast<std::streamsize>(au.size()));
  ASSERT_TRUE(LoadAndStart(Sounds(), false));
  int32_t added = Sound_Add("t.au", 0, true);
  ASSERT_GE(added, 0);
  testsupport::CallBuiltin("sound_play", {added});
  EXPECT_EQ(testsupport::CallBuiltin("sound_isplaying", {added}).real(), 1.0) << console.text;
  EXPECT_GT(Rms(Render(2048)), 1000.0);
}

TEST_F(LegacyTest, Mp3MusicPlaysThroughTheMediaLayer) {
  ASSERT_TRUE(LoadAndStart(Sounds(), false));
  CSound& music = *Sound_Get(4);
  Sound_Play(music, music.GetSoundId(), true);
  EXPECT_EQ(MCI_AliasCounter(), 1);
  EXPECT_EQ(Status("status MediaFile1 mode"), "playing");
  EXPECT_TRUE(Sound_IsPlaying(music, music.slot));
  EXPECT_GT(Rms(Render(4096)), 500.0);

  Sound_SetVolume(music.slot, 0.5, 1);  // a music slot fades the MP3 volume
  Sound_Tick();
  EXPECT_EQ(Status("status MediaFile1 volume"), "500");

  Audio_PauseMusic();  // with the audio system off, the media music pauses
  EXPECT_EQ(Status("status MediaFile1 mode"), "paused");
  EXPECT_FALSE(Sound_IsPlaying(music, music.slot));
  Audio_ResumeMusic();
  EXPECT_EQ(Status("status MediaFile1 mode"), "playing");

  Sound_Stop(music, music.slot);
  EXPECT_EQ(MCI_AliasCounter(), 0);
  std::string answer;
  EXPECT_EQ(Media::SendCommand("status MediaFile1 mode", answer), Media::kUnknownAlias);
}

TEST_F(LegacyTest, MidiSoundsPlayTheMp3OfTheSameName) {
  ASSERT_TRUE(LoadAndStart(Sounds(), false));
  for (int32_t index : {5, 6}) {
    CSound& midi = *Sound_Get(index);
    Sound_Play(midi, midi.GetSoundId(), false);
    EXPECT_EQ(SoundHardware_CurrentMusic(), "tone.mp3") << index;
    EXPECT_EQ(Status("status MediaFile1 mode"), "playing") << index;
    Sound_StopAll();
    EXPECT_EQ(MCI_AliasCounter(), 0) << index;
  }
}

// Every line of a failed play names the file where it was looked for: in the game's folder.
TEST_F(LegacyTest, MusicThatCannotOpenIsReportedAndNamesStayInTheGameFolder) {
  std::vector<SoundEntry> sounds = Sounds();
  sounds[4].fileName = "../tone.mp3";
  sounds[5].fileName = "nothere.mp3";
  ASSERT_TRUE(LoadAndStart(sounds, false));
  const std::string game = LoadSave_GetGameDirectory();
  for (int32_t index : {4, 5}) {
    console.text.clear();
    CSound& music = *Sound_Get(index);
    Sound_Play(music, music.GetSoundId(), false);
    const std::string path = game + music.fileName;
    for (const char* line : {"error opening mp3 file ", "error opening set file time format for ",
                             "error opening set file seek exactly for ", "error playing file for "})
      EXPECT_NE(console.text.find(line + path + " - "), std::string::npos) << line << path << "\n" << console.text;
    EXPECT_FALSE(Sound_IsPlaying(music, music.slot)) << index;
  }
}

TEST_F(LegacyTest, NoAudioLeavesTheLegacySystemSilent) {
  g_CommandLine.noAudio = true;
  ASSERT_TRUE(LoadAndStart(Sounds(), false));
  EXPECT_EQ(SampleOf(0), nullptr);
  Sound_Play(*Sound_Get(4), Sound_Get(4)->GetSoundId(), false);
  EXPECT_EQ(MCI_AliasCounter(), 0);
  Audio_PauseMusic();
  Sound_Tick();
}

}  // namespace
}  // namespace audiotest
