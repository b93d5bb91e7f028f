/*
 * Reads room records into definitions, builds running rooms from them and manages the instances of
 * a running room. Load stores placed instances and tiles in a RoomDefinition; CloneFrom shares
 * that definition with the new room and creates real instances from it. Each room links its
 * instances into an active list sorted by depth or an unsorted deactivated list, and the global
 * g_InstanceHash finds them by id. An instance is in one list at a time, recorded in its linked
 * field, so it must be unlinked before it is put into the other.
 */
#include "world/rooms/Room_Class.h"

#include <cmath>

#include "core/code/Code_Object.h"
#include "core/Memory_Manager.h"
#include "core/values/Number_Convert.h"
#include "world/gamedata/Chunk_Block.h"
#include "world/gamedata/Game_Load.h"
#include "world/instances/Instance_Class.h"
#include "world/instances/Instance_Hash.h"
#include "world/instances/Instance_Hooks.h"
#include "world/objects/Object_Class.h"

namespace {

// Words of the parts of a ROOM record.
constexpr uint32_t kBackgroundWords = 10;
constexpr uint32_t kViewWords = 14;
constexpr uint32_t kInstanceWords = 9;
constexpr uint32_t kTileWords = 12;

// The old text is freed before the new one is copied, so text must not point into the field being
// replaced.
void ReplaceText(char** field, const char* text) {
  MemoryManager::Free(*field);
  *field = text ? MemoryManager_StrDup(text) : nullptr;
}

// A code object for a creation code word: a code index when the game data carries code (none for a
// negative index), else a string offset (none for 0, -1 or an empty text).
CCode* CodeFromWord(const ChunkBlock& block, uint32_t word, std::string* text, bool* ok) {
  text->clear();
  if (GameData_HasCode()) {
    // Here 0 is a valid code index, while as a string offset below it means no code. A word of
    // 0xFFFFFFFF becomes -1 and gives none in both modes.
    int32_t index = static_cast<int32_t>(word);
    return index >= 0 ? new CCode(index, false) : nullptr;
  }
  // -1 is the game data's usual "none" and can never be a string offset.
  if (word == 0 || word == 0xFFFFFFFFu) return nullptr;
  const char* source = block.StringAt(word);
  if (!source) {
    *ok = false;
    return nullptr;
  }
  *text = source;
  return text->empty() ? nullptr : new CCode(source, false);
}

// The top byte holds the alpha: 0x80FFFFFF gives 128 / 255, about 0.5.
float AlphaOf(uint32_t colour) { return static_cast<float>(colour >> 24) / 255.0f; }

RoomTile TileFromEntry(const RoomTileEntry& e) {
  RoomTile t;
  t.x = static_cast<float>(e.x);
  t.y = static_cast<float>(e.y);
  t.background = e.background;
  t.left = e.left;
  t.top = e.top;
  t.width = e.width;
  t.height = e.height;
  t.depth = static_cast<float>(e.depth);
  t.id = e.id;
  t.xscale = e.xscale;
  t.yscale = e.yscale;
  t.blend = e.colour & 0xFFFFFF;
  t.alpha = AlphaOf(e.colour);
  t.visible = 1;
  return t;
}

}  // namespace

// The entries do not free their codes themselves. A code is either still in its entry or was moved
// to retiredCodes by InstanceClear, so each is deleted once.
RoomDefinition::~RoomDefinition() {
  for (RoomInstanceEntry& entry : instances) delete entry.code;
  for (CCode* code : retiredCodes) delete code;
}

CRunRoom::CRunRoom() { ResetDefaults(); }

CRunRoom::~CRunRoom() {
  if (m_physicsScene && World_PhysicsHooks().freeScene) World_PhysicsHooks().freeScene(m_physicsScene);
  m_physicsScene = nullptr;
  MemoryManager::Free(m_caption);
  MemoryManager::Free(m_creationCodeText);
  MemoryManager::Free(m_name);
  FreeInstances();
}

void CRunRoom::FreeInstances() {
  // The hash must not keep pointers to freed instances.
  UnhashActive();
  UnhashDeactivated();
}

