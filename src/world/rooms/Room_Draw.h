// Drawing the current room once per step: view following and mappings, each view (or the whole
// room) with its colour, background slots, instances, tiles and particle systems by depth, and the
// foregrounds; then the GUI pass and the cursor sprite.
#pragma once
#include <cstdint>

class CRunInstance;

struct DrawRect {
  float left, top, right, bottom;
};

// What room drawing needs of sprites, backgrounds and particles; each owner installs its entries.
struct RoomDrawHooks {
  bool (*spriteExists)(int32_t sprite) = nullptr;
  void (*spriteDrawPlain)(int32_t sprite, int32_t frame, float x, float y) = nullptr;
  void (*spriteDrawTransformed)(int32_t sprite, float frame, float x, float y, float xscale, float yscale, float angle,
                                uint32_t blend, float alpha) = nullptr;
  bool (*backgroundExists)(int32_t background) = nullptr;
  void (*backgroundDrawTiled)(int32_t background, float x, float y, float xscale, float yscale, bool htiled,
                              bool vtiled, float left, float top, float width, float height, uint32_t blend,
                              float alpha) = nullptr;
  void (*backgroundDrawPart)(int32_t background, float left, float top, float width, float height, float x, float y,
                             float xscale, float yscale, uint32_t blend, float alpha) = nullptr;
  // Particle systems: the deepest depth (-1e9 or less when none), the next shallower one, drawing.
  double (*particleTopDepth)() = nullptr;
  double (*particleNextDepth)(double depth) = nullptr;
  void (*particleDrawAtDepth)(double depth) = nullptr;
  // The GUI size set by the game (negative: the screen size), and whether 3D mode is on.
  void (*guiSize)(int32_t* width, int32_t* height) = nullptr;
  bool (*is3DMode)() = nullptr;
};
void Room_SetDrawHooks(const RoomDrawHooks& hooks);

void Room_Draw();
void Room_SetupWindowForViews();
void Room_SetupViews();
void Room_DrawView(const DrawRect& rect);
void Room_DrawAllByDepth(const DrawRect& rect);
void Room_DrawInstancesAndParticles(const DrawRect& rect);
void Room_DrawInstances();
void Room_DrawGui(const DrawRect& rect);
void Room_DrawInstance(CRunInstance* instance);

// The rectangle being drawn, for the drawing routines that cull against it.
const DrawRect& Room_DrawArea();
