/*
 * Precomputes which objects respond to each event, so that a lookup is an array access and no
 * object has to be searched. Object_BuildEventLists fills the lists from the object table through
 * FindEventInherited, so an object is listed for events it gets from an ancestor too, and it
 * finishes with the collision pairs. The results are a snapshot: after objects, parents or events
 * change, the lists have to be built again before Object_EventList shows it.
 */
#include "world/objects/Object_Lists.h"

#include <array>

#include "world/objects/Object_Class.h"
#include "world/objects/Object_Main.h"

namespace {

std::array<std::array<std::vector<int32_t>, kEventListNumbers>, kEventTypeCount> g_lists;
std::vector<CollisionPair> g_pairs;

void ClearType(int32_t type) {
  for (auto& list : g_lists[type]) list.clear();
}

void AddPair(int32_t i, int32_t j) {
  // Stored smaller index first, so the pair found from either side is the same one: (5, 2) and (2,
  // 5) both become (2, 5) and are kept once.
  CollisionPair pair{i < j ? i : j, i < j ? j : i};
  for (const CollisionPair& p : g_pairs)
    if (p.a == pair.a && p.b == pair.b) return;
  g_pairs.push_back(pair);
}

}  // namespace

void Object_BuildEventList(int32_t type, int32_t lastNumber) {
  if (type < 0 || type >= kEventTypeCount) return;
  // Empties every number of the type, including those above lastNumber, so nothing from an
  // earlier, longer build remains.
  ClearType(type);
  if (lastNumber >= kEventListNumbers) lastNumber = kEventListNumbers - 1;
  int32_t count = Object_Count();
  for (int32_t number = 0; number <= lastNumber; ++number) {
    // Walking the indices upward is what keeps each list in ascending object order.
    for (int32_t index = 0; index < count; ++index) {
      CObjectDef* object = Object_Get(index);
      if (object && object->FindEventInherited(type, number)) g_lists[type][number].push_back(index);
    }
  }
}

void Object_BuildEventLists() {
  Object_BuildEventList(ev_create, 0);
  Object_BuildEventList(ev_destroy, 0);
  Object_BuildEventList(ev_alarm, 11);
  Object_BuildEventList(ev_step, 16);
  // Collision events get no lists of their own; they are served by the pairs built at the end.
  ClearType(ev_collision);
  Object_BuildEventList(ev_keyboard, 255);
  Object_BuildEventList(ev_mouse, 128);
  Object_BuildEventList(ev_other, 128);
  Object_BuildEventList(ev_draw, 0);
  Object_BuildEventList(ev_keypress, 255);
  Object_BuildEventList(ev_keyrelease, 255);
  Object_BuildCollisionPairs();
}

void Object_BuildCollisionPairs() {
  // Rebuilt from scratch; the previous list is released with it.
  g_pairs.clear();
  g_pairs.shrink_to_fit();
  int32_t count = Object_Count();
  for (int32_t i = 0; i < count; ++i) {
    CObjectDef* object = Object_Get(i);
    if (!object) continue;
    for (int32_t j = 0; j < count; ++j) {
      // A collision event's number is the index of the other object. An object that collides with
      // its own kind gives a pair with a equal to b.
      if (Object_Exists(j) && object->FindEventInherited(ev_collision, j)) AddPair(i, j);
    }
  }
}

void Object_FreeEventLists() {
  for (int32_t type = 0; type < kEventTypeCount; ++type) {
    for (auto& list : g_lists[type]) {
      list.clear();
      list.shrink_to_fit();
    }
  }
  g_pairs.clear();
  g_pairs.shrink_to_fit();
}

const std::vector<int32_t>& Object_EventList(int32_t type, int32_t number) {
  // Static, so the reference handed out for an out-of-range request stays valid.
  static const std::vector<int32_t> kEmpty;
  if (type < 0 || type >= kEventTypeCount || number < 0 || number >= kEventListNumbers) return kEmpty;
  return g_lists[type][number];
}

const std::vector<CollisionPair>& Object_CollisionPairs() { return g_pairs; }