// Leaves m_name alone: Load sets the name itself, and CloneFrom does not copy the source's name.
void CRunRoom::ResetDefaults() {
  m_lastFoundTile = -1;
  ReplaceText(&m_caption, nullptr);
  m_speed = 30;
  m_width = 640;
  m_height = 480;
  m_persistent = 0;
  m_colour = 0xC0C0C0;
  m_showColour = 1;
  for (RoomBackground& b : m_backgrounds) b = RoomBackground{};
  m_viewsEnabled = 0;
  for (RoomView& v : m_views) v = RoomView{};
  ReplaceText(&m_creationCodeText, nullptr);
  m_creationCode.reset();
  m_physicsWorld = 0;
  m_gravityX = m_gravityY = 0;
  m_pixelsToMetres = 0;
  // Must come before m_definition is released: the instances' creation_code points at codes the
  // definition owns, and this room may hold the last reference to it.
  FreeInstances();
  m_creationIds.clear();
  m_definition.reset();
  if (m_physicsScene && World_PhysicsHooks().freeScene) World_PhysicsHooks().freeScene(m_physicsScene);
  m_physicsScene = nullptr;
  m_tiles.clear();
  m_tilesInDefinition = false;
}

void CRunRoom::SetName(const char* text) { ReplaceText(&m_name, text); }
void CRunRoom::SetCaption(const char* text) { ReplaceText(&m_caption, text); }
void CRunRoom::SetCreationCodeText(const char* text) { ReplaceText(&m_creationCodeText, text); }

