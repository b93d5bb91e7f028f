/*
 * Answers the variable code's questions about instances and objects, and connects the world's
 * loaders to the game loading at start-up. Simple lookups read the instance, the id table or the
 * object table directly. Walk copies the chosen instances before calling a visitor that may run
 * game code, while CollectLive calls nothing and filters straight into the caller's list.
 * World_Init hands out the one shared directory, so it has to run before variables are reached
 * through it or the world's chunks are read.
 */
#include "world/run/World_Directory.h"

#include <deque>
#include <vector>

#include "core/code/Error_Report.h"
#include "world/gamedata/Game_Header.h"
#include "world/gamedata/Game_Load.h"
#include "world/gamedata/Game_Options.h"
#include "world/instances/Instance_Class.h"
#include "world/instances/Instance_Hash.h"
#include "world/objects/Object_Class.h"
#include "world/objects/Object_Main.h"
#include "world/motion/Path_Main.h"
#include "world/rooms/Room_Class.h"
#include "world/rooms/Room_Main.h"
#include "world/timelines/Timeline_Main.h"

CVariableList* WorldDirectory::VariableList(CRunInstance* instance) { return instance->m_variables; }
ScriptValue* WorldDirectory::VariableSlots(CRunInstance* instance) { return instance->m_slots; }
bool WorldDirectory::IsMarked(CRunInstance* instance) { return instance->marked; }
bool WorldDirectory::IsDeactivated(CRunInstance* instance) { return instance->deactivated; }
// Marked instances await removal and deactivated ones are suspended; both can still be found by
// the lookups here, so callers that need a running instance must ask this.
bool WorldDirectory::IsLive(CRunInstance* instance) { return !instance->marked && !instance->deactivated; }
int32_t WorldDirectory::ObjectIndex(CRunInstance* instance) { return instance->object_index; }
CRunInstance* WorldDirectory::FindInstance(int32_t id) { return g_InstanceHash.Find(id); }
CObjectDef* WorldDirectory::FindObject(int32_t objectIndex) { return Object_Get(objectIndex); }

namespace {
// The lists walks collect into, one per nesting level (a visitor may start another walk), kept
// from walk to walk so that a walk allocates nothing once they have grown. A deque never moves
// the lists it holds.
thread_local std::deque<std::vector<CRunInstance*>> t_walkLists;
// Number of walks under way on this thread, which is also the index of the list the next one
// takes.
thread_local size_t t_walkDepth = 0;
}  // namespace

// Calls `visit` for each collected instance until it returns false. Marked and deactivated
// instances are included, so the visitor decides about them. Instances created meanwhile are not
// visited, and the collected pointers are not checked again, so none of them may be deleted before
// the walk ends.
void WorldDirectory::Walk(InstanceWalk walk, int32_t objectIndex, Visitor visit, void* context) {
  // Collected first: a visitor may run code that creates or changes instances.
  if (t_walkDepth == t_walkLists.size()) t_walkLists.emplace_back();
  std::vector<CRunInstance*>& list = t_walkLists[t_walkDepth];
  list.clear();
  switch (walk) {
    case InstanceWalk::ActiveRoom:
      if (CRunRoom* room = Room_Current())
        for (CRunInstance* i = room->m_active.first; i; i = i->next) list.push_back(i);
      break;
    case InstanceWalk::ObjectInstances:
      // The object and its descendants.
      if (CObjectDef* object = Object_Get(objectIndex)) {
        list.reserve(static_cast<size_t>(object->m_familyInstances.Count()));
        for (auto* node = object->m_familyInstances.First(); node; node = node->next) list.push_back(node->value);
      }
      break;
    case InstanceWalk::PendingObjectChange:
      // Copied rather than read in place, since a visitor may add to the pending list.
      list = Instance_Pending(PendingList::ObjectChange);
      break;
    case InstanceWalk::PendingActivation:
      list = Instance_Pending(PendingList::Activation);
      break;
  }
  // Raised only around the visits, because collecting starts no other walk. An outer walk fills
  // list 0; a walk started by its visitor sees depth 1 and fills list 1, leaving the outer list
  // intact.
  ++t_walkDepth;
  for (CRunInstance* instance : list)
    if (!visit(instance, context)) break;
  --t_walkDepth;
}

