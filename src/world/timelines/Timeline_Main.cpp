/*
 * Holds the table of timelines and their names, indexed by timeline number. TimeLine_LoadChunk
 * rebuilds it from the chunk, TimeLine_Prepare then compiles each loaded timeline, and the lookups
 * go through TimeLine_Exists. Both vectors must keep the same length and order.
 */
#include "world/timelines/Timeline_Main.h"

#include <memory>
#include <string>
#include <vector>

#include "world/timelines/Timeline_Class.h"

namespace {

std::vector<std::unique_ptr<CTimeLine>> g_timelines;
// Copies, so a name outlives the game data block it was read from.
std::vector<std::string> g_names;

}  // namespace

void TimeLine_Reset() {
  g_timelines.clear();
  g_names.clear();
}

bool TimeLine_LoadChunk(ChunkBlock& block, const ChunkPayload& chunk) {
  TimeLine_Reset();
  g_timelines.resize(chunk.list.size());
  g_names.resize(chunk.list.size());
  for (size_t i = 0; i < chunk.list.size(); ++i) {
    uint32_t record = chunk.list[i];
    // An empty record leaves a null slot, so later timelines keep their numbers.
    if (record == 0) continue;
    uint32_t nameOffset = 0;
    if (!block.ReadU32(record, nameOffset)) return false;
    const char* name = nameOffset ? block.StringAt(nameOffset) : "";
    auto timeline = std::make_unique<CTimeLine>();
    // Nothing is stored until name and content are both good; earlier slots stay filled after a
    // failure.
    if (!name || !timeline->Load(block, record)) return false;
    g_names[i] = name;
    g_timelines[i] = std::move(timeline);
  }
  return true;
}

bool TimeLine_Prepare() {
  for (size_t i = 0; i < g_timelines.size(); ++i) {
    if (!g_timelines[i]) continue;
    // Must be set before Compile, which copies it into the event context.
    g_CurrentTimeline = static_cast<int32_t>(i);
    if (!g_timelines[i]->Compile()) return false;
  }
  return true;
}

bool TimeLine_Exists(int32_t index) {
  return index >= 0 && index < TimeLine_Count() && g_timelines[static_cast<size_t>(index)] != nullptr;
}

CTimeLine* TimeLine_Get(int32_t index) {
  return TimeLine_Exists(index) ? g_timelines[static_cast<size_t>(index)].get() : nullptr;
}

const char* TimeLine_GetName(int32_t index) {
  return TimeLine_Exists(index) ? g_names[static_cast<size_t>(index)].c_str() : "<undefined>";
}

int32_t TimeLine_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < g_timelines.size(); ++i)
    if (g_timelines[i] && g_names[i] == name) return static_cast<int32_t>(i);
  return -1;
}

int32_t TimeLine_Count() { return static_cast<int32_t>(g_timelines.size()); }

int32_t TimeLine_Add() { return -1; }

bool TimeLine_Delete(int32_t index) {
  if (!TimeLine_Exists(index)) return false;
  // Erasing destroys the timeline with its events and moves every later index down by one.
  g_timelines.erase(g_timelines.begin() + index);
  g_names.erase(g_names.begin() + index);
  return true;
}