bool CRunRoom::Load(const ChunkBlock& block, uint32_t record, int headerVersion) {
  // The room is reset first, so a load that fails leaves defaults plus whatever was already read,
  // never a mix with the previous room.
  ResetDefaults();
  ChunkCursor c(block, record);
  const char* name = c.String();
  const char* caption = c.String();
  int32_t width = c.I32(), height = c.I32(), speed = c.I32();
  bool persistent = c.U32() != 0;
  uint32_t colour = c.U32();
  bool showColour = c.U32() != 0;
  uint32_t codeWord = c.U32();
  bool viewsEnabled = c.U32() != 0;
  uint32_t backgroundList = c.Offset(), viewList = c.Offset(), instanceList = c.Offset(), tileList = c.Offset();
  bool physics = false;
  float gravityX = 0, gravityY = 0, pixelsToMetres = 0;
  // Records from version 6 on carry the physics settings after the four list offsets; 16 bytes
  // between the flag and the gravity are passed over unread.
  if (headerVersion >= 6) {
    physics = c.U32() != 0;
    c.Skip(16);
    gravityX = c.F32();
    gravityY = c.F32();
    pixelsToMetres = c.F32();
  }
  if (!c.Ok()) return false;

  // Built apart from the room and handed over only when everything was read. On an early return
  // the local pointer drops it, and its destructor frees the codes made so far.
  auto definition = std::make_shared<RoomDefinition>();
  SetName(name);
  SetCaption(caption);
  m_width = width;
  m_height = height;
  m_speed = speed;
  m_persistent = persistent;
  m_colour = colour;
  m_showColour = showColour;
  bool ok = true;
  std::string codeText;
  CCode* code = CodeFromWord(block, codeWord, &codeText, &ok);
  if (!ok) return false;
  m_creationCode.reset(code);
  // With no code text this stores an empty string, not null.
  SetCreationCodeText(codeText.c_str());
  m_viewsEnabled = viewsEnabled;
  if (headerVersion >= 6) {
    m_physicsWorld = physics;
    // The room keeps gravity as whole numbers, so 9.8 becomes 9; the pixel scale stays a float.
    m_gravityX = Convert::TruncToInt32(gravityX);
    m_gravityY = Convert::TruncToInt32(gravityY);
    m_pixelsToMetres = pixelsToMetres;
    // The hook receives the name, speed and gravity from the room's fields, so those have to be
    // set before this call.
    if (physics && World_PhysicsHooks().createScene)
      m_physicsScene = World_PhysicsHooks().createScene(m_name, m_pixelsToMetres, m_speed, m_gravityX, m_gravityY);
  }

  auto readList = [&](uint32_t listOffset, std::vector<uint32_t>& out) {
    out.clear();
    // An offset of 0 means the room has no such list, which counts as an empty list and not as
    // damage.
    if (listOffset == 0) return true;
    ChunkCursor lc(block, listOffset);
    out = lc.OffsetList();
    return lc.Ok();
  };
  std::vector<uint32_t> entries;
  if (!readList(backgroundList, entries)) return false;
  // The position in the list is the slot number. Entries past the eighth are ignored, and a zero
  // entry leaves its slot at the defaults.
  for (size_t i = 0; i < entries.size() && i < kRoomBackgrounds; ++i) {
    if (entries[i] == 0) continue;
    // The cursor is given the end of the record as its limit: 10 words of 4 bytes, so 40 bytes.
    // The reads below must add up to the same number of words.
    ChunkCursor e(block, entries[i], entries[i] + 4 * kBackgroundWords);
    RoomBackground& b = m_backgrounds[i];
    b.visible = e.U32() != 0;
    b.foreground = e.U32() != 0;
    b.index = e.I32();
    b.x = static_cast<float>(e.I32());
    b.y = static_cast<float>(e.I32());
    b.tileH = e.U32() != 0;
    b.tileV = e.U32() != 0;
    b.hspeed = static_cast<float>(e.I32());
    b.vspeed = static_cast<float>(e.I32());
    bool stretch = e.U32() != 0;
    if (!e.Ok()) return false;
    int32_t bw = 0, bh = 0;
    auto size = Instance_SpriteHooks().backgroundSize;
    // Stretching becomes a scale: a room 640 wide with a background 320 wide gets xscale 2. When
    // the size hook is not set or reports no size, the scale stays 1.
    if (stretch && size && size(b.index, &bw, &bh)) {
      if (bw > 0) b.xscale = static_cast<float>(m_width) / static_cast<float>(bw);
      if (bh > 0) b.yscale = static_cast<float>(m_height) / static_cast<float>(bh);
      b.blend = 0xFFFFFF;
      b.alpha = 1;
    }
  }
  if (!readList(viewList, entries)) return false;
  for (size_t i = 0; i < entries.size() && i < kRoomViews; ++i) {
    if (entries[i] == 0) continue;
    ChunkCursor e(block, entries[i], entries[i] + 4 * kViewWords);
    RoomView& v = m_views[i];
    v.visible = e.U32() != 0;
    v.viewX = e.I32();
    v.viewY = e.I32();
    v.viewWidth = e.I32();
    v.viewHeight = e.I32();
    v.portX = e.I32();
    v.portY = e.I32();
    v.portWidth = e.I32();
    v.portHeight = e.I32();
    v.hborder = e.I32();
    v.vborder = e.I32();
    v.hspeed = e.I32();
    v.vspeed = e.I32();
    v.follow = e.I32();
    v.angle = 0;
    if (!e.Ok()) return false;
  }
  if (!readList(instanceList, entries)) return false;
  for (uint32_t at : entries) {
    if (at == 0) continue;
    ChunkCursor e(block, at, at + 4 * kInstanceWords);
    RoomInstanceEntry entry;
    entry.x = e.I32();
    entry.y = e.I32();
    entry.object = e.I32();
    entry.id = e.I32();
    uint32_t word = e.U32();
    entry.xscale = e.F32();
    entry.yscale = e.F32();
    entry.colour = e.U32();
    entry.rotation = e.F32();
    // Checked before the code object is made, because an entry that never reaches the definition
    // would not free its code.
    if (!e.Ok()) return false;
    entry.code = CodeFromWord(block, word, &entry.codeText, &ok);
    definition->instances.push_back(std::move(entry));
    if (!ok) return false;
  }
  if (!readList(tileList, entries)) return false;
  for (uint32_t at : entries) {
    if (at == 0) continue;
    ChunkCursor e(block, at, at + 4 * kTileWords);
    RoomTileEntry t;
    t.x = e.I32();
    t.y = e.I32();
    t.background = e.I32();
    t.left = e.I32();
    t.top = e.I32();
    t.width = e.I32();
    t.height = e.I32();
    t.depth = e.I32();
    t.id = e.I32();
    t.xscale = e.F32();
    t.yscale = e.F32();
    t.colour = e.U32();
    if (!e.Ok()) return false;
    definition->tiles.push_back(t);
  }
  // From here on the definition belongs to the room, and clones of the room share it.
  m_definition = std::move(definition);
  // m_tiles stays empty in a loaded room; this flag tells CloneFrom to take the tiles from the
  // definition.
  m_tilesInDefinition = true;
  return true;
}

void CRunRoom::TilesFromDefinition() {
  if (!m_definition) return;
  // Appends, so m_tiles has to be empty beforehand; CloneFrom sees to that by resetting the room
  // first.
  for (const RoomTileEntry& e : m_definition->tiles) m_tiles.push_back(TileFromEntry(e));
}

