/*
 * Builds object definitions from chunk records and answers which event code and which instances
 * belong to them. CObjectDef::Load fills the event lists through CEvent::Load; CompileEvents then
 * compiles code held as text, and Execute runs it. Compile takes its names from the shared
 * g_CurrentEvent, so the current object must be set before CompileEvents, which sets only the
 * event. Event searches climb through Object_ParentOf, while instance lists follow the m_parent
 * pointers, so the two walks depend on different links.
 */
#include "world/objects/Object_Class.h"

#include <cstdio>
#include <cstring>

#include "core/code/Code_Object.h"
#include "core/code/Error_Report.h"
#include "core/Memory_Manager.h"
#include "world/gamedata/Chunk_Block.h"
#include "world/gamedata/Game_Load.h"
#include "world/objects/Object_Main.h"

bool g_ArgumentRelative = false;
uint32_t g_ObjectSpriteMarker = 0;

namespace {

// An event's action record: word 8 the code index, word 15 the code text.
constexpr uint32_t kActionCodeIndexWord = 8;
constexpr uint32_t kActionTextWord = 15;

const char* (*g_shortName)(int32_t type, int32_t number) = nullptr;

// The short event name that names compiled event code. The shell's event names know every key,
// mouse and other event; until it installs them the plain kinds are named here.
const char* EventShortName(int32_t type, int32_t number) {
  if (g_shortName) return g_shortName(type, number);
  // Shared by all calls: a returned name lasts only until the next one is built here, so the
  // caller must use it at once.
  static char buffer[64];
  switch (type) {
    case ev_create:
      return "Create";
    case ev_destroy:
      return "Destroy";
    case ev_alarm:
      std::snprintf(buffer, sizeof buffer, "Alarm %d", number);
      return buffer;
    case ev_step:
      return number == ev_step_begin ? "BeginStep" : number == ev_step_end ? "EndStep" : "Step";
    case ev_collision:
      // For a collision the event number is the index of the other object.
      return Object_GetName(number);
    case ev_draw:
      return "Draw";
    default:
      std::snprintf(buffer, sizeof buffer, "Event_%d_%d", type, number);
      return buffer;
  }
}

}  // namespace

void Object_SetEventNameHook(const char* (*shortName)(int32_t type, int32_t number)) { g_shortName = shortName; }

void Object_SetCurrentEvent(int32_t type, int32_t number) {
  g_CurrentEvent.eventType = type;
  g_CurrentEvent.eventNumber = number;
  g_CurrentEvent.actionNumber = 0;
}

void Object_SetCurrentObject(int32_t index) { g_CurrentEvent.objectIndex = index; }

CEvent::~CEvent() { delete m_code; }

bool CEvent::Load(const ChunkBlock& block, uint32_t record) {
  ChunkCursor cursor(block, record);
  cursor.U32();  // the event number, read by the caller
  std::vector<uint32_t> actions = cursor.OffsetList();
  if (!cursor.Ok()) return false;
  if (actions.empty() || actions[0] == 0) {
    // An event without actions runs no code.
    m_text = "";
    return true;
  }
  int32_t codeIndex = -1;
  uint32_t textOffset = 0;
  // Only the first action is read. Words are 4 bytes, so the code index lies 32 bytes into its
  // record and the text offset 60 bytes.
  if (!block.ReadI32(actions[0] + 4 * kActionCodeIndexWord, codeIndex) ||
      !block.ReadU32(actions[0] + 4 * kActionTextWord, textOffset))
    return false;
  delete m_code;
  if (GameData_HasCode()) {
    m_text = "";
    m_code = new CCode(codeIndex, false);
  } else {
    const char* text = textOffset ? block.StringAt(textOffset) : "";
    if (!text) return false;
    m_text = text;
    m_code = new CCode(text, false);
  }
  return true;
}

bool CEvent::Compile() {
  // Nothing left to compile counts as success, so CompileEvents goes on to the next event.
  if (GameData_HasCode() || !m_code || m_code->m_compiled) return true;
  char name[256];
  // Gives names such as "Object.<object>.Alarm 2.0" when no event name hook is installed.
  std::snprintf(name, sizeof name, "Object.%s.%s.%d", Object_GetName(g_CurrentEvent.objectIndex),
                EventShortName(g_CurrentEvent.eventType, g_CurrentEvent.eventNumber), 0);
  if (m_code->Compile(name)) return true;
  char message[1024];
  const char* error = Code_Error_LastText();
  std::snprintf(message, sizeof message, "COMPILATION ERROR in code action\n%s", error ? error : "");
  Code_Error_Report(message, true);
  return false;
}

void CEvent::Execute(CRunInstance* self, CRunInstance* other) {
  // Saved and put back because the code may run further events: each starts with the flag off, and
  // the outer one finds its own value again afterwards.
  bool relative = g_ArgumentRelative;
  g_ArgumentRelative = false;
  Code_Exec_RunReport(self, other, m_code, nullptr);
  g_ArgumentRelative = relative;
}

