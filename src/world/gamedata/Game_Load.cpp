/*
 * Loads a game in stages that share one static state. RunnerLoadGame chooses the source and fills
 * the block, Runner_ReadHeaderChunks makes the first pass over its chunks (header, strings,
 * variables), and LoadGameData makes the second, handing each known chunk to its handler or
 * registered reader. The second pass relies on the string table and code index left by the first.
 * Runner_PrepareModules and Runner_InitDisplay then call the registered steps and hooks, while the
 * GameData functions give access to what was loaded.
 */
#include "world/gamedata/Game_Load.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "core/code/Code_Bridge.h"
#include "core/vm/Code_Bytecode.h"
#include "core/code/Code_Compiled.h"
#include "core/code/Code_Object.h"
#include "core/Console_Log.h"
#include "core/Function_Table.h"
#include "core/Memory_Manager.h"
#include "core/variables/Variable_Names.h"
#include "library/Ini_File.h"
#include "platform/files/Platform_Mapping.h"
#include "world/gamedata/Chunk_Readers.h"
#include "world/gamedata/Game_Header.h"

namespace {

constexpr uint32_t kPageEntrySize = 22;
// The texture field is the last two bytes of an entry, so checking the entry's full size also
// covers this field.
constexpr uint32_t kPageEntryTextureField = 20;

// Both lists hold offsets into this block, so the three members have to be replaced together.
struct DebugTables {
  ChunkBlock block;
  std::vector<uint32_t> entries;  // DBGI records, by code index
  std::vector<uint32_t> sources;  // SCPT records, by code index
};

// Everything that belongs to one loaded game. The hooks, prepare steps and load check live outside
// it and so survive GameData_Reset.
struct LoaderState {
  std::string path;
  std::string folder;
  std::string lastError;
  ChunkBlock block;
  bool hasCode = false;
  bool codeIndexed = false;
  std::vector<uint32_t> strings;        // offsets of each string's first character
  // These pointers lead into the block's bytes; when the block is replaced, ReadStrings has to run
  // again before they are used.
  std::vector<char*> stringTexts;       // the same strings, for the code views' string tables
  CodeIndex code;
  std::vector<int32_t> textureSlots;
  std::vector<uint32_t> pageEntries;
  uint32_t pagesOffset = 0, pagesLength = 0;  // the TPAG payload
  std::unique_ptr<IniFile> ini;
  DebugTables debug;
  bool hasEmbedded = false;
  std::string programPath;
  VariableRef* const* compiledVariables = nullptr;
  BuiltinFunctionRef* const* compiledFunctions = nullptr;
};

LoaderState& State() {
  static LoaderState state;
  return state;
}

GameLoadHooks g_hooks;
DisplayHooks g_display;
// Indexed by PrepareStep; Runner_PrepareModules walks it side by side with its own table of
// messages.
std::array<bool (*)(), static_cast<size_t>(PrepareStep::Count)> g_prepare{};
bool (*g_loadCheck)(std::string& error) = nullptr;

// Returns false in every case, so a caller can record the message, log it and leave in one
// statement.
bool Fail(const std::string& message) {
  State().lastError = message;
  g_pConsoleOutput->Log("%s\n", message.c_str());
  return false;
}

bool IsId(const ChunkSpan& chunk, const char* id) { return std::memcmp(chunk.id, id, 4) == 0; }

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  file.seekg(0, std::ios::end);
  // A stream that cannot tell its position gives -1, which the next test refuses before the value
  // is used as a size.
  std::streamoff size = file.tellg();
  // The chunk format addresses the file with 32-bit offsets.
  if (size < 0 || size > static_cast<std::streamoff>(UINT32_MAX)) return false;
  out.resize(static_cast<size_t>(size));
  file.seekg(0, std::ios::beg);
  return static_cast<bool>(file.read(reinterpret_cast<char*>(out.data()), size)) || size == 0;
}

