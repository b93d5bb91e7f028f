/*
 * Paints the current room whenever Room_Draw is called. It first settles the views and port scales
 * through Room_SetupViews and sorts the tiles, then sends each visible view, or the whole room
 * when views are off, through Room_DrawView, and ends with the GUI events and the cursor.
 * Room_DrawView picks one of three walkers that go through instances, tiles and particle layers
 * from the deepest to the shallowest. Sprites, backgrounds and particles are reached through a
 * hook table whose entries are checked for null before use. The area being drawn and the port
 * scales are shared in file-level variables.
 */
#include "world/rooms/Room_Draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/values/Number_Convert.h"
#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Colour_Draw.h"
#include "graphics/device/Graphics_Display.h"
#include "graphics/device/Graphics_Frame.h"
#include "graphics/device/Matrix_Transform.h"
#include "graphics/sprites/Sprite_Class.h"
#include "graphics/device/Surface_Manager.h"
#include "input/IO_Input.h"
#include "input/Window_ViewMapping.h"
#include "world/instances/Instance_Class.h"
#include "world/instances/Instance_Hash.h"
#include "world/objects/Object_Class.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Global.h"
#include "world/run/Run_Step.h"

namespace {

// Instances, tiles and particles are held to this depth, so that even one placed at 15000 stays in
// front of the background slots drawn at 12000.
constexpr float kDepthLimit = 11000;
constexpr float kBackgroundDepth = 12000;
constexpr float kForegroundDepth = -12000;
constexpr float kAfterForegroundDepth = -13000;
// Particle depths at or below this mean that no layer is left. The -1e9 returned for a missing
// hook falls under it and ends the walkers' loops.
constexpr double kNoParticles = -1e8;
constexpr float kStraight = 0.001f;

RoomDrawHooks g_hooks;
DrawRect g_drawArea{0, 0, 0, 0};
// Screen pixels per port unit, computed by Room_SetupViews and read by Room_Draw when it places
// the viewports.
float g_portScaleX = 1, g_portScaleY = 1;

void SetDepth(float depth) { Graphics_SetDepth(std::min(depth, kDepthLimit)); }
bool Is3D() { return g_hooks.is3DMode && g_hooks.is3DMode(); }

double ParticleTop() { return g_hooks.particleTopDepth ? g_hooks.particleTopDepth() : -1e9; }
// The walkers loop on this result, so the hook must answer with a smaller depth each time or the
// drawing would not end.
double ParticleNext(double depth) { return g_hooks.particleNextDepth ? g_hooks.particleNextDepth(depth) : -1e9; }
void DrawParticles(double depth) {
  if (g_hooks.particleDrawAtDepth) g_hooks.particleDrawAtDepth(depth);
}

bool Drawable(const CRunInstance* i) { return !i->marked && !i->deactivated && i->visible; }

// Draws either the background or the foreground slots, in slot order. Without a backgroundExists
// hook every visible slot of the chosen kind is passed on unchecked.
void DrawSlots(CRunRoom* room, const DrawRect& rect, bool foreground) {
  if (!g_hooks.backgroundDrawTiled) return;
  for (const RoomBackground& slot : room->m_backgrounds) {
    if (!slot.visible || (slot.foreground != 0) != foreground) continue;
    if (g_hooks.backgroundExists && !g_hooks.backgroundExists(slot.index)) continue;
    g_hooks.backgroundDrawTiled(slot.index, slot.x, slot.y, slot.xscale, slot.yscale, slot.tileH, slot.tileV, rect.left,
                                rect.top, rect.right - rect.left, rect.bottom - rect.top, slot.blend, slot.alpha);
  }
}

void DrawTile(const RoomTile& tile, const DrawRect& rect) {
  if (!g_hooks.backgroundDrawPart || (g_hooks.backgroundExists && !g_hooks.backgroundExists(tile.background))) return;
  float x1 = tile.x, x2 = tile.x + tile.width * tile.xscale;
  float y1 = tile.y, y2 = tile.y + tile.height * tile.yscale;
  // A negative scale extends the tile to the left or upwards: x 100, width 32 and xscale -1 cover
  // 68 to 100. The ends are swapped for the culling test only; the draw call still gets the tile's
  // own position and scale.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x2 < rect.left || x1 > rect.right || y2 < rect.top || y1 > rect.bottom) return;
  g_hooks.backgroundDrawPart(tile.background, static_cast<float>(tile.left), static_cast<float>(tile.top),
                             static_cast<float>(tile.width), static_cast<float>(tile.height), tile.x, tile.y,
                             tile.xscale, tile.yscale, tile.blend, tile.alpha);
}

// Moves a view coordinate towards a target by at most `speed` pixels (-1: at once).
int32_t Approach(int32_t from, int32_t to, int32_t speed) {
  // A speed of 0 holds the view still. With speed 8, going from 100 to 160 gives 108, and from 100
  // to 104 gives 104, never overshooting.
  if (speed < 0) return to;
  if (to > from) return std::min(to, from + speed);
  return std::max(to, from - speed);
}

// Finds where a view should start on one axis to keep `at` at least `border` from its edges. For a
// view at 100 of size 640 with border 200, a position of 250 gives 50 and a position of 600 gives
// 160; anything from 300 to 540 leaves it at 100.
int32_t FollowAxis(int32_t viewPos, int32_t viewSize, int32_t border, int32_t at, int32_t roomSize) {
  int32_t target = viewPos;
  if (2 * border < viewSize) {
    if (at - border < viewPos) target = at - border;
    else if (viewPos + viewSize < at + border) target = at + border - viewSize;
  } else {
    // Borders that meet or overlap leave no free zone in the middle, so the view is centred on the
    // position.
    target = at - viewSize / 2;
  }
  target = std::max(target, 0);
  // The upper limit is applied last and wins when the room is smaller than the view: room 500 and
  // view 640 give -140.
  target = std::min(target, roomSize - viewSize);
  return target;
}

// Values above 99999 are instance ids; lower ones are object indexes, for which the first instance
// in the family list that is neither marked nor deactivated is taken. Null means there is nothing
// to follow, and the view stays where it is.
CRunInstance* FollowedInstance(int32_t follow) {
  if (follow > 99999) {
    CRunInstance* i = g_InstanceHash.Find(follow);
    return i && !i->marked && !i->deactivated ? i : nullptr;
  }
  CObjectDef* object = Object_Get(follow);
  if (!object) return nullptr;
  for (auto* node = object->m_familyInstances.First(); node; node = node->next) {
    if (!node->value->marked && !node->value->deactivated) return node->value;
  }
  return nullptr;
}

void FollowViews(CRunRoom* room) {
  for (RoomView& view : room->m_views) {
    if (!view.visible || view.follow == -1) continue;
    CRunInstance* i = FollowedInstance(view.follow);
    if (!i) continue;
    i->ComputeBoundingBox();
    int32_t ix = Convert::RoundToInt32(i->x), iy = Convert::RoundToInt32(i->y);
    int32_t nx = FollowAxis(view.viewX, view.viewWidth, view.hborder, ix, room->m_width);
    int32_t ny = FollowAxis(view.viewY, view.viewHeight, view.vborder, iy, room->m_height);
    // The result is stored in the room's own view, so a limited speed carries on from here at the
    // next call.
    view.viewX = Approach(view.viewX, nx, view.hspeed);
    view.viewY = Approach(view.viewY, ny, view.vspeed);
  }
}

DrawRect ViewRect(const RoomView& view) {
  float x = static_cast<float>(view.viewX), y = static_cast<float>(view.viewY);
  float w = static_cast<float>(view.viewWidth), h = static_cast<float>(view.viewHeight);
  if (std::fabs(view.angle) < kStraight) return {x, y, x + w, y + h};
  float hw = static_cast<float>(view.viewWidth / 2), hh = static_cast<float>(view.viewHeight / 2);
  // A turned view can show more than its upright rectangle, so each side grows by half of the
  // other dimension, enough for any angle about the centre. A 640 by 480 view at 0,0 gives -240,
  // -320, 880, 800.
  return {x - hh, y - hw, x + w + hh, y + h + hw};
}

void DrawCursorSprite() {
  if (g_Run.cursorSprite < 0 || !g_hooks.spriteDrawTransformed) return;
  if (g_hooks.spriteExists && !g_hooks.spriteExists(g_Run.cursorSprite)) return;
  int rx = 0, ry = 0;
  Window_MouseToRoom(IO_GetMouseX(0), IO_GetMouseY(0), &rx, &ry);
  // The step counter serves as the frame number, so the cursor animates with the steps of the run.
  g_hooks.spriteDrawTransformed(g_Run.cursorSprite, static_cast<float>(g_Run.stepCounter), static_cast<float>(rx),
                                static_cast<float>(ry), 1, 1, 0, 0xFFFFFF, 1);
}

}  // namespace

