/*
 * Plays Ogg sounds by the three routes their kind selects: streamed from bytes in the game data
 * (102), streamed from a file on disk (100), or decoded into a buffer during loading (103). The
 * memory callbacks are tested alone, without a device; the other tests load a game through the
 * fixture. Streams make progress on their own thread, so the tests wait with RunUntil, which
 * renders and ticks until a state is seen, instead of counting on a fixed number of frames.
 */
#include "audio/Audio_Fixture.h"
#include "audio/Audio_Ogg.h"
#include "library/LoadSave_Paths.h"

namespace audiotest {
namespace {

using OggTest = AudioTest;

// Kind 100 leaves the bytes out, so the fixture writes audio id -1 and the sound can only be found
// on disk by its file name.
SoundEntry OggSound(const char* name, int32_t kind, const char* file) {
  SoundEntry entry;
  entry.name = name;
  entry.kind = kind;
  entry.fileName = file;
  entry.extension = ".ogg";
  if (kind != 100) entry.file = ReadData(file);
  return entry;
}

TEST(OggMemoryCallbacks, ReadSeekAndTellStayInsideTheBytes) {
  const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  OggMemorySource memory{bytes, sizeof bytes, 0};
  void* source = &memory;
  uint8_t out[16] = {};
  // The arguments follow fread: with an item size of 1, the result is a number of bytes.
  EXPECT_EQ(kOggMemoryCallbacks.read(out, 1, 4, source), 4u);
  EXPECT_EQ(kOggMemoryCallbacks.tell(source), 4);
  EXPECT_EQ(kOggMemoryCallbacks.read(out, 1, 16, source), 6u);  // only what is left
  EXPECT_EQ(out[5], 9);
  // At the end a read gives 0, which is how the decoder learns that the data is over.
  EXPECT_EQ(kOggMemoryCallbacks.read(out, 1, 16, source), 0u);

  struct Case {
    size_t from;
    int64_t offset;
    int whence;
    int result;
    size_t position;
  };
  // The two refusals differ: a target before the start leaves the position at 5, while one past
  // the end returns -1 but still moves it to 10. SEEK_END adds to the length, so -3 lands on 10 -
  // 3 = 7.
  const Case cases[] = {
      {5, 2, SEEK_SET, 0, 2},    {5, 2, SEEK_CUR, 0, 7},   {5, -3, SEEK_END, 0, 7},
      {5, -1, SEEK_SET, -1, 5},  // before the start: refused, position unchanged
      {5, -6, SEEK_CUR, -1, 5},  {5, 11, SEEK_SET, -1, 10},  // past the end: stops at the end
      {5, 1, SEEK_END, -1, 10},  {5, 0, 99, -1, 5},          // unknown origin
      {5, INT64_MIN, SEEK_END, -1, 5},
  };
  for (const Case& c : cases) {
    // Each row sets its own start, because the seek before it may have moved the position.
    memory.position = c.from;
    EXPECT_EQ(kOggMemoryCallbacks.seek(source, c.offset, c.whence), c.result) << c.offset << " " << c.whence;
    EXPECT_EQ(memory.position, c.position) << c.offset << " " << c.whence;
  }
}

TEST_F(OggTest, MemoryStreamPlaysOnAThreadAndIsReleasedWhenItEnds) {
  ASSERT_TRUE(LoadAndStart({OggSound("music", 102, "tone_mono.ogg")}));
  EXPECT_EQ(Audio_GetSoundType(0), 0);
  // A streamed sound has no decoded buffer to measure, so its length reads 0, unlike the kind 103
  // sound further down.
  EXPECT_EQ(Audio_GetLength(0), 0.0);
  int32_t id = Audio_PlaySimpleSound(0, 1.0f, 0);
  ASSERT_EQ(id, 200001);
  CAudioVoice* voice = Audio_FindVoice(id);
  ASSERT_NE(voice, nullptr);
  EXPECT_TRUE(voice->streamed);
  EXPECT_TRUE(Audio_IsPlaying(id));

  uint32_t source = Audio_SourceHandle(voice->sourceIndex);
  // Audio_IsPlaying is already true right after the play call, but the device source starts only
  // once the stream has data queued. Rendering for loudness before that could measure silence.
  ASSERT_TRUE(RunUntil([&] { return AudioDevice::GetState(source) == AudioDevice::SourceState::Playing; }));
  EXPECT_GT(Rms(Render(4096)), 1000.0);
  ASSERT_TRUE(RunUntil([&] { return !Audio_IsPlaying(id); }));
  EXPECT_FALSE(voice->active);
}

TEST_F(OggTest, FileStreamIsFoundInTheGameFolder) {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "audio_ogg_test";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(DataPath("tone_mono.ogg"), folder / "tone_mono.ogg",
                             std::filesystem::copy_options::overwrite_existing);
  LoadSave_SetGameDirectory(folder.string().c_str());
  ASSERT_TRUE(LoadAndStart({OggSound("music", 100, "tone_mono.ogg"), OggSound("gone", 100, "missing.ogg")}));
  EXPECT_EQ(Audio_GetSoundType(0), 1);

  int32_t id = Audio_PlaySimpleSound(0, 1.0f, 0);
  EXPECT_EQ(Audio_GetSound(0)->filePath, (folder / "tone_mono.ogg").string());
  uint32_t source = Audio_SourceHandle(Audio_FindVoice(id)->sourceIndex);
  ASSERT_TRUE(RunUntil([&] { return AudioDevice::GetState(source) == AudioDevice::SourceState::Playing; }));
  EXPECT_GT(Rms(Render(4096)), 1000.0);
  ASSERT_TRUE(RunUntil([&] { return !Audio_IsPlaying(id); }));

  // A missing file shows only at play time: loading succeeded with this entry in the game.
  int32_t missing = Audio_PlaySimpleSound(1, 1.0f, 0);
  EXPECT_FALSE(Audio_IsPlaying(missing));
  EXPECT_NE(console.text.find("COggAudio::PlaySound- could not find audio file for sound missing.ogg\n"),
            std::string::npos);
  // The fixture's TearDown does not reset the game folder, so it is done here to keep it from the
  // next test.
  LoadSave_SetGameDirectory("");
  std::filesystem::remove_all(folder);
}

TEST_F(OggTest, LoopingStreamOutlastsItsLengthUntilStopped) {
  ASSERT_TRUE(LoadAndStart({OggSound("loop", 102, "tone_stereo.ogg")}));  // 0.3 s
  int32_t id = Audio_PlaySimpleSound(0, 1.0f, 1);
  int renders = 0;  // until twice the sound's length has been mixed
  // The target is 44100 * 6 / 10 = 26460 frames, so the wait ends after 26 renders (26624 frames,
  // about 0.6 s).
  ASSERT_TRUE(RunUntil([&] { return renders++ * 1024 >= kRate * 6 / 10; }));
  EXPECT_TRUE(Audio_IsPlaying(id));
  EXPECT_GT(Rms(Render(2048)), 1000.0);
  Audio_StopSound(id);
  // Stopping a stream only raises a request; the voice counts as playing until the request has
  // been carried out, hence the wait.
  EXPECT_TRUE(Audio_FindVoice(id)->stopRequested);
  ASSERT_TRUE(RunUntil([&] { return !Audio_IsPlaying(id); }));
}

TEST_F(OggTest, StreamsThatCannotPlayEndInsteadOfHanging) {
  SoundEntry corrupt = OggSound("corrupt", 102, "tone_mono.ogg");
  corrupt.file.assign(200, 0x5A);
  // Three different failures: data that does not open, a stream without samples, and a channel
  // count that is refused.
  std::vector<SoundEntry> sounds = {corrupt, OggSound("empty", 102, "silent_empty.ogg"),
                                   OggSound("three", 102, "tone_three.ogg")};
  ASSERT_TRUE(LoadAndStart(sounds));
  for (int32_t sound = 0; sound < 3; ++sound) {
    int32_t id = Audio_PlaySimpleSound(sound, 1.0f, 1);  // looping: the empty one must not spin
    // RunUntil's time limit turns a hang into a failure, and EXPECT lets the remaining sounds be
    // tried.
    EXPECT_TRUE(RunUntil([&] { return !Audio_IsPlaying(id); })) << sound;
  }
  EXPECT_NE(console.text.find("ov_open_callbacks error"), std::string::npos);
  EXPECT_NE(console.text.find("3 channels"), std::string::npos);
}

TEST_F(OggTest, StopThenPlayBeforeTheNextPassPlaysTheNewSound) {
  ASSERT_TRUE(LoadAndStart({OggSound("a", 102, "tone_stereo.ogg"), OggSound("b", 102, "tone_mono.ogg")}));
  int32_t first = Audio_PlaySimpleSound(0, 1.0f, 1);
  CAudioVoice* voice = Audio_FindVoice(first);
  Audio_StopSound(first);
  // No tick or render comes between the stop and this play, so the voice is reused while its stop
  // may still be pending. The old request must not end the new sound.
  int32_t second = Audio_PlaySimpleSound(1, 1.0f, 0);
  EXPECT_EQ(Audio_FindVoice(second), voice);  // the stopping streamed voice is taken again
  uint32_t source = Audio_SourceHandle(voice->sourceIndex);
  ASSERT_TRUE(RunUntil([&] { return AudioDevice::GetState(source) == AudioDevice::SourceState::Playing; }));
  EXPECT_TRUE(Audio_IsPlaying(second));
  EXPECT_EQ(voice->soundIndex, 1);
  ASSERT_TRUE(RunUntil([&] { return !Audio_IsPlaying(second); }));  // the new one is not looping
}

TEST_F(OggTest, StreamedVoiceIsNeverStolenByASoundInMemory) {
  std::vector<SoundEntry> sounds = FourWavSounds();
  sounds.push_back(OggSound("stream", 102, "tone_stereo.ogg"));
  ASSERT_TRUE(LoadAndStart(sounds));
  Audio_SetChannelCount(3);  // two voices
  // At gain 0 the stream would be an obvious voice to steal, so its survival shows that streamed
  // voices are passed over.
  int32_t stream = Audio_PlaySimpleSound(4, 0.0f, 1);
  Audio_PlaySimpleSound(0, 0.0f, 1);
  // Both voices are taken, and the louder newcomer gets the one held by sound 0.
  int32_t stealer = Audio_PlaySimpleSound(1, 5.0f, 1);
  EXPECT_GT(stealer, 0);
  EXPECT_EQ(Audio_PlaySimpleSound(2, 9.0f, 1), 200004);  // takes the stealer's voice again
  // Gain 9 is not above the 9 now held by sound 2, and the stream is not available, so no voice is
  // found.
  EXPECT_EQ(Audio_PlaySimpleSound(3, 9.0f, 1), -1);
  EXPECT_TRUE(Audio_IsPlaying(stream));
}

TEST_F(OggTest, MusicInMemoryWaitsForAStreamedMusicToStop) {
  std::vector<SoundEntry> sounds = FourWavSounds();
  sounds.push_back(OggSound("stream", 102, "tone_stereo.ogg"));
  ASSERT_TRUE(LoadAndStart(sounds));
  Audio_PlayMusic(4, 1);
  // Waits until the stream is really running, so that the change of music below has something to
  // wait for.
  ASSERT_TRUE(RunUntil([&] {
    return AudioDevice::GetState(Audio_SourceHandle(Audio_MusicVoice()->sourceIndex)) ==
           AudioDevice::SourceState::Playing;
  }));
  Audio_PlayMusic(0, 1);
  EXPECT_EQ(Audio_MusicVoice()->soundIndex, 4);  // pending until the stream has stopped
  ASSERT_TRUE(RunUntil([&] { return Audio_MusicVoice()->soundIndex == 0; }));
  EXPECT_TRUE(Audio_IsMusicPlaying());
  EXPECT_FALSE(Audio_MusicVoice()->streamed);
}

TEST_F(OggTest, DecodeOnLoadMakesAWholeBuffer) {
  ASSERT_TRUE(LoadAndStart({OggSound("whole", 103, "tone_mono.ogg"), OggSound("three", 103, "tone_three.ogg"),
                            OggSound("bad", 103, "silent_empty.ogg")}));
  // The message is there before any play call, since the decoding is part of loading.
  EXPECT_NE(console.text.find("Decoding ogg tone_mono.ogg ...\n"), std::string::npos);
  ASSERT_NE(Audio_GetSound(0)->buffer, 0u);
  EXPECT_NEAR(Audio_GetLength(0), 0.5, 0.01);
  // A sound that cannot be decoded keeps buffer 0 and does not make the load fail.
  EXPECT_EQ(Audio_GetSound(1)->buffer, 0u);  // more than two channels is refused
  EXPECT_EQ(Audio_GetSound(2)->buffer, 0u);  // no samples at all
  int32_t id = Audio_PlaySimpleSound(0, 1.0f, 1);
  EXPECT_TRUE(Audio_IsPlaying(id));
  EXPECT_GT(Rms(Render(4096)), 1000.0);
}

// Sounds that name one AUDO entry play from one buffer for each form made of it: a file repeating
// a reference cannot multiply the decoded samples.
TEST_F(OggTest, SoundsNamingOneEntryShareOneBuffer) {
  std::vector<SoundEntry> sounds = {OggSound("whole", 103, "tone_mono.ogg")};
  // These become sounds 1 to 3: two more decoded ones and one streamed from the same bytes.
  for (int32_t kind : {103, 103, 102}) {
    SoundEntry again = OggSound("again", kind, "tone_mono.ogg");
    // With no bytes of its own and sameFileAs set, the fixture repeats the earlier audio id
    // instead of adding a second copy.
    again.file.clear();
    again.sameFileAs = 0;
    sounds.push_back(again);
  }
  SoundEntry wav;
  wav.name = "wav";
  wav.fileName = "wav.wav";
  wav.file = MakeWav(1, 22050, 11025, 440, 12000);
  sounds.push_back(wav);  // index 4
  // Sounds 5 and 6 reach the same WAV entry through two different kinds.
  for (int32_t kind : {101, 0}) {
    SoundEntry again = wav;
    again.kind = kind;
    again.file.clear();
    again.sameFileAs = 4;
    sounds.push_back(again);
  }
  ASSERT_TRUE(LoadAndStart(sounds));
  size_t decodes = 0;
  for (size_t at = console.text.find("Decoding ogg"); at != std::string::npos; at = console.text.find("Decoding ogg", at + 1))
    ++decodes;
  EXPECT_EQ(decodes, 1u);
  // The handles are copied now because they are checked again after the sounds are freed.
  uint32_t decoded = Audio_GetSound(0)->buffer, sample = Audio_GetSound(4)->buffer;
  ASSERT_NE(decoded, 0u);
  ASSERT_NE(sample, 0u);
  EXPECT_NE(decoded, sample);
  EXPECT_EQ(Audio_GetSound(1)->buffer, decoded);
  EXPECT_EQ(Audio_GetSound(2)->buffer, decoded);
  EXPECT_EQ(Audio_GetSound(3)->buffer, 0u);  // streamed from the entry, no buffer
  EXPECT_EQ(Audio_GetSound(5)->buffer, sample);
  EXPECT_EQ(Audio_GetSound(6)->buffer, sample);
  // The shared buffers go with the sounds that hold them.
  Audio_FreeSounds();
  // One call has to release a buffer held by three sounds. TearDown calls Audio_FreeSounds again,
  // so a second call with nothing left must also work.
  EXPECT_FALSE(AudioDevice::IsBuffer(decoded));
  EXPECT_FALSE(AudioDevice::IsBuffer(sample));
}

}  // namespace
}  // namespace audiotest