// The game file mapped copy-on-write (patches touch only their own pages), or read whole where it
// cannot be mapped (an empty file, a pipe).
bool ReadGameFile(const std::string& path, ChunkBlock& out) {
  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(path, ec);
  // When the size cannot be found, file_size returns the largest value of its type; testing ec
  // first keeps that from being taken for a file that is too large.
  if (!ec && size > UINT32_MAX) return false;  // the chunk format addresses the file with 32-bit offsets
  if (auto mapping = PlatformFiles::MapFileCopyOnWrite(path)) {
    out = ChunkBlock(std::move(mapping));
    return true;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  out = ChunkBlock(std::move(bytes));
  return true;
}

// The game data the program carries, mapped again from the program file copy-on-write so that
// the patched pages alone are copied; a copy where it cannot be mapped.
ChunkBlock EmbeddedBlock(const uint8_t* bytes, uint32_t size) {
  if (auto mapping = PlatformFiles::MapProgramBytesCopyOnWrite(bytes, size)) return ChunkBlock(std::move(mapping));
  return ChunkBlock(std::vector<uint8_t>(bytes, bytes + size));
}

size_t LastSeparator(const std::string& path) {
  size_t at = path.rfind('/');
  return at != std::string::npos ? at : path.rfind('\\');
}

// The debug file's name: the extension of the file-name part replaced, never a "." in a folder.
std::string DebugFilePath(const std::string& path) {
  // For "games/v1.2/data.win" the result is "games/v1.2/data.nbdebug". For "games/v1.2/data" the
  // last dot lies before the name, so the result is empty and no debug file is looked for.
  size_t separator = LastSeparator(path);
  size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return std::string();
  return path.substr(0, dot) + ".nbdebug";
}

void ReadOptionsFile(LoaderState& state) {
  size_t separator = LastSeparator(state.path);
  // A path without a folder part gives no place to look, so the options file is skipped. A missing
  // or unreadable file does not fail the load either.
  if (separator == std::string::npos) return;
  std::string iniPath = state.path.substr(0, separator) + "/options.ini";
  g_pConsoleOutput->Log("Checking if INIFile %s Exists\n", iniPath.c_str());
  if (!FileExists(iniPath)) {
    g_pConsoleOutput->Log("!!!!No INI File %s\n", iniPath.c_str());
    return;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(iniPath, bytes)) return;
  std::string text(bytes.begin(), bytes.end());
  g_pConsoleOutput->Log("%s file contents: %s\n", iniPath.c_str(), text.c_str());
  // The parsed file is kept in the state because GameData_OptionsFile hands it out after loading.
  state.ini = std::make_unique<IniFile>();
  state.ini->OpenFromString(text.c_str());
  if (g_hooks.readVirtualButtons) g_hooks.readVirtualButtons(*state.ini);
  Runner_ReadOptionsIni(*state.ini);
}

// The debug file is optional: a missing, unreadable or damaged one leaves the load to go on
// without it.
void ReadDebugFile(LoaderState& state) {
  std::string debugPath = DebugFilePath(state.path);
  if (debugPath.empty() || !FileExists(debugPath)) return;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(debugPath, bytes)) return;
  ChunkBlock block(std::move(bytes));
  if (!Runner_LoadDebugFile(block)) g_pConsoleOutput->Log("Ignoring the damaged debug file %s\n", debugPath.c_str());
}

// A record is a length word followed by the text, so a record at 1000 has its text at 1004. The
// length is read just to prove that the word lies in the file; its value is not used.
bool ReadStrings(LoaderState& state, const ChunkSpan& chunk) {
  std::vector<uint32_t> list;
  if (!state.block.ReadOffsetList(chunk.offset, chunk.offset + chunk.length, list))
    return Fail("The string chunk's list does not fit in the file");
  state.strings.clear();
  state.strings.reserve(list.size());
  for (uint32_t record : list) {
    // A null entry is a string index without text.
    if (record == 0) {
      // The slot is kept so that the strings after it hold their index.
      state.strings.push_back(0);
      continue;
    }
    uint32_t length = 0;
    if (!state.block.ReadU32(record, length) || !state.block.StringAt(record + 4))
      return Fail("A string of the string chunk lies outside the file");
    state.strings.push_back(record + 4);
  }
  // Built in step with the offsets, one pointer per index, with null for an entry without text.
  // Code views take this array as their string table.
  state.stringTexts.clear();
  for (uint32_t text : state.strings) {
    state.stringTexts.push_back(text ? reinterpret_cast<char*>(state.block.MutableBytes(text, 1)) : nullptr);
  }
  return true;
}

// Both passes call this; the flag turns the second call into a no-op. The first CODE chunk with a
// payload is indexed, and a file without one still counts as indexed, with no entries.
bool EnsureCodeIndex(LoaderState& state, const std::vector<ChunkSpan>& chunks) {
  if (state.codeIndexed) return true;
  for (const ChunkSpan& chunk : chunks) {
    if (!IsId(chunk, "CODE") || chunk.length == 0) continue;
    std::string error;
    if (!state.code.Build(state.block, chunk, error)) return Fail(error);
    break;
  }
  state.codeIndexed = true;
  return true;
}