CObjectDef::CObjectDef(int32_t index) : m_index(index) {}

CObjectDef::~CObjectDef() {
  FreeEvents();
  MemoryManager::Free(m_name);
}

void CObjectDef::FreeEvents() {
  for (auto& list : m_events) {
    for (CEvent* event : list) delete event;
    list.clear();
  }
}

// Leaves m_index and m_physics alone; Load gives the physics its defaults itself.
void CObjectDef::Reset() {
  m_spriteIndex = m_parentIndex = m_maskIndex = -1;
  m_flags = kObjectVisible;
  m_depth = 0;
  SetName(nullptr);
  m_parent = nullptr;
  FreeEvents();
  m_instances.Clear();
  m_familyInstances.Clear();
}

void CObjectDef::SetName(const char* text) {
  MemoryManager::Free(m_name);
  // An empty name is stored as null. The old name is freed before the copy is made, so text must
  // not point into it.
  m_name = (text && *text) ? MemoryManager_StrDup(text) : nullptr;
}

// Reads one object record front to back, so the order of the cursor calls is the record's layout.
// Reset runs first: after a false return the old contents are gone and the new ones may be only
// partly filled in.
bool CObjectDef::Load(const ChunkBlock& block, uint32_t record, int headerVersion) {
  Reset();
  ChunkCursor cursor(block, record);
  const char* name = cursor.String();
  uint32_t sprite = cursor.U32();
  bool visible = cursor.U32() != 0;
  bool solid = cursor.U32() != 0;
  m_depth = cursor.I32();
  bool persistent = cursor.U32() != 0;
  m_parentIndex = cursor.I32();
  m_maskIndex = cursor.I32();
  uint32_t pointCount = 0;
  ObjectPhysics& p = m_physics;
  p = ObjectPhysics{};
  p.friction = 0.2f;
  p.awake = 1;
  // The layout depends on the version: below 6 there are no physics fields, and from 9 on three
  // more follow the point count. A version 7 record therefore keeps the friction of 0.2 and awake
  // of 1 set above.
  if (headerVersion >= 6) {
    p.usesPhysics = cursor.U32() != 0;
    p.isSensor = cursor.U32() != 0;
    p.shapeKind = cursor.U32();
    p.density = cursor.F32();
    p.restitution = cursor.F32();
    p.collisionGroup = cursor.I32();
    p.linearDamping = cursor.F32();
    p.angularDamping = cursor.F32();
    pointCount = cursor.U32();
    if (headerVersion >= 9) {
      p.friction = cursor.F32();
      p.awake = cursor.U32() != 0;
      p.kinematic = cursor.U32() != 0;
    }
  } else {
    p.friction = 0;
    p.awake = 0;
  }
  // Each point takes 8 bytes: a count the record cannot hold is damage, not an allocation size.
  if (!cursor.Ok() || pointCount > cursor.Remaining() / 8) return false;
  p.points.resize(pointCount);
  for (ObjectPoint& point : p.points) {
    point.x = cursor.F32();
    point.y = cursor.F32();
  }
  std::vector<uint32_t> lists = cursor.OffsetList();
  if (!cursor.Ok()) return false;

  // When bits 28 to 30 are clear, the top bit is a flag and not part of the index: 0x80000005
  // gives sprite 5 and sets the marker. An index of -1 has all bits set, so it skips this and
  // stays -1.
  if ((sprite & 0x70000000u) == 0) {
    g_ObjectSpriteMarker |= sprite & 0x80000000u;
    sprite &= 0x7FFFFFFFu;
  }
  m_spriteIndex = static_cast<int32_t>(sprite);
  m_flags = (solid ? kObjectSolid : 0) | (visible ? kObjectVisible : 0) | (persistent ? kObjectPersistent : 0);
  SetName(name);

  // The position in the outer list is the event type; lists past the last known type are ignored.
  for (size_t type = 0; type < lists.size() && type < kEventTypeCount; ++type) {
    if (lists[type] == 0) continue;
    ChunkCursor listCursor(block, lists[type]);
    std::vector<uint32_t> events = listCursor.OffsetList();
    if (!listCursor.Ok()) return false;
    for (uint32_t eventRecord : events) {
      if (eventRecord == 0) continue;
      uint32_t number = 0;
      if (!block.ReadU32(eventRecord, number)) return false;
      // Event numbers index the list directly; the largest real ones are collision events, which
      // are numbered by object index (below 100000).
      if (number >= 100000) return false;
      CEvent* event = GetEvent(static_cast<int32_t>(type), static_cast<int32_t>(number));
      bool fresh = event == nullptr;
      if (fresh) event = new CEvent();
      if (!event->Load(block, eventRecord)) {
        // A fresh event is not in a list yet, so it must be freed here; one found by GetEvent
        // still belongs to its list.
        if (fresh) delete event;
        return false;
      }
      if (fresh) SetEvent(static_cast<int32_t>(type), static_cast<int32_t>(number), event);
    }
  }
  return true;
}

