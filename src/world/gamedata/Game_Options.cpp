/*
 * Turns the option words of the game data into typed settings, keeps the user constants as text
 * until their prepare step, and applies the runner keys of options.ini. Reset and load both fill
 * the word array first, derive the named fields from it with ApplyWords and then pass values on
 * through HandOver. Option_SetInAWindow has to be called before Option_Load to have an effect on
 * it. Hooks that are not installed are skipped.
 */
#include "world/gamedata/Game_Options.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "core/compiler/Code_Constant.h"
#include "core/variables/Variable_List.h"
#include "library/Ini_File.h"
#include "world/gamedata/Game_Header.h"

GameOptions g_GameOptions;
OptionsIniValues g_OptionsIni;

namespace {

bool g_inAWindow = false;
OptionsIniHooks g_iniHooks;
OptionHooks g_hooks;

enum OptionWord : int {
  kFullScreen = 0,
  kNewAudio = 2,
  kShowCursor = 4,
  kWindowColour = 8,
  kSetDisplayMode = 9,
  kColourDepth = 10,
  kResolution = 11,
  kFrequency = 12,
  kAltEnter = 15,
  kFreeze = 22,
  kText = 26,
  kStoredAsFlag = 28,
  kErrorsFatal = 32,
  kUndefinedVariables = 33,
  kVersionedFlag = 34,
};

// The reset values; words without one stay as they were.
struct Default {
  int word;
  uint32_t value;
};
// Words 2, 24 to 26, 30 and 34 are not listed, so newAudio (word 2), for example, survives a
// reset.
constexpr Default kDefaults[] = {
    {0, 0},  {1, 0},  {3, 0},  {4, 1},  {5, 100}, {6, 0},  {7, 0},  {8, 0xFFFFFF}, {9, 0},  {10, 0}, {11, 0},
    {12, 0}, {13, 0}, {14, 0}, {15, 1}, {16, 1},   {17, 1}, {18, 1}, {19, 1},       {20, 1}, {21, 0}, {22, 0},
    {23, 1}, {27, 0}, {28, 255}, {29, 1}, {31, 0}, {32, 0}, {33, 0},
};

// Reading stops at the first character that is not part of a number: "12b" gives 12, and text
// without a leading number gives 0. The limits matter where long is 64 bits wide.
int32_t IntegerOf(const std::string& text) {
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The named fields are copies, so any change to a word must be made before this runs.
void ApplyWords(GameOptions& options) {
  const uint32_t* w = options.words;
  options.fullScreen = w[kFullScreen] != 0;
  options.newAudio = w[kNewAudio] != 0;
  options.showCursor = w[kShowCursor] != 0;
  options.windowColour = w[kWindowColour];
  options.setDisplayMode = w[kSetDisplayMode] != 0;
  options.colourDepthChoice = static_cast<int32_t>(w[kColourDepth]);
  options.resolutionChoice = static_cast<int32_t>(w[kResolution]);
  options.frequencyChoice = static_cast<int32_t>(w[kFrequency]);
  options.altEnterSwitches = w[kAltEnter] != 0;
  options.freezeWhenInactive = w[kFreeze] != 0;
  options.errorsFatal = w[kErrorsFatal] != 0;
  options.undefinedVariableIsError = w[kUndefinedVariables] != 0;
}

void HandOver(const GameOptions& options) {
  if (g_hooks.setWindowColour) g_hooks.setWindowColour(options.windowColour);
}

}  // namespace

void Option_SetHooks(const OptionHooks& hooks) { g_hooks = hooks; }
const OptionHooks& Option_Hooks() { return g_hooks; }

void Option_SetInAWindow(bool inAWindow) { g_inAWindow = inAWindow; }

void Option_Reset() {
  GameOptions& options = g_GameOptions;
  for (const Default& d : kDefaults) options.words[d.word] = d.value;
  ApplyWords(options);
  options.constantNames.clear();
  options.constantValues.clear();
  HandOver(options);
}

bool Option_Load(ChunkBlock& block, const ChunkPayload& chunk) {
  ChunkCursor cursor(block, chunk.span.offset, chunk.span.offset + chunk.span.length);
  // Reading into a copy leaves the current options untouched when the chunk is damaged, and lets
  // word 34 keep its present value when the data has none.
  GameOptions read = g_GameOptions;
  for (int i = 0; i < kVersionedFlag; ++i) read.words[i] = cursor.U32();
  read.text26.clear();
  // Word 26 is a string offset; zero means no text, while an offset that leads to no string makes
  // the chunk damaged.
  if (cursor.Ok() && read.words[kText] != 0) {
    const char* text = block.StringAt(read.words[kText]);
    if (text) read.text26 = text;
    else cursor.Fail();
  }
  // Older data has no word 34: the constant count follows word 33 directly.
  if (g_GameHeader.version >= 5) read.words[kVersionedFlag] = cursor.U32();
  read.words[kStoredAsFlag] = read.words[kStoredAsFlag] != 0 ? 1 : 0;
  // Must come before ApplyWords, so that the word and the fullScreen field agree.
  if (g_inAWindow) read.words[kFullScreen] = 0;
  ApplyWords(read);

  uint32_t count = cursor.U32();
  // Each constant needs 8 bytes, so with 40 bytes left a count above 5 is refused before the loop
  // starts.
  if (cursor.Ok() && count > cursor.Remaining() / 8) cursor.Fail();
  read.constantNames.clear();
  read.constantValues.clear();
  for (uint32_t i = 0; cursor.Ok() && i < count; ++i) {
    std::string name = cursor.Text();
    std::string value = cursor.Text();
    // The version constants are also kept in the list like any other; if a name occurs twice, the
    // later value sets the field.
    if (name == "VersionMajor") read.versionMajor = IntegerOf(value);
    if (name == "VersionMinor") read.versionMinor = IntegerOf(value);
    read.constantNames.push_back(std::move(name));
    read.constantValues.push_back(std::move(value));
  }
  // The reads above are not checked one by one; a failure is caught here, before any global or
  // hook sees the new values.
  if (!cursor.Ok()) {
    g_pConsoleOutput->Log("The options chunk is damaged\n");
    return false;
  }
  g_GameOptions = std::move(read);
  Code_Error_SetAbortOnAll(g_GameOptions.errorsFatal);
  Variable_SetUnsetIsError(g_GameOptions.undefinedVariableIsError);
  HandOver(g_GameOptions);
  return true;
}

// The array handed over points into the strings of g_GameOptions, so those must not change during
// the call. Names and values are added in pairs, which lets one index serve both lists.
bool Option_PrepareConstants() {
  const GameOptions& options = g_GameOptions;
  std::vector<UserConstant> constants;
  for (size_t i = 0; i < options.constantNames.size(); ++i)
    constants.push_back({options.constantNames[i].c_str(), options.constantValues[i].c_str()});
  return Code_Constant_Prepare(constants.data(), static_cast<int>(constants.size()));
}

void Option_SetIniHooks(const OptionsIniHooks& hooks) { g_iniHooks = hooks; }
const OptionsIniHooks& Option_IniHooks() { return g_iniHooks; }

namespace {

// The key's integer value; false when the section has no such key.
bool ReadIniInt(const IniFile& ini, const char* key, int& value) {
  // Looking for the key first tells an absent key from one whose value is 0.
  if (!ini.FindKey("DEFAULT", key)) return false;
  value = ini.ReadInt("DEFAULT", key, 0);
  return true;
}

}  // namespace

void Runner_ReadOptionsIni(const IniFile& ini) {
  static const char* const kOrientationKeys[4] = {"OrientLandscape", "OrientLandscapeFlipped", "OrientPortrait",
                                                  "OrientPortraitFlipped"};
  OptionsIniValues& values = g_OptionsIni;
  for (int i = 0; i < 4; ++i) {
    int value = 1;
    // An orientation is forbidden only by a key that is present with value 0; an absent key allows
    // it.
    values.orientationAllowed[i] = !ReadIniInt(ini, kOrientationKeys[i], value) || value != 0;
  }
  if (g_iniHooks.setOrientations) g_iniHooks.setOrientations(values.orientationAllowed);

  int value = 0;
  // An absent key calls no hook, so a mode set elsewhere stands. The orientations above are handed
  // over in every case.
  if (ReadIniInt(ini, "Debug", value)) {
    values.debug = value != 0 ? 1 : 0;
    if (g_iniHooks.setDebugMode) g_iniHooks.setDebugMode(value != 0);
  }
  if (ReadIniInt(ini, "Trace", value)) {
    values.trace = value != 0 ? 1 : 0;
    if (g_iniHooks.setTraceMode) g_iniHooks.setTraceMode(value != 0);
  }
}