bool ReportLinkError(const std::string& error) {
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
  if (error.rfind("Error on load\n", 0) == 0) {
    // An unknown name: the player is told, as for any fatal error.
    if (g_hooks.showFatalError) g_hooks.showFatalError(error.c_str());
    else g_pConsoleError->Log("ERROR!!! :: %s\n", error.c_str());
  }
  return Fail(error);
}

int32_t LookupFunction(const char* name) {
  // Starting at -1 gives a defined result if the lookup stores nothing.
  int32_t id = -1;
  Code_Function_Lookup(name, &id);
  return id;
}

// Works in two stages: first each image gets a texture slot, then each page entry has its image
// index replaced in the block by that slot. If image 2 went into slot 7, an entry holding 2 holds
// 7 afterwards. The entries come from KeepPageEntries, so the page chunk has to be handled before
// this one.
bool LoadTextures(LoaderState& state, const ChunkPayload& chunk) {
  ChunkBlock& block = state.block;
  // An image that is not loaded keeps -1, which the page entries store as 0xFFFF and which reads
  // back as -1 in a signed 16-bit field.
  state.textureSlots.assign(chunk.list.size(), -1);
  // Pages that name one image share its texture: a file repeating a reference must not multiply
  // the decoded pages (and an image converted in place must not be converted twice).
  std::map<std::pair<uint32_t, int>, int32_t> madeFrom;
  for (size_t i = 0; i < chunk.list.size(); ++i) {
    uint32_t record = chunk.list[i];
    uint32_t flags = 0, data = 0;
    // Refusing an offset at or past the end also guarantees that the length computed below is at
    // least 1.
    if (record == 0 || !block.ReadU32(record, flags) || !block.ReadU32(record + 4, data) || data >= block.Size())
      return Fail("A texture page record lies outside the file");
    if (!g_hooks.loadTexturePage) continue;
    // Bit 0 of the flags goes to the hook and is therefore part of the key: the same image with
    // the other flag value is loaded as a separate texture.
    auto key = std::make_pair(data, static_cast<int>(flags & 1));
    if (auto made = madeFrom.find(key); made != madeFrom.end()) {
      state.textureSlots[i] = made->second;
      continue;
    }
    // The image's length is not stored: it may use the bytes up to the end of the block.
    uint32_t length = block.Size() - data;
    state.textureSlots[i] = g_hooks.loadTexturePage(block.Bytes(data, length), length, key.second);
    madeFrom.emplace(key, state.textureSlots[i]);
  }
  for (uint32_t entry : state.pageEntries) {
    int16_t page = 0;
    block.ReadI16(entry + kPageEntryTextureField, page);
    // An index outside the image list is logged and its entry left as it is; the load goes on.
    if (page < 0 || static_cast<size_t>(page) >= state.textureSlots.size()) {
      g_pConsoleOutput->Log("what!!!!\n");
      continue;
    }
    block.WriteU16(entry + kPageEntryTextureField, static_cast<uint16_t>(state.textureSlots[page] & 0xFFFF));
  }
  // This has to follow the loop above, so that the hook finds texture slots in the entries and not
  // image indices. It gets the whole block together with the place of the page payload in it.
  if (g_hooks.loadPageEntries && state.pagesLength > 0) {
    g_hooks.loadPageEntries(block.Bytes(0, block.Size()), block.Size(), state.pagesOffset, state.pagesLength);
  }
  return true;
}

// Null entries are dropped, so a position in pageEntries can differ from the position in the
// chunk's list. The size check here is what lets LoadTextures read and write the texture field
// without testing the result.
bool KeepPageEntries(LoaderState& state, const ChunkPayload& chunk) {
  state.pageEntries.clear();
  state.pagesOffset = chunk.span.offset;
  state.pagesLength = chunk.span.length;
  for (uint32_t entry : chunk.list) {
    if (entry == 0) continue;
    if (!state.block.Contains(entry, kPageEntrySize)) return Fail("A texture page entry lies outside the file");
    state.pageEntries.push_back(entry);
  }
  return true;
}

enum class Handling { ResourceReader, AudioReader, Header, OldHeader, Options, Code, Functions, Pages, Textures,
                      ListOnly, Nothing };

struct KnownChunk {
  const char* id;
  Handling handling;
};

