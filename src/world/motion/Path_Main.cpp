/*
 * Keeps the paths in a table of slots whose index is the handle callers use. Deleting empties a
 * slot without moving the others, so indexes stay put and Path_Count includes empty slots. Added
 * and duplicated paths go at the end, while Path_Assign can refill an empty slot.
 */
#include "world/motion/Path_Main.h"

#include <memory>
#include <string>
#include <vector>

#include "core/code/Error_Report.h"
#include "world/motion/Path_Class.h"

namespace {

struct PathSlot {
  std::unique_ptr<CMotionPath> path;
  std::string name;
};

std::vector<PathSlot> g_paths;

int32_t AppendSlot(std::unique_ptr<CMotionPath> path) {
  int32_t index = static_cast<int32_t>(g_paths.size());
  g_paths.push_back(PathSlot{std::move(path), "__newpath" + std::to_string(index)});
  return index;
}

}  // namespace

void Path_Init() { g_paths.clear(); }

void Path_FreeAll() { g_paths.clear(); }

bool Path_LoadChunk(ChunkBlock& block, const ChunkPayload& chunk) {
  // The new table is built aside and swapped in at the end, so a bad record leaves the current
  // paths untouched.
  std::vector<PathSlot> loaded(chunk.list.size());
  for (size_t i = 0; i < chunk.list.size(); ++i) {
    uint32_t record = chunk.list[i];
    // A zero offset keeps its empty slot, so later paths still have the index of their place in
    // the chunk.
    if (record == 0) continue;
    uint32_t nameOffset = 0;
    if (!block.ReadU32(record, nameOffset)) return false;
    const char* name = nameOffset ? block.StringAt(nameOffset) : "";
    auto path = std::make_unique<CMotionPath>();
    if (!name || !path->Load(block, record)) return false;
    loaded[i] = PathSlot{std::move(path), name};
  }
  g_paths = std::move(loaded);
  return true;
}

bool Path_Exists(int32_t index) {
  return index >= 0 && index < Path_Count() && g_paths[static_cast<size_t>(index)].path != nullptr;
}

// The table keeps ownership. Adding paths does not move the object, but deleting it, loading a
// chunk or freeing the table ends the pointer.
CMotionPath* Path_Get(int32_t index) { return Path_Exists(index) ? g_paths[static_cast<size_t>(index)].path.get() : nullptr; }

// The pointer leads into the slot's own string, so use it before the table changes.
const char* Path_GetName(int32_t index) {
  return Path_Exists(index) ? g_paths[static_cast<size_t>(index)].name.c_str() : "<undefined>";
}

int32_t Path_Find(const char* name) {
  if (!name) return -1;
  // When names repeat, the lowest index wins.
  for (size_t i = 0; i < g_paths.size(); ++i)
    if (g_paths[i].path && g_paths[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

int32_t Path_Count() { return static_cast<int32_t>(g_paths.size()); }

int32_t Path_Add() { return AppendSlot(std::make_unique<CMotionPath>()); }

int32_t Path_Duplicate(int32_t index) {
  if (!Path_Exists(index)) return -1;
  auto copy = std::make_unique<CMotionPath>();
  copy->Assign(*g_paths[static_cast<size_t>(index)].path);
  return AppendSlot(std::move(copy));
}

bool Path_Assign(int32_t target, int32_t source) {
  // The target may be an empty slot but must lie inside the table; assigning never makes the table
  // longer.
  if (!Path_Exists(source) || target < 0 || target >= Path_Count()) return false;
  if (target == source) {
    Code_Error_Report("ERROR: Can not assign a path to itself!", false);
    return false;
  }
  PathSlot& slot = g_paths[static_cast<size_t>(target)];
  if (!slot.path) {
    slot.path = std::make_unique<CMotionPath>();
    slot.name = "__newpath" + std::to_string(target);
  }
  slot.path->Assign(*g_paths[static_cast<size_t>(source)].path);
  return true;
}

bool Path_Delete(int32_t index) {
  if (!Path_Exists(index)) return false;
  g_paths[static_cast<size_t>(index)] = PathSlot{};
  return true;
}
