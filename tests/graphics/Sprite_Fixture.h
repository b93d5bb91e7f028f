// Games with sprites and backgrounds, written with the chunk writer and loaded through the real
// loader onto the recording device; consoles captured.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Graphics_Fixture.h"
#include "core/Console_Log.h"
#include "core/code/Error_Report.h"
#include "gamedata/Writer_File.h"
#include "gamedata/Writer_Resources.h"
#include "graphics/sprites/Background_Class.h"
#include "graphics/sprites/Background_Main.h"
#include "graphics/sprites/Sprite_Class.h"
#include "graphics/sprites/Sprite_Main.h"
#include "world/gamedata/Chunk_Readers.h"
#include "world/gamedata/Game_Load.h"
#include "world/instances/Instance_Hooks.h"

class SpriteCaptureConsole : public tagIConsole {
 public:
  void Log(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text += buffer;
  }
  std::string text;
};

// A "RAW " page block: width, height, 0, then R, G, B, A per pixel. `argb` gives each pixel.
template <class PixelOf>
std::vector<uint8_t> SpriteRawPage(uint32_t width, uint32_t height, PixelOf argbAt) {
  std::vector<uint8_t> block = {'R', 'A', 'W', ' '};
  for (uint32_t v : {width, height, 0u})
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>(v >> (8 * i)));
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t argb = argbAt(x, y);
      block.push_back(static_cast<uint8_t>(argb >> 16));
      block.push_back(static_cast<uint8_t>(argb >> 8));
      block.push_back(static_cast<uint8_t>(argb));
      block.push_back(static_cast<uint8_t>(argb >> 24));
    }
  return block;
}

// The texture-page hooks of the runner's loader: pages become texture slots, entries are copied.
inline GameLoadHooks RunnerPageHooks() {
  GameLoadHooks hooks;
  hooks.loadTexturePage = [](const uint8_t* data, uint32_t length, int flags) -> int32_t {
    return Texture_LoadPage(const_cast<uint8_t*>(data), length, static_cast<uint32_t>(flags));
  };
  hooks.loadPageEntries = TexturePage_LoadEntries;
  return hooks;
}

class SpriteGameTest : public NullDeviceTest {
 protected:
  void SetUp() override {
    NullDeviceTest::SetUp();
    savedOutput = g_pConsoleOutput;
    savedError = g_pConsoleError;
    g_pConsoleOutput = &output;
    g_pConsoleError = &errors;
    Code_Error_ResetState();
    GameData_Reset();
    Chunk_ClearReaders();
    GameLoadHooks hooks;
    hooks.loadTexturePage = [](const uint8_t* data, uint32_t length, int flags) -> int32_t {
      return Texture_LoadPage(const_cast<uint8_t*>(data), length, static_cast<uint32_t>(flags));
    };
    GameLoad_SetHooks(hooks);
    Sprite_InstallModule();
    Sprite_ResetDrawArea();
    writer.StandardChunks();
  }

  void TearDown() override {
    Sprite_ResetDrawArea();
    Sprite_DeleteAll();
    Background_DeleteAll();
    GameData_Reset();
    Chunk_ClearReaders();
    GameLoad_SetHooks(GameLoadHooks{});
    Instance_SetSpriteHooks(InstanceSpriteHooks{});
    Code_Error_ResetState();
    g_pConsoleOutput = savedOutput;
    g_pConsoleError = savedError;
    NullDeviceTest::TearDown();
  }

  // Builds the file and runs both loader passes over it.
  bool Load() {
    GameData_Block() = ChunkBlock(writer.Build());
    return Runner_ReadHeaderChunks() && LoadGameData();
  }

  const gamedata::Record& Entry(int16_t page, int16_t sx, int16_t sy, int16_t w, int16_t h) {
    gamedata::PageEntry e;
    e.sourceX = sx, e.sourceY = sy, e.sourceWidth = w, e.sourceHeight = h;
    e.targetWidth = w, e.targetHeight = h, e.boundingWidth = w, e.boundingHeight = h;
    e.page = page;
    return writer.AddPageEntry(e);
  }

  // The quads drawn since the log was cleared, as their vertices.
  std::vector<std::vector<Vertex24>> Quads() {
    Graphics_FlushBatch();
    std::vector<std::vector<Vertex24>> out;
    for (const GpuNullCall* draw : Draws()) {
      size_t count = draw->vertices.size() / sizeof(Vertex24);
      std::vector<Vertex24> v(count);
      std::memcpy(v.data(), draw->vertices.data(), count * sizeof(Vertex24));
      // A batch may hold several quads of six (list) or four (fan) vertices.
      size_t per = draw->a == GpuPrim::TriangleFan ? 4 : 6;
      for (size_t at = 0; at + per <= count; at += per)
        out.emplace_back(v.begin() + static_cast<long>(at), v.begin() + static_cast<long>(at + per));
    }
    return out;
  }

  gamedata::Writer writer;
  SpriteCaptureConsole output, errors;
  tagIConsole* savedOutput = nullptr;
  tagIConsole* savedError = nullptr;
};