// With withDefinitionInstances the placed instances are created afresh from the definition. In
// both cases the source's existing instances, active and deactivated, are copied as well, under
// their own ids. A null source leaves a default room.
void CRunRoom::CloneFrom(const CRunRoom* source, bool withDefinitionInstances) {
  ResetDefaults();
  if (!source) return;
  SetCaption(source->m_caption);
  m_width = source->m_width;
  m_height = source->m_height;
  m_speed = source->m_speed;
  m_persistent = source->m_persistent;
  m_colour = source->m_colour;
  m_showColour = source->m_showColour;
  SetCreationCodeText(source->m_creationCodeText);
  m_creationCode = source->m_creationCode;
  m_physicsWorld = source->m_physicsWorld;
  m_gravityX = source->m_gravityX;
  m_gravityY = source->m_gravityY;
  m_pixelsToMetres = source->m_pixelsToMetres;
  for (int i = 0; i < kRoomBackgrounds; ++i) m_backgrounds[i] = source->m_backgrounds[i];
  m_viewsEnabled = source->m_viewsEnabled;
  for (int i = 0; i < kRoomViews; ++i) m_views[i] = source->m_views[i];
  if (source->m_physicsScene && World_PhysicsHooks().copyScene)
    m_physicsScene = World_PhysicsHooks().copyScene(source->m_physicsScene);
  // Shared, not copied: a later InstanceAdd, TileAdd or InstanceClear on either room changes the
  // definition both of them see.
  m_definition = source->m_definition;

  if (withDefinitionInstances && m_definition) {
    for (const RoomInstanceEntry& e : m_definition->instances) {
      // Entries without an object make no instance and leave no id in m_creationIds.
      if (e.object < 0) continue;
      // The instance takes the id stored in the definition, not a new one from the counter.
      auto* instance = new CRunInstance(static_cast<float>(e.x), static_cast<float>(e.y), e.id, e.object, true);
      // Borrowed from the definition, which keeps even cleared codes until it is destroyed itself.
      instance->creation_code = e.code;
      instance->image_xscale = e.xscale;
      instance->image_yscale = e.yscale;
      instance->image_blend = e.colour & 0xFFFFFF;
      instance->image_alpha = AlphaOf(e.colour);
      instance->image_angle = e.rotation;
      // The scale and angle were set after construction, so the bounding box has to be worked out
      // again.
      instance->bbox_dirty = 1;
      instance->CreatePhysicsFixture(this);
      InsertByDepth(instance);
      g_InstanceHash.Insert(instance->id, instance);
      m_creationIds.push_back(e.id);
    }
    // The tile list is filled once, from the definition.
    TilesFromDefinition();
  } else if (source->m_tilesInDefinition) {
    // A loaded room keeps its tiles only in its definition.
    TilesFromDefinition();
  } else {
    // A running room holds its own tiles, which may have changed since it was built, so these are
    // copied and not the definition's. The copy's m_tilesInDefinition is false from the reset.
    m_tiles = source->m_tiles;
  }

  // Walking from the front keeps the order of instances with equal depth, since InsertByDepth puts
  // each new one behind its equals.
  for (CRunInstance* from = source->m_active.first; from; from = from->next) {
    auto* copy = new CRunInstance(from->x, from->y, from->id, from->object_index, false);
    copy->CopyFrom(*from, true);
    InsertByDepth(copy);
    g_InstanceHash.Insert(copy->id, copy);
  }
  for (CRunInstance* from = source->m_deactivated.first; from; from = from->next) {
    auto* copy = new CRunInstance(from->x, from->y, from->id, from->object_index, false);
    copy->CopyFrom(*from, false);
    AppendDeactivated(copy);
    g_InstanceHash.Insert(copy->id, copy);
  }
}

CRunInstance* CRunRoom::AddInstance(float x, float y, int32_t objectIndex) {
  // Unlike a placed instance, this one gets a fresh id and is not entered in m_creationIds.
  auto* instance = new CRunInstance(x, y, Room_NextInstanceId(), objectIndex, true);
  instance->CreatePhysicsFixture(this);
  InsertByDepth(instance);
  g_InstanceHash.Insert(instance->id, instance);
  return instance;
}

void CRunRoom::RemoveInstance(CRunInstance* instance) {
  if (!instance) return;
  // Takes the pointer as well as the id, because a cloned room's instances have the same ids as
  // their originals and only this one must go.
  g_InstanceHash.RemoveValue(instance->id, instance);
  if (instance->linked == CRunInstance::Linked::Deactivated) UnlinkDeactivated(instance);
  else UnlinkInstance(instance);
  delete instance;
}

void CRunRoom::RemoveMarked() {
  CRunInstance* next = nullptr;
  for (CRunInstance* i = m_active.first; i; i = next) {
    // Read before the removal, which frees the instance.
    next = i->next;
    if (i->marked) RemoveInstance(i);
  }
}

