/*
 * Records nested, named time spans for one frame in the shared g_FrameTiming. An accepted begin
 * appends a table entry and pushes its index on a small stack; the matching end pops that index
 * and stamps the end time. Begins and ends must therefore pair like brackets.
 */
#include "graphics/debug/Timing_Sections.h"

#include "graphics/device/Batch_Vertex.h"
#include "graphics/device/Texture_Device.h"
#include "world/run/Run_Main.h"

FrameTiming g_FrameTiming;

namespace {

// Only spans within a frame are read, and a frame may be open while a restart starts the timer
// again: its origin must not move under them.
uint64_t SystemClock() { return static_cast<uint64_t>(Timer_GetClockTime()); }

uint64_t (*s_clock)() = SystemClock;

}  // namespace

void Timing_SetClock(uint64_t (*now)()) { s_clock = now ? now : SystemClock; }

void Timing_Init() {
  g_FrameTiming.scale = 66666.664f;
  g_FrameTiming.depth = 0;
  g_FrameTiming.overflow = 0;
  g_FrameTiming.started = false;
}

void Timing_BeginFrame() {
  FrameTiming& t = g_FrameTiming;
  // Set before "Total" opens, because Timing_BeginSection would otherwise start the frame again
  // without end.
  t.started = true;
  t.frameStart = s_clock();
  t.count = 0;
  t.depth = 0;
  t.overflow = 0;
  g_TextureChangeCount = 0;
  g_Batch.drawCalls = 0;
  Timing_BeginSection(0xFF000080u, "Total");
}

void Timing_BeginSection(uint32_t colour, const char* name) {
  FrameTiming& t = g_FrameTiming;
  if (!t.started) Timing_BeginFrame();
  if (t.count >= kTimingMaxSections || t.depth >= kTimingStackDepth) {
    ++t.overflow;
    return;
  }
  TimingSection& section = t.sections[t.count];
  section.start = s_clock();
  section.end = section.start;
  section.colour = colour;
  // Just the pointer is kept, so the string must outlive the frame's timings.
  section.name = name;
  t.stack[t.depth++] = t.count++;
}

void Timing_EndSection() {
  FrameTiming& t = g_FrameTiming;
  // Refused sections are the innermost ones, so their ends arrive first.
  if (t.overflow > 0) {
    --t.overflow;
    return;
  }
  if (t.depth <= 0) return;
  t.sections[t.stack[--t.depth]].end = s_clock();
}
