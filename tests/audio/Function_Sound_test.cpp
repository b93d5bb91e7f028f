/*
 * Calls the script built-ins for sound, music and CD by name and checks what they answer. Call
 * looks the name up in the function table, wraps its numbers as real values and runs the
 * registered routine, so a test covers the registration as well as the routine. The shown error is
 * cleared around each test, because the tests tell a silent call from a reported one by whether
 * any error was shown. The second argument of LoadAndStart decides whether the new audio system or
 * the legacy one is on.
 */
#include "audio/Audio_Fixture.h"
#include "audio/Function_Sound.h"
#include "core/code/Error_Report.h"
#include "core/Function_Table.h"
#include "platform/cd/fake/CD_FakeDrive.h"
#include "platform/media/Media_CDAudio.h"
#include "support/Builtin_Call.h"

namespace audiotest {
namespace {

// Calls a registered built-in by name with real arguments.
ScriptValue Call(const char* name, std::vector<double> reals = {}) {
  // A failed lookup is noted but does not end the helper, so the routine runs only if an entry
  // came back; otherwise the caller gets the zeroed result.
  int32_t id = -1;
  EXPECT_TRUE(Code_Function_Lookup(name, &id)) << name;
  const BuiltinFunctionEntry* entry = Code_Function_Entry(id);
  std::vector<ScriptValue> args;
  for (double r : reals) args.push_back(ScriptValue_Real(r));
  ScriptValue result{};
  if (entry) entry->routine(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return result;
}

class BuiltinTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    // The function table is never refilled: register once for the whole program.
    testsupport::EnsureFamily("sound_play", Function_Sound_Init);
    Code_Error_ResetState();
  }
  void TearDown() override {
    Code_Error_ResetState();
    AudioTest::TearDown();
  }
};

// A spread of names with their argument counts stands for the whole table. The distance of 77
// between the first and last ids means 78 built-ins in a row, so one added or dropped in between
// shows up here.
TEST_F(BuiltinTest, RegisteredInOrderWithTheirArgumentCounts) {
  struct Case {
    const char* name;
    int32_t argc;
  };
  const Case cases[] = {{"sound_play", 1},          {"sound_effect_chorus", 8}, {"sound_3d_set_sound_cone", 7},
                        {"cd_play", 2},             {"MCI_command", 1},         {"audio_play_sound_at", 9},
                        {"audio_listener_orientation", 6}, {"audio_sound_length", 1}};
  for (const Case& c : cases) {
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Lookup(c.name, &id)) << c.name;
    EXPECT_EQ(Code_Function_ArgCount(id), c.argc) << c.name;
  }
  int32_t first = -1, last = -1;
  Code_Function_Lookup("sound_play", &first);
  Code_Function_Lookup("audio_sound_length", &last);
  EXPECT_EQ(last - first, 77);
}

TEST_F(BuiltinTest, TheGamesAudioCalls) {
  ASSERT_TRUE(LoadAndStart(FourWavSounds()));
  EXPECT_EQ(Call("audio_system").real, 1.0);
  EXPECT_EQ(Call("audio_play_sound", {0, 1, 0}).real, 200001.0);
  EXPECT_EQ(Call("audio_is_playing", {200001}).real, 1.0);
  ScriptValue music = Call("audio_play_music", {1.4, 1});  // rounded to sound 1
  EXPECT_TRUE(music.IsReal());
  EXPECT_EQ(music.real, 0.0);
  EXPECT_EQ(Call("audio_music_is_playing").real, 1.0);
  Call("audio_pause_music");
  EXPECT_EQ(Call("audio_music_is_playing").real, 0.0);
  Call("audio_resume_music");
  EXPECT_EQ(Call("audio_music_is_playing").real, 1.0);
  // The music started in between took no voice id, so this play gets the one right after 200001.
  EXPECT_EQ(Call("audio_play_sound", {0, 1, 0}).real, 200002.0);
  EXPECT_EQ(Call("audio_emitter_create").real, 0.0);
  EXPECT_EQ(Call("audio_sound_length", {0}).real, 0.5);
}

