/*
 * Plays sounds through a loopback device and checks the voices both by asking the audio system and
 * by measuring the loudness of the rendered mix. A test that plays sounds first loads them with
 * LoadAndStart, then names what it acts on by one number, which is either a sound index, counted
 * from 0, or a voice id, counted from 200001. Render moves the mix on and Sound_Tick carries the
 * fades a frame further, so a test sets its own pace. Music has a voice of its own, outside the
 * ids. The tests of damaged records write the game data themselves and look only at what loads.
 */
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Fixture.h"

namespace audiotest {
namespace {

using VoicesTest = AudioTest;

TEST_F(VoicesTest, GameSoundsLoadAndMixThroughTheLoopbackDevice) {
  ASSERT_TRUE(LoadAndStart(FourWavSounds()));
  ASSERT_TRUE(Audio_IsOn());
  EXPECT_NE(console.text.find("Audio_Load()\n"), std::string::npos);
  EXPECT_NE(console.text.find("Audio_WAVs()\n"), std::string::npos);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(Audio_GetSound(i), nullptr);
    EXPECT_NE(Audio_GetSound(i)->buffer, 0u) << i;
  }
  EXPECT_NEAR(Audio_GetLength(0), 0.5, 1e-6);

  Sound_Tick();
  EXPECT_LT(Rms(Render(2048)), 2.0);  // nothing plays yet (only dither)
  // Ids are handed out one by one from 200001, so the exact numbers here and in later tests depend
  // on how many plays came before in the same test.
  EXPECT_EQ(Audio_PlaySimpleSound(0, 1.0f, 0), 200001);
  EXPECT_GT(Rms(Render(2048)), 1000.0);
  EXPECT_EQ(Audio_PlaySimpleSound(1, 1.0f, 0), 200002);
}

TEST_F(VoicesTest, MusicVoiceHasItsOwnIdAndIsOutsideStopAndFind) {
  ASSERT_TRUE(LoadAndStart(FourWavSounds()));
  Audio_PlayMusic(2, 1);
  EXPECT_TRUE(Audio_IsMusicPlaying());
  EXPECT_EQ(Audio_PlaySimpleSound(0, 1.0f, 0), 200001);  // music took no id

  // 200000 lies just below the first id handed out. Neither stopping that number nor stopping all
  // voices may reach the music, which only Audio_StopMusic ends.
  Audio_StopSound(200000);
  Audio_StopAll();
  EXPECT_TRUE(Audio_IsMusicPlaying());
  EXPECT_FALSE(Audio_IsPlaying(200000));  // not a voice of the list
  EXPECT_TRUE(Audio_IsPlaying(2));        // but its sound plays on the music voice

  Audio_PauseMusic();
  EXPECT_FALSE(Audio_IsMusicPlaying());
  Audio_ResumeMusic();
  EXPECT_TRUE(Audio_IsMusicPlaying());
  Audio_StopMusic();
  EXPECT_FALSE(Audio_IsMusicPlaying());
}

// A sample too long to be held whole by the device plays from the game data in steps: looped as
// music it goes on past its end, a second play of it ends there, and both answer as usual.
TEST_F(VoicesTest, LongMusicLoopsBesideAPlayOfItselfThatEnds) {
  // In 16-bit mono, kLongSampleBytes / 2 frames fill exactly kLongSampleBytes; the 22050 frames on
  // top, one second at the file's rate, put the sample over that size.
  const int frames = static_cast<int>(AudioDevice::kLongSampleBytes / 2) + 22050;
  SoundEntry music;
  music.name = "music";
  music.fileName = "music.wav";
  music.file = MakeWav(1, 22050, frames, 330.0, 12000);
  ASSERT_TRUE(LoadAndStart({music}));
  EXPECT_NEAR(Audio_GetLength(0), frames / 22050.0, 1e-6);
  Audio_PlayMusic(0, 1);
  // The same sound now plays twice, looping as music and once as a voice, so each play needs its
  // own place in the data: pausing one or reaching its end must not move the other.
  int32_t once = Audio_PlaySimpleSound(0, 1.0f, 0);
  Audio_PauseMusic();
  EXPECT_FALSE(Audio_IsMusicPlaying());
  Audio_ResumeMusic();
  // Mixed at twice the file's rate: the sample's length is 2 * frames of the mix.
  for (int done = 0; done < 2 * frames + kRate; done += 65536) {
    // Rendering goes in steps with a tick after each, as in a running game, and lasts kRate frames
    // beyond the sample's length, so the single play has surely reached its end while the music
    // has had to start over.
    Render(65536);
    Sound_Tick();
  }
  EXPECT_TRUE(Audio_IsMusicPlaying());
  EXPECT_FALSE(Audio_IsPlaying(once));
  EXPECT_GT(Rms(Render(4096)), 1000.0);
  Audio_StopMusic();
  EXPECT_FALSE(Audio_IsMusicPlaying());
  Render(4096);  // the mixer fades a stopped voice out over its next block
  EXPECT_LT(Rms(Render(4096)), 2.0);
}

TEST_F(VoicesTest, StopPauseAndResumeBySoundIndexAndByVoiceId) {
  ASSERT_TRUE(LoadAndStart(FourWavSounds()));
  // Two voices share sound 0, so a call by voice id must touch one of them and a call by sound
  // index both. All three loop, so none can stop by itself.
  int32_t a = Audio_PlaySimpleSound(0, 1.0f, 1);
  int32_t b = Audio_PlaySimpleSound(0, 1.0f, 1);
  int32_t c = Audio_PlaySimpleSound(1, 1.0f, 1);
  Audio_PauseSound(a);
  EXPECT_FALSE(Audio_IsPlaying(a));
  EXPECT_TRUE(Audio_IsPlaying(b));
  EXPECT_TRUE(Audio_Exists(b));
  EXPECT_FALSE(Audio_Exists(a));  // a paused voice is not playing
  Audio_ResumeSound(a);
  EXPECT_TRUE(Audio_IsPlaying(a));

  Audio_StopSound(0);  // every voice of sound 0
  EXPECT_FALSE(Audio_IsPlaying(a));
  EXPECT_FALSE(Audio_IsPlaying(b));
  EXPECT_TRUE(Audio_IsPlaying(c));
  // Only c is left to pause and resume here, as the stop above ended both voices of sound 0.
  Audio_PauseAll();
  EXPECT_FALSE(Audio_IsPlaying(c));
  Audio_ResumeAll();
  EXPECT_TRUE(Audio_IsPlaying(c));
}

TEST_F(VoicesTest, UnknownSoundsAndEmptyEntries) {
  std::vector<SoundEntry> sounds = FourWavSounds();
  sounds[1].file.clear();  // no AUDO entry: no buffer
  ASSERT_TRUE(LoadAndStart(sounds));
  EXPECT_EQ(Audio_PlaySimpleSound(99, 1.0f, 0), 0);
  EXPECT_NE(console.text.find("Error: no sound exists for soundid 99\n"), std::string::npos);
  EXPECT_EQ(Audio_PlaySimpleSound(-1, 1.0f, 0), 0);
  // A sound without a buffer still takes an id, but nothing plays.
  int32_t id = Audio_PlaySimpleSound(1, 1.0f, 0);
  EXPECT_EQ(id, 200001);
  EXPECT_FALSE(Audio_IsPlaying(id));
  EXPECT_EQ(Audio_GetSoundType(99), -1);
  EXPECT_EQ(Audio_GetSoundType(0), 0);
  EXPECT_EQ(Audio_GetLength(99), -1.0);
  // The four sounds have the indices 0 to 3, so 4 is the first one past the end.
  EXPECT_FALSE(Audio_Exists(4));
  EXPECT_TRUE(Audio_Exists(3));
}

TEST_F(VoicesTest, FindSoundNeedsTheDotAfterTheName) {
  ASSERT_TRUE(LoadAndStart(FourWavSounds()));
  EXPECT_EQ(Audio_FindSound("sound2"), 2);
  // All four file names start with "sound", but a digit follows it there and not a dot, so the
  // bare prefix finds nothing. The full name fails too, since no dot comes after "wav".
  EXPECT_EQ(Audio_FindSound("sound"), -1);
  EXPECT_EQ(Audio_FindSound("sound2.wav"), -1);
}

// The hook is a plain function that carries no state, so the speed it answers with is kept in a
// global the test can change between cases.
int32_t g_roomSpeed = 30;
int32_t RoomSpeed() { return g_roomSpeed; }

TEST_F(VoicesTest, FadeLengthFollowsTheRoomSpeed) {
  struct Case {
    int32_t speed;
    int32_t timeMs;
    int32_t frames;
  };
  // The figures follow from whole-number division: a step is 1000 / speed ms and the fade is
  // timeMs / step frames, at least 1. At 30 a step is 33 ms and 1000 ms give 30 frames; at 60 it
  // is 16 ms and they give 62, not 60. At 30, 10 ms is less than a step and still counts as one
  // frame.
  const Case cases[] = {{30, 1000, 30}, {60, 1000, 62}, {30, 10, 1}, {30, 0, 1},
                        {0, 1000, 30},  // no current room: 30
                        {2000, 5, 5}};  // a step shorter than 1 ms counts as 1
  Audio_SetRoomSpeedHook(RoomSpeed);
  for (const Case& c : cases) {
    g_roomSpeed = c.speed;
    EXPECT_EQ(Audio_FadeFrames(c.timeMs), c.frames) << c.speed << " " << c.timeMs;
  }
  // Taking the hook away leaves nothing set for later tests, and the speed then falls back to 30,
  // as it does for a room speed of 0.
  Audio_SetRoomSpeedHook(nullptr);
  EXPECT_EQ(Audio_FadeFrames(1000), 30);
}

TEST_F(VoicesTest, GainFadesClampButAnImmediateGainDoesNot) {
  ASSERT_TRUE(LoadAndStart(FourWavSounds()));
  // With a time of 0 the gain is taken as given, even above 1. The fade to 3.0 further down ends
  // at 1 instead.
  Audio_SetGain(0, 1.5f, 0);
  Sound_Tick();
  EXPECT_FLOAT_EQ(Audio_GetSound(0)->gain, 1.5f);

  int32_t id = Audio_PlaySimpleSound(1, 1.0f, 1);
  Audio_SetGain(id, 3.0f, 100);  // 3 frames at 30 per second, ends clamped at 1
  for (int frame = 0; frame < 3; ++frame) Sound_Tick();
  EXPECT_FLOAT_EQ(Audio_FindVoice(id)->gain, 1.0f);
  // Again 100 ms at 33 ms a step make 3 frames, so exactly three ticks must bring the gain to 0
  // and leave no fade frames over.
  Audio_SetGain(id, 0.0f, 100);
  for (int frame = 0; frame < 3; ++frame) Sound_Tick();
  EXPECT_NEAR(Audio_FindVoice(id)->gain, 0.0f, 1e-6);
  EXPECT_EQ(Audio_FindVoice(id)->fadeFrames, 0);
  // The first block is rendered and dropped, as it may still hold the change from the old gain;
  // only the next one is measured.
  Render(4096);
  EXPECT_LT(Rms(Render(2048)), 1.0);  // faded out, still playing
  EXPECT_TRUE(Audio_IsPlaying(id));

  Audio_SetMusicGain(0.25f, 0);
  EXPECT_FLOAT_EQ(Audio_MusicVoice()->gain, 0.25f);
}

TEST_F(VoicesTest, PitchOfAVoiceAppliesAtOnceAndOfASoundToLaterPlays) {
  ASSERT_TRUE(LoadAndStart(FourWavSounds()));
  int32_t id = Audio_PlaySimpleSound(0, 1.0f, 1);
  Audio_SetPitch(id, 2.0f);
  EXPECT_FLOAT_EQ(Audio_FindVoice(id)->pitch, 2.0f);
  // The same call given a sound index sets the pitch kept in the sound itself, not the pitch of a
  // voice.
  Audio_SetPitch(0, 0.5f);
  EXPECT_FLOAT_EQ(Audio_GetSound(0)->pitch, 0.5f);
}

TEST_F(VoicesTest, EqualPriorityFindsNoVoiceAndHigherPriorityStealsTheLowest) {
  ASSERT_TRUE(LoadAndStart(FourWavSounds()));
  Audio_SetChannelCount(4);  // three voices and the music source
  EXPECT_NE(console.text.find("Audio setting channel count to 4\n"), std::string::npos);
  int32_t first = Audio_PlaySimpleSound(0, 3.0f, 1);
  int32_t second = Audio_PlaySimpleSound(1, 1.0f, 1);
  int32_t third = Audio_PlaySimpleSound(2, 1.0f, 1);
  // All three voices are taken and none has a priority below 1.0, so the play is refused. The
  // refusal uses up no id: the next play gets 200004, right after the three above.
  EXPECT_EQ(Audio_PlaySimpleSound(3, 1.0f, 1), -1);
  int32_t stealer = Audio_PlaySimpleSound(3, 2.0f, 1);
  EXPECT_EQ(stealer, 200004);
  EXPECT_TRUE(Audio_IsPlaying(first));
  // The second and third voices tie at priority 1.0, below the 2.0 asked for, and the one started
  // first gives way. The voice at 3.0 is out of reach.
  EXPECT_FALSE(Audio_IsPlaying(second));  // the earliest of the lowest
  EXPECT_TRUE(Audio_IsPlaying(third));
  EXPECT_TRUE(Audio_IsPlaying(stealer));
}

TEST_F(VoicesTest, ChannelCountHasAFloorOfTwoAndStopsEverything) {
  ASSERT_TRUE(LoadAndStart(FourWavSounds()));
  Audio_PlayMusic(0, 1);
  int32_t id = Audio_PlaySimpleSound(1, 1.0f, 1);
  // One is raised to two sources, one for the music and one for a voice. Changing the count ends
  // what was playing, the music included, but new plays work at once.
  Audio_SetChannelCount(1);
  EXPECT_EQ(Audio_SourceCount(), 2);
  EXPECT_FALSE(Audio_IsPlaying(id));
  EXPECT_FALSE(Audio_IsMusicPlaying());
  EXPECT_GT(Audio_PlaySimpleSound(1, 1.0f, 1), 0);
  EXPECT_EQ(Audio_PlaySimpleSound(2, 1.0f, 1), -1);  // one voice source only
  Audio_PlayMusic(2, 1);
  EXPECT_TRUE(Audio_IsMusicPlaying());
}

TEST_F(VoicesTest, NoAudioSwitchesEverythingOff) {
  // The switch is set before the load, which must still succeed: the game runs on, and each audio
  // call answers with its value for "off" or does nothing.
  g_CommandLine.noAudio = true;
  ASSERT_TRUE(LoadAndStart(FourWavSounds()));
  EXPECT_FALSE(Audio_IsOn());
  EXPECT_EQ(Audio_PlaySimpleSound(0, 1.0f, 0), -1);
  EXPECT_EQ(Audio_CreateEmitter(), -1);
  EXPECT_EQ(Audio_GetLength(0), -1.0);
  Audio_PlayMusic(0, 1);
  Audio_PauseMusic();
  EXPECT_FALSE(Audio_IsMusicPlaying());
  Sound_Tick();
}

TEST_F(VoicesTest, DamagedAudioRecordsFailTheLoad) {
  // An AUDO entry whose length runs past the file.
  gamedata::Writer writer;
  writer.StandardChunks();
  writer.SetHeader(gamedata::Header{});
  gamedata::Options options;
  options.words[2] = 1;
  writer.SetOptions(options);
  // The entry is only a length with no data behind it, and the length is far larger than the whole
  // file. The header chunks still read well, so it is the load of the records that has to fail.
  writer.Get("AUDO").AddListed().U32(0x7FFFFFF0u);
  gamedata::Sound sound;
  sound.name = "sound0";
  sound.fileName = "sound0.wav";
  sound.audioId = 0;
  gamedata::AddSound(writer, sound);
  GameData_Block() = ChunkBlock(writer.Build());
  ASSERT_TRUE(Runner_ReadHeaderChunks());
  EXPECT_FALSE(LoadGameData());
}

TEST_F(VoicesTest, AudioIdOutsideTheListLeavesTheSoundWithoutData) {
  std::vector<SoundEntry> sounds = FourWavSounds();
  gamedata::Writer writer;
  writer.StandardChunks();
  writer.SetHeader(gamedata::Header{});
  gamedata::Options options;
  options.words[2] = 1;
  writer.SetOptions(options);
  gamedata::AddAudio(writer, sounds[0].file);
  // The list holds one entry, so 0 is the only valid id; 5 lies past the end and -3 before the
  // start. The sounds are added in this order, so sound 0 gets data while 1 and 2 load without
  // any.
  for (int32_t id : {0, 5, -3}) {
    gamedata::Sound sound;
    sound.name = "s";
    sound.kind = 101;
    sound.fileName = "s.wav";
    sound.audioId = id;
    gamedata::AddSound(writer, sound);
  }
  GameData_Block() = ChunkBlock(writer.Build());
  ASSERT_TRUE(Runner_ReadHeaderChunks() && LoadGameData());
  ASSERT_TRUE(Audio_PrepareGameSounds());
  EXPECT_TRUE(Audio_GetSound(0)->hasAudoEntry);
  EXPECT_FALSE(Audio_GetSound(1)->hasAudoEntry);
  EXPECT_FALSE(Audio_GetSound(2)->hasAudoEntry);
  EXPECT_EQ(Audio_GetSound(1)->buffer, 0u);
}

TEST_F(VoicesTest, KindsSetThePlayFlags) {
  struct Case {
    int32_t kind;
    bool fromFile, streamed, decode;
  };
  const Case cases[] = {{0, false, false, false},  {1, true, true, false},     {99, true, true, false},
                        {100, true, true, false},  {101, false, false, false}, {102, false, true, false},
                        {103, false, false, true}, {104, false, false, false}, {-5, false, false, false}};
  for (const Case& c : cases) {
    // A new object for each kind keeps a flag set by one case from passing for the result of the
    // next.
    CAudioSound sound;
    sound.SetKind(c.kind);
    EXPECT_EQ(sound.streamedFromFile, c.fromFile) << c.kind;
    EXPECT_EQ(sound.streamed, c.streamed) << c.kind;
    EXPECT_EQ(sound.decodeOnLoad, c.decode) << c.kind;
  }
}

}  // namespace
}  // namespace audiotest
