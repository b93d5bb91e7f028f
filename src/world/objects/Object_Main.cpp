/*
 * Keeps the object definitions in a hash table by object index, from loading to deletion.
 * Object_LoadChunk creates them and turns parent indices into pointers, and Object_Prepare then
 * compiles their events and links the parents again. The object count is a bound on the indices,
 * not a tally of live definitions: empty chunk entries count, and deleting an object does not
 * lower it, so loops up to Object_Count must expect null from Object_Get.
 */
#include "world/objects/Object_Main.h"

#include <cstring>
#include <string>

#include "core/Console_Log.h"
#include "world/gamedata/Game_Header.h"
#include "world/instances/Instance_Class.h"
#include "world/objects/Object_Class.h"

CHashTable<CObjectDef> g_ObjectTable;

namespace {

int32_t g_objectCount = 0;

constexpr int32_t kParentLimit = 100000;

void DestroyAll() {
  for (CObjectDef* object : g_ObjectTable.Values()) delete object;
  g_ObjectTable.Clear();
}

}  // namespace

void Object_Init() {
  DestroyAll();
  g_objectCount = 0;
}

bool Object_LoadChunk(ChunkBlock& block, const ChunkPayload& chunk) {
  Object_Init();
  // An object's index is its position in the chunk, so empty entries count too: five entries with
  // the third one zero give a count of 5 and no object 2.
  g_objectCount = static_cast<int32_t>(chunk.list.size());
  for (size_t i = 0; i < chunk.list.size(); ++i) {
    if (chunk.list[i] == 0) continue;
    auto* object = new CObjectDef(static_cast<int32_t>(i));
    if (!object->Load(block, chunk.list[i], g_GameHeader.version)) {
      // Not in the table yet, so nothing else would free it. Objects read before it stay in the
      // table until the next Object_Init or Object_FreeAll.
      delete object;
      return false;
    }
    g_ObjectTable.Insert(object->m_index, object);
  }
  // Only after the whole chunk is read, since a parent may have a higher index than its child.
  Object_LinkParents();
  return true;
}

void Object_LinkParents() {
  g_ObjectTable.ForEach([](int32_t, CObjectDef* object) {
    int32_t parent = object->m_parentIndex;
    object->m_parent = (parent >= 0 && parent < kParentLimit) ? g_ObjectTable.Find(parent) : nullptr;
  });
}

bool Object_Prepare() {
  g_pConsoleOutput->Log("Preparing %d objects:\n", g_objectCount);
  bool ok = true;
  g_ObjectTable.ForEach([&](int32_t index, CObjectDef* object) {
    // The visit goes on after a failure, so later objects are skipped here; otherwise a later
    // success would overwrite the false result.
    if (!ok) return;
    g_pConsoleOutput->Log("\tObjects %d: %s\n", index, Object_GetName(index));
    Object_SetCurrentObject(index);
    ok = object->CompileEvents();
  });
  if (!ok) return false;
  Object_LinkParents();
  return true;
}

bool Object_Exists(int32_t index) { return g_ObjectTable.Find(index) != nullptr; }

CObjectDef* Object_Get(int32_t index) { return g_ObjectTable.Find(index); }

const char* Object_GetName(int32_t index) {
  CObjectDef* object = g_ObjectTable.Find(index);
  if (!object) return "<undefined>";
  return object->m_name ? object->m_name : "";
}

int32_t Object_Find(const char* name) {
  if (!name) return -1;
  int32_t found = -1;
  // Visiting order is by bucket; the first match in that order wins.
  g_ObjectTable.ForEach([&](int32_t index, CObjectDef* object) {
    if (found < 0 && object->m_name && std::strcmp(object->m_name, name) == 0) found = index;
  });
  return found;
}

int32_t Object_Count() { return g_objectCount; }

int32_t Object_Add() {
  // The count never drops on deletion, so a deleted object's index is not handed out again here.
  int32_t index = g_objectCount;
  auto* object = new CObjectDef(index);
  object->SetName(("__newobject" + std::to_string(index)).c_str());
  g_ObjectTable.Insert(index, object);
  ++g_objectCount;
  return index;
}

bool Object_Delete(int32_t index) {
  CObjectDef* object = g_ObjectTable.Remove(index);
  if (!object) return true;
  // Instances of the object (deactivated ones included) would otherwise keep pointing at it, and
  // its ancestors' family lists would keep them after they are freed.
  g_InstanceHash.ForEach([object](int32_t, CRunInstance* instance) {
    // An instance can refer to the object through either pointer, so both are checked and cleared
    // separately.
    if (instance->object != object && instance->previous_object != object) return;
    object->RemoveInstance(instance);
    if (instance->object == object) instance->object = nullptr;
    if (instance->previous_object == object) instance->previous_object = nullptr;
  });
  delete object;
  // Parents that named it no longer point at freed memory.
  g_ObjectTable.ForEach([index](int32_t, CObjectDef* object) {
    if (object->m_parent && object->m_parent->m_index == index) object->m_parent = nullptr;
  });
  return true;
}

void Object_FreeAll() {
  DestroyAll();
  g_objectCount = 0;
}

CObjectDef* Object_ParentOf(const CObjectDef* object) {
  // Goes by the index and not by m_parent, so the answer does not depend on Object_LinkParents
  // having run since the index changed.
  if (!object || object->m_parentIndex < 0) return nullptr;
  return g_ObjectTable.Find(object->m_parentIndex);
}
