/*
 * Keeps the rooms in parallel vectors that share one index: the room, its name and whether the
 * entry is filled. Room_LoadChunk fills them with gaps where the data has null entries,
 * Room_Prepare then compiles the rooms' code, and rooms made later are appended, so existing
 * indexes stay valid. The play order is a separate list of indexes that adding a room does not
 * change. The current room is a plain pointer beside the table, so code that replaces or clears
 * rooms has to keep it in step.
 */
#include "world/rooms/Room_Main.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/code/Code_Object.h"
#include "core/code/Error_Report.h"
#include "world/gamedata/Game_Header.h"
#include "world/gamedata/Game_Load.h"
#include "world/rooms/Room_Class.h"

namespace {

std::vector<std::unique_ptr<CRunRoom>> g_rooms;
std::vector<std::string> g_names;
std::vector<bool> g_named;  // false where a ROOM entry was null
std::vector<int32_t> g_order;
CRunRoom* g_current = nullptr;
int32_t g_instanceIdCounter = 0;
int32_t g_tileIdCounter = 0;

// The three vectors must grow together, or names and rooms would drift apart. The new index is
// returned.
int32_t AppendRoom(std::unique_ptr<CRunRoom> room, const std::string& name) {
  room->SetName(name.c_str());
  g_rooms.push_back(std::move(room));
  g_names.push_back(name);
  g_named.push_back(true);
  return static_cast<int32_t>(g_rooms.size() - 1);
}

// A room filled with the defaults and an empty definition.
std::unique_ptr<CRunRoom> Room_MakeTemplate() {
  auto room = std::make_unique<CRunRoom>();
  room->m_definition = std::make_shared<RoomDefinition>();
  return room;
}

std::string NewRoomName(size_t number) { return "__newroom" + std::to_string(number); }

bool CompileCode(CCode* code, const char* name) {
  // Missing code counts as success, and code already compiled is not compiled again, which matters
  // when rooms share a definition.
  if (!code || code->m_compiled) return true;
  if (code->Compile(name)) return true;
  char message[1024];
  const char* error = Code_Error_LastText();
  std::snprintf(message, sizeof message, "COMPILATION ERROR in room script\n%s", error ? error : "");
  Code_Error_Report(message, false);
  return false;
}

}  // namespace

int32_t Room_NextInstanceId() { return ++g_instanceIdCounter; }
int32_t Room_NextTileId() { return ++g_tileIdCounter; }
int32_t Room_InstanceIdCounter() { return g_instanceIdCounter; }
int32_t Room_TileIdCounter() { return g_tileIdCounter; }
// The value counts as already given out: after setting 100000 the next instance id is 100001.
void Room_SetNextInstanceId(uint32_t value) { g_instanceIdCounter = static_cast<int32_t>(value); }
void Room_SetNextTileId(uint32_t value) { g_tileIdCounter = static_cast<int32_t>(value); }

// Clears the order as well, unlike Room_LoadChunk, but leaves both id counters as they are.
void Room_Reset() {
  g_current = nullptr;
  g_rooms.clear();
  g_names.clear();
  g_named.clear();
  g_order.clear();
}

bool Room_LoadChunk(ChunkBlock& block, const ChunkPayload& chunk) {
  // The header, read before this chunk, has set the room order already.
  g_current = nullptr;
  g_rooms.clear();
  g_names.clear();
  g_named.clear();
  // Sized to the full list, so a null entry keeps its slot and the rooms after it keep their
  // indexes.
  g_rooms.resize(chunk.list.size());
  g_names.resize(chunk.list.size());
  g_named.resize(chunk.list.size(), false);
  for (size_t i = 0; i < chunk.list.size(); ++i) {
    if (chunk.list[i] == 0) continue;
    auto room = std::make_unique<CRunRoom>();
    // A failed load stops here, with the rooms read so far still in the table.
    if (!room->Load(block, chunk.list[i], g_GameHeader.version)) return false;
    g_names[i] = room->m_name ? room->m_name : "";
    g_named[i] = true;
    g_rooms[i] = std::move(room);
  }
  return true;
}

void Room_SetOrder(const std::vector<int32_t>& order) { g_order = order; }
const std::vector<int32_t>& Room_Order() { return g_order; }