// Replaces the whole table. To add entries and keep the rest, copy Room_DrawHooks(), change the
// copy and pass it back.
void Room_SetDrawHooks(const RoomDrawHooks& hooks) { g_hooks = hooks; }
const RoomDrawHooks& Room_DrawHooks() { return g_hooks; }

namespace {
// Sprites and backgrounds cull against the area being drawn.
void SetDrawArea(const DrawRect& rect) {
  g_drawArea = rect;
  Sprite_SetDrawArea(rect.left, rect.top, rect.right, rect.bottom);
}
}  // namespace
const DrawRect& Room_DrawArea() { return g_drawArea; }

// Sizes the screen to the room, or with views on to the furthest right and bottom edges of the
// visible ports, at least 8 by 8. Ports at 0 and 640, each 640 wide, ask for a width of 1280.
void Room_SetupWindowForViews() {
  CRunRoom* room = Room_Current();
  if (!room) return;
  int32_t width = room->m_width, height = room->m_height;
  if (room->m_viewsEnabled) {
    // A game's ports may reach past what 32 bits hold; the display limits the size anyway.
    int64_t right = 8, bottom = 8;
    for (const RoomView& v : room->m_views) {
      if (!v.visible) continue;
      right = std::max(right, int64_t{v.portX} + v.portWidth);
      bottom = std::max(bottom, int64_t{v.portY} + v.portHeight);
    }
    width = static_cast<int32_t>(std::min<int64_t>(right, INT32_MAX));
    height = static_cast<int32_t>(std::min<int64_t>(bottom, INT32_MAX));
  }
  // Setting the screen size limits it to the display (never below the drawing surface).
  int currentWidth = 0, currentHeight = 0;
  Graphics_GetScreenSize(&currentWidth, &currentHeight);
  // The size is set only on a difference, so repeated calls do not set the same size again.
  if (currentWidth != width || currentHeight != height) Graphics_SetScreenSize(width, height);
}

