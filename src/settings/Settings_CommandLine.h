// The runner's command line: tokens and the options it knows, turned into process-wide settings
// that the modules read when they start.
#pragma once
#include <cstdint>
#include <string>

struct CommandLineSettings {
  bool debugMode = false;
  int debugOverlayFlags = 0;
  bool traceMode = false;
  bool checkExternalCalls = false;
  bool errorDialogOff = false;  // "-noerrors": stays in force for the whole run
  bool runOnVM = true;          // "-oldexec" selects the code-tree interpreter
  bool noAudio = false;
  bool inAWindow = false;
  bool record = false;
  bool playback = false;
  std::string recordFile;       // one name serves both, the one given last
  bool steam = false;
  bool outputLogEnabled = false;  // "-output": the error console's file
  std::string outputLogFile;
  bool debugOutputEnabled = false;  // "-debugoutput": the output console's file
  std::string debugOutputFile;
  bool physicsAssertHandler = false;
  // "-debugaddress" and "-debugport": where the debug server listens (host order).
  uint32_t debugAddress = 0x7F000001u;
  int debugPort = 6502;
};

extern CommandLineSettings g_CommandLine;
// The game data path: set by "data.win" beside the program before parsing, or by the first "-game".
extern std::string g_GameDataPath;

constexpr size_t kCommandLineCapacity = 8192;  // at most 8191 characters are kept
constexpr size_t kTokenCapacity = 4096;        // a token keeps at most 4095 characters

// Copies the next token into `token` (empty when none is left) and returns the position just past
// it. A longer token is cut to its first 4095 characters.
const char* Main_NextToken(const char* position, std::string& token);
// Resets the settings, then reads every token. Null or empty text only resets.
void Main_ParseCommandLine(const char* commandLine);