// Does nothing when the game data already has code. Otherwise it compiles each room's creation
// code and its instances' code under names such as "Instance.hall.0".
bool Room_Prepare() {
  if (GameData_HasCode()) return true;
  bool result = true;
  char name[512];
  for (size_t i = 0; i < g_rooms.size(); ++i) {
    CRunRoom* room = g_rooms[i].get();
    if (!room) continue;
    const char* roomName = room->m_name ? room->m_name : "";
    if (room->m_creationCodeText && *room->m_creationCodeText) {
      std::snprintf(name, sizeof name, "Room.%s", roomName);
      // Failing creation code ends the whole pass at once, while failing instance code only ends
      // the work on its room.
      if (!CompileCode(room->m_creationCode.get(), name)) return false;
    }
    if (!room->m_definition) continue;
    auto& entries = room->m_definition->instances;
    for (size_t n = 0; n < entries.size(); ++n) {
      std::snprintf(name, sizeof name, "Instance.%s.%d", roomName, static_cast<int>(n));
      if (!CompileCode(entries[n].code, name)) {
        // The error is reported; the other rooms are still compiled, and start-up fails after.
        result = false;
        break;
      }
    }
  }
  return result;
}

int32_t Room_Count() { return static_cast<int32_t>(g_rooms.size()); }

// Null stands both for an index out of range and for a gap in the table, so callers need just one
// check.
CRunRoom* Room_Get(int32_t index) {
  if (index < 0 || index >= Room_Count()) return nullptr;
  return g_rooms[static_cast<size_t>(index)].get();
}

bool Room_Exists(int32_t index) { return Room_Get(index) != nullptr; }

const char* Room_GetName(int32_t index) {
  if (!Room_Exists(index)) return "<undefined>";
  // The text belongs to the name table; copy it if it must outlast a change to the table.
  return g_names[static_cast<size_t>(index)].c_str();
}

// Gaps have an empty name, so the flag keeps a search for "" from finding one. The first match
// wins.
int32_t Room_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_names.size(); ++i)
    if (g_named[i] && g_names[i] == name) return static_cast<int32_t>(i);
  return -1;
}

int32_t Room_First() { return g_order.empty() ? -1 : g_order.front(); }
int32_t Room_Last() { return g_order.empty() ? -1 : g_order.back(); }

// In the order 4, 7, 9 the room before 9 is 7. An order of fewer than two rooms gives -1.
int32_t Room_Previous(int32_t room) {
  size_t n = g_order.size();
  if (n < 2) return -1;
  for (size_t i = 1; i < n; ++i)
    if (g_order[i] == room) return g_order[i - 1];
  return g_order[n - 2];
}

int32_t Room_Next(int32_t room) {
  size_t n = g_order.size();
  if (n < 2) return -1;
  // Searches backwards from the second-last place, so the room read at i + 1 always exists.
  for (size_t i = n - 1; i-- > 0;)
    if (g_order[i] == room) return g_order[i + 1];
  return g_order[1];
}

// The number in the name equals the new index: with 12 entries the room becomes "__newroom12" at
// index 12.
int32_t Room_Add() { return AppendRoom(Room_MakeTemplate(), NewRoomName(g_names.size())); }

int32_t Room_Duplicate(int32_t index) {
  CRunRoom* source = Room_Get(index);
  if (!source) return -1;
  auto room = std::make_unique<CRunRoom>();
  room->CloneFrom(source, false);
  return AppendRoom(std::move(room), NewRoomName(g_rooms.size()));
}

// The target keeps its index and name and takes over the rest from a fresh clone of the source.
bool Room_Assign(int32_t target, int32_t source) {
  CRunRoom* from = Room_Get(source);
  if (!from || !Room_Exists(target)) return false;
  if (target == source) return true;
  // Built like a duplicate: placed instances stay in the shared definition and are made when the
  // room is entered, so they are not made twice.
  auto room = std::make_unique<CRunRoom>();
  room->CloneFrom(from, false);
  room->SetName(g_names[static_cast<size_t>(target)].c_str());
  // The current pointer moves to the new room before the next line destroys the old one, or it
  // would be left dangling.
  if (g_current == g_rooms[static_cast<size_t>(target)].get()) g_current = room.get();
  g_rooms[static_cast<size_t>(target)] = std::move(room);
  return true;
}

void Room_FreeAll() {
  Room_Reset();
}

CRunRoom* Room_Current() { return g_current; }
void Run_SetCurrentRoom(CRunRoom* room) { g_current = room; }
