/*
 * Checks how a command line is cut into tokens and how its options end up in g_CommandLine and
 * g_GameDataPath. Both are globals that outlive a test, so the fixture resets them before each
 * one. Several tests then parse more than once without a reset, which also pins down what a new
 * parse clears and what it keeps.
 */
#include "settings/Settings_CommandLine.h"

#include <gtest/gtest.h>

namespace {

class CommandLine : public testing::Test {
 protected:
  void SetUp() override {
    g_CommandLine = CommandLineSettings{};
    g_GameDataPath.clear();
  }
};

TEST_F(CommandLine, TokensHonourQuotesAndSeparators) {
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
  };
  // Quotes join and are dropped: a"b c"d is the single token "ab cd", since the quoted blank does
  // not separate.
  const Case cases[] = {
      {"runner -game \"C:/my games/x.win\"", {"runner", "-game", "C:/my games/x.win"}},
      {"a\"b c\"d e", {"ab cd", "e"}},
      {"name\xC3\xA9rest", {"name", "rest"}},  // bytes of 0x80 and more separate outside quotes
      {"\"q\xC3\xA9\"", {"q\xC3\xA9"}},
      {"   ", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    std::string token;
    const char* p = c.text;
    while (*p) {
      p = Main_NextToken(p, token);
      // Blanks alone must yield no token, so empty results are not collected.
      if (!token.empty()) got.push_back(token);
    }
    EXPECT_EQ(got, c.tokens) << c.text;
  }
  std::string token;
  // The string is a temporary, so the returned pointer is dropped: it would dangle after this
  // statement.
  Main_NextToken(std::string(5000, 'x').c_str(), token);
  EXPECT_EQ(token.size(), 4095u);
}

TEST_F(CommandLine, OptionsReachTheirSettings) {
  Main_ParseCommandLine("runner -noerrors -oldexec -noaudio -inawindow -ext -trace -steam "
                        "-output err.log -debugoutput out.log");
  EXPECT_TRUE(g_CommandLine.errorDialogOff);
  EXPECT_FALSE(g_CommandLine.runOnVM);
  EXPECT_TRUE(g_CommandLine.noAudio);
  EXPECT_TRUE(g_CommandLine.inAWindow);
  EXPECT_TRUE(g_CommandLine.checkExternalCalls);
  EXPECT_TRUE(g_CommandLine.traceMode);
  EXPECT_TRUE(g_CommandLine.steam);
  EXPECT_EQ(g_CommandLine.outputLogFile, "err.log");
  EXPECT_EQ(g_CommandLine.debugOutputFile, "out.log");
}

TEST_F(CommandLine, FirstGameWinsAndDebugNeedsNoPath) {
  Main_ParseCommandLine("runner -debug -game a.win -game b.win -debug");
  EXPECT_EQ(g_GameDataPath, "a.win");
  EXPECT_TRUE(g_CommandLine.debugMode);  // the first -debug came before any path

  // A path set before parsing counts like an earlier -game, and the debugMode left true above must
  // be cleared.
  g_GameDataPath = "data.win";
  Main_ParseCommandLine("runner -debug");
  EXPECT_FALSE(g_CommandLine.debugMode);
  EXPECT_EQ(g_CommandLine.debugOverlayFlags, 0);
}

TEST_F(CommandLine, RecordAndPlaybackShareTheLastName) {
  Main_ParseCommandLine("runner -record rec.txt -playback play.txt");
  EXPECT_TRUE(g_CommandLine.record);
  EXPECT_TRUE(g_CommandLine.playback);
  EXPECT_EQ(g_CommandLine.recordFile, "play.txt");
  // With no name following, -record still switches on, and the earlier "play.txt" must not
  // survive.
  Main_ParseCommandLine("runner -record");
  EXPECT_TRUE(g_CommandLine.record);
  EXPECT_EQ(g_CommandLine.recordFile, "");
}

}  // namespace

namespace {

TEST_F(CommandLine, TheDebugServerListensOnLoopbackUnlessAnAddressIsGiven) {
  const struct {
    const char* line;
    // The first octet is the highest byte: 192, 168, 1, 20 gives C0, A8, 01, 14.
    uint32_t address;
    int port;
  } kCases[] = {
      {"runner", 0x7F000001u, 6502},
      {"runner -debugaddress 192.168.1.20 -debugport 7000", 0xC0A80114u, 7000},
      {"runner -debugaddress 0.0.0.0", 0u, 6502},
      {"runner -debugaddress 300.1.1.1 -debugport 70000", 0x7F000001u, 6502},
      {"runner -debugaddress example.org -debugport 12x", 0x7F000001u, 6502},
  };
  for (const auto& c : kCases) {
    Main_ParseCommandLine(c.line);
    EXPECT_EQ(g_CommandLine.debugAddress, c.address) << c.line;
    EXPECT_EQ(g_CommandLine.debugPort, c.port) << c.line;
  }
}

}  // namespace
