// Feeds arbitrary bytes to the game-data loader as the whole game file (both chunk passes), then
// runs the prepare steps that decode what was loaded (sounds on a loopback audio device, texture
// pages, sprites, backgrounds and fonts on the recording GPU device), and reads the same bytes as
// a debug information file.
//
// RUNNER_FUZZ_SEEDS=folder makes the program write seed games there (the kinds of game file the
// tests write: sounds for both sound systems, graphics, rooms) and stop; the carried game
// (build/release/game.win) is a seed as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/vm/Code_Bytecode.h"
#include "core/Console_Log.h"
#include "world/gamedata/Chunk_Block.h"
#include "world/gamedata/Game_Load.h"
#include "audio/Audio_Module.h"
#include "audio/Audio_Sound.h"
#include "audio/Sound_Main.h"
#include "core/vm/Code_VM.h"
#include "core/Message_Box.h"
#include "gamedata/Writer_File.h"
#include "gamedata/Writer_Resources.h"
#include "graphics/sprites/Background_Main.h"
#include "graphics/text/Font_Main.h"
#include "graphics/device/Graphics_Frame.h"
#include "graphics/sprites/Sprite_Main.h"
#include "graphics/device/Texture_Slots.h"
#include "platform/audio/Audio_Device.h"
#include "platform/gpu/null/Gpu_NullDevice.h"
#include "world/gamedata/Chunk_Readers.h"
#include "world/run/World_Directory.h"

