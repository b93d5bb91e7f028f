// The debug overlay: timed sections and their stack, the bitmap-font text, the click gestures
// that open the panel, and the frame-rate statistics.
#include "Font_Fixture.h"
#include "graphics/device/Graphics_DeviceCache.h"
#include "world/run/Run_Hooks.h"
#include "world/run/Run_Main.h"
#include "world/variables/Variable_BuiltIn.h"

namespace {

uint64_t s_now = 0;
uint64_t FakeClock() { return s_now; }

struct FakeMouse {
  int x = 0, y = 0;
  bool released = false;
};
FakeMouse s_mouse;

class DebugOverlayTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    s_now = 1000;
    s_mouse = FakeMouse();
    Timing_SetClock(FakeClock);
    DebugOverlayInput input;
    input.leftReleased = [] { return s_mouse.released; };
    input.mouse = [](int* x, int* y) { *x = s_mouse.x, *y = s_mouse.y; };
    input.roomSize = [](int*, int*) { return false; };
    input.paused = [] { return false; };
    DebugOverlay_SetInput(input);
    DebugOverlay_Flags = kOverlayFrameRate;
    g_FrameRate = FrameRateStats();
  }

  void TearDown() override {
    Timing_SetClock(nullptr);
    DebugOverlay_SetInput(DebugOverlayInput{});
    DebugOverlay_Flags = kOverlayFrameRate;
    g_FrameRate = FrameRateStats();
    FontTest::TearDown();
  }

  // A click at the centre of a cell of the 10 x 10 grid over the 640 x 480 screen.
  void ClickCell(int column, int row) {
    Click(column * 64 + 32, row * 48 + 24);
  }

  void Click(int x, int y) {
    s_mouse = FakeMouse{x, y, true};
    DebugOverlay_HandleClicks();
    s_mouse.released = false;
  }
};

}  // namespace

TEST_F(DebugOverlayTest, SectionsRecordTheirTimesAndNest) {
  Timing_BeginSection(0xFF0000FFu, "Update");  // starts the frame with "Total"
  s_now = 1500;
  Timing_BeginSection(0xFFFF00u, "Text");
  s_now = 1700;
  Timing_EndSection();
  Timing_EndSection();
  ASSERT_EQ(g_FrameTiming.count, 3);
  EXPECT_STREQ(g_FrameTiming.sections[0].name, "Total");
  EXPECT_EQ(g_FrameTiming.sections[0].colour, 0xFF000080u);
  EXPECT_EQ(g_FrameTiming.sections[1].start, 1000u);
  EXPECT_EQ(g_FrameTiming.sections[1].end, 1700u);
  EXPECT_EQ(g_FrameTiming.sections[2].start, 1500u);
  EXPECT_EQ(g_FrameTiming.depth, 1);
  Timing_EndSection();
  Timing_EndSection();  // nothing open: ignored
  EXPECT_EQ(g_FrameTiming.depth, 0);
}

TEST_F(DebugOverlayTest, PushesBeyondTheStackAreIgnoredAndTheirEndsToo) {
  Timing_BeginFrame();  // "Total" is entry 1 of 20
  for (int i = 0; i < 24; ++i) Timing_BeginSection(0xFF00FF00u, "deep");
  EXPECT_EQ(g_FrameTiming.depth, kTimingStackDepth);
  EXPECT_EQ(g_FrameTiming.count, kTimingStackDepth);
  s_now = 2000;
  for (int i = 0; i < 24; ++i) Timing_EndSection();
  // The five refused sections' ends were dropped: only the recorded nested ones closed.
  EXPECT_EQ(g_FrameTiming.depth, 1);
  EXPECT_EQ(g_FrameTiming.sections[0].end, g_FrameTiming.sections[0].start);
  EXPECT_EQ(g_FrameTiming.sections[1].end, 2000u);

  Timing_BeginFrame();
  for (int i = 0; i < 2000; ++i) {
    Timing_BeginSection(0xFF00FF00u, "many");
    Timing_EndSection();
  }
  EXPECT_EQ(g_FrameTiming.count, kTimingMaxSections);
  EXPECT_EQ(g_FrameTiming.depth, 1);
}

TEST_F(DebugOverlayTest, BitmapTextTabsSpacesAndUnknownCodes) {
  device->ClearLog();
  DebugText_Draw(3.7f, 5.2f, 1, 1, 0xFF0000FFu, "A B\t\x89" "C", 100);
  auto quads = Quads();
  ASSERT_EQ(quads.size(), 3u);  // A, B, C: the rest gave their room back
  EXPECT_FLOAT_EQ(quads[0][0].x, 3.0f);  // truncated
  EXPECT_FLOAT_EQ(quads[0][0].y, 5.0f);
  EXPECT_FLOAT_EQ(quads[0][0].z, 0.7f);
  EXPECT_FLOAT_EQ(quads[1][0].x, 17.0f);  // after A and the space, 7 each
  EXPECT_FLOAT_EQ(quads[2][0].x, 64.0f);  // the tab, then 137 draws nothing and stays
  EXPECT_EQ(quads[0][0].colour, 0xFFFF0000u);  // red and blue swapped into the device order
  EXPECT_EQ(DebugText_Width("A B"), 21);
}

