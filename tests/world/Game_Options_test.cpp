/*
 * Builds small game files in memory around an options record, loads them, and checks what arrives
 * in the global g_GameOptions, where raw words sit beside named fields. The last test feeds ini
 * text to Runner_ReadOptionsIni and checks g_OptionsIni and the hooks that it calls. Options, ini
 * values and hooks are shared by the whole process, so a test that changes a switch or a hook has
 * to put it back for the next one.
 */
#include "Game_Load_Fixture.h"
#include "library/Ini_File.h"
#include "world/gamedata/Game_Options.h"

namespace {

std::vector<uint8_t> OptionsFile(uint8_t version, const gamedata::Options& options) {
  gamedata::Writer writer;
  gamedata::Header header;
  header.version = version;
  writer.SetHeader(header);
  writer.SetOptions(options);
  return writer.Build();
}

class GameOptionsTest : public GameLoadTest {
 protected:
  // The in-a-window switch acts on later loads: left on, it would keep fullScreen false in the
  // test that expects word 0 to set it.
  void TearDown() override {
    Option_SetInAWindow(false);
    GameLoadTest::TearDown();
  }
};

TEST_F(GameOptionsTest, ResetGivesTheDefaults) {
  Option_Reset();
  EXPECT_TRUE(g_GameOptions.showCursor);
  EXPECT_EQ(g_GameOptions.windowColour, 0xFFFFFFu);
  EXPECT_TRUE(g_GameOptions.altEnterSwitches);
  EXPECT_EQ(g_GameOptions.words[5], 100u);
  EXPECT_EQ(g_GameOptions.words[28], 255u);
  EXPECT_FALSE(g_GameOptions.freezeWhenInactive);
}

// Forgetting a loaded game forgets its options too, those without a reset value included: the
// next game loaded in the process must not inherit the audio system of the last one.
TEST_F(GameOptionsTest, ForgettingTheGameForgetsEveryOption) {
  gamedata::Options options;
  options.words[2] = 1;  // new audio, which has no reset value
  ASSERT_TRUE(LoadBoth(OptionsFile(13, options))) << GameData_LastError();
  ASSERT_TRUE(g_GameOptions.newAudio);
  GameData_Reset();
  EXPECT_FALSE(g_GameOptions.newAudio);
  EXPECT_EQ(g_GameOptions.words[2], 0u);
}

TEST_F(GameOptionsTest, OptionsAndConstantsReachTheirSettings) {
  gamedata::Options options;
  options.words[0] = 1;   // full screen
  options.words[2] = 1;   // new audio
  options.words[4] = 0;   // hide the cursor
  options.words[8] = 0x102030;
  options.words[9] = 1;
  options.words[10] = 2;
  options.words[11] = 4;
  options.words[12] = 5;
  options.words[22] = 1;
  options.words[28] = 7;  // stored as a flag
  options.words[32] = 1;
  options.words[33] = 1;
  options.text = "note";
  // Constants land in two parallel lists, names and values, in file order. VersionMajor and
  // VersionMinor are also parsed into numbers, "17" becoming 17, while "difficulty" stays text.
  options.constants = {{"VersionMajor", "2"}, {"VersionMinor", "17"}, {"difficulty", "hard"}};
  ASSERT_TRUE(LoadBoth(OptionsFile(13, options))) << GameData_LastError();
  const GameOptions& o = g_GameOptions;
  EXPECT_TRUE(o.fullScreen);
  EXPECT_TRUE(o.newAudio);
  EXPECT_FALSE(o.showCursor);
  EXPECT_EQ(o.windowColour, 0x102030u);
  EXPECT_TRUE(o.setDisplayMode);
  EXPECT_EQ(o.colourDepthChoice, 2);
  EXPECT_EQ(o.resolutionChoice, 4);
  EXPECT_EQ(o.frequencyChoice, 5);
  EXPECT_TRUE(o.freezeWhenInactive);
  EXPECT_EQ(o.words[28], 1u);
  EXPECT_TRUE(o.errorsFatal);
  EXPECT_TRUE(o.undefinedVariableIsError);
  EXPECT_EQ(o.text26, "note");
  EXPECT_EQ(o.constantNames, (std::vector<std::string>{"VersionMajor", "VersionMinor", "difficulty"}));
  EXPECT_EQ(o.constantValues, (std::vector<std::string>{"2", "17", "hard"}));
  EXPECT_EQ(o.versionMajor, 2);
  EXPECT_EQ(o.versionMinor, 17);
}

TEST_F(GameOptionsTest, OlderHeadersHaveNoWord34) {
  gamedata::Options options;
  options.words[34] = 0xABCD;
  // The constant must come back for both versions: leaving word 34 out of a version 4 load may not
  // disturb the rest of the record.
  options.constants = {{"a", "1"}};
  for (uint8_t version : {4, 5}) {
    GameData_Reset();
    ASSERT_TRUE(LoadBoth(OptionsFile(version, options))) << static_cast<int>(version);
    EXPECT_EQ(g_GameOptions.words[34], version >= 5 ? 0xABCDu : 0u);
    EXPECT_EQ(g_GameOptions.constantNames, (std::vector<std::string>{"a"}));
  }
}

TEST_F(GameOptionsTest, InAWindowClearsFullScreen) {
  gamedata::Options options;
  options.words[0] = 1;
  Option_SetInAWindow(true);
  ASSERT_TRUE(LoadBoth(OptionsFile(13, options)));
  EXPECT_FALSE(g_GameOptions.fullScreen);
}

// Calls counted by the argument: element 0 for false, element 1 for true. They are globals because
// the hook lambdas capture nothing.
int g_debugCalls[2];
int g_traceCalls[2];

TEST_F(GameOptionsTest, IniKeysReachTheirSettings) {
  OptionsIniHooks hooks;
  hooks.setDebugMode = [](bool on) { ++g_debugCalls[on]; };
  hooks.setTraceMode = [](bool on) { ++g_traceCalls[on]; };
  Option_SetIniHooks(hooks);
  // In debug and trace, -1 means the key is absent and its hook must not run. Otherwise the number
  // is the stored flag and also the counter index, so Debug=3 is expected as 1.
  struct Case {
    const char* text;
    int debug, trace;
    bool portraitAllowed;
  };
  const Case cases[] = {
      {"[DEFAULT]\nTrace=1\n", -1, 1, true},  // no Debug key: "-debug" stays as it was
      {"[DEFAULT]\nDebug=0\nOrientPortrait=0\n", 0, -1, false},
      {"[DEFAULT]\nDebug=3\nTrace=0\nOrientPortrait=1\n", 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    g_OptionsIni = OptionsIniValues{};
    std::fill(std::begin(g_debugCalls), std::end(g_debugCalls), 0);
    std::fill(std::begin(g_traceCalls), std::end(g_traceCalls), 0);
    IniFile ini;
    ini.OpenFromString(c.text);
    Runner_ReadOptionsIni(ini);
    EXPECT_EQ(g_OptionsIni.debug, c.debug);
    EXPECT_EQ(g_OptionsIni.trace, c.trace);
    EXPECT_EQ(g_OptionsIni.orientationAllowed[2], c.portraitAllowed);
    EXPECT_TRUE(g_OptionsIni.orientationAllowed[0]);  // absent: allowed
    // The sum catches a second call with the opposite value, which the check of one counter below
    // would miss.
    EXPECT_EQ(g_debugCalls[0] + g_debugCalls[1], c.debug < 0 ? 0 : 1);
    if (c.debug >= 0) {
      EXPECT_EQ(g_debugCalls[c.debug], 1);
    }
    if (c.trace >= 0) {
      EXPECT_EQ(g_traceCalls[c.trace], 1);
    }
  }
  // Empty hooks again, so that ini text read by a later test does not reach these counters.
  Option_SetIniHooks(OptionsIniHooks{});
}

}  // namespace
