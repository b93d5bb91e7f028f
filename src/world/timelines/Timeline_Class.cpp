/*
 * Owns one timeline's events and answers searches by time. Load fills two parallel vectors from a
 * game data record, Compile then compiles the events in that order, and the lookups and
 * DeleteMoment work on the pair afterwards. Index i must mean the same moment in both vectors, so
 * every change touches both.
 */
#include "world/timelines/Timeline_Class.h"

#include "core/code/Error_Report.h"
#include "world/gamedata/Chunk_Block.h"
#include "world/objects/Object_Class.h"

int32_t g_CurrentTimeline = -1;

CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::Clear() {
  for (CEvent* event : m_events) delete event;
  m_events.clear();
  m_times.clear();
}

bool CTimeLine::Load(const ChunkBlock& block, uint32_t record) {
  Clear();
  ChunkCursor cursor(block, record);
  cursor.U32();  // the name, read by the table
  uint32_t count = cursor.U32();
  // A table entry takes 8 bytes, so with 40 bytes left a count above 5 is refused before anything
  // is reserved.
  if (!cursor.Ok() || count > cursor.Remaining() / 8) return false;
  m_events.reserve(count);
  m_times.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    int32_t time = cursor.I32();
    uint32_t eventRecord = cursor.Offset();
    if (!cursor.Ok()) return false;
    auto* event = new CEvent();
    // Offset 0 gives an empty event; the moment still keeps its time.
    if (eventRecord != 0 && !event->Load(block, eventRecord)) {
      delete event;
      return false;
    }
    m_times.push_back(time);
    m_events.push_back(event);
  }
  return true;
}

bool CTimeLine::Compile() {
  g_CurrentEvent.eventType = kEventContextTimeline;
  g_CurrentEvent.objectIndex = g_CurrentTimeline;
  for (size_t i = 0; i < m_events.size(); ++i) {
    g_CurrentEvent.eventNumber = m_times[i];
    if (!m_events[i]->Compile()) return false;
  }
  return true;
}

int32_t CTimeLine::GetMomentTime(int32_t i) const {
  return (i >= 0 && i < GetMomentCount()) ? m_times[static_cast<size_t>(i)] : 0;
}

CEvent* CTimeLine::GetMomentEvent(int32_t i) const {
  return (i >= 0 && i < GetMomentCount()) ? m_events[static_cast<size_t>(i)] : nullptr;
}

int32_t CTimeLine::FirstMomentAtOrAfter(double t) const {
  int32_t count = GetMomentCount();
  // Relies on ascending times: with 10 and 20, t = 15 gives 1 and t = 25 gives the count, 2.
  for (int32_t i = 0; i < count; ++i)
    if (t <= m_times[static_cast<size_t>(i)]) return i;
  return count;
}

int32_t CTimeLine::LastMomentAtOrBefore(double t) const {
  for (int32_t i = GetMomentCount() - 1; i >= 0; --i)
    if (m_times[static_cast<size_t>(i)] <= t) return i;
  return -1;
}

void CTimeLine::DeleteMoment(double time) {
  if (m_times.empty()) return;
  int32_t i = FirstMomentAtOrAfter(time);
  // A time past the end falls back to the last moment, whose time then fails the equality test.
  if (i >= GetMomentCount()) i = GetMomentCount() - 1;
  if (m_times[static_cast<size_t>(i)] != time) return;
  delete m_events[static_cast<size_t>(i)];
  m_events.erase(m_events.begin() + i);
  m_times.erase(m_times.begin() + i);
}