// Moves the following views first, then publishes the mappings, so that mouse conversion uses the
// same view positions as the drawing. Hidden views, or all of them when views are off, lose their
// mapping.
void Room_SetupViews() {
  CRunRoom* room = Room_Current();
  if (!room) return;
  if (!room->m_viewsEnabled) {
    for (int v = 0; v < kRoomViews; ++v) Window_ClearViewMapping(v);
    return;
  }
  FollowViews(room);
  // Starts inside out so that the first visible port sets all four edges. With no visible view
  // right stays below left, and the scale falls back to 1 instead of dividing by a bad extent.
  float left = 1e30f, top = 1e30f, right = -1e30f, bottom = -1e30f;
  for (int v = 0; v < kRoomViews; ++v) {
    const RoomView& view = room->m_views[v];
    Window_ClearViewMapping(v);
    if (!view.visible) continue;
    Window_SetViewMapping(v, static_cast<float>(view.portX), static_cast<float>(view.portY),
                          static_cast<float>(view.portWidth), static_cast<float>(view.portHeight),
                          static_cast<float>(view.viewX), static_cast<float>(view.viewY),
                          static_cast<float>(view.viewWidth), static_cast<float>(view.viewHeight), view.angle,
                          view.extra);
    left = std::min(left, static_cast<float>(view.portX));
    top = std::min(top, static_cast<float>(view.portY));
    right = std::max(right, static_cast<float>(view.portX) + static_cast<float>(view.portWidth));
    bottom = std::max(bottom, static_cast<float>(view.portY) + static_cast<float>(view.portHeight));
  }
  int screenWidth = 0, screenHeight = 0;
  Graphics_GetScreenSize(&screenWidth, &screenHeight);
  // Ports that span 0 to 640 on a screen 1280 wide give a scale of 2.
  g_portScaleX = right > left ? screenWidth / (right - left) : 1;
  g_portScaleY = bottom > top ? screenHeight / (bottom - top) : 1;
  Window_SetPortScale(g_portScaleX, g_portScaleY);
}

// An object with a draw event, its own or inherited, takes over its drawing completely; the
// default sprite is drawn only without one. An invisible instance does not get the event either.
void Room_DrawInstance(CRunInstance* i) {
  if (!Drawable(i)) return;
  if (i->object && i->object->FindEventInherited(ev_draw, 0)) {
    PerformInstanceEvent(i, i, ev_draw, 0);
    return;
  }
  if (g_hooks.spriteExists && !g_hooks.spriteExists(i->sprite_index)) return;
  // An untransformed, white, opaque sprite can take the plain hook, which gets a whole frame
  // number: image_index 2.7 becomes 2. The transformed hook gets the fraction as well.
  bool plain = i->image_xscale == 1 && i->image_yscale == 1 && i->image_angle == 0 && i->image_blend == 0xFFFFFF &&
               i->image_alpha == 1;
  if (plain && g_hooks.spriteDrawPlain) {
    g_hooks.spriteDrawPlain(i->sprite_index, Convert::FloorToInt32(i->image_index), i->x, i->y);
  } else if (g_hooks.spriteDrawTransformed) {
    g_hooks.spriteDrawTransformed(i->sprite_index, i->image_index, i->x, i->y, i->image_xscale, i->image_yscale,
                                  i->image_angle, i->image_blend, i->image_alpha);
  }
}