// Takes ownership of the event in every case, deleting it when type or number is out of range. The
// list grows to fit, with null in the gaps: number 5 in an empty list makes 6 slots. An event
// already in the slot is deleted unless it is the same one.
void CObjectDef::SetEvent(int32_t type, int32_t number, CEvent* event) {
  if (type < 0 || type >= kEventTypeCount || number < 0) {
    delete event;
    return;
  }
  auto& list = m_events[type];
  if (list.size() <= static_cast<size_t>(number)) list.resize(static_cast<size_t>(number) + 1, nullptr);
  if (list[number] != event) delete list[number];
  list[number] = event;
}

bool CObjectDef::CompileEvents() {
  for (int32_t type = 0; type < kEventTypeCount; ++type) {
    const auto& list = m_events[type];
    for (size_t number = 0; number < list.size(); ++number) {
      // Must come before Compile, which builds the code's name from the current event. The first
      // failure ends the whole run.
      Object_SetCurrentEvent(type, static_cast<int32_t>(number));
      if (list[number] && !list[number]->Compile()) return false;
    }
  }
  return true;
}

CEvent* CObjectDef::GetEvent(int32_t type, int32_t number) const {
  if (type < 0 || type >= kEventTypeCount || number < 0) return nullptr;
  const auto& list = m_events[type];
  if (static_cast<size_t>(number) >= list.size()) return nullptr;
  CEvent* event = list[number];
  // A set m_text marks an event as loaded. Load sets it even for an event without actions, so such
  // an event is found here and hides the one a parent has.
  return (event && event->m_text) ? event : nullptr;
}

namespace {

// The first event (type, number) along the chain from `object` up through its parents.
CEvent* FindAlongChain(const CObjectDef* object, int32_t type, int32_t number) {
  // Bounds the climb, so parents that form a loop end the search instead of running for ever.
  int32_t steps = Object_Count() + 1;
  for (const CObjectDef* o = object; o && steps-- > 0; o = Object_ParentOf(o)) {
    if (CEvent* event = o->GetEvent(type, number)) return event;
  }
  return nullptr;
}

}  // namespace

// Searches this object's chain for the exact number first. For a collision it then repeats the
// search for each ancestor of the other object. If object 5 has parent 2 and object 7 has parent
// 3, a collision of 5 with 7 tries 5:7, 2:7, 5:3 and 2:3. A parent's event for the exact object
// therefore beats this object's own event for the other's parent.
CEvent* CObjectDef::FindEventInherited(int32_t type, int32_t number) const {
  if (CEvent* event = FindAlongChain(this, type, number)) return event;
  if (type != ev_collision) return nullptr;
  const CObjectDef* other = Object_Get(number);
  if (!other) return nullptr;
  int32_t steps = Object_Count() + 1;
  for (const CObjectDef* ancestor = Object_ParentOf(other); ancestor && steps-- > 0;
       ancestor = Object_ParentOf(ancestor)) {
    if (CEvent* event = FindAlongChain(this, type, ancestor->m_index)) return event;
  }
  return nullptr;
}

// The climb starts at the parent, so an object does not count as its own ancestor unless its
// parents loop back to it.
bool CObjectDef::HasAncestor(int32_t index) const {
  int32_t steps = Object_Count() + 1;
  for (const CObjectDef* o = Object_ParentOf(this); o && steps-- > 0; o = Object_ParentOf(o)) {
    if (o->m_index == index) return true;
  }
  return false;
}

namespace {

// This object and its ancestors through the parent pointers, each once: a chain that loops ends
// where it meets an object already on it.
std::vector<CObjectDef*> PointerChain(CObjectDef* object) {
  std::vector<CObjectDef*> chain;
  for (CObjectDef* o = object; o; o = o->m_parent) {
    for (CObjectDef* seen : chain)
      if (seen == o) return chain;
    chain.push_back(o);
  }
  return chain;
}

}  // namespace

// m_instances holds the instances of exactly this object, while m_familyInstances also takes those
// of its descendants. An instance of a child is thus entered once in the family list of the child
// and of each ancestor.
void CObjectDef::AddInstance(CRunInstance* instance) {
  m_instances.Append(instance);
  for (CObjectDef* o : PointerChain(this)) o->m_familyInstances.Append(instance);
}

// Walks the parent pointers as they are now. They must be the same as when AddInstance ran, or a
// former ancestor keeps the instance in its family list.
void CObjectDef::RemoveInstance(CRunInstance* instance) {
  m_instances.Remove(instance);
  for (CObjectDef* o : PointerChain(this)) o->m_familyInstances.Remove(instance);
}