// VARI and STRG are listed with nothing to do because the first pass has already used them;
// without a row here they would be reported as unknown and make LoadGameData return false.
constexpr KnownChunk kKnownChunks[] = {
    {"GEN8", Handling::Header},         {"GEN7", Handling::OldHeader},      {"GENL", Handling::OldHeader},
    {"OPTN", Handling::Options},        {"EXTN", Handling::ResourceReader}, {"SOND", Handling::AudioReader},
    {"SPRT", Handling::ResourceReader}, {"BGND", Handling::ResourceReader}, {"PATH", Handling::ResourceReader},
    {"SCPT", Handling::ResourceReader}, {"SHDR", Handling::ResourceReader}, {"FONT", Handling::ResourceReader},
    {"TMLN", Handling::ResourceReader}, {"OBJT", Handling::ResourceReader}, {"ROOM", Handling::ResourceReader},
    {"DAFL", Handling::ListOnly},       {"TPAG", Handling::Pages},          {"CODE", Handling::Code},
    {"VARI", Handling::Nothing},        {"STRG", Handling::Nothing},        {"HELP", Handling::Nothing},
    {"FUNC", Handling::Functions},      {"TXTR", Handling::Textures},       {"AUDO", Handling::AudioReader},
};

const KnownChunk* FindKnown(const ChunkSpan& chunk) {
  for (const KnownChunk& known : kKnownChunks) {
    if (IsId(chunk, known.id)) return &known;
  }
  return nullptr;
}

// For these kinds ProcessChunk checks the offset list before any handler sees it. A ListOnly chunk
// gets that check and nothing more.
bool HasTopList(Handling handling) {
  return handling == Handling::ResourceReader || handling == Handling::AudioReader || handling == Handling::Pages ||
         handling == Handling::Textures || handling == Handling::ListOnly;
}

// One chunk of the second pass. False stops the walk: the data is damaged.
bool ProcessChunk(LoaderState& state, const KnownChunk& known, const ChunkSpan& span) {
  ChunkPayload chunk{span, {}};
  if (HasTopList(known.handling) &&
      !state.block.ReadOffsetList(span.offset, span.offset + span.length, chunk.list)) {
    return Fail(std::string("The list of chunk ") + span.id + " does not fit in the file");
  }
  std::string error;
  bool ok = true;
  switch (known.handling) {
    case Handling::OldHeader:
      // The first pass set 800 for every header id, so the older ids have to lower it here, ahead
      // of the chunks that follow.
      g_DataVersion = 700;
      ok = Runner_ReadGEN8(state.block, chunk);
      break;
    case Handling::Header:
      ok = Runner_ReadGEN8(state.block, chunk);
      break;
    case Handling::Options:
      ok = Option_Load(state.block, chunk);
      break;
    case Handling::ResourceReader:
    case Handling::AudioReader: {
      // The audio choice comes from the options, so the options chunk has to precede the audio
      // chunks for its setting to count.
      ChunkReader reader = Chunk_GetReader(span.id, g_GameOptions.newAudio);
      ok = reader ? reader(state.block, chunk) : true;
      break;
    }
    case Handling::Pages:
      return KeepPageEntries(state, chunk);
    case Handling::Code:
      // The string count comes from the first pass, which is why the strings must have been read
      // by now.
      if (!Code_CheckStringRefs(state.block, state.code, static_cast<uint32_t>(state.strings.size()), error))
        return Fail(error);
      break;
    case Handling::Functions:
      // Names are resolved through LookupFunction; a failure goes to ReportLinkError because an
      // unknown name has to reach the player as well as the log.
      if (!Code_LinkFunctions(state.block, span, state.code, LookupFunction, error)) return ReportLinkError(error);
      break;
    case Handling::Textures:
      return LoadTextures(state, chunk);
    case Handling::ListOnly:
    case Handling::Nothing:
      break;
  }
  if (!ok) return Fail(std::string("The records of chunk ") + span.id + " are damaged");
  return true;
}

// Each pass walks the container anew, and an empty block is caught here, so calling a pass without
// loaded data fails with a message.
bool ReadDirectory(LoaderState& state, std::vector<ChunkSpan>& chunks) {
  if (state.block.Empty()) return Fail("There is no game data to load");
  std::string error;
  if (!Chunk_ReadDirectory(state.block, chunks, error)) return Fail(error);
  return true;
}

}  // namespace

void GameLoad_SetHooks(const GameLoadHooks& hooks) { g_hooks = hooks; }
GameLoadHooks& GameLoad_Hooks() { return g_hooks; }
void GameLoad_SetDisplayHooks(const DisplayHooks& hooks) { g_display = hooks; }
const DisplayHooks& GameLoad_DisplayHooks() { return g_display; }