// Appends to `out` without clearing it, so several calls can build up one list. With `ofObject`
// only instances whose object_index equals `objectIndex` are taken, whichever walk is chosen; for
// ObjectInstances that leaves out the descendants.
void WorldDirectory::CollectLive(InstanceWalk walk, int32_t objectIndex, bool ofObject,
                                 std::vector<CRunInstance*>* out) {
  // Nothing runs while the list fills, so the instance lists are read in place.
  auto take = [&](CRunInstance* instance) {
    if (instance != nullptr && !instance->marked && !instance->deactivated &&
        (!ofObject || instance->object_index == objectIndex))
      out->push_back(instance);
  };
  switch (walk) {
    case InstanceWalk::ActiveRoom:
      if (CRunRoom* room = Room_Current())
        for (CRunInstance* i = room->m_active.first; i; i = i->next) take(i);
      break;
    case InstanceWalk::ObjectInstances:
      if (CObjectDef* object = Object_Get(objectIndex)) {
        // Room for the whole family is added on top of what the list already holds; filtering may
        // leave some of it unused.
        out->reserve(out->size() + static_cast<size_t>(object->m_familyInstances.Count()));
        for (auto* node = object->m_familyInstances.First(); node; node = node->next) take(node->value);
      }
      break;
    case InstanceWalk::PendingObjectChange:
      for (CRunInstance* i : Instance_Pending(PendingList::ObjectChange)) take(i);
      break;
    case InstanceWalk::PendingActivation:
      for (CRunInstance* i : Instance_Pending(PendingList::Activation)) take(i);
      break;
  }
}

namespace {

// Holds no data of its own. Its address is handed out in World_Init, so it must last as long as
// variables are accessed.
WorldDirectory g_directory;

bool ReadPaths(ChunkBlock& block, const ChunkPayload& chunk) { return Path_LoadChunk(block, chunk); }

}  // namespace

void World_Init() {
  Variable_SetInstanceDirectory(&g_directory);
  Chunk_SetReader("OBJT", Object_LoadChunk);
  Chunk_SetReader("ROOM", Room_LoadChunk);
  Chunk_SetReader("PATH", ReadPaths);
  Chunk_SetReader("TMLN", TimeLine_LoadChunk);
  Chunk_SetModuleReset(ModuleReset::Paths, Path_Init);
  Chunk_SetModuleReset(ModuleReset::Timelines, TimeLine_Reset);
  Chunk_SetModuleReset(ModuleReset::Objects, Object_Init);
  Chunk_SetModuleReset(ModuleReset::Rooms, Room_Reset);
  Game_SetPrepareStep(PrepareStep::Constants, Option_PrepareConstants);
  Game_SetPrepareStep(PrepareStep::Timelines, TimeLine_Prepare);
  Game_SetPrepareStep(PrepareStep::Objects, Object_Prepare);
  Game_SetPrepareStep(PrepareStep::Rooms, Room_Prepare);
  Game_SetLoadCheck(Room_CheckOrder);
  HeaderRoomHooks header;
  header.setNextInstanceId = Room_SetNextInstanceId;
  header.setNextTileId = Room_SetNextTileId;
  header.setOrder = Room_SetOrder;
  Header_SetRoomHooks(header);
  // The current hooks are fetched, changed in two places and set again, so those installed
  // elsewhere survive. Setting a fresh structure would drop them.
  ErrorReportHooks errors = Code_Error_Hooks();
  errors.objectName = Object_GetName;
  errors.timelineName = TimeLine_GetName;
  Code_Error_SetHooks(errors);
}
