// The room's part of a saved game.
#include <memory>
#include <vector>

#include "core/code/Error_Report.h"
#include "core/Memory_Manager.h"
#include "core/values/Number_Convert.h"
#include "core/variables/Variable_List_Buffer.h"
#include "library/Buffer_Interface.h"
#include "world/instances/Instance_Class.h"
#include "world/instances/Instance_Hash.h"
#include "world/rooms/Room_Class.h"
#include "world/saves/Save_Buffer.h"

namespace {

// The smallest saved instance: its fixed fields before the variables.
constexpr int32_t kInstanceSaveMinimum = 4 * 60;
constexpr int32_t kTileSaveWords = 15;

void TakeText(SaveReader& r, void (CRunRoom::*set)(const char*), CRunRoom* room) {
  char* text = r.Text();
  (room->*set)(text);
  MemoryManager::Free(text);
}

}  // namespace

bool CRunRoom::Serialise(IBuffer* buffer) {
  if (m_physicsWorld) {
    Code_Error_Report("ERROR: game_save unavailable for rooms using physics", true);
    return false;
  }
  SaveWriter w(buffer);
  w.Text(m_caption);
  w.S32(m_width);
  w.S32(m_height);
  w.S32(m_speed);
  w.S32(m_persistent);
  w.U32(m_colour);
  w.S32(m_showColour);
  w.Text(m_creationCodeText);
  for (const RoomBackground& b : m_backgrounds) {
    w.S32(b.visible);
    w.S32(b.foreground);
    w.S32(b.index);
    w.F32(b.x);
    w.F32(b.y);
    w.S32(b.tileH);
    w.S32(b.tileV);
    for (float f : {b.hspeed, b.vspeed, b.xscale, b.yscale}) w.F32(f);
    w.S32(static_cast<int32_t>(b.blend));
    w.F32(b.alpha);
  }
  w.S32(m_viewsEnabled);
  for (const RoomView& v : m_views) {
    for (int32_t i : {int32_t{v.visible}, v.viewX, v.viewY, v.viewWidth, v.viewHeight, v.portX, v.portY, v.portWidth,
                      v.portHeight})
      w.S32(i);
    w.F32(v.angle);
    for (int32_t i : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.follow, v.extra}) w.S32(i);
  }
  // A loaded room's tiles are saved as the room would show them.
  std::vector<RoomTile> fromDefinition;
  const std::vector<RoomTile>* tiles = &m_tiles;
  if (m_tilesInDefinition && m_definition) {
    CRunRoom probe;
    probe.m_definition = m_definition;
    probe.TilesFromDefinition();
    fromDefinition = probe.m_tiles;
    probe.m_definition.reset();
    tiles = &fromDefinition;
  }
  w.S32(static_cast<int32_t>(tiles->size()));
  for (const RoomTile& t : *tiles) {
    w.F32(t.x);
    w.F32(t.y);
    for (int32_t i : {t.background, t.left, t.top, t.width, t.height}) w.S32(i);
    w.F32(t.depth);
    w.S32(t.id);
    w.F32(t.xscale);
    w.F32(t.yscale);
    w.S32(static_cast<int32_t>(t.blend));
    w.F32(t.alpha);
    w.S32(t.visible);
  }
  w.S32(m_active.count);
  for (CRunInstance* i = m_active.first; i; i = i->next)
    if (!i->Serialise(buffer)) return false;
  w.S32(m_deactivated.count);
  for (CRunInstance* i = m_deactivated.first; i; i = i->next)
    if (!i->Serialise(buffer)) return false;
  return true;
}

bool CRunRoom::Deserialise(IBuffer* buffer) {
  SaveReader r(buffer);
  TakeText(r, &CRunRoom::SetCaption, this);
  m_width = r.S32();
  m_height = r.S32();
  m_speed = r.S32();
  m_persistent = r.Flag();
  m_colour = r.U32();
  m_showColour = r.Flag();
  TakeText(r, &CRunRoom::SetCreationCodeText, this);
  for (RoomBackground& b : m_backgrounds) {
    b.visible = r.Flag();
    b.foreground = r.Flag();
    b.index = r.S32();
    b.x = r.F32();
    b.y = r.F32();
    b.tileH = r.Flag();
    b.tileV = r.Flag();
    for (float* f : {&b.hspeed, &b.vspeed, &b.xscale, &b.yscale}) *f = r.F32();
    b.blend = static_cast<uint32_t>(r.S32());
    b.alpha = r.F32();
  }
  m_viewsEnabled = r.Flag();
  for (RoomView& v : m_views) {
    v.visible = r.Flag();
    for (int32_t* i : {&v.viewX, &v.viewY, &v.viewWidth, &v.viewHeight, &v.portX, &v.portY, &v.portWidth,
                       &v.portHeight})
      *i = r.S32();
    v.angle = r.F32();
    for (int32_t* i : {&v.hborder, &v.vborder, &v.hspeed, &v.vspeed, &v.follow, &v.extra}) *i = r.S32();
  }
  int32_t count = 0;
  count = r.Count(4 * kTileSaveWords);
  if (!r.Ok()) return false;
  ClearTiles();
  for (int32_t n = 0; n < count; ++n) {
    RoomTile t;
    t.x = r.F32();
    t.y = r.F32();
    for (int32_t* i : {&t.background, &t.left, &t.top, &t.width, &t.height}) *i = r.S32();
    t.depth = r.F32();
    int32_t savedId = r.S32();
    t.xscale = r.F32();
    t.yscale = r.F32();
    t.blend = static_cast<uint32_t>(r.S32());
    t.alpha = r.F32();
    t.visible = r.Flag();
    if (!r.Ok()) return false;
    // AddTile draws from the tile counter; the saved id goes back and the counter stays put.
    m_tiles.push_back(t);
    m_tiles.back().id = savedId;
    m_lastFoundTile = static_cast<int32_t>(m_tiles.size() - 1);
  }
  std::vector<std::unique_ptr<CRunInstance>> saved[2];  // the active list, then the deactivated one
  for (auto& list : saved) {
    count = r.Count(kInstanceSaveMinimum);
    if (!r.Ok()) return false;
    for (int32_t n = 0; n < count; ++n) {
      list.push_back(std::make_unique<CRunInstance>(0, 0, 0, -1, false));
      if (!list.back()->Deserialise(buffer)) return false;
    }
  }
  PlaceByFlags(saved[0], saved[1]);
  return true;
}

// A save made in the stage that (de)activated an instance holds it in the list it is leaving,
// with its flag already changed (and its object lists joined by the flag). The lists are settled
// as the end of that stage settles them: activated instances join the active list, then newly
// deactivated ones follow the others in the deactivated list.
void CRunRoom::PlaceByFlags(std::vector<std::unique_ptr<CRunInstance>>& active,
                            std::vector<std::unique_ptr<CRunInstance>>& deactivated) {
  auto place = [this](std::unique_ptr<CRunInstance>& owned, bool toDeactivated) {
    CRunInstance* instance = owned.release();
    if (toDeactivated) AppendDeactivated(instance); else InsertByDepth(instance);
    g_InstanceHash.Insert(instance->id, instance);
  };
  for (auto& instance : active)
    if (!instance->deactivated) place(instance, false);
  for (auto& instance : deactivated) place(instance, instance->deactivated != 0);
  for (auto& instance : active)
    if (instance) place(instance, true);
}