TEST_F(BuiltinTest, LegacyBuiltinsAreSilentWhileTheAudioSystemIsOn) {
  ASSERT_TRUE(LoadAndStart(FourWavSounds()));
  ScriptValue playing = Call("sound_isplaying", {0});
  // Sound 99 does not exist, yet nothing is reported: with the new system on, the legacy call does
  // not get as far as looking for it.
  Call("sound_play", {99});
  EXPECT_EQ(Code_Error_LastShown(), nullptr);
  EXPECT_EQ(playing.real, 0.0);
  // The 3D ones load a legacy slot whatever the switch; the legacy list is empty here.
  Call("sound_3d_set_sound_velocity", {0, 1, 2, 3});
  ASSERT_NE(Code_Error_LastShown(), nullptr);
  EXPECT_NE(std::string(Code_Error_LastShown()).find("Sound does not exist."), std::string::npos);
}

TEST_F(BuiltinTest, LegacyBuiltinsReportUnknownSounds) {
  std::vector<SoundEntry> sounds = FourWavSounds();
  // The kinds are changed before the load, as the false passed to LoadAndStart starts the legacy
  // system with these sounds.
  for (SoundEntry& sound : sounds) sound.kind = 0;  // the legacy kinds are 0 to 3
  ASSERT_TRUE(LoadAndStart(sounds, false));
  Call("sound_play", {0});
  EXPECT_EQ(Code_Error_LastShown(), nullptr);
  EXPECT_EQ(Call("sound_isplaying", {0}).real, 1.0);
  EXPECT_EQ(Call("sound_isplaying", {42}).real, 0.0);  // unknown: 0 without a report
  EXPECT_EQ(Code_Error_LastShown(), nullptr);
  Call("sound_play", {42});
  ASSERT_NE(Code_Error_LastShown(), nullptr);
  EXPECT_NE(std::string(Code_Error_LastShown()).find("Sound does not exist."), std::string::npos);
  EXPECT_EQ(Call("audio_play_sound", {0, 1, 0}).real, -1.0);  // the audio system is off
  EXPECT_EQ(Call("audio_system").real, 0.0);
}

TEST_F(BuiltinTest, UnknownMediaCommandsAnswerNothingAndNoDriveReadsAsNoDisc) {
  ASSERT_TRUE(LoadAndStart(FourWavSounds()));
  // Call passes only real numbers, so the string argument is built here and the routine is run by
  // hand.
  ScriptValue args[1] = {ScriptValue_String("close all")};
  int32_t id = -1;
  ASSERT_TRUE(Code_Function_Lookup("MCI_command", &id));
  ScriptValue result{};
  Code_Function_Entry(id)->routine(result, nullptr, nullptr, 1, args);
  ASSERT_TRUE(result.IsString());
  // The answer must be a string, but its text may be null or empty; both count as nothing.
  EXPECT_STREQ(result.text ? result.text : "", "");
  // The result and the argument are both freed here by the caller, not by the routine.
  ScriptValue_Free(&result);
  ScriptValue_Free(&args[0]);

  // The fake drive reports that no drive is there. Starting and playing must then do no harm, and
  // each query answers 0.
  FakeCDDrive noDrive;
  noDrive.hasDrive = false;
  CDDrive::Install(&noDrive);
  Call("cd_init");
  Call("cd_play", {1, 3});
  for (const char* query : {"cd_present", "cd_number", "cd_playing", "cd_paused", "cd_length", "cd_position"})
    EXPECT_EQ(Call(query).real, 0.0) << query;
  EXPECT_EQ(Call("cd_track_length", {1}).real, 0.0);
  // The CD audio is closed while the fake is still installed, and the fake is taken out before
  // this function returns, since it is a local that the installed pointer would outlive.
  Media::CDAudioClose();
  CDDrive::Install(nullptr);
}

}  // namespace
}  // namespace audiotest