void Game_SetPrepareStep(PrepareStep step, bool (*prepare)()) {
  // Count and anything above it would index past the array, so such a step is ignored.
  if (step < PrepareStep::Count) g_prepare[static_cast<size_t>(step)] = prepare;
}

void Game_SetLoadCheck(bool (*check)(std::string& error)) { g_loadCheck = check; }

void GameData_SetPath(const std::string& path) { State().path = path; }

void GameData_SetProgramPath(const std::string& programPath) { State().programPath = programPath; }

void GameData_SetCompiledReferences(VariableRef* const* variables, BuiltinFunctionRef* const* functions) {
  State().compiledVariables = variables;
  State().compiledFunctions = functions;
}

// The source is chosen in a fixed order: data embedded in the program, then the path set
// beforehand, then the file chooser. The chunks are not read here; the two passes do that.
bool RunnerLoadGame() {
  LoaderState& state = State();
  g_pConsoleOutput->Log("RunnerLoadGame: %s\n", state.path.c_str());
  const CompiledGameInfo* compiled = Code_Compiled_Info();
  state.hasEmbedded = compiled && compiled->embeddedData;
  std::string path;
  if (state.hasEmbedded) {
    path = state.programPath;
  } else if (!state.path.empty()) {
    path = g_hooks.mapReadPath ? g_hooks.mapReadPath(state.path) : state.path;
    g_pConsoleOutput->Log("RunnerLoadGame() - %s\n", path.c_str());
  } else {
    path = g_hooks.chooseGameFile ? g_hooks.chooseGameFile() : std::string();
    if (path.empty()) return Fail("No game data was chosen");
    g_pConsoleOutput->Log("RunnerLoadGame() - %s\n", path.c_str());
  }
  // The final path is stored before the options and debug files are read, because both derive
  // their names from it.
  state.path = path;
  size_t separator = LastSeparator(path);
  state.folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);

  ReadOptionsFile(state);
  ReadDebugFile(state);

  g_pConsoleOutput->Log("Reading File %s\n", path.c_str());
  if (state.hasEmbedded) {
    state.block = EmbeddedBlock(compiled->embeddedData, compiled->embeddedDataSize);
  } else {
    if (!ReadGameFile(path, state.block)) {
      g_pConsoleOutput->Log("FAILED to load File %s\n", path.c_str());
      // An empty block makes a later pass fail with its own message and not work on data of an
      // earlier load.
      state.block = ChunkBlock();
      state.lastError = "FAILED to load File " + path;
      return false;
    }
    g_pConsoleOutput->Log("Loaded File %s\n", path.c_str());
  }
  // Either byte order of the signature is logged, and the result decides nothing here; the
  // container is checked when its directory is read.
  const uint8_t* magic = state.block.Bytes(0, 4);
  if (magic && (std::memcmp(magic, "FORM", 4) == 0 || std::memcmp(magic, "MROF", 4) == 0))
    g_pConsoleOutput->Log("IFF wad found\n");
  return true;
}

bool Runner_ReadHeaderChunks() {
  LoaderState& state = State();
  std::vector<ChunkSpan> chunks;
  if (!ReadDirectory(state, chunks)) return false;
  // A program with embedded data counts as having code even if the block has no CODE chunk.
  if (state.hasEmbedded) state.hasCode = true;
  // Built before the walk because linking the variables needs the code index, wherever the CODE
  // chunk stands in the file.
  if (!EnsureCodeIndex(state, chunks)) return false;
  for (const ChunkSpan& chunk : chunks) {
    if (chunk.length == 0) continue;
    std::string error;
    if (IsId(chunk, "GEN8") || IsId(chunk, "GEN7") || IsId(chunk, "GENL")) {
      g_pConsoleOutput->Log("Get Header Information\n");
      if (!Header_ReadFirstPass(state.block, chunk, error)) return Fail(error);
      g_DataVersion = 800;
      g_pConsoleOutput->Log("InitQVSFunctions\n");
      if (g_hooks.initFunctions) g_hooks.initFunctions();
    } else if (IsId(chunk, "CODE")) {
      g_pConsoleOutput->Log("Code_Load()\n");
      state.hasCode = true;
    } else if (IsId(chunk, "STRG")) {
      g_pConsoleOutput->Log("ID_STRG\n");
      if (!ReadStrings(state, chunk)) return false;
    } else if (IsId(chunk, "VARI")) {
      g_pConsoleOutput->Log("VARI_Load()\n");
      // Without a hook the variable names go to the engine's own resolver.
      auto resolve = g_hooks.resolveVariable ? g_hooks.resolveVariable : Code_Variable_Resolve;
      if (!VARI_Load(state.block, chunk, state.code, resolve, error)) return ReportLinkError(error);
    }
  }
  if (!state.code.Entries().empty()) {
    // The current hooks are copied, one member is changed and the set is stored again, so the
    // other engine hooks stay as they were.
    CodeEngineHooks engine = Code_EngineHooks();
    engine.codeEntry = GameData_CodeEntry;
    Code_SetEngineHooks(engine);
  }
  return true;
}

