// Making a proportional font of 96 characters from a sprite of 16 x 16 frames: a sprite with its own
// frames (as made at run time), whose characters' extents come from the frames' pixels, and a game
// sprite on a texture page, whose extents come from the page entries. Each iteration replaces the
// font in one slot, so the table does not grow; both run on the recording device, without drawing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gamedata/Writer_File.h"
#include "gamedata/Writer_Resources.h"
#include "graphics/device/Graphics_Frame.h"
#include "graphics/device/Texture_Slots.h"
#include "graphics/sprites/Sprite_Class.h"
#include "graphics/sprites/Sprite_Main.h"
#include "graphics/text/Font_Main.h"
#include "platform/gpu/null/Gpu_NullDevice.h"
#include "world/gamedata/Chunk_Readers.h"
#include "world/gamedata/Game_Load.h"

namespace {

constexpr int kFrames = 96, kSize = 16;

// Frame f's pixel: opaque in the columns [2 + f % 5, 10 + f % 5), so that extents differ.
uint32_t Pixel(int frame, int column) {
  const int left = 2 + frame % 5;
  return column >= left && column < left + 8 ? 0xFFFFFFFFu : 0u;
}

// The characters of the 96 frames, from the space on.
std::vector<char> Map() {
  std::vector<char> map;
  for (int c = 32; c < 32 + kFrames; ++c) map.push_back(static_cast<char>(c));
  map.push_back(0);
  return map;
}

struct Sprites {
  int32_t own = -1, game = 0;
  bool ok = false;

  Sprites() {
    if (!GR_D3D_InitWithDevice(new CGpuNullDevice(640, 480), 640, 480, 0)) return;
    // The game sprite: 96 frames side by side on one page, each entry trimmed to its opaque columns.
    gamedata::Writer writer;
    writer.StandardChunks();
    std::vector<uint8_t> page = {'R', 'A', 'W', ' '};
    for (uint32_t v : {uint32_t{kFrames * kSize}, uint32_t{kSize}, 0u})
      for (int i = 0; i < 4; ++i) page.push_back(static_cast<uint8_t>(v >> (8 * i)));
    std::vector<uint32_t> strip;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kFrames * kSize; ++x) {
        const uint32_t argb = Pixel(x / kSize, x % kSize);
        strip.push_back(argb);
        for (int shift : {16, 8, 0, 24}) page.push_back(static_cast<uint8_t>(argb >> shift));
      }
    writer.AddTexturePage(page);
    gamedata::Sprite sprite;
    sprite.name = "spr_font";
    sprite.width = sprite.height = kSize;
    for (int f = 0; f < kFrames; ++f) {
      gamedata::PageEntry e;
      e.sourceX = static_cast<int16_t>(f * kSize + 2 + f % 5);
      e.targetX = static_cast<int16_t>(2 + f % 5);
      e.sourceWidth = e.targetWidth = 8;
      e.sourceHeight = e.targetHeight = e.boundingWidth = e.boundingHeight = kSize;
      sprite.frames.push_back(&writer.AddPageEntry(e));
    }
    gamedata::AddSprite(writer, sprite);
    GameData_Reset();
    Chunk_ClearReaders();
    GameLoadHooks hooks;
    hooks.loadTexturePage = [](const uint8_t* data, uint32_t length, int flags) -> int32_t {
      return Texture_LoadPage(const_cast<uint8_t*>(data), length, static_cast<uint32_t>(flags));
    };
    hooks.loadPageEntries = TexturePage_LoadEntries;
    GameLoad_SetHooks(hooks);
    Sprite_InstallModule();
    GameData_Block() = ChunkBlock(writer.Build());
    if (!Runner_ReadHeaderChunks() || !LoadGameData()) return;
    // The same strip as a sprite of its own frames.
    own = Sprite_AppendEmpty();
    Sprite_Lookup(own)->LoadFromPixels(reinterpret_cast<const uint8_t*>(strip.data()), kFrames * kSize, kSize,
                                       kFrames, false, false, false, 0, 0, true);
    ok = Sprite_Lookup(own)->frameCount == kFrames && Sprite_Lookup(game)->frameCount == kFrames;
  }
};

Sprites& Shared() {
  static Sprites sprites;
  return sprites;
}

void MakeFont(benchmark::State& state, bool own) {
  Sprites& sprites = Shared();
  if (!sprites.ok) {
    state.SkipWithError("the sprites could not be made");
    return;
  }
  const std::vector<char> map = Map();
  const int32_t sprite = own ? sprites.own : sprites.game;
  const int32_t font = Font_AddSpriteExt(sprite, map.data(), true, 1);
  for (auto _ : state) benchmark::DoNotOptimize(Font_ReplaceSpriteExt(font, sprite, map.data(), true, 1));
  Font_Remove(font);
}

void BM_FontOfOwnFrames(benchmark::State& state) { MakeFont(state, true); }
void BM_FontOfPageFrames(benchmark::State& state) { MakeFont(state, false); }

BENCHMARK(BM_FontOfOwnFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FontOfPageFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
