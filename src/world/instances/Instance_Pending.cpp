/*
 * Keeps instances waiting for an object or depth change and applies the waiting changes in one
 * pass. An instance enters a list once, and the two Run_Apply passes swap the whole list out
 * before working on it. The lists hold bare pointers, so an instance has to be forgotten here
 * before it is destroyed.
 */
#include <algorithm>
#include <array>

#include "world/instances/Instance_Class.h"
#include "world/objects/Object_Class.h"
#include "world/rooms/Room_Class.h"

namespace {

std::array<std::vector<CRunInstance*>, 3> g_pending;

std::vector<CRunInstance*>& ListOf(PendingList list) { return g_pending[static_cast<size_t>(list)]; }

}  // namespace

// An instance already waiting keeps its place, and its existing index is returned.
int32_t Instance_QueuePending(PendingList list, CRunInstance* instance) {
  auto& entries = ListOf(list);
  auto found = std::find(entries.begin(), entries.end(), instance);
  if (found != entries.end()) return static_cast<int32_t>(found - entries.begin());
  entries.push_back(instance);
  return static_cast<int32_t>(entries.size() - 1);
}

const std::vector<CRunInstance*>& Instance_Pending(PendingList list) { return ListOf(list); }

void Instance_ClearPending(PendingList list) { ListOf(list).clear(); }

void Instance_ForgetPending(CRunInstance* instance) {
  for (auto& entries : g_pending) entries.erase(std::remove(entries.begin(), entries.end(), instance), entries.end());
}

void Run_ApplyObjectChange(CRunInstance* instance, CRunRoom* room) {
  // Leaves the old object's list before joining the new one; clearing previous_object keeps a
  // second call from removing it again.
  if (instance->previous_object) instance->previous_object->RemoveInstance(instance);
  instance->previous_object = nullptr;
  if (instance->object) instance->object->AddInstance(instance);
  if (!instance->deactivated && room) {
    room->UnlinkInstance(instance);
    room->InsertByDepth(instance);
  }
}

void Run_ApplyObjectChanges(CRunRoom* room) {
  // Taken out first: applying a change never queues another, but the list must end empty.
  std::vector<CRunInstance*> queued;
  queued.swap(ListOf(PendingList::ObjectChange));
  for (CRunInstance* instance : queued) Run_ApplyObjectChange(instance, room);
}

void Run_ApplyDepthChanges(CRunRoom* room) {
  std::vector<CRunInstance*> queued;
  // Swapped out before the room test, so a null room drops the queued changes.
  queued.swap(ListOf(PendingList::DepthChange));
  if (!room) return;
  std::vector<CRunInstance*> moved;
  for (CRunInstance* instance : queued) {
    if (instance->deactivated) continue;
    // Every instance to be moved is unlinked before the first is put back, so no insertion meets
    // one still linked at its old place.
    room->UnlinkInstance(instance);
    moved.push_back(instance);
  }
  for (CRunInstance* instance : moved) room->InsertByDepth(instance);
}