// Setting an instance's deactivated flag does not move it; this pass brings the lists in line with
// the flags. Instances moved to the active list by the first loop have the flag clear, so the
// second loop leaves them there.
void CRunRoom::ApplyActivation() {
  CRunInstance* next = nullptr;
  for (CRunInstance* i = m_deactivated.first; i; i = next) {
    // Unlinking clears the instance's own links, so the next one has to be fetched first.
    next = i->next;
    if (i->deactivated) continue;
    UnlinkDeactivated(i);
    // Placed by its present depth, behind those of equal depth, so it does not return to its
    // former position among them.
    InsertByDepth(i);
    if (i->object) i->object->AddInstance(i);
    if (i->physics_body && World_PhysicsHooks().setBodyActive) World_PhysicsHooks().setBodyActive(i, true);
  }
  for (CRunInstance* i = m_active.first; i; i = next) {
    next = i->next;
    if (!i->deactivated) continue;
    UnlinkInstance(i);
    AppendDeactivated(i);
    // A deactivated instance also leaves its object's instance lists, and the first loop puts it
    // back on reactivation.
    if (i->object) i->object->RemoveInstance(i);
    if (i->physics_body && World_PhysicsHooks().setBodyActive) World_PhysicsHooks().setBodyActive(i, false);
  }
}

namespace {

// Deletes every instance of a list. With unhash false this function leaves g_InstanceHash as it
// is, so the caller has to deal with the entries of the freed instances.
void FreeList(InstanceList& list, bool unhash) {
  CRunInstance* next = nullptr;
  for (CRunInstance* i = list.first; i; i = next) {
    next = i->next;
    if (unhash) g_InstanceHash.RemoveValue(i->id, i);
    // Detached before the delete because the previous neighbour has already been freed and the
    // list is not repaired until the end.
    i->next = i->previous = nullptr;
    i->linked = CRunInstance::Linked::None;
    delete i;
  }
  // Resets the depth map together with the ends and the count, so no run keeps pointers to freed
  // instances.
  list = InstanceList{};
}

}  // namespace

void CRunRoom::UnhashActive() { FreeList(m_active, true); }
void CRunRoom::UnhashDeactivated() { FreeList(m_deactivated, true); }
void CRunRoom::FreeActiveList() { FreeList(m_active, false); }
void CRunRoom::FreeDeactivatedList() { FreeList(m_deactivated, false); }

// The new instance goes before the first one whose list depth is greater than its depth: after
// every instance of an equal or smaller depth.
void CRunRoom::InsertByDepth(CRunInstance* instance) {
  // An instance that is already in a list is left where it is; linking it twice would corrupt both
  // chains and the counts.
  if (!instance || instance->linked != CRunInstance::Linked::None) return;
  ++m_active.count;
  float depth = instance->depth;
  // NaN compares false with everything, so it cannot serve as a map key. Such an instance goes to
  // the end of the list and gets no run.
  bool ordered = !std::isnan(depth);
  CRunInstance* at = nullptr;
  if (ordered) {
    // Finds the first run of a greater depth without walking the instances. With runs at 0, 10 and
    // 20, a new depth of 10 finds the run at 20 and goes just before its first instance, behind
    // the existing tens. With no greater run it goes to the end.
    auto greater = m_active.depths.upper_bound(depth);
    if (greater != m_active.depths.end()) at = greater->second.first;
  }
  CRunInstance* after = at ? at->previous : m_active.last;
  instance->previous = after;
  instance->next = at;
  if (after) after->next = instance; else m_active.first = instance;
  if (at) at->previous = instance; else m_active.last = instance;
  // Remembers the depth the instance was filed under, so ForgetDepth finds the right run even if
  // depth is changed later. A new depth takes effect in the list only after unlinking and
  // inserting again.
  instance->list_depth = depth;
  instance->linked = CRunInstance::Linked::Active;
  if (!ordered) return;
  // Creates an empty run if the depth is new. The instance was placed behind all its equals, so it
  // is always the run's last, and its first only when the run was empty.
  DepthRun& run = m_active.depths[depth];
  if (!run.first) run.first = instance;
  run.last = instance;
  ++run.count;
}