// The second pass. The resets come first so that the readers fill modules cleared of an earlier
// game, and linking comes last, after all chunks have been handled.
bool LoadGameData() {
  g_pConsoleOutput->Log("LoadGameData()\n");
  LoaderState& state = State();
  g_pConsoleOutput->Log("initialise everything!\n");
  Chunk_RunModuleResets();
  Option_Reset();
  Code_Compiled_CreateGlobalSlots();

  std::vector<ChunkSpan> chunks;
  if (!ReadDirectory(state, chunks)) return false;
  if (!EnsureCodeIndex(state, chunks)) return false;
  bool result = true;
  for (const ChunkSpan& span : chunks) {
    g_pConsoleOutput->Log("Process Chunk: %s   %d\n", span.id, static_cast<int>(span.length));
    if (span.length == 0) continue;
    const KnownChunk* known = FindKnown(span);
    if (!known) {
      g_pConsoleOutput->Log("unknown Chunk %s:%d\n", span.id, static_cast<int>(span.idWord));
      // An unknown chunk makes the result false but does not stop the walk, so the remaining
      // chunks are still loaded. Damaged data in a known chunk ends the load at once.
      state.lastError = std::string("unknown Chunk ") + span.id;
      result = false;
      continue;
    }
    if (!ProcessChunk(state, *known, span)) return false;
  }
  // The CODE and FUNC handlers work on the code index, so its link data can go once the walk is
  // over.
  state.code.ReleaseLinkData();
  std::string error;
  if (g_loadCheck && !g_loadCheck(error)) return Fail(error);
  if (state.compiledVariables) Code_Bridge_LinkVariables(state.compiledVariables);
  if (state.compiledFunctions) {
    // This pointer hides the string of the same name above. Fail copies the message into the
    // state, so the text can be freed afterwards; the free is reached on success too.
    char* error = nullptr;
    if (!Code_Bridge_LinkFunctions(state.compiledFunctions, &error)) {
      Fail(error ? error : "A function of the compiled game is unknown");
      result = false;
    }
    MemoryManager::Free(error);
  }
  return result;
}

// Everything is gathered in a local table and stored at the end, so a damaged file leaves the
// earlier debug tables untouched. On success the caller's block is moved from.
bool Runner_LoadDebugFile(ChunkBlock& block) {
  DebugTables tables;
  std::vector<ChunkSpan> chunks;
  std::string error;
  if (!Chunk_ReadDirectory(block, chunks, error)) return false;
  for (const ChunkSpan& chunk : chunks) {
    g_pConsoleOutput->Log("Process Chunk: %s   %d\n", chunk.id, static_cast<int>(chunk.length));
    if (chunk.length == 0) continue;
    std::vector<uint32_t> list;
    bool isStrings = IsId(chunk, "STRG"), isEntries = IsId(chunk, "DBGI"), isSources = IsId(chunk, "SCPT");
    if (!isStrings && !isEntries && !isSources) continue;
    if (!block.ReadOffsetList(chunk.offset, chunk.offset + chunk.length, list)) return false;
    for (uint32_t record : list) {
      uint32_t word = 0;
      if (record == 0) continue;
      if (!block.ReadU32(record, word)) return false;
      // A DBGI record is a count followed by that many 8-byte items. Dividing the remaining space
      // avoids an overflow in count * 8: in a block of 1000 bytes a record at 900 leaves 96 bytes,
      // so at most 12 items.
      if (isEntries && (word > (block.Size() - record - 4) / 8)) return false;
      // In a SCPT record the word is the offset of the source text, and 0 is accepted as no text.
      if (isSources && word != 0 && !block.StringAt(word)) return false;
    }
    if (isEntries) tables.entries = std::move(list);
    if (isSources) tables.sources = std::move(list);
  }
  // The block moves last because the checks above still read it; the lists stay valid since they
  // hold offsets, not pointers.
  tables.block = std::move(block);
  State().debug = std::move(tables);
  return true;
}

