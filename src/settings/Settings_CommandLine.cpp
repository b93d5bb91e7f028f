/*
 * Splits the command line into tokens and turns the options it knows into g_CommandLine and, for
 * "-game", g_GameDataPath. A parse first puts part of the settings back to their defaults, then
 * walks the text once from left to right, with Main_NextToken moving the position for options and
 * their arguments alike. Order matters: "-debug" looks at the game path as it stands at that
 * moment, and an option with an argument uses up the token after it. Unknown tokens are passed
 * over.
 */
#include "settings/Settings_CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

CommandLineSettings g_CommandLine;
std::string g_GameDataPath;

namespace {

// Blanks, control characters and every byte of 0x80 or more separate tokens.
bool IsSeparator(char c) { return static_cast<signed char>(c) <= 32; }

void ResetSettings() {
  // recordFile is carried over while record and playback go back to false, so a file name can be
  // present with neither of them in force.
  CommandLineSettings fresh;
  // Trace, Steam and the console files are not reset by a new parse.
  fresh.traceMode = g_CommandLine.traceMode;
  fresh.steam = g_CommandLine.steam;
  fresh.outputLogEnabled = g_CommandLine.outputLogEnabled;
  fresh.outputLogFile = g_CommandLine.outputLogFile;
  fresh.debugOutputEnabled = g_CommandLine.debugOutputEnabled;
  fresh.debugOutputFile = g_CommandLine.debugOutputFile;
  fresh.errorDialogOff = g_CommandLine.errorDialogOff;
  fresh.recordFile = g_CommandLine.recordFile;
  g_CommandLine = fresh;
}

// "a.b.c.d" with four numbers of 0 to 255 and nothing else, into a host-order address.
bool Main_ParseIPv4(const char* text, uint32_t* ip) {
  unsigned part[4];
  char rest;
  if (std::sscanf(text, "%3u.%3u.%3u.%3u%c", &part[0], &part[1], &part[2], &part[3], &rest) != 4) return false;
  uint32_t value = 0;
  for (unsigned p : part) {
    if (p > 255) return false;
    // The first number ends up in the top byte: 127, 0, 0, 1 grows through 0x7F, 0x7F00 and
    // 0x7F0000 to 0x7F000001.
    value = value << 8 | p;
  }
  *ip = value;
  return true;
}

}  // namespace

// A quote mark switches quoting on or off and is itself dropped. Separators inside quotes are
// kept, which is how a path with blanks or bytes of 0x80 and more stays one token. Without a
// closing quote the token runs to the end of the text.
const char* Main_NextToken(const char* position, std::string& token) {
  token.clear();
  if (!position || !*position) return position;
  while (*position && IsSeparator(*position)) ++position;
  bool quoted = false;
  for (; *position; ++position) {
    char c = *position;
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && IsSeparator(c)) break;
    // Characters past the limit are still consumed, so the tail of a long token is not read as a
    // token of its own.
    if (token.size() < kTokenCapacity - 1) token += c;
  }
  return position;
}

void Main_ParseCommandLine(const char* commandLine) {
  ResetSettings();
  if (!commandLine) return;
  // The command line is kept to its first 8191 characters.
  std::string copy(commandLine, strnlen(commandLine, kCommandLineCapacity - 1));
  const char* position = copy.c_str();
  std::string token, argument;
  // Gives empty text at the end of the line, and takes the next token even when it looks like an
  // option: "-output -trace" names the file "-trace" and leaves tracing as it was.
  auto nextArgument = [&]() {
    position = Main_NextToken(position, argument);
    return argument;
  };
  while (position && *position) {
    position = Main_NextToken(position, token);
    if (token == "-debug") {
      // With no path set beforehand, "-debug -game x" turns debugging on and "-game x -debug" does
      // not.
      if (g_GameDataPath.empty()) {
        g_CommandLine.debugMode = true;
        g_CommandLine.debugOverlayFlags = 2;
        g_CommandLine.physicsAssertHandler = true;
      }
    } else if (token == "-trace") {
      g_CommandLine.traceMode = true;
    } else if (token == "-ext") {
      g_CommandLine.checkExternalCalls = true;
    } else if (token == "-noerrors") {
      g_CommandLine.errorDialogOff = true;
    } else if (token == "-oldexec") {
      g_CommandLine.runOnVM = false;
    } else if (token == "-noaudio") {
      g_CommandLine.noAudio = true;
    } else if (token == "-inawindow") {
      g_CommandLine.inAWindow = true;
    } else if (token == "-game") {
      std::string path = nextArgument();
      // The argument has been consumed even when a path is already set; otherwise it would be read
      // as an option.
      if (g_GameDataPath.empty()) g_GameDataPath = path;
    } else if (token == "-record") {
      g_CommandLine.record = true;
      g_CommandLine.recordFile = nextArgument();
    } else if (token == "-steam") {
      g_CommandLine.steam = true;
    } else if (token == "-playback") {
      g_CommandLine.playback = true;
      g_CommandLine.recordFile = nextArgument();
    } else if (token == "-output") {
      g_CommandLine.outputLogEnabled = true;
      g_CommandLine.outputLogFile = nextArgument();
    } else if (token == "-debugaddress") {
      // A dotted IPv4 address; anything else keeps the loopback address.
      uint32_t ip = 0;
      std::string text = nextArgument();
      if (Main_ParseIPv4(text.c_str(), &ip)) g_CommandLine.debugAddress = ip;
    } else if (token == "-debugport") {
      std::string text = nextArgument();
      char* end = nullptr;
      long port = std::strtol(text.c_str(), &end, 10);
      // The whole argument must be a number in range: "6502x" stops at the x and leaves the port
      // unchanged.
      if (end && *end == '\0' && !text.empty() && port >= 0 && port <= 65535) g_CommandLine.debugPort = static_cast<int>(port);
    } else if (token == "-debugoutput") {
      g_CommandLine.debugOutputEnabled = true;
      g_CommandLine.debugOutputFile = nextArgument();
    }
  }
}
