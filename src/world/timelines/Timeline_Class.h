// A timeline: moments (a time in steps and the event performed when an instance's timeline
// position passes it), kept in increasing time.
#pragma once
#include <cstdint>
#include <vector>

class CEvent;
class ChunkBlock;

class CTimeLine {
 public:
  CTimeLine() = default;
  virtual ~CTimeLine();
  CTimeLine(const CTimeLine&) = delete;
  CTimeLine& operator=(const CTimeLine&) = delete;

  // Reads a TMLN record; false when it does not fit in the block.
  bool Load(const ChunkBlock& block, uint32_t record);
  bool Compile();
  void Clear();

  int32_t GetMomentCount() const { return static_cast<int32_t>(m_times.size()); }
  int32_t GetMomentTime(int32_t i) const;
  CEvent* GetMomentEvent(int32_t i) const;
  int32_t FirstMomentAtOrAfter(double t) const;
  int32_t LastMomentAtOrBefore(double t) const;
  void DeleteMoment(double time);

 private:
  std::vector<CEvent*> m_events;  // owned
  std::vector<int32_t> m_times;
};

// The timeline being compiled or run, for error reports.
extern int32_t g_CurrentTimeline;