// Merges three sequences that each run from deep to shallow: the active list read backwards, the
// sorted tiles and the particle layers. It relies on that order and only compares the heads. At
// equal depth the instance is drawn first, then the particles, then the tile.
void Room_DrawAllByDepth(const DrawRect& rect) {
  CRunRoom* room = Room_Current();
  if (!room) return;
  CRunInstance* instance = room->m_active.last;
  size_t tile = 0;
  // Keeps the index on a visible tile or at the end, so a hidden tile never takes part in the
  // comparison.
  auto nextTile = [&] {
    while (tile < room->m_tiles.size() && !room->m_tiles[tile].visible) ++tile;
  };
  nextTile();
  double particle = ParticleTop();
  while (true) {
    bool instanceLeft = instance != nullptr, tileLeft = tile < room->m_tiles.size();
    bool particleLeft = particle > kNoParticles;
    if (!instanceLeft && !tileLeft && !particleLeft) break;
    // The 0 for a sequence that has run out is only a filler; the flags keep it from deciding
    // anything.
    double i = instanceLeft ? instance->depth : 0, t = tileLeft ? room->m_tiles[tile].depth : 0;
    if (particleLeft && (!instanceLeft || particle > i) && (!tileLeft || particle >= t)) {
      SetDepth(static_cast<float>(particle));
      DrawParticles(particle);
      particle = ParticleNext(particle);
    } else if (instanceLeft && (!tileLeft || i >= t)) {
      SetDepth(instance->depth);
      // The link is read before drawing, because the draw event can run game code that changes the
      // instance's place in the list.
      CRunInstance* previous = instance->previous;
      Room_DrawInstance(instance);
      instance = previous;
    } else {
      SetDepth(room->m_tiles[tile].depth);
      DrawTile(room->m_tiles[tile], rect);
      ++tile;
      nextTile();
    }
  }
}

void Room_DrawInstancesAndParticles(const DrawRect&) {
  CRunRoom* room = Room_Current();
  if (!room) return;
  CRunInstance* instance = room->m_active.last;
  double particle = ParticleTop();
  while (instance || particle > kNoParticles) {
    // The strict comparison lets an instance go before particles of equal depth, as in
    // Room_DrawAllByDepth.
    if (particle > kNoParticles && (!instance || particle > instance->depth)) {
      SetDepth(static_cast<float>(particle));
      DrawParticles(particle);
      particle = ParticleNext(particle);
      continue;
    }
    // Outside 3D mode the order of drawing alone layers the instances, so their depth is not set.
    if (Is3D()) SetDepth(instance->depth);
    CRunInstance* previous = instance->previous;
    Room_DrawInstance(instance);
    instance = previous;
  }
}

void Room_DrawInstances() {
  CRunRoom* room = Room_Current();
  if (!room) return;
  for (CRunInstance* i = room->m_active.last; i;) {
    CRunInstance* previous = i->previous;
    if (Is3D()) SetDepth(i->depth);
    Room_DrawInstance(i);
    i = previous;
  }
}

void Room_DrawView(const DrawRect& rect) {
  CRunRoom* room = Room_Current();
  if (!room) return;
  SetDrawArea(rect);
  // Depth is cleared for each view, so values left by one view cannot hide parts of the next.
  Graphics_ClearDepth();
  if (room->m_showColour) Draw_Clear(room->m_colour | 0xFF000000u);
  Graphics_SetDepth(kBackgroundDepth);
  DrawSlots(room, rect, false);
  // Tiles need the full merge. Without them a shorter walk does, with or without particles; a room
  // with neither tiles nor instances still goes through the full merge, which draws any particle
  // layers.
  if (!room->m_tiles.empty()) Room_DrawAllByDepth(rect);
  else if (room->m_active.first && ParticleTop() > -1e9) Room_DrawInstancesAndParticles(rect);
  else if (room->m_active.first) Room_DrawInstances();
  else Room_DrawAllByDepth(rect);
  Graphics_SetDepth(kForegroundDepth);
  DrawSlots(room, rect, true);
  Graphics_SetDepth(kAfterForegroundDepth);
}