bool Runner_PrepareModules() {
  struct Step {
    const char* log;
    const char* failure;
  };
  // The rows pair with g_prepare by position, so a new step needs its row at the same place as its
  // PrepareStep value.
  static const Step kSteps[] = {
      {"Extension_Prepare() \n", "Failed to prepare extension packages."},
      {"Code_Constant_Prepare() \n", "Failed to define the constants."},
      {"Script_Prepare() \n", "Failed to compile the scripts."},
      {"TimeLine_Prepare() \n", "Failed to compile the actions in the time lines."},
      {"Object_Prepare() \n", "Failed to compile the actions in the objects."},
      {"Room_Prepare() \n", "Failed to compile the actions in the objects."},
      {"Sound_Prepare() \n", "Failed to prepare the sounds."},
  };
  for (size_t i = 0; i < std::size(kSteps); ++i) {
    g_pConsoleOutput->Log("%s", kSteps[i].log);
    // A step without a registered function counts as done; the first one that fails ends the
    // sequence, and the later steps do not run.
    if (g_prepare[i] && !g_prepare[i]()) {
      State().lastError = kSteps[i].failure;
      Common_ShowMessageBox(kSteps[i].failure);
      return false;
    }
  }
  g_pConsoleOutput->Log("InitGraphics() \n");
  g_pConsoleOutput->Log("Finished PrepareGame() \n");
  return true;
}

bool Runner_InitDisplay() {
  static const int kWidths[] = {320, 640, 800, 1024, 1280, 1600};
  static const int kHeights[] = {240, 480, 600, 768, 1024, 1200};
  static const int kFrequencies[] = {60, 70, 85, 100, 120};
  const GameOptions& options = g_GameOptions;
  // -1 marks a setting that was not chosen and is passed on to the mode hook as it is.
  int width = -1, height = -1, frequency = -1, depth = -1;
  bool modeDone = false;
  if (options.setDisplayMode) {
    depth = options.colourDepthChoice == 1 ? 16 : options.colourDepthChoice == 2 ? 32 : -1;
    // Choices count from 1, so the range test guards the table index: choice 4 gives 1024 by 768.
    // In the same way frequency choice 3 gives 85.
    if (options.resolutionChoice >= 1 && options.resolutionChoice <= 6) {
      width = kWidths[options.resolutionChoice - 1];
      height = kHeights[options.resolutionChoice - 1];
    }
    if (options.frequencyChoice >= 1 && options.frequencyChoice <= 5)
      frequency = kFrequencies[options.frequencyChoice - 1];
    // With an explicit depth the mode is changed at once and the current depth is not examined.
    // Without one, a chosen size or frequency is applied below, after the depth check.
    if (depth != -1) {
      if (g_display.changeMode) g_display.changeMode(width, height, frequency, depth);
      modeDone = true;
    }
  }
  if (!modeDone) {
    // Without a hook to ask, the depth is taken as 32, so the question below is not put.
    int current = g_display.colourDepth ? g_display.colourDepth() : 32;
    if (current == 16 || current == 32) {
      if (options.setDisplayMode && g_display.changeMode) g_display.changeMode(width, height, frequency, -1);
    } else {
      // With no way to ask, the answer counts as no and the display is not initialised.
      bool yes = g_display.askYesNo &&
                 g_display.askYesNo("This application requires 16-bit or 32-bit color mode.\n Should I switch to a "
                                    "valid color mode?");
      if (!yes) return false;
      if (g_display.changeMode) g_display.changeMode(width, height, frequency, 16);
    }
  }
  g_pConsoleOutput->Log("GR_D3D_Init()\n");
  // The window size and flags come from the header, so the first pass must have run. The texture
  // hooks follow because a device that fails to start has to stop the sequence before them.
  if (g_display.initDevice &&
      !g_display.initDevice(g_GameHeader.windowWidth, g_GameHeader.windowHeight, g_GameHeader.infoFlags))
    return false;
  g_pConsoleOutput->Log("Background_InitTextures()\n");
  if (g_display.initBackgroundTextures) g_display.initBackgroundTextures();
  g_pConsoleOutput->Log("Sprite_InitTextures()\n");
  if (g_display.initSpriteTextures) g_display.initSpriteTextures();
  g_pConsoleOutput->Log("Font_InitTextures()\n");
  if (g_display.initFontTextures) g_display.initFontTextures();
  return true;
}

