// Finding, reading and loading the game data: the two chunk passes, the texture pages, the debug
// information file and the prepare steps that follow loading.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "world/gamedata/Chunk_Block.h"
#include "world/gamedata/Game_Load_Code.h"
#include "world/gamedata/Game_Options.h"

// What the loader needs of other modules. Each owner installs its entries when it initialises;
// a missing entry is skipped (or, for a look-up, finds nothing).
struct GameLoadHooks {
  // Registers every built-in function (the header pass calls it once).
  void (*initFunctions)() = nullptr;
  // The id of a variable name: a built-in variable's index, else a user variable id, created when
  // new; negative when there is none. Unset: the variable registry's own resolution.
  int32_t (*resolveVariable)(const char* name) = nullptr;
  // Makes a texture slot from an image file held in the game data; the slot index, or -1.
  int32_t (*loadTexturePage)(const uint8_t* data, uint32_t length, int flags) = nullptr;
  // Takes the page entries once the texture pages are loaded and the entries name their slots:
  // the whole file and the TPAG payload's offset and length.
  bool (*loadPageEntries)(const uint8_t* file, size_t fileSize, size_t chunkOffset, size_t chunkLength) = nullptr;
  // Reports a fatal load error (unknown variable or function) to the player.
  void (*showFatalError)(const char* text) = nullptr;
  // The read-path sandbox: maps the game data path before it is read.
  std::string (*mapReadPath)(const std::string& path) = nullptr;
  // The open-file dialog; an empty result means nothing was chosen.
  std::string (*chooseGameFile)() = nullptr;
  // The virtual-button sections of options.ini, read before the runner keys.
  void (*readVirtualButtons)(const IniFile& ini) = nullptr;
};
void GameLoad_SetHooks(const GameLoadHooks& hooks);
GameLoadHooks& GameLoad_Hooks();

// The display part of start-up; every entry is the graphics module's.
struct DisplayHooks {
  int (*colourDepth)() = nullptr;
  void (*changeMode)(int width, int height, int frequency, int depth) = nullptr;
  bool (*askYesNo)(const char* text) = nullptr;
  bool (*initDevice)(uint32_t width, uint32_t height, uint32_t infoFlags) = nullptr;
  void (*initBackgroundTextures)() = nullptr;
  void (*initSpriteTextures)() = nullptr;
  void (*initFontTextures)() = nullptr;
};
void GameLoad_SetDisplayHooks(const DisplayHooks& hooks);
const DisplayHooks& GameLoad_DisplayHooks();

// The prepare steps after loading, in this order.
enum class PrepareStep { Extensions, Constants, Scripts, Timelines, Objects, Rooms, Sounds, Count };
void Game_SetPrepareStep(PrepareStep step, bool (*prepare)());
// A check of what the second pass loaded as a whole (the room order against the rooms): false
// with the reason in error fails the load.
void Game_SetLoadCheck(bool (*check)(std::string& error));

// Start-up tells the loader where the game data is, and where the program itself is. A program
// that carries its game data installs it with the compiled game's records (Code_Compiled_Install);
// the loader copies those bytes, since loading patches them.
void GameData_SetPath(const std::string& path);
void GameData_SetProgramPath(const std::string& programPath);

// The compiled game's tables of variable and function references (null-terminated), filled by
// name at the end of the second pass.
struct VariableRef;
struct BuiltinFunctionRef;
void GameData_SetCompiledReferences(VariableRef* const* variables, BuiltinFunctionRef* const* functions);

// Finds and reads the game data, options.ini and the debug file. True when a block was read; false
// when there is no game data (start-up then stops).
bool RunnerLoadGame();
// The first pass: header, built-in registration, code table, string table and variable links.
// False with GameData_LastError() when the data is damaged.
bool Runner_ReadHeaderChunks();
// The second pass; false for damaged data or an unknown chunk.
bool LoadGameData();
bool Runner_PrepareModules();
bool Runner_InitDisplay();
// The debug information file over its own block.
bool Runner_LoadDebugFile(ChunkBlock& block);

// Loader state and its side tables.
ChunkBlock& GameData_Block();
const std::string& GameData_Path();
const std::string& GameData_Folder();
const std::string& GameData_LastError();
bool GameData_HasCode();
uint32_t GameData_StringCount();
const char* GameData_String(uint32_t index);  // null when out of range
const std::vector<GameCodeEntry>& GameData_Code();
const std::vector<int32_t>& GameData_TextureSlots();   // texture slot of each TXTR page
const std::vector<uint32_t>& GameData_PageEntries();   // offsets of the TPAG entries
// The options file, when one was read.
IniFile* GameData_OptionsFile();

// The bytecode of CODE entry `codeIndex` for a code object: its name, a view of its instructions
// (string operands index the game's string table, which the view carries), its debug entries (null
// without a debug file) and its source text (null without one). The views are new VMBuffers that
// do not own their bytes. False when there is no such entry. The first pass installs this as the
// code objects' entry hook.
class VMBuffer;
bool GameData_CodeEntry(int32_t codeIndex, const char** name, VMBuffer** bytecode, VMBuffer** debugEntries,
                        const char** text);

// Debug information of a code entry from the ".nbdebug" file.
struct CodeDebugInfo {
  const ChunkBlock* block;  // the debug file's block
  uint32_t entries;         // offset of the first 8-byte {code offset, text position} entry
  uint32_t count;
  const char* source;       // the entry's source text, or null
};
bool GameData_DebugInfo(uint32_t codeIndex, CodeDebugInfo& out);

// Forgets everything loaded (tests, and a second load in one process).
void GameData_Reset();
