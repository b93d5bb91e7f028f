// Per-frame timed sections: the engine opens and closes named sections around its work; the
// debug overlay draws them as coloured bars across the screen.
#pragma once
#include <cstdint>

constexpr int kTimingMaxSections = 1024;
constexpr int kTimingStackDepth = 20;

struct TimingSection {
  uint64_t start = 0, end = 0;  // microseconds
  uint32_t colour = 0;          // 0xAABBGGRR
  const char* name = nullptr;
};

struct FrameTiming {
  bool started = false;
  uint64_t frameStart = 0;
  int count = 0;
  int depth = 0;
  // Sections refused (stack full or section table full): their ends are dropped, so the ends
  // of the sections that were recorded still match.
  int overflow = 0;
  float scale = 66666.664f;  // microseconds that fill the screen width
  TimingSection sections[kTimingMaxSections];
  int stack[kTimingStackDepth];
};
extern FrameTiming g_FrameTiming;

// The clock the sections read (microseconds); tests replace it.
void Timing_SetClock(uint64_t (*now)());

void Timing_Init();
void Timing_BeginFrame();
void Timing_BeginSection(uint32_t colour, const char* name);
void Timing_EndSection();