namespace {

class QuietConsole : public tagIConsole {
 public:
  void Log(const char*, ...) override {}
};

QuietConsole g_quiet;

// Every name is a known variable, so the link chains are walked rather than refused.
int32_t AnyVariable(const char*) { return 100000; }

void InstallModules() {
  GameLoadHooks hooks;
  hooks.resolveVariable = AnyVariable;
  hooks.loadTexturePage = [](const uint8_t* data, uint32_t length, int flags) -> int32_t {
    return Texture_LoadPage(const_cast<uint8_t*>(data), length, static_cast<uint32_t>(flags));
  };
  hooks.loadPageEntries = TexturePage_LoadEntries;
  GameLoad_SetHooks(hooks);
  VM_InstallHooks();
  World_Init();
  Audio_InstallLoaderHooks();
  Sprite_InstallModule();
  Font_InstallModule();
}

void Prepare() {
  Audio_PrepareGameSounds();
  Background_InitTextures();
  Sprite_InitTextures();
  Font_InitTextures();
}

// Everything the input loaded goes, so that nothing is left over for the next input or the exit.
void FreeLoaded() {
  Sound_Free();
  Audio_FreeSounds();
  Chunk_RunModuleResets();
  Texture_FreeAll();
  TexturePage_Clear();
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 16-bit mono PCM WAV file of `frames` samples.
std::vector<uint8_t> Wav(uint32_t frames) {
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  PutU32(out, 36 + frames * 2);
  for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
  PutU32(out, 16);
  for (uint8_t b : {1, 0, 1, 0}) out.push_back(b);
  PutU32(out, 22050);
  PutU32(out, 44100);
  for (uint8_t b : {2, 0, 16, 0}) out.push_back(b);
  for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
  PutU32(out, frames * 2);
  for (uint32_t i = 0; i < frames * 2; ++i) out.push_back(static_cast<uint8_t>(i * 37));
  return out;
}

// A raw texture page of the given size, in one colour.
std::vector<uint8_t> RawPage(uint32_t width, uint32_t height) {
  std::vector<uint8_t> page = {'R', 'A', 'W', ' '};
  for (uint32_t v : {width, height, 0u}) PutU32(page, v);
  page.resize(page.size() + width * height * 4, 0xFF);
  return page;
}

std::vector<uint8_t> SoundGame(bool newAudio) {
  gamedata::Writer writer;
  writer.StandardChunks();
  writer.SetHeader(gamedata::Header{});
  gamedata::Options options;
  options.words[2] = newAudio ? 1 : 0;
  writer.SetOptions(options);
  const std::vector<uint8_t> files[] = {Wav(64), {'R', 'I', 'F', 'F', 0, 0, 0, 0}};
  for (int kind : {0, 101}) {
    for (const std::vector<uint8_t>& file : files) {
      gamedata::Sound sound;
      sound.name = "sound" + std::to_string(kind) + "_" + std::to_string(file.size());
      sound.kind = kind;
      sound.fileName = sound.name + ".wav";
      sound.audioId = gamedata::AddAudio(writer, file);
      gamedata::AddSound(writer, sound);
    }
  }
  return writer.Build();
}

std::vector<uint8_t> GraphicsGame() {
  gamedata::Writer writer;
  writer.StandardChunks();
  writer.SetHeader(gamedata::Header{});
  writer.AddTexturePage(RawPage(32, 32));
  gamedata::PageEntry e;
  e.sourceWidth = e.sourceHeight = e.targetWidth = e.targetHeight = e.boundingWidth = e.boundingHeight = 8;
  const gamedata::Record& entry = writer.AddPageEntry(e);
  gamedata::Sprite sprite;
  sprite.name = "sprite";
  sprite.width = sprite.height = 8;
  sprite.right = sprite.bottom = 7;
  sprite.precise = true;
  sprite.frames = {&entry, &entry};
  sprite.masks = {std::vector<uint8_t>(64, 1)};
  gamedata::AddSprite(writer, sprite);
  gamedata::Background background;
  background.name = "background";
  background.entry = &entry;
  gamedata::AddBackground(writer, background);
  gamedata::Font font;
  font.name = "font";
  font.entry = &entry;
  font.first = 65;
  font.last = 66;
  font.glyphs = {{65, 0, 0, 4, 8, 4, 0}, {66, 4, 0, 4, 8, 4, 0}};
  gamedata::AddFont(writer, font);
  return writer.Build();
}

std::vector<uint8_t> WorldGame() {
  gamedata::Writer writer;
  writer.StandardChunks();
  gamedata::Header header;
  header.roomOrder = {0, 1};
  writer.SetHeader(header);
  gamedata::Object object;
  object.name = "object";
  object.depth = 5;
  gamedata::AddObject(writer, object);
  for (int i = 0; i < 2; ++i) {
    gamedata::Room room;
    room.name = "room" + std::to_string(i);
    room.persistent = i == 1;
    gamedata::RoomInstance instance;
    instance.id = 100001 + i;
    room.instances = {instance};
    room.tiles = {gamedata::RoomTile{}};
    gamedata::AddRoom(writer, room);
  }
  return writer.Build();
}

void WriteSeeds(const std::string& folder) {
  const std::pair<const char*, std::vector<uint8_t>> seeds[] = {
      {"sounds_new_audio.win", SoundGame(true)},
      {"sounds_legacy.win", SoundGame(false)},
      {"graphics.win", GraphicsGame()},
      {"world.win", WorldGame()},
  };
  for (const auto& [name, bytes] : seeds) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("RUNNER_FUZZ_SEEDS")) {
    WriteSeeds(folder);
    std::exit(0);
  }
  setenv("ALSOFT_DRIVERS", "null", 1);
  g_pConsoleOutput = &g_quiet;
  g_pConsoleError = &g_quiet;
  MessageBox_SetHandler([](const char*, const char*) {});
  AudioDevice::OpenLoopback(44100);
  GR_D3D_InitWithDevice(new CGpuNullDevice(640, 480), 640, 480, 0);
  InstallModules();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GameData_Reset();
  GameData_Block() = ChunkBlock(std::vector<uint8_t>(data, data + size));
  if (Runner_ReadHeaderChunks() && LoadGameData()) {
    for (size_t i = 0; i < GameData_Code().size(); ++i) {
      VMBuffer* bytecode = nullptr;
      VMBuffer* debugEntries = nullptr;
      GameData_CodeEntry(static_cast<int32_t>(i), nullptr, &bytecode, &debugEntries, nullptr);
      delete bytecode;
      delete debugEntries;
    }
    Prepare();
  }
  FreeLoaded();

  ChunkBlock debug(std::vector<uint8_t>(data, data + size));
  Runner_LoadDebugFile(debug);
  return 0;
}
