// The game's options: the OPTN chunk (display and behaviour switches and the user constants) and
// the runner keys of "options.ini".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "world/gamedata/Chunk_Readers.h"

class IniFile;

constexpr int kOptionWordCount = 35;  // words 0-34; the constant count follows

struct GameOptions {
  // Every option word as read (or as reset), by its position in the chunk.
  uint32_t words[kOptionWordCount] = {};

  bool fullScreen = false;
  bool newAudio = false;
  bool showCursor = true;
  uint32_t windowColour = 0xFFFFFF;
  bool setDisplayMode = false;
  int32_t colourDepthChoice = 0;  // 1: 16 bits, 2: 32 bits
  int32_t resolutionChoice = 0;   // 1 to 6
  int32_t frequencyChoice = 0;    // 1 to 5
  bool altEnterSwitches = true;
  bool freezeWhenInactive = false;
  bool errorsFatal = false;
  bool undefinedVariableIsError = false;
  std::string text26;  // the string option (word 26); no effect

  // The user constants, in chunk order.
  std::vector<std::string> constantNames;
  std::vector<std::string> constantValues;
  int32_t versionMajor = 0;
  int32_t versionMinor = 0;
};

extern GameOptions g_GameOptions;

// The owners of option values outside the world, installed at start-up: each value is handed over
// when the options are reset and again when OPTN is read.
struct OptionHooks {
  void (*setWindowColour)(uint32_t colour) = nullptr;  // 0xBBGGRR
};
void Option_SetHooks(const OptionHooks& hooks);
const OptionHooks& Option_Hooks();

// "-inawindow" on the command line: the full-screen option is cleared when OPTN is read.
void Option_SetInAWindow(bool inAWindow);
// The option values before the chunks are read.
void Option_Reset();
// The OPTN reader; the header's version decides whether word 34 is present.
bool Option_Load(ChunkBlock& block, const ChunkPayload& chunk);
// The prepare step of the user constants: defines each in chunk order; false at the first that
// fails.
bool Option_PrepareConstants();

// What options.ini decided; -1 where the key was absent.
struct OptionsIniValues {
  bool orientationAllowed[4] = {true, true, true, true};  // landscape, flipped, portrait, flipped
  int debug = -1;
  int trace = -1;
};
extern OptionsIniValues g_OptionsIni;

// The settings that options.ini may change, owned by the command-line module and the platform.
struct OptionsIniHooks {
  void (*setDebugMode)(bool on) = nullptr;  // as "-debug": overlay and physics assertion handler too
  void (*setTraceMode)(bool on) = nullptr;
  void (*setOrientations)(const bool allowed[4]) = nullptr;
};
void Option_SetIniHooks(const OptionsIniHooks& hooks);
const OptionsIniHooks& Option_IniHooks();

// Reads the keys of section "DEFAULT".
void Runner_ReadOptionsIni(const IniFile& ini);