ChunkBlock& GameData_Block() { return State().block; }
const std::string& GameData_Path() { return State().path; }
const std::string& GameData_Folder() { return State().folder; }
const std::string& GameData_LastError() { return State().lastError; }
bool GameData_HasCode() { return State().hasCode; }
uint32_t GameData_StringCount() { return static_cast<uint32_t>(State().strings.size()); }

const char* GameData_String(uint32_t index) {
  const LoaderState& state = State();
  // An index past the table gives null, so callers need no range test of their own.
  return index < state.strings.size() ? state.block.StringAt(state.strings[index]) : nullptr;
}

// These return references into the shared state, so their contents change with the next load and
// are emptied by GameData_Reset.
const std::vector<GameCodeEntry>& GameData_Code() { return State().code.Entries(); }
const std::vector<int32_t>& GameData_TextureSlots() { return State().textureSlots; }
const std::vector<uint32_t>& GameData_PageEntries() { return State().pageEntries; }
// Null when no options file was read for this game.
IniFile* GameData_OptionsFile() { return State().ini.get(); }

// Each output pointer may be null when the caller does not want that part. False means that the
// index is out of range; missing debug data is not a failure and gives null outputs.
bool GameData_CodeEntry(int32_t codeIndex, const char** name, VMBuffer** bytecode, VMBuffer** debugEntries,
                        const char** text) {
  LoaderState& state = State();
  const std::vector<GameCodeEntry>& entries = state.code.Entries();
  if (codeIndex < 0 || static_cast<size_t>(codeIndex) >= entries.size()) return false;
  const GameCodeEntry& entry = entries[static_cast<size_t>(codeIndex)];
  if (name) *name = entry.name;
  if (bytecode) {
    *bytecode = entry.length ? new VMBuffer(state.block.MutableBytes(entry.offset, entry.length),
                                            static_cast<int32_t>(entry.length), false)
                             : nullptr;
    // All views share the one string table held in the state, so each is marked as not owning it;
    // otherwise releasing one view would take the table from the others.
    if (*bytecode) {
      (*bytecode)->m_strings = state.stringTexts.data();
      (*bytecode)->m_stringCount = static_cast<int32_t>(state.stringTexts.size());
      (*bytecode)->m_ownsStrings = false;
    }
  }
  CodeDebugInfo debug{};
  bool hasDebug = GameData_DebugInfo(static_cast<uint32_t>(codeIndex), debug);
  if (debugEntries) {
    // The count was checked against the block when the debug file was loaded, so count * 8 stays
    // inside it. A count of 0 gives no view.
    uint8_t* bytes = hasDebug && debug.count
                         ? State().debug.block.MutableBytes(debug.entries, debug.count * 8)
                         : nullptr;
    *debugEntries = bytes ? new VMBuffer(bytes, static_cast<int32_t>(debug.count * 8), false) : nullptr;
  }
  if (text) *text = hasDebug ? debug.source : nullptr;
  return true;
}

bool GameData_DebugInfo(uint32_t codeIndex, CodeDebugInfo& out) {
  const DebugTables& debug = State().debug;
  // Set before any test, so the caller gets zero counts and null text even when the function
  // returns false.
  out = CodeDebugInfo{&debug.block, 0, 0, nullptr};
  // True means that at least one list reaches this index. Its record may still be null, so callers
  // must look at the count and the source too.
  if (codeIndex >= debug.entries.size() && codeIndex >= debug.sources.size()) return false;
  if (codeIndex < debug.entries.size() && debug.entries[codeIndex] != 0) {
    debug.block.ReadU32(debug.entries[codeIndex], out.count);
    // The items start right after the count word: a record at 900 has its items at 904.
    out.entries = debug.entries[codeIndex] + 4;
  }
  if (codeIndex < debug.sources.size() && debug.sources[codeIndex] != 0) {
    uint32_t text = 0;
    debug.block.ReadU32(debug.sources[codeIndex], text);
    out.source = debug.block.StringAt(text);
  }
  return true;
}

void GameData_Reset() {
  LoaderState& state = State();
  // The program path belongs to the process and not to the game, so it is carried over. The
  // compiled references are cleared with the rest and have to be set again before the next load.
  std::string programPath = state.programPath;
  state = LoaderState{};
  state.programPath = programPath;
  Header_Reset();
  // Some options have no reset value: a game loaded next must not inherit them.
  g_GameOptions = GameOptions{};
  Option_Reset();
}