TEST_F(DebugOverlayTest, TheOpeningGestureOpensThePanel) {
  const int cells[7][2] = {{3, 7}, {6, 2}, {1, 4}, {8, 6}, {2, 8}, {7, 3}, {4, 1}};
  for (int i = 0; i < 6; ++i) ClickCell(cells[i][0], cells[i][1]);
  Click(700, 100);  // outside the grid: neither advances nor restarts
  EXPECT_FALSE(DebugOverlay_Flags & kOverlayPanel);
  ClickCell(cells[6][0], cells[6][1]);
  EXPECT_TRUE(DebugOverlay_Flags & kOverlayPanel);

  DebugOverlay_Flags = 0;
  ClickCell(3, 7);
  ClickCell(0, 0);  // a wrong cell restarts the sequence
  for (int i = 1; i < 7; ++i) ClickCell(cells[i][0], cells[i][1]);
  EXPECT_FALSE(DebugOverlay_Flags & kOverlayPanel);
  // Tolerance: one cell off still counts for a step with tolerance 1.
  ClickCell(4, 8);
  for (int i = 1; i < 7; ++i) ClickCell(cells[i][0], cells[i][1]);
  EXPECT_TRUE(DebugOverlay_Flags & kOverlayPanel);
}

TEST_F(DebugOverlayTest, ThePanelClosesAndTheFpsButtonToggles) {
  DebugOverlay_Flags = kOverlayPanel | kOverlayFrameRate;
  const int fps[8][2] = {{4, 6}, {4, 6}, {2, 3}, {2, 3}, {7, 1}, {7, 1}, {6, 8}, {6, 8}};
  for (const auto& cell : fps) ClickCell(cell[0], cell[1]);
  ASSERT_TRUE(DebugOverlay_Flags & kOverlayFpsButton);
  Click(20, 20);
  EXPECT_FALSE(DebugOverlay_Flags & kOverlayFrameRate);
  Click(20, 20);
  EXPECT_TRUE(DebugOverlay_Flags & kOverlayFrameRate);
  Click(640 - 50, 88);
  EXPECT_EQ(DebugOverlay_Flags, static_cast<uint32_t>(kOverlayFrameRate));
}

TEST_F(DebugOverlayTest, StatisticsWaitFor101FramesAndTheTextShowsTheRate) {
  g_RenderSettings.lastPresentMicros = 0;
  for (int frame = 0; frame < 101; ++frame) {
    Timing_BeginFrame();
    s_now += 20000;  // 50 frames a second
    DebugOverlay_EndFrame();
  }
  EXPECT_EQ(g_FrameRate.minimum, 2147483647);
  EXPECT_EQ(g_FrameRate.maximum, -2147483647 - 1);
  EXPECT_EQ(g_FrameRate.average, 30);
  EXPECT_FLOAT_EQ(g_FrameRate.last, 50.0f);
  device->ClearLog();
  Timing_BeginFrame();
  s_now += 25000;
  DebugOverlay_EndFrame();
  EXPECT_EQ(g_FrameRate.minimum, 40);
  EXPECT_EQ(g_FrameRate.maximum, 40);
  EXPECT_EQ(g_FrameRate.average, 35);
  EXPECT_EQ(g_Display.minFps, 40);
  EXPECT_FALSE(g_FrameTiming.started);
  // The bar of "Total" and the outlined text were drawn.
  EXPECT_FALSE(Draws().empty());

  DebugOverlay_Flags = 0;
  Graphics_FlushBatch();
  device->ClearLog();
  Timing_BeginFrame();
  DebugOverlay_EndFrame();
  Graphics_FlushBatch();
  EXPECT_TRUE(Draws().empty());
}

// A restart starts the game's timer again while a frame may be timed (text measured in a Game
// End event): the frame still measures the time it took.
int64_t s_timerNow = 0;

TEST_F(DebugOverlayTest, AFrameTimedAcrossARestartOfTheTimerMeasuresItsOwnTime) {
  Timing_SetClock(nullptr);
  Timer_SetClock({[] { return s_timerNow; }, [](int64_t microseconds) { s_timerNow += microseconds; }});
  g_RenderSettings.lastPresentMicros = 0;
  s_timerNow = 5000000;
  Timing_BeginSection(0xFFFF00u, "Text");
  s_timerNow += 1000;
  Timing_EndSection();
  Timer_Init();
  s_timerNow += 1000;
  DebugOverlay_EndFrame();
  EXPECT_FLOAT_EQ(g_FrameRate.last, 500.0f);
  Timer_SetClock({});
}

TEST_F(DebugOverlayTest, TheInstalledModuleRunsTheOverlayAtEachFrameEnd) {
  RunHooks savedRun = Run_Hooks();
  BuiltinVariableHooks savedVariables = Variable_BuiltInHooks();
  Font_InstallModule();
  EXPECT_EQ(Chunk_GetReader("FONT", false), &Font_LoadChunk);
  EXPECT_EQ(Run_Hooks().timingBegin, &Timing_BeginSection);
  EXPECT_EQ(Run_Hooks().timingEnd, &Timing_EndSection);
  Run_Hooks().timingBegin(0xFF00FFFFu, "Draw");
  Run_Hooks().timingEnd();
  Graphics_EndFrame(false);
  EXPECT_EQ(g_FrameRate.frames, 1);
  EXPECT_FALSE(g_FrameTiming.started);
  EXPECT_STREQ(g_FrameTiming.sections[1].name, "Draw");
  EXPECT_FLOAT_EQ(Variable_BuiltInHooks().frameRate(), g_FrameRate.last);

  Graphics_SetOverlayFontMaker(nullptr);
  Display_SetScreenOverlayHooks(nullptr, nullptr);
  Display_SetOverlayEndFrameHook(nullptr);
  Variable_SetBuiltInHooks(savedVariables);
  Run_SetHooks(savedRun);
}