// Only instances with a GUI draw event take part, deepest first in list order; there is no default
// sprite here.
void Room_DrawGui(const DrawRect& rect) {
  CRunRoom* room = Room_Current();
  if (!room) return;
  SetDrawArea(rect);
  for (CRunInstance* i = room->m_active.last; i;) {
    CRunInstance* previous = i->previous;
    if (Drawable(i) && i->object && i->object->FindEventInherited(ev_draw, ev_gui)) {
      PerformInstanceEvent(i, i, ev_draw, ev_gui);
    }
    i = previous;
  }
}

void Room_Draw() {
  CRunRoom* room = Room_Current();
  if (!room) return;
  // Must come before the view loop, which reads the view positions and port scales set here. The
  // tiles are sorted next because the depth merge depends on their order.
  Room_SetupViews();
  room->SortTiles();
  int screenWidth = 0, screenHeight = 0;
  Graphics_GetScreenSize(&screenWidth, &screenHeight);
  if (room->m_viewsEnabled) {
    Draw_Clear((g_WindowSettings.windowColour & 0xFFFFFFu) | 0xFF000000u);
    for (int v = 0; v < kRoomViews; ++v) {
      const RoomView& view = room->m_views[v];
      if (!view.visible) continue;
      g_Run.viewCurrent = v;
      bool onSurface = false;
      float scaleX = g_portScaleX, scaleY = g_portScaleY;
      if (view.extra != -1) {
        // Batched drawing is flushed while the old target is still set, so it does not end up on
        // the view's surface.
        Graphics_FlushBatch();
        if (Surface_IndexValid(view.extra)) {
          onSurface = Surface_SetTarget(view.extra);
          // On a surface the port counts in the surface's own pixels, so the screen scale does not
          // apply.
          scaleX = scaleY = 1;
        }
      }
      Graphics_SetViewTransform(static_cast<float>(view.viewX), static_cast<float>(view.viewY),
                                static_cast<float>(view.viewWidth), static_cast<float>(view.viewHeight), view.angle);
      // With a scale of 2, a port at 320 that is 320 wide becomes a viewport at 640 that is 640
      // wide.
      Graphics_SetViewport(Convert::RoundToInt32(view.portX * scaleX), Convert::RoundToInt32(view.portY * scaleY),
                           Convert::RoundToInt32(view.portWidth * scaleX),
                           Convert::RoundToInt32(view.portHeight * scaleY));
      Room_DrawView(ViewRect(view));
      if (onSurface) Surface_ResetTarget();
    }
    Graphics_FlushBatch();
    Graphics_SetViewport(0, 0, screenWidth, screenHeight);
    Graphics_SetViewTransform(0, 0, static_cast<float>(screenWidth), static_cast<float>(screenHeight), 0);
    SetDrawArea({0, 0, static_cast<float>(screenWidth), static_cast<float>(screenHeight)});
  } else {
    g_Run.viewCurrent = 0;
    Graphics_FlushBatch();
    Graphics_SetViewport(0, 0, screenWidth, screenHeight);
    Graphics_SetViewTransform(0, 0, static_cast<float>(room->m_width), static_cast<float>(room->m_height), 0);
    Room_DrawView({0, 0, static_cast<float>(room->m_width), static_cast<float>(room->m_height)});
  }
  // The switch answers true whatever the mode was, so the mode to restore is read first.
  bool was3D = g_Graphics3DMode;
  // The GUI is drawn flat; the mode read above comes back after the pass.
  Graphics_Set3DMode(false);
  int32_t guiWidth = -1, guiHeight = -1;
  if (g_hooks.guiSize) g_hooks.guiSize(&guiWidth, &guiHeight);
  // A negative size, also the default without a hook, means the screen size. A GUI of 320 by 240
  // is stretched over the full screen viewport by the transform below.
  if (guiWidth < 0) guiWidth = screenWidth;
  if (guiHeight < 0) guiHeight = screenHeight;
  Graphics_SetViewport(0, 0, screenWidth, screenHeight);
  Graphics_SetViewTransform(0, 0, static_cast<float>(guiWidth), static_cast<float>(guiHeight), 0);
  Room_DrawGui({0, 0, static_cast<float>(guiWidth), static_cast<float>(guiHeight)});
  Graphics_Set3DMode(was3D);
  DrawCursorSprite();
  // The view loop leaves the last visible view's index here, and the GUI events still see it; it
  // returns to 0 once drawing is done.
  g_Run.viewCurrent = 0;
}