namespace {

// The nearest instance of an ordered depth from `from` on, walking one way.
CRunInstance* NextOrdered(CRunInstance* from, bool forward) {
  while (from && std::isnan(from->list_depth)) from = forward ? from->next : from->previous;
  return from;
}

// Takes the instance out of its depth run. It reads the instance's neighbours, so it has to run
// while the instance is still linked.
void ForgetDepth(InstanceList& list, CRunInstance* instance) {
  if (std::isnan(instance->list_depth)) return;
  auto found = list.depths.find(instance->list_depth);
  if (found == list.depths.end()) return;
  DepthRun& run = found->second;
  if (--run.count <= 0) {
    // An empty run must not stay in the map, or InsertByDepth could pick its stale first instance
    // as the insertion point.
    list.depths.erase(found);
    return;
  }
  // Ordered depths lie in ascending order, so the run's neighbour of an ordered depth is its own.
  if (run.first == instance) run.first = NextOrdered(instance->next, true);
  if (run.last == instance) run.last = NextOrdered(instance->previous, false);
}

// Works on either list and leaves the depth map alone. A missing neighbour means the instance was
// at that end, so the list's first or last moves instead.
void Unlink(InstanceList& list, CRunInstance* instance) {
  if (instance->previous) instance->previous->next = instance->next; else list.first = instance->next;
  if (instance->next) instance->next->previous = instance->previous; else list.last = instance->previous;
  instance->next = instance->previous = nullptr;
  instance->linked = CRunInstance::Linked::None;
  --list.count;
}

}  // namespace

void CRunRoom::UnlinkInstance(CRunInstance* instance) {
  if (!instance || instance->linked != CRunInstance::Linked::Active) return;
  // Before Unlink, which clears the next and previous links this needs.
  ForgetDepth(m_active, instance);
  Unlink(m_active, instance);
}

void CRunRoom::UnlinkDeactivated(CRunInstance* instance) {
  // The deactivated list has no depth runs, so unlinking is all there is to do.
  if (instance && instance->linked == CRunInstance::Linked::Deactivated) Unlink(m_deactivated, instance);
}

// Added at the end whatever its depth; the order by depth is restored when ApplyActivation inserts
// it into the active list.
void CRunRoom::AppendDeactivated(CRunInstance* instance) {
  if (!instance || instance->linked != CRunInstance::Linked::None) return;
  instance->previous = m_deactivated.last;
  instance->next = nullptr;
  if (m_deactivated.last) m_deactivated.last->next = instance; else m_deactivated.first = instance;
  m_deactivated.last = instance;
  ++m_deactivated.count;
  instance->linked = CRunInstance::Linked::Deactivated;
}

void CRunRoom::ScrollBackgrounds() {
  for (RoomBackground& b : m_backgrounds) {
    // Each call moves a background by its speed once; the position is not wrapped here.
    b.x += b.hspeed;
    b.y += b.vspeed;
  }
}

// Adds a placement to the definition only. No instance appears in this room; one is created when a
// room is cloned with its definition instances.
int32_t CRunRoom::InstanceAdd(float x, float y, int32_t objectIndex) {
  if (!m_definition) m_definition = std::make_shared<RoomDefinition>();
  RoomInstanceEntry entry;
  entry.x = Convert::RoundToInt32(x);
  entry.y = Convert::RoundToInt32(y);
  entry.object = objectIndex;
  entry.id = Room_NextInstanceId();
  // Full alpha with a white blend; the scale of 1, zero rotation and absent code come from the
  // entry's defaults.
  entry.colour = 0xFFFFFFFF;
  m_definition->instances.push_back(entry);
  return entry.id;
}

int32_t CRunRoom::TileAdd(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, float x,
                          float y, int32_t depth, float xscale, float yscale, uint32_t colour) {
  if (!m_definition) m_definition = std::make_shared<RoomDefinition>();
  RoomTileEntry t;
  t.x = Convert::RoundToInt32(x);
  t.y = Convert::RoundToInt32(y);
  t.background = background;
  t.left = left;
  t.top = top;
  t.width = width;
  t.height = height;
  t.depth = depth;
  t.id = Room_NextTileId();
  t.xscale = xscale;
  t.yscale = yscale;
  // Kept packed, alpha in the top byte; TileFromEntry splits it when a running room takes its
  // tiles.
  t.colour = colour;
  m_definition->tiles.push_back(t);
  return t.id;
}

// Removes the placements only: the definition's tiles and any instances already created stay.
void CRunRoom::InstanceClear() {
  if (!m_definition) return;
  for (RoomInstanceEntry& entry : m_definition->instances)
    if (entry.code) m_definition->retiredCodes.push_back(entry.code);
  m_definition->instances.clear();
}
